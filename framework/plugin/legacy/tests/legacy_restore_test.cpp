/*
 * Feeds small hand-built XML elements to the legacy parameter classes and checks the returned
 * flag, the error code and the value left behind. element() builds the input, and
 * restoreUserValue() reads it and reports a refusal through an optional int pointer. A table runs
 * the same sequence of faulty elements over seven classes; the syncable class, which needs three
 * attributes, has a test of its own. The remaining tests cover value conversion, locked parameters
 * and numbers outside the float range.
 */
#include <gtest/gtest.h>

#include <juce_cryptography/juce_cryptography.h>

#include <functional>
#include <memory>

#include "framework/plugin/legacy/legacy_parameters.h"
#include "text/base64.h"

namespace {

using namespace rk::legacy;

// A null name leaves the attribute out altogether, so a test can tell a nameless element from one
// with the wrong name.
std::unique_ptr<juce::XmlElement> element(const char* tag, const char* name,
                                          std::initializer_list<std::pair<const char*, const char*>> attributes) {
  auto e = std::make_unique<juce::XmlElement>(tag);
  if (name != nullptr) e->setAttribute("name", name);
  for (const auto& [key, value] : attributes) e->setAttribute(key, value);
  return e;
}

// One row holds a valid attribute and value for a class, plus the codes expected when the tag, the
// name or the attribute is at fault. The factory gives each run a fresh parameter.
struct ClassCase {
  const char* label;
  std::function<std::unique_ptr<Parameter>()> make;
  const char* attribute;
  const char* value;
  int wrongTag, wrongName, missing;
};

// Both bool classes report the same 301 to 303, so these codes alone don't tell them apart. The
// list's 12 is deliberately not one of its entries: restoring must accept a value between 10 and
// 20.
const ClassCase kClasses[] = {
    {"continuous", [] { return std::make_unique<EngineContinuousParameter>("Gain"); }, "user_value", "0.5", 201, 202,
     203},
    {"bool", [] { return std::make_unique<BoolParameter>("Gain"); }, "user_value", "1", 301, 302, 303},
    {"engine bool", [] { return std::make_unique<EngineBoolParameter>("Gain"); }, "user_value", "1", 301, 302, 303},
    {"discrete", [] { return std::make_unique<EngineDiscreteParameter>("Gain"); }, "user_value", "2", 501, 502,
     503},
    {"raw", [] { return std::make_unique<EngineRawParameter>("Gain", EngineRawParameter::kMd5); }, "data", "QUJD",
     701, 702, 703},
    {"list",
     [] { return std::make_unique<EngineListParameter>("Gain", juce::Array<float>{0.0f, 10.0f, 20.0f}); },
     "user_value", "12", 801, 802, 803},
    {"string", [] { return std::make_unique<StringParameter>("Gain"); }, "value", "hello", 901, 902, 903},
};

TEST(LegacyRestore, reportsEachClassesErrorCodes) {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.label);
    auto p = c.make();
    int code = -1;
    // The name and the value are right here, so the code can only come from the tag.
    EXPECT_FALSE(p->restoreUserValue(*element("param", "Gain", {{c.attribute, c.value}}), &code));
    EXPECT_EQ(code, c.wrongTag);
    // Names are compared with case: "gain" is not "Gain", and a missing name gives the same code
    // as a wrong one.
    EXPECT_FALSE(p->restoreUserValue(*element("parameter", "gain", {{c.attribute, c.value}}), &code));
    EXPECT_EQ(code, c.wrongName);
    EXPECT_FALSE(p->restoreUserValue(*element("parameter", nullptr, {{c.attribute, c.value}}), &code));
    EXPECT_EQ(code, c.wrongName);
    EXPECT_FALSE(p->restoreUserValue(*element("parameter", "Gain", {}), &code));
    EXPECT_EQ(code, c.missing);
    EXPECT_FALSE(p->restoreUserValue(*element("parameter", "Gain", {}), nullptr));  // no code wanted
    code = -1;
    // The tag, unlike the name, is accepted in any case.
    EXPECT_TRUE(p->restoreUserValue(*element("PARAMETER", "Gain", {{c.attribute, c.value}}), &code));
    EXPECT_EQ(code, -1);  // untouched on success
  }
}

TEST(LegacyRestore, appliesValuesThroughTheSetters) {
  EngineContinuousParameter gain("Gain");
  ASSERT_TRUE(gain.restoreUserValue(*element("parameter", "Gain", {{"user_value", "0.5"}})));
  // The restored number lands in slot 1, while slot 0 still reads zero.
  EXPECT_EQ(gain.getValue(1), 0.5f);
  EXPECT_EQ(gain.getValue(0), 0.0f);

  EngineListParameter list("L", {0.0f, 10.0f, 20.0f});
  // 16 is no entry of the list; it is 4 away from 20 and 6 away from 10, so index 2 is chosen.
  ASSERT_TRUE(list.restoreUserValue(*element("parameter", "L", {{"user_value", "16"}})));
  EXPECT_EQ(list.getIndex(), 2);

  EngineDiscreteParameter d("D");
  ASSERT_TRUE(d.restoreUserValue(*element("parameter", "D", {{"user_value", "3"}})));
  EXPECT_EQ(d.getIndex(), 3);

  EngineRawParameter raw("R", EngineRawParameter::kMd5);
  ASSERT_TRUE(raw.restoreUserValue(*element("parameter", "R", {{"data", "QUJD"}})));
  // The attribute is Base64: QUJD decodes to the three bytes ABC. The digest below is taken over
  // those bytes, not over the encoded text.
  EXPECT_EQ(raw.getData(), juce::MemoryBlock("ABC", 3));
  EXPECT_EQ(raw.getDigest(), juce::MD5(juce::MemoryBlock("ABC", 3)).toHexString());
}

// The checks run in the order tag (405), name (401), unsynced value (402), synced value (403),
// sync flag (404). Values found before the missing one are already applied when the call fails.
TEST(LegacyRestore, syncableReportsTheFirstMissingValueAndKeepsTheEarlierOnes) {
  EngineSyncableParameter s("Rate");
  int code = 0;
  EXPECT_FALSE(s.restoreUserValue(*element("param", "Rate", {}), &code));
  EXPECT_EQ(code, 405);
  EXPECT_FALSE(s.restoreUserValue(*element("parameter", "rate", {}), &code));
  EXPECT_EQ(code, 401);
  // The synced value is present, yet 402 is reported because the unsynced one is looked for first.
  EXPECT_FALSE(s.restoreUserValue(*element("parameter", "Rate", {{"synced_user_value", "3"}}), &code));
  EXPECT_EQ(code, 402);
  EXPECT_FALSE(s.restoreUserValue(*element("parameter", "Rate", {{"unsynced_user_value", "2.5"}}), &code));
  EXPECT_EQ(code, 403);
  // The call failed with 403, but 2.5 had been stored by then.
  EXPECT_EQ(s.getUnsyncedValue(), 2.5f);
  EXPECT_FALSE(s.restoreUserValue(
      *element("parameter", "Rate", {{"unsynced_user_value", "1.5"}, {"synced_user_value", "4"}}), &code));
  EXPECT_EQ(code, 404);
  EXPECT_EQ(s.getSyncedIndex(), 4);
  EXPECT_TRUE(s.restoreUserValue(*element(
      "parameter", "Rate", {{"unsynced_user_value", "1"}, {"synced_user_value", "5"}, {"sync_user_value", "1"}})));
  EXPECT_TRUE(s.isSynced());
  EXPECT_EQ(s.getSyncedIndex(), 5);
}

TEST(LegacyRestore, aLockedParameterKeepsItsValueButReportsSuccess) {
  BoolParameter b("B");
  b.setLocked(true);
  // True means that the element was well formed, not that the value changed.
  EXPECT_TRUE(b.restoreUserValue(*element("parameter", "B", {{"user_value", "1"}})));
  EXPECT_FALSE(b.getValue());
  b.setBool(1, true, true);  // forced
  EXPECT_TRUE(b.getValue());

  StringParameter s("S");
  s.text = "old";
  s.setLocked(true);
  int code = 0;
  // The lock doesn't hide a faulty element: the missing attribute is still reported.
  EXPECT_FALSE(s.restoreUserValue(*element("parameter", "S", {}), &code));
  EXPECT_EQ(code, 903);
  EXPECT_EQ(s.text, "old");
  EXPECT_TRUE(s.restoreUserValue(*element("parameter", "S", {{"value", "new"}})));
  EXPECT_EQ(s.text, "new");  // the text is replaced directly, lock or not
}

// A state document from outside may hold any number text; one that no float holds
// changes nothing (its text would be undefined) and names its reason.
TEST(LegacyRestore, numbersNoFloatHoldsAreRefusedAndTheValueKept) {
  // 1e39 and -1e300 fit a double but exceed the float limit of about 3.4e38; 1e999 is too large
  // even for a double.
  for (const char* number : {"nan", "-nan", "inf", "-inf", "1e39", "-1e300", "1e999"}) {
    SCOPED_TRACE(number);
    int code = 0;
    EngineContinuousParameter gain("Gain");
    ASSERT_TRUE(gain.restoreUserValue(*element("parameter", "Gain", {{"user_value", "0.5"}})));
    EXPECT_FALSE(gain.restoreUserValue(*element("parameter", "Gain", {{"user_value", number}}), &code));
    EXPECT_EQ(code, 204);
    EXPECT_EQ(gain.getValue(1), 0.5f);

    EngineListParameter list("L", {0.0f, 10.0f, 20.0f});
    ASSERT_TRUE(list.restoreUserValue(*element("parameter", "L", {{"user_value", "16"}})));
    EXPECT_FALSE(list.restoreUserValue(*element("parameter", "L", {{"user_value", number}}), &code));
    EXPECT_EQ(code, 804);
    EXPECT_EQ(list.getIndex(), 2);

    // A bad number is treated more strictly than a missing attribute. The synced value 3 and the
    // flag 1 are valid here, but neither may be stored once the unsynced number is refused.
    EngineSyncableParameter rate("Rate");
    ASSERT_TRUE(rate.restoreUserValue(*element(
        "parameter", "Rate", {{"unsynced_user_value", "2.5"}, {"synced_user_value", "1"}, {"sync_user_value", "0"}})));
    EXPECT_FALSE(rate.restoreUserValue(
        *element("parameter", "Rate",
                 {{"unsynced_user_value", number}, {"synced_user_value", "3"}, {"sync_user_value", "1"}}),
        &code));
    EXPECT_EQ(code, 406);
    EXPECT_EQ(rate.getUnsyncedValue(), 2.5f);
    EXPECT_EQ(rate.getSyncedIndex(), 1) << "nothing of the refused element is applied";
    EXPECT_FALSE(rate.isSynced());
  }
  // 3.4e38 lies just below the float maximum, so the range check must let it through.
  EngineContinuousParameter gain("Gain");
  EXPECT_TRUE(gain.restoreUserValue(*element("parameter", "Gain", {{"user_value", "3.4e38"}})))
      << "the largest floats read";
}

}  // namespace
