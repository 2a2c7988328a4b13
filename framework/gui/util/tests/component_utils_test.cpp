/*
 * Checks a collection of GUI helpers: layout, files, plug-in module paths, MIDI and bus
 * descriptions, colours, images and small data functions. Most tests call a helper directly on
 * values built in place and need no window. The OnDisplay tests at the end open real windows, so
 * they need an X display and pump messages before they look at the results. File tests work inside
 * a temporary folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "framework/gui/util/component_utils.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_atoms.h"

namespace {

// JUCE looks the window-manager atoms up once, when the first test of the program starts
// its GUI: they must exist from the start, not only from the first window test on.
[[maybe_unused]] const bool x11Ready = velmor::test::prepareX11ForJuceWindows();

TEST(ComponentUtils, messageThreadFallsBackWithoutAMessageManager) {
  // A precondition of the whole test: a message manager left alive by an earlier test would make
  // the fallback checks meaningless.
  ASSERT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
  // Without a manager the first argument comes back as the answer. Once one exists the real thread
  // decides: the launched thread below passes true and still gets false.
  EXPECT_TRUE(rk::isMessageThread(true, false));
  EXPECT_FALSE(rk::isMessageThread(false, true));
  EXPECT_EQ(rk::getMainDisplayScale(), 1.0);  // no desktop to ask
  juce::ScopedJuceInitialiser_GUI juce;
  EXPECT_GT(rk::getMainDisplayScale(), 0.0);  // with or without a display
  EXPECT_TRUE(rk::isMessageThread(false, false));
  EXPECT_TRUE(rk::isMessageThread(false, true));
  // Shared, so that a thread still to run after a failed wait finds it alive.
  struct Answer {
    // Starts as true, the wrong answer, so the final check cannot pass unless the thread really
    // stored its result.
    std::atomic<bool> onOther{true};
    juce::WaitableEvent asked;
  };
  auto answer = std::make_shared<Answer>();
  juce::Thread::launch([answer] {
    answer->onOther = rk::isMessageThread(true, true);
    answer->asked.signal();
  });
  ASSERT_TRUE(answer->asked.wait(30000)) << "the other thread ran";
  EXPECT_FALSE(answer->onOther);
}

TEST(ComponentUtils, resizesToFitItsChildren) {
  juce::Component parent, child;
  parent.addAndMakeVisible(child);
  child.setBounds(10, 20, 100, 50);
  rk::resizeToFitChildren(parent, false, true, true);
  // The child ends at x 110 and y 70. With both margin flags set its left and top gaps are
  // repeated on the far side: 110 + 10 = 120 and 70 + 20 = 90. Without them the parent ends where
  // the child does.
  EXPECT_EQ(parent.getWidth(), 120);
  EXPECT_EQ(parent.getHeight(), 90);
  rk::resizeToFitChildren(parent, false, false, false);
  EXPECT_EQ(parent.getWidth(), 110);
  EXPECT_EQ(parent.getHeight(), 70);
  child.setVisible(false);
  rk::resizeToFitChildren(parent, false, true, true);
  // With the first flag false a hidden child does not count, which leaves nothing to fit and an
  // empty size.
  EXPECT_EQ(parent.getBounds().getWidth(), 0);
  EXPECT_EQ(parent.getBounds().getHeight(), 0);
  // With the flag true the hidden child is measured all the same.
  EXPECT_EQ(rk::getChildrenBounds(parent, true), juce::Rectangle<int>(10, 20, 100, 50));

  rk::setX(child, 3);
  rk::setHeight(child, 7);
  // Each setter changes one value and keeps the other three: y 20 and width 100 are still those
  // set at the start.
  EXPECT_EQ(child.getBounds(), juce::Rectangle<int>(3, 20, 100, 7));
  // With animation off the animator may be null, and the bounds apply at once.
  rk::setBoundsAnimated(child, {1, 2, 3, 4}, false, nullptr, 0, false, 1.0, 1.0);
  EXPECT_EQ(child.getBounds(), juce::Rectangle<int>(1, 2, 3, 4));
}

TEST(ComponentUtils, folderAndFileHousekeeping) {
  testsupport::TempFolder temp;
  const juce::File dir(juce::String(temp.path()));
  int asked = 0;
  juce::String title;
  // Builds the question callback with a fixed reply. The reply is captured by value because the
  // returned lambda outlives the parameter; the counter and title are references to the test's
  // locals.
  auto answer = [&](bool yes) {
    return [&, yes](const juce::String& t, const juce::String& message) {
      ++asked;
      title = t;
      EXPECT_TRUE(message.startsWith("The following path must be a folder"));
      return yes;
    };
  };
  EXPECT_TRUE(rk::ensureFolderExists(dir, "Mixer", answer(false)));
  // The folder was already there, so nobody was asked.
  EXPECT_EQ(asked, 0);
  const juce::File blocked = dir.getChildFile("blocked");
  blocked.replaceWithText("x");
  // A file stands where the folder should be. Refusing leaves the file untouched and returns
  // false; agreeing, below, replaces it with a folder.
  EXPECT_FALSE(rk::ensureFolderExists(blocked, "Mixer", answer(false)));
  EXPECT_EQ(title, "Mixer alert!");
  EXPECT_TRUE(blocked.existsAsFile());
  // An empty name gives the general title instead of one built from the name.
  EXPECT_TRUE(rk::ensureFolderExists(blocked, "", answer(true)));
  EXPECT_EQ(title, "Warning!");
  EXPECT_TRUE(blocked.isDirectory());
  // Missing parents are created too, and without a question: the callback would have answered no.
  EXPECT_TRUE(rk::ensureFolderExists(dir.getChildFile("a/b/c"), "Mixer", answer(false)));

  const juce::File src = dir.getChildFile("src.txt"), dst = dir.getChildFile("dst.txt");
  src.replaceWithText("data");
  EXPECT_TRUE(rk::copyFileIfTargetMissing(src, dst));
  EXPECT_TRUE(src.existsAsFile());
  EXPECT_FALSE(rk::copyFileIfTargetMissing(src, dst));
  // The target exists, so both moves return false. The last flag decides about the source: false
  // keeps it, true deletes it although nothing was moved.
  EXPECT_FALSE(rk::moveFileIfTargetMissing(src, dst, false));
  EXPECT_TRUE(src.existsAsFile());
  EXPECT_FALSE(rk::moveFileIfTargetMissing(src, dst, true));
  EXPECT_FALSE(src.existsAsFile());
  const juce::File moved = dir.getChildFile("moved.txt");
  EXPECT_TRUE(rk::moveFileIfTargetMissing(dst, moved, false));
  EXPECT_EQ(moved.loadFileAsString(), "data");
  // The source was moved away just before, so there is nothing to move and the result is false.
  EXPECT_FALSE(rk::moveFileIfTargetMissing(dst, dir.getChildFile("none"), false));
}

TEST(ComponentUtils, pluginFormatsFollowTheModuleFile) {
  const juce::File shared("/c/Program Files/Cakewalk\\Shared Utilities\\Internal\\x.dll");
  EXPECT_TRUE(rk::isSharedUtilitiesPluginModule(shared));
  // The .dll extension alone would make this a VST module; the shared utilities folder takes
  // precedence.
  EXPECT_FALSE(rk::isVstPluginModule(shared));
  // Extensions match in either case, here .DLL and further down .DPM.
  EXPECT_TRUE(rk::isVstPluginModule(juce::File("/opt/plugins/x.DLL")));
  EXPECT_TRUE(rk::isVstPluginModule(juce::File("/usr/lib/vst/velmor.so")));
  EXPECT_TRUE(rk::isAaxPluginModule(juce::File("/p/x.aaxplugin")));
  EXPECT_TRUE(rk::isRtasPluginModule(juce::File("/p/x.DPM")));
  EXPECT_FALSE(rk::isVstPluginModule(juce::File("/p/x.aaxplugin")));
  EXPECT_FALSE(rk::isAudioUnitPlugin());
  // The test program itself is no plug-in of any format.
  EXPECT_FALSE(rk::isVstPlugin());
  EXPECT_FALSE(rk::isAaxPlugin());
}

// Hosts here find plug-ins by their own search paths: registering the run path writes no
// setting, so no copy of the module redirects where another program loads code from.
TEST(ComponentUtils, registeringTheRunPathWritesNothing) {
  testsupport::TempFolder dir;
  // All three variables point into the temporary folder, so a setting written below the home or
  // XDG folders would appear in the listing. Even an empty config folder would fail the test.
  testsupport::ScopedEnv home("HOME", dir.path().c_str());
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  testsupport::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  rk::registerHostRunPath("Harbeck", "Zentorum");
  EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{});
}

TEST(ComponentUtils, describesMidiMessages) {
  using M = juce::MidiMessage;
  const juce::uint8 sysex[] = {0x7e, 0x01, 0xab};
  // The table also fixes which description wins where several could fit: a note-on with velocity 0
  // reads as off, and all-notes-off and all-sound-off, which are controller messages too, share
  // one text instead of printing as CC. Messages without a channel show channel 0.
  struct Case {
    M message;
    const char* text;
  } cases[] = {
      {M::noteOn(1, 60, (juce::uint8)100), "note 60 on vel: 100 (ch: 1 timestamp: 0)"},
      {M::noteOn(1, 60, (juce::uint8)0), "note 60 off vel: 0 (ch: 1 timestamp: 0)"},
      {M::noteOff(3, 61, (juce::uint8)64).withTimeStamp(1.5), "note 61 off vel: 64 (ch: 3 timestamp: 1.5)"},
      {M::allNotesOff(2), "all notes off (ch: 2 timestamp: 0)"},
      {M::allSoundOff(2), "all notes off (ch: 2 timestamp: 0)"},
      {M::programChange(16, 5), "program change: 5 (ch: 16 timestamp: 0)"},
      {M::pitchWheel(1, 8192), "pitch: 8192 (ch: 1 timestamp: 0)"},
      {M::aftertouchChange(1, 60, 33), "aftertouch: 33 (ch: 1 timestamp: 0)"},
      {M::channelPressureChange(4, 99), "channel pressure: 99 (ch: 4 timestamp: 0)"},
      {M::controllerEvent(1, 7, 100), "CC 7: 100 (ch: 1 timestamp: 0)"},
      {M::createSysExMessage(sysex, 3), "sysex: 7e 01 ab (ch: 0 timestamp: 0)"},
      {M::endOfTrack(), "end of track meta event (ch: 0 timestamp: 0)"},
      {M::textMetaEvent(3, "Bass"), "track name meta event: Bass (ch: 0 timestamp: 0)"},
      {M::textMetaEvent(1, "hello"), "other text meta event: hello (ch: 0 timestamp: 0)"},
      {M::tempoMetaEvent(500000), "tempo meta event (ch: 0 timestamp: 0)"},
      {M::timeSignatureMetaEvent(3, 4), "time signature meta event: 3/4 (ch: 0 timestamp: 0)"},
      {M::keySignatureMetaEvent(-2, false), "key signature meta event: -2 (ch: 0 timestamp: 0)"},
      {M::midiChannelMetaEvent(5), "channel meta event: 5 (ch: 0 timestamp: 0)"},
      {M::midiStart(), "MIDI start (ch: 0 timestamp: 0)"},
      {M::midiContinue(), "MIDI continue (ch: 0 timestamp: 0)"},
      {M::midiStop(), "MIDI stop (ch: 0 timestamp: 0)"},
      {M::midiClock(), "MIDI clock (ch: 0 timestamp: 0)"},
      {M::songPositionPointer(32), "song position pointer: 32 (ch: 0 timestamp: 0)"},
      {M(0xfe, 0.0), "active sense (ch: 0 timestamp: 0)"},
      {M(0xf4, 0.0), "unknown midi message: f4 (ch: 0 timestamp: 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(rk::describeMidiMessage(c.message), c.text);
  // A raw meta event: status, type, length 2, then two data bytes. Only the data bytes appear in
  // the text.
  const juce::uint8 meta[] = {0xff, 0x7f, 0x02, 0x12, 0x34};
  EXPECT_EQ(rk::describeMidiMessage(M(meta, 5)), "other meta event: 12 34 (ch: 0 timestamp: 0)");
  // Carriage return and line feed are replaced one by one, hence two spaces.
  EXPECT_EQ(rk::toSingleLine("a\r\nb"), "a  b");
}

TEST(ComponentUtils, describesBusLayouts) {
  juce::AudioProcessor::BusesLayout layout;
  EXPECT_EQ(rk::describeBusesLayout(layout), "IN = { }, OUT = { }");
  layout.inputBuses.add(juce::AudioChannelSet::stereo());
  layout.outputBuses.add(juce::AudioChannelSet::stereo());
  // Each bus name is followed by a comma, the last one included, so the expected texts keep it
  // before the closing brace.
  EXPECT_EQ(rk::describeBusesLayout(layout), "IN = { Stereo, }, OUT = { Stereo, }");
  layout.inputBuses.add(juce::AudioChannelSet::disabled());
  layout.outputBuses.add(juce::AudioChannelSet::mono());
  layout.outputBuses.add(juce::AudioChannelSet::discreteChannels(3));
  EXPECT_EQ(rk::describeBusesLayout(layout), "IN = { Stereo, Disabled, }, OUT = { Stereo, Mono, Discrete #3, }");
}

TEST(ComponentUtils, fillsAndClearsChannels) {
  juce::AudioSampleBuffer buffer(4, 8);
  buffer.clear();
  // Channel 0 holds a ramp in which each sample equals its index, so a copied sample can be
  // recognised by its value.
  for (int i = 0; i < 8; ++i) buffer.setSample(0, i, static_cast<float>(i));
  // The end channel is exclusive: 1 to 3 fills channels 1 and 2 and leaves 3 silent. clearChannels
  // counts the same way, so 1 to 2 clears channel 1 only.
  rk::duplicateChannel(buffer, 1, 3);
  EXPECT_EQ(buffer.getSample(1, 5), 5.0f);
  EXPECT_EQ(buffer.getSample(2, 7), 7.0f);
  EXPECT_EQ(buffer.getSample(3, 7), 0.0f);
  rk::clearChannels(buffer, 1, 2);
  EXPECT_EQ(buffer.getSample(1, 5), 0.0f);
  EXPECT_EQ(buffer.getSample(2, 5), 5.0f);
  rk::duplicateChannel(buffer, 0, 4);  // start must be at least 1: nothing
  EXPECT_EQ(buffer.getSample(3, 7), 0.0f);
}

TEST(ComponentUtils, convertsBetweenHsbAndHsl) {
  const auto hsl = rk::hsbToHsl(0.3f, 1.0f, 1.0f);
  // Full brightness and saturation give lightness 1 x (1 - 1/2) = 0.5, the pure colour in HSL.
  EXPECT_FLOAT_EQ(hsl.lightness, 0.5f);
  EXPECT_FLOAT_EQ(hsl.saturation, 1.0f);
  for (float s : {0.2f, 0.7f})
    for (float b : {0.3f, 0.9f}) {
      // There and back must return the input. For saturation 0.2 and brightness 0.3 the lightness
      // is 0.3 x 0.9 = 0.27 and the HSL saturation 0.03 / 0.27, about 0.111.
      const auto back = rk::hslToHsb(0.6f, rk::hsbToHsl(0.6f, s, b).saturation, rk::hsbToHsl(0.6f, s, b).lightness);
      EXPECT_NEAR(back.saturation, s, 1e-5);
      EXPECT_NEAR(back.brightness, b, 1e-5);
    }
  // Black and white have no saturation to divide by.
  EXPECT_EQ(rk::hsbToHsl(0.0f, 0.0f, 1.0f).saturation, 0.0f);
  EXPECT_EQ(rk::hslToHsb(0.0f, 0.5f, 0.0f).saturation, 0.0f);
  EXPECT_EQ(rk::colourFromHslValues(0.0f, 100.0f, 0.0f, 1.0f), juce::Colour(0xffff0000));
  EXPECT_EQ(rk::colourFromHslValues(120.0f, 0.0f, 100.0f, 1.0f), juce::Colours::white);
  const auto red = rk::hslFromColour(juce::Colours::red);
  EXPECT_FLOAT_EQ(red.lightness, 0.5f);
}

TEST(ComponentUtils, imageHelpers) {
  EXPECT_EQ(rk::scalePoint({2.5f, 3.5f}, 1.0f), juce::Point<int>(2, 4));  // halves to even
  // -1.25 x 2 is -2.5, which also goes to the even neighbour, -2.
  EXPECT_EQ(rk::scalePoint({1.0f, -1.25f}, 2.0f), juce::Point<int>(2, -2));
  juce::Image image(juce::Image::ARGB, 11, 7, true);
  image.clear(image.getBounds(), juce::Colours::red);
  const auto half = rk::rescaleImage(image, 0.5f);
  // Sizes round up: 5.5 becomes 6 and 3.5 becomes 4, so no part of the image is cut off.
  EXPECT_EQ(half.getWidth(), 6);
  EXPECT_EQ(half.getHeight(), 4);
  EXPECT_EQ(half.getPixelAt(2, 2), juce::Colours::red);
  const auto shifted = rk::rescaleImage(image, 2.0f, juce::Point<float>(1.0f, 1.0f));
  EXPECT_EQ(shifted.getWidth(), 23);  // ceil((11 + 0.25) x 2)
  // The shift moves the image off the corner, so the first pixel is not fully covered.
  EXPECT_TRUE(shifted.getPixelAt(0, 0).getAlpha() < 255);

  image.clear({8, 4, 3, 3}, juce::Colours::blue);
  // Row 1 and column 2 of a grid with 2 rows and 3 columns. Cell sizes are whole numbers, 11 / 3 =
  // 3 and 7 / 2 = 3, so this cell starts at (6, 3) and the image's last two columns and last row
  // belong to no cell.
  const auto cell = rk::getGridCell(image, 1, 2, 2, 3);  // cells of 3 x 3
  EXPECT_EQ(cell.getWidth(), 3);
  EXPECT_EQ(cell.getPixelAt(2, 1), juce::Colours::blue);  // image pixel (8, 4)
  EXPECT_EQ(cell.getPixelAt(1, 1), juce::Colours::red);
  EXPECT_TRUE(rk::isNullImage({}));
  EXPECT_TRUE(rk::isValidImage(image));

  juce::Image target(juce::Image::ARGB, 20, 20, true);
  {
    // The inner scope ends the drawing context before the pixels are read.
    juce::Graphics g(target);
    g.setColour(juce::Colours::white);
    rk::fillPartlyRoundedRectangle(g, {0, 0, 20, 20}, 8.0f, true, false, false, false);
  }
  // With radius 8 the corner pixel lies wholly outside the arc and stays transparent.
  EXPECT_EQ(target.getPixelAt(0, 0).getAlpha(), 0);    // rounded top-left
  EXPECT_GE(target.getPixelAt(19, 0).getAlpha(), 250);  // sharp corners (edge antialiasing aside)
  EXPECT_GE(target.getPixelAt(19, 19).getAlpha(), 250);
  EXPECT_GE(target.getPixelAt(0, 19).getAlpha(), 250);
}

TEST(ComponentUtils, bitmapsAreBottomUpAndSingleChannelIsWidenedFirst) {
  juce::Image grey(juce::Image::SingleChannel, 3, 2, true);
  {
    // Scoped so that the pixel access is over before the bitmap is made from the image.
    juce::Image::BitmapData data(grey, juce::Image::BitmapData::writeOnly);
    data.getLinePointer(0)[0] = 0x40;  // first row
    data.getLinePointer(1)[2] = 0xff;  // last row
  }
  auto* bitmap = rk::createBitmapFromImage(grey);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->bitsPerPixel, 32);
  EXPECT_EQ(bitmap->compression, 3u);
  // Three pixels of four bytes each after widening; two such rows make the 24 bytes below.
  EXPECT_EQ(bitmap->rowSize, 12);
  ASSERT_EQ(bitmap->bits.size(), 24u);
  // Offset 12 is the start of the second stored row and 3 the fourth byte of its first pixel, the
  // alpha byte that receives the single channel's value.
  EXPECT_EQ(bitmap->bits[12 + 3], 0x40);  // the first image row is the last bitmap row
  EXPECT_EQ(bitmap->bits[2 * 4 + 3], 0xff);
  // The caller owns a created bitmap and gives it back here, once for each successful creation.
  rk::deleteBitmap(bitmap);

  juce::Image rgb(juce::Image::RGB, 5, 1, true);
  rgb.setPixelAt(4, 0, juce::Colour(0xff102030));
  bitmap = rk::createBitmapFromImage(rgb);
  EXPECT_EQ(bitmap->bitsPerPixel, 24);
  // Five pixels of three bytes make 15, padded to the next multiple of four.
  EXPECT_EQ(bitmap->rowSize, 16);
  EXPECT_EQ(bitmap->compression, 0u);
  // The fifth pixel starts at byte 4 x 3 = 12; its red value follows two bytes later.
  EXPECT_EQ(bitmap->bits[12], 0x30);  // blue first
  EXPECT_EQ(bitmap->bits[14], 0x10);
  rk::deleteBitmap(bitmap);
  EXPECT_EQ(rk::createBitmapFromImage({}), nullptr);
}

TEST(ComponentUtils, dataHelpers) {
  EXPECT_EQ(rk::snapToValue(98, 100, 3), 100);
  // The distance must be smaller than the tolerance: 98 is 2 away and snaps, 97 is exactly 3 away
  // and stays.
  EXPECT_EQ(rk::snapToValue(97, 100, 3), 97);
  EXPECT_FLOAT_EQ(rk::snapToValue(0.49f, 0.5f, 0.02f), 0.5f);
  EXPECT_FLOAT_EQ(rk::snapToValue(0.45f, 0.5f, 0.02f), 0.45f);
  // The second argument is a set of flags that the result keeps. Bit 2 is added when every text
  // starts with a number, bit 1 as soon as one does not, such as "off".
  EXPECT_EQ(rk::classifyLeadingNumbers({"12 dB", "-3"}, 8), 8 | 2);
  EXPECT_EQ(rk::classifyLeadingNumbers({"12 dB", "-3", "off"}, 8), 8 | 1);
  EXPECT_EQ(rk::classifyLeadingNumbers({"", ".5"}, 0), 1);

  auto xml = juce::parseXML("<a id='x'><b/><c><d id='y'/></c><e id='y'/></a>");
  ASSERT_NE(xml, nullptr);
  EXPECT_EQ(rk::findElementWithAttribute(*xml, "id", "x"), xml.get());
  auto* found = rk::findElementWithAttribute(*xml, "id", "y");
  ASSERT_NE(found, nullptr);
  // The search goes depth first in document order, so the nested d is found before the later e
  // with the same id.
  EXPECT_EQ(found->getTagName(), "d");
  EXPECT_EQ(rk::findElementWithAttribute(*xml, "id", "")->getTagName(), "b");  // missing reads as empty
  EXPECT_EQ(rk::findElementWithAttribute(*xml, "id", "z"), nullptr);
}

}  // namespace

namespace {

// Real windows need a display: run under xvfb-run -a; skipped without one.
class OnDisplay : public testing::Test {
 protected:
  // The atoms must be there before JUCE starts its GUI, so this order matters. A skip leaves juce_
  // empty and the test body does not run; TearDown still does, and resetting an empty pointer is
  // harmless.
  void SetUp() override {
    if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display (xvfb-run -a)";
    juce_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
  }
  void TearDown() override { juce_.reset(); }
  void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
  std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce_;
};

TEST_F(OnDisplay, windowQueriesGoThroughThePeers) {
  juce::Component window, child, other;
  window.setBounds(100, 100, 200, 150);
  child.setBounds(10, 10, 50, 40);
  child.setWantsKeyboardFocus(true);
  window.addAndMakeVisible(child);
  window.addToDesktop(0);
  window.setVisible(true);
  // The window system reports back through events, so they are dispatched before the peer and
  // positions are checked.
  pump(200);
  auto* peer = window.getPeer();
  ASSERT_NE(peer, nullptr);
  // The window is already top level, so its own handle comes back.
  EXPECT_EQ(rk::getTopLevelWindowHandle(peer->getNativeHandle()), peer->getNativeHandle());
  EXPECT_EQ(rk::getTopLevelWindowHandle(nullptr), nullptr);
  // On screen the child covers (110, 110) to (160, 150), within the first area; the second starts
  // at 120 and cuts it off.
  EXPECT_TRUE(rk::isComponentInsideArea(child, {100, 100, 200, 150}));
  EXPECT_FALSE(rk::isComponentInsideArea(child, {120, 120, 200, 150}));

  // A component that has the keyboard focus is in the foreground window; one that was
  // never put on the desktop is not.
  window.toFront(true);
  child.grabKeyboardFocus();
  pump(200);
  // Asserted first, because the foreground checks mean nothing if the window system did not grant
  // the focus.
  ASSERT_TRUE(child.hasKeyboardFocus(true));
  EXPECT_TRUE(rk::isInForegroundWindow(child));
  EXPECT_TRUE(rk::isInForegroundWindow(window));
  EXPECT_FALSE(rk::isInForegroundWindow(other));
  const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
  ASSERT_NE(display, nullptr);
  EXPECT_DOUBLE_EQ(rk::getMainDisplayScale(), display->scale);
  window.removeFromDesktop();
}

TEST_F(OnDisplay, animatedBoundsReachTheirTarget) {
  juce::Component c;
  c.setBounds(0, 0, 10, 10);
  juce::ComponentAnimator animator;
  rk::setBoundsAnimated(c, {50, 60, 20, 30}, true, &animator, 50, false, 1.0, 1.0);
  // The destination is known as soon as the move starts, while the bounds follow only as messages
  // are pumped.
  EXPECT_EQ(animator.getComponentDestination(&c), juce::Rectangle<int>(50, 60, 20, 30));
  // Bounded at 50 rounds of 20 ms, so an animation that never ends fails the check below instead
  // of hanging the test.
  for (int i = 0; i < 50 && animator.isAnimating(&c); ++i) pump(20);
  EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(50, 60, 20, 30));
  // Without animation a running move is cancelled where it stands and the bounds set.
  rk::setBoundsAnimated(c, {0, 0, 5, 5}, true, &animator, 5000, false, 1.0, 1.0);
  rk::setBoundsAnimated(c, {1, 2, 3, 4}, false, &animator, 0, false, 1.0, 1.0);
  EXPECT_FALSE(animator.isAnimating(&c));
  EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(1, 2, 3, 4));
}

}  // namespace
