#pragma once
// The VST 2 editor on top of the toolkit: the host's editor calls (rectangle, open with
// the host's window, idle, close, keys, wheel, knob mode) and the frame's requests for
// the host's automation gestures, which reach the host only for the plug-in's own
// parameter indices. `Base` is the SDK editor class it extends (AEffEditor or one
// derived from it).

#include <utility>

#include "platform/vst/audio_effect.h"
#include "platform/vstgui/frame.h"

template <class Base>
class AEffGUIEditorT : public Base, public VSTGUI::VSTGUIEditorInterface {
 public:
  template <class... Args>
  explicit AEffGUIEditorT(Args&&... args) : Base(std::forward<Args>(args)...) {}

  bool getRect(ERect** out) override {
    *out = &rect;
    return true;
  }
  bool open(void* systemWindow) override {
    Base::open(systemWindow);
    auto* fx = dynamic_cast<AudioEffectX*>(this->getEffect());
    char routesKeys[] = "sendVstKeysToEditor";
    keysFromHost_ = fx && fx->canHostDo(routesKeys) == 1;
    return true;
  }
  bool keysFromHost() const override { return keysFromHost_; }
  void close() override { this->systemWindow_ = nullptr; }
  void idle() override {
    if (inIdle_ || !frame) return;
    inIdle_ = true;
    frame->idle();
    inIdle_ = false;
  }
  bool onKeyDown(VstKeyCode& keyCode) override { return frame && frame->onKeyDown(keyCode) == 1; }
  bool onKeyUp(VstKeyCode& keyCode) override { return frame && frame->onKeyUp(keyCode) == 1; }
  bool onWheel(float distance) override { return frame && frame->onWheel(frame->getLastPointer(), distance, 0); }
  bool setKnobMode(VstInt32) override { return true; }

  virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
  virtual void draw(ERect* /*rect*/) {}

  void doIdleStuff() override { idle(); }
  bool beginEdit(int32_t index) override {
    AudioEffectX* fx = ownParameter(index);
    return fx && fx->beginEdit(index);
  }
  bool endEdit(int32_t index) override {
    AudioEffectX* fx = ownParameter(index);
    return fx && fx->endEdit(index);
  }

  VSTGUI::CFrame* getFrame() const { return frame; }
  void* getSystemWindow() const { return this->systemWindow_; }

 protected:
  ERect rect{0, 0, 0, 0};

 private:
  // Controls carry tags beyond the parameters; only real parameters are host gestures.
  AudioEffectX* ownParameter(int32_t index) {
    auto* fx = dynamic_cast<AudioEffectX*>(this->getEffect());
    return fx && index >= 0 && index < fx->getAeffect()->numParams ? fx : nullptr;
  }
  bool inIdle_ = false;
  bool keysFromHost_ = false;
};

using AEffGUIEditor = AEffGUIEditorT<AEffEditor>;
