// Side by side with Debian's dragonfly-reverb-vst: its hall, room and plate, loaded
// through the project's VST host, on the same second of 48 kHz stereo noise per
// iteration as our reverbs ("core_percent"; the ratio of two figures is the ratio of
// their real-time factors). A peer that is not installed is skipped.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/bench_util.h"
#include "platform/vst/vst_host.h"
#include "tests/support/signals.h"

namespace {
void runPeer(benchmark::State& state, const char* path) {
  auto library = VstLibrary::load(path);
  if (!library) {
    state.SkipWithError("peer plug-in not installed");
    return;
  }
  VstHostedPlugin plugin;
  if (!plugin.create(library->entry())) {
    state.SkipWithError("peer plug-in did not open");
    return;
  }
  constexpr int kBlock = 480, kBlocks = 100;  // one second at 48 kHz
  plugin.start(48000.0, kBlock);
  const auto noise = testsupport::noise(kBlock * kBlocks, 0.5f);
  std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
  float* ins[] = {l.data(), r.data()};
  float* outs[] = {ol.data(), orr.data()};
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      std::copy(noise.begin() + b * kBlock, noise.begin() + (b + 1) * kBlock, l.begin());
      std::copy(noise.begin() + b * kBlock, noise.begin() + (b + 1) * kBlock, r.begin());
      plugin.process(ins, outs, kBlock);
      benchmark::DoNotOptimize(ol.data());
    }
  }
  setCorePercent(state);
}
void BM_PeerHallReverb(benchmark::State& s) { runPeer(s, "/usr/lib/lxvst/DragonflyHallReverb-vst.so"); }
void BM_PeerRoomReverb(benchmark::State& s) { runPeer(s, "/usr/lib/lxvst/DragonflyRoomReverb-vst.so"); }
void BM_PeerPlateReverb(benchmark::State& s) { runPeer(s, "/usr/lib/lxvst/DragonflyPlateReverb-vst.so"); }
BENCHMARK(BM_PeerHallReverb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRoomReverb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPlateReverb)->Unit(benchmark::kMillisecond);
}  // namespace
