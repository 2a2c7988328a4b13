#pragma once
// The options that set the plug-in's state before it plays or shows its editor, shared by
// vsthost's render and --gui modes: --chunk FILE, --preset PACK PATH, --param I=V.

#include <string>
#include <utility>
#include <vector>

class VstHostedPlugin;

struct StateOptions {
  std::string chunk;         // handed over as the plug-in's state
  bool hasChunk = false;
  std::string wantedPreset;  // the preset line --preset asks for, to check after the chunk
  std::vector<std::pair<int, float>> params;
};

enum class StateOption { NotMine, Taken, Failed };

// Reads the state option at argv[i] (advancing i past its values). Failed: the reason is
// printed and `exitCode` holds 2 for a bad option, 1 for a file or preset that is missing.
StateOption parseStateOption(int argc, char** argv, int& i, StateOptions& options, int& exitCode);

// Hands the chunk to the started plug-in, then sets the parameters (a chunk restores the
// controls too, so parameters set before it would be lost). `selected` is the preset line
// the plug-in reports afterwards; false, with the reason printed, when it is not the
// preset --preset asked for.
bool applyStateOptions(VstHostedPlugin& plugin, const StateOptions& options, std::string& selected);

// The "Preset" line of a state chunk without its keyword, or "".
std::string presetLineOf(const std::string& chunk);
