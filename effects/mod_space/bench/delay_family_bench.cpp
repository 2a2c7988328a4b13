// Cost of the delays, echoes, enhancer and convolution reverbs at 48 kHz stereo: one
// second of noise per iteration, reported as the share of one core ("core_percent").
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/compressed_audio.h"
#include "tests/support/bench_util.h"
#include "effects/mod_space/digital_echo.h"
#include "effects/mod_space/ir_reverb.h"
#include "effects/mod_space/multitap_delay.h"
#include "effects/mod_space/nonlinear_reverb.h"
#include "effects/mod_space/stereo_enhancer.h"
#include "effects/mod_space/tape_delay.h"
#include "tests/support/signals.h"

namespace {
constexpr int kFrames = 3000;  // one second at 48 kHz

// Times an effect that the caller has already configured. The effect is not reset between
// iterations, so its delay lines and tails carry over from one second of audio to the next.
void run(benchmark::State& state, DspEffect& fx) {
  // Generated before the timed loop, so only loading the frames and processing them is measured.
  const auto noise = testsupport::noise(kFrames * kFrameSize, 0.5f);
  AlignedBlock16 in[2], out[2];
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      // Both channels get the same noise. Frame 2999 ends at sample 48000, exactly the length
      // generated.
      for (int ch = 0; ch < 2; ++ch) in[ch].load(noise.data() + f * kFrameSize);
      fx.process(out, in, 0);
      // Makes the result count as used, so the optimiser cannot drop the work.
      benchmark::DoNotOptimize(out[0].data[0]);
    }
  }
  // One iteration is one second of audio, so 10 ms per iteration equals 1 % of a core.
  setCorePercent(state);
}

// The setup repeats each time the library calls this function to settle its iteration count,
// always on a fresh effect. The final 0 in each setParameter call applies the value instead of
// only converting it.
void BM_TapeDelay(benchmark::State& state) {
  TapeDelayEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(TapeDelayEffect::kTime, 0.4f, 0);
  fx.setParameter(TapeDelayEffect::kRegen, 50, 0);
  fx.setParameter(TapeDelayEffect::kSpread, 0.1f, 0);
  fx.setParameter(TapeDelayEffect::kWowFlutter, 50, 0);
  fx.setParameter(TapeDelayEffect::kDist, 30, 0);
  fx.reset();
  run(state, fx);
}
BENCHMARK(BM_TapeDelay)->Unit(benchmark::kMillisecond);

void BM_FilterDelay(benchmark::State& state) {
  FilterDelayEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(FilterDelayEffect::kTime, 0.4f, 0);
  fx.setParameter(FilterDelayEffect::kRegen, 50, 0);
  fx.setParameter(FilterDelayEffect::kDepth, 1, 0);
  fx.reset();
  run(state, fx);
}
BENCHMARK(BM_FilterDelay)->Unit(benchmark::kMillisecond);

void BM_DigitalEcho(benchmark::State& state) {
  AmsRmx16EchoEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  // Unequal delays, 14400 and 21600 samples at 48 kHz, keep the two sides from reading at the same
  // distance.
  fx.setParameter(AmsRmx16EchoEffect::kDelayL, 0.3f, 0);
  fx.setParameter(AmsRmx16EchoEffect::kDelayR, 0.45f, 0);
  fx.setParameter(AmsRmx16EchoEffect::kDecayL, 5, 0);
  fx.setParameter(AmsRmx16EchoEffect::kDecayR, 5, 0);
  fx.reset();
  run(state, fx);
}
BENCHMARK(BM_DigitalEcho)->Unit(benchmark::kMillisecond);

void BM_MultiTapDelay(benchmark::State& state) {
  AdaStd1DelayEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(AdaStd1DelayEffect::kRegeneration, 1, 0);
  fx.setParameter(AdaStd1DelayEffect::kRegenLevel, 50, 0);
  fx.setParameter(AdaStd1DelayEffect::kMod, 30, 0);
  fx.reset();
  run(state, fx);
}
BENCHMARK(BM_MultiTapDelay)->Unit(benchmark::kMillisecond);

void BM_StereoEnhancer(benchmark::State& state) {
  StereoEnhancerEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(StereoEnhancerEffect::kWidth, 150, 0);
  fx.setParameter(StereoEnhancerEffect::kShuffle, 50, 0);
  run(state, fx);
}
BENCHMARK(BM_StereoEnhancer)->Unit(benchmark::kMillisecond);

void BM_IrReverb8192(benchmark::State& state) {
  ReverbIrEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  // About 0.19 s of impulse. Its rate differs from the 48 kHz the effect runs at.
  const int n = 8192;  // at 44.1 kHz, as presets store impulses
  std::vector<float> l(n), r(n);
  const auto noise = testsupport::noise(2 * n, 0.5f, 99);
  for (int i = 0; i < n; ++i) {
    // Decays to about 0.038, or -28 dB, by the last sample. The halves of one noise run make the
    // left and right impulses differ.
    const float env = std::exp(-i / 2500.0f);
    l[i] = noise[i] * env;
    r[i] = noise[n + i] * env;
  }
  // Sized for the encoder's upper bound; `used` is the length it actually wrote, and only that
  // many words are handed over.
  std::vector<uint32_t> words(static_cast<size_t>(compressedAudioMaxWords(2, n)));
  const int used = encodeCompressedAudio(words.data(), l.data(), r.data(), 44100.0f, 2, n);
  fx.setRawData(0, words.data(), used);
  // Called ahead of run so that its cost stays outside the timed loop.
  fx.flushImpulse();
  fx.setParameter(ReverbIrEffect::kMix, 50, 0);
  run(state, fx);
}
BENCHMARK(BM_IrReverb8192)->Unit(benchmark::kMillisecond);

void BM_NonlinearReverb(benchmark::State& state) {
  AmsRmx16NonlinEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(AmsRmx16NonlinEffect::kDecay, 9, 0);
  // As in the impulse benchmark above, flushed before timing starts and after the decay is chosen.
  fx.flushImpulse();
  run(state, fx);
}
BENCHMARK(BM_NonlinearReverb)->Unit(benchmark::kMillisecond);
}  // namespace
