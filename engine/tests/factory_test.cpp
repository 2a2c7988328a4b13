#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/factory.h"
#include "engine/global_params.h"
#include "engine/pass_through.h"

namespace {

std::unique_ptr<DspEffect> make(int code) { return std::unique_ptr<DspEffect>(dspCreateEffect(code)); }

DspEffectInfo infoOf(DspEffect& fx) {
  DspEffectInfo info;  // callers preset stereoCapable 0, latency 0, weight 16384
  EXPECT_NE(fx.getInfo(&info), 0);
  return info;
}

// Facts the engine relies on, listed by effect class in the interface's own tables
// (groups, latencies, stereo flags, weights), mapped to type codes.
const std::map<int, int> kGroupByCode = {
    {71, 0},  {280, 0}, {323, 0}, {321, 0}, {322, 0}, {157, 0}, {282, 0}, {284, 0}, {290, 0}, {288, 0},
    {16, 1},  {0, 1},   {4, 1},   {6, 1},   {9, 1},   {196, 1}, {506, 1}, {292, 1}, {402, 1}, {403, 1},
    {291, 1}, {23, 2},  {32, 2},  {53, 2},  {40, 2},  {197, 2}, {158, 2}, {159, 2}, {60, 3},  {181, 4},
    {185, 4}, {316, 4}, {180, 4}, {310, 4}, {294, 4}, {295, 4}, {127, 4}, {128, 4}, {125, 4}, {126, 4},
    {129, 4}, {131, 4}, {133, 4}, {289, 5}, {100, 5}, {144, 5}};
// Latencies of the classes' lines; every code not listed reports 0.
const std::map<int, int> kLatencyByCode = {{181, 3}, {185, 3}, {180, 3}, {310, 3}, {316, 3}, {71, 18},
                                           {280, 13}, {282, 6}, {284, 6}, {16, 12},  {0, 12},  {4, 12},
                                           {6, 12},   {9, 12},  {196, 6}, {157, 6},  {290, 3}, {323, 3},
                                           {329, 4},  {506, 3},  {292, 4},
                                           // The mastering limiters' 1 ms look-ahead at the default 44.1 kHz.
                                           {287, 44}, {314, 44}};
const std::set<int> kStereoCodes = {291, 294, 295, 127, 128, 125, 126, 131, 133, 23, 32, 53, 40, 197, 60, 144};
const std::map<int, int> kWeightAddByCode = {{127, 0x3C0000}, {126, 0x390000}, {128, 0x290000}, {125, 0x1A0000},
                                             {131, 0x200000}, {133, 0x200000}, {294, 0x200000}, {319, 0x80000},
                                             {291, 0x20000},  {295, 0x20000}};

TEST(Factory, everyCodeCreatesAnEffectWithItsInterfaceFacts) {
  const int* codes;
  int n = dspTypeCodes(&codes);
  EXPECT_EQ(n, 86);
  for (int i = 0; i < n; ++i) {
    const int code = codes[i];
    auto fx = make(code);
    ASSERT_NE(fx, nullptr) << "code " << code;
    EXPECT_EQ(fx->power, 1);
    EXPECT_EQ(fx->mode, 0);
    EXPECT_EQ(fx->valueCache, nullptr);
    DspEffectInfo info = infoOf(*fx);
    EXPECT_GT(info.paramCount, 0) << "code " << code;
    EXPECT_NE(info.params, nullptr) << "code " << code;
    auto g = kGroupByCode.find(code);
    EXPECT_EQ(info.group, g == kGroupByCode.end() ? 6 : g->second) << "group of code " << code;
    auto l = kLatencyByCode.find(code);
    EXPECT_EQ(info.latency, l == kLatencyByCode.end() ? 0 : l->second) << "latency of code " << code;
    EXPECT_EQ(info.stereoCapable, kStereoCodes.count(code) ? 1 : 0) << "stereo flag of code " << code;
    int weightAdd = 0;
    if (auto w = kWeightAddByCode.find(code); w != kWeightAddByCode.end()) weightAdd = w->second;
    // The spring holds two plates: its own amount plus twice a plate's full weight.
    if (code == 129) weightAdd = 0x318000 + 2 * (kDspDefaultWeight + 0x1A0000);
    EXPECT_EQ(info.weight, kDspDefaultWeight + weightAdd) << "weight of code " << code;
    // Every created code has a descriptor table at least as long as what getInfo reports.
    EXPECT_NE(dspParamTable(code), nullptr) << "code " << code;
    EXPECT_GE(dspParamCount(code), info.paramCount) << "code " << code;
  }
}

// Rows getInfo reports, for every code, from the classes' lines (the bass cabinets'
// three rows are their own class's table; its one-row summary line is the odd one out).
TEST(Factory, everyCodeReportsItsRowCount) {
  const std::map<int, int> rows = {
      {0, 3},    {4, 5},    {6, 3},    {9, 3},    {16, 4},   {23, 6},   {32, 10},  {40, 5},   {53, 5},
      {60, 6},   {71, 26},  {94, 1},   {100, 10}, {125, 17}, {126, 15}, {127, 21}, {128, 14}, {129, 10},
      {131, 19}, {133, 17}, {144, 2},  {145, 4},  {157, 8},  {158, 14}, {159, 13}, {180, 12}, {181, 12},
      {182, 8},  {183, 1},  {184, 4},  {185, 45}, {186, 3},  {187, 8},  {188, 5},  {189, 6},  {196, 3},
      {197, 6},  {202, 1},  {280, 18}, {282, 3},  {283, 5},  {284, 3},  {285, 5},  {286, 31}, {287, 6},
      {288, 4},  {289, 16}, {290, 2},  {291, 17}, {292, 5},  {294, 14}, {295, 6},  {296, 4},  {297, 5},
      {298, 6},  {310, 12}, {311, 14}, {312, 8},  {313, 31}, {314, 6},  {315, 4},  {316, 45}, {317, 5},
      {318, 10}, {319, 4},  {320, 5},  {321, 11}, {322, 11}, {323, 24}, {326, 14}, {327, 4},  {328, 3},
      {329, 11}, {330, 4},  {331, 131}, {332, 23}, {333, 6}, {335, 7},  {336, 9},  {337, 12}, {402, 10},
      {403, 10}, {404, 13}, {405, 12}, {406, 14}, {506, 9}};
  const int* codes;
  const int n = dspTypeCodes(&codes);
  for (int i = 0; i < n; ++i) {
    auto fx = make(codes[i]);
    ASSERT_NE(fx, nullptr);
    const auto r = rows.find(codes[i]);
    ASSERT_NE(r, rows.end()) << "code " << codes[i] << " has no row count in the table";
    EXPECT_EQ(infoOf(*fx).paramCount, r->second) << "code " << codes[i];
  }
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
