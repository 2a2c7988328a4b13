// Per-sample cost of the file-driven triode stage (cathode shelf, curve, coupling).
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/tube_file_stage.h"
#include "tests/support/program_path.h"
#include "tests/support/signals.h"

namespace {

void BM_TubeFileStageProcess(benchmark::State& state) {
  dspSetDataFolder(testsupport::programPath(VELMOR_BUILD_DATA_FOLDER));
  TubeFileStage s;
  s.setSampleRate(48000.0f);
  // A result of zero or less means no curve was loaded, so the run is reported as skipped instead
  // of timing a stage without one.
  if (s.loadCurve(100000, 1500, 300, 500000, 22e-9f, 10e-6f, -1) <= 0.0f) {
    state.SkipWithError("tube.bin not found");
    return;
  }
  const std::vector<float> drive = testsupport::sine(256, 220.0, 48000.0, 6.0f);
  std::vector<float> buf(256);
  for (auto _ : state) {
    // Processing is in place, so the drive is restored first; this small copy is part of the
    // measured time.
    buf = drive;
    s.process(buf.data(), 256);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_TubeFileStageProcess);

}  // namespace
