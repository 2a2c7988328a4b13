#pragma once
// vsthost's --gui mode: opens an X11 window, opens the plug-in's editor in it, pumps the
// editor's idle for a while and can save a screenshot of the window.
//   vsthost PLUGIN.so --gui [--seconds S] [--screenshot FILE.png] [--chunk FILE | --preset PACK PATH]
//           [--param I=V]...

#include <string>

class VstHostedPlugin;

int runGuiMode(int argc, char** argv);

// The plug-in's current state chunk as text (empty when it keeps none).
std::string currentChunk(VstHostedPlugin& plugin);
