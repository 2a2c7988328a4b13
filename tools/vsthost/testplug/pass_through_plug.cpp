// A minimal plug-in on the maker's base: stereo pass-through with four stored
// parameters. It exercises the base and our VST 2 layer in real hosts, and its
// processing shows the shell's own overhead per block.

#include <cstring>
#include <new>

#include "shell/dkh.h"

namespace {

constexpr VstInt32 kParams = 4;
constexpr const char* kParamNames[kParams] = {"Shape1", "Shape2", "Output", "Input"};
constexpr float kDefaults[kParams] = {0.5f, 0.5f, 0.75f, 0.75f};

class PassThroughPlug : public Dkh {
 public:
  explicit PassThroughPlug(audioMasterCallback master) : Dkh(master, 1, kParams) {
    std::memcpy(values_, kDefaults, sizeof(values_));
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    isSynth(false);
    setUniqueID(vstFourCC("VmTp"));
    cEffect.version = 1;
  }

  void setParameter(VstInt32 index, float value) override {
    if (index >= 0 && index < kParams) values_[index] = value;
  }
  float getParameter(VstInt32 index) override { return index >= 0 && index < kParams ? values_[index] : 0.0f; }
  void getParameterName(VstInt32 index, char* text) override {
    vst_strncpy(text, index >= 0 && index < kParams ? kParamNames[index] : "", kVstMaxParamStrLen);
  }
  void getParameterDisplay(VstInt32 index, char* text) override {
    if (index >= 0 && index < kParams) {
      float2string(values_[index], text, kVstMaxParamStrLen);
    } else {
      *text = 0;
    }
  }
  bool getEffectName(char* text) override {
    vst_strncpy(text, "Velmor Test Pass", kVstMaxEffectNameLen);
    return true;
  }
  VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
  VstInt32 getNumOutputChannels() override { return cEffect.numOutputs; }
  VstInt32 getNumInputChannels() override { return cEffect.numInputs; }
  void resume() override {
    Dkh::resume();
    GoActive();
  }
  void processAudio(float** inputs, float** outputs, VstInt32 frames) override {
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c) {
      if (inputs[c] != outputs[c]) std::memcpy(outputs[c], inputs[c], sizeof(float) * static_cast<size_t>(frames));
    }
  }

 private:
  float values_[kParams];
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback master) {
  if (!master || master(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  auto* plug = new (std::nothrow) PassThroughPlug(master);
  return plug ? plug->getAeffect() : nullptr;
}

// The older hosts' name of the same entry; an asm label because C++ reserves `main`.
extern "C" __attribute__((visibility("default"))) AEffect* velmorMainEntry(audioMasterCallback master)
    __asm__("main") __attribute__((alias("VSTPluginMain")));
