#pragma once
// What the project tests share: the plug-in's state with a factory preset, file bytes, a
// work thread that counts the device's callbacks, the wait for more of them, and what
// the device gets while the engine is silenced.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/posix_file.h"
#include "standalone/engine/audio_host.h"
#include "standalone/engine/tarnhost.h"

namespace projecttest {

// The plug-in's state chunk: a factory preset and its controls, as text and one NUL.
inline std::string presetState(const char* shape, const char* level) {
  std::string s = std::string("V 1\nReportLatency 1\nPreset \"Core\" \"Drums/Kick Punch\"\nShape ") + shape +
                  "\nBlend 0.5\nLevel " + level +
                  "\nInput 0.75\nInputLock 0\nTunerFreq 440\nFilters { \nSearchText \"\"\n}\nActiveBrowser 0\n";
  s.push_back('\0');
  return s;
}

inline std::string fileBytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(os::readWholeFile(path, bytes)) << path;
  return bytes;
}

// The engine's work in the device callback, counted.
class CountingWork : public TarnWorkThread {
 public:
  using TarnWorkThread::TarnWorkThread;
  bool run(float** outputs, float** inputs, int inputCount, int frames, int channelCount,
           OutputMask enabledOutputs) override {
    callbacks.fetch_add(1);
    return TarnWorkThread::run(outputs, inputs, inputCount, frames, channelCount, enabledOutputs);
  }
  std::atomic<long> callbacks{0};
};

// True once `more` further callbacks came (the dummy driver is paced: a generous limit).
inline bool waitForCallbacks(const CountingWork& work, long more) {
  const long start = work.callbacks.load();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (work.callbacks.load() < start + more && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return work.callbacks.load() >= start + more;
}

// True when a block of the host's callback gives the device silence although the
// engine's buffers hold a loud block (as they do after the last block the engine ran).
inline bool deviceGetsSilence(AudioHost* audio) {
  constexpr int kFrames = 256;
  for (int i = 0; i < 2; ++i) std::fill(audio->getOutputBuffers()[i], audio->getOutputBuffers()[i] + kFrames, 0.5f);
  std::vector<float> left(kFrames, 1.0f), right(kFrames, 1.0f);
  float* device[] = {left.data(), right.data()};
  audio->streamCallback(nullptr, device, kFrames);
  auto silent = [](const std::vector<float>& c) { return std::all_of(c.begin(), c.end(), [](float v) { return v == 0.0f; }); };
  return silent(left) && silent(right);
}

}  // namespace projecttest
