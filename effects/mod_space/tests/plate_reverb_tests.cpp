#include "effects/mod_space/plate_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"

namespace {
// Mean length of one tank half in seconds per unit of size factor.
constexpr double kHalfLoop = (908 + 4217 + 2656 + 3163 + 670 + 4453 + 1800 + 3720) / 2.0 / 29800.0;

struct Stereo {
  std::vector<float> left, right;
};

// Drives the reverb with x on every input channel.
Stereo run(PlateReverbEffect& fx, const std::vector<float>& x) {
  Stereo r;
  AlignedBlock16 in[2], out[2];
  for (size_t f = 0; f + kFrameSize <= x.size(); f += kFrameSize) {
    for (int i = 0; i < kFrameSize; ++i) in[0][i] = in[1][i] = x[f + i];
    fx.process(out, in, 0);
    for (int i = 0; i < kFrameSize; ++i) {
      r.left.push_back(out[0][i]);
      r.right.push_back(out[1][i]);
    }
  }
  return r;
}

std::vector<float> impulse(int n) {
  std::vector<float> x(n, 0.0f);
  x[0] = 1.0f;
  return x;
}

// An embedded reverb (independent gains) giving only its wet signal.
std::unique_ptr<PlateReverbEffect> wetOnly(float fs, int outChannels = 2) {
  auto fx = std::make_unique<PlateReverbEffect>(0);
  fx->setSampleRate(fs, 1, outChannels);
  fx->setParameterNormalised(PlateReverbEffect::kWet, 1.0f, 0);
  fx->setParameter(PlateReverbEffect::kDry, 0.0f, 0);
  fx->dryGain.current = 0.0f;
  return fx;
}

// Decay time (s to -60 dB) from the backward-integrated energy between -5 and -25 dB.
double decayTime(const std::vector<float>& y, double fs) {
  std::vector<double> e(y.size() + 1, 0.0);
  for (size_t i = y.size(); i-- > 0;) e[i] = e[i + 1] + static_cast<double>(y[i]) * y[i];
  auto crossing = [&](double db) {
    for (size_t i = 0; i < y.size(); ++i)
      if (10.0 * std::log10(e[i] / e[0] + 1e-300) < db) return static_cast<double>(i);
    return static_cast<double>(y.size());
  };
  return 3.0 * (crossing(-25.0) - crossing(-5.0)) / fs;
}

// Fourth-order band-pass (two equal sections) around hz.
std::vector<float> band(const std::vector<float>& y, float hz, float fs) {
  Biquad a, b;
  a.sampleRate = b.sampleRate = fs;
  a.setBandpass(hz, 0.5f);
  b.copyCoefficients(a);
  std::vector<float> r(y.size());
  for (size_t i = 0; i < y.size(); ++i) r[i] = b.tick(a.tick(y[i]));
  return r;
}

void setFlatTank(PlateReverbEffect& fx) {
  fx.setParameter(PlateReverbEffect::kHigh, 1.0f, 0);
  fx.setParameter(PlateReverbEffect::kLow, 1.0f, 0);
  fx.setParameter(PlateReverbEffect::kRtHC, 18000.0f, 0);
}

bool allFinite(const std::vector<float>& y) {
  for (float v : y)
    if (!std::isfinite(v)) return false;
  return true;
}
}  // namespace

// With flat shelves the loop gain follows Time: 0.001^(0.3 sizeFactor / (0.8 t)) per half.
// The cases keep the decay several tank loops long, so the energy decay is a slope.
TEST(PlateReverb, decayTimeFollowsTime) {
  struct Case {
    float time, size, fs;
  } cases[] = {{1.0f, 0, 44100}, {2.0f, 50, 44100}, {5.0f, 100, 48000}, {1.5f, 0, 96000}, {3.0f, 30, 192000}};
  for (const Case& c : cases) {
    auto fx = wetOnly(c.fs);
    setFlatTank(*fx);
    fx->setParameter(PlateReverbEffect::kTime, c.time, 0);
    fx->setParameter(PlateReverbEffect::kSize, c.size, 0);
    const double expected = c.time * kHalfLoop / 0.375;
    const Stereo y = run(*fx, impulse(static_cast<int>((1.2 * expected + 0.3) * c.fs)));
    const double measured = decayTime(y.left, c.fs);
    EXPECT_NEAR(measured, expected, 0.1 * expected)
        << "time " << c.time << " size " << c.size << " fs " << c.fs << ": measured " << measured;
  }
}

// The shelves set the decay per band: T60(f) = 3 L / -log10(decay |H(f)|).
TEST(PlateReverb, bandDecayFollowsShelves) {
  struct Case {
    int param;
    float value, bandHz;
  } cases[] = {{PlateReverbEffect::kHigh, 0.25f, 8000}, {PlateReverbEffect::kHigh, 0.25f, 500},
               {PlateReverbEffect::kLow, 3.0f, 120}};
  const float fs = 44100;
  for (const Case& c : cases) {
    auto fx = wetOnly(fs);
    setFlatTank(*fx);
    fx->setParameter(PlateReverbEffect::kTime, 4.0f, 0);
    fx->setParameter(PlateReverbEffect::kSize, 0, 0);
    fx->setParameter(PlateReverbEffect::kLowFreq, 300, 0);
    fx->setParameter(PlateReverbEffect::kHighFreq, 3000, 0);
    fx->setParameter(c.param, c.value, 0);
    const double loopGain = fx->decay * fx->shelf1.magnitudeAt(c.bandHz);
    const double expected = 3.0 * kHalfLoop * fx->sizeFactor / -std::log10(loopGain);
    const Stereo y = run(*fx, impulse(static_cast<int>((1.3 * expected + 0.4) * fs)));
    const double measured = decayTime(band(y.left, c.bandHz, fs), fs);
    EXPECT_NEAR(measured, expected, 0.15 * expected)
        << "param " << c.param << " = " << c.value << " at " << c.bandHz << " Hz: measured " << measured;
  }
}

TEST(PlateReverb, dampingIsRemovedOnlyAtTheTopOfItsRange) {
  PlateReverbEffect fx(1);
  fx.setParameter(PlateReverbEffect::kRtHC, 18000.0f, 0);
  EXPECT_EQ(fx.damping1.b0, 1.0f);
  EXPECT_EQ(fx.damping1.b1, 0.0f);
  EXPECT_EQ(fx.damping1.a1, 0.0f);
  fx.setParameter(PlateReverbEffect::kRtHC, 17998.0f, 0);
  EXPECT_NEAR(fx.damping1.magnitudeAt(100.0f), 1.0f, 1e-3);
  EXPECT_LT(fx.damping1.magnitudeAt(15000.0f), 0.9f);
  EXPECT_EQ(fx.damping2.b0, fx.damping1.b0);
  // Unity multipliers give a pass-through shelf.
  fx.setParameter(PlateReverbEffect::kHigh, 1.0f, 0);
  fx.setParameter(PlateReverbEffect::kLow, 1.0f, 0);
  for (float hz : {50.0f, 1000.0f, 15000.0f}) EXPECT_NEAR(fx.shelf1.magnitudeAt(hz), 1.0f, 1e-4) << hz << " Hz";
}

// A mono input still gives a stereo reverb, the two sides decorrelated; Shape moves
// weight between the early and the late taps.
TEST(PlateReverb, monoInputGivesDecorrelatedStereo) {
  auto fx = wetOnly(48000);
  const Stereo y = run(*fx, impulse(48000));
  double ll = 0, rr = 0, lr = 0;
  for (size_t i = 0; i < y.left.size(); ++i) {
    ll += y.left[i] * y.left[i];
    rr += y.right[i] * y.right[i];
    lr += y.left[i] * y.right[i];
  }
  EXPECT_GT(ll, 1e-4);
  EXPECT_NEAR(10 * std::log10(rr / ll), 0.0, 3.0) << "side balance in dB";
  EXPECT_LT(std::fabs(lr) / std::sqrt(ll * rr), 0.3) << "correlation";

  // Shape 0 against Shape 100 % at the same input: a different output, more energy at 100 %.
  double energy[2];
  for (int k = 0; k < 2; ++k) {
    auto s = wetOnly(48000);
    s->setParameter(PlateReverbEffect::kShape, k ? 100.0f : 0.0f, 0);
    s->shapeGain.current = s->shapeGain.target;
    const Stereo z = run(*s, impulse(48000));
    energy[k] = 0;
    for (float v : z.left) energy[k] += v * v;
  }
  EXPECT_GT(energy[1], 1.2 * energy[0]);
}

TEST(PlateReverb, monoInputDryPathFeedsBothOutputs) {
  PlateReverbEffect fx(0);
  fx.setSampleRate(44100, 1, 2);
  fx.setParameterNormalised(PlateReverbEffect::kWet, 0.0f, 0);
  fx.wetGain.current = 0.0f;
  std::vector<float> x(4096);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01f * static_cast<float>(i));
  const Stereo y = run(fx, x);
  for (size_t i = 0; i < x.size(); i += 97) {
    EXPECT_FLOAT_EQ(y.left[i], x[i]) << i;
    EXPECT_FLOAT_EQ(y.right[i], x[i]) << i;
  }
}

// The factory's reverb mixes as a balance plus level; Mix Offset moves the balance.
// Dry is measured on a settled DC input (the wet path blocks DC), wet on the energy of
// the impulse response against a fully wet embedded reverb.
TEST(PlateReverb, mixRuleOfTheFactoryReverb) {
  struct Case {
    float wet, offset, level, dry, wetShare;
  } cases[] = {{100, -1.0f, 100, 1.0f, 0.0f}, {0, 1.0f, 100, 0.0f, 1.0f}, {30, 0.0f, 100, 0.7f, 0.3f},
               {50, 0.25f, 50, 0.125f, 0.375f}, {80, 0.5f, 100, 0.0f, 1.0f}};
  const float fs = 44100;
  auto ref = wetOnly(fs);
  double refEnergy = 0;
  for (float v : run(*ref, impulse(22050)).left) refEnergy += v * v;
  for (const Case& c : cases) {
    PlateReverbEffect fx(1);
    fx.setParameter(PlateReverbEffect::kWet, c.wet, 0);
    fx.setParameter(PlateReverbEffect::kMixOffset, c.offset, 0);
    fx.setParameter(PlateReverbEffect::kDry, c.level, 0);
    fx.setSampleRate(fs, 1, 2);
    fx.wetGain.current = fx.wetGain.target;
    fx.dryGain.current = fx.dryGain.target;
    const Stereo dc = run(fx, std::vector<float>(static_cast<size_t>(2 * fs), 0.5f));
    EXPECT_NEAR(dc.left.back() / 0.5f, c.dry, 2e-3) << "wet " << c.wet << " offset " << c.offset;
    fx.reset();
    fx.dryGain.current = 0.0f;
    fx.dryGain.target = 0.0f;
    double energy = 0;
    for (float v : run(fx, impulse(22050)).left) energy += v * v;
    EXPECT_NEAR(std::sqrt(energy / refEnergy), c.wetShare, 0.01) << "wet " << c.wet << " offset " << c.offset;
  }
}

TEST(PlateReverb, predelayLength) {
  struct Case {
    float seconds, fs;
    int expected;
  } cases[] = {{0.0f, 44100, 16}, {0.1f, 48000, 4800}, {6.0f, 44100, 66150}, {0.5f, 192000, 96000}};
  for (const Case& c : cases)
    EXPECT_EQ(reverbPredelaySamples(c.seconds, c.fs), c.expected) << c.seconds << " s at " << c.fs;

  // Synced: 2 beats at 20 bpm.
  PlateReverbEffect fx(1);
  fx.setParameter(PlateReverbEffect::kPredelaySync, 1, 0);
  fx.setParameter(PlateReverbEffect::kPredelayBpm, 8, 0);
  fx.setTempo(20.0f);
  EXPECT_EQ(fx.predelay.delay, 66150);

  // The wet onset moves by the predelay.
  int onset[2];
  for (int k = 0; k < 2; ++k) {
    auto w = wetOnly(48000);
    w->setParameter(PlateReverbEffect::kPredelay, k ? 0.1f : 0.0f, 0);
    const Stereo y = run(*w, impulse(12000));
    onset[k] = 0;
    while (onset[k] < 12000 && std::fabs(y.left[onset[k]]) < 1e-6f) ++onset[k];
  }
  EXPECT_EQ(onset[1] - onset[0], 4800 - 16);
}

// A Size change before audio rebuilds at once; after audio it fades out over 70 ms,
// rebuilds, and fades back in.
TEST(PlateReverb, sizeChangeCrossfade) {
  const float fs = 44100;
  PlateReverbEffect fresh(1);
  fresh.setParameter(PlateReverbEffect::kSize, 100, 0);
  EXPECT_EQ(fresh.fadeState, PlateReverbEffect::kIdle);
  EXPECT_EQ(fresh.d1.delay, fresh.scaled(4217));
  EXPECT_EQ(fresh.d1.delay, static_cast<int>(1.13 * fs * 4217 / 29800));

  auto fx = wetOnly(fs);
  run(*fx, std::vector<float>(4096, 0.3f));
  const int before = fx->d1.delay;
  fx->setParameter(PlateReverbEffect::kSize, 0, 0);
  EXPECT_EQ(fx->d1.delay, before) << "lengths wait for the fade";
  AlignedBlock16 in[2], out[2];
  int frames = 0;
  while (fx->fadeState != PlateReverbEffect::kIdle && frames < 10000) {
    fx->process(out, in, 0);
    ++frames;
  }
  const int half = static_cast<int>(std::ceil(0.07 * fs / 16));
  EXPECT_NEAR(frames, 2 * half + 1, 2);
  EXPECT_EQ(fx->d1.delay, static_cast<int>(0.36 * fs * 4217 / 29800));
}

TEST(PlateReverb, finiteAtTheEndsOfEveryRange) {
  for (float fs : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    for (int setting = 0; setting < 3; ++setting) {
      PlateReverbEffect fx(1);
      fx.setSampleRate(fs, 2, 2);
      if (setting < 2)
        for (int i = 0; i < PlateReverbEffect::kRows; ++i) fx.setParameterNormalised(i, setting ? 1.0f : 0.0f, 0);
      std::vector<float> x(static_cast<size_t>(fs));
      uint32_t r = 1;
      for (size_t i = 0; i < x.size() / 4; ++i) {
        r = r * 1103515245u + 12345u;
        x[i] = static_cast<float>(r >> 8) / 8388608.0f - 1.0f;
      }
      const Stereo y = run(fx, x);
      EXPECT_TRUE(allFinite(y.left) && allFinite(y.right)) << "fs " << fs << " setting " << setting;
      double p = 0;
      for (float v : y.left) p = std::max(p, static_cast<double>(std::fabs(v)));
      EXPECT_LT(p, 8.0) << "fs " << fs << " setting " << setting;
    }
  }
}

// Every row at its ends, finite and free of subnormals in the tail.
TEST(PlateReverb, sweepOverTheTable) {
  EXPECT_EQ(testsupport::sweepEffect([] { return createPlateReverbEffect(); }), "");
}

// Values that are not numbers act as the row minimum.
TEST(PlateReverb, notANumberActsAsTheMinimum) {
  const float nan = std::nanf("");
  PlateReverbEffect a(1), b(1);
  for (int i = 0; i < PlateReverbEffect::kRows; ++i) {
    a.setParameter(i, nan, 0);
    b.setParameter(i, PlateReverbEffect::kParams[i].min, 0);
  }
  a.setParameterNormalised(PlateReverbEffect::kSize, nan, 0);
  b.setParameterNormalised(PlateReverbEffect::kSize, 0.0f, 0);
  const std::vector<float> x = impulse(8192);
  const Stereo ya = run(a, x), yb = run(b, x);
  EXPECT_TRUE(allFinite(ya.left) && allFinite(ya.right));
  EXPECT_EQ(ya.left, yb.left);
  EXPECT_EQ(ya.right, yb.right);
}

TEST(PlateReverb, processAndParametersDoNotAllocate) {
  PlateReverbEffect fx(1);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  testsupport::AllocationScope scope;
  for (int f = 0; f < 20000; ++f) {
    if (f % 500 == 0)
      for (int i = 0; i < PlateReverbEffect::kRows; ++i) fx.setParameterNormalised(i, (f % 1500) / 1500.0f, 0);
    fx.process(out, in, 0);
  }
  fx.setTempo(90.0f);
  fx.reset();
  EXPECT_EQ(scope.count(), 0u);
}
