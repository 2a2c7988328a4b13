#pragma once
// Readers of the click sound files: RIFF "WAVE" (PCM of any width up to 32 bits, 32-bit
// float, extensible PCM, loops from "smpl" and "cue ") and the maker's packed form 'hrpw'.
// Headers are checked before anything is allocated; failures are reported with their own
// texts to the trace (the packed header's to the error report) and give no array.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "standalone/engine/farray.h"

// Loader options the program uses.
constexpr int kWaveFirstChannelOnly = 0x200;

// The sample rates a file may announce: those audio devices play. Others are refused.
constexpr uint32_t kWaveMinSampleRate = 8000;
constexpr uint32_t kWaveMaxSampleRate = 384000;

class WaveFileReader {
 public:
  explicit WaveFileReader(std::FILE* file) : file_(file) {}
  virtual ~WaveFileReader() = default;
  virtual int64_t dataSize() = 0;
  virtual int readFrames(float* left, float* right, int frames) = 0;
  virtual int readFrames(Farray* left, Farray* right, int frames) = 0;

  // Parses the header after the RIFF form type; false (with the reason reported) when the
  // file cannot be read.
  virtual bool readHeader(int64_t riffEnd) = 0;

  int channels = 0;
  int32_t sampleRate = 0;
  int bits = 0;
  int32_t frames = -1;
  // The last failure's text, as reported.
  std::string lastError;

 protected:
  std::FILE* file_;
};

// Loads the file at path; the first channel's array, or none. `second` receives the second
// channel when asked for and present.
std::unique_ptr<Farray> loadWaveFile(const std::string& path, std::unique_ptr<Farray>* second, int options,
                                     int bitLimit, std::string* error = nullptr);

// Writes one channel as a RIFF 'hrpw' file from a packed array (the click generator and the
// tests make packed files with it). False when the file cannot be written.
bool writePackedWaveFile(const std::string& path, const PackedArray& array, int32_t sampleRate, int channels = 1);
