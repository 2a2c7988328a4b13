// Speed of one chain frame: five running pass-through slots, stereo.
#include <benchmark/benchmark.h>

#include "engine/chain.h"
#include "engine/pass_through.h"

static void BM_ChainFivePassThroughSlots(benchmark::State& state) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  for (int i = 0; i < 5; ++i) chain.insertSlot(kTypeSamplePicker, i, 0);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  for (auto _ : state) {
    chain.process(out, in, 0, nullptr);
    benchmark::DoNotOptimize(out[0].data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());  // items = 16-sample stereo frames
}
BENCHMARK(BM_ChainFivePassThroughSlots);
