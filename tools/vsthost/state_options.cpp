/*
 * Reads the state options from the command line and later applies them to a running plug-in.
 * --preset is turned into the same kind of text that a --chunk file holds, so both end in one
 * chunk and one dispatch, and just one of them is accepted. Parsing checks files and packs without
 * touching the plug-in; the parameters wait in a list until the chunk is in. The state is then
 * read back, and its preset line has to equal the one asked for.
 */
#include "tools/vsthost/state_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/vst/vst_host.h"
#include "shell/preset_entry.h"
#include "shell/preset_pack.h"
#include "tools/vsthost/gui_mode.h"

namespace {

// Text that strtod does not use up whole is refused, so "3=" fails on its empty value and "3=0.2x"
// on the x.
bool parseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == 0 && std::isfinite(value);
}

// The plug-in's state line that selects a preset; the chunk quotes without escapes, so a
// name holding a quote or a line break cannot be written.
bool presetChunk(const std::string& pack, const std::string& path, std::string& chunk) {
  for (const std::string* t : {&pack, &path}) {
    if (t->empty() || t->find_first_of("\"\r\n") != std::string::npos) return false;
  }
  // For Core and Drums/Kick Punch this writes Preset "Core" "Drums/Kick Punch". The quoting must
  // stay the same as in wantedPreset, which is compared with the line read back.
  chunk = "Preset \"" + pack + "\" \"" + path + "\"\n";
  return true;
}

// Whether the installed packs hold the preset, looked up as the plug-in does; the plug-in
// itself answers a missing preset with a placeholder that keeps the name and plays nothing,
// which a render must not pass off as the preset.
bool findInstalledPreset(const std::string& packId, const std::string& path, std::string& why) {
  // The packs are loaded afresh for this check, before any plug-in is involved, and the two
  // failures give separate reasons.
  PresetPackLibrary packs;
  loadPresetPacks(packs);
  PresetPack* pack = findPack(packs, packId);
  if (!pack) {
    why = "no installed pack has the id \"" + packId + "\"";
    return false;
  }
  if (!findPresetByName(packs, pack, path, false).entry) {
    why = "the pack \"" + packId + "\" holds no preset \"" + path + "\"";
    return false;
  }
  return true;
}

bool readWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

StateOption parseStateOption(int argc, char** argv, int& i, StateOptions& options, int& exitCode) {
  const std::string arg = argv[i];
  if (arg == "--chunk" && i + 1 < argc && !options.hasChunk) {
    const std::string path = argv[++i];
    if (!readWhole(path, options.chunk)) {
      std::fprintf(stderr, "vsthost: cannot read the chunk file %s\n", path.c_str());
      exitCode = 1;
      return StateOption::Failed;
    }
    // The flag is kept apart from the text because an empty file is accepted as a chunk. It also
    // makes a later --chunk or --preset fall through to NotMine.
    options.hasChunk = true;
    return StateOption::Taken;
  }
  if (arg == "--preset" && i + 2 < argc && !options.hasChunk) {
    const std::string pack = argv[i + 1], path = argv[i + 2];
    i += 2;
    if (!presetChunk(pack, path, options.chunk)) {
      std::fprintf(stderr, "vsthost: a preset's pack and path are not empty and hold no quote or line break\n");
      exitCode = 2;
      return StateOption::Failed;
    }
    std::string why;
    if (!findInstalledPreset(pack, path, why)) {
      std::fprintf(stderr, "vsthost: cannot select the preset: %s\n", why.c_str());
      exitCode = 1;
      return StateOption::Failed;
    }
    options.wantedPreset = "\"" + pack + "\" \"" + path + "\"";
    options.hasChunk = true;
    return StateOption::Taken;
  }
  if (arg == "--param" && i + 1 < argc) {
    const std::string spec = argv[++i];
    // "1=0.3" splits at the first equals sign into index 1 and value 0.3.
    const size_t eq = spec.find('=');
    double index = 0.0, value = 0.0;
    if (eq == std::string::npos || !parseNumber(spec.substr(0, eq).c_str(), index) ||
        !parseNumber(spec.substr(eq + 1).c_str(), value) || index < 0) {
      std::fprintf(stderr, "vsthost: bad --param %s\n", spec.c_str());
      exitCode = 2;
      return StateOption::Failed;
    }
    // The upper end of the index cannot be checked yet, since the parameter count is known only
    // once the plug-in exists.
    options.params.emplace_back(static_cast<int>(index), static_cast<float>(value));
    return StateOption::Taken;
  }
  return StateOption::NotMine;
}

bool applyStateOptions(VstHostedPlugin& plugin, const StateOptions& options, std::string& selected) {
  if (options.hasChunk) {
    // The chunk is handed over as a whole bank, as hosts restore a project.
    std::vector<char> bytes(options.chunk.begin(), options.chunk.end());
    // The closing zero is part of the size handed over, so a chunk of 5 characters goes out as 6
    // bytes.
    bytes.push_back(0);
    plugin.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), bytes.data());
  }
  AEffect* fx = plugin.effect();
  for (const auto& [index, value] : options.params) {
    // An index past the plug-in's last parameter is passed over silently. Where one index is given
    // twice, the later value stands.
    if (index < fx->numParams) fx->setParameter(fx, index, value);
  }
  // Filled in before the comparison, so the caller can print what was selected even when false is
  // returned.
  selected = presetLineOf(currentChunk(plugin));
  // wantedPreset is empty after --chunk, so a chunk file's own preset line is reported but not
  // checked.
  if (!options.wantedPreset.empty() && selected != options.wantedPreset) {
    std::fprintf(stderr, "vsthost: the plug-in did not select the preset %s\n", options.wantedPreset.c_str());
    return false;
  }
  return true;
}

// The first line that starts with the keyword counts; rfind from position 0 is a starts-with test,
// and substr(7) drops "Preset " with its space.
std::string presetLineOf(const std::string& chunk) {
  std::istringstream lines(chunk);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("Preset ", 0) == 0) return line.substr(7);
  return {};
}
