// Cost of the hall, room, inverse, ambience and spring reverbs at 48 kHz stereo: one
// second of noise per iteration, reported as the share of one core ("core_percent").
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "dsp/cpu_features.h"

#include "tests/support/bench_util.h"
#include "effects/mod_space/ambience_reverb.h"
#include "effects/mod_space/hall_reverb.h"
#include "effects/mod_space/inverse_reverb.h"
#include "effects/mod_space/room_reverb.h"
#include "effects/mod_space/spring_reverb.h"
#include "tests/support/signals.h"

namespace {
// Lanes, where given, is the lanes the hall's, room's and plate's frame steps run in: 4
// (the baseline form, forced) or 8 (the AVX2 form, where the processor has it).
template <DspEffect* (*Create)(), int Lanes = 0>
void BM_Reverb(benchmark::State& state) {
  constexpr int kFrames = 3000;
  std::unique_ptr<DspEffect> fx;
  {
    std::optional<cpu::ForceBaseline> baseline;
    if (Lanes == 4) baseline.emplace();
    fx.reset(Create());
  }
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
BENCHMARK_TEMPLATE(BM_Reverb, createHallReverbEffect, 4)->Name("BM_HallReverb/lanes:4")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createHallReverbEffect, 8)->Name("BM_HallReverb/lanes:8")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createRoomReverbEffect, 4)->Name("BM_RoomReverb/lanes:4")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createRoomReverbEffect, 8)->Name("BM_RoomReverb/lanes:8")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createInverseReverbEffect)->Name("BM_InverseReverb")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createAmbienceReverbEffect)->Name("BM_AmbienceReverb")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Reverb, createSpringReverbEffect)->Name("BM_SpringReverb")->Unit(benchmark::kMillisecond);
}  // namespace
