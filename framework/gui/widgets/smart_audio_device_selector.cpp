/*
 * Keeps the selector's height fitted to its children, after each layout and, asynchronously, after
 * device manager changes.
 */
#include "framework/gui/widgets/smart_audio_device_selector.h"

namespace rk {

int fittedSelectorHeight(const juce::Component& c) {
  int top = 100;
  int bottom = 100;
  for (int i = c.getNumChildComponents(); --i >= 0;) {
    const auto* child = c.getChildComponent(i);
    top = juce::jmin(top, child->getY());
    bottom = juce::jmax(bottom, child->getBottom());
  }
  // Children spanning y 10 to 40 and 50 to 300 give 10 + 300 = 310; no children give 200.
  return top + bottom;
}

SmartAudioDeviceSelector::SmartAudioDeviceSelector(juce::AudioDeviceManager& m, int minIn, int maxIn, int minOut,
                                                   int maxOut, bool midiIn, bool midiOut, bool stereoPairs,
                                                   bool hideAdvanced)
    : juce::AudioDeviceSelectorComponent(m, minIn, maxIn, minOut, maxOut, midiIn, midiOut, stereoPairs, hideAdvanced),
      manager(m) {
  manager.addChangeListener(&fitter);
  fitHeight();
}

SmartAudioDeviceSelector::~SmartAudioDeviceSelector() {
  // Unregistering comes first, so no new update can be triggered after the pending one is
  // cancelled.
  manager.removeChangeListener(&fitter);
  cancelPendingUpdate();
}

void SmartAudioDeviceSelector::fitHeight() {
  // setSize calls resized() synchronously; the flag stops that call from fitting again without
  // end.
  const juce::ScopedValueSetter<bool> guard(fitting, true);
  setSize(getWidth(), fittedSelectorHeight(*this));
}

void SmartAudioDeviceSelector::resized() {
  if (fitting) return;
  juce::AudioDeviceSelectorComponent::resized();
  fitHeight();
}

}  // namespace rk
