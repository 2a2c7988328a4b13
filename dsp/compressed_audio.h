#pragma once
// Compressed audio stream carried as an effect's raw data: a three-word header
// (channel mode, samples per channel N, the recording's rate or a level figure) and
// ceil(N / 512) packed frames of 20-bit-fraction fixed-point samples.
//
// Streams come from preset files: the header is checked before anything is allocated,
// and a stream that does not hold all its frames is refused as a whole.

#include <cstdint>

// Samples per channel a stream may announce (about 6 minutes at 44.1 kHz).
constexpr int32_t kCompressedAudioMaxSamples = 1 << 24;

struct CompressedAudioHeader {
  int32_t channelMode = 0;  // 1 mono, any other value two channels
  int32_t samples = 0;      // N
  uint32_t rateOrLevel = 0;  // word 2, as stored
  bool mono() const { return channelMode == 1; }
  uint32_t sampleRate() const { return rateOrLevel; }
  float level() const;
};

// Reads and checks the header: wordCount >= 3, 0 <= N <= the limit, and enough words
// for the frames N needs. False when the stream cannot be valid.
bool readCompressedAudioHeader(const uint32_t* words, int32_t wordCount, CompressedAudioHeader* header);

// Decodes the stream into two arrays of at least N floats each (a mono stream fills
// both alike). Returns false, with the arrays' content unspecified, for a corrupt stream.
bool decodeCompressedAudio(float* left, float* right, const uint32_t* words, int32_t wordCount);

// Words an encoder may write for count samples per channel (header included).
int32_t compressedAudioMaxWords(int32_t channelMode, int32_t count);

// Sample encoder: header {channelMode, count, rate as an unsigned integer}, then the
// frames. Samples are clipped to the range the frames can carry (+-8 mono, +-4 stereo).
int32_t encodeCompressedAudio(uint32_t* words, const float* left, const float* right, float sampleRate,
                              int32_t channelMode, int32_t count);

// Impulse-response encoder: resamples to 44100 Hz (count * 44100 / rate - 4 samples) and
// records the larger channel's sqrt(sum of squares), at least 1, as word 2.
int32_t encodeImpulseResponse(uint32_t* words, const float* left, const float* right, float sampleRate,
                              int32_t channelMode, int32_t count);
