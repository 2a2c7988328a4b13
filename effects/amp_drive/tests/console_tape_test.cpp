// Console emulator, tape machine and their chain: interface facts, the tolerance spread
// between channels, crosstalk, bus mode, the tolerance shelf at low host rates, the tape's
// hum and hiss, wow delay and meter offset, and the chain's routing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/amp_drive/console_emulator.h"
#include "effects/amp_drive/console_tape.h"
#include "effects/amp_drive/tape_machine.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"

namespace {

// Default rate of both sine() and prepared(). A test that runs audio at another rate has to pass
// that rate to both, or the tone lands at a different frequency from the one it names.
constexpr float kFs = 48000.0f;

struct Stereo {
  std::vector<float> left, right;
};

// Runs `frames` frames of (left, right) through fx; a mono run uses left only.
Stereo runPair(DspEffect& fx, int channels, const std::vector<float>& l, const std::vector<float>& r) {
  // Both input channels are filled even for a mono run, but the second output is read only when
  // channels is 2; the mono result's right side is plain zeros.
  AlignedBlock16 in[2], out[2];
  Stereo y{std::vector<float>(l.size()), std::vector<float>(l.size())};
  // The loop takes whole frames, so l.size() must be a multiple of kFrameSize and r at least as
  // long as l; a partial last frame would index past the vectors.
  for (size_t f = 0; f * kFrameSize < l.size(); ++f) {
    for (int i = 0; i < kFrameSize; ++i) {
      in[0][i] = l[f * kFrameSize + i];
      in[1][i] = r[f * kFrameSize + i];
    }
    fx.process(out, in, 0);
    for (int i = 0; i < kFrameSize; ++i) {
      y.left[f * kFrameSize + i] = out[0][i];
      y.right[f * kFrameSize + i] = channels == 2 ? out[1][i] : 0.0f;
    }
  }
  return y;
}

// The length is given in frames, not samples, which keeps every signal built here a whole number
// of frames, as runPair needs.
std::vector<float> sine(float hz, float amplitude, int frames, float fs = kFs) {
  std::vector<float> x(static_cast<size_t>(frames) * kFrameSize);
  for (size_t n = 0; n < x.size(); ++n) x[n] = amplitude * std::sin(6.2831853f * hz * n / fs);
  return x;
}

// Largest absolute sample difference. A result of exactly 0 means that the compared samples are
// equal, and `from` leaves out the start while filters and detectors settle. b must be at least as
// long as a.
double maxDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0) {
  double d = 0.0;
  for (size_t n = from; n < a.size(); ++n) d = std::max(d, static_cast<double>(std::fabs(a[n] - b[n])));
  return d;
}

// Hands back the concrete type, not a DspEffect, because the tests set and read fields such as
// crosstalkAmount, toleranceShelf and meters directly.
template <class Fx>
std::unique_ptr<Fx> prepared(int channels, float fs = kFs) {
  auto fx = std::make_unique<Fx>();
  fx->setSampleRate(fs, channels, channels);
  fx->reset();
  return fx;
}

TEST(ConsoleTape, interfaceFactsByTypeCode) {
  amptest::expectInterfaceFacts({kTypeConsoleEmulator, 10, 1, 0});
  amptest::expectInterfaceFacts({kTypeTapeMachine, 10, 1, 0});
  std::unique_ptr<DspEffect> c(dspCreateEffect(kTypeConsoleEmulator));
  EXPECT_NE(dynamic_cast<ConsoleEmulatorEffect*>(c.get()), nullptr);
  std::unique_ptr<DspEffect> t(dspCreateEffect(kTypeTapeMachine));
  EXPECT_NE(dynamic_cast<TapeSimulator2Effect*>(t.get()), nullptr);
  DspEffectInfo info;
  // The same info struct is filled twice, so the console's names must be checked before the tape's
  // call overwrites them.
  c->getInfo(&info);
  EXPECT_STREQ(info.params[9].name, "Fondo scala meter");
  t->getInfo(&info);
  EXPECT_STREQ(info.params[1].name, "Play Back Level");

  ConsoleTapeEffect chain;
  DspEffectInfo ci;
  chain.getInfo(&ci);
  EXPECT_EQ(ci.paramCount, 20);
  EXPECT_EQ(ci.group, 1);
  EXPECT_EQ(ci.latency, 0);
  // The chain's last index reaches the oversampling switch of its tape. The reported latency then
  // goes from 0 to 4 samples, the same delay that the oversampled tape test measures on real
  // audio.
  chain.setParameter(19, 1.0f, 0);
  DspEffectInfo co;
  chain.getInfo(&co);
  EXPECT_EQ(co.latency, 4);
  EXPECT_EQ(chain.tape.oversample, 1);
}

TEST(ConsoleTape, indicesOutsideTheTablesChangeNothing) {
  ConsoleEmulatorEffect console;
  TapeSimulator2Effect tape;
  ConsoleTapeEffect chain;
  // 10 is the first index past the ten-entry tables of the single effects. In the chain it is a
  // valid index, so the chain gets its own list, starting at 20.
  for (int index : {-1, 10, 20, 1000}) {
    EXPECT_EQ(console.setParameter(index, 1.0f, 0), 0.0f);
    EXPECT_EQ(console.setParameterNormalised(index, 1.0f, 0), 0.0f);
    EXPECT_EQ(tape.setParameter(index, 1.0f, 0), 0.0f);
    EXPECT_EQ(tape.setParameterNormalised(index, 1.0f, 0), 0.0f);
  }
  for (int index : {-1, 20, 1000}) EXPECT_EQ(chain.setParameter(index, 1.0f, 0), 0.0f);
  // Each rejected call carried the value 1, so a write that reached either of these fields would
  // show.
  EXPECT_EQ(console.model, 0);
  EXPECT_EQ(tape.speed, 0);
}

TEST(ConsoleTape, channelCountsAreClampedToTwo) {
  ConsoleEmulatorEffect console;
  TapeSimulator2Effect tape;
  console.setSampleRate(kFs, 8, 8);
  tape.setSampleRate(kFs, 8, 8);
  EXPECT_EQ(console.channels, 2);
  EXPECT_EQ(tape.channels, 2);
  // The lower end of the clamp: zero channels become one.
  console.setSampleRate(kFs, 0, 0);
  EXPECT_EQ(console.channels, 1);
}

// Identical inputs: the tolerance rows of the two channels differ, so the outputs do.
TEST(ConsoleEmulator, toleranceMakesIdenticalChannelsDiffer) {
  const auto x = sine(1000.0f, 0.5f, 400);
  for (int model = 0; model < 3; ++model) {
    auto on = prepared<ConsoleEmulatorEffect>(2);
    on->setParameter(0, static_cast<float>(model), 0);
    on->crosstalkAmount = 0.0f;  // isolate the tolerance
    const Stereo a = runPair(*on, 2, x, x);
    // Compares only the last 2400 of 6400 samples, so the difference comes from the running sound
    // and not from the start-up transient.
    EXPECT_GT(maxDifference(a.left, a.right, 4000), 1e-4) << "model " << model;

    auto off = prepared<ConsoleEmulatorEffect>(2);
    off->setParameter(0, static_cast<float>(model), 0);
    // With index 3 at 0 both channels must go through the same arithmetic, so equality is exact
    // and holds from the first sample.
    off->setParameter(3, 0.0f, 0);
    off->crosstalkAmount = 0.0f;
    const Stereo b = runPair(*off, 2, x, x);
    EXPECT_EQ(maxDifference(b.left, b.right), 0.0) << "model " << model;
  }
}

// Mono output equals the stereo left channel with crosstalk switched off; in stereo the
// crosstalk is there (left changes when right is fed).
TEST(ConsoleEmulator, crosstalkOnlyInStereo) {
  const auto x = sine(3000.0f, 0.5f, 300);
  const std::vector<float> silent(x.size(), 0.0f);
  auto mono = prepared<ConsoleEmulatorEffect>(1);
  const Stereo m = runPair(*mono, 1, x, x);
  auto stereoNoX = prepared<ConsoleEmulatorEffect>(2);
  stereoNoX->crosstalkAmount = 0.0f;
  const Stereo s0 = runPair(*stereoNoX, 2, x, x);
  // An exact match also requires the left channel to use the same tolerance values in mono and in
  // stereo.
  EXPECT_EQ(maxDifference(m.left, s0.left), 0.0);

  for (int busMode = 0; busMode < 2; ++busMode) {
    auto a = prepared<ConsoleEmulatorEffect>(2);
    a->setParameter(7, static_cast<float>(busMode), 0);
    auto b = prepared<ConsoleEmulatorEffect>(2);
    b->setParameter(7, static_cast<float>(busMode), 0);
    // The left input is silent in both runs and only the right input differs. Subtracting the
    // quiet run removes whatever the console puts out by itself, which leaves the crosstalk.
    const Stereo fed = runPair(*a, 2, silent, x);
    const Stereo quiet = runPair(*b, 2, silent, silent);
    const double leak = maxDifference(fed.left, quiet.left, 1000);
    // The leak must exist but stay small. The upper limit below works out to about 3.1e-4 in
    // channel mode (10^-3.6) and 2.5e-3 in bus mode (10^-2.7); the factor 0.5 is the sine's
    // amplitude and 1.5 adds the half-level echo.
    EXPECT_GT(leak, 0.0) << "bus " << busMode;
    // SSL channel mode: 10^-3.6 of the high-passed right channel, plus its 2 ms echo at half.
    EXPECT_LT(leak, 0.5 * 1.5 * 1.04 * std::pow(10.0, busMode ? -2.7 : -3.6) * 1.6) << "bus " << busMode;
  }
}

TEST(ConsoleEmulator, busModeIgnoresInputTrimChannelModeUsesIt) {
  const auto x = sine(500.0f, 0.25f, 300);
  for (int busMode = 0; busMode < 2; ++busMode) {
    auto lo = prepared<ConsoleEmulatorEffect>(1);
    auto hi = prepared<ConsoleEmulatorEffect>(1);
    for (auto* fx : {lo.get(), hi.get()}) fx->setParameter(7, static_cast<float>(busMode), 0);
    // The trims are 12 dB apart: where they apply, the 0.25 sine enters at about 0.125 in one run
    // and 0.5 in the other, far more than the 0.1 asked for below.
    lo->setParameter(1, -6.0f, 0);
    hi->setParameter(1, 6.0f, 0);
    const Stereo a = runPair(*lo, 1, x, x);
    const Stereo b = runPair(*hi, 1, x, x);
    if (busMode)
      EXPECT_EQ(maxDifference(a.left, b.left), 0.0);
    else
      EXPECT_GT(maxDifference(a.left, b.left, 2000), 0.1);
  }
}

// Below about 40.5 kHz the prewarped corner would pass a quarter turn; limited to 0.45 fs
// it stays finite and the shelf stable at every rate and instance.
TEST(ConsoleEmulator, toleranceShelfStableAtLowHostRates) {
  for (float fs : {22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f}) {
    const float f = ConsoleEmulatorEffect::toleranceCorner(1.04f, fs);
    EXPECT_TRUE(std::isfinite(f) && f > 0.0f) << fs;
    // 19500 * 1.04 = 20280 Hz stays under 0.45 fs only above about 45.1 kHz, so the plain
    // prewarping formula is checked at 48 and 96 kHz (about 61.5 kHz at 48). At the lower rates,
    // 44.1 kHz included, the limit applies and only a finite, positive corner is required.
    if (19500.0f * 1.04f < 0.45f * fs) {
      EXPECT_NEAR(f, fs / 3.14159265f * std::tan(3.14159265f * 19500.0f * 1.04f / fs), 1e-3f * f) << fs;
    }
    for (int inst = 0; inst < 16; ++inst) {
      auto fx = prepared<ConsoleEmulatorEffect>(2, fs);
      fx->setParameter(5, static_cast<float>(inst), 0);
      fx->setParameter(2, 6.0f, 0);
      // Stability is read from the coefficients without running audio, since a pole just outside
      // the unit circle could grow too slowly to show in a short run.
      for (const Biquad& s : fx->toleranceShelf) {
        // Poles inside the unit circle: |a2| < 1 and |a1| < 1 - a2 (feedback signs as added).
        EXPECT_LT(std::fabs(s.a2), 1.0f) << fs << " instance " << inst;
        EXPECT_LT(std::fabs(s.a1), 1.0f - s.a2) << fs << " instance " << inst;
        EXPECT_TRUE(std::isfinite(s.b0) && std::isfinite(s.b1) && std::isfinite(s.b2));
      }
    }
  }
}

TEST(ConsoleEmulator, meterFollowsTheInputStageAndPowerOffCopies) {
  auto fx = prepared<ConsoleEmulatorEffect>(2);
  // Before any audio the meter reads its floor instead of the logarithm of zero.
  EXPECT_EQ(fx->getValue(0), -10000.0f);
  const auto x = sine(1000.0f, 0.5f, 200);
  runPair(*fx, 2, x, x);
  EXPECT_GT(fx->getValue(0), -20.0f);
  EXPECT_NEAR(fx->getValue(1), 20.0f * std::log10(fx->meters[1].level), 1e-4f);
  // Only indices 0 and 1 are meters; the next one reads 0.
  EXPECT_EQ(fx->getValue(2), 0.0f);
  fx->setParameter(6, 0.0f, 0);
  // Power goes off after the effect has already run, so the exact copy also shows that no filter
  // state leaks into the output.
  const Stereo y = runPair(*fx, 2, x, x);
  EXPECT_EQ(maxDifference(y.left, x), 0.0);
}

TEST(TapeMachine, noiseZeroHasNoHumAnyNoiseHasOppositeHum) {
  const std::vector<float> silent(16 * 1500, 0.0f);
  auto quiet = prepared<TapeSimulator2Effect>(2);
  quiet->setParameter(4, 0.01f, 0);
  const Stereo q = runPair(*quiet, 2, silent, silent);
  EXPECT_EQ(maxDifference(q.left, silent), 0.0);
  EXPECT_EQ(maxDifference(q.right, silent), 0.0);

  auto noisy = prepared<TapeSimulator2Effect>(2);
  noisy->setParameter(4, 10.0f, 0);
  const Stereo n = runPair(*noisy, 2, silent, silent);
  // lr / sqrt(ll * rr) is the correlation of the two channels: -1 for exact opposites, near 0 for
  // unrelated signals. Independent hiss pulls it toward 0, hence a limit of -0.2 and not one close
  // to -1.
  double lr = 0, ll = 0, rr = 0;
  for (size_t i = 8000; i < silent.size(); ++i) {
    lr += n.left[i] * n.right[i];
    ll += n.left[i] * n.left[i];
    rr += n.right[i] * n.right[i];
  }
  EXPECT_GT(ll, 0.0);
  EXPECT_LT(lr / std::sqrt(ll * rr), -0.2);  // the hum's opposite polarity dominates
  // Full noise: 5e-4 times a hum of 0.3 + hiss, coloured: about -60 dBFS.
  const double rms = std::sqrt(ll / (silent.size() - 8000));
  EXPECT_GT(20 * std::log10(rms), -75.0);
  EXPECT_LT(20 * std::log10(rms), -45.0);
}

TEST(TapeMachine, wowZeroIsUndelayedAnyWowDelays) {
  // Returns how many samples after the impulse the largest output sample comes. The impulse sits
  // in the middle of the 6400 samples, leaving 3200 for the delay; on a tie the earliest sample
  // wins.
  auto peakIndex = [](float wow) {
    auto fx = prepared<TapeSimulator2Effect>(1);
    fx->setParameter(6, wow, 0);
    std::vector<float> x(16 * 400, 0.0f);
    x[16 * 200] = 0.5f;
    const Stereo y = runPair(*fx, 1, x, x);
    size_t best = 0;
    for (size_t i = 0; i < y.left.size(); ++i)
      if (std::fabs(y.left[i]) > std::fabs(y.left[best])) best = i;
    return static_cast<int>(best) - 16 * 200;
  };
  EXPECT_EQ(peakIndex(0.0f), 0);
  EXPECT_GE(peakIndex(1.0f), 1);
  // Full wow: about (2.05·4e-4 + 0.007·W)·fs, W near 1.02 -> some 380 samples at 48 kHz.
  const int full = peakIndex(100.0f);
  EXPECT_GT(full, 200);
  EXPECT_LT(full, 800);
}

TEST(TapeMachine, meterReadsOnePointFiveDbBelowTheDetector) {
  auto fx = prepared<TapeSimulator2Effect>(2);
  // The 1.5 dB offset applies to the floor as well: -10000 - 1.5.
  EXPECT_EQ(fx->getValue(0), -10001.5f);
  const auto x = sine(1000.0f, 0.5f, 200);
  runPair(*fx, 2, x, x);
  EXPECT_NEAR(fx->getValue(0), 20.0f * std::log10(fx->meters[0].level) - 1.5f, 1e-4f);
  EXPECT_GT(fx->getValue(0), -30.0f);
}

TEST(TapeMachine, oversampledPathAndBypassShareTheFourSampleDelay) {
  auto fx = prepared<TapeSimulator2Effect>(1);
  fx->setParameter(9, 1.0f, 0);
  fx->setPower(0);
  std::vector<float> x(16 * 8);
  // A rising ramp makes each sample unique and exact in float, so a match proves the delay to the
  // sample: y[4] must be x[0], which is 1.
  for (size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(n + 1);
  const Stereo y = runPair(*fx, 1, x, x);
  for (size_t n = 4; n < x.size(); ++n) ASSERT_EQ(y.left[n], x[n - 4]) << n;
  // Oversampled: a low sine passes at about unity (record gain 1.162 · de-/pre-emphasis).
  auto os = prepared<TapeSimulator2Effect>(1);
  os->setParameter(9, 1.0f, 0);
  const auto s = sine(200.0f, 0.05f, 600);
  const Stereo o = runPair(*os, 1, s, s);
  // The peak is taken after 4000 samples, over some 23 periods of 240 samples. 1.162 is 1.3 dB, so
  // results from about -0.2 to 2.8 dB pass.
  double peak = 0;
  for (size_t n = 4000; n < s.size(); ++n) peak = std::max(peak, static_cast<double>(std::fabs(o.left[n])));
  EXPECT_NEAR(20 * std::log10(peak / 0.05), 20 * std::log10(1.162), 1.5);
}

TEST(ConsoleTapeChain, consolePowerOffLeavesTheTapeAndDropsTheMixGain) {
  const auto x = sine(700.0f, 0.3f, 300);
  auto chain = prepared<ConsoleTapeEffect>(2);
  chain->setParameter(0, 0.0f, 0);
  // A mix gain still in effect would scale the output by about 0.25; the comparison below allows
  // only the fixed factor 1.02 between the chain and the lone tape.
  chain->setParameter(4, -12.0f, 0);
  auto tape = prepared<TapeSimulator2Effect>(2);
  tape->setParameter(4, 0.0f, 0);
  const Stereo a = runPair(*chain, 2, x, x);
  const Stereo b = runPair(*tape, 2, x, x);
  for (size_t n = 0; n < x.size(); ++n) {
    ASSERT_NEAR(a.left[n], 1.02f * b.left[n], 1e-6f) << n;
    ASSERT_NEAR(a.right[n], 1.02f * b.right[n], 1e-6f) << n;
  }
}

TEST(ConsoleTapeChain, inputTrimFeedsMixStageFullyAndInputGainByAThird) {
  ConsoleTapeEffect chain;
  // 6 dB arrives whole as the mix level and as 6 / 3 = 2 dB of input trim.
  chain.setParameter(2, 6.0f, 0);
  EXPECT_FLOAT_EQ(chain.inputConsole.mixLevelDb, 6.0f);
  EXPECT_FLOAT_EQ(chain.inputConsole.inputTrimDb, 2.0f);
  EXPECT_EQ(chain.inputConsole.busMode, 0);
  EXPECT_EQ(chain.busConsole.busMode, 1);
  // The order counts: the 6 dB expected in the bus console was set through index 2 before this
  // call.
  chain.setParameter(3, 1.0f, 0);
  EXPECT_FLOAT_EQ(chain.busConsole.mixLevelDb, 6.0f);
  chain.setPower(0);
  EXPECT_EQ(chain.inputConsole.power, 0);
  EXPECT_EQ(chain.tape.power, 0);
  chain.setPower(1);
  EXPECT_EQ(chain.busConsole.power, 1);
  EXPECT_EQ(chain.tape.power, 1);
}

TEST(ConsoleTape, noAllocationInProcessOrParameterChanges) {
  ConsoleEmulatorEffect console;
  TapeSimulator2Effect tape;
  ConsoleTapeEffect chain;
  DspEffect* all[] = {&console, &tape, &chain};
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  // Preparation happens before the allocation scope opens, so only getInfo, parameter changes and
  // processing are counted.
  for (DspEffect* fx : all) fx->setSampleRate(kFs, 2, 2);
  testsupport::AllocationScope scope;
  for (DspEffect* fx : all) {
    DspEffectInfo info;
    fx->getInfo(&info);
    for (int r = 0; r < info.paramCount; ++r) fx->setParameterNormalised(r, 0.7f, 0);
    for (int f = 0; f < 50; ++f) fx->process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(ConsoleTape, sweepFiniteWithoutDenormals) {
  testsupport::SweepOptions opts;
  // sweepEffect takes a factory, so it creates the effects itself. An empty string means that
  // nothing was found; any other text appears in the failure message.
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeConsoleEmulator); }, opts), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeTapeMachine); }, opts), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return createConsoleTapeEffect(); }, opts), "");
}

}  // namespace
