// Command-line VST 2 host: loads a plug-in library through its entry, prints the
// plug-in's identity, and plays a generated sine or a WAV file through it into a WAV file.
//
//   vsthost PLUGIN.so [--in FILE.wav | --sine HZ] [--seconds S] [--rate HZ] [--block N]
//           [--param INDEX=VALUE]... [--chunk FILE | --preset PACK PATH] [--out FILE.wav]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/vst/vst_host.h"
#include "tools/vsthost/gui_mode.h"
#include "tools/vsthost/offline_render.h"
#include "tools/vsthost/state_options.h"

namespace {

// Both ways out of the argument check share this text: usage() sends it to stderr for a bad
// command line, --help to stdout ahead of kHelp.
const char* const kUsage =
    "usage: vsthost PLUGIN.so [--in FILE.wav | --sine HZ] [--seconds S] [--rate HZ] [--block N]\n"
    "               [--param INDEX=VALUE]... [--chunk FILE | --preset PACK PATH] [--out FILE.wav]\n"
    "       vsthost PLUGIN.so --gui [--seconds S] [--screenshot FILE.png] [--sine HZ] [--out FILE.wav]\n"
    "               [--save-chunk FILE] [--param INDEX=VALUE]... [--chunk FILE | --preset PACK PATH]\n"
    "       vsthost --help\n";

// The numbers in brackets repeat the starting values and range checks in main (1 second, 44100 Hz,
// 512 frames, blocks of 1 to 8192), so a change there has to be made here too.
const char* const kHelp =
    "Plays a signal through a VST 2 plug-in and writes the result.\n"
    "\n"
    "  --in FILE.wav       the signal to play (its rate is used); else --sine or silence\n"
    "  --sine HZ           a sine at half scale on every input\n"
    "  --seconds S         length of the sine or silence (1)\n"
    "  --rate HZ           sample rate without --in (44100)\n"
    "  --block N           host block length, 1 to 8192 (512)\n"
    "  --param I=V         sets parameter I to V (0..1) after the chunk or preset, before\n"
    "                      playing; may repeat\n"
    "  --chunk FILE        hands the file to the plug-in as its state chunk before playing\n"
    "  --preset PACK PATH  Velmor: selects the preset PATH of the pack PACK, e.g.\n"
    "                      --preset \"Core\" \"Drums/Kick Punch\"\n"
    "  --out FILE.wav      writes the output as a 32-bit float wave\n"
    "\n"
    "  --gui               opens the plug-in's editor in a window for S seconds (1) and\n"
    "                      may save a picture of it; with --sine it plays the sine while the\n"
    "                      window is open, --out saves what came out and --save-chunk the\n"
    "                      state at the end; --chunk, --preset and --param set the state\n"
    "                      before the window opens\n"
    "\n"
    "The plug-in's identity, the chosen preset and the latency it reports are printed.\n";

// Exit code 2 marks a bad command line; 1 is kept for a library, wave or preset that could not be
// used.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The whole text has to be a number: "512x" leaves end on the x, "" leaves it at the start, and
// "inf" or "nan" fall to isfinite. value is overwritten even when the answer is false.
bool parseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == 0 && std::isfinite(value);
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for in all arguments before anything is loaded, so it wins even where it stands
  // in place of an option's value.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  if (argc < 2 || argv[1][0] == '-') return usage();
  // --gui counts only directly after the plug-in path. Further along it matches no branch of the
  // loop below and ends in usage.
  if (argc >= 3 && std::string(argv[2]) == "--gui") return runGuiMode(argc, argv);
  std::string pluginPath = argv[1];
  std::string inPath, outPath;
  StateOptions state;
  double sineHz = 0.0, seconds = 1.0, rate = 44100.0, block = 512.0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0.0;
    int exitCode = 0;
    // State options go first because they may move i past one or two values. A second --chunk or
    // --preset comes back as NotMine, matches nothing below and ends in usage.
    const StateOption stateOption = parseStateOption(argc, argv, i, state, exitCode);
    if (stateOption == StateOption::Failed) return exitCode;
    if (stateOption == StateOption::Taken) continue;
    if (arg == "--in" && hasValue) {
      inPath = argv[++i];
    } else if (arg == "--out" && hasValue) {
      outPath = argv[++i];
    } else if (arg == "--sine" && hasValue && parseNumber(argv[i + 1], number) && number > 0) {
      sineHz = number;
      ++i;
    } else if (arg == "--seconds" && hasValue && parseNumber(argv[i + 1], number) && number > 0 && number < 3600) {
      seconds = number;
      ++i;
    } else if (arg == "--rate" && hasValue && parseNumber(argv[i + 1], number) && number >= 8000 && number <= 384000) {
      rate = number;
      ++i;
    } else if (arg == "--block" && hasValue && parseNumber(argv[i + 1], number) && number >= 1 && number <= 8192) {
      block = number;
      ++i;
    } else {
      return usage();
    }
  }

  std::string error;
  std::unique_ptr<VstLibrary> library = VstLibrary::load(pluginPath, &error);
  if (!library) {
    std::fprintf(stderr, "vsthost: %s\n", error.c_str());
    return 1;
  }
  // Declared after library, so on each return it is destroyed first, while the library whose entry
  // made it is still held.
  VstHostedPlugin plugin;
  if (!plugin.create(library->entry(), &error)) {
    std::fprintf(stderr, "vsthost: %s\n", error.c_str());
    return 1;
  }

  WavData input;
  if (!inPath.empty()) {
    if (!readWav(inPath, input, &error)) {
      std::fprintf(stderr, "vsthost: %s\n", error.c_str());
      return 1;
    }
    // The file's rate replaces --rate before start() sees it, so the wave is played without
    // resampling.
    rate = input.sampleRate;
  } else if (sineHz > 0.0) {
    // The plug-in must exist by now, as its input count sets the channels. At least one channel is
    // made even without inputs, because the signal's length decides how long the render runs.
    input = makeSine(rate, sineHz, 0.5, seconds, plugin.effect()->numInputs > 0 ? plugin.effect()->numInputs : 1);
  } else {
    input = makeSine(rate, 0.0, 0.0, seconds, 1);  // silence
  }

  // The order matters: the state goes to a started plug-in, and the report follows it so that the
  // printed parameter values include the chunk and --param.
  plugin.start(rate, static_cast<VstInt32>(block));
  std::string selected;
  const bool selectedWanted = applyStateOptions(plugin, state, selected);
  std::fputs(describePlugin(plugin, library->entryName()).c_str(), stdout);
  if (!selected.empty()) std::printf("preset: %s\n", selected.c_str());
  // The report and the preset really selected are already printed here, but no wave is written
  // under the wanted preset's name.
  if (!selectedWanted) {
    plugin.close();
    return 1;
  }
  std::printf("latency: %d samples\n", static_cast<int>(plugin.effect()->initialDelay));

  // Without --out nothing is played; the run ends after the report.
  if (!outPath.empty()) {
    WavData output = renderThrough(plugin, input, static_cast<int>(block));
    double peak = 0.0;
    for (const auto& channel : output.channels) {
      for (float v : channel) peak = std::fmax(peak, std::fabs(static_cast<double>(v)));
    }
    if (!writeWav(outPath, output, &error)) {
      std::fprintf(stderr, "vsthost: %s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %zu frames, %zu channels, peak %.6f to %s\n", output.frames(), output.channels.size(), peak,
                outPath.c_str());
  }
  plugin.close();
  return 0;
}
