/*
 * Supplies a small product that processes audio: a gain engine with a decaying tail, a setup of
 * assorted parameters, a core that keeps the MIDI it receives, a fake play head and helpers that
 * drive a processor the way a host does. setResources chooses what initialisePluginProcess builds,
 * so it must be called before that runs. createPluginSetup returns a new GainSetup on each call.
 */
#include "framework/plugin/core/tests/test_product.h"

#include "framework/plugin/presets/plugin_resources.h"
#include "tests/support/temp_folder.h"

namespace coretest {

namespace {

Resources resourcesMode = Resources::kWorking;
int initialisations = 0;

rk::PluginResources::Settings resourceSettings(bool withCommonFolder) {
  // Shared by all calls in the process, so files written under one set of resources are still
  // there for the next.
  static testsupport::TempFolder root;
  const juce::File base(juce::String(root.path()));
  rk::PluginResources::Settings s;
  s.product.companyFolderName = "Harbeck";
  s.product.productFolderName = "Zentorum";
  // The failing mode uses a folder name that is not created here, so it still fails after a
  // working run has made "common".
  s.product.commonDataBase = base.getChildFile(withCommonFolder ? "common" : "missing");
  s.product.userDataBase = base.getChildFile("user");
  s.product.commonDocumentsBase = base.getChildFile("docs");
  if (withCommonFolder) base.getChildFile("common/Harbeck/Zentorum").createDirectory();
  return s;
}

}  // namespace

void setResources(Resources mode) { resourcesMode = mode; }
int initialiseCount() { return initialisations; }

void GainEngine::process(float** outputs, float** inputs, int numSamples) {
  ++processCount;
  // Until an output count is configured, the engine's own outputChannels applies.
  const int outs = configuredOutputs > 0 ? configuredOutputs : outputChannels;
  for (int c = 0; c < outs; ++c) {
    for (int i = 0; i < numSamples; ++i) {
      // Outputs beyond the configured inputs get silence plus the tail. With gain 0.5, input 0.8
      // and tail 0.1 the sample is 0.5.
      const float in = c < configuredInputs ? inputs[c][i] : 0.0f;
      outputs[c][i] = in * gain + tail;
    }
  }
  // The tail is constant within a block and decays once per block, whatever its length. Values
  // under 1.0e-6 become exactly 0, so the tail does end.
  tail = tail * tailDecay < 1.0e-6f ? 0.0f : tail * tailDecay;
}

GainSetup::GainSetup() {
  // Starts at index 2, the unity item, which is also what loadFromXml falls back to.
  parameters_["gain"] = rk::EngineListParameter::create(
      0, "gain", "Gain", 0, 2, rk::ListParameter::Items().add("off", 0.0f).add("half", 0.5f).add("unity", 1.0f).add("double", 2.0f),
      "");
  parameters_["mute"] = rk::EngineBoolParameter::create(1, "mute", "Mute", 1, false, "off", "on", "");
  auto trigger = rk::EventParameter::create(2, "trigger", "Trigger", 0.0f, "");
  trigger->setEngineIndex(2);
  parameters_["trigger"] = std::move(trigger);
  parameters_["rate"] = rk::EngineSyncableParameter::create(3, "rate", "Rate", 3, 1.0f, "Hz", 4, 1,
                                                            juce::StringArray{"1/4", "1/8", "1/16"}, 5, false, "");
  parameters_["fixed"] = rk::ConstantParameter::create("fixed", 6, 0.25f);
  parameters_["dry"] = rk::ConstantParameter::create("dry", -1, 0.5f);
  parameters_["level"] = rk::FloatParameter::create(4, "level", "Level", 0.0f, "dB", "");
}

GainSetup::~GainSetup() {
  // Lets a test see when the setup dies; the flag must outlive the setup.
  if (deletedFlag != nullptr) deletedFlag->store(true);
}

rk::Parameter* GainSetup::getParameter(const rk::ParameterAddress& address) {
  // Only the name counts; the rest of the address is ignored.
  const auto it = parameters_.find(address.parameterName);
  return it != parameters_.end() ? it->second.get() : nullptr;
}

// Saves the gain index alone, so a load leaves the other parameters as they are.
std::unique_ptr<juce::XmlElement> GainSetup::createXml(int) {
  auto xml = std::make_unique<juce::XmlElement>("gainSetup");
  xml->setAttribute("gain", getParameterIndex(at("gain")));
  return xml;
}

juce::String GainSetup::loadFromXml(const juce::XmlElement& element, bool) {
  if (!element.hasTagName("gainSetup")) return "not a gain setup";
  setParameterIndex(at("gain"), element.getIntAttribute("gain", 2));
  return {};
}

TestCore::TestCore(const Settings& settings, bool confirmLoad) : rk::PluginCore(settings) {
  // Without confirmLoad the core stays unconfirmed until the test calls markLoaded itself.
  if (confirmLoad) markLoaded();
}

bool TestCore::handleMidiMessage(const juce::MidiMessage& message) {
  received.push_back(message);
  receivedOnMessageThread.push_back(juce::MessageManager::existsAndIsCurrentThread());
  return true;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FakePlayHead::getPosition() const {
  // An empty result stands for a host that gives no position.
  if (!answers) return {};
  PositionInfo info;
  info.setBpm(bpm);
  info.setPpqPosition(ppq);
  info.setIsPlaying(playing);
  return info;
}

void prepare(juce::AudioProcessor& processor, double rate, int blockSize) {
  // Set before prepareToPlay, so code there that asks the processor for its rate or block size
  // gets the new values.
  processor.setRateAndBufferSizeDetails(rate, blockSize);
  processor.prepareToPlay(rate, blockSize);
}

void processBlock(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
  // Holds the callback lock during the block, so code that takes the same lock cannot run in the
  // middle of it.
  const juce::ScopedLock sl(processor.getCallbackLock());
  processor.processBlock(buffer, midi);
}

void processBlock(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer) {
  juce::MidiBuffer midi;
  processBlock(processor, buffer, midi);
}

// The + 1 terms keep every sample non-zero and make channels differ at the same position. Channel
// 1, sample 3 gives 2 * 4 / 1024 = 0.0078125, and dividing by a power of two adds no rounding.
float rampValue(int channel, int sample) { return static_cast<float>((channel + 1) * (sample + 1)) / 1024.0f; }

void fillRamp(juce::AudioBuffer<float>& buffer) {
  for (int c = 0; c < buffer.getNumChannels(); ++c)
    for (int i = 0; i < buffer.getNumSamples(); ++i) buffer.setSample(c, i, rampValue(c, i));
}

}  // namespace coretest

namespace rk {

void initialisePluginProcess() {
  // Counted before the mode is looked at, so a call that builds no resources counts too.
  ++coretest::initialisations;
  switch (coretest::resourcesMode) {
    case coretest::Resources::kNone:
      return;
    case coretest::Resources::kFailing:
      (new PluginResources(coretest::resourceSettings(false)))->initialise();
      return;
    case coretest::Resources::kWorking:
      (new PluginResources(coretest::resourceSettings(true)))->initialise();
      return;
  }
}

PluginSetup* createPluginSetup() { return new coretest::GainSetup(); }

}  // namespace rk
