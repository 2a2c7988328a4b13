#include <benchmark/benchmark.h>

#include "framework/gui/resources/stuff_repository.h"
#include "framework/gui/resources/tests/test_archive.h"

namespace {

// A product's start-up: a 20 MiB enciphered archive of 500 PNGs (half of them double
// density, rescaled at the normal display density) read, checked, deciphered and loaded.
void BM_LoadArchive500Pngs(benchmark::State& state) {
  const juce::ScopedJuceInitialiser_GUI juce;
  rk::ScaledImage::setDisplayScaleFactor(static_cast<double>(state.range(0)));
  const juce::File file = juce::File::createTempFile(".bin");
  const auto shipped = resourcetest::encipherInto(resourcetest::buildBulkZip(500, 56000), file);
  state.counters["MiB"] = static_cast<double>(file.getSize()) / (1 << 20);
  for (auto _ : state) {
    rk::StuffRepository repository;
    if (!repository.loadArchive(shipped.file, shipped.digest) || repository.getImageNames().size() != 500)
      state.SkipWithError("archive did not load");
  }
  file.deleteFile();
}
BENCHMARK(BM_LoadArchive500Pngs)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
