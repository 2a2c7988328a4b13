#pragma once
// Uncompressed RIFF WAVE files for the engine's own sample data. One object either reads
// or writes; samples move as raw interleaved little-endian bytes and the caller converts
// them to and from float frames.

#include <cstdint>
#include <cstdio>

class WavFile {
 public:
  WavFile() = default;
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // 0 on success, -1 when already open, unreadable, or not a usable 16/24/32-bit mono or
  // stereo file between 8 and 192 kHz whose sizes agree with the file's length.
  int32_t openRead(const char* path);
  // 1 when the whole block was read, 0 otherwise.
  int32_t readFrames(void* buffer, int32_t frames);
  int32_t seekFrame(int32_t frame);

  // Writes the 44-byte header announcing `frames`; 0, or -1 when the file cannot be created
  // or the format is not one this class writes.
  int32_t openWrite(const char* path, int32_t sampleRate, int32_t channels,
                    int32_t bytesPerSample, int32_t frames);
  // The item count of the write (1 when the block was written whole).
  int32_t writeFrames(const void* buffer, int32_t frames);
  int32_t patchHeader(int32_t frames);
  int32_t close();

  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bytesPerSample = 0;
  int32_t framesWritten = 0;
  std::FILE* file = nullptr;
  int32_t isOpen = 0;
  int32_t dataOffset = 0;
  int32_t position = 0;
  int32_t frameCount = 0;

 private:
  int32_t frameBytes() const { return bytesPerSample * channels; }
  void abandon();
  bool writing_ = false;
};
