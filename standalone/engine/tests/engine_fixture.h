#pragma once
// Shared pieces of the engine's tests: real plug-in libraries loaded into the engine's
// slots through the VST 2 ABI, a frame that records what the engine tells it, and blocks
// of audio run through `tarnhost::process`.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vst/vst_host.h"
#include "standalone/engine/host_globals.h"
#include "standalone/engine/tarnhost.h"

namespace enginetest {

// One plug-in instance created with the engine's host callback and opened as the
// standalone opens it (rate, block size 2048, resume).
class LoadedPlug {
 public:
  explicit LoadedPlug(const std::string& path) {
    std::string error;
    library_ = VstLibrary::load(path, &error);
    EXPECT_TRUE(library_) << error;
    if (!library_) return;
    effect_ = library_->entry()(&tarnhost::HostCallback);
    EXPECT_NE(effect_, nullptr);
    if (!effect_) return;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, currentSampleRate());
    dispatch(effSetBlockSize, 0, 2048);
    dispatch(effMainsChanged, 0, 1);
  }
  ~LoadedPlug() {
    if (effect_) {
      dispatch(effMainsChanged, 0, 0);
      dispatch(effClose);
    }
  }
  LoadedPlug(const LoadedPlug&) = delete;
  LoadedPlug& operator=(const LoadedPlug&) = delete;

  AEffect* effect() const { return effect_; }
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  void setGain(float linear) { effect_->setParameter(effect_, 0, linear / 2.0f); }
  // Makes the test plug-in send 'harb' <message> from inside its next block.
  void sendFromProcess(VstInt32 message, float opt) {
    dispatch(effVendorSpecific, tarnFourCC("test"), tarnFourCC("send"),
             reinterpret_cast<void*>(static_cast<VstIntPtr>(message)), opt);
  }
  VstTimeInfo lastTimeInfo() {
    VstTimeInfo t{};
    dispatch(effVendorSpecific, tarnFourCC("test"), tarnFourCC("time"), &t);
    return t;
  }

 private:
  std::unique_ptr<VstLibrary> library_;
  AEffect* effect_ = nullptr;
};

struct FrameCall {
  std::string what;
  int a = 0, b = 0, c = 0;
  VstInt32 index = 0;
  VstIntPtr value = 0;
  std::string text = {};
  float opt = 0.0f;
};

class RecordingFrame : public HostFrameInterface {
 public:
  void onPlugVendorMessage(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                           float opt) override {
    FrameCall c{"vendor", opcode};
    c.index = index;
    c.value = value;
    c.opt = opt;
    if (ptr && index == tarnFourCC("harb") && value == tarnFourCC("pres")) c.text = static_cast<const char*>(ptr);
    calls.push_back(c);
  }
  void onMetronomeSwitched(bool on) override { calls.push_back(FrameCall{"metronome", on ? 1 : 0}); }
  void sizeWindow(int index, int width, int height) override {
    calls.push_back(FrameCall{"size", index, width, height});
  }
  void showAudioSettings(int page) override { calls.push_back(FrameCall{"audio", page}); }
  bool onUiThread() const override { return uiThread; }
  void postToUiThread(std::function<void()> task) override { posted.push_back(std::move(task)); }

  void runPosted() {
    auto tasks = std::move(posted);
    posted.clear();
    for (auto& t : tasks) t();
  }
  int count(const std::string& what) const {
    int n = 0;
    for (const auto& c : calls) n += c.what == what;
    return n;
  }

  bool uiThread = true;
  std::vector<FrameCall> calls;
  std::vector<std::function<void()>> posted;
};

// Engine output buffers: 32 channels of 4096 floats, and a stereo device input.
struct Blocks {
  static constexpr int kLength = 4096;
  std::vector<std::vector<float>> out = std::vector<std::vector<float>>(32, std::vector<float>(kLength, 0.0f));
  std::vector<float*> outPtrs;
  std::vector<std::vector<float>> in = std::vector<std::vector<float>>(2, std::vector<float>(kLength, 0.0f));
  std::vector<float*> inPtrs;
  Blocks() {
    for (auto& o : out) outPtrs.push_back(o.data());
    for (auto& i : in) inPtrs.push_back(i.data());
  }
  void fillInput(float left, float right) {
    std::fill(in[0].begin(), in[0].end(), left);
    std::fill(in[1].begin(), in[1].end(), right);
  }
  void clearOutputs(float value = 0.0f) {
    for (auto& o : out) std::fill(o.begin(), o.end(), value);
  }
  // One block through the engine, with the stereo input (or none) and the outputs the
  // audio host enables by default unless others are named.
  void run(tarnhost& host, int frames, OutputMask outputs = kFirstTwoOutputs) {
    host.process(outPtrs.data(), inPtrs.data(), static_cast<int>(inPtrs.size()), frames, outputs);
  }
  void runWithoutInput(tarnhost& host, int frames) {
    host.process(outPtrs.data(), nullptr, 0, frames, kFirstTwoOutputs);
  }
};

// Global values back at their start, and clicks from the folder beside the test program.
class EngineGlobals {
 public:
  EngineGlobals() {
    setCurrentSampleRate(44100.0f);
    setApplicationName("");
    setProgramFolder("");
  }
  ~EngineGlobals() {
    setCurrentSampleRate(44100.0f);
    setApplicationName("");
    setProgramFolder("");
  }
};

}  // namespace enginetest
