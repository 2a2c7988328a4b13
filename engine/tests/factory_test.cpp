#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp_engine.h"
#include "engine/effect_registry.h"
#include "engine/factory.h"
#include "engine/global_params.h"
#include "engine/pass_through.h"
#include "tests/support/signals.h"

namespace {

std::unique_ptr<DspEffect> make(int code) { return std::unique_ptr<DspEffect>(dspCreateEffect(code)); }

DspEffectInfo infoOf(DspEffect& fx) {
  DspEffectInfo info;  // callers preset stereoCapable 0, latency 0, weight 16384
  EXPECT_NE(fx.getInfo(&info), 0);
  return info;
}

// Every row of the registry against what the factory makes of its code: the effect, its
// descriptor table and the facts its info record reports (group, stereo flag, latency,
// weight), and the row a followed mix offset is written to.
TEST(EffectRegistry, everyRowIsWhatTheFactoryMakesOfItsCode) {
  for (const DspEffectType& t : dspEffectTypes()) {
    SCOPED_TRACE("code " + std::to_string(t.code));
    ASSERT_NE(t.table.params, nullptr);
    ASSERT_GT(t.table.count, 0);
    EXPECT_EQ(dspParamTable(t.code), t.table.params);
    EXPECT_EQ(dspParamCount(t.code), t.table.count);
    if (t.mixOffset != DspMixOffset::kNone) {
      ASSERT_TRUE(t.mixOffsetRow >= 0 && t.mixOffsetRow < t.table.count);
      EXPECT_STREQ(t.table.params[t.mixOffsetRow].name, "Mix Offset");
    }
    auto fx = make(t.code);
    if (!t.create) {
      EXPECT_EQ(fx, nullptr);
      continue;
    }
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->power, 1);
    EXPECT_EQ(fx->mode, 0);
    EXPECT_EQ(fx->valueCache, nullptr);
    DspEffectInfo info = infoOf(*fx);
    ASSERT_NE(info.params, nullptr);
    ASSERT_GT(info.paramCount, 0);
    if (info.params == t.table.params) {
      EXPECT_EQ(info.paramCount, t.table.count);
    } else {
      // An effect that reports a table of its own (a drive pedal's model, the sample
      // picker) converts through the code's: its rows have the code's ranges.
      EXPECT_LE(info.paramCount, t.table.count);
      for (int k = 0; k < info.paramCount; ++k) {
        EXPECT_EQ(info.params[k].kind, t.table.params[k].kind) << "row " << k;
        EXPECT_EQ(info.params[k].min, t.table.params[k].min) << "row " << k;
        EXPECT_EQ(info.params[k].max, t.table.params[k].max) << "row " << k;
      }
    }
    EXPECT_EQ(info.group, t.info.group);
    EXPECT_EQ(info.stereoCapable, t.info.stereoCapable);
    EXPECT_EQ(info.latency, t.info.latency);
    EXPECT_EQ(info.weight, kDspDefaultWeight + t.info.weightAdd);
  }
}

// The factory creates the codes of the rows that have a creator and nothing else.
TEST(EffectRegistry, theFactoryCreatesTheRowsWithACreator) {
  std::vector<int> created;
  for (const DspEffectType& t : dspEffectTypes())
    if (t.create) created.push_back(t.code);
  const int* codes;
  const int n = dspTypeCodes(&codes);
  EXPECT_EQ(std::vector<int>(codes, codes + n), created);
  EXPECT_TRUE(std::is_sorted(created.begin(), created.end()));
  for (int code = -2; code <= 1100; ++code) {
    const DspEffectType* t = dspEffectType(code);
    EXPECT_EQ(make(code) != nullptr, t && t->create) << "code " << code;
    EXPECT_EQ(dspParamTable(code) != nullptr, t != nullptr) << "code " << code;
  }
}

// The engine's reverb offset (global 6) and delay offset (global 7) reach every effect
// that follows one at the row its registry row names, and no other effect.
TEST(EffectRegistry, theEngineWritesAFollowedMixOffsetToItsRow) {
  constexpr int kReverbOffset = 6, kDelayOffset = 7;
  const std::vector<float> x = testsupport::noise(16 * 400, 0.5f, 99u);
  auto render = [&x](int code, int global, int row) {
    auto e = std::make_unique<DspEngine>();
    e->setSampleRate(48000.0f, 2, 2);
    e->reset();
    if (!e->insertEffect(code, 0, 0, 0, nullptr)) return std::vector<float>();
    if (global >= 0) e->setParameter(0, -1, global, -0.75f, 0);
    if (row >= 0) e->effectAt(0, 0)->setParameter(row, -0.75f, 0);
    std::vector<float> l(x.size()), r(x.size());
    for (size_t at = 0; at < x.size(); at += 64) {
      float* in[2] = {const_cast<float*>(x.data() + at), const_cast<float*>(x.data() + at)};
      float* out[2] = {l.data() + at, r.data() + at};
      e->process(out, in, 64, 0, nullptr, 0);
    }
    l.insert(l.end(), r.begin(), r.end());
    return l;
  };
  int followers = 0;
  for (const DspEffectType& t : dspEffectTypes()) {
    if (!t.create) continue;
    SCOPED_TRACE("code " + std::to_string(t.code));
    const std::vector<float> plain = render(t.code, -1, -1);
    ASSERT_FALSE(plain.empty());
    for (const DspMixOffset which : {DspMixOffset::kReverb, DspMixOffset::kDelay}) {
      const int global = which == DspMixOffset::kReverb ? kReverbOffset : kDelayOffset;
      if (t.mixOffset != which) {
        EXPECT_EQ(render(t.code, global, -1), plain) << "global " << global;
        continue;
      }
      ++followers;
      const std::vector<float> offset = render(t.code, global, -1);
      EXPECT_NE(offset, plain) << "global " << global;
      EXPECT_EQ(offset, render(t.code, -1, t.mixOffsetRow)) << "global " << global;
    }
  }
  EXPECT_GT(followers, 0);
}

TEST(Factory, unknownCodesAndTheGlobalTable) {
  EXPECT_EQ(make(12345), nullptr);
  EXPECT_EQ(make(-1), nullptr);
  EXPECT_EQ(make(kTypeGlobal), nullptr);
  const DspParamDesc* global = dspParamTable(kTypeGlobal);
  ASSERT_NE(global, nullptr);
  EXPECT_STREQ(global[0].name, "In Level");
  EXPECT_EQ(global[0].min, -24.0f);
  EXPECT_EQ(global[0].max, 24.0f);
  EXPECT_EQ(dspParamCount(kTypeGlobal), 48);
  EXPECT_STREQ(global[36].name, "LFO4 Depth");
  EXPECT_STREQ(global[47].name, "Aux2 Pan");
  EXPECT_EQ(dspParamTable(12345), nullptr);
  EXPECT_NE(make(181), nullptr);  // created although no preset can name it
}

TEST(Factory, conversionsByTypeCode) {
  EXPECT_FLOAT_EQ(dspParamNormalisedToNative(94, 0, 0.5f), 0.5f);
  for (int code : {0, 4, 6, 9}) EXPECT_FLOAT_EQ(dspParamNativeToNormalised(code, 0, 5.0f), 0.5f) << code;
  EXPECT_EQ(dspParamNativeToNormalised(12345, 0, 1.0f), kNoParamTable);
  EXPECT_EQ(dspParamNormalisedToNative(12345, 0, 1.0f), kNoParamTable);
  EXPECT_FLOAT_EQ(dspParamNormalisedToNative(kTypeGlobal, 0, 0.75f), 12.0f);
}

// An index outside a table never reads past it: it changes nothing and answers 0.
TEST(Factory, indicesOutsideTheTableAnswerZero) {
  for (int index : {-1, 1, 5, 10000}) {
    EXPECT_EQ(dspParamNativeToNormalised(94, index, 0.5f), 0.0f) << index;
    EXPECT_EQ(dspParamNormalisedToNative(94, index, 0.5f), 0.0f) << index;
  }
  EXPECT_EQ(dspParamNativeToNormalised(kTypeGlobal, 48, 0.0f), 0.0f);
  const int* codes;
  int n = dspTypeCodes(&codes);
  for (int i = 0; i < n; ++i) {
    auto fx = make(codes[i]);
    fx->prepareInfo();
    for (int index : {-1, fx->paramCount, fx->paramCount + 7, 10000}) {
      EXPECT_EQ(fx->setParameter(index, 1.0f, 0), 0.0f) << "code " << codes[i];
      EXPECT_EQ(fx->setParameterNormalised(index, 0.5f, 0), 0.0f) << "code " << codes[i];
    }
  }
}

TEST(EffectBase, prepareInfoAllocatesAClearedCache) {
  auto fx = make(180);  // a 12-row table
  fx->prepareInfo();
  ASSERT_EQ(fx->paramCount, 12);
  ASSERT_NE(fx->valueCache, nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(fx->valueCache[i], -1.0f);
}

class CountingResets : public DummyEffect {
 public:
  void reset() override { ++resets; }
  int resets = 0;
};

TEST(EffectBase, powerResetsOnlyWhenSwitchedOn) {
  CountingResets fx;
  fx.setPower(1);
  EXPECT_EQ(fx.resets, 0);
  fx.setPower(0);
  EXPECT_EQ(fx.resets, 0);
  fx.setPower(1);
  EXPECT_EQ(fx.resets, 1);
  fx.setPower(2);  // stored without a reset; still running
  EXPECT_EQ(fx.power, 2);
  EXPECT_EQ(fx.resets, 1);
}

TEST(EffectBase, convertOnlyLeavesTheEffectUntouched) {
  LevelPassEffect fx;
  EXPECT_FLOAT_EQ(fx.setParameter(0, -48.0f, 1), 0.0f);
  EXPECT_EQ(fx.getValue(0), 1.0f);
  EXPECT_FLOAT_EQ(fx.setParameter(0, 6.0f, 1), 1.0f);
  EXPECT_EQ(fx.getValue(0), 1.0f);
}

}  // namespace
