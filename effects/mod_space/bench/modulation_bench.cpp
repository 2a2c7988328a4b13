// Cost of the modulation effects at 48 kHz stereo: one second of noise per iteration,
// reported as the share of one core ("core_percent"); the target is at most 0.5 %.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "effects/mod_space/bass_chorus.h"
#include "effects/mod_space/bench/effect_runner.h"
#include "effects/mod_space/chorus_family.h"
#include "effects/mod_space/phaser.h"
#include "effects/mod_space/tremolo.h"

namespace {
using modbench::runEffect;

// The setup runs after runEffect() has set the sample rate and called reset(), so its values are
// the last ones written before timing starts. Depth 50 becomes a core depth of 0.3 (50 x 0.6 x
// 0.01) and Mix 65 a wet level of 0.65.
void BM_Chorus(benchmark::State& state) {
  ChorusEffect fx;
  runEffect(state, fx, [](DspEffect& e) {
    e.setParameter(ChorusEffect::kDepth, 50, 0);
    e.setParameter(ChorusEffect::kMix, 65, 0);
  });
}
void BM_Flanger(benchmark::State& state) {
  FlangerEffect fx;
  runEffect(state, fx, [](DspEffect& e) {
    e.setParameter(FlangerEffect::kDepth, 50, 0);
    // Gives a feedback of 50 x 0.7 x 0.01 + 0.1 = 0.45.
    e.setParameter(FlangerEffect::kResonance, 50, 0);
    // The table's default is 0, so this line is what gives the envelope a nonzero amount, 0.5.
    e.setParameter(FlangerEffect::kAmount, 50, 0);  // envelope to depth
  });
}
void BM_Vibrato(benchmark::State& state) {
  Vb2VibratoEffect fx;
  runEffect(state, fx, [](DspEffect& e) { e.setParameter(Vb2VibratoEffect::kDepth, 50, 0); });
}
void BM_Phaser(benchmark::State& state) {
  Phase90Effect fx;
  runEffect(state, fx, [](DspEffect& e) {
    e.setParameter(Phase90Effect::kResonance, 50, 0);
    e.setParameter(Phase90Effect::kLevel, 60, 0);
  });
}
void BM_Tremolo(benchmark::State& state) {
  TremoloPanEffect fx;
  runEffect(state, fx, [](DspEffect& e) { e.setParameter(TremoloPanEffect::kIntensity, 8, 0); });
}
void BM_BassChorus(benchmark::State& state) {
  Ceb3BassChorusEffect fx;
  runEffect(state, fx, [](DspEffect& e) { e.setParameter(Ceb3BassChorusEffect::kEffect, 50, 0); });
}
void BM_ChorusPedal(benchmark::State& state) {
  ChorusPedalEffect fx(0);
  // Speed is given as a position from 0 to 1, here the middle, where the other benchmarks pass
  // native values.
  runEffect(state, fx, [](DspEffect& e) { e.setParameterNormalised(ChorusPedalEffect::kSpeed, 0.5f, 0); });
}
// An iteration covers 3000 frames of 16 samples, one second of audio, so 10 ms of computing is 1 %
// of a core and the 0.5 % target is 5 ms.
BENCHMARK(BM_Chorus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flanger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vibrato)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phaser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tremolo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BassChorus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChorusPedal)->Unit(benchmark::kMillisecond);
}  // namespace
