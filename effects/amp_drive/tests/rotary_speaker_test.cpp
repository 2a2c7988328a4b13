// Rotary speakers: the generated impulse responses against their figures, the balance
// law, rotor motion (coasting, settling, speeds at every rate), the resting cabinet at
// every rate, stereo from mono, the old mono mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "effects/amp_drive/rotary_ir_data.h"
#include "effects/amp_drive/rotary_speaker.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "tests/support/effect_render.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

struct IrFigures {
  const char* name;
  const float* ir;
  int length;
  float head[4];
  float lo, hi;  // extremes
  double energy;
  int firstNonZero, lastNonZero;
};

TEST(RotarySpeaker, impulseResponsesHaveTheirFigures) {
  const IrFigures cases[] = {
      {"drum rotor", kRotaryDrumRotorIr, 512, {-0.01694f, -0.02304f, -0.0307f, -0.04022f}, -0.9728f, 0.9728f, 49.3, 0, 322},
      {"horn", kRotaryHornIr, 512, {0.0036f, 0.02048f, 0.05862f, 0.13214f}, -0.733f, 0.507f, 8.8, 0, 511},
      {"drum steady", kRotaryDrumSteadyIr, 4096, {0, 0, 0, 0}, -0.398f, 0.315f, 36.4, 1, 3969},
  };
  for (const auto& c : cases) {
    double e = 0.0;
    float lo = 0.0f, hi = 0.0f, peak = 0.0f;
    int first = -1, last = -1;
    for (int i = 0; i < c.length; ++i) {
      const float v = c.ir[i];
      e += double(v) * v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      peak = std::max(peak, std::fabs(v));
      if (v != 0.0f) {
        if (first < 0) first = i;
        last = i;
      }
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.ir[i], c.head[i]) << c.name << " sample " << i;
    EXPECT_NEAR(e, c.energy, 0.005 * c.energy) << c.name << ": sum of squares";
    EXPECT_EQ(last, c.lastNonZero) << c.name << ": zero tail";
    if (c.firstNonZero > 0) {
      EXPECT_GE(first, c.firstNonZero) << c.name << ": leading zeros";
    }
    if (c.lo == -c.hi) {
      EXPECT_EQ(peak, c.hi) << c.name << ": peak";
    } else {
      EXPECT_EQ(lo, c.lo) << c.name << ": minimum";
      EXPECT_EQ(hi, c.hi) << c.name << ": maximum";
    }
  }
}

TEST(RotarySpeaker, interfaceFactsOfBothModels) {
  amptest::expectInterfaceFacts({kTypeLeslie, 14, 2, 0});
  amptest::expectInterfaceFacts({kTypeLeslie2, 13, 2, 0});
  std::unique_ptr<DspEffect> a(dspCreateEffect(kTypeLeslie)), b(dspCreateEffect(kTypeLeslie2));
  EXPECT_NE(dynamic_cast<LeslieEffect*>(a.get()), nullptr);
  EXPECT_NE(dynamic_cast<Leslie2Effect*>(b.get()), nullptr);
}

// "Lo Hi Balance": -100 gives drum 1.414 and horn 0.02, +100 horn 1.414 and drum
// 0.004, 0 both 1 (the constant-power table at 0.98 n + 0.01).
TEST(RotarySpeaker, balanceLaw) {
  const struct {
    float balance, drum, horn;
  } cases[] = {{-100, 1.4141f, 0.02f}, {0, 1.0f, 1.0f}, {100, 0.0044f, 1.4142f}};
  for (const auto& c : cases) {
    LeslieEffect fx;
    fx.setParameter(3, c.balance, 0);
    EXPECT_NEAR(fx.drumGain.target, c.drum, 1e-3) << c.balance;
    EXPECT_NEAR(fx.hornGain.target, c.horn, 1e-3) << c.balance;
  }
}

void runFrames(DspEffect& fx, int frames) {
  AlignedBlock16 in[2], out[2];
  in[0].clear();
  in[1].clear();
  for (int f = 0; f < frames; ++f) fx.process(out, in, 0);
}

// "Stop": each rotor coasts down to standstill by its deceleration step, (fast - slow)
// per deceleration time: from the slow rate within the deceleration time, from the fast
// rate within fast/(fast - slow) of it. Then both keep their last angle.
TEST(RotarySpeaker, stopCoastsDownAndHoldsTheAngle) {
  for (int from : {RotarySpeakerEffect::kSlow, RotarySpeakerEffect::kFast}) {
    LeslieEffect fx;
    fx.setSampleRate(48000.0f, 1, 2);
    fx.setParameter(0, static_cast<float>(from), 0);
    runFrames(fx, 3000 * 12);
    const float start[2] = {fx.rate[0], fx.rate[1]};
    fx.setParameter(0, RotarySpeakerEffect::kStop, 0);
    int stopped[2] = {-1, -1};
    for (int f = 1; f < 100000 && (stopped[0] < 0 || stopped[1] < 0); ++f) {
      runFrames(fx, 1);
      for (int r = 0; r < 2; ++r)
        if (stopped[r] < 0 && fx.rate[r] == 0.0f) stopped[r] = f;
    }
    for (int r = 0; r < 2; ++r) {
      const float decel = fx.rotor[r == 0 ? 5 : 7];
      const float share = start[r] / (fx.fastRate[r] - fx.slowRate[r]);
      EXPECT_LE(stopped[r], static_cast<int>(std::ceil(share * decel * fx.frameRate)) + 1) << "rotor " << r;
      if (from == RotarySpeakerEffect::kSlow) {
        EXPECT_LE(stopped[r], static_cast<int>(decel * fx.frameRate));
      }
    }
    const float held[2] = {fx.phase[0], fx.phase[1]};
    runFrames(fx, 1000);
    EXPECT_EQ(fx.phase[0], held[0]);
    EXPECT_EQ(fx.phase[1], held[1]);
  }
}

// Fast to slow: each rotor reaches its own slow rate within its deceleration time and
// settles exactly on it.
TEST(RotarySpeaker, fastToSlowSettlesExactlyOnTheSlowRate) {
  for (bool second : {false, true}) {
    std::unique_ptr<RotarySpeakerEffect> fx(second ? static_cast<RotarySpeakerEffect*>(new Leslie2Effect())
                                                   : new LeslieEffect());
    fx->setSampleRate(44100.0f, 1, 2);
    fx->setParameter(0, RotarySpeakerEffect::kFast, 0);
    runFrames(*fx, 2756 * 12);
    fx->setParameter(0, RotarySpeakerEffect::kSlow, 0);
    runFrames(*fx, static_cast<int>(std::max(fx->rotor[5], fx->rotor[7]) * fx->frameRate) + 1);
    EXPECT_EQ(fx->rate[0], fx->slowRate[0]) << "drum, model " << second;
    EXPECT_EQ(fx->rate[1], fx->slowRate[1]) << "horn, model " << second;
    EXPECT_FLOAT_EQ(fx->slowRate[0] * fx->frameRate, 0.4f);
    runFrames(*fx, 500);
    EXPECT_EQ(fx->rate[0], fx->slowRate[0]);
  }
}

// The rotors turn at their speeds in Hz whatever the rate, also at a rate set after the
// speeds (as when a host changes the rate under a loaded preset): revolutions counted
// over 4 s once both rotors have reached "Slow" or "Fast".
TEST(RotarySpeaker, rotorsTurnAtTheirSpeedsAtEveryRate) {
  for (bool second : {false, true})
    for (float fs : {44100.0f, 48000.0f, 96000.0f})
      for (int speed : {RotarySpeakerEffect::kSlow, RotarySpeakerEffect::kFast}) {
        std::unique_ptr<RotarySpeakerEffect> fx(second ? static_cast<RotarySpeakerEffect*>(new Leslie2Effect())
                                                       : new LeslieEffect());
        fx->setSampleRate(fs, 1, 2);
        fx->setParameter(0, static_cast<float>(speed), 0);
        const int second4 = static_cast<int>(4.0f * fs / kFrameSize);
        for (int f = 0; f < 2 * second4; ++f) fx->moveRotors();
        double turns[2] = {0.0, 0.0};
        for (int f = 0; f < second4; ++f) {
          const float before[2] = {fx->phase[0], fx->phase[1]};
          fx->moveRotors();
          for (int r = 0; r < 2; ++r) turns[r] += fx->phase[r] - before[r] + (fx->phase[r] < before[r] ? 1.0 : 0.0);
        }
        const bool fast = speed == RotarySpeakerEffect::kFast;
        const double hz[2] = {fast ? 3.8 : 0.4, fast ? (second ? 6.7 : 4.5) : 0.5};
        for (int r = 0; r < 2; ++r)
          EXPECT_NEAR(turns[r] / 4.0, hz[r], 0.005 * hz[r]) << (second ? "Leslie2" : "Leslie") << " at " << fs
                                                           << " Hz, " << (r ? "horn" : "drum") << ", speed " << speed;
      }
}

// With the rotors at rest (after a reset, "Stop") and no room, each cabinet sounds
// alike at every rate: its small-signal response on both outputs within 0.5 dB of
// 44.1 kHz's, from 200 Hz to 4 kHz (where it is within 30 dB of its loudest point;
// higher up the cubic reads' own loss at fractional delays differs by the rate). Responses taken at 44.1 kHz and delays in samples
// would move the horn's comb and the drum's colour with the rate.
TEST(RotarySpeaker, restingCabinetSoundsAlikeAtEveryRate) {
  const double freqs[] = {200.0, 500.0, 1000.0, 1200.0, 2000.0, 3000.0, 4000.0};
  for (int code : {kTypeLeslie, kTypeLeslie2}) {
    double reference[2][std::size(freqs)] = {};
    for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
      std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
      fx->reset();
      fx->setSampleRate(fs, 1, 2);
      fx->setParameter(0, RotarySpeakerEffect::kStop, 0);
      fx->setParameter(1, 0.0f, 0);  // no drive: the shaper's knee is far above the impulse
      fx->setParameter(2, -35.0f, 0);  // the room off
      runFrames(*fx, 200);
      std::vector<float> x(static_cast<size_t>(fs * 0.25f) / 16 * 16, 0.0f);
      x[0] = 0.01f;
      const auto y = testsupport::renderFrames(*fx, {x}, 2);
      for (int ch = 0; ch < 2; ++ch) {
        double loudest = -1e9;
        for (double r : reference[ch]) loudest = std::max(loudest, r);
        for (size_t i = 0; i < std::size(freqs); ++i) {
          const double db = testsupport::magnitudeDbAt(y[ch], freqs[i], fs);
          if (fs == 44100.0f) {
            reference[ch][i] = db;
          } else if (reference[ch][i] > loudest - 30.0) {  // a deep null moves for nothing
            EXPECT_NEAR(db, reference[ch][i], 0.5) << "code " << code << " at " << fs << " Hz, output " << ch
                                                   << ", " << freqs[i] << " Hz";
          }
        }
      }
    }
  }
}

// A mono input to a stereo output gives a stereo result; in old mono mode a stereo
// input is reduced to its left channel.
TEST(RotarySpeaker, monoInGivesStereoOutAndOldMonoTakesTheLeft) {
  for (int code : {kTypeLeslie, kTypeLeslie2}) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
    fx->setSampleRate(44100.0f, 1, 2);
    fx->setParameter(2, -6, 0);
    const auto x = testsupport::noise(44100, 0.3f);
    AlignedBlock16 in[2], out[2];
    double diff = 0.0, sum = 0.0;
    for (int f = 0; f < 44100 / 16; ++f) {
      in[0].load(x.data() + f * 16);
      fx->process(out, in, 0);
      for (int i = 0; i < 16; ++i) {
        diff += std::pow(out[0][i] - out[1][i], 2);
        sum += std::pow(out[0][i], 2);
      }
    }
    EXPECT_GT(diff, 0.01 * sum) << "code " << code;
  }
  const auto x = testsupport::noise(8192, 0.3f, 1), y = testsupport::noise(8192, 0.3f, 2);
  std::vector<float> outs[2];
  for (int run = 0; run < 2; ++run) {
    LeslieEffect fx;
    fx.setSampleRate(44100.0f, 2, 2);
    fx.setParameter(13, 0, 0);  // old mono mode
    AlignedBlock16 in[2], out[2];
    for (int f = 0; f < 8192 / 16; ++f) {
      in[0].load(x.data() + f * 16);
      in[1].load((run ? y : x).data() + f * 16);
      fx.process(out, in, 0);
      for (int i = 0; i < 16; ++i) outs[run].push_back(out[0][i] + out[1][i]);
    }
  }
  EXPECT_EQ(outs[0], outs[1]);
}

TEST(RotarySpeaker, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeLeslie); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeLeslie2); }), "");
}

}  // namespace

// The room is the plate reverb: with Room up, a tail follows the cabinet's own
// responses (about 0.1 s) and dies away with the room's half-second decay.
TEST(RotarySpeaker, roomLeavesAPlateTail) {
  const float fs = 48000.0f;
  const auto x = testsupport::noise(9600, 0.3f);
  double tail[2][2] = {};  // [room on][window]
  for (int on = 0; on < 2; ++on) {
    LeslieEffect fx;
    fx.setSampleRate(fs, 1, 2);
    fx.setParameter(2, on ? 0.0f : -1000.0f, 0);
    AlignedBlock16 in[2], out[2];
    const int frames = static_cast<int>(1.2f * fs) / 16;
    for (int f = 0; f < frames; ++f) {
      const int n = f * 16;
      for (int i = 0; i < 16; ++i) in[0][i] = n + i < 9600 ? x[n + i] : 0.0f;
      fx.process(out, in, 0);
      // Windows 0.15-0.25 s and 0.65-0.75 s after the input stops.
      const double t = (n - 9600) / fs;
      const int w = t >= 0.15 && t < 0.25 ? 0 : (t >= 0.65 && t < 0.75 ? 1 : -1);
      if (w >= 0)
        for (int i = 0; i < 16; ++i) tail[on][w] += out[0][i] * out[0][i] + out[1][i] * out[1][i];
    }
  }
  const double onDb = 10 * std::log10(tail[1][0] + 1e-30), offDb = 10 * std::log10(tail[0][0] + 1e-30);
  EXPECT_GT(onDb - offDb, 30.0) << "room on " << onDb << " dB, off " << offDb << " dB";
  // 0.5 s of decay: Time 0.5 s gives about -60 dB per 0.48 s.
  const double fall = 10 * std::log10(tail[1][0] / tail[1][1]);
  EXPECT_NEAR(fall, 60.0 * 0.5 / 0.483, 10.0) << "tail fall over 0.5 s";
}
