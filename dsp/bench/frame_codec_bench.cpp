// Frame decoding speed in samples per second, on audio-like 24-bit material.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/frame_codec.h"
#include "tests/support/signals.h"

namespace {

constexpr int kFrames = 64;

// Returns kFrames encoded frames packed back to back, with no gaps or index between them. The word
// count of each frame is appended to sizes, which must not be null.
std::vector<uint32_t> encodedMusic(bool midSide, std::vector<int>* sizes) {
  const auto noise = testsupport::noise(kFrames * kCodecFrameLength, 1.0f, 5u);
  std::vector<int32_t> l(kFrames * kCodecFrameLength), r(l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    // The sine peaks at 3,000,000 and the noise is scaled by 200,000, which stays well inside the
    // signed 24-bit limit of 8,388,607.
    l[i] = int32_t(3000000.0 * std::sin(i * 0.013) + 200000.0 * noise[i]);
    // Stepping through the same noise by 7, wrapped to its length, gives the right channel a
    // different noise order without a second buffer.
    r[i] = int32_t(2500000.0 * std::sin(i * 0.021 + 0.5) + 200000.0 * noise[(i * 7) % noise.size()]);
  }
  PackedAudioEncoder enc;
  enc.setSearchMode(3);
  enc.reset();
  // Sized for two channels of the largest frame each, then cut to the words really written once
  // all frames are encoded.
  std::vector<uint32_t> out(kFrames * 2 * kCodecMaxFrameWords);
  size_t pos = 0;
  for (int f = 0; f < kFrames; ++f) {
    const int32_t* a = l.data() + f * kCodecFrameLength;
    const int32_t* b = r.data() + f * kCodecFrameLength;
    const int n = midSide ? enc.encodeMidSide(out.data() + pos, a, b) : enc.encodeMono(out.data() + pos, a);
    sizes->push_back(n);
    pos += n;
  }
  out.resize(pos);
  return out;
}

void BM_FrameDecodeMono(benchmark::State& state) {
  std::vector<int> sizes;
  const auto words = encodedMusic(false, &sizes);
  PackedAudioDecoder dec;
  std::vector<int32_t> x(kCodecFrameLength);
  for (auto _ : state) {
    size_t pos = 0;
    // The return value is the number of words consumed, which is the only way to find the next
    // frame; the last argument is what remains of the stream.
    for (int f = 0; f < kFrames; ++f) pos += dec.decodeMono(x.data(), words.data() + pos, int(words.size() - pos));
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kCodecFrameLength);
}
BENCHMARK(BM_FrameDecodeMono);

void BM_FrameDecodeMidSide(benchmark::State& state) {
  std::vector<int> sizes;
  const auto words = encodedMusic(true, &sizes);
  PackedAudioDecoder dec;
  std::vector<int32_t> l(kCodecFrameLength), r(kCodecFrameLength);
  for (auto _ : state) {
    size_t pos = 0;
    for (int f = 0; f < kFrames; ++f)
      pos += dec.decodeMidSide(l.data(), r.data(), words.data() + pos, int(words.size() - pos));
    benchmark::DoNotOptimize(l.data());
  }
  // Samples of both channels.
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kCodecFrameLength * 2);
}
BENCHMARK(BM_FrameDecodeMidSide);

void BM_FrameEncodeMode3(benchmark::State& state) {
  std::vector<int32_t> x(kCodecFrameLength);
  for (int i = 0; i < kCodecFrameLength; ++i) x[i] = int32_t(3000000.0 * std::sin(i * 0.013));
  PackedAudioEncoder enc;
  enc.setSearchMode(3);
  std::vector<uint32_t> out(kCodecMaxFrameWords);
  // The same frame is encoded over the same output each time, and consuming the returned word
  // count keeps the call alive.
  for (auto _ : state) benchmark::DoNotOptimize(enc.encodeMono(out.data(), x.data()));
  state.SetItemsProcessed(int64_t(state.iterations()) * kCodecFrameLength);
}
BENCHMARK(BM_FrameEncodeMode3);

}  // namespace
