#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace rk {

// A second change-listener identity for a class that already is a juce::ChangeListener
// through a base it cannot reach.
class DummyChangeListener : public juce::ChangeListener {};

// The height that fits the children of c: the lowest child bottom plus a margin equal to
// the highest child top, the top never counted above 100 and the bottom never below 100.
int fittedSelectorHeight(const juce::Component& c);

// JUCE's audio device selector, keeping its height fitted to the controls it shows, so
// that a panel holding it can follow its size when the device type or device changes.
class SmartAudioDeviceSelector : public juce::AudioDeviceSelectorComponent, private juce::AsyncUpdater {
 public:
  SmartAudioDeviceSelector(juce::AudioDeviceManager& manager, int minAudioInputChannels, int maxAudioInputChannels,
                           int minAudioOutputChannels, int maxAudioOutputChannels, bool showMidiInputOptions,
                           bool showMidiOutputSelector, bool showChannelsAsStereoPairs,
                           bool hideAdvancedOptionsWithButton);
  ~SmartAudioDeviceSelector() override;

  void fitHeight();
  // JUCE's layout sets a height of its own; the fitted one replaces it.
  void resized() override;

 private:
  // JUCE's selector refreshes its controls from its own (private) listener, which the
  // manager calls after ours: the fit therefore waits until the broadcast is over.
  struct Fitter : DummyChangeListener {
    explicit Fitter(SmartAudioDeviceSelector& o) : owner(o) {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override { owner.triggerAsyncUpdate(); }
    SmartAudioDeviceSelector& owner;
  };

  void handleAsyncUpdate() override { fitHeight(); }

  juce::AudioDeviceManager& manager;
  bool fitting = false;
  Fitter fitter{*this};
};

}  // namespace rk
