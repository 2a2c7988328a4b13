#pragma once
// The two interfaces through which the product frame and the channel strip meet: the
// frame implements the handler (every user action on the strip becomes one of its
// calls) and owns the strip's editor; the strip implements VelmorChannelStrip, through
// which the frame pushes its state into the views.

#include <cstdint>
#include <functional>

class VelmorChannelStripEditor;
class VelmorChannelStrip;

// The window the strip is put into: its native handle (an X11 window id, none for an
// offscreen strip) and a way to give its client area the strip's size.
class ChannelStripParent {
 public:
  virtual ~ChannelStripParent() = default;
  virtual void* nativeWindow() = 0;
  virtual void setClientSize(int width, int height) = 0;
  // True when the window's owner takes the keys typed in it and hands them on through the
  // strip's onKeyDown (its shortcuts around them); the strip then leaves keys to it.
  virtual bool handsKeysOn() const { return false; }
};

class VelmorChannelStripHandler {
 public:
  VelmorChannelStripHandler() = default;
  VelmorChannelStripHandler(const VelmorChannelStripHandler&) = delete;
  VelmorChannelStripHandler& operator=(const VelmorChannelStripHandler&) = delete;
  virtual ~VelmorChannelStripHandler();

  virtual void addEffect(int index) = 0;
  virtual void removeEffect(int index) = 0;
  virtual void setBypass(int index, bool bypassed) = 0;
  virtual void showEffect(int index) = 0;
  virtual void moveEffect(int from, int to) = 0;
  virtual void setTempo(double bpm) = 0;
  virtual void setMetronomeOn(bool on) = 0;
  virtual void setMetronomeVolume(float gain) = 0;
  virtual void setTimeSignature(int numerator, int denominator) = 0;
  virtual void setMasterVolume(float gain) = 0;
  virtual void setMute(bool mute) = 0;
  virtual float getPeakLeft() = 0;
  virtual float getPeakRight() = 0;
  virtual void resetPeakLeft() = 0;
  virtual void resetPeakRight() = 0;

  // Makes the strip's editor, opens it in the parent's window and sizes that window to it.
  // `ticks` replaces the views' millisecond clock (tests); none: the steady clock.
  void createChannelStrip(ChannelStripParent& parent, std::function<uint32_t()> ticks = {});
  VelmorChannelStrip* getChannelStrip();
  VelmorChannelStripEditor* getChannelStripEditor() const { return editor; }
  void destroyChannelStrip();

 protected:
  VelmorChannelStripEditor* editor = nullptr;
};

class VelmorChannelStrip {
 public:
  virtual ~VelmorChannelStrip() = default;
  // True when a view took the key.
  virtual bool onKeyDown(int character, uint8_t virtualKey, uint8_t modifiers) = 0;
  virtual void activate() = 0;
  virtual void deactivate() = 0;
  virtual void setSlotPresetName(int index, const char* name) = 0;
  virtual const char* getSlotPresetName(int index) = 0;
  virtual void addSlot(int index) = 0;
  virtual void removeSlot(int index) = 0;
  virtual void setSlotBypass(int index, bool bypassed) = 0;
  virtual void setTempo(double bpm) = 0;
  virtual void setMetronome(bool on) = 0;
  virtual void setMetronomeVolume(float gain) = 0;
  virtual void setTimeSignature(int numerator, int denominator) = 0;
  virtual void setMasterVolume(float gain) = 0;
  virtual void setMute(bool mute) = 0;
  virtual void setKnobMode(int mode) = 0;
};
