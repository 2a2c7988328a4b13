// Cost of the drive effects at 48 kHz stereo: one second of noise per iteration,
// reported as the share of one core ("core_percent").
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/amp_drive/cabinet_ir.h"
#include "effects/amp_drive/distortion.h"
#include "tests/support/bench_util.h"
#include "engine/factory.h"
#include "tests/support/signals.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 3000;  // one second at 48 kHz

void runSecond(benchmark::State& state, DspEffect& fx) {
  fx.setSampleRate(kRate, 2, 2);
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

void BM_Effect(benchmark::State& state) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(static_cast<int>(state.range(0))));
  // Settings that exercise the whole path.
  if (state.range(0) == kTypeDistortion) fx->setParameter(3, 1, 0);
  if (state.range(0) == 184 || state.range(0) == 330) {
    fx->setParameter(0, 2, 0);
    fx->setParameter(3, 5, 0);
  }
  if (state.range(0) == 189) fx->setParameter(3, -40, 0);
  runSecond(state, *fx);
}
// Distortion, bit crushers (rate reduction), tape simulator, bass cabinets, exciter.
BENCHMARK(BM_Effect)->Arg(16)->Arg(184)->Arg(330)->Arg(189)->Arg(282)->Arg(284)->Arg(288)->Unit(benchmark::kMillisecond);

void BM_CabinetIr16384(benchmark::State& state) {
  CabinetIrEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  const auto ir = testsupport::noise(16384, 0.1f);
  fx.setRawData(0, ir.data(), 16384);
  runSecond(state, fx);
}
BENCHMARK(BM_CabinetIr16384)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Both rotary speakers at fast speed: the three convolutions, the horn delays and the room.
void BM_RotarySpeaker(benchmark::State& state) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(static_cast<int>(state.range(0))));
  fx->setParameter(0, 2, 0);
  fx->setParameter(2, -10, 0);
  runSecond(state, *fx);
}
BENCHMARK(BM_RotarySpeaker)->Arg(158)->Arg(159)->Unit(benchmark::kMillisecond);
}  // namespace
