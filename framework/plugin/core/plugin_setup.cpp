/*
 * Connects the parameters with the engine. A setter writes to the parameter found under the
 * address, and parameterChanged then passes the resulting value on in the form that its type calls
 * for. Bus layout and sample rate are kept here and reach the engine together through
 * updateEngineFormat. The engine may be absent: values are still stored, and the calls meant for
 * it do nothing.
 */
#include "framework/plugin/core/plugin_setup.h"

#include "model/catalog/parameter.h"

namespace rk {

namespace {

constexpr float kMinEngineRate = 11025.0f;
constexpr float kMaxEngineRate = 192000.0f;
constexpr float kRateWhenUnknown = 44100.0f;

// A bus that the layout does not have counts as zero channels.
int channelsOfBus(const juce::Array<juce::AudioChannelSet>& buses, int index) {
  return index < buses.size() ? buses.getReference(index).size() : 0;
}

}  // namespace

// Every typed setter: set, forward (changed or not), answer the change.
#define RK_SETUP_SETTER(method, argType, call)                                \
  bool PluginSetup::method(const ParameterAddress& address, argType value) { \
    Parameter* parameter = getParameter(address);                            \
    const bool changed = parameter != nullptr && parameter->call(value);     \
    parameterChanged(address);                                               \
    return changed;                                                          \
  }

// An unknown address changes nothing and answers false. Because unchanged values are forwarded
// too, writing the same value again sends it to the engine once more.
RK_SETUP_SETTER(setParameterValue, float, setUserValue)
RK_SETUP_SETTER(setParameterNormalisedValue, float, setNormalValue)
RK_SETUP_SETTER(setParameterBoolValue, bool, setBoolValue)
RK_SETUP_SETTER(setParameterSynced, bool, setSynced)
RK_SETUP_SETTER(setParameterIndex, int, setIndexValue)
RK_SETUP_SETTER(setParameterString, const juce::String&, setStringValue)
#undef RK_SETUP_SETTER

void PluginSetup::parameterChanged(const ParameterAddress& address) {
  // The value is read back from the parameter instead of being handed over by the setter, so the
  // engine gets what the parameter actually holds after the write.
  Parameter* parameter = getParameter(address);
  Engine* engine = getEngine();
  if (parameter == nullptr || engine == nullptr) return;
  const int engineIndex = parameter->getEngineIndex();
  switch (parameter->getType()) {
    case Parameter::kConstant:
      // A negative index means that the constant has no counterpart in the engine.
      if (engineIndex >= 0) engine->setParameter(address, engineIndex, parameter->getUserValue());
      break;
    case Parameter::kEngineContinuous:
    case Parameter::kEngineDiscrete:
    case Parameter::kEngineList:
      engine->setParameter(address, engineIndex, parameter->getUserValue());
      break;
    case Parameter::kEngineBool:
      engine->setParameter(address, engineIndex, parameter->getBoolValue() ? 1.0 : 0.0);
      break;
    // One syncable parameter stands for three in the engine: the switch, the free value and the
    // synced index. All three are sent whichever was edited. Synced at index 3, the engine gets
    // 1.0, the free value and 3.0. The cast relies on the type tag just tested.
    case Parameter::kEngineSyncable: {
      auto* syncable = static_cast<EngineSyncableParameter*>(parameter);
      const auto* sync = syncable->getSyncParameter();
      const auto* unsynced = syncable->getUnsyncedParameter();
      const auto* synced = syncable->getSyncedParameter();
      engine->setParameter(address, sync->getEngineIndex(), sync->getBoolValue() ? 1.0 : 0.0);
      engine->setParameter(address, unsynced->getEngineIndex(), unsynced->getUserValue());
      engine->setParameter(address, synced->getEngineIndex(), static_cast<double>(synced->getIndexValue()));
      break;
    }
    case Parameter::kEvent: {
      // A one-shot trigger: each non-zero write reaches the engine once.
      const float value = parameter->getUserValue();
      // Writing 1 sends 1 to the engine and puts the parameter back to 0, so that the next 1 is a
      // new trigger. The reset goes straight to the parameter and not through the setter, which
      // would come back here. Writing 0 sends nothing.
      if (engineIndex >= 0 && value != 0.0f) {
        engine->setParameter(address, engineIndex, value);
        parameter->setUserValue(0.0f);
      }
      break;
    }
    default:
      break;
  }
}

#define RK_SETUP_GETTER(type, method, fallback, expr)                       \
  type PluginSetup::method(const ParameterAddress& address) {              \
    const Parameter* parameter = getParameter(address);                   \
    return parameter != nullptr ? static_cast<type>(expr) : (fallback); \
  }

// An address without a parameter yields the fallback, so callers need no test of their own; the 0
// from getParameterNumSteps, for instance, makes stepParameter stop.
RK_SETUP_GETTER(int, getParameterKind, 0, parameter->getType())
RK_SETUP_GETTER(bool, isParameterRetainable, false, parameter->isRetainable())
RK_SETUP_GETTER(juce::String, getParameterLabel, juce::String(), parameter->getLabel())
RK_SETUP_GETTER(float, getParameterNormalisedValue, 0.0f, parameter->getNormalValue())
RK_SETUP_GETTER(float, getParameterDefaultNormalisedValue, 0.0f, parameter->getDefaultNormalValue())
RK_SETUP_GETTER(bool, getParameterBoolValue, false, parameter->getBoolValue())
RK_SETUP_GETTER(juce::String, getParameterText, juce::String(), parameter->getValueText(true))
RK_SETUP_GETTER(juce::String, getParameterUnit, juce::String(), parameter->getUnit())
RK_SETUP_GETTER(int, getParameterNumSteps, 0, parameter->getNumPositions())
RK_SETUP_GETTER(int, getParameterIndex, 0, parameter->getIndexValue())
RK_SETUP_GETTER(bool, isParameterSynced, false, parameter->isSynced())
#undef RK_SETUP_GETTER

juce::String PluginSetup::getParameterValueText(const ParameterAddress& address, bool withUnit) {
  const Parameter* parameter = getParameter(address);
  return parameter != nullptr ? parameter->getValueText(withUnit) : juce::String();
}

// The answer tells the core whether its listeners need to hear of new names.
bool PluginSetup::setSourcePresetName(const juce::String& name) {
  if (name == sourcePresetName_) return false;
  sourcePresetName_ = name;
  return true;
}

bool PluginSetup::setSourcePresetId(const juce::String& id) {
  if (id == sourcePresetId_) return false;
  sourcePresetId_ = id;
  return true;
}

// Only stores the value; the engine learns its tempo through sendTempo.
bool PluginSetup::setBpm(float bpm) {
  if (bpm == bpm_) return false;
  bpm_ = bpm;
  return true;
}

void PluginSetup::setBusesLayout(const BusesLayout& layout) {
  // The same layout again stops here, which spares the engine a needless configure.
  if (layout.inputBuses == busesLayout_.inputBuses && layout.outputBuses == busesLayout_.outputBuses) return;
  busesLayout_ = layout;
  updateEngineFormat();
}

void PluginSetup::setSampleRate(float rate) {
  if (rate == sampleRate_) return;
  sampleRate_ = rate;
  updateEngineFormat();
}

// The engine gets a rate within its limits while sampleRate_ keeps the one that was set: 8000 is
// passed on as 11025, 384000 as 192000, and 0, meaning not yet known, as 44100.
void PluginSetup::updateEngineFormat() {
  Engine* engine = getEngine();
  if (engine == nullptr) return;
  const float rate = sampleRate_ == 0.0f ? kRateWhenUnknown : juce::jlimit(kMinEngineRate, kMaxEngineRate, sampleRate_);
  // Bus 0 is the main bus on either side, and input bus 1 is the sidechain. A layout with a single
  // input bus therefore gives zero sidechain channels.
  engine->configure(rate, channelsOfBus(busesLayout_.inputBuses, 0), channelsOfBus(busesLayout_.outputBuses, 0));
  engine->setSidechainChannels(channelsOfBus(busesLayout_.inputBuses, 1));
}

void PluginSetup::sendTempo(double bpm) {
  if (Engine* engine = getEngine()) engine->setTempo(bpm);
}

void PluginSetup::sendPosition(double wholeNotes) {
  if (Engine* engine = getEngine()) engine->setPosition(wholeNotes);
}

int PluginSetup::getLatencySamples(int blockSize) {
  Engine* engine = getEngine();
  return engine != nullptr ? engine->getLatencySamples(blockSize) : 0;
}

// Without an engine the output buffers are left as they came in.
void PluginSetup::process(float** outputs, float** inputs, int numSamples) {
  if (Engine* engine = getEngine()) engine->process(outputs, inputs, numSamples);
}

void PluginSetup::beginDismissal() {
  // Set before the hook, so that dismissalStarted already finds the setup marked as dismissed.
  dismissed_ = true;
  dismissalStarted();
}

}  // namespace rk
