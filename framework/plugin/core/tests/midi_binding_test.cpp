/*
 * Covers the life of a binding: learned from captured messages, written as text and read back,
 * then matched against incoming MIDI. Learning takes its kind and number from the first usable
 * message, and for a controller picks the mode from the run of values. The text form is strict,
 * and a refused text must leave the binding as it was. Matching fills a ControlEvent whose level,
 * value and button flags depend on the mode.
 */
#include <gtest/gtest.h>

#include "framework/gui/editor/parameter_address.h"
#include "framework/plugin/core/midi_binding.h"

namespace {

using rk::MidiBinding;

juce::MidiMessage cc(int number, int value) { return juce::MidiMessage::controllerEvent(1, number, value); }

// Feeds learn a run of messages from one controller, so that only the values decide the mode.
MidiBinding learnController(int number, std::initializer_list<int> values) {
  juce::Array<juce::MidiMessage> captured;
  for (int v : values) captured.add(cc(number, v));
  return MidiBinding::learn(captured);
}

TEST(MidiBinding, learnModeTable) {
  struct Case {
    std::initializer_list<int> values;
    MidiBinding expected;
  };
  // A value between the extremes gives kExpression. For runs of only 0 and 127 the changes count:
  // none with a repeat gives an "only" button, one in a pair gives the foot switch, three give a
  // "released" button. The starting value picks the 127 or the 0 variant, so 127, 0, 127, 0 is
  // kButton127Released. A single 127 says too little and gives none.
  const Case cases[] = {
      {{0, 20, 40, 90}, MidiBinding::controller(7, MidiBinding::kExpression)},
      {{64}, MidiBinding::controller(7, MidiBinding::kExpression)},
      {{127, 0, 127, 0}, MidiBinding::controller(7, MidiBinding::kButton127Released)},
      {{0, 127, 0, 127}, MidiBinding::controller(7, MidiBinding::kButton0Released)},
      {{127, 127}, MidiBinding::controller(7, MidiBinding::kButton127Only)},
      {{0, 0, 0}, MidiBinding::controller(7, MidiBinding::kButton0Only)},
      {{0, 127}, MidiBinding::controller(7, MidiBinding::kFootSwitch)},
      {{127, 0}, MidiBinding::controller(7, MidiBinding::kFootSwitch)},
      {{127}, MidiBinding::none()},
      {{127, 0, 127}, MidiBinding::none()},  // two changes fit no mode
      {{127, 127, 0}, MidiBinding::none()},  // repeats and a change
  };
  for (const auto& c : cases) {
    const MidiBinding b = learnController(7, c.values);
    // The values are collected as text to identify the failing row.
    std::string values;
    for (int v : c.values) values += std::to_string(v) + " ";
    EXPECT_EQ(b.toText(), c.expected.toText()) << "values " << values;
  }
}

TEST(MidiBinding, learnTakesFirstUsableMessageAndOnlyItsController) {
  juce::Array<juce::MidiMessage> captured;
  // Pitch wheel and note-off are passed over, which makes controller 11 the first usable message.
  // Its two values of 127, taken without controller 12's, then give kButton127Only.
  captured.add(juce::MidiMessage::pitchWheel(1, 100));
  captured.add(juce::MidiMessage::noteOff(1, 60));
  captured.add(cc(11, 127));
  captured.add(cc(12, 5));  // another controller does not disturb the refinement
  captured.add(cc(11, 127));
  EXPECT_EQ(MidiBinding::learn(captured), MidiBinding::controller(11, MidiBinding::kButton127Only));

  captured.clearQuick();
  captured.add(juce::MidiMessage::aftertouchChange(1, 60, 3));
  captured.add(juce::MidiMessage::noteOn(1, 62, 0.5f));
  // Comes after a usable note-on, so it must not win.
  captured.add(cc(1, 10));
  EXPECT_EQ(MidiBinding::learn(captured), MidiBinding::note(62));

  captured.clearQuick();
  captured.add(juce::MidiMessage::programChange(1, 9));
  EXPECT_EQ(MidiBinding::learn(captured), MidiBinding::program(9));

  captured.clearQuick();
  captured.add(juce::MidiMessage::pitchWheel(1, 3));
  EXPECT_EQ(MidiBinding::learn(captured), MidiBinding::none());
  // An empty capture is valid input and gives none.
  EXPECT_EQ(MidiBinding::learn({}), MidiBinding::none());
}

TEST(MidiBinding, textsRoundTrip) {
  // Entry i belongs to entry i of texts, so both arrays must keep the same length and order. The
  // bare mode numbers 0 to 5 also pin the modes' numeric values to their names in the text.
  const MidiBinding bindings[] = {
      MidiBinding::none(), MidiBinding::note(0), MidiBinding::note(127), MidiBinding::program(5),
      MidiBinding::controller(11, 0), MidiBinding::controller(11, 1), MidiBinding::controller(1, 2),
      MidiBinding::controller(2, 3), MidiBinding::controller(3, 4), MidiBinding::controller(4, 5)};
  const char* texts[] = {"none",        "note;0",          "note;127",          "program;5",
                         "cc;11;expr",  "cc;11;foot",      "cc;1;button127r",   "cc;2;button0r",
                         "cc;3;button127o", "cc;4;button0o"};
  for (size_t i = 0; i < std::size(bindings); ++i) {
    EXPECT_EQ(bindings[i].toText(), texts[i]);
    // Note 99 is not among the bindings, so a fromText that returned true without storing anything
    // would be caught, even for "none".
    MidiBinding read = MidiBinding::note(99);
    ASSERT_TRUE(read.fromText(texts[i])) << texts[i];
    EXPECT_EQ(read, bindings[i]) << texts[i];
  }
}

TEST(MidiBinding, malformedTextsAreRefusedAndChangeNothing) {
  // Covers wrong case, missing or surplus fields, unknown kinds and modes, and numbers that are
  // not plain digits from 0 to 127. "note;128" is the first value out of range.
  const char* texts[] = {"",           "cc;11;pedal", "cc;11",        "cc;11;foot;1", "CC;11;foot",
                         "note",       "note;x",      "note;-1",      "note;128",     "note;1.5",
                         "note; 5",    "program;",    "none;1",       "pedal;3",      "cc;0x1;expr",
                         "note;60;61", "cc;;expr"};
  for (const char* text : texts) {
    // Made afresh for each text, so damage done by one cannot affect the check of the next.
    MidiBinding b = MidiBinding::controller(5, MidiBinding::kFootSwitch);
    EXPECT_FALSE(b.fromText(text)) << '"' << text << '"';
    EXPECT_EQ(b, MidiBinding::controller(5, MidiBinding::kFootSwitch)) << text;
  }
}

TEST(MidiBinding, storedAfterItsTargetAddress) {
  // The address takes fields 0 and 1, so the binding begins at field 2. That is the index used
  // when reading back.
  rk::SeparatedValues line(rk::ParameterAddress(3, "gain").toSeparatedValues(';'));
  MidiBinding::controller(7, MidiBinding::kExpression).appendTo(line);
  EXPECT_EQ(line.toString(), "3;gain;cc;7;expr");

  rk::SeparatedValues read(line.toString(), ';');
  rk::ParameterAddress address;
  MidiBinding b;
  ASSERT_TRUE(address.fromSeparatedValues(read, 0));
  ASSERT_TRUE(b.fromSeparatedValues(read, 2));
  EXPECT_EQ(address, rk::ParameterAddress(3, "gain"));
  EXPECT_EQ(b, MidiBinding::controller(7, MidiBinding::kExpression));
  // The line has five fields, 0 to 4, so index 5 lies past the end and must be refused.
  EXPECT_FALSE(b.fromSeparatedValues(read, 5));
}

TEST(MidiBinding, matchFillsTheEventByMode) {
  struct Case {
    MidiBinding binding;
    juce::MidiMessage message;
    bool matches;
    // The raw controller value in expression and foot switch mode. -1 means the event carries no
    // level, and value is then not compared.
    int level;
    float value;
    bool pressed, released;
  };
  // Value 64 in the range 10 to 20 becomes 10 + 10 * 64 / 127, about 15.04. The note-on for 60
  // arrives on channel 2 and still matches, so the channel does not matter there. Mode 4 matches a
  // 0 without setting pressed or released: the message belongs to the binding but triggers
  // nothing.
  const Case cases[] = {
      {MidiBinding::none(), cc(1, 1), false, -1, 0, false, false},
      {MidiBinding::note(60), juce::MidiMessage::noteOn(2, 60, 0.8f), true, -1, 0, true, false},
      {MidiBinding::note(60), juce::MidiMessage::noteOff(2, 60), true, -1, 0, false, true},
      {MidiBinding::note(60), juce::MidiMessage::noteOn(2, 61, 0.8f), false, -1, 0, false, false},
      {MidiBinding::program(4), juce::MidiMessage::programChange(1, 4), true, -1, 0, true, false},
      {MidiBinding::program(4), juce::MidiMessage::programChange(1, 5), false, -1, 0, false, false},
      {MidiBinding::controller(7, 0), cc(7, 0), true, 0, 10.0f, false, false},
      {MidiBinding::controller(7, 0), cc(7, 127), true, 127, 20.0f, false, false},
      {MidiBinding::controller(7, 0), cc(7, 64), true, 64, 10.0f + 10.0f * 64.0f / 127.0f, false, false},
      {MidiBinding::controller(7, 1), cc(7, 127), true, 127, 20.0f, true, false},
      {MidiBinding::controller(7, 2), cc(7, 127), true, -1, 0, true, false},
      {MidiBinding::controller(7, 2), cc(7, 0), true, -1, 0, false, true},
      {MidiBinding::controller(7, 3), cc(7, 0), true, -1, 0, true, false},
      {MidiBinding::controller(7, 3), cc(7, 127), true, -1, 0, false, true},
      {MidiBinding::controller(7, 4), cc(7, 127), true, -1, 0, true, false},
      {MidiBinding::controller(7, 4), cc(7, 0), true, -1, 0, false, false},
      {MidiBinding::controller(7, 5), cc(7, 0), true, -1, 0, true, false},
      {MidiBinding::controller(7, 0), cc(8, 3), false, -1, 0, false, false},
      {MidiBinding::controller(7, 0), juce::MidiMessage::noteOn(1, 7, 1.0f), false, -1, 0, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // A fresh event per row, so flags from an earlier match cannot carry over.
    rk::ControlEvent e;
    ASSERT_EQ(c.binding.match(c.message, 10.0f, 20.0f, &e), c.matches) << "case " << i;
    if (!c.matches) continue;
    EXPECT_EQ(e.level, c.level) << "case " << i;
    if (c.level >= 0) {
      EXPECT_FLOAT_EQ(e.value, c.value) << "case " << i;
    }
    EXPECT_EQ(e.pressed, c.pressed) << "case " << i;
    EXPECT_EQ(e.released, c.released) << "case " << i;
  }
  // The event pointer may be null when only the yes or no is wanted.
  EXPECT_TRUE(MidiBinding::note(1).match(juce::MidiMessage::noteOn(1, 1, 1.0f), 0, 1, nullptr));
}

}  // namespace
