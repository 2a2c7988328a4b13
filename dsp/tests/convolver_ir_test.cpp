#include "dsp/convolver_ir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

// Runs a frame convolver over a mono-or-stereo signal (the same on both channels).
std::vector<float> runFrames(FrameConvolver& fc, const std::vector<float>& in, std::vector<float>* right = nullptr) {
  std::vector<float> out(in.size());
  if (right) right->assign(in.size(), 0.0f);
  AlignedBlock16 i2[2], o2[2];
  for (size_t f = 0; f + 16 <= in.size(); f += 16) {
    i2[0].load(in.data() + f);
    i2[1].load(in.data() + f);
    fc.process(o2, i2);
    std::copy(o2[0].data, o2[0].data + 16, out.begin() + f);
    if (right) std::copy(o2[1].data, o2[1].data + 16, right->begin() + f);
  }
  return out;
}

TEST(IrConvolver, readsTheStoredImpulseAtTheRunningRate) {
  struct Case {
    float fs, stretch, ratio;
    bool half;
  } cases[] = {{44100, 1, 1.0f, false}, {48000, 1, 0.91875f, false}, {96000, 1, 0.91875f, true},
               {44100, 2, 2.0f, false}, {88200, 0.5f, 0.5f, true}};
  const auto ir = testsupport::impulse(600);
  for (const auto& c : cases) {
    IrConvolver conv;
    conv.setSampleRate(c.fs);
    conv.setImpulse(ir.data(), 600, c.stretch, 1024);
    EXPECT_FLOAT_EQ(conv.readRatio(), c.ratio) << "fs " << c.fs;
    EXPECT_EQ(conv.halfRate(), c.half) << "fs " << c.fs;
    EXPECT_EQ(conv.blockSize(), c.half ? 8 : 16);
    EXPECT_EQ(conv.impulseLength(), 1024);
  }
}

TEST(IrConvolver, unitImpulseAtTheStoredRateIsOneSampleLateAndFadesItsTail) {
  // The stored impulse follows two zeros; read from the first, it arrives one sample late.
  IrConvolver conv;
  std::vector<float> ir(512, 0.0f);
  ir[0] = 1.0f;
  ir[480] = 1.0f;  // lands at 481, in the faded last quarter (from 3L/4 = 384): w[97]
  conv.setImpulse(ir.data(), 512, 1.0f, 512);
  const auto in = testsupport::impulse(1024);
  std::vector<float> out(1024);
  for (int f = 0; f < 64; ++f) conv.process(out.data() + 16 * f, in.data() + 16 * f);
  EXPECT_NEAR(out[1], 1.0f, 1e-6);
  EXPECT_NEAR(out[481], (std::cos(97 * 3.1415f / 128) + 1) / 2, 1e-5) << "fade at 3L/4 + 97";
  EXPECT_NEAR(out[0], 0.0f, 1e-6);
  EXPECT_NEAR(out[2], 0.0f, 1e-6);
}

// An impulse kept at 44.1 kHz and resampled to the running rate answers a tone with the
// level it has at its own rate: the resampled impulse has rate / 44100 as many taps.
TEST(IrConvolvers, resampledImpulsesKeepTheirLevelAtEveryRate) {
  // A smooth decaying impulse (noise low-passed), its gain near 1 kHz well above its noise.
  std::vector<float> ir = testsupport::noise(4000, 1.0f, 9u);
  float s = 0.0f;
  for (size_t i = 0; i < ir.size(); ++i) s += 0.05f * (ir[i] - s), ir[i] = s * std::exp(-float(i) / 800.0f);
  auto levelDb = [&](float fs, bool frame) {
    const int n = static_cast<int>(fs * 0.4f);
    const auto x = testsupport::sine(n, 997.0, fs);
    std::vector<float> y(n, 0.0f);
    if (frame) {
      FrameConvolver fc;
      fc.setSampleRate(fs, 1);
      const float* chans[2] = {ir.data(), ir.data()};
      fc.setImpulse(chans, static_cast<int>(ir.size()), 44100.0f, true);
      y = runFrames(fc, x);
    } else {
      IrConvolver conv;
      conv.setSampleRate(fs);
      conv.setImpulse(ir.data(), static_cast<int>(ir.size()), 1.0f, 4096);
      for (int f = 0; f + 16 <= n; f += 16) conv.process(y.data() + f, x.data() + f);
    }
    return testsupport::rmsDb(y, n / 2, n);
  };
  for (bool frame : {true, false}) {
    const double at44 = levelDb(44100.0f, frame);
    for (float fs : {48000.0f, 96000.0f, 22050.0f})
      EXPECT_NEAR(levelDb(fs, frame), at44, 0.1) << (frame ? "frame convolver" : "IR convolver") << " at " << fs;
  }
}

TEST(LongIrConvolver, resamplesToTheRunningRateAndPicksTheLayout) {
  const auto ir = testsupport::noise(30000, 0.1f, 4u);
  struct Case {
    float engine, impulse;
    int divider, length, stages;
  } cases[] = {{44100, 44100, 1, 30000, 3}, {44100, 44101, 1, 30000, 3}, {44100, 22050, 1, 60000, 3},
               {96000, 48000, 2, 30000, 3}, {44100, 88200, 1, 15000, 2}, {44100, 0, 1, 30000, 3}};
  for (const auto& c : cases) {
    LongIrConvolver conv;
    conv.setImpulse(c.engine, c.impulse, ir.data(), int(ir.size()));
    EXPECT_EQ(conv.rateDivider(), c.divider) << c.engine << " <- " << c.impulse;
    EXPECT_EQ(conv.convolver().impulseLength(), c.length) << c.engine << " <- " << c.impulse;
    EXPECT_EQ(conv.convolver().stageCount(), c.stages) << c.engine << " <- " << c.impulse;
  }
}

TEST(FrameConvolver, unitImpulseIsTransparentAndShortImpulsesAreSilence) {
  FrameConvolver fc;
  fc.setSampleRate(44100, 2);
  const auto in = testsupport::noise(16 * 64, 1.0f, 8u);
  auto out = runFrames(fc, in);
  EXPECT_EQ(out, in) << "nothing loaded: pass-through";

  const auto unit = testsupport::impulse(3000);
  const float* chans[2] = {unit.data(), unit.data()};
  fc.setImpulse(chans, 3000, 44100, true);
  std::vector<float> right;
  out = runFrames(fc, in, &right);
  EXPECT_EQ(fc.state(), 0);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(out[i], in[i], 1e-6) << i;
    ASSERT_NEAR(right[i], in[i], 1e-6) << i;
  }

  const auto fifteen = testsupport::constant(15, 1.0f);
  const float* shortIr[2] = {fifteen.data(), fifteen.data()};
  fc.setImpulse(shortIr, 15, 44100, true);
  out = runFrames(fc, in);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;

  fc.requestClear();
  out = runFrames(fc, in);
  EXPECT_EQ(fc.state(), -1);
  EXPECT_EQ(out, in) << "cleared: pass-through";
}

TEST(FrameConvolver, changesQueueAndCrossfadeWithoutAClick) {
  FrameConvolver fc;
  fc.setSampleRate(44100, 1);
  auto a = testsupport::impulse(2000), b = testsupport::impulse(2000, 0.5f, 7), c = testsupport::impulse(2000, -1.0f);
  const float* pa[1] = {a.data()};
  const float* pb[1] = {b.data()};
  const float* pc[1] = {c.data()};
  fc.setImpulse(pa, 2000, 44100, true);
  const auto sine = testsupport::sine(16 * 1500, 440.0, 44100.0);
  runFrames(fc, std::vector<float>(sine.begin(), sine.begin() + 160));
  ASSERT_EQ(fc.state(), 0);

  // Two changes in a row: the first fades in, the second waits; a third replaces it.
  fc.setImpulse(pb, 2000, 44100, false);
  fc.setImpulse(pc, 2000, 44100, false);
  runFrames(fc, std::vector<float>(16, 0.0f));
  EXPECT_EQ(fc.state(), 1);
  EXPECT_TRUE(fc.hasNext());
  EXPECT_TRUE(fc.hasQueued());
  fc.setImpulse(pb, 2000, 44100, false);  // retires the queued -1 impulse, queues b again
  runFrames(fc, std::vector<float>(16, 0.0f));
  EXPECT_TRUE(fc.hasQueued());

  // Both crossfades (0.2 s each, 552 frames) run on the sine. The output never steps
  // further than the sine itself does between two samples, plus what one frame's gain
  // step of 16 / (0.2 fs) can add across a frame boundary (|x| + |y| <= 1.5).
  const auto out = runFrames(fc, sine);
  double sineStep = 0, outStep = 0;
  for (size_t i = 1; i < sine.size(); ++i) {
    sineStep = std::max(sineStep, double(std::abs(sine[i] - sine[i - 1])));
    outStep = std::max(outStep, double(std::abs(out[i] - out[i - 1])));
  }
  const double gainStep = 16.0 / (44100.0 * 0.2);
  EXPECT_LE(outStep, sineStep + 1.5 * gainStep) << "largest step " << outStep << " against the signal's " << sineStep;
  EXPECT_EQ(fc.state(), 0) << "both crossfades done after 1500 frames";
  // Now b alone: half the sine, 7 samples late.
  for (size_t i = sine.size() - 100; i < sine.size(); ++i) EXPECT_NEAR(out[i], 0.5f * sine[i - 7], 1e-5) << i;
}

// Impulses set while no frame runs (an engine building a preset sets every slot's rate
// again and again before the audio starts) all arrive, and the newest is the one heard.
TEST(FrameConvolver, theNewestOfManyImpulsesSetBeforeAFrameIsTheOneHeard) {
  FrameConvolver fc;
  fc.setSampleRate(44100, 1);
  std::vector<std::vector<float>> irs;
  for (int k = 0; k < 40; ++k) irs.push_back(testsupport::impulse(64, 0.1f + 0.02f * k, k % 7));
  for (const auto& ir : irs) {
    const float* chans[1] = {ir.data()};
    fc.setImpulse(chans, 64, 44100, FrameConvolver::Switch::kImmediateUnlessHeard);
  }
  const auto in = testsupport::impulse(256);
  const auto out = runFrames(fc, in);
  EXPECT_EQ(fc.state(), 0);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], irs.back()[i < 64 ? i : 0] * (i < 64), 1e-6) << i;
}

// "Immediately unless heard": outright while nothing has played since the last reset,
// else by crossfade, so a build that lands after the audio started never cuts a tail.
TEST(FrameConvolver, anImpulseReplacesOutrightOnlyUntilAFrameIsHeard) {
  FrameConvolver fc;
  fc.setSampleRate(44100, 1);
  const auto a = testsupport::impulse(64, 1.0f), b = testsupport::impulse(64, 0.5f);
  const float* pa[1] = {a.data()};
  const float* pb[1] = {b.data()};
  fc.setImpulse(pa, 64, 44100, FrameConvolver::Switch::kImmediate);
  runFrames(fc, std::vector<float>(32, 0.0f));
  fc.setImpulse(pb, 64, 44100, FrameConvolver::Switch::kImmediateUnlessHeard);
  runFrames(fc, std::vector<float>(16, 0.0f));
  EXPECT_EQ(fc.state(), 1) << "heard: fades over";
  fc.reset();
  fc.setImpulse(pa, 64, 44100, FrameConvolver::Switch::kImmediateUnlessHeard);
  runFrames(fc, std::vector<float>(16, 0.0f));
  EXPECT_EQ(fc.state(), 0) << "after a reset: outright";
  EXPECT_FALSE(fc.hasNext());
}

TEST(FrameConvolver, impulseBuiltOnAnotherThreadWhileAudioRunsAndProcessNeverAllocates) {
  // Shared input: the lengths pass from the joint convolver's reach to beyond it and back.
  for (bool shared : {false, true}) {
    FrameConvolver fc;
    fc.setSampleRate(44100, 2);
    fc.setSharedInput(shared);
    const auto ir = testsupport::noise(20000, 0.05f, 3u);
    const float* chans[2] = {ir.data(), ir.data()};
    fc.setImpulse(chans, 20000, 44100, true);
    AlignedBlock16 in[2], out[2];
    in[0].fill(1);
    in[1].fill(1);
    fc.process(out, in);
    std::atomic<bool> done{false};
    std::thread loader([&] {
      for (int k = 0; k < 20; ++k) fc.setImpulse(chans, 20000 - 500 * k, 44100, k % 3 == 0);
      done = true;
    });
    size_t allocations = 0;
    while (!done) {
      testsupport::AllocationScope scope;
      for (int f = 0; f < 64; ++f) fc.process(out, in);
      allocations += scope.count();
    }
    loader.join();
    EXPECT_EQ(allocations, 0u) << "shared " << shared;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(out[0][i]) && std::isfinite(out[1][i])) << shared;
  }
}

// A mono input through a stereo impulse: the shared-input frame convolver against the
// two channel convolvers, through an outright load and a crossfade to an impulse too
// long for the joint convolver at that rate (the channel path takes over) and back.
TEST(FrameConvolver, aSharedInputGivesWhatTheTwoChannelConvolversGive) {
  for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
    FrameConvolver joint, apart;
    for (FrameConvolver* fc : {&joint, &apart}) fc->setSampleRate(fs, 2);
    joint.setSharedInput(true);
    const auto a0 = testsupport::noise(16384, 0.05f, 60u), a1 = testsupport::noise(16384, 0.05f, 61u);
    const auto b0 = testsupport::noise(21000, 0.05f, 62u), b1 = testsupport::noise(21000, 0.05f, 63u);
    const float* a[2] = {a0.data(), a1.data()};
    const float* b[2] = {b0.data(), b1.data()};
    for (FrameConvolver* fc : {&joint, &apart}) {
      fc->setCrossfadeTime(0.05f);
      fc->setImpulse(a, 16384, 44100, true);
    }
    EXPECT_TRUE(StereoIrConvolver::fits(fs, 44100, 16384)) << fs;
    EXPECT_FALSE(StereoIrConvolver::fits(fs, 44100, 21000)) << fs;
    const auto in = testsupport::noise(16 * 3000, 0.5f, 64u);
    AlignedBlock16 i2[2], j2[2], p2[2];
    double worst = 0, peak = 0;
    for (int f = 0; f < 3000; ++f) {
      if (f == 1500 || f == 2200)
        for (FrameConvolver* fc : {&joint, &apart}) fc->setImpulse(f == 1500 ? b : a, f == 1500 ? 21000 : 16384, 44100, false);
      i2[0].load(in.data() + 16 * f);
      i2[1].load(in.data() + 16 * f);
      joint.process(j2, i2);
      apart.process(p2, i2);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i) {
          worst = std::max(worst, double(std::fabs(j2[c][i] - p2[c][i])));
          peak = std::max(peak, double(std::fabs(p2[c][i])));
        }
    }
    EXPECT_GT(peak, 0.5) << fs;
    EXPECT_LT(worst, 2e-6 * peak) << fs;
    EXPECT_EQ(joint.state(), 0) << fs;
  }
}

}  // namespace

namespace {

TEST(IrConvolver, silentBeforeAnImpulseAtEveryRate) {
  for (float fs : {44100.0f, 96000.0f}) {
    IrConvolver conv;
    conv.setSampleRate(fs);
    const auto in = testsupport::noise(16, 1.0f, 1u);
    alignas(16) float out[16];
    conv.process(out, in.data());
    for (float v : out) EXPECT_EQ(v, 0.0f) << fs;
  }
}

}  // namespace

namespace {

// Two inputs through one impulse, and one input (the other silent) through two impulses.
TEST(PairConvolver, bothChannelsMatchTheDirectConvolutionWithNoLatency) {
  // Lengths that end inside the head, inside a middle stage and in the last stage, and
  // (once) the longest the last stage's partitions reach.
  for (bool twoImpulses : {false, true}) {
    for (int len : {40, 700, 8192, 5000, twoImpulses ? StereoIrConvolver::kMaxLength : 0}) {
      if (len == 0) continue;
      for (int c : {16, 8}) {
        const auto ir0 = testsupport::noise(len, 0.5f, 41u);
        const auto ir1 = twoImpulses ? testsupport::noise(len, 0.5f, 52u) : ir0;
        PairConvolver conv;
        conv.configure(c, len);
        ASSERT_EQ(conv.impulseLength(), len);
        if (twoImpulses)
          conv.setImpulses(ir0.data(), ir1.data());
        else
          conv.setImpulse(ir0.data());
        const int n = (len + 2048) / 16 * 16;
        const auto in0 = testsupport::noise(n, 1.0f, 42u);
        const auto in1 = twoImpulses ? std::vector<float>(n, 0.0f) : testsupport::noise(n, 1.0f, 43u);
        std::vector<float> out0(n), out1(n);
        alignas(16) float a[16], b[16], o0[16], o1[16];
        for (int f = 0; f + c <= n; f += c) {
          std::copy(in0.begin() + f, in0.begin() + f + c, a);
          std::copy(in1.begin() + f, in1.begin() + f + c, b);
          conv.process(o0, o1, a, b);
          std::copy(o0, o0 + c, out0.begin() + f);
          std::copy(o1, o1 + c, out1.begin() + f);
        }
        const std::string what = (twoImpulses ? "two impulses, L = " : "two inputs, L = ") + std::to_string(len) +
                                 " c = " + std::to_string(c);
        EXPECT_LT(testsupport::directConvolutionError(out0, in0, ir0), 1e-5) << "first, " << what;
        EXPECT_LT(testsupport::directConvolutionError(out1, twoImpulses ? in0 : in1, ir1), 1e-5) << "second, " << what;
      }
    }
  }
}

TEST(PairConvolver, outputMayBeTheInputAndANewImpulseAppliesFromTheNextCall) {
  PairConvolver conv;
  conv.configure(16, 8192);
  std::vector<float> delta(8192, 0.0f);
  delta[3] = 1.0f;
  conv.setImpulse(delta.data());
  const auto in = testsupport::noise(16 * 300, 1.0f, 44u);
  alignas(16) float l[16], r[16];
  std::vector<float> outL, outR;
  for (int f = 0; f < 300; ++f) {
    if (f == 150) {
      std::vector<float> later(8192, 0.0f);
      later[5000] = -0.5f;  // lands in the last stage
      conv.setImpulse(later.data());
    }
    std::copy(in.begin() + 16 * f, in.begin() + 16 * f + 16, l);
    for (int i = 0; i < 16; ++i) r[i] = -l[i];
    conv.process(l, r, l, r);
    outL.insert(outL.end(), l, l + 16);
    outR.insert(outR.end(), r, r + 16);
  }
  for (int i = 3; i < 16 * 150; ++i) {
    ASSERT_NEAR(outL[i], in[i - 3], 1e-5) << i;
    ASSERT_NEAR(outR[i], -in[i - 3], 1e-5) << i;
  }
  // After the change: the delta's tail is gone and the new tap reaches back across it.
  for (int i = 16 * 150; i < 16 * 300; ++i) {
    const float want = i >= 5000 ? -0.5f * in[i - 5000] : 0.0f;
    ASSERT_NEAR(outL[i], want, 1e-5) << i;
  }
}

TEST(IrConvolver, aPairRunsEachChannelAsTheSingleChannelPathDoes) {
  for (float fs : {48000.0f, 96000.0f}) {
    const auto ir = testsupport::noise(3000, 0.3f, 45u);
    IrConvolver mono, pair;
    for (IrConvolver* c : {&mono, &pair}) {
      c->setSampleRate(fs);
      c->setImpulse(ir.data(), 3000, 1.0f, 4096);
    }
    const auto in0 = testsupport::noise(16 * 400, 1.0f, 46u), in1 = testsupport::noise(16 * 400, 1.0f, 47u);
    alignas(16) float a[16], b[16], m[16], p0[16], p1[16];
    double maxDiff = 0, peak = 0;
    for (int f = 0; f < 400; ++f) {
      std::copy(in0.begin() + 16 * f, in0.begin() + 16 * f + 16, a);
      std::copy(in1.begin() + 16 * f, in1.begin() + 16 * f + 16, b);
      mono.process(m, a);
      pair.processPair(p0, p1, a, b);
      for (int i = 0; i < 16; ++i) {
        maxDiff = std::max(maxDiff, double(std::fabs(m[i] - p0[i])));
        peak = std::max(peak, double(std::fabs(m[i])));
      }
    }
    EXPECT_GT(peak, 0.1) << fs;
    EXPECT_LT(maxDiff, 1e-5 * peak) << fs;
  }
}

}  // namespace
