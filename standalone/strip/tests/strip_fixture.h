/*
 * Opens a channel strip without a native window and drives it the way a host and a user would.
 * Mouse and wheel input goes to the frame and keys go to the strip, whose requests end up in the
 * handler as short texts that tests compare in order. Time comes from `now`, which the strip reads
 * through the clock given at creation, so timed behaviour needs both a new `now` and an idle.
 * `strip` and `frame` are usable from the end of SetUp until TearDown destroys the strip.
 */
#pragma once
// A channel strip opened offscreen on a recording handler, with a clock the test turns
// and helpers that send the frame the events a user's mouse and keyboard would.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standalone/strip/channel_strip_editor.h"

// Records requests without carrying them out: after "add 0" there is still no slot until the test
// calls addSlot, as the host would.
struct RecordingHandler : VelmorChannelStripHandler {
  std::vector<std::string> calls;
  double tempo = 0.0;
  // Negative at the start, so a gain that was never reported cannot be mistaken for silence.
  float masterGain = -1.0f, clickGain = -1.0f;
  int numerator = 0, denominator = 0;
  float peakLeft = 0.0f, peakRight = 0.0f;
  int peakReads = 0, peakResets = 0;

  void addEffect(int i) override { calls.push_back("add " + std::to_string(i)); }
  void removeEffect(int i) override { calls.push_back("remove " + std::to_string(i)); }
  void setBypass(int i, bool b) override { calls.push_back("bypass " + std::to_string(i) + (b ? " on" : " off")); }
  void showEffect(int i) override { calls.push_back("show " + std::to_string(i)); }
  void moveEffect(int from, int to) override { calls.push_back("move " + std::to_string(from) + " " + std::to_string(to)); }
  void setTempo(double bpm) override {
    tempo = bpm;
    // Only the name goes into the list; the number stays in its field, where a test can compare it
    // with a tolerance.
    calls.push_back("tempo");
  }
  void setMetronomeOn(bool on) override { calls.push_back(on ? "metronome on" : "metronome off"); }
  void setMetronomeVolume(float g) override {
    clickGain = g;
    calls.push_back("click");
  }
  void setTimeSignature(int n, int d) override {
    numerator = n;
    denominator = d;
    calls.push_back("signature " + std::to_string(n) + "/" + std::to_string(d));
  }
  void setMasterVolume(float g) override {
    masterGain = g;
    calls.push_back("master");
  }
  void setMute(bool m) override { calls.push_back(m ? "mute on" : "mute off"); }
  float getPeakLeft() override {
    // Counted but kept out of `calls`, so meter updates do not upset tests that compare the whole
    // list.
    ++peakReads;
    return peakLeft;
  }
  float getPeakRight() override {
    ++peakReads;
    return peakRight;
  }
  void resetPeakLeft() override {
    ++peakResets;
    // A reset empties the peak, so a test has to set it again before each update that should see a
    // level.
    peakLeft = 0.0f;
  }
  void resetPeakRight() override {
    ++peakResets;
    peakRight = 0.0f;
  }
  bool called(const std::string& call) const {
    // Compares whole texts: "mute" does not find "mute on".
    for (const auto& c : calls)
      if (c == call) return true;
    return false;
  }
};

struct OffscreenParent : ChannelStripParent {
  int width = 0, height = 0;
  void* nativeWindow() override { return nullptr; }
  void setClientSize(int w, int h) override {
    width = w;
    height = h;
  }
};

class StripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock captures the fixture, not a copy of `now`, so later changes to `now` reach the
    // strip.
    handler.createChannelStrip(parent, [this] { return now; });
    strip = handler.getChannelStripEditor();
    // A fatal failure in SetUp keeps the test body from running, so no test uses a null strip or
    // frame.
    ASSERT_NE(strip, nullptr);
    frame = strip->getFrame();
    ASSERT_NE(frame, nullptr);
    idle();
    // Drops whatever opening and the first idle reported; each test starts with an empty list.
    handler.calls.clear();
  }
  // Destroys the strip while the handler, the parent and the clock it was given still exist.
  void TearDown() override { handler.destroyChannelStrip(); }

  // Lets the frame run at the current time, then `ms` later.
  void idle() { strip->idle(); }
  // One jump and one idle: nothing runs at the times in between, so a test that wants a halfway
  // state advances in two steps.
  void advance(uint32_t ms) {
    now += ms;
    idle();
  }
  void press(VSTGUI::CCoord x, VSTGUI::CCoord y, VSTGUI::CButtonState buttons = VSTGUI::kLButton) {
    VSTGUI::CPoint p(x, y);
    frame->onMouseDown(p, buttons);
  }
  void release(VSTGUI::CCoord x, VSTGUI::CCoord y, VSTGUI::CButtonState buttons = VSTGUI::kLButton) {
    VSTGUI::CPoint p(x, y);
    frame->onMouseUp(p, buttons);
  }
  // Without buttons this is a hover; a drag has to pass kLButton.
  void move(VSTGUI::CCoord x, VSTGUI::CCoord y, VSTGUI::CButtonState buttons = 0) {
    VSTGUI::CPoint p(x, y);
    frame->onMouseMoved(p, buttons);
  }
  void click(VSTGUI::CCoord x, VSTGUI::CCoord y, VSTGUI::CButtonState buttons = VSTGUI::kLButton) {
    press(x, y, buttons);
    release(x, y, buttons);
  }
  bool wheel(VSTGUI::CCoord x, VSTGUI::CCoord y, float distance, VSTGUI::CButtonState buttons = 0,
             VSTGUI::CMouseWheelAxis axis = VSTGUI::kMouseWheelAxisY) {
    return frame->onWheel(VSTGUI::CPoint(x, y), axis, distance, buttons);
  }
  void key(int character, uint8_t virtualKey = 0) { strip->onKeyDown(character, virtualKey, 0); }
  void type(const std::string& text) {
    // The cast keeps characters above 127 from becoming negative key codes.
    for (char c : text) key(static_cast<unsigned char>(c));
  }
  void clearText() {
    // More presses than a level such as "-36.0" has characters; the surplus falls on an empty
    // field.
    for (int i = 0; i < 12; ++i) key(0, VSTGUI::VKEY_BACK);
  }
  // Centre of a view in frame coordinates.
  static VSTGUI::CPoint centre(const VSTGUI::CView* v) {
    // The view's size is in its parent's coordinates, which is what localToFrame starts from.
    const VSTGUI::CRect& r = v->getViewSize();
    VSTGUI::CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return v->localToFrame(p);
  }
  void clickView(const VSTGUI::CView* v, VSTGUI::CButtonState buttons = VSTGUI::kLButton) {
    const VSTGUI::CPoint p = centre(v);
    click(p.x, p.y, buttons);
  }

  uint32_t now = 1000;
  RecordingHandler handler;
  OffscreenParent parent;
  VelmorChannelStripEditor* strip = nullptr;
  VSTGUI::CFrame* frame = nullptr;
};
