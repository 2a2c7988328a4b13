// Cabinet impulse response: silence until an impulse arrives, length classes, the
// half-rate path above 48 kHz, the level, and bad raw data.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "effects/amp_drive/cabinet_ir.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

// A decaying noise burst of n samples, like a short cabinet recording.
std::vector<float> cabinetLike(int n, uint32_t seed = 7) {
  auto x = testsupport::noise(n, 0.5f, seed);
  for (int i = 0; i < n; ++i) x[i] *= std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(n));
  return x;
}

std::unique_ptr<CabinetIrEffect> make(float fs, int channels, const std::vector<float>& ir) {
  auto fx = std::make_unique<CabinetIrEffect>();
  fx->setSampleRate(fs, channels, channels);
  if (!ir.empty()) fx->setRawData(0, ir.data(), static_cast<int32_t>(ir.size()));
  return fx;
}

TEST(CabinetIr, silentUntilAnImpulseArrives) {
  auto fx = make(44100.0f, 2, {});
  const auto x = testsupport::noise(4096);
  std::vector<float> yl, yr;
  amptest::runStereo(*fx, x, x, yl, yr);
  EXPECT_EQ(testsupport::peak(yl), 0.0);
  EXPECT_EQ(testsupport::peak(yr), 0.0);
  // Raw data for another index, an empty block, a negative count and a null pointer
  // leave it silent.
  const auto ir = cabinetLike(1000);
  fx->setRawData(1, ir.data(), 1000);
  fx->setRawData(0, ir.data(), 0);
  fx->setRawData(0, ir.data(), -5);
  fx->setRawData(0, nullptr, 1000);
  EXPECT_FALSE(fx->loaded());
  amptest::runStereo(*fx, x, x, yl, yr);
  EXPECT_EQ(testsupport::peak(yl), 0.0);
}

TEST(CabinetIr, picksTheSmallestLengthClassThatHoldsTheImpulse) {
  const struct {
    int count, length;
  } cases[] = {{1, 2048}, {2048, 2048}, {2049, 4096}, {3000, 4096}, {8192, 8192},
               {8193, 16384}, {16384, 16384}, {20000, 16384}};
  for (const auto& c : cases) {
    auto fx = make(44100.0f, 1, cabinetLike(c.count));
    EXPECT_EQ(fx->currentLength(), c.length) << c.count << " samples";
  }
}

// At 44.1 kHz the impulse response of the effect is the impulse itself (to float
// rounding of the FFT convolution, 1e-5), cut at 16384 samples.
TEST(CabinetIr, convolvesWithTheImpulseAtTheStoredRate) {
  for (int n : {3000, 16384, 20000}) {
    const auto ir = cabinetLike(n);
    auto fx = make(44100.0f, 1, ir);
    const auto y = amptest::run(*fx, 1, testsupport::impulse(20480));
    for (int i = 0; i < 20480; ++i) {
      const float expected = i < n && i < 16384 ? ir[i] : 0.0f;
      ASSERT_NEAR(y[i], expected, 1e-5f) << n << "-sample impulse, sample " << i;
    }
  }
}

// An impulse whose taps (resampled to the running rate) all fall in the first partition
// stage runs that stage alone, and sounds as the whole layout does: against the same
// impulse with one far tap added (which takes the whole layout), up to where that tap
// arrives; at the stored rate both give the impulse itself.
TEST(CabinetIr, impulseWithinTheFirstStageRunsThatStageAlone) {
  const struct {
    float fs;
    int taps;  // of a 2048-word impulse, like the factory's unit impulse
  } cases[] = {{44100.0f, 1}, {44100.0f, 100}, {48000.0f, 1}, {48000.0f, 90}, {96000.0f, 1}};
  for (const auto& c : cases) {
    std::vector<float> ir(2048, 0.0f);
    const auto head = cabinetLike(c.taps, 3);
    std::copy(head.begin(), head.end(), ir.begin());
    if (c.taps == 1) ir[0] = 1.0f;
    auto shortFx = make(c.fs, 1, ir);
    ir[1800] = 1e-3f;
    auto longFx = make(c.fs, 1, ir);
    EXPECT_TRUE(shortFx->shortPath()) << c.fs << " Hz, " << c.taps << " taps";
    EXPECT_FALSE(longFx->shortPath()) << c.fs << " Hz, " << c.taps << " taps";
    const auto input = testsupport::noise(4096, 0.5f, 11);
    const auto a = amptest::run(*shortFx, 1, input), b = amptest::run(*longFx, 1, input);
    const int upTo = static_cast<int>(1800.0f * c.fs / 44100.0f) - 64;
    for (int i = 0; i < upTo; ++i) ASSERT_NEAR(a[i], b[i], 1e-6f) << c.fs << " Hz, sample " << i;
    if (c.fs == 44100.0f) {
      ir[1800] = 0.0f;
      auto fresh = make(c.fs, 1, ir);
      const auto y = amptest::run(*fresh, 1, testsupport::impulse(2048));
      for (int i = 0; i < 2048; ++i) ASSERT_NEAR(y[i], ir[i], 1e-5f) << "sample " << i;
    }
  }
}

// Reloading within the class keeps the pair and takes the new impulse.
TEST(CabinetIr, reloadingTheSameClassTakesTheNewImpulse) {
  auto fx = make(44100.0f, 1, cabinetLike(3000, 1));
  const auto second = cabinetLike(3500, 2);
  fx->setRawData(0, second.data(), 3500);
  EXPECT_EQ(fx->currentLength(), 4096);
  const auto y = amptest::run(*fx, 1, testsupport::impulse(4096));
  for (int i = 0; i < 3500; ++i) ASSERT_NEAR(y[i], second[i], 1e-5f) << "sample " << i;
}

// The stored impulse is taken as recorded at 44.1 kHz: a click at sample 441 (10 ms)
// appears 10 ms late at every rate, through the half-rate path above 48 kHz. Below
// 27 kHz the resampler would need more stored samples than the buffer holds: it reads
// zeros beyond it.
TEST(CabinetIr, resamplesToTheRunningRateAndRunsAtHalfRateAbove48k) {
  std::vector<float> click(16384, 0.0f);
  click[441] = 1.0f;
  click[16000] = 0.5f;  // beyond the class length at low rates: never read past the buffer
  const struct {
    float fs;
    bool half;
  } cases[] = {{22050.0f, false}, {44100.0f, false}, {48000.0f, false},
               {88200.0f, true},  {96000.0f, true},  {192000.0f, true}};
  for (const auto& c : cases) {
    auto fx = make(c.fs, 1, click);
    EXPECT_EQ(fx->halfRate(), c.half) << c.fs;
    const int len = static_cast<int>(c.fs * 0.05f) / 16 * 16;
    const auto y = amptest::run(*fx, 1, testsupport::impulse(len));
    // The half-rate path (half-band decimator and interpolator) adds about 6.5 samples.
    const double expected = 0.01 * c.fs + (c.half ? 6.5 : 0.0);
    EXPECT_NEAR(testsupport::argMaxAbs(y), expected, 1.5) << c.fs << " Hz";
    for (float v : y) ASSERT_TRUE(std::isfinite(v));
  }
}

// The cabinet sounds at the same level at every rate: its response, measured at a few
// frequencies from its impulse response, against the stored impulse at 44.1 kHz (taps
// resampled without their gain would be 0.74 dB louder at 48 and 96 kHz). The impulse
// fits its class at these rates (its class is chosen by the stored length).
TEST(CabinetIr, keepsItsResponseAtEveryRate) {
  const auto stored = cabinetLike(3000, 5);
  for (float fs : {48000.0f, 88200.0f, 96000.0f}) {
    auto fx = make(fs, 1, stored);
    const auto y = amptest::run(*fx, 1, testsupport::impulse(static_cast<int>(fs * 0.2f) / 16 * 16));
    for (double hz : {100.0, 300.0, 1000.0, 3000.0})
      EXPECT_NEAR(testsupport::magnitudeDbAt(y, hz, fs), testsupport::magnitudeDbAt(stored, hz, 44100.0), 0.25)
          << fs << " Hz rate, at " << hz << " Hz";
  }
}

// Only "Level" scales the output: +-20 dB give 20 dB more or less of the same signal.
TEST(CabinetIr, levelScalesTheConvolvedOutput) {
  const auto ir = cabinetLike(2000);
  const auto x = testsupport::noise(8192);
  auto ref = make(48000.0f, 1, ir);
  const double base = testsupport::rmsDb(amptest::run(*ref, 1, x));
  for (float db : {-20.0f, -6.0f, 0.0f, 20.0f}) {
    auto fx = make(48000.0f, 1, ir);
    fx->setParameter(1, db, 0);
    EXPECT_NEAR(testsupport::rmsDb(amptest::run(*fx, 1, x)) - base, db, 1e-3) << db << " dB";
  }
  // "Imp Size" converts but changes nothing.
  auto fx = make(48000.0f, 1, ir);
  EXPECT_FLOAT_EQ(fx->setParameter(0, 2.0f, 0), 1.0f);
  EXPECT_EQ(fx->currentLength(), 2048);
  EXPECT_NEAR(testsupport::rmsDb(amptest::run(*fx, 1, x)) - base, 0.0, 1e-6);
}

TEST(CabinetIr, nonFiniteImpulseSamplesBecomeSilence) {
  auto ir = cabinetLike(1000);
  ir[10] = NAN;
  ir[20] = INFINITY;
  auto fx = make(44100.0f, 1, ir);
  const auto y = amptest::run(*fx, 1, testsupport::noise(4096));
  for (float v : y) ASSERT_TRUE(std::isfinite(v));
}

// Impulses of changing classes arrive from another thread while audio runs: the audio
// path never allocates, stays finite, and ends on the last impulse.
TEST(CabinetIr, impulseArrivingWhileAudioRunsIsSwappedAtAFrameBoundary) {
  auto fx = make(48000.0f, 2, cabinetLike(1000));
  std::atomic<bool> stop{false};
  std::atomic<bool> bad{false};
  std::atomic<size_t> allocations{0};
  std::thread audio([&] {
    AlignedBlock16 in[2], out[2];
    uint32_t s = 1;
    testsupport::AllocationScope scope;
    while (!stop.load()) {
      for (auto& b : in)
        for (int i = 0; i < kFrameSize; ++i) b[i] = static_cast<float>((s = s * 1664525u + 1013904223u) >> 9) * 1e-7f - 0.5f;
      fx->process(out, in, 0);
      for (auto& b : out)
        for (int i = 0; i < kFrameSize; ++i)
          if (!std::isfinite(b[i])) bad = true;
    }
    allocations = scope.count();
  });
  for (int round = 0; round < 20; ++round) {
    const auto ir = cabinetLike(round % 2 ? 9000 : 1500, round + 3);
    fx->setRawData(0, ir.data(), static_cast<int32_t>(ir.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto last = cabinetLike(5000, 99);
  fx->setRawData(0, last.data(), 5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  audio.join();
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(allocations.load(), 0u);
  EXPECT_EQ(fx->currentLength(), 8192);
  fx->reset();
  const auto y = amptest::run(*fx, 1, testsupport::impulse(8192));
  auto fresh = make(48000.0f, 1, last);
  const auto expected = amptest::run(*fresh, 1, testsupport::impulse(8192));
  for (int i = 0; i < 8192; ++i) ASSERT_NEAR(y[i], expected[i], 1e-6f) << "sample " << i;
}

TEST(CabinetIr, createdByItsTypeCodeWithItsInterfaceFacts) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeCabinetIr));
  ASSERT_NE(dynamic_cast<CabinetIrEffect*>(fx.get()), nullptr);
  DspEffectInfo info;
  ASSERT_NE(fx->getInfo(&info), 0);
  EXPECT_EQ(info.paramCount, 2);
  EXPECT_EQ(info.group, 0);
  EXPECT_EQ(info.latency, 3);
  EXPECT_STREQ(info.params[0].name, "Imp Size");
  EXPECT_STREQ(info.params[1].name, "Level");
  EXPECT_EQ(dspParamTable(kTypeCabinetIr), CabinetIrEffect::kParams);
}

TEST(CabinetIr, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] {
              auto* fx = new CabinetIrEffect();
              const auto ir = cabinetLike(6000);
              fx->setRawData(0, ir.data(), 6000);
              return fx;
            }),
            "");
}

}  // namespace
