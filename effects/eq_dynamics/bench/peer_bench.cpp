// A peer for the parametric equaliser, in the same run: Debian's lsp-plugins-vst
// "Parametric Equalizer x16 Stereo" hosted through our VST 2 host layer, with five bell
// bands active (the band count of our parametric equaliser), stereo 48 kHz, blocks of
// 512. "core_percent" is comparable with the equaliser benchmarks beside it.
#include <benchmark/benchmark.h>

#include "tests/support/bench_util.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst/vst_host.h"

namespace {

constexpr const char* kPeerPath = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
constexpr int kBlock = 512;

// The normalised value whose display starts with `text`, or -1.
float findChoice(VstHostedPlugin& p, int index, const char* text) {
  for (int i = 0; i <= 200; ++i) {
    const float v = i / 200.0f;
    p.effect()->setParameter(p.effect(), index, v);
    if (p.parameterDisplay(index).rfind(text, 0) == 0) return v;
  }
  return -1.0f;
}

void BM_PeerParametricEqX16(benchmark::State& state) {
  std::string error;
  auto library = VstLibrary::load(kPeerPath, &error);
  if (!library) {
    state.SkipWithError(("peer not loadable: " + error).c_str());
    return;
  }
  VstHostedPlugin plugin;
  if (!plugin.create(library->entry(), &error)) {
    state.SkipWithError(("peer not created: " + error).c_str());
    return;
  }
  plugin.start(48000.0, kBlock);
  // Bands k = 0..4: type at 13 + 9k, frequency at 18 + 9k, gain at 19 + 9k.
  for (int k = 0; k < 5; ++k) {
    const float bell = findChoice(plugin, 13 + 9 * k, "Bell");
    if (bell < 0) {
      state.SkipWithError("peer has no bell filter type");
      return;
    }
    plugin.effect()->setParameter(plugin.effect(), 13 + 9 * k, bell);
    plugin.effect()->setParameter(plugin.effect(), 18 + 9 * k, 0.3f + 0.1f * k);
    plugin.effect()->setParameter(plugin.effect(), 19 + 9 * k, k % 2 ? 0.7f : 0.4f);
  }
  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  uint32_t seed = 1;
  for (int i = 0; i < kBlock; ++i) {
    seed = seed * 1664525u + 1013904223u;
    inL[i] = inR[i] = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
  }
  float* ins[2] = {inL.data(), inR.data()};
  float* outs[2] = {outL.data(), outR.data()};
  for (int i = 0; i < 200; ++i) plugin.process(ins, outs, kBlock);
  // One second of audio per iteration: 48000 / 512 = 93.75 blocks, run as 94.
  for (auto _ : state) {
    for (int b = 0; b < 94; ++b) {
      plugin.process(ins, outs, kBlock);
      benchmark::DoNotOptimize(outL[0]);
    }
  }
  setCorePercent(state, 94.0 * kBlock / 48000.0);
  plugin.stop();
  plugin.close();
}

}  // namespace

BENCHMARK(BM_PeerParametricEqX16)->Unit(benchmark::kMillisecond);
