#pragma once
// The address of one parameter of a mix preset: a slot's effect parameter, a channel
// strip, an aux send, a global LFO or the global section. Text form channel;slot;name.

#include <juce_core/juce_core.h>

#include "text/separated_values.h"

struct MixParamAddress {
  static constexpr int kGlobal = -1;
  static constexpr int kSpecial = -2;
  static constexpr int kLfo = -100;
  static constexpr int kAuxSend = -200;

  int channel = kGlobal;
  int slot = -1;
  juce::String name;

  MixParamAddress() = default;  // the null address
  MixParamAddress(int channel, int slot, const juce::String& name) : channel(channel), slot(slot), name(name) {}

  static MixParamAddress forGlobal(const juce::String& name) { return {kGlobal, -1, name}; }
  static MixParamAddress forChannel(int channel, const juce::String& name) { return {channel, -1, name}; }
  static MixParamAddress forAuxSend(int send, const juce::String& name) { return {kAuxSend, send, name}; }
  static MixParamAddress forLfo(int lfo, const juce::String& name) { return {kLfo, lfo, name}; }
  static MixParamAddress forSpecial(const juce::String& name) { return {kSpecial, -1, name}; }

  bool isNull() const { return channel == kGlobal && slot == -1 && name.isEmpty(); }
  bool isGlobal() const { return channel == kGlobal; }
  bool isChannel() const { return static_cast<unsigned>(channel) < 4u && slot == -1; }
  bool isAuxSend() const { return channel == kAuxSend; }
  bool isLfo() const { return channel == kLfo; }
  bool isSlot() const { return static_cast<unsigned>(channel) < 4u && static_cast<unsigned>(slot) < 5u; }
  bool isSpecial() const { return channel == kSpecial; }

  bool operator==(const MixParamAddress& o) const {
    return channel == o.channel && slot == o.slot && name == o.name;
  }
  bool operator!=(const MixParamAddress& o) const { return !(*this == o); }

  MixParamAddress withName(const juce::String& newName) const { return {channel, slot, newName}; }

  // The tokens channel, slot and name with separator ';'; joining them gives the text form.
  rk::SeparatedValues toString() const;
  // Tokens start .. start + 2 as channel, slot and name; the null address when the list
  // is shorter. A token's integer is its leading decimal integer, 0 when it has none.
  static MixParamAddress fromTokens(const rk::SeparatedValues& tokens, int start);
};
