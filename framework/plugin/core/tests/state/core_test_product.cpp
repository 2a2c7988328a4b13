/*
 * Builds the parameter sets, process resources and recording helpers that state and undo tests run
 * a core against. TestSetup keeps its parameters in a map for lookup by address and their
 * addresses in a vector for document order: saving walks the vector, loading finds each child's
 * parameter through the map. SingleAutomation carries values both ways between a host parameter
 * and the core and notes the calls it gets. The rk functions at the end provide the resources and
 * the setup, which comes from a replaceable factory.
 */
#include "framework/plugin/core/tests/state/core_test_product.h"

#include "framework/plugin/presets/plugin_resources.h"
#include "tests/support/temp_folder.h"

namespace coretest {

RangeParameter::RangeParameter(const juce::String& name, const juce::String& label, float low,
                               float high, float defaultValue, const juce::String& unit)
    : rk::Parameter(-1, name, label, {}), low_(low), high_(high), default_(defaultValue),
      value_(defaultValue), unit_(unit) {
  // Each RangeParameter starts on engine index 0, so recorded engine calls of two of them differ
  // by name, not by index.
  setEngineIndex(0);
}

// Stores v as given. The 0 to 1 limit sits in setNormalValue, which then comes through here: for
// gain, 0.5 gives -60 + 0.5 * 60 = -30. The result is true only when the stored value differs.
bool RangeParameter::setUserValue(float v) {
  const bool changed = v != value_;
  value_ = v;
  return changed;
}

TestSetup::TestSetup() {
  add(std::make_unique<RangeParameter>("gain", "Gain", -60.0f, 0.0f, -12.0f, "dB"));
  // Item values run one ahead of the indices (index 2 holds value 3), so mixing up the two gives a
  // visibly different result.
  add(rk::EngineListParameter::create(-1, "mode", "Mode", 1, 0,
                                      rk::ListParameter::Items().add("a", 1).add("b", 2).add("c", 3).add("d", 4), {}));
  add(rk::EngineDiscreteParameter::create(-1, "single", "Single", 2, 0, {"only"}, {}));
  add(rk::EngineDiscreteParameter::create(-1, "empty", "Empty", 3, 0, {}, {}));
  add(rk::BoolParameter::create(-1, "bypass", "Bypass", false, "off", "on", {}));
  // Built from XML because that is how the retainable attribute gets in; loadFromXml leaves such a
  // parameter alone when asked to keep retainable values.
  juce::XmlElement master("param");
  master.setAttribute("name", "master");
  master.setAttribute("label", "Master");
  master.setAttribute("retainable", 1);
  add(std::make_unique<rk::BoolParameter>(master));
  add(rk::EngineSyncableParameter::create(-1, "time", "Time", 4, 0.5f, "s", 5, 0, {"1/4", "1/8", "1/16"}, 6,
                                          false, {}));
  add(rk::EngineSyncableParameter::create(-1, "rate", "Rate", 7, 2.0f, "Hz", 8, 0, {"1/4", "1/8"}, 9, false, {}));
  add(rk::EventParameter::create(-1, "trigger", "Trigger", 0.0f, {}));
  parameters[at("trigger")]->setEngineIndex(10);
  add(rk::StringParameter::create("title", "Title", "untitled", {}));
}

TestSetup::TestSetup(int count) {
  for (int i = 0; i < count; ++i) {
    const juce::String name = "p" + juce::String(i);
    add(std::make_unique<RangeParameter>(name, "P" + juce::String(i), 0.0f, 1.0f, 0.5f, ""));
  }
}

// Names must be unique within a setup. A second parameter of the same name would replace the first
// in the map while its address stood in order twice, and createXml would write it twice.
void TestSetup::add(std::unique_ptr<rk::Parameter> parameter) {
  const rk::ParameterAddress address(kEffect, parameter->getName());
  order.push_back(address);
  parameters[address] = std::move(parameter);
}

rk::Parameter* TestSetup::getParameter(const rk::ParameterAddress& address) {
  auto found = parameters.find(address);
  // A lookup with find adds no null entry for an unknown address; loadFromXml relies on the
  // nullptr.
  return found == parameters.end() ? nullptr : found->second.get();
}

std::unique_ptr<juce::XmlElement> TestSetup::createXml(int kind) {
  auto document = std::make_unique<juce::XmlElement>("teststate");
  document->setAttribute("kind", kind);
  for (const auto& address : order)
    if (auto e = parameters[address]->createStateXml()) document->addChildElement(e.release());
  return document;
}

// A wrong root tag returns before anything changes. After that, one bad child does not stop the
// others: messages are joined with "; " and an empty string means success. Parameters without a
// child keep their value.
juce::String TestSetup::loadFromXml(const juce::XmlElement& element, bool keepRetainable) {
  if (!element.hasTagName("teststate")) return "wrong state element \"" + element.getTagName() + "\"";
  juce::StringArray errors;
  for (const auto* child : element.getChildIterator()) {
    rk::Parameter* parameter = getParameter(at(child->getStringAttribute("name").toRawUTF8()));
    if (parameter == nullptr) {
      errors.add("unknown parameter \"" + child->getStringAttribute("name") + "\"");
      continue;
    }
    if (keepRetainable && parameter->isRetainable()) continue;
    if (const juce::Result r = parameter->restoreStateXml(*child); r.failed()) errors.add(r.getErrorMessage());
  }
  return errors.joinIntoString("; ");
}

namespace {

// Built on first use, so it can be set at any time before a setup is made.
std::function<rk::PluginSetup*()>& factory() {
  static std::function<rk::PluginSetup*()> f;
  return f;
}

}  // namespace

// An empty function brings back the standard TestSetup.
void setSetupFactory(std::function<rk::PluginSetup*()> f) { factory() = std::move(f); }

SingleAutomation::SingleAutomation(rk::PluginCore& core, const rk::ParameterAddress& t,
                                   const juce::String& id)
    : rk::PluginAutomation(core, id, t.parameterName, 0.0f), target(t) {}

void SingleAutomation::refreshFromCore() {
  ++refreshes;
  // The setup is fetched on each call because a load can replace it.
  setValueNotifyingHost(getCore().getSetup()->getParameterNormalisedValue(target));
}

void SingleAutomation::coreParameterChanged(const rk::ParameterAddress& address, bool) {
  ++coreChanges;
  setValueNotifyingHost(getCore().getSetup()->getParameterNormalisedValue(address));
}

void SingleAutomation::applyHostValue(bool changed) {
  applied.push_back(changed);
  appliedOnMessageThread.push_back(juce::MessageManager::existsAndIsCurrentThread());
  getCore().setParameterNormalisedValue(target, getValue(), true);
}

int RecordingListener::count(const std::string& what) const {
  return (int)std::count(calls.begin(), calls.end(), what);
}

}  // namespace coretest

namespace rk {

// The test product's process: resources over folders of a temporary folder that lives as
// long as the process (a core made after the last one died builds them again).
void initialisePluginProcess() {
  static testsupport::TempFolder root;
  static int generation = 0;
  // Each call gets its own numbered folder, "1" and then "2", so nothing written for an earlier
  // generation is found by the next.
  const juce::File base = juce::File(juce::String(root.path())).getChildFile(juce::String(++generation));
  PluginResources::Settings settings;
  settings.product.companyFolderName = "Harbeck";
  settings.product.productFolderName = "Zentorum";
  settings.product.commonDataBase = base.getChildFile("common");
  settings.product.userDataBase = base.getChildFile("user");
  settings.product.commonDocumentsBase = base.getChildFile("docs");
  settings.product.getCommonDataFolder().createDirectory();
  auto* resources = new PluginResources(settings);
  resources->initialise();
}

PluginSetup* createPluginSetup() {
  auto& f = coretest::factory();
  return f ? f() : new coretest::TestSetup();
}

}  // namespace rk
