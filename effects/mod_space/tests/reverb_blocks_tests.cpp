// What every algorithmic reverb shares: the mix rule, the crossfade around a change of
// delay lengths, channel counts, index checks, the predelay, and the sweep over every
// row at every rate without allocation.
#include "effects/mod_space/reverb_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "effects/mod_space/ambience_reverb.h"
#include "effects/mod_space/hall_reverb.h"
#include "effects/mod_space/inverse_reverb.h"
#include "effects/mod_space/plate_reverb.h"
#include "effects/mod_space/reverb_blocks.h"
#include "effects/mod_space/room_reverb.h"
#include "effects/mod_space/spring_reverb.h"
#include "effects/mod_space/tests/reverb_measure.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

using reverbtest::run;
using reverbtest::settle;

namespace {
// One reverb built on the shared blocks, with its rows for the shared controls and a
// row (with two native values) that changes the delay lengths.
struct Kind {
  const char* name;
  // The caller owns the returned object, so each test wraps it in a unique_ptr. An argument of 1
  // selects the balance form with Mix Offset, 0 the form with two independent gains.
  std::function<ReverbEffectBase*(int32_t)> create;
  int32_t wet, dry, offset, lengthRow;
  // Native values of lengthRow, so their unit differs by kind: 20 and 80 on the Size row, 0.2 and
  // 1.2 on the inverse reverb's Time row.
  float lengthA, lengthB;
};

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid in every test.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"plate", [](int32_t m) { return new PlateReverbEffect(m); }, PlateReverbEffect::kWet, PlateReverbEffect::kDry,
       PlateReverbEffect::kMixOffset, PlateReverbEffect::kSize, 20, 80},
      {"hall", [](int32_t m) { return new HallReverbEffect(m); }, HallReverbEffect::kWet, HallReverbEffect::kDry,
       HallReverbEffect::kMixOffset, HallReverbEffect::kSize, 20, 80},
      {"room", [](int32_t m) { return new RoomReverbEffect(m); }, RoomReverbEffect::kWet, RoomReverbEffect::kDry,
       RoomReverbEffect::kMixOffset, RoomReverbEffect::kSize, 20, 80},
      {"inverse", [](int32_t m) { return new InverseReverbEffect(m); }, InverseReverbEffect::kWet,
       InverseReverbEffect::kDry, InverseReverbEffect::kMixOffset, InverseReverbEffect::kTime, 0.2f, 1.2f},
  };
  return k;
}
}  // namespace

TEST(ReverbBlocks, predelayHalvesIntoItsLineAndKeepsSixteenSamples) {
  // Two beats at 20 bpm last 6 s, or 264600 samples. One halving gives 132300, which is still
  // refused, so the limit lies below that. Halving keeps the delay a simple fraction of the note,
  // which a plain clamp would not.
  EXPECT_EQ(reverbPredelaySamples(2.0f * 60.0f / 20.0f, 44100.0f), 66150);  // 264600 halved twice
  EXPECT_EQ(reverbPredelaySamples(0.0f, 44100.0f), 16);
  // A quarter second gives exactly 12000, which shows that the 16 samples above are a floor and
  // not an offset added to every delay.
  EXPECT_EQ(reverbPredelaySamples(0.25f, 48000.0f), 12000);
  // Through an effect: sync on, 1/2 at 20 bpm.
  HallReverbEffect hall(1);
  // The same 6 s as in the direct call above, now reached through the tempo and the two sync rows,
  // so both channels must land on the same 66150 samples.
  hall.setTempo(20.0f);
  hall.setParameter(HallReverbEffect::kPredelaySync, 1, 0);
  hall.setParameter(HallReverbEffect::kPredelayBpm, 8, 0);
  EXPECT_EQ(hall.predelayL.delay, 66150);
  EXPECT_EQ(hall.predelayR.delay, 66150);
}

// Mix Offset at both ends turns the factory's balance fully dry or fully wet at Level;
// the embedded form takes Wet and Dry as two independent gains.
TEST(ReverbBlocks, mixRuleAtBothEndsAndIndependentGains) {
  const auto noise = testsupport::noise(256 * kFrameSize, 0.5f, 7);
  for (const Kind& k : kinds()) {
    std::unique_ptr<ReverbEffectBase> fx(k.create(1));
    fx->setParameter(k.wet, 100, 0);
    fx->setParameter(k.offset, -1, 0);
    // In this form the Dry row is the overall level, so 60 means 0.6. Wet 100 with an offset of -1
    // gives a balance of 0, which sends that whole level to the dry path.
    fx->setParameter(k.dry, 60, 0);
    EXPECT_EQ(fx->wetGain.target, 0.0f) << k.name;
    EXPECT_FLOAT_EQ(fx->dryGain.target, 0.6f) << k.name;
    // The targets change at once but the gains follow by 4 % per frame. Without this wait the
    // output would still hold part of the old balance and miss the tolerance of 1e-6.
    settle(*fx);
    const auto y = run(*fx, noise);
    for (size_t i = 0; i < noise.size(); ++i) ASSERT_NEAR(y.left[i], 0.6f * noise[i], 1e-6f) << k.name << " " << i;

    // The opposite end: a balance of 0 plus an offset of 1 is fully wet, and the level of 0.6 set
    // through Dry moves to the wet gain.
    fx->setParameter(k.wet, 0, 0);
    fx->setParameter(k.offset, 1, 0);
    EXPECT_EQ(fx->dryGain.target, 0.0f) << k.name;
    EXPECT_FLOAT_EQ(fx->wetGain.target, 0.6f) << k.name;
    // Between the ends the offset adds to the balance: 0.5 + 0.25 = 0.75 wet, leaving 0.25 dry,
    // each times the level of 0.6. The targets are read only after both rows are set, so the state
    // in between does not matter.
    fx->setParameter(k.offset, 0.25f, 0);
    fx->setParameter(k.wet, 50, 0);
    EXPECT_FLOAT_EQ(fx->wetGain.target, 0.75f * 0.6f) << k.name;
    EXPECT_FLOAT_EQ(fx->dryGain.target, 0.25f * 0.6f) << k.name;

    std::unique_ptr<ReverbEffectBase> embedded(k.create(0));
    embedded->setParameter(k.wet, 30, 0);
    embedded->setParameter(k.dry, 70, 0);
    embedded->setParameter(k.offset, 1, 0);  // only stored
    EXPECT_FLOAT_EQ(embedded->wetGain.target, 0.3f) << k.name;
    EXPECT_FLOAT_EQ(embedded->dryGain.target, 0.7f) << k.name;
    EXPECT_EQ(embedded->mixOffset, 1.0f) << k.name;
  }
}

// Before the first frame a length change applies at once. While audio runs it fades the
// network out over 70 ms, rebuilds in silence and fades back in over 70 ms, with no
// sample step larger than the signal's own.
TEST(ReverbBlocks, lengthChangeCrossfade) {
  const float fs = 44100.0f;
  // The fade advances once per frame of 16 samples: 0.07 * 44100 / 16 = 192.9, rounded up to 193
  // frames.
  const int fadeFrames = static_cast<int>(std::ceil(0.07f * fs / 16.0f));
  for (const Kind& k : kinds()) {
    std::unique_ptr<ReverbEffectBase> fresh(k.create(1));
    fresh->setParameter(k.lengthRow, k.lengthB, 0);
    EXPECT_EQ(fresh->fadeState, ReverbEffectBase::kIdle) << k.name;

    std::unique_ptr<ReverbEffectBase> fx(k.create(1));
    fx->setParameter(k.wet, 100, 0);
    fx->setParameter(k.dry, 100, 0);
    fx->setParameter(k.offset, 1, 0);  // wet only
    // Set before any audio has run, so the first length applies directly and the only crossfade in
    // the run is the one started at frame 1500.
    fx->setParameter(k.lengthRow, k.lengthA, 0);
    settle(*fx, 400);
    const auto x = testsupport::noise(3000 * kFrameSize, 0.3f, 3);
    AlignedBlock16 in[2], out[2];
    std::vector<float> y;
    std::vector<int> states;
    std::vector<float> fades;
    for (int f = 0; f < 3000; ++f) {
      // The change comes after 1500 steady frames, whose last 500 serve as the reference, and
      // leaves 1500 more for both fades to finish.
      if (f == 1500) fx->setParameter(k.lengthRow, k.lengthB, 0);
      in[0].load(x.data() + f * kFrameSize);
      in[1] = in[0];
      fx->process(out, in, 0);
      // State and fade are sampled after each frame is processed, so a count can differ by one
      // from the computed length. The checks below allow for that.
      states.push_back(fx->fadeState);
      fades.push_back(fx->fade);
      for (int i = 0; i < kFrameSize; ++i) y.push_back(out[0][i]);
    }
    int out1 = 0, silent = 0, in3 = 0;
    for (int f = 1500; f < 3000; ++f) {
      out1 += states[f] == ReverbEffectBase::kFadingOut;
      in3 += states[f] == ReverbEffectBase::kFadingIn;
      if (fades[f] > 0.0f) continue;
      ++silent;
      // The input noise keeps playing here, so an exact zero also proves that no dry signal leaks
      // into the wet-only output.
      for (int i = 0; i < kFrameSize; ++i) ASSERT_EQ(y[f * kFrameSize + i], 0.0f) << k.name;
    }
    EXPECT_NEAR(out1, fadeFrames, 1) << k.name;
    EXPECT_NEAR(in3, fadeFrames, 1) << k.name;
    // The frame that reaches zero and the rebuild frame.
    EXPECT_EQ(silent, 2) << k.name;
    EXPECT_EQ(states.back(), ReverbEffectBase::kIdle) << k.name;
    double steady = 0.0, transition = 0.0;
    // The reference is the largest step between neighbouring samples before the change. Starting
    // at frame 1000 keeps y[i - 1] in range and skips the build-up of the tail.
    for (size_t i = 1000 * kFrameSize; i < 1500 * kFrameSize; ++i) steady = std::max(steady, std::fabs(double(y[i]) - y[i - 1]));
    // The window spans both fades with two spare frames each, 390 frames in all. Its first step is
    // measured against the last sample before the change, so a jump at the very start is caught
    // too.
    for (size_t i = 1500 * kFrameSize; i < 1500 * kFrameSize + 2 * (fadeFrames + 2) * kFrameSize; ++i)
      transition = std::max(transition, std::fabs(double(y[i]) - y[i - 1]));
    // Without this a silent reverb would pass, since both maxima would be zero.
    EXPECT_GT(steady, 0.0) << k.name;
    EXPECT_LE(transition, steady * 1.05) << k.name;
  }
}

// Channel counts outside 1..2 are clamped; rows outside the table are refused.
TEST(ReverbBlocks, channelCountsClampedAndIndicesChecked) {
  for (const Kind& k : kinds()) {
    std::unique_ptr<ReverbEffectBase> fx(k.create(1));
    fx->setSampleRate(48000.0f, 6, 9);
    EXPECT_EQ(fx->inputChannels, 2) << k.name;
    EXPECT_EQ(fx->outputChannels, 2) << k.name;
    fx->setSampleRate(48000.0f, 0, 0);
    EXPECT_EQ(fx->inputChannels, 1) << k.name;
    EXPECT_EQ(fx->outputChannels, 1) << k.name;
    DspEffectInfo info;
    fx->getInfo(&info);
    // Tried are one below the first row, one past the last and a very large index; both setters
    // must answer 0.
    for (int32_t bad : {-1, info.paramCount, 1 << 30}) {
      EXPECT_EQ(fx->setParameter(bad, 1.0f, 0), 0.0f) << k.name;
      EXPECT_EQ(fx->setParameterNormalised(bad, 1.0f, 0), 0.0f) << k.name;
    }
    EXPECT_EQ(info.group, 4) << k.name;
    EXPECT_EQ(info.stereoCapable, 1) << k.name;
    EXPECT_EQ(info.latency, 0) << k.name;
  }
  // Weights are checked through the public creators as an amount added to the default, and this
  // list also covers the ambience and spring reverbs, which kinds() does not hold.
  struct Weight {
    std::function<DspEffect*()> create;
    int32_t added;
  } weights[] = {{createPlateReverbEffect, 0x1A0000},  {createHallReverbEffect, 0x3C0000},
                 {createRoomReverbEffect, 0x390000},   {createInverseReverbEffect, 0x290000},
                 {createAmbienceReverbEffect, 0x184000}, {createSpringReverbEffect, 0x660000}};
  for (const auto& w : weights) {
    std::unique_ptr<DspEffect> fx(w.create());
    DspEffectInfo info;
    fx->getInfo(&info);
    EXPECT_EQ(info.weight, kDspDefaultWeight + w.added);
  }
}

// A mono input feeds the second dry output from channel 0.
TEST(ReverbBlocks, monoInputFeedsBothDryOutputs) {
  for (const Kind& k : kinds()) {
    std::unique_ptr<ReverbEffectBase> fx(k.create(1));
    fx->setSampleRate(44100.0f, 1, 2);
    // Only Wet is changed here. The comparison with the bare input below therefore also relies on
    // the default Dry and Mix Offset giving a dry gain of one.
    fx->setParameter(k.wet, 0, 0);
    settle(*fx);
    AlignedBlock16 in[2], out[2];
    in[0].fill(0);
    // A ramp from 0.01 to 0.16 gives each sample its own value, so a shifted or repeated sample
    // would show. The second input is cleared, so whatever reaches the second output must come
    // from channel 0.
    for (int i = 0; i < kFrameSize; ++i) in[0][i] = 0.01f * (i + 1);
    in[1].clear();
    fx->process(out, in, 0);
    for (int i = 0; i < kFrameSize; ++i) EXPECT_NEAR(out[1][i], in[0][i], 1e-6f) << k.name;
  }
}

TEST(ReverbBlocks, sweepOverEveryTable) {
  const std::function<DspEffect*()> creators[] = {createHallReverbEffect, createRoomReverbEffect,
                                                  createInverseReverbEffect, createSpringReverbEffect,
                                                  createAmbienceReverbEffect};
  // The creators carry no name, so a failure reports the position in the list: 0 is the hall, 4
  // the ambience.
  int n = 0;
  for (const auto& c : creators) {
    EXPECT_EQ(testsupport::sweepEffect(c), "") << "creator " << n;
    ++n;
  }
}

TEST(ReverbBlocks, processAndParametersDoNotAllocate) {
  const std::function<DspEffect*()> creators[] = {createHallReverbEffect, createRoomReverbEffect,
                                                  createInverseReverbEffect, createSpringReverbEffect,
                                                  createAmbienceReverbEffect};
  for (const auto& c : creators) {
    std::unique_ptr<DspEffect> fx(c());
    DspEffectInfo info;
    fx->getInfo(&info);
    AlignedBlock16 in[2], out[2];
    in[0].fill(2);
    in[1].fill(2);
    // Counting starts after construction and getInfo, since building an effect may allocate.
    // Parameter changes, processing, the tempo change and the reset all fall inside the scope.
    testsupport::AllocationScope scope;
    for (int f = 0; f < 6000; ++f) {
      // Every row is set to 0, then 1/3, then 2/3, and round again. The first pass comes before
      // any audio, later ones while it runs, so both ways of applying a length change are covered.
      // The 500 frames between passes outlast the two 70 ms fades, about 386 frames at 44100 Hz.
      if (f % 500 == 0)
        for (int i = 0; i < info.paramCount; ++i) fx->setParameterNormalised(i, (f % 1500) / 1500.0f, 0);
      fx->process(out, in, 0);
    }
    fx->setTempo(90.0f);
    fx->reset();
    EXPECT_EQ(scope.count(), 0u) << info.paramCount << " rows";
  }
}
