// Command-line VST 2 host: loads a plug-in library through its entry, prints the
// plug-in's identity, and plays a generated sine or a WAV file through it into a WAV file.
//
//   vsthost PLUGIN.so [--in FILE.wav | --sine HZ] [--seconds S] [--rate HZ] [--block N]
//           [--param INDEX=VALUE]... [--out FILE.wav]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/vst/vst_host.h"
#include "tools/vsthost/gui_mode.h"
#include "tools/vsthost/offline_render.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: vsthost PLUGIN.so [--in FILE.wav | --sine HZ] [--seconds S] [--rate HZ] [--block N]\n"
               "               [--param INDEX=VALUE]... [--out FILE.wav]\n");
  return 2;
}

bool parseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == 0 && std::isfinite(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (argc >= 3 && std::string(argv[2]) == "--gui") return runGuiMode(argc, argv);
  std::string pluginPath = argv[1];
  std::string inPath, outPath;
  double sineHz = 0.0, seconds = 1.0, rate = 44100.0, block = 512.0;
  std::vector<std::pair<int, float>> params;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0.0;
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
    } else if (arg == "--param" && hasValue) {
      const std::string spec = argv[++i];
      const size_t eq = spec.find('=');
      double index = 0.0, value = 0.0;
      if (eq == std::string::npos || !parseNumber(spec.substr(0, eq).c_str(), index) ||
          !parseNumber(spec.substr(eq + 1).c_str(), value) || index < 0) {
        std::fprintf(stderr, "vsthost: bad --param %s\n", spec.c_str());
        return 2;
      }
      params.emplace_back(static_cast<int>(index), static_cast<float>(value));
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
    rate = input.sampleRate;
  } else if (sineHz > 0.0) {
    input = makeSine(rate, sineHz, 0.5, seconds, plugin.effect()->numInputs > 0 ? plugin.effect()->numInputs : 1);
  } else {
    input = makeSine(rate, 0.0, 0.0, seconds, 1);  // silence
  }

  plugin.start(rate, static_cast<VstInt32>(block));
  for (const auto& [index, value] : params) {
    if (index < plugin.effect()->numParams) plugin.effect()->setParameter(plugin.effect(), index, value);
  }
  std::fputs(describePlugin(plugin, library->entryName()).c_str(), stdout);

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
