/*
 * Times building and tearing down the shared resources, and cloning single effects from the
 * catalog they hold. Each benchmark deletes the instance it obtained, so none leaves it behind for
 * the next.
 */
#include <benchmark/benchmark.h>

#include "model/shared_res.h"

namespace {

// Parse the embedded catalog and build the catalog and the id table.
void BM_SharedResConstruction(benchmark::State& state) {
  for (auto _ : state) {
    SharedRes* res = SharedRes::getInstance();
    benchmark::DoNotOptimize(res);
    // Deleted inside the timed loop, so that the next getInstance has to build everything again.
    SharedRes::deleteInstance();
  }
}
BENCHMARK(BM_SharedResConstruction)->Unit(benchmark::kMillisecond);

void BM_CloneCatalogEffect(benchmark::State& state, const char* id) {
  SharedRes* res = SharedRes::getInstance();
  const rk::PluginCatalog* catalog = res->getCatalog();
  for (auto _ : state) {
    // The clone dies at the end of each pass, so its destruction is timed too.
    auto effect = catalog->createEffect(id);
    benchmark::DoNotOptimize(effect.get());
  }
  // Comes after the loop because catalog points into the instance.
  SharedRes::deleteInstance();
}
BENCHMARK_CAPTURE(BM_CloneCatalogEffect, global, "TA_GLOBAL")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CloneCatalogEffect, eqMidSide, "TA_HARBECK_EQ2_MS")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CloneCatalogEffect, tapeDelay, "TA_ECHOTAPE")->Unit(benchmark::kMicrosecond);

}  // namespace
