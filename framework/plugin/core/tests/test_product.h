#pragma once
// A small product on the framework for the core's tests: a gain engine behind a setup
// with one parameter of each kind the setup forwards, the two free functions with
// switchable process resources, a test host's calls and a fake play head.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "framework/plugin/core/plugin_core.h"
#include "model/catalog/parameter.h"

namespace coretest {

// What a call of Engine::setParameter carried.
struct EngineCall {
  rk::ParameterAddress address;
  int engineIndex;
  double value;
};

// Multiplies every input channel by the gain into the matching output channel; a tail
// (a decaying constant) rings on after the input while it is above the floor.
class GainEngine : public rk::PluginSetup::Engine {
 public:
  void process(float** outputs, float** inputs, int numSamples) override;
  void configure(float sampleRate, int inputs, int outputs) override {
    configuredRate = sampleRate;
    configuredInputs = inputs;
    configuredOutputs = outputs;
    ++configureCount;
  }
  void setSidechainChannels(int numChannels) override { sidechainChannels = numChannels; }
  void setTempo(double bpm) override { tempo = bpm; }
  void setPosition(double wholeNotes) override { position = wholeNotes; }
  int getLatencySamples(int blockSize) override { return latency >= 0 ? latency : blockSize / 2; }
  void setParameter(const rk::ParameterAddress& address, int engineIndex, double value) override {
    calls.push_back({address, engineIndex, value});
    if (address.parameterName == "gain") gain = static_cast<float>(value);
  }

  float gain = 1.0f;
  float tail = 0.0f;        // added to every output sample, then decayed
  float tailDecay = 0.5f;   // per block
  int outputChannels = 2;
  float configuredRate = 0.0f;
  int configuredInputs = -1;
  int configuredOutputs = -1;
  int configureCount = 0;
  int sidechainChannels = -1;
  std::atomic<double> tempo{0.0};
  std::atomic<double> position{-1.0};
  int latency = -1;  // -1: half the block
  std::atomic<int> processCount{0};
  std::vector<EngineCall> calls;
};

class GainSetup : public rk::PluginSetup {
 public:
  GainSetup();
  ~GainSetup() override;

  bool isReadyToBeDeleted() override { return readyToDelete.load(); }
  rk::Parameter* getParameter(const rk::ParameterAddress& address) override;
  std::unique_ptr<juce::XmlElement> createXml(int kind) override;
  juce::String loadFromXml(const juce::XmlElement& element, bool keepRetainable) override;
  Engine* getEngine() override { return &engine; }

  GainEngine engine;
  std::atomic<bool> readyToDelete{true};
  std::atomic<bool>* deletedFlag = nullptr;

 private:
  std::map<juce::String, std::unique_ptr<rk::Parameter>> parameters_;
};

// The address of a parameter of the test setup.
inline rk::ParameterAddress at(const char* name) { return rk::ParameterAddress(1, name); }

// How rk::initialisePluginProcess sets up the process: no resources, resources that
// fail to initialise, or working ones under a temporary folder.
enum class Resources { kNone, kFailing, kWorking };
void setResources(Resources mode);
int initialiseCount();

// A core a product would derive: it confirms its own start-up and records the MIDI it
// is handed, with the thread it arrived on.
class TestCore : public rk::PluginCore {
 public:
  explicit TestCore(const Settings& settings = Settings(), bool confirmLoad = true);
  bool handleMidiMessage(const juce::MidiMessage& message) override;
  GainSetup& gainSetup() const { return *static_cast<GainSetup*>(getSetup()); }

  std::vector<juce::MidiMessage> received;
  std::vector<bool> receivedOnMessageThread;
};

class FakePlayHead : public juce::AudioPlayHead {
 public:
  juce::Optional<PositionInfo> getPosition() const override;
  double bpm = 120.0;
  double ppq = 0.0;
  bool playing = false;
  bool answers = true;
};

// The host side: rate and block size, then prepare; blocks run under the callback lock
// as a wrapper holds it.
void prepare(juce::AudioProcessor& processor, double rate, int blockSize);
void processBlock(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
void processBlock(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer);
// Channel c, sample i holds (c + 1) * (i + 1) / 1024.
void fillRamp(juce::AudioBuffer<float>& buffer);
float rampValue(int channel, int sample);

// Runs the message loop until done() holds or the time is up; answers done().
template <typename Done>
bool pumpUntil(Done done, int timeoutMs = 2000) {
  const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
  while (!done() && juce::Time::getMillisecondCounter() < end)
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
  return done();
}

}  // namespace coretest
