#pragma once
// What drives a parameter from a button, a pedal or a MIDI message (the control event),
// and which MIDI message drives it (the binding), with the binding's one-line text form
// for storing it next to its target.

#include <juce_audio_basics/juce_audio_basics.h>

#include "text/separated_values.h"

namespace rk {

struct ControlEvent {
  // >= 0: the event carries `value`; -1: no value.
  juce::int32 level = -1;
  float value = 0.0f;
  // A press toggles, steps or taps, by the parameter's kind.
  bool pressed = false;
  // The matching release of a momentary control; carried, not acted upon.
  bool released = false;
};

struct MidiBinding {
  enum Type { kNone = 0, kNote = 1, kProgram = 2, kController = 3 };
  enum Mode {
    kExpression = 0,
    kFootSwitch = 1,
    kButton127Released = 2,  // 127 on press, 0 on release
    kButton0Released = 3,  // 0 on press, 127 on release
    kButton127Only = 4,
    kButton0Only = 5,
  };

  juce::int32 type = kNone;
  juce::int32 number = 0;
  juce::int32 mode = kExpression;

  static MidiBinding none() { return {}; }
  static MidiBinding note(int n) { return {kNote, n, kExpression}; }
  static MidiBinding program(int n) { return {kProgram, n, kExpression}; }
  static MidiBinding controller(int n, int m) { return {kController, n, m}; }

  bool operator==(const MidiBinding& o) const {
    return type == o.type && (type == kNone || number == o.number) &&
           (type != kController || mode == o.mode);
  }
  bool operator!=(const MidiBinding& o) const { return !(*this == o); }

  // Whether the message belongs to this binding; when `event` is given it is filled
  // (a controller value maps linearly onto low..high).
  bool match(const juce::MidiMessage& message, float low, float high, ControlEvent* event) const;

  // "none", "note;N", "program;N" or "cc;N;<mode word>".
  juce::String toText() const;
  // Reads exactly that form; anything else (unknown word, missing or non-decimal number,
  // a number outside 0..127, extra items) is refused and leaves the binding unchanged.
  bool fromText(const juce::String& text);

  // The same items appended to / read from a longer list (a binding stored after its
  // target's address); reading takes every item from `index` to the end.
  void appendTo(SeparatedValues& values) const;
  bool fromSeparatedValues(const SeparatedValues& values, int index);

  // The binding a learn captured: the first usable message decides the type; a
  // controller that sent only 0 or 127 is refined into a button or foot-switch mode
  // from all its messages, or none when the pattern fits no mode.
  static MidiBinding learn(const juce::Array<juce::MidiMessage>& captured);
};

// The mode words of the text form, by mode.
const char* midiBindingModeWord(int mode);

}  // namespace rk
