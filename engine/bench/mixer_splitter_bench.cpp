// Speed of one stereo frame through the two-source mixer (with a delay) and through the
// band splitter's crossover.
#include <benchmark/benchmark.h>

#include "engine/band_splitter.h"
#include "engine/two_source_mixer.h"

static void BM_TwoSourceMixerDelayedStereo(benchmark::State& state) {
  TwoSourceMixer m;
  m.configure(48000, 2, 2, 2);
  m.setParameter(9, 0.001f, 0);
  AlignedBlock16 in[2], a[2], b[2];
  for (auto& f : in) f.fill(2);  // noise
  for (auto& f : b) f.fill(2);
  for (auto _ : state) {
    a[0].copyFrom(in[0]), a[1].copyFrom(in[1]);  // a is overwritten with the mix
    m.process(a, b);
    benchmark::DoNotOptimize(a[0].data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());  // items = 16-sample stereo frames
}
BENCHMARK(BM_TwoSourceMixerDelayedStereo);

static void BM_BandSplitterCrossoverStereo(benchmark::State& state) {
  BandSplitter s;
  s.setSampleRate(48000, 2);
  s.setParameter(3, 1, 0);
  AlignedBlock16 in[2], a[2], b[2];
  for (auto& f : in) f.fill(2);  // noise
  for (auto _ : state) {
    a[0].copyFrom(in[0]), a[1].copyFrom(in[1]);  // a is overwritten with output A
    s.process(a, b);
    benchmark::DoNotOptimize(b[0].data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());  // items = 16-sample stereo frames
}
BENCHMARK(BM_BandSplitterCrossoverStereo);
