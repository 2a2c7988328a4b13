/*
 * Restores parameter values from XML elements and runs a simple modal dialog. A restoreUserValue
 * method first has checkElement compare the tag, the name and the needed attribute, then reads the
 * attribute and, except for the string parameter, hands it to the class's own setter without
 * force. The setters take a selector that says which stored value is meant and ignore selectors
 * they don't know. Failures return false with a number that tells both the class and the failed
 * check. The dialog part blocks in a modal loop and hands the content component back when the loop
 * ends.
 */
#include "framework/plugin/legacy/legacy_parameters.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>

#include "framework/gui/util/base64.h"

namespace rk::legacy {

namespace {

// Always returns false, so a check can store its code and leave in one statement. The code is
// optional, and on success nothing writes to it, so callers must go by the return value.
bool fail(int code, int* errorCode) {
  if (errorCode != nullptr) *errorCode = code;
  return false;
}

}  // namespace

// The checks run from tag to name to attribute, and the first failure decides the code. The tag is
// compared without regard to case, the name exactly.
bool Parameter::checkElement(const juce::XmlElement& e, int wrongTag, int wrongName, const char* attribute,
                             int missing, int* errorCode) const {
  if (!e.getTagName().equalsIgnoreCase("parameter")) return fail(wrongTag, errorCode);
  if (e.getStringAttribute("name") != name_) return fail(wrongName, errorCode);
  if (!e.hasAttribute(attribute)) return fail(missing, errorCode);
  return true;
}

bool EngineContinuousParameter::restoreUserValue(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 201, 202, "user_value", 203, errorCode)) return false;
  setFloat(1, static_cast<float>(e.getDoubleAttribute("user_value")), false);
  return true;
}

void EngineContinuousParameter::setFloat(int selector, float value, bool force) {
  // The selector picks one of three values, 0 to 2; the restore writes slot 1. Anything else is
  // dropped without a report.
  if (mayChange(force) && juce::isPositiveAndBelow(selector, 3)) values_[selector] = value;
}

bool BoolParameter::restoreUserValue(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 301, 302, "user_value", 303, errorCode)) return false;
  setBool(1, e.getBoolAttribute("user_value"), false);
  return true;
}

void BoolParameter::setBool(int selector, bool value, bool force) {
  if (mayChange(force) && selector == 1) value_ = value;
}

bool EngineDiscreteParameter::restoreUserValue(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 501, 502, "user_value", 503, errorCode)) return false;
  setIndex(7, e.getIntAttribute("user_value"), false);
  return true;
}

void EngineDiscreteParameter::setIndex(int selector, int index, bool force) {
  if (mayChange(force) && selector == 7) index_ = index;
}

bool EngineListParameter::restoreUserValue(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 801, 802, "user_value", 803, errorCode)) return false;
  // The document stores a value, not an index, so a list whose entries have moved still finds the
  // closest one.
  setIndex(7, findNearestIndex(static_cast<float>(e.getDoubleAttribute("user_value"))), false);
  return true;
}

void EngineListParameter::setIndex(int selector, int index, bool force) {
  if (mayChange(force) && selector == 7) index_ = index;
}

// With positions 0, 0.5 and 1, the value 0.7 is 0.2 from the second and 0.3 from the third, so the
// result is 1. The comparison is strict, so on a tie the lower index wins: 0.25 gives 0. An empty
// list also gives 0.
int EngineListParameter::findNearestIndex(float value) const {
  int best = 0;
  for (int i = 1; i < positions_.size(); ++i)
    if (std::fabs(positions_[i] - value) < std::fabs(positions_[best] - value)) best = i;
  return best;
}

// The numbering differs from the other classes: a wrong tag is 405 and a wrong name 401. The
// values are applied one by one as their attributes are found, so 403 is returned after the
// unsynced value was handed on, and 404 after the synced one.
bool EngineSyncableParameter::restoreUserValue(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 405, 401, "unsynced_user_value", 402, errorCode)) return false;
  setFloat(5, static_cast<float>(e.getDoubleAttribute("unsynced_user_value")), false);
  if (!e.hasAttribute("synced_user_value")) return fail(403, errorCode);
  setIndex(5, e.getIntAttribute("synced_user_value"), false);
  if (!e.hasAttribute("sync_user_value")) return fail(404, errorCode);
  setBool(0, e.getBoolAttribute("sync_user_value"), false);
  return true;
}

void EngineSyncableParameter::setFloat(int selector, float value, bool force) {
  if (mayChange(force) && selector == 5) unsynced_ = value;
}

void EngineSyncableParameter::setIndex(int selector, int index, bool force) {
  if (mayChange(force) && selector == 5) synced_ = index;
}

void EngineSyncableParameter::setBool(int selector, bool value, bool force) {
  if (mayChange(force) && selector == 0) sync_ = value;
}

bool EngineRawParameter::restoreUserValue(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 701, 702, "data", 703, errorCode)) return false;
  setData(0, Base64::decodeToBlock(e.getStringAttribute("data")), false);
  return true;
}

void EngineRawParameter::setData(int selector, const juce::MemoryBlock& data, bool force) {
  if (!mayChange(force) || selector != 0) return;
  data_ = data;
  // The digest is worked out from the stored bytes right after they change, so the two stay in
  // step for this hash kind.
  if (hashKind_ == kMd5) digest_ = juce::MD5(data_).toHexString();
}

bool StringParameter::restoreUserValue(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 901, 902, "value", 903, errorCode)) return false;
  // The text is assigned directly, without the mayChange test that the other classes go through.
  text = e.getStringAttribute("value");
  return true;
}

// ---------------------------------------------------------------------------------------

MinimalDialogWindow::MinimalDialogWindow(const juce::String& title, juce::Colour background, int titleBarButtons,
                                         bool addToDesktop)
    : juce::DocumentWindow(title, background, titleBarButtons, addToDesktop) {}

// Ends the modal loop with 0, which showLegacyModalDialog then returns. Other results come from
// whatever else ends the modal state.
void MinimalDialogWindow::closeButtonPressed() { exitModalState(0); }

int showLegacyModalDialog(const juce::String& title, juce::Component* content, juce::Component* centreAround,
                          juce::Colour background, bool resizable, bool useCornerResizer,
                          juce::LookAndFeel* lookAndFeel, bool withCloseButton) {
  MinimalDialogWindow window(title, background,
                             withCloseButton ? juce::DocumentWindow::closeButton : 0, true);
  window.setTitleBarHeight(30);
  window.setLookAndFeel(lookAndFeel);
  // The content sets the window's size, so the title bar height and the look are set before it and
  // the centring, which needs the final size, after it. The window doesn't own the content.
  window.setContentNonOwned(content, true);
  window.centreAroundComponent(centreAround, window.getWidth(), window.getHeight());
  window.setResizable(resizable, useCornerResizer);
  // Inside a plugin host the dialog could otherwise end up behind the host's windows while it
  // blocks them.
  if (!juce::JUCEApplicationBase::isStandaloneApp()) window.setAlwaysOnTop(true);
  const int result = window.runModalLoop();
  window.setLookAndFeel(nullptr);
  // The window lives on this stack frame. It lets go of the caller's look and content before it is
  // destroyed, and the content stays with the caller.
  window.clearContentComponent();
  return result;
}

}  // namespace rk::legacy
