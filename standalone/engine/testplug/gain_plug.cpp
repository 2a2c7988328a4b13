// A plain gain plug-in on our VST 2 base for the engine's tests: two inputs and two
// outputs, or one output in the single-output build (GAIN_PLUG_OUTPUTS=1). Gain is
// parameter 0 times 2 (0.5 = unity).
//
// The tests drive its host side through effVendorSpecific with index 'test':
//   value 'send' (index2 in ptr as VstIntPtr*: {message}, opt): at the next block it sends
//     'harb' <message> with opt to the host from inside its processing;
//   value 'time' (ptr = VstTimeInfo*): copies the time information of its last block;
//   value 'size' (opt = width, ptr as int* height): asks the host to resize its editor;
//   value 'edit' (opt 1/0): begin or end an edit gesture;
//   value 'keys' (ptr = VstKeyCode*): the last key its editor was given;
//   value 'thrw': its next block throws a standard exception after writing 0.5 everywhere.
// Its editor takes every key.

#include <atomic>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/vst/audio_effect.h"

#ifndef GAIN_PLUG_OUTPUTS
#define GAIN_PLUG_OUTPUTS 2
#endif

namespace {

constexpr VstInt32 fourCC(const char (&c)[5]) {
  return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
                               static_cast<uint32_t>(static_cast<unsigned char>(c[3])));
}

// Keeps the last key it was given and takes every key.
class KeyEditor : public AEffEditor {
 public:
  using AEffEditor::AEffEditor;
  bool onKeyDown(VstKeyCode& key) override {
    last = key;
    return true;
  }
  VstKeyCode last{0, 0, 0};
};

class GainPlug : public AudioEffectX {
 public:
  explicit GainPlug(audioMasterCallback master) : AudioEffectX(master, 1, 1) {
    keys_ = new KeyEditor(this);
    setEditor(keys_);
    setNumInputs(2);
    setNumOutputs(GAIN_PLUG_OUTPUTS);
    canProcessReplacing(true);
    setUniqueID(fourCC("VmGn"));
  }

  void setParameter(VstInt32 index, float value) override {
    if (index == 0) gain_.store(value);
  }
  float getParameter(VstInt32 index) override { return index == 0 ? gain_.load() : 0.0f; }
  bool getEffectName(char* text) override {
    std::strcpy(text, "Velmor Test Gain");
    return true;
  }

  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override {
    if (index != fourCC("test")) return 0;
    if (value == fourCC("send")) {
      pendingOpt_.store(opt);
      pendingMessage_.store(static_cast<VstInt32>(reinterpret_cast<VstIntPtr>(ptr)));
      return 1;
    }
    if (value == fourCC("time") && ptr) {
      std::memcpy(ptr, &lastTime_, sizeof(VstTimeInfo));
      return 1;
    }
    if (value == fourCC("size")) {
      return audioMaster(&cEffect, audioMasterSizeWindow, static_cast<VstInt32>(opt),
                         reinterpret_cast<VstIntPtr>(ptr), nullptr, 0.0f);
    }
    if (value == fourCC("thrw")) {
      throwNext_.store(true);
      return 1;
    }
    if (value == fourCC("keys") && ptr) {
      std::memcpy(ptr, &keys_->last, sizeof(VstKeyCode));
      return 1;
    }
    if (value == fourCC("edit")) {
      return opt != 0.0f ? beginEdit(0) : endEdit(0);
    }
    return 0;
  }

  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
    const VstInt32 message = pendingMessage_.exchange(0);
    if (message != 0) {
      audioMaster(&cEffect, audioMasterVendorSpecific, fourCC("harb"), message, nullptr, pendingOpt_.load());
    }
    if (VstTimeInfo* t = getTimeInfo(0x600)) lastTime_ = *t;
    if (throwNext_.exchange(false)) {
      for (VstInt32 c = 0; c < GAIN_PLUG_OUTPUTS; ++c) std::fill(outputs[c], outputs[c] + frames, 0.5f);
      throw std::runtime_error("gain stage failed");
    }
    const float g = gain_.load() * 2.0f;
    for (VstInt32 c = 0; c < GAIN_PLUG_OUTPUTS; ++c) {
      const float* in = inputs[c];
      float* out = outputs[c];
      for (VstInt32 i = 0; i < frames; ++i) out[i] = in[i] * g;
    }
  }

 private:
  KeyEditor* keys_;
  std::atomic<float> gain_{0.5f};
  std::atomic<VstInt32> pendingMessage_{0};
  std::atomic<float> pendingOpt_{0.0f};
  std::atomic<bool> throwNext_{false};
  VstTimeInfo lastTime_{};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
  if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  auto* plug = new GainPlug(audioMaster);
  return plug->getAeffect();
}

extern "C" __attribute__((visibility("default"))) AEffect* gainPlugMainEntry(audioMasterCallback audioMaster)
    __asm__("main") __attribute__((alias("VSTPluginMain")));
