// Speed of the tonewheel organ: a held three-key chord with percussion, rendered in
// 512-sample blocks at 44.1 kHz from the synthetic data folder of the tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/tests/organ_test_data.h"
#include "engine/tonewheel_organ.h"
#include "tests/support/temp_folder.h"

static void BM_TonewheelOrganChord(benchmark::State& state) {
  testsupport::TempFolder dir;
  organdata::Folder{}.write(dir.path());
  TonewheelOrganRenderer organ;
  organ.setSampleRate(44100.0f);
  if (organ.load(dir.path().c_str()) != 0) {
    state.SkipWithError("organ data did not load");
    return;
  }
  organ.setParameter(18, 1.0f);
  std::vector<float> out(512);
  const int32_t chord[] = {1, 24, 0, 0, 1, 28, 0, 0, 1, 31, 0, 0};
  organ.render(out.data(), 512, 3, chord);
  for (auto _ : state) {
    organ.render(out.data(), 512, 0, nullptr);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 512);  // items = samples
}
BENCHMARK(BM_TonewheelOrganChord);
