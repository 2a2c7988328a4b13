// The plug-in object's face to the host: entry, identity, controls, answers, vendor
// messages, speaker arrangements, the shared library of instances, and the tuner.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/preset_library.h"
#include "shell/support/registry.h"
#include "shell/tests/plug_test_host.h"

using namespace plugtest;

namespace {

// Calls the plug-in as a host and as its editor would, then checks return values, getters, and
// what the test host and the recording editor noted down. VelmorPlugTest owns the host and the
// instances; make() adds an instance, and the fixture destroys them before the next test. That
// matters because instances share one presetLibrary(), whose instance count and engine holder
// several tests check from zero. Tests of pure functions, and the one without a host callback, use
// no fixture. The variable below is initialised with the other globals, so tempHome() has run
// before the first test starts.
[[maybe_unused]] TempHome* const gTempHome = tempHome();

class VelmorPlugTest : public ::testing::Test {
 protected:
  // Both are set before a test body can create an instance: the callback answers from
  // currentHost(), and the editors must be the recording ones that recorder() reads.
  VelmorPlugTest() {
    currentHost() = &host;
    setVelmorEditorFactory(&makeRecordingEditor);
  }
  ~VelmorPlugTest() override {
    // The instances go first, while the host and the editor factory they were made with are still
    // in place.
    plugs.clear();
    setVelmorEditorFactory(nullptr);
  }
  // The instances are held by pointer, so a reference returned here stays valid when later calls
  // make the vector grow. It ends with pop_back() or clear().
  VelmorPlug& make() {
    plugs.push_back(std::make_unique<VelmorPlug>(&callback));
    return *plugs.back();
  }
  Host host;
  std::vector<std::unique_ptr<VelmorPlug>> plugs;
};

std::string text(const std::function<void(char*)>& query) {
  char buffer[256];
  // Filled with 'x' so that a query which writes nothing can't pass for one that writes an empty
  // text.
  std::memset(buffer, 'x', sizeof(buffer));
  query(buffer);
  return buffer;
}

}  // namespace

// A refused start must leave nothing behind, neither an engine object nor a count in the shared
// library. The same callback then succeeds with version 2400, which shows that the version answer
// alone made the difference.
TEST_F(VelmorPlugTest, entryGivesNoPluginToAHostThatAnswersZeroToTheVersionRequest) {
  host.version = 0;
  EXPECT_EQ(velmorPluginMain(&callback), nullptr);
  EXPECT_EQ(velmorPluginMain(nullptr), nullptr);
  EXPECT_EQ(Dkh::instanceCount(), 0) << "nothing was created";
  EXPECT_EQ(presetLibrary().instanceCount(), 0u);

  host.version = 2400;
  AEffect* effect = velmorPluginMain(&callback);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->magic, kEffectMagic);
  EXPECT_EQ(presetLibrary().instanceCount(), 1u);
  // effClose destroys the instance, as the count of 0 afterwards shows, so `effect` must not be
  // used or deleted after this call.
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(presetLibrary().instanceCount(), 0u);
}

TEST_F(VelmorPlugTest, identityAndHostVisibleConstants) {
  VelmorPlug& p = make();
  const AEffect& e = *p.getAeffect();
  EXPECT_EQ(e.uniqueID, vstFourCC("vlor"));
  EXPECT_EQ(e.numPrograms, 1);
  EXPECT_EQ(e.numParams, 4);
  EXPECT_EQ(e.numInputs, 2);
  EXPECT_EQ(e.numOutputs, 2);
  EXPECT_TRUE(e.flags & effFlagsCanReplacing);
  EXPECT_TRUE(e.flags & effFlagsProgramChunks);
  EXPECT_FALSE(e.flags & effFlagsIsSynth);
  EXPECT_EQ(text([&](char* t) { p.getEffectName(t); }), "Velmor");
  EXPECT_EQ(text([&](char* t) { p.getVendorString(t); }), "Harbeck");
  EXPECT_EQ(text([&](char* t) { p.getProductString(t); }), "Velmor");
  // This is "2.1.4" packed by vendorVersionFromText: 2 * 1000 + 1 * 100 + 4 * 10.
  EXPECT_EQ(p.getVendorVersion(), 2140);
  EXPECT_EQ(p.getPlugCategory(), kPlugCategEffect);
  EXPECT_EQ(p.getVstVersion(), 2400);
  EXPECT_EQ(p.getNumInputChannels(), 2);
  EXPECT_EQ(p.getNumOutputChannels(), 2);
  // A size of 1 is the lone NUL of an empty state. An instance without a host callback answers 0
  // instead, as the next test checks.
  void* data = nullptr;
  EXPECT_EQ(p.getChunk(&data), 1) << "the chunk answers before Initialized";
  EXPECT_TRUE(p.isIdleUnconfirmed());
}

TEST(VelmorPlugStandalone, withoutHostCallbackTheBaseDefaultsStay) {
  currentHost() = nullptr;
  VelmorPlug p(nullptr);
  EXPECT_NE(p.getAeffect()->uniqueID, vstFourCC("vlor"));
  EXPECT_EQ(p.getNumInputChannels(), 0);
  void* data = nullptr;
  EXPECT_EQ(p.getChunk(&data), 0) << "closed until Initialized";
}

TEST(VendorVersion, packsTheVersionText) {
  // While each part is a single digit the weights are 1000, 100 and 10. One part of two digits
  // moves the whole text to the weights 10000000, 100000 and 1000, so "2.10.4" gives 20000000 +
  // 1000000 + 4000.
  const struct {
    const char* text;
    VstInt32 expected;
  } cases[] = {{"2.1.4", 2140}, {"1.0.0", 1000}, {"9.9.9", 9990}, {"2.10.4", 20000000 + 1000000 + 4000},
               {"10.0.1", 100000000 + 1000}};
  for (const auto& c : cases) EXPECT_EQ(vendorVersionFromText(c.text), c.expected) << c.text;
}

TEST_F(VelmorPlugTest, parameterNamesLabelsAndDisplays) {
  VelmorPlug& p = make();
  const char* names[] = {"Shape1", "Shape2", "Output", "Input", "", ""};
  const float defaults[] = {0.5f, 0.5f, 0.75f, 0.75f, 0.0f, 0.0f};
  for (VstInt32 i = 0; i < 6; ++i) {
    // The last two rounds ask for indices just outside the four controls, 4 and -1. They must
    // answer with empty texts and the value 0.
    const VstInt32 index = i == 5 ? -1 : i;
    char name[16];
    // The fill makes the check of name[8] meaningful: the NUL there has to be written by the call,
    // even when the name is shorter.
    std::memset(name, 'x', sizeof(name));
    p.getParameterName(index, name);
    EXPECT_STREQ(name, names[i]) << index;
    EXPECT_EQ(name[8], 0) << "the ninth character is always a NUL";
    EXPECT_EQ(text([&](char* t) { p.getParameterLabel(index, t); }), "") << index;
    EXPECT_EQ(p.getParameter(index), defaults[i]) << index;
    // Stays empty for an index without a control, where the display must be empty as well.
    char expected[16] = "";
    if (index >= 0 && index < 4) AudioEffect::float2string(defaults[i], expected, 8);
    EXPECT_EQ(text([&](char* t) { p.getParameterDisplay(index, t); }), expected) << index;
  }
}

TEST_F(VelmorPlugTest, setParameterStoresSanitisedValuesAndShowsOnlyWhatThePresetOffers) {
  VelmorPlug& p = make();
  RecordingEditor& editor = *recorder(p);
  // Without Shape and Blend controls in the preset, only Level and Input reach the editor.
  const struct {
    VstInt32 index;
    float value;
    float stored;
    size_t editorCalls;
  } cases[] = {
      {0, 0.3f, 0.3f, 0},  {1, 0.9f, 0.9f, 0},  {2, 0.25f, 0.25f, 1}, {2, 0.25f, 0.25f, 1} /* same value: nothing */,
      {3, 1.5f, 1.0f, 2},  {3, NAN, 1.0f, 2},   {2, -4.0f, 0.0f, 3},   {4, 0.7f, 0.0f, 3} /* no such control */,
  };
  // The cases build on each other, and editorCalls is the running total. Level 0.25 makes it 1 and
  // the repeat adds nothing; Input 1.5 is stored as 1 and makes it 2; NaN keeps the stored 1 and
  // stays at 2; Level -4 becomes 0 and makes it 3. Reordering the rows changes the expected
  // numbers.
  for (const auto& c : cases) {
    p.setParameter(c.index, c.value);
    EXPECT_EQ(p.getParameter(c.index), c.stored) << "index " << c.index << " value " << c.value;
    EXPECT_EQ(editor.knobs.size(), c.editorCalls) << "index " << c.index << " value " << c.value;
  }
  // Input was left at 1 by the table, so its gain is the upper end of the law.
  EXPECT_FLOAT_EQ(p.getInputGain(), VelmorPlug::inputGainFor(1.0f));
  // The AEffect entry a host calls sanitises as well.
  AEffect* e = p.getAeffect();
  // Called through the function pointer in the AEffect, which is a different way in from the
  // method used above.
  e->setParameter(e, 3, NAN);
  EXPECT_EQ(p.getParameter(3), 1.0f);
  e->setParameter(e, 3, 0.75f);
  EXPECT_EQ(p.getInputGain(), 1.0f);
}

TEST(InputGain, lawFromMinus36ToPlus12Db) {
  EXPECT_EQ(VelmorPlug::inputGainFor(0.75f), 1.0f) << "unity exactly, so the input is copied";
  const struct {
    float input;
    double db;
  } cases[] = {{0.0f, -36.0}, {0.25f, -24.0}, {0.5f, -12.0}, {1.0f, 12.0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(20.0 * std::log10(VelmorPlug::inputGainFor(c.input)), c.db, 1e-4) << c.input;
  }
  EXPECT_NEAR(VelmorPlug::inputGainFor(0.0f), 0.0158489f, 1e-7f);
  EXPECT_NEAR(VelmorPlug::inputGainFor(1.0f), 3.98107f, 1e-5f);
}

// The setters run opposite to setParameter: they tell the host and leave the editor alone. Values
// are cleaned first, so 2.0 is reported as 1.0 and NaN is not reported at all, which leaves two
// entries for three calls.
TEST_F(VelmorPlugTest, editorSettersReportTheChangeToTheHost) {
  VelmorPlug& p = make();
  p.setLevel(0.4f);
  p.setInput(2.0f);
  p.setShape(NAN);
  ASSERT_EQ(host.automated.size(), 2u);
  EXPECT_EQ(host.automated[0], (std::pair<VstInt32, float>{2, 0.4f}));
  EXPECT_EQ(host.automated[1], (std::pair<VstInt32, float>{3, 1.0f}));
  EXPECT_EQ(p.getParameter(2), 0.4f);
  EXPECT_TRUE(recorder(p)->knobs.empty()) << "the editor already shows what it set";
}

// In VST 2, -1 is a definite no, 1 a yes and 0 means the plug-in doesn't know the text. The match
// is case-sensitive: "bypass" gives 1 and "Bypass" 0.
TEST_F(VelmorPlugTest, canDoAnswers) {
  VelmorPlug& p = make();
  const struct {
    const char* text;
    VstInt32 answer;
  } cases[] = {{"receiveVstEvents", -1}, {"receiveVstMidiEvent", -1}, {"sendVstEvent", -1},
               {"sendVstMidiEvent", -1}, {"offline", -1},             {"midiProgramNames", -1},
               {"receiveVstTimeInfo", 1}, {"bypass", 1},              {"sendVstTimeInfo", 0},
               {"Bypass", 0},            {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(p.canDo(const_cast<char*>(c.text)), c.answer) << c.text;
}

TEST_F(VelmorPlugTest, speakerArrangementsAndPinProperties) {
  VelmorPlug& p = make();
  const struct {
    VstInt32 in, out;
    bool answer;
    VstInt32 usedIn, usedOut;
  } cases[] = {
      {2, 2, true, 2, 2}, {1, 2, true, 1, 2}, {6, 6, false, 2, 2}, {1, 1, true, 1, 1},
      {2, 1, false, 2, 2} /* stereo in, mono out: refused, output stays stereo */,
      {1, 6, false, 1, 2}, {6, 1, false, 2, 2},
  };
  // Input and output are judged separately, so a refusal can still change one side: 1 in and 6 out
  // returns false but leaves the input mono. A mono output is taken only together with a mono
  // input.
  for (const auto& c : cases) {
    // Start each case from stereo.
    VstSpeakerArrangement stereo{kSpeakerArrStereo, 2, {}};
    // Needed because the previous case may have left a mono side behind, and a refused side keeps
    // what it had.
    p.setSpeakerArrangement(&stereo, &stereo);
    // Six channels go in with the stereo type, so the refusal of those cases rests on numChannels
    // and not on the type.
    VstSpeakerArrangement in{c.in == 1 ? kSpeakerArrMono : kSpeakerArrStereo, c.in, {}};
    VstSpeakerArrangement out{c.out == 1 ? kSpeakerArrMono : kSpeakerArrStereo, c.out, {}};
    EXPECT_EQ(p.setSpeakerArrangement(&in, &out), c.answer) << c.in << " in " << c.out << " out";
    VstSpeakerArrangement *usedIn = nullptr, *usedOut = nullptr;
    ASSERT_TRUE(p.getSpeakerArrangement(&usedIn, &usedOut));
    EXPECT_EQ(usedIn->numChannels, c.usedIn) << c.in << " in " << c.out << " out";
    EXPECT_EQ(usedOut->numChannels, c.usedOut) << c.in << " in " << c.out << " out";
    EXPECT_EQ(p.getNumInputChannels(), c.usedIn);
    EXPECT_EQ(p.getNumOutputChannels(), c.usedOut);
  }
  EXPECT_FALSE(p.setSpeakerArrangement(nullptr, nullptr));

  VstSpeakerArrangement mono{kSpeakerArrMono, 1, {}}, stereo{kSpeakerArrStereo, 2, {}};
  // Mono in and stereo out leaves one input pin, so index 1 has no properties while index 0
  // reports the mono arrangement.
  p.setSpeakerArrangement(&mono, &stereo);
  VstPinProperties pin{};
  EXPECT_FALSE(p.getInputProperties(1, &pin)) << "a mono input has one pin";
  ASSERT_TRUE(p.getInputProperties(0, &pin));
  EXPECT_STREQ(pin.label, "In 1");
  EXPECT_EQ(pin.arrangementType, kSpeakerArrMono);
  EXPECT_EQ(pin.flags, kVstPinIsActive);
  p.setSpeakerArrangement(&stereo, &stereo);
  ASSERT_TRUE(p.getInputProperties(1, &pin));
  EXPECT_STREQ(pin.label, "In 2");
  EXPECT_STREQ(pin.shortLabel, "In 2");
  EXPECT_EQ(pin.flags, kVstPinIsActive);
  EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
  ASSERT_TRUE(p.getOutputProperties(0, &pin));
  EXPECT_STREQ(pin.label, "Out 1");
  // The first output pin carries the stereo flag as well; the second input pin above is only
  // active.
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
  EXPECT_FALSE(p.getOutputProperties(2, &pin));
  EXPECT_FALSE(p.getOutputProperties(-1, &pin));
}

TEST_F(VelmorPlugTest, vendorMessagesCopyBoundedTextsAndAcceptNone) {
  VelmorPlug& p = make();
  const VstInt32 harb = vstFourCC("harb");
  EXPECT_EQ(p.vendorSpecific(harb, vstFourCC("vers"), const_cast<char*>("3.0.1"), 0.0f), 1);
  EXPECT_EQ(p.vendorSpecific(harb, vstFourCC("bldn"), const_cast<char*>("20885"), 0.0f), 1);
  EXPECT_EQ(p.getHostVersionText(), "3.0.1");
  EXPECT_EQ(p.getHostBuildText(), "20885");
  // An empty text and a null pointer are both accepted with 1, and each clears what was stored
  // before.
  EXPECT_EQ(p.vendorSpecific(harb, vstFourCC("vers"), const_cast<char*>(""), 0.0f), 1);
  EXPECT_EQ(p.getHostVersionText(), "");
  EXPECT_EQ(p.vendorSpecific(harb, vstFourCC("bldn"), nullptr, 0.0f), 1);
  EXPECT_EQ(p.getHostBuildText(), "");
  // A text without a terminator is read only up to the bound.
  std::vector<char> unterminated(4096, 'v');
  // 4096 characters without a NUL go in and 256 are kept, so the length is limited without looking
  // for a terminator beyond the bound.
  EXPECT_EQ(p.vendorSpecific(harb, vstFourCC("vers"), unterminated.data(), 0.0f), 1);
  EXPECT_EQ(p.getHostVersionText(), std::string(256, 'v'));
  EXPECT_EQ(p.vendorSpecific(harb, vstFourCC("pres"), nullptr, 0.0f), 0) << "other messages go to the base";
  EXPECT_EQ(p.vendorSpecific(vstFourCC("stCA"), vstFourCC("Whee"), nullptr, 1.0f), 0);
}

// Vendor and product must both match in full: "Velmor64" and "Harbeck GmbH" share the beginning
// and still don't count.
TEST_F(VelmorPlugTest, onlyTheOwnStandaloneHostHearsTheKnobMode) {
  const struct {
    const char* vendor;
    const char* product;
    size_t messages;
  } cases[] = {{"Harbeck", "Velmor", 1}, {"Harbeck", "Velmor64", 0}, {"Harbeck GmbH", "Velmor", 0}, {"Test", "Velmor", 0}};
  for (const auto& c : cases) {
    host.vendor = c.vendor;
    host.product = c.product;
    // The list is emptied before the instance is made, so the count covers what this instance
    // sends from its creation on.
    host.vendorMessages.clear();
    VelmorPlug& p = make();
    EXPECT_EQ(p.isHostVelmor(), c.messages == 1) << c.vendor << "/" << c.product;
    p.open();
    // The second open() must stay silent: the expected count is 1 for both calls together.
    p.open();
    ASSERT_EQ(host.vendorMessages.size(), c.messages) << c.vendor << "/" << c.product;
    if (c.messages) {
      EXPECT_EQ(host.vendorMessages[0].index, vstFourCC("harb"));
      EXPECT_EQ(host.vendorMessages[0].value, vstFourCC("knob"));
      EXPECT_FALSE(host.vendorMessages[0].hasPointer);
      EXPECT_EQ(host.vendorMessages[0].opt, 2.0f) << "the editor's knob mode";
    }
  }
}

// The shared holder is tied to the number of living instances and not to the one that created it.
// pop_back() destroys the newest instance first, so the holder has to survive until the count
// falls from 1 to 0.
TEST_F(VelmorPlugTest, processEngineHolderLivesFromTheFirstInstanceToTheLast) {
  EXPECT_FALSE(presetLibrary().hasProcessEngineHolder());
  make();
  EXPECT_TRUE(presetLibrary().hasProcessEngineHolder());
  make();
  EXPECT_TRUE(presetLibrary().hasProcessEngineHolder());
  EXPECT_EQ(presetLibrary().instanceCount(), 2u);
  plugs.pop_back();
  EXPECT_TRUE(presetLibrary().hasProcessEngineHolder()) << "the first instance still lives";
  plugs.pop_back();
  EXPECT_FALSE(presetLibrary().hasProcessEngineHolder());
  EXPECT_EQ(presetLibrary().instanceCount(), 0u);
}

TEST_F(VelmorPlugTest, hundredInstancesComeAndGoWithoutTrace) {
  // The second round starts from a library that has just lost its last instance, so it also checks
  // that the shared parts can be made again. The rates alternate, which keeps engines of 44100 and
  // 48000 alive side by side.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 50; ++i) {
      VelmorPlug& p = make();
      p.setSampleRate(i % 2 ? 48000.0f : 44100.0f);
      p.resume();
    }
    EXPECT_EQ(presetLibrary().instanceCount(), 50u);
    plugs.clear();
  }
  EXPECT_EQ(presetLibrary().instanceCount(), 0u);
  EXPECT_FALSE(presetLibrary().hasProcessEngineHolder());
  EXPECT_EQ(Dkh::instanceCount(), 0);
}

// Only `c` is opened, so it alone gets marks. `b` shows that being created is not enough, and `a`
// that the caller is skipped.
TEST_F(VelmorPlugTest, otherEditorsAreMarkedOnlyWhenTheirInstanceIsOpen) {
  VelmorPlug& a = make();
  presetLibrary().refreshOtherEditorsFavorites(&a);
  EXPECT_EQ(recorder(a)->favoriteMarks, 0) << "a single instance marks nothing";
  VelmorPlug& b = make();
  VelmorPlug& c = make();
  c.open();
  presetLibrary().refreshOtherEditorsPresetList(&a);
  presetLibrary().refreshOtherEditorsFavorites(&a);
  presetLibrary().refreshOtherEditorsFilters(&a);
  EXPECT_EQ(recorder(b)->browserMarks + recorder(b)->favoriteMarks + recorder(b)->filterMarks, 0)
      << "never opened by its host";
  EXPECT_EQ(recorder(c)->browserMarks, 1);
  EXPECT_EQ(recorder(c)->favoriteMarks, 1);
  EXPECT_EQ(recorder(c)->filterMarks, 1);
  EXPECT_EQ(recorder(a)->browserMarks, 0) << "the caller's own editor is left alone";
}

TEST_F(VelmorPlugTest, incompatiblePackNoticesArePoppedOnceInOrderAndSaved) {
  make();
  PresetLibrary& lib = presetLibrary();
  {
    // packData is shared, so it is written under the library's lock. The block ends the hold
    // before the pops below.
    ScopedLock hold(lib.lock);
    lib.packData.incompatiblePackIds = {"OLD"};
    lib.packData.incompatiblePackNotices = {{"P1", "Pack One", "2.2.0"}, {"P2", "Pack Two", "3.0.0"}};
    lib.packData.hasNewIncompatiblePacks = true;
  }
  std::string name, version;
  ASSERT_TRUE(lib.popPendingGlobalEntry(name, version));
  EXPECT_EQ(name, "Pack One");
  EXPECT_EQ(version, "2.2.0");
  // The flag stays up while a notice is waiting and falls with the last one.
  EXPECT_TRUE(lib.packData.hasNewIncompatiblePacks);
  ASSERT_TRUE(lib.popPendingGlobalEntry(name, version));
  EXPECT_EQ(name, "Pack Two");
  EXPECT_FALSE(lib.packData.hasNewIncompatiblePacks);
  EXPECT_FALSE(lib.popPendingGlobalEntry(name, version));
  // Popping a notice moves its id to the end of the known list: OLD was there before, and P1 and
  // P2 follow in the order they were shown. The saved text joins the same ids with semicolons.
  EXPECT_EQ(lib.packData.incompatiblePackIds, (std::vector<std::string>{"OLD", "P1", "P2"}));
  EXPECT_EQ(readRegistryString(4, "IncompatiblePacks").value_or("(none)"), "OLD;P1;P2");
  {
    ScopedLock hold(lib.lock);
    lib.packData.incompatiblePackIds.clear();
    lib.saveIncompatiblePacks();
  }
  // A missing value and an empty one both pass, since value_or turns the first into the second.
  EXPECT_EQ(readRegistryString(4, "IncompatiblePacks").value_or(""), "") << "an empty list leaves no ids";
}

TEST_F(VelmorPlugTest, creatingEnginesLeavesTheProcessLocaleAlone) {
  // A locale other than the default "C", so that a change to "C" which was not undone would show
  // in the checks below.
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  VelmorPlug& p = make();
  p.setSampleRate(48000.0f);
  p.resume();
  ASSERT_NE(p.getEngineHolder(), nullptr);
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
  // uselocale with a null argument only asks. LC_GLOBAL_LOCALE means that this thread has no
  // locale of its own.
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE) << "the thread's own locale is restored";
  // On a thread that runs a locale of its own, that locale comes back too.
  std::thread other([&] {
    locale_t own = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(own, static_cast<locale_t>(nullptr));
    uselocale(own);
    { EngineHolder holder(44100.0f); }
    EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), own);
    // The thread has to leave the locale before it is freed, because freeing one that is in use is
    // undefined.
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(own);
  });
  other.join();
  // setlocale acts on the whole process, so "C" is put back for the tests that follow.
  std::setlocale(LC_ALL, "C");
}

TEST(Tuner, notesAgainstTheReference) {
  // The note shifts by 12 * log2(440 / reference). A reference of 432 raises 69 by about 0.3177,
  // and 466.1638, which is 440 * 2^(1/12), lowers 81 to 80.
  EXPECT_NEAR(noteAgainstReference(69.0f, 432.0f), 69.0f + 12.0f * std::log2(440.0f / 432.0f), 1e-4f);
  EXPECT_NEAR(noteAgainstReference(69.0f, 432.0f), 69.3177f, 1e-4f);
  EXPECT_EQ(noteAgainstReference(-1.0f, 445.0f), -1.0f) << "no pitch passes unchanged";
  EXPECT_EQ(noteAgainstReference(60.25f, 440.0f), 60.25f);
  EXPECT_NEAR(noteAgainstReference(81.0f, 466.1638f), 80.0f, 1e-3f) << "a semitone higher A4";
}

TEST_F(VelmorPlugTest, tunerReferenceRulesAndTheTunerFollowsNewEngines) {
  VelmorPlug& p = make();
  const struct {
    float set;
    float stored;
  } cases[] = {{409.9f, 410.0f}, {445.0f, 445.0f}, {-3.0f, 445.0f}, {NAN, 445.0f}, {0.0f, 445.0f},
               {500.0f, 470.0f}, {440.0000001f, 440.0f}, {1e-8f, 440.0f}};
  // The same instance takes the values in order, so a rejected one shows the value before it: -3,
  // NaN and 0 all leave 445. Others are held to 410..470, and 440.0000001f is already 440 as a
  // float.
  for (const auto& c : cases) {
    p.setTunerReference(c.set);
    EXPECT_EQ(p.getTunerReference(), c.stored) << c.set;
  }
  EXPECT_TRUE(p.isTunerAt440());
  EXPECT_EQ(p.getTunerNote(), -1.0f) << "no engine";
  EXPECT_EQ(p.getEngineMeter(), -10000.0f);
  EXPECT_EQ(p.getSecondEngineMeter(), -10000.0f);

  p.setSampleRate(44100.0f);
  p.resume();
  // Switched on before the rate changes, so the engine made for 48000 has to take the setting over
  // for the pitch to be heard at all.
  p.tunerOn();
  p.setSampleRate(48000.0f);
  p.resume();
  // Fetched after the second resume(), because the new rate brings a new engine.
  EngineHolder* holder = p.getEngineHolder();
  ASSERT_EQ(p.getEngineSampleRate(), 48000.0f);
  // The new engine's tuner hears a 440 Hz tone.
  std::vector<float> l(512), r(512);
  float* io[] = {l.data(), r.data()};
  // `n` runs on across the blocks to keep the sine free of jumps. 40 blocks of 512 samples are
  // about 0.43 s at 48000.
  for (int b = 0, n = 0; b < 40; ++b) {
    for (int k = 0; k < 512; ++k, ++n) l[k] = r[k] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * n / 48000.0));
    holder->process(io, 2, 2, 512);
  }
  EXPECT_NEAR(p.getTunerNote(), 69.0f, 0.1f);
  p.setTunerReference(432.0f);
  // No audio is played between the two readings, so the reference is applied when the note is read
  // and not while the pitch is detected.
  EXPECT_NEAR(p.getTunerNote(), 69.3177f, 0.1f);
  p.setBypass(true);
  EXPECT_EQ(p.getTunerNote(), -1.0f) << "bypassed";
  p.setBypass(false);
  p.tunerOff();
  EXPECT_FALSE(p.isTunerActive());
}

TEST_F(VelmorPlugTest, resumeAndStateRestoreMakeTheEngineOnceForEachRate) {
  VelmorPlug& p = make();
  EXPECT_EQ(p.getEngineHolder(), nullptr) << "no engine before the host resumes";
  EXPECT_EQ(p.isActive(), 0);
  p.setSampleRate(44100.0f);
  p.resume();
  EngineHolder* first = p.getEngineHolder();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(p.isActive(), 1);
  // Neither suspending nor resuming at an unchanged rate may replace the engine, so the pointer is
  // compared and not just checked for null.
  p.suspend();
  p.resume();
  EXPECT_EQ(p.getEngineHolder(), first) << "same rate: the engine stays";
  EXPECT_EQ(p.isActive(), 1) << "suspend leaves processing active";

  VelmorPlug& restored = make();
  restored.setSampleRate(96000.0f);
  // A single NUL, the same empty state that getChunk gives for a fresh instance. This instance is
  // never resumed, so the restore alone must create the engine, at the rate set before it.
  char chunk[] = "";
  EXPECT_EQ(restored.setChunk(chunk, 1), 1);
  ASSERT_NE(restored.getEngineHolder(), nullptr) << "a state restore makes the engine";
  EXPECT_EQ(restored.getEngineSampleRate(), 96000.0f);
  EXPECT_EQ(restored.isActive(), 1);
}
