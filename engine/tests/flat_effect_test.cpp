/*
 * Drives the flat handle functions over a DspEffect. The first test opens a handle on a probe with
 * known arithmetic and keeps its own pointer to it, so forwarded calls can be read back from the
 * probe's fields. The second runs real effects through the same cycle: open, set the rate, set a
 * parameter, close. Opening comes first because it gives the handle its effect and parameter
 * count.
 */
#include "engine/flat_effect.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const DspParamDesc kTwoRows[2] = {};

// Two parameters; native = 10 * normalised. Output 0 = input 0 + side chain 0, output 1 =
// input 1 * 2, so the test sees which buffer went where.
class Probe : public DspEffect {
 public:
  void reset() override { ++resets; }
  int32_t getInfo(DspEffectInfo* info) override {
    info->params = kTwoRows;
    info->paramCount = 2;
    info->latency = 7;
    return 1;
  }
  // The index is ignored, so both parameters convert alike: 0.25 becomes 2.5 here, and native 4
  // becomes 0.4 in the inverse below.
  float setParameterNormalised(int32_t, float x, int32_t) override { return x * 10.0f; }
  float setParameter(int32_t, float v, int32_t) override { return v / 10.0f; }
  void setTempo(float bpm) override { tempo = bpm; }
  void setMode(int32_t m) override { mode = m; }
  float getValue(int32_t which) override { return static_cast<float>(which) + 0.5f; }
  // The side chain follows the two main inputs, so it is in[2], and it is read only when side is
  // above 0.
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t side) override {
    for (int i = 0; i < 16; ++i) {
      out[0].data[i] = in[0].data[i] + (side > 0 ? in[2].data[i] : 0.0f);
      out[1].data[i] = in[1].data[i] * 2.0f;
    }
  }
  int resets = 0;
  float tempo = 0;
  int32_t mode = 0;
};

TEST(FlatEffect, HandleCachesValuesAndForwards) {
  auto* probe = new Probe;
  DspEffectHandle h;
  ASSERT_EQ(dspHandleOpen(&h, probe), &h);
  EXPECT_EQ(h.paramCount, 2);
  EXPECT_EQ(dspHandleGetNormalised(&h, 1), 0.0f);

  struct Case {
    bool native;
    int index;
    float value;
    int convertOnly;
    float result, cachedNormalised, cachedNative;
  } cases[] = {
      {false, 0, 0.25f, 0, 2.5f, 0.25f, 2.5f},
      {false, 0, 0.75f, 1, 7.5f, 0.25f, 2.5f},  // convert only: cache untouched
      {true, 1, 4.0f, 0, 0.4f, 0.4f, 4.0f},
      {true, 2, 4.0f, 0, 0.0f, 0.0f, 0.0f},     // past the table: ignored
      {false, -1, 0.5f, 0, 0.0f, 0.0f, 0.0f},
  };
  // The rows share one handle and must run in order: the convert-only row returns 7.5 but still
  // expects the 0.25 and 2.5 cached by the row before it.
  for (const Case& c : cases) {
    const float r = c.native ? dspHandleSetParameter(&h, c.index, c.value, c.convertOnly)
                             : dspHandleSetParameterNormalised(&h, c.index, c.value, c.convertOnly);
    EXPECT_FLOAT_EQ(r, c.result) << c.index << " " << c.value;
    EXPECT_FLOAT_EQ(dspHandleGetNormalised(&h, c.index), c.cachedNormalised) << c.index;
    EXPECT_FLOAT_EQ(dspHandleGetNative(&h, c.index), c.cachedNative) << c.index;
  }

  dspHandleReset(&h);
  dspHandleSetTempo(&h, 133.0f);
  dspHandleSetMode(&h, 3);
  EXPECT_EQ(probe->resets, 1);
  EXPECT_EQ(probe->tempo, 133.0f);
  EXPECT_EQ(probe->mode, 3);
  EXPECT_EQ(dspHandleGetValue(&h, 2), 2.5f);
  DspEffectInfo info;
  EXPECT_EQ(dspHandleGetInfo(&h, &info), 1);
  EXPECT_EQ(info.latency, 7);

  alignas(16) float a[16], b[16], s[16], o0[16], o1[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = static_cast<float>(i);
    b[i] = 1.0f;
    s[i] = 100.0f;
  }
  // Two main channels, then two side-chain channels. The probe adds only the first of these, so
  // sample 3 of output 0 is 3 without the side chain and 103 with it.
  float* in[4] = {a, b, s, s};
  float* out[2] = {o0, o1};
  for (int side : {0, 1}) {
    dspHandleProcess(&h, out, in, side);
    for (int i = 0; i < 16; ++i) {
      ASSERT_EQ(o0[i], a[i] + (side ? 100.0f : 0.0f)) << "side " << side << " sample " << i;
      ASSERT_EQ(o1[i], 2.0f) << i;
    }
  }
  // The probe was reached through the handle's effect, so its pointer is not used after this call.
  dspHandleClose(&h);
  EXPECT_EQ(h.effect, nullptr);
}

TEST(FlatEffect, CreatorsMakeEffectsWithTables) {
  DspEffect* (*const creators[])() = {
      dspCreatePlateReverb, dspCreateRoomReverb, dspCreateHallReverb, dspCreateInverseReverb,
      dspCreateDrivePedal,  dspCreateFilterDelay, dspCreatePhase90,   dspCreateChorus,
      dspCreateVb2Vibrato,  dspCreateAutowah,     dspCreateFlanger,   dspCreateTremoloPan,
      dspCreateTapeDelay,   dspCreateBigDrivePedal};
  // Function pointers print no useful name, so a failure reports the creator's position in the
  // list, counted from 0.
  int n = 0;
  for (auto create : creators) {
    DspEffectHandle h;
    dspHandleOpen(&h, create());
    ASSERT_NE(h.effect, nullptr) << "creator " << n;
    EXPECT_GT(h.paramCount, 0) << "creator " << n;
    dspHandleSetSampleRate(&h, 48000.0f, 2, 2);
    dspHandleSetParameterNormalised(&h, 0, 0.5f, 0);
    EXPECT_FLOAT_EQ(dspHandleGetNormalised(&h, 0), 0.5f) << "creator " << n;
    dspHandleClose(&h);
    ++n;
  }
}

}  // namespace
