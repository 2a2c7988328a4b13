// The core's own cost per host block: the engines render nothing, so what is measured
// is the host tempo and position reads, the block bookkeeping, the dismisser rendering
// four parked setups and adding their output, and the processing unit's turn.

#include <benchmark/benchmark.h>

#include <memory>

#include "framework/plugin/core/plugin_core.h"
#include "framework/plugin/presets/plugin_resources.h"
#include "model/catalog/parameter.h"
#include "tests/support/temp_folder.h"

namespace {

// Does no work and reports no latency, so the engines add next to nothing to the measured time.
class SilentEngine : public rk::PluginSetup::Engine {
 public:
  void process(float**, float**, int) override {}
  void configure(float, int, int) override {}
  void setSidechainChannels(int) override {}
  void setTempo(double) override {}
  void setPosition(double) override {}
  int getLatencySamples(int) override { return 0; }
  void setParameter(const rk::ParameterAddress&, int, double) override {}
};

class BenchSetup : public rk::PluginSetup {
 public:
  // While parked is set the setup refuses deletion, which keeps it in the dismisser for the whole
  // run.
  bool isReadyToBeDeleted() override { return !parked; }
  rk::Parameter* getParameter(const rk::ParameterAddress&) override { return nullptr; }
  std::unique_ptr<juce::XmlElement> createXml(int) override { return std::make_unique<juce::XmlElement>("bench"); }
  juce::String loadFromXml(const juce::XmlElement&, bool) override { return {}; }
  Engine* getEngine() override { return &engine; }

  SilentEngine engine;
  bool parked = false;
};

// Reports a playing transport at a fixed 120 bpm; the loop moves ppq by hand.
class BenchPlayHead : public juce::AudioPlayHead {
 public:
  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setBpm(120.0);
    info.setPpqPosition(ppq);
    info.setIsPlaying(true);
    return info;
  }
  double ppq = 0.0;
};

void coreBlock(benchmark::State& state) {
  // Declared first so that it is destroyed last: the core in the inner block goes before the
  // folder and JUCE itself.
  juce::ScopedJuceInitialiser_GUI juce;
  testsupport::TempFolder folder;
  {
    rk::PluginResources::Settings settings;
    settings.product.companyFolderName = "Harbeck";
    settings.product.productFolderName = "Zentorum";
    const juce::File base(juce::String(folder.path()));
    settings.product.commonDataBase = base.getChildFile("common");
    settings.product.userDataBase = base.getChildFile("user");
    settings.product.commonDocumentsBase = base.getChildFile("docs");
    base.getChildFile("common/Harbeck/Zentorum").createDirectory();
    (new rk::PluginResources(settings))->initialise();
  }
  {
    rk::PluginCore core;
    core.setDismisserFeedsSilence(state.range(0) != 0);
    BenchPlayHead head;
    core.setPlayHead(&head);
    core.setRateAndBufferSizeDetails(48000.0, 512);
    core.prepareToPlay(48000.0, 512);
    for (int i = 0; i < 4; ++i) {
      auto* setup = new BenchSetup();
      setup->parked = true;
      // The parked setups get the core's own bus layout and sample rate, so they match the blocks
      // it processes.
      setup->setBusesLayout(core.getBusesLayout());
      setup->setSampleRate(48000.0f);
      core.getDismisser().dismiss(setup);
    }
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    for (auto _ : state) {
      // A new position for each block, so code that compares it with the last one sees a change
      // every time.
      head.ppq += 0.04;
      // Held around the call as JUCE's host wrappers do; taking the lock is part of the measured
      // time.
      const juce::ScopedLock sl(core.getCallbackLock());
      core.processBlock(buffer, midi);
      benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // Had a setup been deleted on the way, the time would cover fewer than four, so the run is
    // marked as failed instead.
    if (core.getDismisser().getNumParked() != 4) state.SkipWithError("parked setups were retired");
  }
}

}  // namespace

// Argument: 1 = parked setups hear silence, 0 = they hear a copy of the input.
BENCHMARK(coreBlock)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

namespace rk {
void initialisePluginProcess() {}
// Unlike the four above, a setup made here is not parked and so is ready to be deleted at once.
PluginSetup* createPluginSetup() { return new BenchSetup(); }
}  // namespace rk
