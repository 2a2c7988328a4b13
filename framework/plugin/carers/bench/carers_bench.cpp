// One parameter change reaching 50 carers: every slider carer on the changed parameter
// refreshes its slider, and the carers of the other parameters only compare addresses.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "framework/plugin/carers/parameter_carers.h"
#include "framework/plugin/core/tests/state/core_test_product.h"

namespace {

void BM_ParameterChangeReachesFiftyCarers(benchmark::State& state) {
  juce::ScopedJuceInitialiser_GUI juce;
  const int shared = static_cast<int>(state.range(0));  // carers on the changed parameter
  coretest::setSetupFactory([] { return new coretest::TestSetup(50); });
  {
    coretest::TestCore core;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<rk::ParameterSliderCarer>> carers;
    for (int i = 0; i < 50; ++i) {
      sliders.push_back(std::make_unique<juce::Slider>());
      sliders.back()->setRange(0.0, 1.0, 0.0);
      const juce::String name = "p" + juce::String(i < shared ? 0 : i);
      carers.push_back(std::make_unique<rk::ParameterSliderCarer>(core, rk::ParameterAddress(coretest::kEffect, name),
                                                                 *sliders.back()));
    }
    const rk::ParameterAddress changed(coretest::kEffect, "p0");
    float v = 0.0f;
    for (auto _ : state) {
      v = v > 0.9f ? 0.0f : v + 0.01f;
      core.setParameterNormalisedValue(changed, v, true);
    }
    benchmark::DoNotOptimize(sliders.front()->getValue());
  }
  coretest::setSetupFactory(nullptr);
}
BENCHMARK(BM_ParameterChangeReachesFiftyCarers)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
