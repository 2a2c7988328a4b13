// Cost of the drive pedals, bass drives, preamp and tube distortion at 48 kHz stereo (the
// pedals' 2x clipper and the tube distortion's 4x path run at this rate): one second of
// noise per iteration, reported as the share of one core ("core_percent").
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/amp_drive/drive_pedal.h"
#include "effects/amp_drive/dual_gang_overdrive.h"
#include "tests/support/bench_util.h"
#include "engine/factory.h"
#include "tests/support/signals.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 3000;  // one second at 48 kHz

void runOneSecond(benchmark::State& state, DspEffect& fx) {
  fx.setSampleRate(kRate, 2, 2);
  fx.reset();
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

// By type code: the four pedals, the bass overdrive, the bass drive (Growl and Bite on),
// the preamp and the tube distortion (a pre-emphasis circuit, dip and high-pass filters).
void BM_DriveByCode(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  if (code == 506) {
    fx->setParameter(2, 1, 0);
    fx->setParameter(3, 1, 0);
    fx->setParameter(4, 5, 0);
  }
  if (code == 329) {
    fx->setParameter(2, 5, 0);
    fx->setParameter(4, 1, 0);
    fx->setParameter(10, 1, 0);
  }
  runOneSecond(state, *fx);
}
BENCHMARK(BM_DriveByCode)->Arg(0)->Arg(4)->Arg(6)->Arg(9)->Arg(196)->Arg(506)->Arg(292)->Arg(329)->Unit(benchmark::kMillisecond);

// The pedal models without a type code (7 with its octave rectifier, 2 and 8 with the
// bias shift) and the guitar overdrive.
void BM_DrivePedalModel(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  std::unique_ptr<DspEffect> fx(createDrivePedalEffect(model));
  if (model == 7) fx->setParameter(3, 1, 0);
  runOneSecond(state, *fx);
}
BENCHMARK(BM_DrivePedalModel)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

void BM_OverdrivePedal(benchmark::State& state) {
  std::unique_ptr<DspEffect> fx(createOverdrivePedalEffect());
  runOneSecond(state, *fx);
}
BENCHMARK(BM_OverdrivePedal)->Unit(benchmark::kMillisecond);

}  // namespace
