/*
 * Checks DspChainVariant against hand-computed gains and against DspChain, using gain-and-delay
 * effects whose path through a row shows in the output's level and shift. The helpers wrap an
 * effect in a slot, fill a chain of either kind with the same three slots and push a signal
 * through it in frames of 16 samples. InsertRow builds a longer row with a send/return point and a
 * level point, which is driven through processWithInsertPoints with separate buffers for both taps
 * and the return. The remaining tests cover slot lookup, idling, rate changes and allocation.
 */
#include "engine/chain_variant.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pass_through.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

// Multiplies by a gain (and delays by `latency` samples), so the path is visible.
class GainDelay : public DummyEffect {
 public:
  // The latency must stay within 0 to 63, because the ring holds 64 samples; 64 would wrap round
  // to no delay.
  GainDelay(float g, int latency = 0, bool stereo = false) : gain(g), latency_(latency), stereo_(stereo) {}
  // The base call comes first so that the two assignments after it have the last word.
  int32_t getInfo(DspEffectInfo* info) override {
    DummyEffect::getInfo(info);
    info->latency = latency_;
    info->stereoCapable = stereo_;
    return 1;
  }
  void setSampleRate(float, int32_t in, int32_t out) override {
    inCh = in;
    outCh = out;
  }
  void idle() override { ++idles; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < outCh; ++c) {
        // Writing before reading lets a latency of 0 return the current sample. With a mono input,
        // channel 0 feeds both outputs.
        line[c][pos] = in[c < inCh ? c : 0][k];
        // Adding 64 keeps the index from going negative: at pos 2 with latency 5 it reads entry
        // 61, written five samples earlier.
        out[c][k] = gain * line[c][(pos - latency_ + 64) & 63];
      }
    pos = (pos + 1) & 63;
  }
  float gain;
  int latency_;
  bool stereo_;
  int inCh = 2, outCh = 2, pos = 0, idles = 0;
  float line[2][64] = {};
};

DspSlot slotWith(DspEffect* fx, int code = 1000, int latency = 0) {
  fx->prepareInfo();
  DspSlot s(code);
  s.effect = fx;
  s.latency = latency;
  // The mask keeps delayWrite within 0 to 31, so 7 stays 7 while 40 would become 8.
  s.delayWrite = latency & 31;
  return s;
}

// Builds the same slots into both chain kinds.
template <typename Chain>
void build(Chain& chain, int inCh, int outCh, bool secondOff) {
  // The gains multiply to 2 x 0.5 x -3 = -3, or to -6 when the second slot is passed over. That
  // slot's 5 samples are the row's whole delay.
  chain.putSlot(slotWith(new GainDelay(2.0f)), 0);
  auto* second = new GainDelay(0.5f, 5, true);
  second->power = secondOff ? 0 : 1;
  chain.putSlot(slotWith(second, 1000, 5), 1);
  chain.putSlot(slotWith(new GainDelay(-3.0f)), 2);
  chain.setSampleRate(48000, inCh, outCh);
}

// Feeds the mono signal to both inputs and returns the outputs interleaved, so sample n of channel
// c is at n * outCh + c. The length of x must be a multiple of 16, since whole frames are read
// from it.
template <typename Chain>
std::vector<float> run(Chain& chain, const std::vector<float>& x, int outCh) {
  std::vector<float> y(x.size() * outCh);
  AlignedBlock16 in[2], out[2];
  for (size_t f = 0; f * 16 < x.size(); ++f) {
    for (int k = 0; k < 16; ++k) in[0][k] = in[1][k] = x[f * 16 + k];
    chain.process(out, in, 0, nullptr);
    for (int c = 0; c < outCh; ++c)
      for (int k = 0; k < 16; ++k) y[(f * 16 + k) * outCh + c] = out[c][k];
  }
  return y;
}

TEST(ChainVariant, processesLikeTheChainWhileEverySlotIsOn) {
  const auto x = testsupport::noise(512, 0.5f, 7);
  for (auto [inCh, outCh] : {std::pair{2, 2}, std::pair{1, 2}, std::pair{1, 1}}) {
    DspChain chain;
    DspChainVariant variant;
    build(chain, inCh, outCh, false);
    build(variant, inCh, outCh, false);
    // Exact equality is meant: both chains should do the same arithmetic in the same order, with
    // mono inputs and outputs too.
    EXPECT_EQ(run(variant, x, outCh), run(chain, x, outCh)) << inCh << " to " << outCh << " channels";
  }
}

// A switched-off slot adds no delay and no latency.
TEST(ChainVariant, switchedOffSlotPassesUndelayedAndCountsNoLatency) {
  const auto x = testsupport::noise(512, 0.5f, 8);
  DspChain chain;
  DspChainVariant variant;
  build(chain, 2, 2, true);
  build(variant, 2, 2, true);
  const auto y = run(variant, x, 2), ref = run(chain, x, 2);
  for (size_t n = 0; n < x.size(); ++n) {
    // Doubling a float is exact, so 2 and then -3 round just as a single -6 does and the samples
    // can be compared without a tolerance.
    ASSERT_EQ(y[2 * n], -6.0f * x[n]) << "sample " << n;
    if (n >= 5) {
      ASSERT_EQ(ref[2 * n], -6.0f * x[n - 5]) << "the plain chain delays, sample " << n;
    }
  }
  EXPECT_EQ(chain.latency(), 5);
  EXPECT_EQ(variant.latency(), 0);
  variant.effectAt(1)->power = 1;
  variant.putSlot(slotWith(new GainDelay(1.0f, 7), 1000, 7), 3);
  // The slot switched back on counts its 5 again, and the new slot adds 7. Slots 0 and 1 make up
  // latencyBefore(2), slots 2 and 3 latencyFrom(2).
  EXPECT_EQ(variant.latency(), 12);
  EXPECT_EQ(variant.latencyBefore(2), 5);
  EXPECT_EQ(variant.latencyFrom(2), 7);
  // Power is written straight to the effect, so the latency has to follow it without a further
  // call on the chain.
  variant.effectAt(3)->power = 0;
  EXPECT_EQ(variant.latencyFrom(2), 0);
}

// A row of x2, send/return, x3, level tap and x5. The raw pointers let a test change or inspect
// the effects after their slots have gone into the chain.
struct InsertRow {
  DspChainVariant chain;
  SendReturnPassEffect* sendReturn = new SendReturnPassEffect();
  LevelPassEffect* level = new LevelPassEffect();
  GainDelay* special = new GainDelay(5.0f);
  InsertRow() {
    chain.putSlot(slotWith(new GainDelay(2.0f)), 0);
    chain.putSlot(slotWith(sendReturn, kTypeSendReturnPoint), 1);
    chain.putSlot(slotWith(new GainDelay(3.0f)), 2);
    chain.putSlot(slotWith(level, kTypeLevelPoint), 3);
    chain.putSlot(slotWith(special, 84), 4);
    chain.setSampleRate(44100, 2, 2);
    sendReturn->sendGain = 0.5f;
    sendReturn->returnGain = 0.25f;
    sendReturn->mix = 0.75f;
    level->gain = 0.1f;
  }
};

TEST(ChainVariant, insertPointsTapSendReturnAndLevel) {
  struct Case {
    bool sendOn, levelOn, hold;
    float send, level, out;  // for input 1 and return 8
    bool returnsSpecial;
  } cases[] = {
      // 2, send 2 x 0.5, 2 x 0.25 + 8 x 0.25 = 2.5, x 3 = 7.5, level 0.75, x 5 unless held
      {true, true, true, 1.0f, 0.75f, 7.5f, true},
      {true, true, false, 1.0f, 0.75f, 37.5f, false},
      {false, true, true, 0.0f, 0.6f, 6.0f, true},
      {true, false, true, 1.0f, 0.0f, 7.5f, true},
  };
  for (const Case& c : cases) {
    InsertRow row;
    row.sendReturn->power = c.sendOn;
    row.level->power = c.levelOn;
    AlignedBlock16 in[2], out[2], send[2], level[2], ret[2];
    for (int ch = 0; ch < 2; ++ch) {
      in[ch].fill(0);
      ret[ch].fill(0);
      for (int k = 0; k < 16; ++k) {
        in[ch][k] = 1.0f;
        ret[ch][k] = 8.0f;
      }
    }
    // With hold set, the last effect is handed back instead of run, so the output stops at 7.5
    // rather than 37.5.
    DspEffect* held = row.chain.processWithInsertPoints(out, send, level, in, ret, c.hold);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_FLOAT_EQ(send[ch][9], c.send) << "send, channel " << ch << ", hold " << c.hold;
      EXPECT_FLOAT_EQ(level[ch][9], c.level) << "level, channel " << ch;
      EXPECT_FLOAT_EQ(out[ch][9], c.out) << "out, channel " << ch;
    }
    EXPECT_EQ(held, c.returnsSpecial ? row.special : nullptr);
  }
}

// The row reads its input in place until a slot writes: a point that changes the running
// signal itself must leave the caller's frames alone (also when out is the input), and a
// sample picker in the row keeps the frame it passes.
TEST(ChainVariant, pointsNeverWriteTheCallersInputAndPickersKeepTheirFrame) {
  for (bool aliased : {false, true}) {
    DspChainVariant chain;
    auto* sendReturn = new SendReturnPassEffect();
    chain.putSlot(slotWith(sendReturn, kTypeSendReturnPoint), 0);
    chain.setSampleRate(44100, 2, 2);
    auto* picker = static_cast<SamplePickerEffect*>(chain.insertSlot(kTypeSamplePicker, 1, 0));
    ASSERT_NE(picker, nullptr);
    sendReturn->mix = 0.5f;
    sendReturn->returnGain = 0.0f;
    AlignedBlock16 in[2], out[2], send[2];
    // The channels carry 1 and 2, so a swap or a copy between them would show. A mix of 0.5 with
    // no return halves them to 0.5 and 1.
    for (int ch = 0; ch < 2; ++ch)
      for (int k = 0; k < 16; ++k) in[ch][k] = 1.0f + ch;
    AlignedBlock16* dst = aliased ? in : out;
    chain.processWithInsertPoints(dst, send, nullptr, in, nullptr, false);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(dst[ch][5], 0.5f * (1.0f + ch)) << "out, channel " << ch << ", aliased " << aliased;
      EXPECT_EQ(picker->lastFrame[ch][5], 0.5f * (1.0f + ch)) << "kept, channel " << ch;
      // When aliased, the input buffer is the output and is meant to change.
      if (!aliased) {
        EXPECT_EQ(in[ch][5], 1.0f + ch) << "the input, channel " << ch;
      }
    }
  }
}

TEST(ChainVariant, findsSlotsIdlesEffectsAndFollowsTheRate) {
  InsertRow row;
  EXPECT_EQ(row.chain.findSlot(kTypeLevelPoint), 3);
  // Slots 0 and 2 both have code 1000; the first match wins.
  EXPECT_EQ(row.chain.findSlot(1000), 0);
  EXPECT_EQ(row.chain.findSlot(12345), -1);
  row.chain.idle();
  row.chain.idle();
  EXPECT_EQ(row.special->idles, 2);
  row.chain.setSampleRate(48000, 1, 2);
  EXPECT_EQ(row.chain.sampleCounter().sampleRate, 48000.0f);
  // The row was set to one input and two outputs, so the counter takes the output count. Its
  // countdown restarts at 20 x 48000 = 960000 samples.
  EXPECT_EQ(row.chain.sampleCounter().channels, 2);
  EXPECT_EQ(row.chain.sampleCounter().countdown, 20 * 48000);
}

TEST(ChainVariant, processingAllocatesNothing) {
  InsertRow row;
  AlignedBlock16 in[2], out[2], send[2], level[2], ret[2];
  for (int ch = 0; ch < 2; ++ch) in[ch].fill(0), ret[ch].fill(0);
  // The scope opens after the row is built, so the setup's own allocations are not counted. Odd
  // frames run with hold set and even ones without.
  testsupport::AllocationScope scope;
  for (int f = 0; f < 8; ++f) {
    row.chain.processWithInsertPoints(out, send, level, in, ret, f & 1);
    row.chain.process(out, in, 0, nullptr);
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
