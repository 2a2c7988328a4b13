// The base of the table-described effects: the prologue, the NaN rule, the normalised
// setter and the info record every effect of the three families relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "dsp/effect.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each row gives its minimum, then its maximum. The off row differs from a linear one at
// normalised 0, which means kDspOffValue instead of -40.
const DspParamDesc kRows[3] = {{kScaleLinear, -12, 12, -12, "Gain", "dB"},
                               {kScaleLinearOff, -40, 0, -40, "Level", "dB"},
                               {kScaleChoice, 0, 4, 0, "Mode", nullptr}};

// Records what reaches setParameter.
class Probe : public DspTableEffect {
 public:
  // Descriptor fields not named here keep their defaults; the info test relies on that for
  // furtherCount.
  Probe()
      : DspTableEffect({.params = kRows, .rows = 3, .group = 6, .stereoCapable = 1, .latency = 7, .weightAdd = 5}) {}
  void reset() override {}
  float setParameter(int32_t index, float native, int32_t convertOnly) override {
    const DspClamped c = clampRow(index, native);
    // Only a valid index on an applying call is recorded, and it is the clamped value that is
    // kept, so applied shows what an effect would really use.
    if (c.valid && !convertOnly) applied.push_back(c.value);
    return c.normalised;
  }
  void process(AlignedBlock16*, const AlignedBlock16*, int32_t) override {}
  std::vector<float> applied;
};

struct PrologueCase {
  const char* what;
  int32_t index;
  float native;
  bool valid;
  float value;
  float normalised;
};

TEST(TableEffect, prologueChecksTheIndexTakesNaNAsTheMinimumAndClamps) {
  // NaN needs its own rule because every ordered comparison with it is false, so clamping by
  // comparison alone could let it through. The in-range row checks the mapping: (6 + 12) / 24 =
  // 0.75.
  const PrologueCase cases[] = {
      {"below the table", -1, 3.0f, false, 0.0f, 0.0f},
      {"past the table", 3, 3.0f, false, 0.0f, 0.0f},
      {"inside the range", 0, 6.0f, true, 6.0f, 0.75f},
      {"above the range", 0, 100.0f, true, 12.0f, 1.0f},
      {"infinitely below", 0, -std::numeric_limits<float>::infinity(), true, -12.0f, 0.0f},
      {"NaN on a linear row", 0, kNaN, true, -12.0f, 0.0f},
      {"NaN on an off row: its minimum, not off", 1, kNaN, true, -40.0f, 0.0f},
      {"NaN on a choice row", 2, kNaN, true, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const DspClamped r = dspClampRow(kRows, 3, c.index, c.native);
    EXPECT_EQ(r.valid, c.valid) << c.what;
    // For a bad index only the valid flag is checked; the zeros in those rows are fillers.
    if (!c.valid) continue;
    EXPECT_FLOAT_EQ(r.value, c.value) << c.what;
    EXPECT_FLOAT_EQ(r.normalised, c.normalised) << c.what;
  }
}

TEST(TableEffect, normalisedSetterTakesNaNAsZeroAndAppliesOnlyWhenAsked) {
  // The normalised setter returns the native value, and its NaN rule differs from the prologue's:
  // on the level row a normalised NaN gives off, a native NaN gives -40.
  Probe fx;
  // NaN counts as the row's normalised 0: the off position of the level row.
  EXPECT_EQ(fx.setParameterNormalised(1, kNaN, 0), kDspOffValue);
  EXPECT_EQ(fx.setParameterNormalised(2, kNaN, 0), 0.0f);
  // -12 + 0.25 x 24 = -6.
  EXPECT_FLOAT_EQ(fx.setParameterNormalised(0, 0.25f, 0), -6.0f);
  ASSERT_EQ(fx.applied.size(), 3u);
  EXPECT_EQ(fx.applied[0], kDspOffValue);  // below the minimum means off and stays
  EXPECT_FLOAT_EQ(fx.applied[2], -6.0f);
  // Converting applies nothing; an index outside the table converts to 0.
  EXPECT_FLOAT_EQ(fx.setParameterNormalised(0, 1.0f, 1), 12.0f);
  EXPECT_EQ(fx.setParameterNormalised(3, 0.5f, 0), 0.0f);
  EXPECT_EQ(fx.setParameterNormalised(-1, 0.5f, 0), 0.0f);
  EXPECT_EQ(fx.applied.size(), 3u);
}

TEST(TableEffect, infoRecordReportsTheDescriptorAndAddsTheWeight) {
  Probe fx;
  DspEffectInfo info;
  // The weight is added to what the record already holds, 100 + 5, so a caller has to preset it
  // before asking. The second query below reuses the record and therefore looks only at latency
  // and furtherCount.
  info.weight = 100;
  info.furtherCount = 9;
  EXPECT_EQ(fx.getInfo(&info), 1);
  EXPECT_EQ(info.params, kRows);
  EXPECT_EQ(info.paramCount, 3);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.stereoCapable, 1);
  EXPECT_EQ(info.latency, 7);
  EXPECT_EQ(info.weight, 105);
  EXPECT_EQ(info.furtherCount, 9) << "a further count the descriptor does not give stays as preset";
  // A setting that changes the latency shows in the next record.
  fx.descriptor.latency = 12;
  fx.descriptor.furtherCount = 3;
  fx.getInfo(&info);
  EXPECT_EQ(info.latency, 12);
  EXPECT_EQ(info.furtherCount, 3);
}

TEST(TableEffect, fieldsLeftAsPresetKeepTheCallersValues) {
  DspEffectInfo info;
  info.group = 5;
  info.latency = 4;
  // The marker makes the fill skip group and latency, while the row count is still written.
  dspFillInfo(&info, {.params = kRows, .rows = 3, .group = kDspLeaveAsPreset, .latency = kDspLeaveAsPreset});
  EXPECT_EQ(info.group, 5);
  EXPECT_EQ(info.latency, 4);
  EXPECT_EQ(info.paramCount, 3);
}

struct Unallocatable : Probe {
  // Throwing from the constructor imitates a failed allocation without using up memory; the
  // language destroys the finished Probe base and frees the storage before the creator sees the
  // exception.
  Unallocatable() { throw std::bad_alloc(); }
};

TEST(TableEffect, creatorAnswersNullWhenTheEffectCannotBeAllocated) {
  EXPECT_EQ(dspCreateOrNull<Unallocatable>(), nullptr);
  DspEffect* fx = dspCreateOrNull<Probe>();
  ASSERT_NE(fx, nullptr);
  // The caller owns the created effect. Deleting it through the base pointer needs a virtual
  // destructor in DspEffect.
  delete fx;
}

}  // namespace
