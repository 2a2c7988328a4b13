#include <benchmark/benchmark.h>

#include "framework/gui/util/linear_system.h"
#include "text/base64.h"

namespace {

// 16 MiB through encode and decode: preset contents and raw blocks travel this way.
void BM_Base64RoundTrip16MiB(benchmark::State& state) {
  juce::MemoryBlock block(16u << 20);
  auto* bytes = static_cast<juce::uint8*>(block.getData());
  for (size_t i = 0; i < block.getSize(); ++i) bytes[i] = static_cast<juce::uint8>(i * 2654435761u >> 13);
  for (auto _ : state) {
    const juce::String text = rk::Base64::encode(block);
    juce::MemoryBlock back;
    rk::Base64::decode(back, text);
    benchmark::DoNotOptimize(back.getData());
  }
}
BENCHMARK(BM_Base64RoundTrip16MiB)->Unit(benchmark::kMillisecond);

// Building the system and solving it from scratch, the way a layout pass does.
void BM_BuildAndSolve150Variables(benchmark::State& state) {
  for (auto _ : state) {
    rk::LinearSystem s("bench");
    std::vector<rk::LinearSystem::Expression> v;
    v.reserve(150);
    for (int i = 0; i < 150; ++i) v.push_back(s.addVariable("v" + juce::String(i)));
    for (int i = 0; i < 150; ++i) {
      rk::LinearSystem::Expression e = v[static_cast<size_t>(i)] * 4.0f;
      if (i > 0) e -= v[static_cast<size_t>(i - 1)];
      if (i + 1 < 150) e -= v[static_cast<size_t>(i + 1)] * 2.0f;
      s.addEquation(e, i);
    }
    if (!s.solve()) state.SkipWithError("singular");
    benchmark::DoNotOptimize(v[75].getValue());
  }
}
BENCHMARK(BM_BuildAndSolve150Variables)->Unit(benchmark::kMicrosecond);

}  // namespace
