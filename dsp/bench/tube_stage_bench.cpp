/*
 * Measures two tube stages through one template. runStage constructs the stage, lets the caller's
 * lambda configure it, then feeds it a fresh copy of the same stereo sine block on every
 * iteration, so the input does not drift as blocks are processed in place.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "dsp/cpu_features.h"
#include "dsp/tube_stage.h"

// A stereo 512-sample block through each tube stage, driven past both ends of its curve;
// argument 1 takes the baseline kernel where the processor has a wider one.
namespace {

constexpr int kBlock = 512;

// The channel number is added to the phase in radians, so the right channel leads the left by 1
// radian and the two carry different samples.
std::vector<float> drive(float peak, int channel) {
  std::vector<float> x(kBlock);
  for (int i = 0; i < kBlock; ++i)
    x[static_cast<size_t>(i)] = peak * std::sin(0.05f * static_cast<float>(i) + static_cast<float>(channel));
  return x;
}

template <class Stage, class SetUp>
void runStage(benchmark::State& state, SetUp setUp, float peak) {
  // Filled before the stage is constructed and destroyed after it, so the override spans set-up as
  // well as processing.
  std::optional<cpu::ForceBaseline> force;
  if (state.range(0) != 0) force.emplace();
  Stage stage;
  setUp(stage);
  const std::vector<float> left = drive(peak, 0), right = drive(peak, 1);
  std::vector<float> l, r;
  for (auto _ : state) {
    l = left;
    r = right;
    stage.process(l.data(), r.data(), kBlock);
    benchmark::DoNotOptimize(l[0]);
    benchmark::DoNotOptimize(r[0]);
  }
  // Counts 512 stereo sample pairs per iteration, not 1024 single samples.
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_TubeStageStereo(benchmark::State& state) {
  runStage<TubeStage>(
      state,
      [](TubeStage& t) {
        t.setFormat(96000.0f, 2);
        t.setCircuit(0, 0, 0, 1500.0f, 30.0f, 2.2e-8f, 1e6f);
        t.selectCurve(-2.0f, 150.0f, 300.0f);
      },
      600.0f);
}
BENCHMARK(BM_TubeStageStereo)->Arg(0)->Arg(1);

void BM_TubeTableStageStereo(benchmark::State& state) {
  runStage<TubeTableStage>(
      state,
      [](TubeTableStage& t) {
        t.rate = 96000.0f;
        t.setTubeRange(0, -5.5f, 0.0f, 5.5f);
        t.setTubeRange(1, 10.0f, 150.0f, 300.0f);
        t.setPentode(0, kPentodeTransferCurve, 4700.0f, 2.2e-7f, 0, 2.2e-7f, 100000.0f);
        t.setTriode(1, kTriodeTransferCurve, 0, 0, 0, 10000.0f, 22e-9f, 1e6f);
        t.setMorph(0.3f);
      },
      80.0f);
}
BENCHMARK(BM_TubeTableStageStereo)->Arg(0)->Arg(1);

}  // namespace
