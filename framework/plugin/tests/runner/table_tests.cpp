// Our own table tests on JUCE's runner, beside the framework's built-in ones.

#include <juce_core/juce_core.h>

#include "framework/gui/util/linear_system.h"
#include "framework/plugin/legacy/legacy_parameters.h"
#include "text/base64.h"
#include "text/value_format.h"

namespace {

class TextTablesTest : public juce::UnitTest {
 public:
  // The category keeps these tests out of the runner's "--framework" run, which takes only tests
  // without one.
  TextTablesTest() : juce::UnitTest("Text tables", "velmor") {}

  void runTest() override {
    beginTest("Value formatting");
    // Long form keeps three significant digits and short form fewer, as -3.25 and -3.3 show. The
    // prefix is chosen before rounding: 999.6 is below 1000, so it reads 1000 without a k.
    struct Format {
      float value;
      bool kilo, milli, shortForm;
      const char* text;
    } formats[] = {{0.005f, false, true, false, "5.00 m"}, {0.05f, false, true, false, "50.0 m"},
                   {0.5f, false, true, false, "500 m"},    {1500.0f, true, false, false, "1.50 k"},
                   {15000.0f, true, false, false, "15.0 k"}, {12345.0f, true, false, false, "12.3 k"},
                   {999.6f, true, false, false, "1000"},   {2500.5f, false, false, false, "2500"},
                   {-3.25f, false, false, false, "-3.25"}, {-3.25f, false, false, true, "-3.3"},
                   {0.0125f, false, true, true, "12 m"},   {15000.0f, true, false, true, "15 k"}};
    for (const auto& f : formats) {
      const juce::String t = f.shortForm ? rk::formatValueWithUnitShort(f.value, f.kilo, f.milli, {}, "-")
                                         : rk::formatValueWithUnit(f.value, f.kilo, f.milli, {}, "-");
      expectEquals(t, juce::String(f.text));
    }

    beginTest("Base64 quirks");
    expectEquals(rk::Base64::encode(juce::MemoryBlock("AB", 2)), juce::String("QUI="));
    // Nothing after the padding sign is decoded, so the second group is lost.
    expect(rk::Base64::decodeToBlock("QUJD=QUJD") == juce::MemoryBlock("ABC", 3));
    // One character carries six bits, too few for a byte, so the block is empty.
    expectEquals(static_cast<int>(rk::Base64::decodeToBlock("Q").getSize()), 0);
    // A space is not skipped as white space would be in a lenient decoder.
    expect(rk::Base64::decodeToBlock("QU JD") != juce::MemoryBlock("ABC", 3));
  }
};

class SolverAndLegacyTablesTest : public juce::UnitTest {
 public:
  SolverAndLegacyTablesTest() : juce::UnitTest("Solver and legacy tables", "velmor") {}

  void runTest() override {
    beginTest("Layout solver");
    rk::LinearSystem s("s");
    auto a = s.addVariable("a");
    auto b = s.addVariable("b");
    // These assignments state equations rather than store numbers; the values are read after
    // solve(), which gives b = 10 + 5 = 15.
    a = 10;
    b = a + 5;
    expect(s.solve());
    expectEquals(a.getValue(), 10.0f);
    expectEquals(b.getValue(), 15.0f);

    beginTest("Legacy restore codes");
    rk::legacy::EngineContinuousParameter p("Gain");
    juce::XmlElement e("parameter");
    // The name must match in case too: "gain" is refused for "Gain" with code 202, and the same
    // element is accepted once renamed.
    e.setAttribute("name", "gain");
    e.setAttribute("user_value", 0.5);
    int code = 0;
    expect(!p.restoreUserValue(e, &code));
    expectEquals(code, 202);
    e.setAttribute("name", "Gain");
    expect(p.restoreUserValue(e, &code));
    expectEquals(p.getValue(1), 0.5f);
  }
};

TextTablesTest textTablesTest;
SolverAndLegacyTablesTest solverAndLegacyTablesTest;

}  // namespace
