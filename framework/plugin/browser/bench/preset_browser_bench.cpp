#include <benchmark/benchmark.h>

#include "framework/plugin/browser/tests/browser_test_support.h"
#include "framework/plugin/presets/bench/filled_database.h"

namespace {

constexpr int kBanks = 1000;
constexpr int kSlots = 128;

// 1,000 banks of 128 filled slots.
void fillUserDatabase(const juce::File& file) { presetbench::fillDatabase(file, kBanks, kSlots, 16); }

// What a bank edit costs the browser: the bank list rebuilt, then the whole browser
// painted, with a bank in the middle shown.
void BM_RefreshBankListAndRepaint(benchmark::State& state) {
  juce::ScopedJuceInitialiser_GUI juce;
  {
    browsertest::Rig rig(0, false, fillUserDatabase);
    auto& browser = rig.open();
    if (rig.user().getNumBanks() != kBanks) state.SkipWithError("database not built");
    browser.getBankList().selectRow(500);
    juce::Image image(juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
    for (auto _ : state) {
      browser.refreshBankList();
      juce::Graphics g(image);
      browser.paintEntireComponent(g, false);
      benchmark::ClobberMemory();
    }
    if (browser.getShownBank() != 500) state.SkipWithError("selection lost");
  }
}
BENCHMARK(BM_RefreshBankListAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
