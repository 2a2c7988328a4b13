// Speed of the whole engine: 20 pass-through slots over the four chains, the Out
// channel stage, tuner on and four LFOs on slot parameters, 48 kHz stereo.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/dsp_engine.h"
#include "engine/pass_through.h"
#include "tests/support/signals.h"

namespace {
constexpr float kFs = 48000.0f;

std::unique_ptr<DspEngine> fullEngine(bool tuner = true) {
  auto e = std::make_unique<DspEngine>();
  e->setSampleRate(kFs, 2, 2);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 5; ++col) e->insertEffect(kTypeSamplePicker, row, col, 0, nullptr);
  e->insertEffect(144, 3, 5, 0, nullptr);
  e->setTempo(120.0f);
  // Sends and aux levels on, so every chain carries signal.
  for (int index : {11, 14, 16, 44, 46}) e->setParameter(0, -1, index, -6.0f, 0);
  const struct { int row, column, index; } targets[4] = {{3, 5, 0}, {3, 5, 1}, {0, 2, 0}, {1, 3, 0}};
  for (int k = 0; k < 4; ++k) {
    e->setParameterNormalised(targets[k].row, targets[k].column, targets[k].index, 0.5f, 0);
    LfoTarget t{targets[k].row, targets[k].column, targets[k].index};
    e->setRawData(0, -1, k, &t, 3);
    e->setParameter(0, -1, 17 + 5 * k, static_cast<float>(k), 0);  // each waveform once
    e->setParameter(0, -1, 21 + 5 * k, 50.0f, 0);
  }
  e->setTrackingEnabled(tuner ? 1 : 0);
  e->reset();
  return e;
}

void runEngine(benchmark::State& state, int block, bool tuner = true) {
  auto e = fullEngine(tuner);
  const auto l = testsupport::sine(block, 440.0, kFs, 0.3f), r = testsupport::sine(block, 220.0, kFs, 0.3f);
  std::vector<float> ol(block), orr(block);
  float* in[2] = {const_cast<float*>(l.data()), const_cast<float*>(r.data())};
  float* out[2] = {ol.data(), orr.data()};
  for (auto _ : state) {
    e->process(out, in, block, 0, nullptr, 0);
    benchmark::DoNotOptimize(ol.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);  // items = stereo samples
  // Real-time factor: processed seconds of audio per second of processing.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(block) / kFs, benchmark::Counter::kIsIterationInvariantRate);
}
}  // namespace

// The bare case: 20 pass-through slots, sends and aux levels on, nothing else.
static void BM_Engine20PassThrough_Direct512(benchmark::State& state) {
  DspEngine e;
  e.setSampleRate(kFs, 2, 2);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 5; ++col) e.insertEffect(kTypeSamplePicker, row, col, 0, nullptr);
  for (int index : {11, 14, 16, 44, 46}) e.setParameter(0, -1, index, -6.0f, 0);
  e.reset();
  constexpr int kBlock = 512;
  const auto l = testsupport::sine(kBlock, 440.0, kFs, 0.3f), r = testsupport::sine(kBlock, 220.0, kFs, 0.3f);
  std::vector<float> ol(kBlock), orr(kBlock);
  float* in[2] = {const_cast<float*>(l.data()), const_cast<float*>(r.data())};
  float* out[2] = {ol.data(), orr.data()};
  for (auto _ : state) {
    e.process(out, in, kBlock, 0, nullptr, 0);
    benchmark::DoNotOptimize(ol.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kBlock) / kFs, benchmark::Counter::kIsIterationInvariantRate);
}
static void BM_EngineFull_Direct512(benchmark::State& state) { runEngine(state, 512); }
static void BM_EngineFull_Fifo500(benchmark::State& state) { runEngine(state, 500); }
// For comparison: the same engine with the tuner off.
static void BM_EngineTunerOff_Direct512(benchmark::State& state) { runEngine(state, 512, false); }
BENCHMARK(BM_Engine20PassThrough_Direct512);
BENCHMARK(BM_EngineFull_Direct512);
BENCHMARK(BM_EngineFull_Fifo500);
BENCHMARK(BM_EngineTunerOff_Direct512);
