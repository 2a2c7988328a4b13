// Design costs on the parameter path: LFO modulation may call these once per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "dsp/tone_stack.h"

namespace {

void BM_SetAnalogMatchedPeak(benchmark::State& state) {
  Biquad bq;
  bq.sampleRate = 48000.0f;
  float hz = 1000.0f;
  for (auto _ : state) {
    const float w = hz * 6.2831855f;
    // At s = jw the s^2 and w^2 terms cancel, leaving the ratio of the middle terms, so this
    // prototype peaks at a gain of 2 (about 6 dB) with a Q of 1.4.
    bq.setAnalogMatched(48000.0f, 1.0f, 2.0f * w / 1.4f, w * w, 1.0f, w / 1.4f, w * w);  // general form: 4-D grids
    benchmark::DoNotOptimize(bq.b0);
    // A new frequency each pass means no design repeats the one before; past 15 kHz the sweep
    // restarts at 100 Hz.
    hz = hz > 15000.0f ? 100.0f : hz * 1.01f;
  }
}
BENCHMARK(BM_SetAnalogMatchedPeak);

void BM_SetAnalogMatchedLowpass(benchmark::State& state) {
  Biquad bq;
  bq.sampleRate = 48000.0f;
  float hz = 1000.0f;
  for (auto _ : state) {
    const float w = hz * 6.2831855f;
    // With only the constant term in the numerator this is a second-order lowpass with a DC gain
    // of 1.
    bq.setAnalogMatched(48000.0f, 0.0f, 0.0f, w * w, 1.0f, 0.7f * w, w * w);
    benchmark::DoNotOptimize(bq.b0);
    hz = hz > 15000.0f ? 100.0f : hz * 1.01f;
  }
}
BENCHMARK(BM_SetAnalogMatchedLowpass);

void BM_DesignToneStack(benchmark::State& state) {
  Biquad bq;
  OnePole op;
  bq.sampleRate = op.sampleRate = 48000.0f;
  float t = 0.5f;
  for (auto _ : state) {
    designToneStack(1000.0f, 220000.0f * (1.0f - t), 4.7e-10f, 33000.0f, 220000.0f * t, 2.2e-8f,
                    1e6f + 22000.0f * (1.0f - t), 2.2e-8f, 22000.0f * t + 1.0f, 1e6f, bq, op);
    benchmark::DoNotOptimize(bq.b0);
    // The step stops at about 0.998 before wrapping, so neither 1 - t nor t reaches zero.
    t = t > 0.99f ? 0.01f : t + 0.013f;
  }
}
BENCHMARK(BM_DesignToneStack);

}  // namespace
