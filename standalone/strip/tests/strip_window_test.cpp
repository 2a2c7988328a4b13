// The channel strip in a real X11 window: the handler puts the strip into a host window,
// which takes the strip's fixed size; a screenshot of the window is saved (for a person
// to look at) and probed; XTest mouse, wheel and key input reaches the handler. Needs a
// display (run under xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "standalone/strip/tests/strip_fixture.h"
#include "tests/support/x11_atoms.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

struct HostWindow : ChannelStripParent {
  Display* display;
  Window window;
  HostWindow(Display* d, Window w) : display(d), window(w) {}
  void* nativeWindow() override { return reinterpret_cast<void*>(window); }
  void setClientSize(int width, int height) override {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
  }
};

struct Rgb {
  int r, g, b;
};

class StripWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // One connection stays open for the whole program, so that the server does not reset
    // between two tests (a reset refuses connections for a moment).
    if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "no X display";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTest";
    screen = DefaultScreen(display);
    host = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 100, 100, 0, BlackPixel(display, screen),
                               BlackPixel(display, screen));
    XMapWindow(display, host);
    XSync(display, False);
    parent = std::make_unique<HostWindow>(display, host);
    handler.createChannelStrip(*parent, [this] { return now; });
    strip = handler.getChannelStripEditor();
    pump();
  }
  void TearDown() override {
    if (!display) return;
    handler.destroyChannelStrip();
    parent.reset();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
  }
  void pump(int rounds = 15) {
    XSync(display, False);
    for (int i = 0; i < rounds; ++i) {
      strip->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
  }
  void moveTo(int x, int y) {
    XTestFakeMotionEvent(display, screen, x, y, 0);
    XSync(display, False);
    pump(3);
  }
  void clickAt(int x, int y, unsigned button = 1) {
    moveTo(x, y);
    XTestFakeButtonEvent(display, button, True, 0);
    XTestFakeButtonEvent(display, button, False, 0);
    pump();
  }
  void keyTap(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    pump(4);
  }
  // Waits long enough that the next click is not a double click.
  void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(350)); }
  Rgb pixel(int x, int y) {
    XImage* image = XGetImage(display, host, x, y, 1, 1, AllPlanes, ZPixmap);
    EXPECT_NE(image, nullptr);
    if (!image) return {0, 0, 0};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
  }
  bool anyLightPixel(int y, int x0, int x1, int threshold) {
    for (int x = x0; x < x1; ++x)
      if (pixel(x, y).g > threshold) return true;
    return false;
  }
  void saveScreenshot(const std::string& name) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, host, &attributes);
    XImage* image = XGetImage(display, host, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    juce::Image shot(juce::Image::RGB, attributes.width, attributes.height, false, juce::SoftwareImageType());
    for (int y = 0; y < attributes.height; ++y)
      for (int x = 0; x < attributes.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        shot.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(p >> 16), static_cast<juce::uint8>(p >> 8),
                                           static_cast<juce::uint8>(p)));
      }
    XDestroyImage(image);
    const char* folder = std::getenv("VELMOR_SCREENSHOT_DIR");
    const juce::File file = juce::File(juce::String(folder ? folder : ::testing::TempDir())).getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    ASSERT_TRUE(out.openedOk() && png.writeImageToStream(shot, out)) << file.getFullPathName();
    std::printf("screenshot: %s\n", file.getFullPathName().toRawUTF8());
  }

  Display* display = nullptr;
  int screen = 0;
  Window host = 0;
  std::unique_ptr<HostWindow> parent;
  RecordingHandler handler;
  VelmorChannelStripEditor* strip = nullptr;
  uint32_t now = 100000;
};

TEST_F(StripWindow, holdsTheStripAtItsSizeAndShowsSlotsAddButtonAndMaster) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, host, &attributes);
  EXPECT_EQ(attributes.width, 406);
  EXPECT_EQ(attributes.height, 351);
  strip->addSlot(0);
  strip->addSlot(1);
  strip->addSlot(2);
  strip->setSlotPresetName(0, "Vocal Air");
  strip->setSlotBypass(1, true);
  strip->setTempo(128.0);
  strip->setTimeSignature(6, 8);
  strip->activate();
  handler.peakLeft = 1.0f;
  handler.peakRight = 0.25f;
  now += 60;
  pump();
  saveScreenshot("channel_strip.png");

  // Slot list: two active (amber) plates and a bypassed (grey) one, above the labels.
  for (int i : {0, 2}) {
    const Rgb c = pixel(49 + 120, 96 + 50 * i + 3);
    EXPECT_GT(c.r, 170) << "slot " << i;
    EXPECT_LT(c.b, 130) << "slot " << i;
  }
  const Rgb off = pixel(49 + 120, 96 + 50 + 3);
  EXPECT_LT(std::abs(off.r - off.b), 40) << "the bypassed slot is grey";
  EXPECT_TRUE(anyLightPixel(104 + 14, 12, 40, 100)) << "slot 0's remove button";
  EXPECT_FALSE(anyLightPixel(104 + 150 + 14, 12, 40, 100)) << "no remove button beside the empty row 3";
  // The add button stands in row 3: its caption is there, row 4 is empty.
  EXPECT_TRUE(anyLightPixel(96 + 150 + 21, 110, 240, 120));
  EXPECT_FALSE(anyLightPixel(96 + 200 + 21, 110, 240, 120));
  // Master: the fader's cap at 0 dB (its accent line), the amber value box, the lit meter.
  const Rgb cap = pixel(354, 122 + 144 - 44 - 75 + 22);
  EXPECT_GT(cap.r, 200);
  EXPECT_GT(cap.g, 130);
  const Rgb box = pixel(323, 304);
  EXPECT_GT(box.r, 180);
  EXPECT_LT(box.b, 100);
  // The meters' bars stand in their images' rows 10..99: the top segment is at y 144.
  const Rgb meterTop = pixel(369, 134 + 10);
  EXPECT_GT(meterTop.r, 180) << "full scale lights the meter's red top";
  const Rgb rightTop = pixel(379, 134 + 10);
  EXPECT_LT(rightTop.r, 100) << "the right channel at -12 dB does not";
}

TEST_F(StripWindow, mouseWheelAndKeysReachTheHandler) {
  strip->addSlot(0);
  strip->addSlot(1);
  strip->addSlot(2);
  pump();
  int x = 0, y = 0;
  {
    Window child;
    XTranslateCoordinates(display, host, RootWindow(display, screen), 0, 0, &x, &y, &child);
  }
  // The add button in row 3, the remove button of slot 2.
  clickAt(x + 170, y + 96 + 150 + 21);
  EXPECT_TRUE(handler.called("add 3"));
  settle();
  clickAt(x + 26, y + 104 + 100 + 14);
  EXPECT_TRUE(handler.called("remove 2"));
  settle();
  // The time signature: a click pops the menu up under its display, a click on "7/8"
  // (the tenth row of 18 pixels) chooses it.
  clickAt(x + 231, y + 43);
  pump();
  saveScreenshot("channel_strip_signature_menu.png");
  clickAt(x + 240, y + 52 + 9 * 18 + 9);
  EXPECT_TRUE(handler.called("signature 7/8"));
  EXPECT_EQ(std::string(strip->getTimeSignatureText()), "7\xE2\x80\x8A/\xE2\x80\x8A" "8");
  settle();
  // Mute.
  clickAt(x + 374, y + 311);
  EXPECT_TRUE(handler.called("mute on"));
  settle();
  // The wheel over the tempo display: one notch up, one beat.
  moveTo(x + 286, y + 43);
  XTestFakeButtonEvent(display, 4, True, 0);
  XTestFakeButtonEvent(display, 4, False, 0);
  pump();
  EXPECT_DOUBLE_EQ(handler.tempo, 121.0);
  // A click shows the tap button; two taps 500 ms apart on the test's clock: 120 BPM.
  clickAt(x + 286, y + 43);
  ASSERT_TRUE(strip->getTapButton()->isVisible());
  settle();
  now = 200000;
  clickAt(x + 174, y + 46);
  settle();
  now = 200500;
  clickAt(x + 174, y + 46);
  EXPECT_DOUBLE_EQ(handler.tempo, 120.0);
  settle();
  pump();
  saveScreenshot("channel_strip_tempo.png");
  // A double click on the display opens the text; the keyboard types a tempo.
  clickAt(x + 300, y + 100);  // away first: the slider goes
  EXPECT_FALSE(strip->getTempoSlider()->isVisible());
  settle();
  moveTo(x + 286, y + 43);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  pump();
  ASSERT_TRUE(strip->getTempoEdit()->isEditing());
  for (int i = 0; i < 4; ++i) keyTap(XK_BackSpace);
  keyTap(XK_9);
  keyTap(XK_8);
  keyTap(XK_period);
  keyTap(XK_5);
  keyTap(XK_Return);
  EXPECT_DOUBLE_EQ(handler.tempo, 98.5);
  EXPECT_STREQ(strip->getTempoEdit()->getText(), "99");
  settle();
  // Dragging slot 0 down one row by its grip: the others slide, the drop moves.
  moveTo(x + 59, y + 116);
  XTestFakeButtonEvent(display, 1, True, 0);
  pump(3);
  for (int step = 1; step <= 6; ++step) {
    XTestFakeMotionEvent(display, screen, x + 59, y + 116 + 10 * step + (step == 6 ? 2 : 0), 0);
    pump(2);
  }
  now += 300;
  pump();
  EXPECT_EQ(strip->getSlotView(1)->getViewSize().top, 96) << "slot 1 slid up into row 0";
  XTestFakeButtonEvent(display, 1, False, 0);
  pump();
  EXPECT_TRUE(handler.called("move 0 1"));
}

TEST_F(StripWindow, masterBoxAndClickKnobTakeWheelControlClickAndDrags) {
  int x = 0, y = 0;
  {
    Window child;
    XTranslateCoordinates(display, host, RootWindow(display, screen), 0, 0, &x, &y, &child);
  }
  // One wheel notch over the dB box: 1 dB, the fader follows.
  moveTo(x + 339, y + 310);
  XTestFakeButtonEvent(display, 4, True, 0);
  XTestFakeButtonEvent(display, 4, False, 0);
  pump();
  EXPECT_NEAR(20.0f * std::log10(handler.masterGain), 1.0f, 1e-4f);
  EXPECT_NEAR(strip->getMasterFader()->getValue(), 0.75f + 1.0f / 48.0f, 1e-6f);
  // Control and a click: back to 0 dB.
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  XTestFakeKeyEvent(display, control, True, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  XTestFakeKeyEvent(display, control, False, 0);
  pump();
  EXPECT_NEAR(handler.masterGain, 1.0f, 1e-6f);
  settle();
  // Pressing the click knob shows its level 12 pixels above it; the knob follows the
  // pointer: up raises the click, down lowers it, 200 pixels over its 48 dB (the toolkit's
  // drag range), without a jump at the press.
  moveTo(x + 375, y + 56);
  XTestFakeButtonEvent(display, 1, True, 0);
  pump(3);
  ASSERT_NE(strip->getFloater(), nullptr);
  EXPECT_EQ(strip->getFloaterPoint(), VSTGUI::CPoint(375, 14));
  auto dragTo = [&](int toY) {
    for (int step = 1; step <= 4; ++step) {
      XTestFakeMotionEvent(display, screen, x + 375, y + 56 + (toY - 56) * step / 4, 0);
      pump(2);
    }
  };
  auto clickDb = [&] { return 20.0f * std::log10(handler.clickGain); };
  dragTo(16);
  EXPECT_NEAR(strip->getClickKnob()->getValue(), 0.75f + 40.0f / 200.0f, 0.006f) << "40 pixels up";
  EXPECT_NEAR(clickDb(), 9.6f, 0.3f);
  dragTo(96);
  EXPECT_NEAR(strip->getClickKnob()->getValue(), 0.75f - 40.0f / 200.0f, 0.006f) << "40 pixels below the press";
  EXPECT_NEAR(clickDb(), -9.6f, 0.3f);
  pump();
  saveScreenshot("channel_strip_click_knob.png");
  XTestFakeButtonEvent(display, 1, False, 0);
  pump();
  now += 700;
  pump();
  EXPECT_EQ(strip->getFloater(), nullptr) << "gone 600 ms after the last change";
}

}  // namespace
