#include "effects/mod_space/spring_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/mod_space/tests/reverb_measure.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

using namespace reverbtest;

// The stored responses: four of 12288 samples, each with its largest sample where and
// as large as stated, their energy in the first 8192 samples, ending in silence.
TEST(SpringReverb, storedResponsesHaveTheirFigures) {
  EXPECT_EQ(springImpulseBytes(), long(sizeof(float)) * kSpringIrModels * kSpringIrLength);
  const struct {
    int at;
    float value;
  } peaks[4] = {{49, 0.348f}, {52, 0.950f}, {427, 0.400f}, {280, -0.441f}};
  for (int m = 0; m < kSpringIrModels; ++m) {
    const float* h = springImpulse(m);
    int best = 0;
    double total = 0.0, head = 0.0;
    for (int i = 0; i < kSpringIrLength; ++i) {
      if (std::fabs(h[i]) > std::fabs(h[best])) best = i;
      total += double(h[i]) * h[i];
      if (i < 8192) head += double(h[i]) * h[i];
      ASSERT_TRUE(std::isfinite(h[i]));
    }
    EXPECT_EQ(best, peaks[m].at) << m;
    EXPECT_EQ(h[best], peaks[m].value) << m;
    EXPECT_GT(head / total, 0.95) << m;
    EXPECT_LT(std::fabs(h[kSpringIrLength - 1]), 1e-4f) << m;
  }
}

namespace {
std::unique_ptr<SpringReverbEffect> wetOnly(float fs) {
  auto fx = std::make_unique<SpringReverbEffect>(0);
  fx->setSampleRate(fs, 2, 2);
  fx->setParameter(SpringReverbEffect::kDry, 0, 0);
  fx->setParameter(SpringReverbEffect::kMix, 100, 0);
  settle(*fx);
  return fx;
}
}  // namespace

// A model change fades the wet path out over 16/441 s, swaps convolvers and fades in.
TEST(SpringReverb, modelChangeFadesOutAndIn) {
  for (float fs : {44100.0f, 96000.0f}) {
    auto fx = wetOnly(fs);
    const auto x = testsupport::noise(4000 * kFrameSize, 0.2f, 5);
    AlignedBlock16 in[2], out[2];
    int outFrames = 0, inFrames = 0;
    double minRms = 1e9, steady = 0.0;
    for (int f = 0; f < 4000; ++f) {
      if (f == 2000) fx->setParameter(SpringReverbEffect::kModel, 2, 0);
      in[0].load(x.data() + f * kFrameSize);
      in[1] = in[0];
      fx->process(out, in, 0);
      outFrames += fx->swapState == SpringReverbEffect::kSwapOut;
      inFrames += fx->swapState == SpringReverbEffect::kSwapIn;
      double e = 0;
      for (int i = 0; i < kFrameSize; ++i) e += out[0][i] * out[0][i];
      if (f >= 2000 && f < 2000 + 2 * fs / 441) minRms = std::min(minRms, e);
      if (f >= 1000 && f < 2000) steady += e / 1000.0;
    }
    const double half = fs / 441.0;  // frames per half of the swap
    EXPECT_NEAR(outFrames, half, 1.5) << fs;
    EXPECT_NEAR(inFrames, half, 1.5) << fs;
    EXPECT_LT(minRms, 1e-6 * steady) << fs;  // silent at the swap but for the shelf's ring
    EXPECT_EQ(fx->swapState, SpringReverbEffect::kSwapIdle);
  }
}

// Drive raises the input by up to 14 dB into the curve and takes sqrt of that back off
// the wet path: in the curve's linear range the wet level rises by 7 dB.
TEST(SpringReverb, driveScaling) {
  const auto x = testsupport::noise(30000, 0.01f, 9);
  double rms[2];
  for (int k = 0; k < 2; ++k) {
    auto fx = wetOnly(44100);
    fx->setParameter(SpringReverbEffect::kDrive, k == 0 ? 0.0f : 100.0f, 0);
    settle(*fx);
    const Stereo y = run(*fx, x);
    rms[k] = testsupport::rmsDb(y.left, 8192);
    const float peakDb = fx->getValue(0);
    EXPECT_NEAR(peakDb, testsupport::peakDb(x) + (k ? 14.0 : 0.0), 0.01);
    EXPECT_EQ(fx->getValue(0), -10000.0f);  // cleared by the read
  }
  EXPECT_NEAR(rms[1] - rms[0], 7.0, 0.05);
}

TEST(SpringReverb, echoTapsFollowBoingyAndRate) {
  SpringReverbEffect fx(0);
  fx.setParameter(SpringReverbEffect::kBoingy, 0, 0);
  const float expected[10] = {0.28f, 0.25f, 0.16f, 0.09f, 0, 0, 0, 0, 0, 0};
  for (int j = 0; j < 10; ++j) EXPECT_NEAR(fx.echoGains[j], expected[j], 1e-6f) << j;
  EXPECT_EQ(fx.echoOffsets[0], static_cast<int32_t>(44100 * 0.0994f));
  fx.setSampleRate(192000.0f, 2, 2);
  fx.setParameter(SpringReverbEffect::kBoingy, 100, 0);
  fx.setParameter(SpringReverbEffect::kModel, 2, 0);
  EXPECT_EQ(fx.echoOffsets[9], SpringReverbEffect::kMaxEchoOffset);
  EXPECT_EQ(fx.echoGains[9], 0.0f);
  EXPECT_EQ(fx.echoGains[8], 0.0f);
  EXPECT_NEAR(fx.echoGains[6], 0.07f * 1.4f, 1e-6f);  // r = 1.4 at Boingy 100 %
  DspEffectInfo info;
  fx.getInfo(&info);
  EXPECT_EQ(info.stereoCapable, 0);
  EXPECT_EQ(info.paramCount, 10);
}

// A mono spring leaves the second channel's frame alone.
TEST(SpringReverb, monoLeavesTheSecondChannel) {
  SpringReverbEffect fx(0);
  fx.setSampleRate(44100.0f, 1, 1);
  AlignedBlock16 in[2], out[2];
  in[0].fill(1);
  in[1].fill(1);
  for (int f = 0; f < 100; ++f) {
    for (int i = 0; i < kFrameSize; ++i) out[1][i] = 7.0f;
    fx.process(out, in, 0);
    for (int i = 0; i < kFrameSize; ++i) ASSERT_EQ(out[1][i], 7.0f);
  }
}

// The dry path follows Dry (variant 0) or 1 - Mix (variant 2).
TEST(SpringReverb, dryPathOfTheTwoCreators) {
  const auto x = testsupport::noise(4096, 0.3f, 4);
  std::unique_ptr<DspEffect> plain(createSpringReverbEffect()), mixed(createSpringReverbEffectMixedDry());
  for (DspEffect* fx : {plain.get(), mixed.get()}) {
    fx->setParameter(SpringReverbEffect::kMix, 0, 0);
    fx->setParameter(SpringReverbEffect::kDry, 40, 0);
    settle(*fx);
  }
  const Stereo a = run(*plain, x), b = run(*mixed, x);
  for (size_t i = 0; i < a.left.size(); ++i) {
    ASSERT_NEAR(a.left[i], 0.4f * x[i], 1e-6f);
    ASSERT_NEAR(b.left[i], x[i], 1e-6f);
  }
}

// Both channels share one convolver: each channel of a stereo run is what a mono run of
// that channel alone gives (the pair's transform rounds a little differently), so nothing
// of one channel leaks into the other.
TEST(SpringReverb, stereoChannelsAreTheMonoRunsOfEachChannel) {
  for (float fs : {48000.0f, 96000.0f}) {
    const auto l = testsupport::noise(16 * 2000, 0.3f, 11u), r = testsupport::noise(16 * 2000, 0.3f, 12u);
    SpringReverbEffect stereo(0), left(0), right(0);
    stereo.setSampleRate(fs, 2, 2);
    left.setSampleRate(fs, 1, 1);
    right.setSampleRate(fs, 1, 1);
    AlignedBlock16 in[2], s[2], ml[2], mr[2];
    double errSq[2] = {0, 0}, refSq[2] = {0, 0};
    for (int f = 0; f < 2000; ++f) {
      in[0].load(l.data() + 16 * f);
      in[1].load(r.data() + 16 * f);
      stereo.process(s, in, 0);
      left.process(ml, &in[0], 0);
      right.process(mr, &in[1], 0);
      for (int i = 0; i < kFrameSize; ++i) {
        errSq[0] += double(s[0][i] - ml[0][i]) * (s[0][i] - ml[0][i]);
        errSq[1] += double(s[1][i] - mr[0][i]) * (s[1][i] - mr[0][i]);
        refSq[0] += double(ml[0][i]) * ml[0][i];
        refSq[1] += double(mr[0][i]) * mr[0][i];
      }
    }
    for (int ch = 0; ch < 2; ++ch)
      EXPECT_LT(10 * std::log10(errSq[ch] / refSq[ch]), -100.0) << "channel " << ch << " at " << fs;
  }
}

// Playing, a model or tension change (a new response into the standby convolver and the
// swap) allocates nothing.
TEST(SpringReverb, processAndResponseChangesDoNotAllocate) {
  SpringReverbEffect fx(0);
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  in[0].fill(0.5f);
  in[1].fill(-0.5f);
  testsupport::AllocationScope scope;
  for (int f = 0; f < 6000; ++f) {
    if (f % 700 == 0) fx.setParameter(f % 1400 ? SpringReverbEffect::kModel : SpringReverbEffect::kTension,
                                      f % 1400 ? float(f / 700 % 4) : 1.1f, 0);
    fx.process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_TRUE(std::isfinite(out[0][0]) && std::isfinite(out[1][0]));
}
