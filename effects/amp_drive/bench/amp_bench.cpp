// Cost of each amplifier at 48 kHz stereo with its oversampling, per 16-sample frame,
// and of the knob redesigns that LFO modulation may run once per frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/amp_drive/bass_amp.h"
#include "effects/amp_drive/bass_amp_500.h"
#include "effects/amp_drive/guitar_amp.h"
#include "effects/amp_drive/bench/noise_frames.h"
#include "effects/amp_drive/tube_amp.h"

namespace {

template <typename Fx>
void runFrames(benchmark::State& state, Fx& fx) {
  fx.setSampleRate(48000.0f, 2, 2);
  for (int i = 0; i < 16; ++i) fx.setParameterNormalised(i, 0.6f, 0);
  ampbench::processNoiseFrames(state, fx);
}

void BM_GuitarAmpDual(benchmark::State& state) {
  GuitarAmpEffect fx;
  fx.setParameter(0, static_cast<float>(state.range(0)), 0);
  runFrames(state, fx);
}
BENCHMARK(BM_GuitarAmpDual)->Arg(0)->Arg(2)->Arg(4)->Arg(6);

// The guitar amp as the factory presets set it: model, then Drive, Bass, Mid, High,
// Presence and Volume (arg 0: "Guitars/Surf Spring", arg 1: "Guitars/Crunch Rhythm").
void BM_GuitarAmpPreset(benchmark::State& state) {
  struct Knobs {
    float model, drive, bass, mid, high, presence, volume;
  };
  constexpr Knobs kPresets[2] = {{0, 3, 5, 5, 7, 4, 6}, {1, 6, 5, 6, 6, 3, 7}};
  const Knobs& k = kPresets[state.range(0)];
  GuitarAmpEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(0, k.model, 0);
  const float knobs[6] = {k.drive, k.bass, k.mid, k.high, k.presence, k.volume};
  for (int i = 0; i < 6; ++i) fx.setParameter(DualAmpModelEffect::kDrive + i, knobs[i], 0);
  ampbench::processNoiseFrames(state, fx);
}
BENCHMARK(BM_GuitarAmpPreset)->Arg(0)->Arg(1);

void BM_AmpModel(benchmark::State& state) {
  AmpModelEffect fx;
  fx.setParameter(25, static_cast<float>(state.range(0)), 0);
  runFrames(state, fx);
}
BENCHMARK(BM_AmpModel)->Arg(29)->Arg(34);

void BM_SvtBassAmp(benchmark::State& state) {
  SvtBassAmpEffect fx;
  runFrames(state, fx);
}
BENCHMARK(BM_SvtBassAmp);

void BM_BassAmp500(benchmark::State& state) {
  BassAmp500Effect fx;
  runFrames(state, fx);
}
BENCHMARK(BM_BassAmp500);

void BM_BassAmpTube(benchmark::State& state) {
  BassAmpTubeEffect fx;
  runFrames(state, fx);
}
BENCHMARK(BM_BassAmpTube);

void BM_BassAmpMMark(benchmark::State& state) {
  BassAmpMMarkEffect fx;
  runFrames(state, fx);
}
BENCHMARK(BM_BassAmpMMark);

// Knob redesigns on the audio thread: the Dual Rectifier tone (fourth-order split) and
// the JCM800 lead tone, alternating positions.
void BM_DualRectifierToneRedesign(benchmark::State& state) {
  GuitarAmpEffect fx;
  fx.setParameter(0, 2, 0);
  float v = 2.0f;
  for (auto _ : state) {
    fx.setParameter(6, v, 0);
    v = v > 8.0f ? 2.0f : v + 0.1f;
  }
}
BENCHMARK(BM_DualRectifierToneRedesign);

void BM_Jcm800ToneRedesign(benchmark::State& state) {
  AmpModelEffect fx;
  fx.setParameter(25, 34, 0);
  float v = 2.0f;
  for (auto _ : state) {
    fx.setParameter(6, v, 0);
    v = v > 8.0f ? 2.0f : v + 0.1f;
  }
}
BENCHMARK(BM_Jcm800ToneRedesign);

}  // namespace


