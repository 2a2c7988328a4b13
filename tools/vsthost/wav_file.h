#pragma once
// A small RIFF WAVE reader and writer for the command-line host: reads PCM 16/24/32-bit
// and 32-bit float (plain or extensible format), writes 32-bit float. Samples are kept
// per channel.

#include <string>
#include <vector>

struct WavData {
  double sampleRate = 44100.0;
  std::vector<std::vector<float>> channels;
  size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// False with `error` set for a file that cannot be read or is not a WAVE file we know.
bool readWav(const std::string& path, WavData& data, std::string* error);
bool writeWav(const std::string& path, const WavData& data, std::string* error);
