// The shell's own cost per block: the pass-through test plug-in, loaded as a library,
// entered through its AEffect record (dispatch, the base's audio entry with its
// transport query, the copy). 512 stereo frames per block.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/vst/vst_host.h"
#include "tests/support/program_path.h"

namespace {

void BM_PassThroughBlock(benchmark::State& state) {
  auto library = VstLibrary::load(testsupport::programPath(VELMOR_TEST_PLUG));
  if (!library) {
    state.SkipWithError("test plug-in not found");
    return;
  }
  VstHostedPlugin plugin;
  plugin.create(library->entry());
  plugin.start(48000.0, 512);
  std::vector<float> l(512, 0.25f), r(512, -0.25f), ol(512), orr(512);
  float* ins[] = {l.data(), r.data()};
  float* outs[] = {ol.data(), orr.data()};
  AEffect* e = plugin.effect();
  for (auto _ : state) {
    e->processReplacing(e, ins, outs, 512);
    benchmark::DoNotOptimize(ol.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PassThroughBlock);

void BM_PassThroughBlockWithParameter(benchmark::State& state) {
  auto library = VstLibrary::load(testsupport::programPath(VELMOR_TEST_PLUG));
  if (!library) {
    state.SkipWithError("test plug-in not found");
    return;
  }
  VstHostedPlugin plugin;
  plugin.create(library->entry());
  plugin.start(48000.0, 512);
  std::vector<float> l(512, 0.25f), r(512, -0.25f);
  float* io[] = {l.data(), r.data()};
  AEffect* e = plugin.effect();
  float value = 0.0f;
  for (auto _ : state) {
    e->setParameter(e, 2, value);
    value = value > 0.99f ? 0.0f : value + 0.01f;
    e->processReplacing(e, io, io, 512);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PassThroughBlockWithParameter);

}  // namespace
