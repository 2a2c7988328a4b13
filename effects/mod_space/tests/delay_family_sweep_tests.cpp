/*
 * Puts seven delay and reverb effects through the same checks, driven by one table. Each row pairs
 * a factory with the figures its effect must report; one test compares these with getInfo and
 * probes the parameter calls, the other hands the factory to a shared parameter sweep. The IR
 * reverb gets a factory of its own that loads an impulse, because its wet path stays silent
 * without one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/compressed_audio.h"
#include "effects/mod_space/digital_echo.h"
#include "effects/mod_space/ir_reverb.h"
#include "effects/mod_space/multitap_delay.h"
#include "effects/mod_space/nonlinear_reverb.h"
#include "effects/mod_space/stereo_enhancer.h"
#include "effects/mod_space/tape_delay.h"
#include "tests/support/effect_sweep.h"

namespace {
// An IR reverb holding a decaying stereo noise impulse of 8192 samples.
DspEffect* irReverbWithImpulse() {
  // The cast relies on the factory really returning this type. The caller takes ownership of the
  // result.
  auto* fx = static_cast<ReverbIrEffect*>(createIrReverbEffect());
  const int n = 8192;
  std::vector<float> l(n), r(n);
  uint32_t s = 7;
  for (int i = 0; i < n; ++i) {
    // The fixed seed makes every effect created here hold the same impulse.
    s = s * 1664525u + 1013904223u;
    l[i] = (static_cast<float>(s >> 8) / 8388608.0f - 1.0f) * std::exp(-i / 1500.0f);
    // The right channel is the left one inverted, so a sum to mono would cancel.
    r[i] = -l[i];
  }
  std::vector<uint32_t> words(static_cast<size_t>(compressedAudioMaxWords(2, n)));
  const int used = encodeCompressedAudio(words.data(), l.data(), r.data(), 44100.0f, 2, n);
  fx->setRawData(0, words.data(), used);
  fx->flushImpulse();
  return fx;
}

// weightAdd is what the effect adds to the weight already in the record, not a total.
struct Family {
  const char* name;
  std::function<DspEffect*()> create;
  int rows, group, stereo, weightAdd;
  const char* firstRow;
  const char* lastRow;
};

const std::vector<Family>& families() {
  static const std::vector<Family> f = {
      {"tape delay", createTapeDelayEffect, 19, 4, 1, 0x200000, "Time", "Reverse"},
      {"filter delay", createFilterDelayEffect, 17, 4, 1, 0x200000, "Time", "Reverse"},
      {"digital echo", createDigitalEchoEffect, 14, 4, 1, 0x200000, "Dry", "Level"},
      {"multi-tap delay", createMultiTapDelayEffect, 17, 1, 1, 0x20000, "MixA", "Delay Mod"},
      {"stereo enhancer", createStereoEnhancerEffect, 5, 6, 0, 0, "Width", "Shuffle"},
      {"IR reverb", irReverbWithImpulse, 4, 6, 0, 0x80000, "Level", "Predelay"},
      {"non-linear reverb", createNonlinearReverbEffect, 6, 4, 1, 0x20000, "Dry", "Level"},
  };
  return f;
}
}  // namespace

TEST(DelayFamily, infoRecordsAndTables) {
  for (const Family& f : families()) {
    std::unique_ptr<DspEffect> fx(f.create());
    ASSERT_TRUE(fx) << f.name;
    DspEffectInfo info;
    // Starting from a value other than zero shows that getInfo adds to the weight: the tape delay
    // must end at 0x204000, and the stereo enhancer must leave 0x4000 as it is.
    info.weight = 0x4000;
    ASSERT_EQ(fx->getInfo(&info), 1);
    EXPECT_EQ(info.paramCount, f.rows) << f.name;
    EXPECT_EQ(info.group, f.group) << f.name;
    EXPECT_EQ(info.stereoCapable, f.stereo) << f.name;
    EXPECT_EQ(info.latency, 0) << f.name;
    EXPECT_EQ(info.weight, 0x4000 + f.weightAdd) << f.name;
    EXPECT_STREQ(info.params[0].name, f.firstRow) << f.name;
    EXPECT_STREQ(info.params[f.rows - 1].name, f.lastRow) << f.name;
    // Indices outside the table read nothing and change nothing.
    EXPECT_EQ(fx->setParameter(-1, 1.0f, 0), 0.0f) << f.name;
    // f.rows is the first index past the end, while the call above covers the one below the start.
    EXPECT_EQ(fx->setParameterNormalised(f.rows, 1.0f, 0), 0.0f) << f.name;
    // Slot 4 returns the native value, slot 5 the normalised one.
    const DspParamDesc& row = info.params[0];
    // The two calls mirror each other: normalised 1 must map to the row's maximum, and that
    // maximum back to 1.
    const float native = fx->setParameterNormalised(0, 1.0f, 1);
    EXPECT_FLOAT_EQ(native, row.max) << f.name;
    EXPECT_FLOAT_EQ(fx->setParameter(0, row.max, 1), 1.0f) << f.name;
  }
}

TEST(DelayFamily, everyParameterAtItsEndsStaysFiniteWithoutDenormalsFrom44To192kHz) {
  for (const Family& f : families()) {
    testsupport::SweepOptions opts;
    // Passes the factory and not an instance, so the sweep can build its own effects.
    EXPECT_EQ(testsupport::sweepEffect(f.create, opts), "") << f.name;
  }
}
