#pragma once
// The test product of the core's parameter, state and undo tests: process resources in a
// temporary folder, and a setup of typed parameters whose engine records what reaches it.
// This binary supplies rk::initialisePluginProcess and rk::createPluginSetup.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/plugin/core/plugin_automation.h"
#include "framework/plugin/core/plugin_core.h"
#include "model/catalog/parameter.h"

namespace coretest {

// A continuous engine parameter on a plain range, so tests need no engine tables.
class RangeParameter : public rk::Parameter {
 public:
  RangeParameter(const juce::String& name, const juce::String& label, float low, float high,
                 float defaultValue, const juce::String& unit);
  std::unique_ptr<rk::Parameter> clone() const override { return std::make_unique<RangeParameter>(*this); }
  int getType() const override { return kEngineContinuous; }
  bool hasNormalValue() const override { return true; }
  bool isDiscrete() const override { return false; }
  bool setNormalValue(float v) override { return setUserValue(low_ + juce::jlimit(0.0f, 1.0f, v) * (high_ - low_)); }
  bool setUserValue(float v) override;
  float getNormalValue() const override { return (value_ - low_) / (high_ - low_); }
  float getUserValue() const override { return value_; }
  float getDefaultUserValue() const override { return default_; }
  float getDefaultNormalValue() const override { return (default_ - low_) / (high_ - low_); }
  juce::String getUnit() const override { return unit_; }

 private:
  float low_, high_, default_, value_;
  juce::String unit_;
};

struct EngineCall {
  juce::String name;
  int engineIndex;
  double value;
};

class RecordingEngine : public rk::PluginSetup::Engine {
 public:
  void process(float**, float**, int) override {}
  void configure(float, int, int) override {}
  void setSidechainChannels(int) override {}
  void setTempo(double bpm) override { tempi.push_back(bpm); }
  void setPosition(double) override {}
  int getLatencySamples(int) override { return 0; }
  void setParameter(const rk::ParameterAddress& a, int index, double value) override {
    calls.push_back({a.parameterName, index, value});
  }
  std::vector<EngineCall> calls;
  std::vector<double> tempi;
};

// Effect handle of every parameter of the test setup.
constexpr int kEffect = 1;
inline rk::ParameterAddress at(const char* name) { return {kEffect, name}; }

class TestSetup : public rk::PluginSetup {
 public:
  // The standard parameter set: gain (continuous, dB), mode (list of 4), single (1 entry),
  // empty (no entries), bypass (bool), master (retainable bool), time (syncable, s),
  // rate (syncable, Hz), trigger (event) and title (text).
  TestSetup();
  // `count` continuous parameters "p0".."p<count-1>" only.
  explicit TestSetup(int count);

  rk::Parameter* getParameter(const rk::ParameterAddress& address) override;
  std::unique_ptr<juce::XmlElement> createXml(int kind) override;
  juce::String loadFromXml(const juce::XmlElement& element, bool keepRetainable) override;
  Engine* getEngine() override { return &engine; }

  void add(std::unique_ptr<rk::Parameter> parameter);
  float normalised(const char* name) { return getParameterNormalisedValue(at(name)); }

  RecordingEngine engine;
  std::map<rk::ParameterAddress, std::unique_ptr<rk::Parameter>> parameters;
  std::vector<rk::ParameterAddress> order;
};

// What rk::createPluginSetup makes; the standard TestSetup unless a test sets another.
void setSetupFactory(std::function<rk::PluginSetup*()> factory);

// One host automation parameter standing for one core parameter's normalised value.
class SingleAutomation : public rk::PluginAutomation {
 public:
  SingleAutomation(rk::PluginCore& core, const rk::ParameterAddress& target, const juce::String& id);
  bool refersTo(const rk::ParameterAddress& address) const override { return address == target; }
  void refreshFromCore() override;
  void coreParameterChanged(const rk::ParameterAddress& address, bool changed) override;
  void applyHostValue(bool changed) override;

  rk::ParameterAddress target;
  std::vector<bool> applied;              // the changed flag of each applyHostValue
  std::vector<bool> appliedOnMessageThread;
  int coreChanges = 0;
  int refreshes = 0;
};

// A loaded core over the test product.
class TestCore : public rk::PluginCore {
 public:
  explicit TestCore(const Settings& settings = Settings()) : rk::PluginCore(settings) { markLoaded(); }
  TestSetup& setup() { return *static_cast<TestSetup*>(getSetup()); }
  std::vector<int> loadedKinds;
  void stateLoaded(int kind) override { loadedKinds.push_back(kind); }
};

// Records every notification of a core as one text each.
struct RecordingListener : rk::PluginCore::Listener {
  std::vector<std::string> calls;
  int count(const std::string& what) const;
  void historyChanged(rk::PluginCore&) override { calls.push_back("history"); }
  void stateLoaded(rk::PluginCore&, int kind) override { calls.push_back("loaded " + std::to_string(kind)); }
  void namesChanged(rk::PluginCore&) override { calls.push_back("names"); }
  void dirtyStateChanged(rk::PluginCore&) override { calls.push_back("dirty"); }
  void parameterValueChanged(rk::PluginCore&, const rk::ParameterAddress& a) override {
    calls.push_back("value " + a.parameterName.toStdString());
  }
  void parameterSyncChanged(rk::PluginCore&, const rk::ParameterAddress& a) override {
    calls.push_back("sync " + a.parameterName.toStdString());
  }
  void parameterGestureBegan(rk::PluginCore&, const rk::ParameterAddress& a) override {
    calls.push_back("began " + a.parameterName.toStdString());
  }
  void parameterGestureEnded(rk::PluginCore&, const rk::ParameterAddress& a) override {
    calls.push_back("ended " + a.parameterName.toStdString());
  }
};

}  // namespace coretest
