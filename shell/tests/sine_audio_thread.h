#pragma once
// A host's audio thread for the thread tests.

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "shell/velmor_plug.h"

namespace plugtest {

// An audio thread that plays a sine through the plug-in block after block, as fast as it
// can, and checks the output stays finite.
class SineAudioThread {
 public:
  explicit SineAudioThread(VelmorPlug& p, double hz = 220.0) : hz_(hz), rate_(p.getSampleRate()), thread_([this, &p] { run(p); }) {}
  ~SineAudioThread() { stop(); }
  void stop() {
    done_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // Returns once the audio thread has played `count` more blocks.
  void waitBlocks(long count) const {
    const long until = blocks_.load() + count;
    while (blocks_.load() < until && !done_.load()) std::this_thread::yield();
  }
  bool finite() const { return finite_.load(); }

 private:
  void run(VelmorPlug& p) {
    std::vector<float> l(kBlock), r(kBlock);
    float* io[] = {l.data(), r.data()};
    double phase = 0.0;
    while (!done_.load()) {
      for (int k = 0; k < kBlock; ++k) {
        l[static_cast<size_t>(k)] = r[static_cast<size_t>(k)] = 0.25f * static_cast<float>(std::sin(phase));
        phase += 2.0 * 3.14159265358979 * hz_ / rate_;
      }
      p.processReplacing(io, io, kBlock);
      for (int k = 0; k < kBlock; ++k)
        if (!std::isfinite(l[static_cast<size_t>(k)]) || !std::isfinite(r[static_cast<size_t>(k)])) finite_.store(false);
      blocks_.fetch_add(1);
    }
  }
  static constexpr int kBlock = 256;
  double hz_;
  double rate_;
  std::atomic<bool> done_{false};
  std::atomic<long> blocks_{0};
  std::atomic<bool> finite_{true};
  std::thread thread_;
};

}  // namespace plugtest
