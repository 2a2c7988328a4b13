// Preset changes made on a host thread while an audio thread plays a tone through the
// plug-in block after block: by state chunk (a host's preset, undo or A/B recall) and as
// the window does. The audio thread takes the new engine at a block boundary and
// crossfades: no click, no silence, and its blocks allocate nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell/tests/preset_plug_fixture.h"
#include "shell/tests/switch_render.h"
#include "tests/support/alloc_counter.h"

using namespace presettest;
using namespace switchtest;

namespace {

constexpr size_t kMaxRecorded = 120 * 44100;

// Plays the tone block after block (a little slower than the CPU allows) and keeps the
// left output and the allocations of its blocks.
class Recorder {
 public:
  explicit Recorder(VelmorPlug& p) {
    out_.reserve(kMaxRecorded);
    thread_ = std::thread([this, &p] { run(p); });
  }
  ~Recorder() { stop(); }
  void stop() {
    done_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  size_t recorded() const { return count_.load(); }
  void waitFor(size_t samples) const {
    while (count_.load() < samples && !done_.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const std::vector<float>& output() const { return out_; }
  size_t allocations() const { return allocations_.load(); }

 private:
  void run(VelmorPlug& p) {
    std::vector<float> l(kBlock), r(kBlock);
    float* io[] = {l.data(), r.data()};
    while (!done_.load() && out_.size() + kBlock <= kMaxRecorded) {
      for (int k = 0; k < kBlock; ++k) l[static_cast<size_t>(k)] = r[static_cast<size_t>(k)] = tone(out_.size() + k);
      {
        testsupport::AllocationScope scope;
        p.processReplacing(io, io, kBlock);
        allocations_.fetch_add(scope.count());
      }
      out_.insert(out_.end(), l.begin(), l.end());
      count_.store(out_.size());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::vector<float> out_;
  std::atomic<size_t> count_{0};
  std::atomic<size_t> allocations_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class SwitchRender : public PresetPlugTest {};

TEST_F(SwitchRender, aChangeFromAnotherThreadWhileAudioRunsCrossfades) {
  installFactoryPack();
  for (bool byChunk : {true, false})
    for (const Change& c : kChanges) {
      SCOPED_TRACE(std::string(byChunk ? "state chunk, " : "window, ") + c.name);
      VelmorPlug& p = make(kRate);
      p.resume();
      p.loadPreset(entry(kFactoryPackId, c.from), false);
      ASSERT_TRUE(p.getEngineHasPreset());
      Recorder audio(p);
      audio.waitFor(static_cast<size_t>(kRate / 2));
      const size_t before = audio.recorded();
      if (byChunk) {
        const std::string chunk = chunkSelecting(c.to);
        EXPECT_EQ(p.setChunk(const_cast<char*>(chunk.data()), static_cast<VstInt32>(chunk.size() + 1), false), 1);
      } else {
        p.switchPreset([&] { p.loadPreset(entry(kFactoryPackId, c.to), true); });
      }
      audio.waitFor(audio.recorded() + static_cast<size_t>(1.5f * kRate));
      audio.stop();
      ASSERT_EQ(p.getCurrentPreset(), entry(kFactoryPackId, c.to));
      // The change lands at the first block the audio thread starts after it.
      const Measures m = measure(audio.output(), before);
      expectNoClick(m);
      EXPECT_EQ(audio.allocations(), 0u) << "the audio thread allocated";
      std::printf("%s, %s: step %.4f (own %.4f), high band %.1f dB (own %.1f), silence %.1f ms\n",
                  byChunk ? "state chunk" : "window", c.name, m.step, m.ownStep, m.hfDb, m.ownHfDb,
                  1000.0 * m.silenceSeconds);
    }
}

}  // namespace
