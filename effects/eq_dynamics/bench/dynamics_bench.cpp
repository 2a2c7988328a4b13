// Cost of the dynamics effects at 48 kHz stereo, against the stereo compressor and
// limiter of a third-party VST 2 plug-in set run in the same program.
//
// Each iteration processes one second of audio (3000 frames of 16 samples); the counter
// "load_pct" is the share of one core that real-time processing takes, 100 x measured
// seconds per second of audio. The peers run in host blocks of 256 samples.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "effects/eq_dynamics/auto_makeup_compressor.h"
#include "effects/eq_dynamics/compressor.h"
#include "effects/eq_dynamics/de_esser.h"
#include "effects/eq_dynamics/frequency_gate.h"
#include "effects/eq_dynamics/limiter.h"
#include "effects/eq_dynamics/limiter143.h"
#include "effects/eq_dynamics/mastering_limiter.h"
#include "effects/eq_dynamics/multiband_compressor.h"
#include "effects/eq_dynamics/transient_designer.h"
#include "engine/factory.h"
#include "platform/vst/vst_host.h"

namespace {

constexpr float kFs = 48000.0f;
constexpr int kFramesPerSecond = 3000;

// Music-like test signal: noise bursts at changing levels, so the detectors work.
std::vector<float> testSignal(int samples, uint32_t seed) {
  std::vector<float> x(samples);
  for (int i = 0; i < samples; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float n = static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f;
    const float env = ((i / 4800) % 3 == 0) ? 0.9f : 0.1f;
    x[i] = n * env;
  }
  return x;
}

void reportLoad(benchmark::State& state, double seconds) {
  state.counters["load_pct"] = benchmark::Counter(100.0 * seconds / static_cast<double>(state.iterations()));
}

void runEffect(benchmark::State& state, int code, const std::vector<std::pair<int, float>>& params) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  fx->reset();
  fx->setSampleRate(kFs, 2, 2);
  for (const auto& [index, value] : params) fx->setParameter(index, value, 0);
  const auto l = testSignal(kFramesPerSecond * kFrameSize, 1);
  const auto r = testSignal(kFramesPerSecond * kFrameSize, 2);
  std::vector<AlignedBlock16> in(2 * kFramesPerSecond);
  for (int f = 0; f < kFramesPerSecond; ++f)
    for (int i = 0; i < kFrameSize; ++i) {
      in[2 * f][i] = l[f * kFrameSize + i];
      in[2 * f + 1][i] = r[f * kFrameSize + i];
    }
  AlignedBlock16 out[2];
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFramesPerSecond; ++f) {
      fx->process(out, &in[2 * f], 0);
      benchmark::DoNotOptimize(out[0][0]);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  reportLoad(state, seconds);
}

void BM_Compressor(benchmark::State& state) {
  runEffect(state, kTypeCompressor, {{0, -30.0f}, {1, 0.01f}, {2, 1.0f}, {3, 4.0f}, {5, 110.0f}, {6, 100.0f}});
}
BENCHMARK(BM_Compressor)->Unit(benchmark::kMillisecond);

// The setting of the peer pair: only the threshold set, the stage's own 10 ms attack,
// 100 ms release and loop factor -3, where the gain stage switches between attack and
// release on about a third of the samples.
void BM_CompressorConstructionTimes(benchmark::State& state) { runEffect(state, kTypeCompressor, {{0, -30.0f}}); }
BENCHMARK(BM_CompressorConstructionTimes)->Unit(benchmark::kMillisecond);

void BM_CompressorMidSide(benchmark::State& state) {
  runEffect(state, kTypeCompressorMs, {{0, -30.0f}, {3, 4.0f}, {6, -30.0f}, {9, 4.0f}});
}
BENCHMARK(BM_CompressorMidSide)->Unit(benchmark::kMillisecond);

void BM_Limiter(benchmark::State& state) {
  runEffect(state, kTypeLimiter, {{0, -1.0f}, {1, 12.0f}, {3, 1.0f}});
}
BENCHMARK(BM_Limiter)->Unit(benchmark::kMillisecond);

void BM_LimiterMidSide(benchmark::State& state) {
  runEffect(state, kTypeLimiterMs, {{0, -1.0f}, {1, 12.0f}, {4, 12.0f}});
}
BENCHMARK(BM_LimiterMidSide)->Unit(benchmark::kMillisecond);

void BM_OneKnobDynamics(benchmark::State& state) { runEffect(state, kTypeOneKnobDynamics, {{0, 50.0f}}); }
BENCHMARK(BM_OneKnobDynamics)->Unit(benchmark::kMillisecond);

void BM_DeEsserSplitBand(benchmark::State& state) {
  runEffect(state, kTypeDeEsser, {{0, 1.0f}, {1, -30.0f}, {2, 5000.0f}});
}
BENCHMARK(BM_DeEsserSplitBand)->Unit(benchmark::kMillisecond);

void BM_SonalksisCompressor(benchmark::State& state) {
  runEffect(state, kTypeSonalksisCompressor, {{0, -24.0f}, {1, 4.0f}, {2, 0.001f}, {3, 0.3f}, {5, 1.0f}});
}
BENCHMARK(BM_SonalksisCompressor)->Unit(benchmark::kMillisecond);

void BM_MasteringLimiter(benchmark::State& state) {
  runEffect(state, kTypeMasteringLimiter, {{0, 12.0f}, {1, 0.1f}, {2, 0.1f}, {3, -3.0f}});
}
BENCHMARK(BM_MasteringLimiter)->Unit(benchmark::kMillisecond);

void BM_Limiter143Unlinked(benchmark::State& state) {
  runEffect(state, kTypeLimiter143, {{0, 70.0f}, {1, 30.0f}, {2, 50.0f}, {3, 0.0f}, {4, 0.0f}});
}
BENCHMARK(BM_Limiter143Unlinked)->Unit(benchmark::kMillisecond);

void BM_FrequencyGate(benchmark::State& state) {
  runEffect(state, kTypeFrequencyGate, {{0, -40.0f}, {1, -30.0f}, {6, 100.0f}, {7, 8000.0f}});
}
BENCHMARK(BM_FrequencyGate)->Unit(benchmark::kMillisecond);

void BM_TransientDesignerOld(benchmark::State& state) {
  runEffect(state, kTypeTransientDesigner, {{0, 10.0f}, {1, -10.0f}, {2, 0.0f}});
}
BENCHMARK(BM_TransientDesignerOld)->Unit(benchmark::kMillisecond);

void BM_TransientDesignerNew(benchmark::State& state) {
  runEffect(state, kTypeTransientDesigner, {{0, 10.0f}, {1, -10.0f}, {2, 1.0f}});
}
BENCHMARK(BM_TransientDesignerNew)->Unit(benchmark::kMillisecond);

void BM_MultibandCompressor(benchmark::State& state) {
  runEffect(state, kTypeMultibandCompressor, {{0, 100.0f}, {1, 800.0f}, {2, 5000.0f}, {5, 12.0f}, {10, 12.0f},
                                              {15, 12.0f}, {20, 12.0f}, {29, 200.0f}, {30, 100.0f}});
}
BENCHMARK(BM_MultibandCompressor)->Unit(benchmark::kMillisecond);

// The peer: a third-party stereo plug-in through our VST 2 host layer.
void runPeer(benchmark::State& state, const char* path) {
  std::string error;
  auto library = VstLibrary::load(path, &error);
  if (!library) {
    state.SkipWithError(("cannot load " + std::string(path) + ": " + error).c_str());
    return;
  }
  VstHostedPlugin plugin;
  if (!plugin.create(library->entry(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  constexpr int kBlock = 256;
  plugin.start(kFs, kBlock);
  const int samples = kFramesPerSecond * kFrameSize;
  auto l = testSignal(samples, 1);
  auto r = testSignal(samples, 2);
  std::vector<float> ol(kBlock), orr(kBlock);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int pos = 0; pos + kBlock <= samples; pos += kBlock) {
      float* ins[2] = {l.data() + pos, r.data() + pos};
      float* outs[2] = {ol.data(), orr.data()};
      plugin.process(ins, outs, kBlock);
      benchmark::DoNotOptimize(ol[0]);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  plugin.stop();
  plugin.close();
  // One second less the last partial block: scale to a whole second.
  reportLoad(state, seconds * samples / static_cast<double>(samples - samples % kBlock));
}

void BM_PeerCompressorStereo(benchmark::State& state) {
  runPeer(state, "/usr/lib/vst/lsp-plugins/compressor-stereo.so");
}
BENCHMARK(BM_PeerCompressorStereo)->Unit(benchmark::kMillisecond);

void BM_PeerLimiterStereo(benchmark::State& state) { runPeer(state, "/usr/lib/vst/lsp-plugins/limiter-stereo.so"); }
BENCHMARK(BM_PeerLimiterStereo)->Unit(benchmark::kMillisecond);

}  // namespace
