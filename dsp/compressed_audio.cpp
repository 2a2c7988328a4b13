/*
 * Converts between float audio and a word stream of packed fixed-point frames behind a three-word
 * header. Decoding validates the header, then walks the frames in order, each decoder call
 * reporting how many words it used. Both encoders share encodeFrames() and differ in what they put
 * in word 2 and in whether they resample first. Nothing in the header says whether word 2 is a
 * rate or a level, so the reader must know which encoder wrote it.
 */
#include "dsp/compressed_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/frame_codec.h"
#include "dsp/resampler.h"

namespace {

constexpr int kHeaderWords = 3;
constexpr float kFixedScale = 1048576.0f;              // 2^20
constexpr float kFixedToFloat = 9.5367431640625e-7f;  // 2^-20
// The shortest frame a valid stream can hold: 94 header bits + 16 x (5 + 32 x 2) bits.
constexpr int kMinFrameWords = 38;

// Rounds up: with 512-sample frames, 512 samples take one frame, 513 take two and 0 take none.
int frameCount(int32_t samples) { return (samples + kCodecFrameLength - 1) / kCodecFrameLength; }

int32_t toFixed(float x, int32_t limit) {
  // Truncation toward zero, clipped so the frames (and M = L + R) stay within 24 bits.
  const float v = x * kFixedScale;
  // The negated comparison also catches NaN, which becomes 0. Together with the upper test it
  // keeps the integer cast in range.
  if (!(v > -static_cast<float>(limit))) return v != v ? 0 : -limit;
  if (v >= static_cast<float>(limit - 1)) return limit - 1;
  return static_cast<int32_t>(v);
}

}  // namespace

float CompressedAudioHeader::level() const {
  float f;
  std::memcpy(&f, &rateOrLevel, 4);
  return f;
}

bool readCompressedAudioHeader(const uint32_t* words, int32_t wordCount, CompressedAudioHeader* h) {
  if (!words || wordCount < kHeaderWords) return false;
  CompressedAudioHeader r;
  r.channelMode = static_cast<int32_t>(words[0]);
  r.samples = static_cast<int32_t>(words[1]);
  r.rateOrLevel = words[2];
  // Counts of 2^31 and above turn negative in the cast and are refused here, before frameCount()
  // does arithmetic on them.
  if (r.samples < 0 || r.samples > kCompressedAudioMaxSamples) return false;
  // A lower bound only: 1000 stereo samples need 2 x 38 x 2 = 152 words after the header. A stream
  // that passes can still fail while decoding.
  const int64_t need = int64_t(frameCount(r.samples)) * kMinFrameWords * (r.mono() ? 1 : 2);
  if (need > int64_t(wordCount) - kHeaderWords) return false;
  *h = r;
  return true;
}

bool decodeCompressedAudio(float* left, float* right, const uint32_t* words, int32_t wordCount) {
  CompressedAudioHeader h;
  if (!readCompressedAudioHeader(words, wordCount, &h)) return false;
  PackedAudioDecoder dec;
  int32_t a[kCodecFrameLength], b[kCodecFrameLength];
  int pos = kHeaderWords;
  for (int done = 0; done < h.samples;) {
    const int available = wordCount - pos;
    const int used = h.mono() ? dec.decodeMono(a, words + pos, available)
                              : dec.decodeMidSide(a, b, words + pos, available);
    // Frames decoded before this one have already been written to the output arrays.
    if (used < 0) return false;
    pos += used;
    // Drops the padding of the last frame: 1000 samples are taken as 512 and then 488.
    const int take = std::min(kCodecFrameLength, h.samples - done);
    for (int i = 0; i < take; ++i) left[done + i] = static_cast<float>(a[i]) * kFixedToFloat;
    if (!h.mono())
      for (int i = 0; i < take; ++i) right[done + i] = static_cast<float>(b[i]) * kFixedToFloat;
    done += take;
  }
  if (h.mono() && h.samples > 0) std::memcpy(right, left, sizeof(float) * h.samples);
  return true;
}

int32_t compressedAudioMaxWords(int32_t channelMode, int32_t count) {
  if (count < 0) count = 0;
  return kHeaderWords + frameCount(count) * kCodecMaxFrameWords * (channelMode == 1 ? 1 : 2);
}

namespace {

int32_t encodeFrames(uint32_t* words, const float* left, const float* right, int32_t channelMode,
                     int32_t count, uint32_t word2) {
  const bool mono = channelMode == 1;
  words[0] = static_cast<uint32_t>(channelMode);
  words[1] = static_cast<uint32_t>(count < 0 ? 0 : count);
  words[2] = word2;
  PackedAudioEncoder enc;
  enc.setSearchMode(3);
  enc.reset();
  // Halved for two channels because their sum can double: 4194303 + 4194303 still lies below 2^23.
  const int32_t limit = mono ? (1 << 23) : (1 << 22);
  int32_t a[kCodecFrameLength], b[kCodecFrameLength];
  int32_t pos = kHeaderWords;
  for (int32_t start = 0; start < count; start += kCodecFrameLength) {
    for (int i = 0; i < kCodecFrameLength; ++i) {
      const int32_t k = start + i;
      // The last frame is filled up with zeros. A mono stream never reads the right channel.
      a[i] = k < count ? toFixed(left[k], limit) : 0;
      if (!mono) b[i] = k < count ? toFixed(right[k], limit) : 0;
    }
    pos += mono ? enc.encodeMono(words + pos, a) : enc.encodeMidSide(words + pos, a, b);
  }
  return pos;
}

}  // namespace

int32_t encodeCompressedAudio(uint32_t* words, const float* left, const float* right, float sampleRate,
                              int32_t channelMode, int32_t count) {
  // Zero, negative, NaN or too large a rate is stored as 0, since casting it could be undefined; a
  // fraction is cut off.
  const uint32_t rate = sampleRate > 0.0f && sampleRate < 4294967040.0f ? static_cast<uint32_t>(sampleRate) : 0u;
  return encodeFrames(words, left, right, channelMode, count, rate);
}

int32_t encodeImpulseResponse(uint32_t* words, const float* left, const float* right, float sampleRate,
                              int32_t channelMode, int32_t count) {
  const bool mono = channelMode == 1;
  if (count < 0) count = 0;
  // Declared outside the resampling block because l and r may point into them until encodeFrames()
  // returns.
  std::vector<float> rl, rr;
  const float* l = left;
  const float* r = right;
  int32_t length = count;
  if (sampleRate != 44100.0f && sampleRate > 0.0f) {
    const float ratio = sampleRate * 2.2675737e-5f;
    const double target = double(count) * 44100.0 / sampleRate;
    // Below 44100 Hz this exceeds count: 1000 samples at 22050 Hz become 1996, and the caller's
    // word buffer must be sized for that. Very short inputs come out as 0.
    length = std::max(0, static_cast<int32_t>(std::min<double>(target, kCompressedAudioMaxSamples)) - 4);
    auto resample = [&](const float* src, std::vector<float>& dst) {
      // A padded copy: the kernels may look a few samples past the last one.
      std::vector<float> padded(static_cast<size_t>(count) + 8, 0.0f);
      if (count > 0) std::memcpy(padded.data(), src, sizeof(float) * count);
      // At least one element, so the buffer exists even when length is 0.
      dst.assign(std::max(length, 1), 0.0f);
      Resampler rs;
      rs.setRatio(ratio);
      if (ratio != 1.0f) rs.position = 0.3f;
      rs.setInputCapacity(static_cast<int>(padded.size()), std::max(length, 1));
      rs.process(dst.data(), padded.data(), length);
    };
    resample(left, rl);
    l = rl.data();
    if (!mono) {
      resample(right, rr);
      r = rr.data();
    }
  }
  // Starting at 1 sets the minimum: a sum of squares of 4 gives 2, while 0.25 leaves 1. A NaN sum
  // fails the comparison in std::max and leaves the level as it was.
  double level = 1.0;
  for (int ch = 0; ch < (mono ? 1 : 2); ++ch) {
    const float* x = ch == 0 ? l : r;
    double sum = 0.0;
    for (int32_t i = 0; i < length; ++i) sum += double(x[i]) * double(x[i]);
    level = std::max(level, std::sqrt(sum));
  }
  const float lv = static_cast<float>(level);
  uint32_t word2;
  // Stores the float's bits, not its rounded value; CompressedAudioHeader::level() reverses this.
  std::memcpy(&word2, &lv, 4);
  return encodeFrames(words, l, r, channelMode, length, word2);
}
