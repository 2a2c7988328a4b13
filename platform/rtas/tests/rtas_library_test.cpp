// Our RTAS library's own rules: controls, chunk registration, group initialisation and
// view references, the entry's error, MIDI file validation, and the window services.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtas/dae_host.h"
#include "platform/rtas/effect_group.h"
#include "platform/rtas/effect_process.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

using namespace rtas::sys;

namespace {

// Records what the library calls on a process, so that tests can check which control changes
// arrive and how often it is initialised.
class CountingProcess : public CEffectProcessRTAS {
 public:
  void EffectInit() override {
    ++inits;
    // The order of the AddControl calls gives the numbers: bypass becomes control 1, gain control
    // 2. The bypass index below relies on this.
    AddControl(new CPluginControl_OnOff(rtasCode("bypa"), "Bypass", false));
    AddControl(new CPluginControl_Linear(rtasCode("gain"), "Gain\nG", -1.0, 1.0, 0.25, 0.0, true));
    DefineMasterBypassControlIndex(1);
  }
  void UpdateControlValue(int32_t control) override { updates.push_back(control); }
  void UpdateControlGraphic(int32_t control, int32_t value) override { graphics.emplace_back(control, value); }
  int inits = 0;
  std::vector<int32_t> updates;
  std::vector<std::pair<int32_t, int32_t>> graphics;
};

CEffectProcess* newCountingProcess() { return new CountingProcess; }

// A group with one effect type, mono in and stereo out. It counts the creation calls, to show that
// types are made once however often the group is initialised.
class TestGroup : public CEffectGroupMIDI {
 public:
  void CreateEffectTypes() override {
    ++creations;
    auto* t = new CEffectTypeRTAS(rtasCode("test"), rtasCode("Prod"), kRtasEffectCategoryEffect);
    t->DefineTypeNames("Test name\nTst");
    t->DefineStemFormats(kRtasStemMono, kRtasStemStereo);
    t->AttachEffectProcessCreator(&newCountingProcess);
    AddEffectType(t);
  }
  int creations = 0;
};

// Makes a new view for each call; the test that asks for it takes ownership through a unique_ptr.
CCustomView* newView() { return new CTemplateNoUIView; }

}  // namespace

TEST(RtasControls, onOffHoldsZeroOrOneAndLinearSpansTheIntegerRange) {
  CPluginControl_OnOff bypass(rtasCode("bypa"), "Master Bypass\nBypass", false);
  EXPECT_EQ(bypass.GetFullName(), "Master Bypass");
  // SetValue tells whether the value changed: the control starts off, so 0 changes nothing, while
  // -7 counts as on and is stored as 1.
  EXPECT_FALSE(bypass.SetValue(0));
  EXPECT_TRUE(bypass.SetValue(-7));
  EXPECT_EQ(bypass.GetValue(), 1);
  CPluginControl_Linear gain(rtasCode("gain"), "Gain", -1.0, 1.0, 0.25, 0.5, true);
  // From -1 to 1 in steps of 0.25 there are 8 intervals, hence 9 positions.
  EXPECT_EQ(gain.GetNumSteps(), 9);
  EXPECT_EQ(gain.ContinuousToValue(-1.0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(gain.ContinuousToValue(1.0), std::numeric_limits<int32_t>::max());
  // Values beyond the range are clamped to its end and do not wrap round.
  EXPECT_EQ(gain.ContinuousToValue(5.0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(gain.GetDefaultValue(), gain.ContinuousToValue(0.5));
  EXPECT_NEAR(gain.ValueToContinuous(gain.GetDefaultValue()), 0.5, 1e-9);
}

TEST(RtasProcess, controlsAreNumberedFromOneAndOnlyChangesReachTheProcess) {
  TestGroup group;
  group.Initialize();
  // Repeated on purpose: the second call must leave the types alone.
  group.Initialize();
  EXPECT_EQ(group.creations, 1);
  DaeProcessHost host;
  ASSERT_TRUE(host.create(&group, 0));
  auto* p = dynamic_cast<CountingProcess*>(host.process());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->inits, 1);
  // Creating through the host has attached the process already, so a second Attach is refused and
  // must not run EffectInit again.
  EXPECT_EQ(p->Attach(&host, &group, group.GetEffectType(0)), kRtasErrParam);  // once only
  EXPECT_EQ(p->inits, 1);
  EXPECT_EQ(p->GetNumInputs(), 1);
  EXPECT_EQ(p->GetNumOutputs(), 2);
  // Only the part of the type's names before the line break is returned.
  EXPECT_EQ(p->GetStringProperty(kRtasTypeNameProperty), "Test name");
  // Valid numbers here are 1 and 2, so 0 and 3 lie just outside either end.
  EXPECT_EQ(p->GetControl(0), nullptr);
  EXPECT_EQ(p->GetControl(3), nullptr);
  EXPECT_EQ(p->SetControlValue(3, 1), kRtasErrBadControl);
  // Setting the value a control already has succeeds, but the process is not told.
  EXPECT_EQ(p->SetControlValue(2, p->GetControl(2)->GetValue()), kRtasNoErr);
  EXPECT_TRUE(p->updates.empty());
  p->SetControlValue(1, 1);
  p->SetControlValue(2, 12345);
  EXPECT_EQ(p->updates, (std::vector<int32_t>{1, 2}));
  // The graphic update carries the new raw value along with the control's number.
  EXPECT_EQ(p->graphics.back(), std::make_pair(2, 12345));
  EXPECT_TRUE(p->IsMasterBypassed());
  // No chunk registered: the library knows none, and hosts get nothing.
  ComponentResult r = 0;
  EXPECT_TRUE(daeReadChunk(*p, rtasCode("vstc"), &r).empty());
  EXPECT_EQ(r, kRtasErrUnknownChunk);
}

TEST(RtasGroup, customViewsAreMadeByTheirRegisteredNameAndTheEntryReportsAMissingGroup) {
  TestGroup group;
  group.RegisterCustomView("QNRWView", &newView);
  std::unique_ptr<CCustomView> view(group.CreateCustomView("!QNRWView[('NoID')]"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetName(), "QNRWView");
  EXPECT_EQ(view->GetId(), "NoID");
  // In turn: no leading mark, a name nobody registered, an id without quotes, an empty name, and
  // an id part whose closing bracket is cut off.
  for (const char* bad : {"QNRWView", "!Other[('NoID')]", "!QNRWView[NoID]", "!", "!QNRWView[('NoID')"})
    EXPECT_EQ(std::unique_ptr<CCustomView>(group.CreateCustomView(bad)), nullptr) << bad;

  // A non-null start value, never dereferenced, so that the null check below proves the entry
  // cleared it.
  CEffectGroup* made = reinterpret_cast<CEffectGroup*>(1);
  EXPECT_EQ(rtasLibraryEntry([]() -> CEffectGroup* { return nullptr; }, nullptr, &made, nullptr), kRtasErrNoPlugInGroup);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(rtasLibraryEntry(nullptr, nullptr, nullptr, nullptr), kRtasErrParam);
  // The last argument is the address of a function in this binary; after the call the module
  // handle must be non-zero.
  EXPECT_EQ(rtasLibraryEntry([]() -> CEffectGroup* { return new TestGroup; }, nullptr, &made,
                             reinterpret_cast<const void*>(&newView)),
            kRtasNoErr);
  EXPECT_NE(rtasModuleHandle(), 0u);
  // The group made by the entry belongs to the caller.
  delete made;
}

TEST(RtasDrops, onlyWholeStandardMidiFilesCount) {
  // Builds a file of a 14-byte head and one 8-byte head plus n zero bytes per length, then drops
  // cut bytes from the end. The track count in the head is given apart from the lengths, so the
  // two can disagree. One track of 4 gives 14 + 8 + 4 = 26 bytes.
  auto file = [](uint16_t tracks, std::vector<uint32_t> lengths, size_t cut = 0) {
    std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, static_cast<uint8_t>(tracks >> 8),
                              static_cast<uint8_t>(tracks), 0, 96};
    for (uint32_t n : lengths) {
      const uint8_t head[] = {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
      b.insert(b.end(), head, head + 8);
      b.insert(b.end(), n, 0);
    }
    b.resize(b.size() - cut);
    return b;
  };
  // A track that says it runs on for 4 GB.
  std::vector<uint8_t> longTrack = file(1, {4});
  // The first track's length starts at byte 18, after the 14-byte head and the four letters.
  // Setting its upper three bytes turns 4 into 0xFFFFFF04, which also tests the reader's bounds
  // arithmetic near the 32-bit limit.
  longTrack[18] = longTrack[19] = longTrack[20] = 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool whole;
  } cases[] = {
      {"one track", file(1, {4}), true},
      {"two tracks", file(2, {4, 10}), true},
      {"no tracks", file(0, {}), false},
      {"a track missing", file(2, {4}), false},
      {"cut inside a track", file(1, {4}, 1), false},
      {"cut inside the head", file(1, {}, 5), false},
      {"a track longer than the file", longTrack, false},
      {"not a MIDI file", std::vector<uint8_t>(20, 'x'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCompleteStandardMidiFile(c.bytes.data(), c.bytes.size()), c.whole) << c.name;
  // A null pointer must be refused even when the size claims there are bytes.
  EXPECT_FALSE(isCompleteStandardMidiFile(nullptr, 100));
}

TEST(RtasWindowClasses, aClassIsRegisteredOncePerModuleAndGoesOnlyWithoutWindows) {
  const char16_t* name = u"QNRWtest";
  WindowClassRecord r;
  // Any size but 48 is refused; the other fields are already valid, so the error can come only
  // from this.
  r.size = 40;
  r.className = name;
  r.instance = 77;
  EXPECT_EQ(registerWindowClass(r), 0);
  EXPECT_EQ(lastError(), kErrorInvalidParameter);
  r.size = kWindowClassRecordSize;
  // Counts are compared with this start value, as the registry is shared by the whole process.
  const int before = registeredClassCount();
  EXPECT_NE(registerWindowClass(r), 0);
  EXPECT_EQ(registerWindowClass(r), 0);
  EXPECT_EQ(lastError(), kErrorClassAlreadyExists);
  WindowClassRecord other = r;
  // The same name under another module is a separate class, which is why the count rises by two.
  other.instance = 78;
  EXPECT_NE(registerWindowClass(other), 0);
  EXPECT_EQ(registeredClassCount(), before + 2);
  EXPECT_FALSE(unregisterWindowClass(u"QNRWnone", 77));
  EXPECT_EQ(lastError(), kErrorClassDoesNotExist);

  // The window checks need an X server; without one they are skipped and the class checks still
  // run.
  Display* display = XOpenDisplay(nullptr);
  if (display) {
    // A child of a real window, in the class's background; the class stays while it lives.
    const ::Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0xFFFFFF);
    XMapWindow(display, parent);
    // The library uses its own connection, so the server must know the parent before the library
    // asks about it.
    XSync(display, False);
    ClientRect client;
    ASSERT_TRUE(getClientRect(parent, &client));
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    const NativeWindow child = createChildWindow(name, 77, "child", parent, 10, 20, 100, 50, true);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(windowClassOf(child), name);
    WindowPlace place;
    ASSERT_TRUE(windowPlace(child, &place));
    EXPECT_EQ(place.x, 10);
    EXPECT_EQ(place.y, 20);
    EXPECT_EQ(place.width, 100);
    EXPECT_EQ(place.height, 50);
    // The live child holds the class.
    EXPECT_FALSE(unregisterWindowClass(name, 77));
    EXPECT_EQ(lastError(), kErrorClassHasWindows);
    EXPECT_EQ(createChildWindow(u"QNRWnone", 77, "child", parent, 0, 0, 10, 10, true), 0u);
    EXPECT_EQ(lastError(), kErrorClassDoesNotExist);
    EXPECT_TRUE(destroyWindow(child));
    // The first call removed the window from the registry, so the second finds nothing.
    EXPECT_FALSE(destroyWindow(child));
    // Ids that name no window are errors of the call.
    const NativeWindow stale = 0x7FFFFF0;
    EXPECT_FALSE(getClientRect(stale, &client));
    EXPECT_EQ(lastError(), kErrorInvalidWindow);
    // The class exists here, so the failure comes from the parent alone.
    EXPECT_EQ(createChildWindow(name, 77, "child", stale, 0, 0, 10, 10, true), 0u);
    EXPECT_EQ(lastError(), kErrorInvalidWindow);
    EXPECT_FALSE(windowPlace(child, &place));
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
  }
  // With the child gone the class has no windows left and can be removed, once for each module,
  // which brings the count back to its start.
  EXPECT_TRUE(unregisterWindowClass(name, 77));
  EXPECT_TRUE(unregisterWindowClass(name, 78));
  EXPECT_EQ(registeredClassCount(), before);
}
