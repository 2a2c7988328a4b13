// Cost of the hall, room, inverse, ambience and spring reverbs at 48 kHz stereo: one
// second of noise per iteration, reported as the share of one core ("core_percent").
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/support/bench_util.h"
#include "effects/mod_space/ambience_reverb.h"
#include "effects/mod_space/hall_reverb.h"
#include "effects/mod_space/inverse_reverb.h"
#include "effects/mod_space/room_reverb.h"
#include "effects/mod_space/spring_reverb.h"
#include "tests/support/signals.h"

namespace {
template <DspEffect* (*Create)()>
void BM_Reverb(benchmark::State& state) {
  constexpr int kFrames = 3000;
  std::unique_ptr<DspEffect> fx(Create());
  fx->setSampleRate(48000.0f, 2, 2);
  const auto noise = testsupport::noise(kFrames * kFrameSize, 0.5f);
  AlignedBlock16 in[2], out[2];
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      for (int ch = 0; ch < 2; ++ch) in[ch].load(noise.data() + f * kFrameSize);
      fx->process(out, in, 0);
      benchmark::DoNotOptimize(out[0].data[0]);
    }
  }
  setCorePercent(state);
}
BENCHMARK_TEMPLATE(BM_Reverb, createHallReverbEffect)->Name("BM_HallReverb")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createRoomReverbEffect)->Name("BM_RoomReverb")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createInverseReverbEffect)->Name("BM_InverseReverb")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createAmbienceReverbEffect)->Name("BM_AmbienceReverb")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createSpringReverbEffect)->Name("BM_SpringReverb")->Unit(benchmark::kMillisecond);
}  // namespace
