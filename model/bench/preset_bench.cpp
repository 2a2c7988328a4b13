// Reading and writing a full 20-slot preset, installing it through the bridge, and the
// cost of the engine object's block call over the bare engine.

#include <benchmark/benchmark.h>

#include <vector>

#include "model/core.h"
#include "model/engine_bridge.h"

namespace {

// One id for each of the preset's 20 slots. fullPresetText walks the table by index, so an entry's
// position decides which slot it lands in.
const char* const kIds[20] = {
    "TA_HARBECK_EQ2",     "TA_HARBECK_COMPR",  "TA_HARBECK_LIMITER", "TA_HARBECK_TAPESIM", "TA_HARBECK_CHORUS",
    "TA_REVHALL",         "TA_ECHOTAPE",       "TA_HARBECK_LPFHPF",  "TA_TRANSIENT_DESIGNER", "TA_BIT_CRUSH",
    "TA_REVPLATE",        "TA_ECHOFILTER",     "TA_FLANGER",         "TA_PHASE90",         "TA_TREMOLO",
    "TA_HARBECK_EQ2_MS",  "TA_DEESSER",        "TA_MULTIBANDCOMPR",  "TA_MASTERLIMITER",   "TA_HARBECK_COMPRMS"};

// Builds the text that the preset benchmarks share: 20 effects, then one crossfader with one
// target. The preset goes through toXml, so the readers are timed on what the writer produces.
juce::String fullPresetText() {
  Preset p;
  // Five slots to a group: i = 7 gives setEffect(1, 2), and i = 19 gives setEffect(3, 4).
  for (int i = 0; i < 20; ++i) p.setEffect(i / 5, i % 5, kIds[i]);
  p.insertXfader(-1, MixXfader::kFader);
  p.addXfaderTarget(0, -1, MixParamAddress::forChannel(3, "volume"), 0.2f, 0.9f, 0.0f, true);
  return p.toXml()->toString();
}

void presetFromXml(benchmark::State& state) {
  // Parsed once ahead of the loop, so the timing covers building the Preset from the element tree
  // and leaves out parsing the text.
  const auto root = juce::parseXML(fullPresetText());
  for (auto _ : state) benchmark::DoNotOptimize(Preset::fromXml(*root, false, {}));
}
BENCHMARK(presetFromXml)->Unit(benchmark::kMillisecond);

void presetToXml(benchmark::State& state) {
  const auto root = juce::parseXML(fullPresetText());
  const auto p = Preset::fromXml(*root, false, {});
  // Times both steps of a save, building the element tree and turning it into text.
  for (auto _ : state) benchmark::DoNotOptimize(p->toXml()->toString());
}
BENCHMARK(presetToXml)->Unit(benchmark::kMillisecond);

void loadCommand(benchmark::State& state) {
  Core* core = createCore(0, 48000.0f);
  const juce::String text = fullPresetText();
  // The core stays alive across iterations, so from the second one on each load replaces a preset
  // that is already there.
  for (auto _ : state) benchmark::DoNotOptimize(engineCommand(core, bridge::kLoadXml, 0, 0.0f, text.toRawUTF8()));
  engineCommand(core, bridge::kDestroy, 0, 0.0f, nullptr);
}
BENCHMARK(loadCommand)->Unit(benchmark::kMillisecond);

// The same preset and block through the bridge and through its engine directly.
void blocks(benchmark::State& state, bool throughCore) {
  Core* core = createCore(0, 48000.0f);
  const juce::String text = fullPresetText();
  engineCommand(core, bridge::kLoadXml, 0, 0.0f, text.toRawUTF8());
  // Filled once and not refilled: the engine gets ch as both buffer arguments, so a block starts
  // from what the previous one left there.
  std::vector<float> l(512, 0.1f), r(512, -0.1f);
  float* ch[2] = {l.data(), r.data()};
  // Fetched after the load, so that it is the engine of the preset just installed. The pointer
  // must not be used once kDestroy has run.
  DspEngine* engine = core->getPreset()->getEngine();
  for (auto _ : state) {
    if (throughCore)
      coreProcess(core, ch, 2, 2, 512, 0);
    else
      engine->process(ch, ch, 512, 0, nullptr, 0);
    // Makes the compiler treat the samples as read, so the block's writes can't be dropped.
    benchmark::ClobberMemory();
  }
  engineCommand(core, bridge::kDestroy, 0, 0.0f, nullptr);
}
void coreProcessBlock(benchmark::State& state) { blocks(state, true); }
void engineProcessBlock(benchmark::State& state) { blocks(state, false); }
// Both run the same loop over the same preset; the second figure minus this one is what the core
// adds per block.
BENCHMARK(engineProcessBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(coreProcessBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
