// Preset switches rendered as a listener meets them: an audio thread plays a sine
// through one factory preset and records the output while a host thread switches to
// another by state chunk (a host's preset, undo or A/B recall) or as the window does.
// The switch fades: no step from one sample to the next beyond kJumpFactor times the
// largest of either preset's own playing, and no run of exact zeros longer than the new
// engine's latency.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "shell/tests/preset_plug_fixture.h"

using namespace presettest;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr double kJumpFactor = 2.5;
constexpr size_t kMaxRecorded = 120 * 44100;

// Plays a 220 Hz sine block after block (a little slower than the CPU allows) and keeps
// the left output.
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

 private:
  void run(VelmorPlug& p) {
    std::vector<float> l(kBlock), r(kBlock);
    float* io[] = {l.data(), r.data()};
    double phase = 0.0;
    while (!done_.load() && out_.size() + kBlock <= kMaxRecorded) {
      for (int k = 0; k < kBlock; ++k) {
        l[static_cast<size_t>(k)] = r[static_cast<size_t>(k)] = 0.25f * static_cast<float>(std::sin(phase));
        phase += 2.0 * 3.14159265358979 * 220.0 / kRate;
      }
      p.processReplacing(io, io, kBlock);
      out_.insert(out_.end(), l.begin(), l.end());
      count_.store(out_.size());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::vector<float> out_;
  std::atomic<size_t> count_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

double largestStep(const std::vector<float>& x, size_t from, size_t to) {
  double m = 0.0;
  for (size_t k = std::max<size_t>(from, 1); k < to; ++k) m = std::max(m, std::fabs(static_cast<double>(x[k]) - x[k - 1]));
  return m;
}

size_t longestZeroRun(const std::vector<float>& x, size_t from, size_t to) {
  size_t longest = 0, run = 0;
  for (size_t k = from; k < to; ++k) {
    run = x[k] == 0.0f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

class SwitchRender : public PresetPlugTest {};

TEST_F(SwitchRender, aSwitchByStateChunkOrFromTheWindowWhileAudioRunsFadesWithoutClickOrLongSilence) {
  installFactoryPack();
  struct Case {
    const char* name;
    bool byChunk;
    const char* from;
    const char* to;
  };
  const Case cases[] = {{"state chunk", true, "Keyboards/String Ensemble", "Bass/Solid Bass"},
                        {"window", false, "Bass/Solid Bass", "Keyboards/String Ensemble"},
                        {"state chunk to the same preset", true, "Guitars/Clean Solid State", "Guitars/Clean Solid State"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VelmorPlug& p = make(kRate);
    p.resume();
    p.loadPreset(entry(kFactoryPackId, c.from), false);
    ASSERT_TRUE(p.getEngineHasPreset());
    Recorder audio(p);
    const size_t settled = 22050;
    audio.waitFor(settled);
    const size_t before = audio.recorded();
    if (c.byChunk) {
      std::string chunk = "V 1\nReportLatency 1\nPreset \"" + std::string(kFactoryPackId) + "\" \"" + c.to + "\"\nLevel 0.75\n";
      EXPECT_EQ(p.setChunk(chunk.data(), static_cast<VstInt32>(chunk.size() + 1), false), 1);
    } else {
      p.switchPreset([&] { p.loadPreset(entry(kFactoryPackId, c.to), true); });
    }
    const size_t after = audio.recorded();
    audio.waitFor(after + 22050);
    audio.stop();
    ASSERT_EQ(p.getCurrentPreset(), entry(kFactoryPackId, c.to));
    const std::vector<float>& y = audio.output();
    ASSERT_GE(y.size(), after + 22050) << "the recording filled up";
    // Each preset's own playing, away from the switch (the new one once its fade-in is over).
    const double own = std::max(largestStep(y, before - 11025, before), largestStep(y, y.size() - 8820, y.size()));
    const double step = largestStep(y, before, y.size());
    EXPECT_LE(step, kJumpFactor * own) << "the largest step around the switch";
    const size_t zeros = longestZeroRun(y, before, y.size());
    EXPECT_LE(zeros, static_cast<size_t>(p.getReportedLatency())) << "the silence between the presets";
    std::printf("%s: largest step %.4f against %.4f of the presets' own, %zu zeros, latency %d\n", c.name, step,
                own, zeros, p.getReportedLatency());
  }
}

}  // namespace
