// Cost of the plate reverb at 48 kHz stereo: one second of noise per iteration,
// reported as the share of one core ("core_percent").
#include <benchmark/benchmark.h>

#include <optional>

#include "dsp/cpu_features.h"

#include "tests/support/bench_util.h"
#include "effects/mod_space/plate_reverb.h"
#include "tests/support/signals.h"

namespace {
// The argument is the lanes the frame steps run in: 4 (the baseline form, forced) or 8
// (the AVX2 form, where the processor has it).
void BM_PlateReverb(benchmark::State& state) {
  constexpr int kFrames = 3000;
  std::optional<cpu::ForceBaseline> baseline;
  if (state.range(0) == 4) baseline.emplace();
  PlateReverbEffect fx(1);
  baseline.reset();
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(PlateReverbEffect::kWet, 50, 0);
  fx.setParameter(PlateReverbEffect::kRtHC, 8000, 0);
  const auto noise = testsupport::noise(kFrames * kFrameSize, 0.5f);
  AlignedBlock16 in[2], out[2];
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      for (int ch = 0; ch < 2; ++ch) in[ch].load(noise.data() + f * kFrameSize);
      fx.process(out, in, 0);
      benchmark::DoNotOptimize(out[0].data[0]);
    }
  }
  setCorePercent(state);
}
BENCHMARK(BM_PlateReverb)->ArgName("lanes")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
}  // namespace
