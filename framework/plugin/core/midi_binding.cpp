/*
 * Matches MIDI messages against a binding, stores bindings as separated text, and learns a binding
 * from captured messages. Learning picks the type from the first usable message and, for a
 * controller at 0 or 127, studies the run of its values to find the mode. That mode later decides
 * how match reads a controller value: as a level, a press or a release. Bindings hold no channel,
 * so messages match on any.
 */
#include "framework/plugin/core/midi_binding.h"

namespace rk {

namespace {

constexpr juce::juce_wchar kSeparator = ';';
// Indexed by MidiBinding::Mode, so the order must follow that enum; the words are also the stored
// form.
constexpr const char* kModeWords[] = {"expr", "foot", "button127r", "button0r", "button127o", "button0o"};
constexpr int kNumModes = (int)(sizeof(kModeWords) / sizeof(kModeWords[0]));

// A MIDI number as the text form writes it: plain decimal digits, 0..127.
bool readMidiNumber(const juce::String& token, int& number) {
  // The limit of three digits keeps the conversion from overflowing. "007" reads as 7, while "200"
  // passes here and fails the range test.
  if (token.isEmpty() || token.length() > 3 || !token.containsOnly("0123456789")) return false;
  const int n = token.getIntValue();
  if (n > 127) return false;
  number = n;
  return true;
}

int modeFromWord(const juce::String& word) {
  for (int m = 0; m < kNumModes; ++m)
    if (word == kModeWords[m]) return m;
  return -1;
}

// The mode a run of one controller's values shows, from its first value on; -1 when the
// run fits no mode.
int refineButtonMode(const juce::Array<int>& values) {
  // The run must not be empty; learn passes at least the message it started from.
  const int first = values.getFirst();
  int changes = 0, repeats = 0;
  for (int i = 0; i < values.size(); ++i) {
    // A controller that moves through values between the extremes is a continuous one,
    // whatever value it started from.
    if (values[i] != 0 && values[i] != 127) return MidiBinding::kExpression;
    if (i == 0) continue;
    // A repeat counts only when it repeats the first value: 127, 0, 0 gives one change and no
    // repeat.
    if (values[i] != values[i - 1])
      ++changes;
    else if (values[i] == first)
      ++repeats;
  }
  // 127, 127 is a button that sends only on press. A single 127 has neither repeat nor change and
  // fits no mode.
  if (repeats > 0 && changes == 0)
    return first == 127 ? MidiBinding::kButton127Only : MidiBinding::kButton0Only;
  // 127, 0 is read as two treads of a switch that alternates.
  if (repeats == 0 && changes == 1) return MidiBinding::kFootSwitch;
  // The first value is taken as the press: 127, 0, 127, 0 gives kButton127Released, and 0, 127, 0,
  // 127 gives kButton0Released. Two changes alone fit no mode.
  if (repeats == 0 && changes >= 3)
    return first == 127 ? MidiBinding::kButton127Released : MidiBinding::kButton0Released;
  return -1;
}

}  // namespace

const char* midiBindingModeWord(int mode) {
  return mode >= 0 && mode < kNumModes ? kModeWords[mode] : "";
}

bool MidiBinding::match(const juce::MidiMessage& message, float low, float high,
                        ControlEvent* event) const {
  // Filled locally, so a message that does not match leaves the caller's event untouched.
  ControlEvent e;
  switch (type) {
    case kNote:
      if (!(message.isNoteOn() || message.isNoteOff()) || message.getNoteNumber() != number)
        return false;
      // JUCE counts a note-on with velocity 0 as a note-off, so it arrives here as a release.
      e.pressed = message.isNoteOn();
      e.released = message.isNoteOff();
      break;
    case kProgram:
      if (!message.isProgramChange() || message.getProgramChangeNumber() != number) return false;
      e.pressed = true;
      break;
    case kController: {
      if (!message.isController() || message.getControllerNumber() != number) return false;
      const int d = message.getControllerValue();
      switch (mode) {
        case kExpression:
        case kFootSwitch:
          e.level = d;
          // The ends return low and high exactly, free of rounding. With a range of 0 to 10, a
          // value of 64 gives about 5.04.
          e.value = d == 0 ? low : d == 127 ? high : low + (high - low) * (float)d / 127.0f;
          // Each message from a foot switch counts as a press, whichever end it reports.
          e.pressed = mode == kFootSwitch;
          break;
        // In the button modes a value between the ends still matches, but neither presses nor
        // releases.
        case kButton127Released:
          e.pressed = d == 127;
          e.released = d == 0;
          break;
        case kButton0Released:
          e.pressed = d == 0;
          e.released = d == 127;
          break;
        case kButton127Only:
          e.pressed = d == 127;
          break;
        case kButton0Only:
          e.pressed = d == 0;
          break;
        default:
          return false;
      }
      break;
    }
    default:
      return false;
  }
  if (event != nullptr) *event = e;
  return true;
}

void MidiBinding::appendTo(SeparatedValues& values) const {
  switch (type) {
    case kNote:
      values << "note" << number;
      break;
    case kProgram:
      values << "program" << number;
      break;
    case kController:
      values << "cc" << number << midiBindingModeWord(mode);
      break;
    default:
      values << "none";
      break;
  }
}

juce::String MidiBinding::toText() const {
  SeparatedValues values(kSeparator);
  appendTo(values);
  return values.toString();
}

bool MidiBinding::fromSeparatedValues(const SeparatedValues& values, int index) {
  // Items from index to the end: a list of 5 read from 2 leaves 3, which only the "cc" form
  // accepts.
  const int count = values.size() - index;
  if (index < 0 || count < 1) return false;
  const juce::String word = values[index];
  // Parsed into a local, so a refusal halfway through cannot leave this binding half changed.
  MidiBinding b;
  if (word == "none") {
    if (count != 1) return false;
  } else if (word == "note" || word == "program") {
    if (count != 2 || !readMidiNumber(values[index + 1], b.number)) return false;
    b.type = word == "note" ? kNote : kProgram;
  } else if (word == "cc") {
    if (count != 3 || !readMidiNumber(values[index + 1], b.number)) return false;
    b.mode = modeFromWord(values[index + 2]);
    if (b.mode < 0) return false;
    b.type = kController;
  } else {
    return false;
  }
  *this = b;
  return true;
}

bool MidiBinding::fromText(const juce::String& text) {
  return fromSeparatedValues(SeparatedValues(text, kSeparator), 0);
}

MidiBinding MidiBinding::learn(const juce::Array<juce::MidiMessage>& captured) {
  for (int i = 0; i < captured.size(); ++i) {
    const juce::MidiMessage& m = captured.getReference(i);
    if (m.isNoteOn()) return note(m.getNoteNumber());
    if (m.isProgramChange()) return program(m.getProgramChangeNumber());
    if (!m.isController()) continue;

    const int cc = m.getControllerNumber();
    const int value = m.getControllerValue();
    // A value between the ends already proves a continuous control, so the rest need not be looked
    // at.
    if (value != 0 && value != 127) return controller(cc, kExpression);
    juce::Array<int> values;
    // Starts at this message and skips other controllers, so moving a second one does not disturb
    // the pattern.
    for (int j = i; j < captured.size(); ++j) {
      const juce::MidiMessage& n = captured.getReference(j);
      if (n.isController() && n.getControllerNumber() == cc) values.add(n.getControllerValue());
    }
    const int mode = refineButtonMode(values);
    // An unclear pattern ends the search; later messages are not tried.
    return mode < 0 ? none() : controller(cc, mode);
  }
  return none();
}

}  // namespace rk
