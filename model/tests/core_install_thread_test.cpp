// A preset installed while the audio thread plays reaches it at the start of a block,
// handed over without the engine lock: the block never waits for the installing thread,
// nor for a tempo, song position or tuner switch from another thread. Without audio an
// install swaps the preset in itself. Either way the replaced preset is freed only once no
// reader holds it.
// Also built under ThreadSanitizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "model/core.h"
#include "model/engine_bridge.h"
#include "model/engine_commands.h"
#include "model/tests/preset_test_support.h"

namespace {

constexpr int kBlock = 256;
constexpr auto kHang = std::chrono::seconds(30);

void play(Core& core, std::vector<float>& l, std::vector<float>& r) {
  float* ch[2] = {l.data(), r.data()};
  Core::process(&core, ch, 2, 2, static_cast<int>(l.size()), 0);
}

// Plays blocks of a quiet tone on a thread of its own until stopped, as a host's audio
// thread does. Holding the lock, it keeps the engine lock also between its blocks, so that
// another thread taking it would wait until the audio stops; otherwise it takes the lock
// itself before each block (the block takes it again) and counts the blocks that found it
// taken.
class AudioThread {
 public:
  AudioThread(Core& core, bool holdLock) : core_(core) {
    thread_ = std::thread([this, holdLock] {
      std::vector<float> l(kBlock), r(kBlock);
      if (holdLock) core_.getLock().enter();
      for (int b = 0; !stop_.load(); ++b) {
        for (int i = 0; i < kBlock; ++i) l[i] = r[i] = 0.1f * static_cast<float>(std::sin(0.05 * (b * kBlock + i)));
        if (!holdLock && !core_.getLock().tryEnter()) {
          waited_.fetch_add(1);
          core_.getLock().enter();
        }
        play(core_, l, r);
        if (!holdLock) core_.getLock().exit();
        blocks_.fetch_add(1);
      }
      if (holdLock) core_.getLock().exit();
    });
    while (blocks_.load() == 0) std::this_thread::yield();
  }
  ~AudioThread() { stop(); }
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  int blocks() const { return blocks_.load(); }
  int waited() const { return waited_.load(); }

 private:
  Core& core_;
  std::atomic<bool> stop_{false};
  std::atomic<int> blocks_{0};
  std::atomic<int> waited_{0};
  std::thread thread_;
};

// A preset that tells when it is freed.
class WatchedPreset : public Preset {
 public:
  explicit WatchedPreset(std::atomic<bool>& freed) : freed_(freed) {}
  ~WatchedPreset() override { freed_.store(true); }

 private:
  std::atomic<bool>& freed_;
};

std::unique_ptr<Preset> presetWith(const char* id) {
  return presettest::read(presettest::document({id, "TA_HARBECK_EQ2"}));
}

}  // namespace

TEST(CoreInstall, whileAudioPlaysTheBlockNeverWaitsForTheInstallingThread) {
  for (const bool holdLock : {true, false}) {
    SCOPED_TRACE(holdLock ? "the audio thread holds the lock throughout" : "the lock is free between blocks");
    Core core;
    core.prepare(48000.0, kBlock, 2, 2, nullptr);
    AudioThread audio(core, holdLock);
    std::atomic<int> installed{0};
    auto host = std::async(std::launch::async, [&] {
      for (int i = 0; i < 20; ++i) {
        std::unique_ptr<Preset> next = presetWith(i % 2 ? "TA_HARBECK_CASTRELL" : "TA_SAMPLE_PLAYER");
        const Preset* p = next.get();
        if (core.install(std::move(next), false) && core.getPreset() == p) installed.fetch_add(1);
        // The transport and the tuner, from a thread other than the audio thread.
        core.setTempo(100.0f + static_cast<float>(i));
        engineCommand(&core, bridge::kSongPosition, 0, 0.25f * static_cast<float>(i), nullptr);
        core.setTunerActive(i % 2 == 0);
      }
    });
    const bool done = host.wait_for(kHang) == std::future_status::ready;
    audio.stop();  // lets a host thread that waits for the lock go on
    host.get();
    EXPECT_TRUE(done) << "the installing thread waited for the lock the blocks hold";
    EXPECT_EQ(installed.load(), 20) << "each install returns with its preset current";
    EXPECT_EQ(audio.waited(), 0) << "blocks that found the lock taken";
  }
}

TEST(CoreInstall, withoutAudioAnInstallSwapsThePresetInItself) {
  enum class Before { kNothingPlayed, kPlayedOnThisThread, kPlayedOnAStoppedThread };
  for (const Before before : {Before::kNothingPlayed, Before::kPlayedOnThisThread, Before::kPlayedOnAStoppedThread}) {
    SCOPED_TRACE(static_cast<int>(before));
    Core core;
    core.prepare(48000.0, kBlock, 2, 2, nullptr);
    std::vector<float> l(kBlock, 0.1f), r(kBlock, -0.1f);
    if (before == Before::kPlayedOnThisThread) play(core, l, r);
    if (before == Before::kPlayedOnAStoppedThread) std::thread([&] { play(core, l, r); }).join();
    std::atomic<bool> freed{false};
    ASSERT_TRUE(core.install(std::make_unique<WatchedPreset>(freed), false));
    auto host = std::async(std::launch::async, [&] { return core.install(presetWith("TA_HARBECK_CASTRELL"), false); });
    ASSERT_EQ(host.wait_for(kHang), std::future_status::ready) << "the install waits for a block that never comes";
    EXPECT_TRUE(host.get());
    EXPECT_EQ(core.getPreset()->getEffect(0, 0)->getId(), "TA_HARBECK_CASTRELL");
    EXPECT_TRUE(freed.load()) << "the replaced preset";
    play(core, l, r);
    EXPECT_TRUE(std::isfinite(l[kBlock - 1]));
  }
}

TEST(CoreInstall, theReplacedPresetIsFreedOnlyOnceNoReaderHoldsIt) {
  for (const bool audioPlays : {true, false}) {
    SCOPED_TRACE(audioPlays ? "audio plays" : "no audio");
    Core core;
    core.prepare(48000.0, kBlock, 2, 2, nullptr);
    std::atomic<bool> freed{false};
    ASSERT_TRUE(core.install(std::make_unique<WatchedPreset>(freed), false));
    std::unique_ptr<AudioThread> audio = audioPlays ? std::make_unique<AudioThread>(core, false) : nullptr;
    std::promise<void> holding, letGo;
    std::thread reader([&] {
      const Core::LivePreset live = core.live();  // an editor reading the meters
      holding.set_value();
      letGo.get_future().wait();
      (void)live->getMeter(0);
    });
    holding.get_future().wait();
    std::unique_ptr<Preset> next = presetWith("TA_HARBECK_CASTRELL");
    const Preset* p = next.get();
    auto host = std::async(std::launch::async, [&] { return core.install(std::move(next), false); });
    while (core.getPreset() != p) std::this_thread::yield();  // swapped in
    EXPECT_NE(host.wait_for(std::chrono::milliseconds(50)), std::future_status::ready) << "returned under a reader";
    EXPECT_FALSE(freed.load()) << "freed under a reader";
    letGo.set_value();
    reader.join();
    ASSERT_EQ(host.wait_for(kHang), std::future_status::ready);
    EXPECT_TRUE(host.get());
    EXPECT_TRUE(freed.load()) << "freed once the reader let go";
  }
}

// A tempo the host sends after an install took the tempo, while the new preset waits for
// a block, reaches the new preset (its engine's tempo-synced oscillators tell).
TEST(CoreInstall, aTempoSentWhileThePresetWaitsForTheBlockReachesIt) {
  Core core;
  core.prepare(48000.0, kBlock, 2, 2, nullptr);
  std::vector<float> l(kBlock, 0.0f), r(kBlock, 0.0f);
  play(core, l, r);  // audio runs on this thread
  auto host = std::async(std::launch::async, [&] { return core.install(presetWith("TA_HARBECK_CASTRELL"), false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the install took 120
  core.setTempo(60.0f);
  while (host.wait_for(std::chrono::seconds(0)) != std::future_status::ready) play(core, l, r);
  ASSERT_TRUE(host.get());
  play(core, l, r);  // a tempo still posted (the install swapped the preset in itself) arrives
  EXPECT_EQ(core.getPreset()->getEngine()->lfo(0).tempo, 60.0f);
}
