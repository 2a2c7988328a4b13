#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/chain.h"
#include "engine/factory.h"
#include "effects/eq_dynamics/mastering_limiter.h"
#include "engine/pass_through.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

class DeletingSink : public DspEngineBase {
 public:
  void retireEffect(DspEffect* fx) override {
    ++retired;
    delete fx;
  }
  int retired = 0;
};

// Delays each channel by a fixed number of samples, as an effect with latency does.
class DelayEffect : public DummyEffect {
 public:
  explicit DelayEffect(int latency, bool stereo = false) : latency_(latency), stereo_(stereo) {}
  int32_t getInfo(DspEffectInfo* info) override {
    DummyEffect::getInfo(info);
    info->latency = latency_;
    info->stereoCapable = stereo_ ? 1 : 0;
    return 1;
  }
  void setSampleRate(float, int32_t in, int32_t out) override {
    inCh = in;
    outCh = out;
  }
  void reset() override { line.assign(2 * 64, 0.0f), pos = 0; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    if (line.empty()) reset();
    for (int k = 0; k < 16; ++k) {
      for (int c = 0; c < outCh; ++c) {
        float x = in[c < inCh ? c : 0][k];
        line[c * 64 + pos] = x;
        out[c][k] = line[c * 64 + ((pos - latency_ + 64) & 63)];
      }
      pos = (pos + 1) & 63;
    }
  }
  int latency_;
  bool stereo_;
  int inCh = 2, outCh = 2;
  std::vector<float> line;
  int pos = 0;
};

// Writes its first side-chain input, to show what the chain feeds it.
class SideEcho : public DummyEffect {
 public:
  void setSampleRate(float, int32_t in, int32_t) override { ch = in; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideCount) override {
    lastSideCount = sideCount;
    for (int c = 0; c < ch; ++c) out[c].copyFrom(sideCount > 0 ? in[ch] : in[c]);
  }
  int ch = 2;
  int lastSideCount = -1;
};

// Multiplies by a gain, so the path through the chain is visible.
class GainEffect : public DummyEffect {
 public:
  explicit GainEffect(float g) : gain(g) {}
  void setSampleRate(float, int32_t in, int32_t) override { ch = in; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    for (int c = 0; c < ch; ++c) frameScale(out[c].data, in[c].data, gain);
  }
  float gain;
  int ch = 2;
};

DspSlot slotWith(DspEffect* fx, int latency = 0) {
  fx->prepareInfo();
  DspSlot s(1000);  // any code the chain runs (not the empty slot)
  s.effect = fx;
  s.latency = latency;
  s.delayWrite = latency & 31;
  return s;
}

struct Stereo {
  std::vector<float> l, r;
};

// Runs a signal through the chain frame by frame.
Stereo run(DspChain& chain, const std::vector<float>& l, const std::vector<float>& r,
           const std::function<void(int frame)>& beforeFrame = {}) {
  Stereo y{std::vector<float>(l.size()), std::vector<float>(r.size())};
  AlignedBlock16 in[2], out[2];
  for (size_t f = 0; f * 16 < l.size(); ++f) {
    if (beforeFrame) beforeFrame(static_cast<int>(f));
    in[0].load(l.data() + f * 16);
    in[1].load(r.data() + f * 16);
    chain.process(out, in, 0, nullptr);
    for (int k = 0; k < 16; ++k) {
      y.l[f * 16 + k] = out[0][k];
      y.r[f * 16 + k] = out[1][k];
    }
  }
  return y;
}

TEST(Chain, emptyChainAndAnyNumberOfRunningSlotsPassTheInput) {
  auto l = testsupport::noise(256, 0.5f, 1), r = testsupport::noise(256, 0.5f, 2);
  for (int slots = 0; slots <= 3; ++slots) {
    DspChain chain;
    chain.setSampleRate(48000, 2, 2);
    for (int i = 0; i < slots; ++i) ASSERT_NE(chain.insertSlot(kTypeSamplePicker, i, 0), nullptr);
    chain.insertSlot(kTypeDummy, 0, 0);  // skipped entirely, wherever it stands
    Stereo y = run(chain, l, r);
    EXPECT_EQ(y.l, l) << slots << " slots";
    EXPECT_EQ(y.r, r) << slots << " slots";
  }
}

TEST(Chain, bypassedSlotDelaysByItsLatencyAndSwitchingBackHasNoGap) {
  const int L = 5;
  auto l = testsupport::noise(1024, 0.5f, 3), r = testsupport::noise(1024, 0.5f, 4);
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  auto* fx = new DelayEffect(L);
  chain.putSlot(slotWith(fx, L), 0);
  // Off for frames 10..29, on again afterwards: the bypass continues the effect's delay
  // without a gap, and once the effect has seen L samples again it continues the same line
  // (the L samples after switching on are the effect's own state).
  Stereo y = run(chain, l, r, [&](int f) { chain.setSlotPower(0, (f >= 10 && f < 30) ? 0 : 1); });
  for (size_t n = L; n < l.size(); ++n) {
    if (n >= 30 * 16 && n < 30 * 16 + L) continue;
    ASSERT_EQ(y.l[n], l[n - L]) << "sample " << n;
    ASSERT_EQ(y.r[n], r[n - L]) << "sample " << n;
  }
  EXPECT_EQ(chain.latency(), L);
}

// An effect whose latency follows the rate, as a look-ahead given in time does.
class RateDelayEffect : public DelayEffect {
 public:
  RateDelayEffect() : DelayEffect(0) {}
  void setSampleRate(float fs, int32_t in, int32_t out) override {
    DelayEffect::setSampleRate(fs, in, out);
    latency_ = static_cast<int>(fs / 4800.0f);
  }
};

// The engine skips an unfed chain that passes silence on; a chain holding anything that
// runs, delays or keeps frames must not count as one.
TEST(Chain, passesSilenceOnlyWhenNoSlotRunsDelaysOrKeeps) {
  struct Case {
    const char* name;
    std::function<void(DspChain&)> build;
    bool silent;
  } cases[] = {
      {"no slots", [](DspChain&) {}, true},
      {"empty slots", [](DspChain& c) { c.insertSlot(kTypeDummy, 0, 0), c.insertSlot(kTypeDummy, 1, 0); }, true},
      {"effect switched off", [](DspChain& c) { c.putSlot(slotWith(new DelayEffect(0)), 0), c.setSlotPower(0, 0); },
       true},
      {"running effect", [](DspChain& c) { c.insertSlot(kTypeDummy, 0, 0), c.putSlot(slotWith(new DelayEffect(0)), 1); },
       false},
      {"switched-off effect still delaying",
       [](DspChain& c) { c.putSlot(slotWith(new DelayEffect(5), 5), 0), c.setSlotPower(0, 0); }, false},
      {"sample picker", [](DspChain& c) { c.insertSlot(kTypeSamplePicker, 0, 0); }, false},
  };
  for (const Case& c : cases) {
    DspChain chain;
    chain.setSampleRate(48000, 2, 2);
    c.build(chain);
    EXPECT_EQ(chain.passesSilence(), c.silent) << c.name;
  }
}

// The answer is a flag of the chain: every change to what it depends on (the slots, their
// power, their latency at the rate) sets it anew.
TEST(Chain, passesSilenceFollowsEveryChangeOfItsSlots) {
  DeletingSink sink;
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  auto* rate = new RateDelayEffect;  // 10 samples at 48 kHz, none below 4.8 kHz
  rate->power = 0;
  const struct {
    const char* step;
    std::function<void()> change;
    bool silent;
  } steps[] = {
      {"a running effect inserted", [&] { chain.putSlot(slotWith(new DelayEffect(0)), 0); }, false},
      {"switched off", [&] { chain.setSlotPower(0, 0); }, true},
      {"switched on", [&] { chain.setSlotPower(0, 1); }, false},
      {"replaced by an empty slot", [&] { chain.replaceSlot(&sink, kTypeDummy, 0, 0); }, true},
      {"a switched-off delaying effect put in", [&] { chain.putSlot(slotWith(rate, 10), 1); }, false},
      {"a rate where it has no latency", [&] { chain.setSampleRate(4000, 2, 2); }, true},
      {"the rate back", [&] { chain.setSampleRate(48000, 2, 2); }, false},
      {"taken out", [&] { sink.retireEffect(chain.takeSlot(1).effect); }, true},
      {"a picker inserted", [&] { chain.insertSlot(kTypeSamplePicker, 0, 0); }, false},
      {"removed", [&] { chain.removeSlot(&sink, 0); }, true},
      {"a running effect, then cleared", [&] { chain.putSlot(slotWith(new DelayEffect(0)), 0), chain.clear(&sink); }, true},
  };
  for (const auto& s : steps) {
    s.change();
    EXPECT_EQ(chain.passesSilence(), s.silent) << s.step;
  }
}

TEST(Chain, latencyOutsideTheHistoryIsNotCompensated) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  auto* fx = new DelayEffect(40);
  chain.putSlot(slotWith(fx, 40), 0);
  chain.setSlotPower(0, 0);
  auto l = testsupport::noise(64, 0.5f, 5);
  Stereo y = run(chain, l, l);
  EXPECT_EQ(y.l, l);
}

// A switched-off slot is compensated by the latency its effect has at the chain's rate,
// whether the rate came before the slot or after it.
TEST(Chain, bypassCompensationFollowsTheLatencyAtTheRate) {
  auto l = testsupport::noise(512, 0.5f, 6);
  const auto delayOf = [&](DspChain& chain) {
    const Stereo y = run(chain, l, l);
    for (int d = 0; d < 64; ++d) {
      bool match = true;
      for (size_t n = 64; n < l.size() && match; ++n) match = y.l[n] == l[n - d];
      if (match) return d;
    }
    return -1;
  };
  for (float fs : {48000.0f, 96000.0f}) {
    DspChain chain;
    chain.setSampleRate(44100.0f, 2, 2);
    auto* fx = new RateDelayEffect;
    fx->setSampleRate(44100.0f, 2, 2);
    chain.putSlot(slotWith(fx, 9), 0);
    chain.setSlotPower(0, 0);
    chain.setSampleRate(fs, 2, 2);
    EXPECT_EQ(delayOf(chain), static_cast<int>(fs / 4800.0f)) << fs << " Hz";
  }
  // The look-ahead limiter (1 ms) built switched off into a chain that has its rate, and a
  // chain whose rate changes afterwards; beyond the 31-sample history nothing is delayed.
  const struct {
    float built, now;
    int delay;
  } cases[] = {{16000.0f, 16000.0f, 16}, {22050.0f, 22050.0f, 22}, {16000.0f, 22050.0f, 22},
               {48000.0f, 48000.0f, 0},  {96000.0f, 96000.0f, 0},  {48000.0f, 16000.0f, 16}};
  for (const auto& c : cases) {
    DspChain chain;
    chain.setSampleRate(c.built, 2, 2);
    ASSERT_NE(chain.insertSlot(kTypeMasteringLimiter, 0, 1), nullptr);
    chain.setSampleRate(c.now, 2, 2);
    EXPECT_EQ(delayOf(chain), c.delay) << "built at " << c.built << " Hz, run at " << c.now << " Hz";
  }
}

TEST(Chain, latencySumsCountEverySlotWhateverItsPower) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  chain.insertSlot(185, 0, 0);  // 3
  chain.insertSlot(71, 1, 1);   // 18, built switched off
  chain.insertSlot(94, 2, 0);   // 0
  chain.insertSlot(196, 3, 0);  // 6: 3 and its clipper's 2x path
  EXPECT_EQ(chain.effectAt(1)->power, 0);
  EXPECT_EQ(chain.latency(), 27);
  EXPECT_EQ(chain.latencyBefore(2), 21);
  EXPECT_EQ(chain.latencyBefore(99), 27);
  EXPECT_EQ(chain.latencyFrom(1), 24);
  EXPECT_EQ(chain.latencyFrom(4), 0);
}

TEST(Chain, sendTapsAtTheInputBetweenSlotsAndAtTheOutput) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  chain.putSlot(slotWith(new GainEffect(2.0f)), 0);
  chain.putSlot(slotWith(new GainEffect(3.0f)), 1);
  AlignedBlock16 in[2], out[2], s1[2], s2[2];
  in[0].fill(1);
  in[1].fill(1);
  frameScaleInPlace(in[1].data, 0.5f);
  struct Case {
    int pos1, pos2;
    float expect1, expect2;
  } cases[] = {{0, 1, 1.0f, 2.0f}, {2, 1000, 6.0f, 6.0f}, {1, 0, 2.0f, 1.0f}};
  for (const auto& c : cases) {
    chain.processWithSends(out, s1, s2, in, 0, nullptr, c.pos1, c.pos2);
    EXPECT_FLOAT_EQ(s1[0][3], c.expect1) << "position " << c.pos1;
    EXPECT_FLOAT_EQ(s1[1][3], c.expect1 * 0.5f) << "position " << c.pos1;
    EXPECT_FLOAT_EQ(s2[0][3], c.expect2) << "position " << c.pos2;
    EXPECT_FLOAT_EQ(out[0][3], 6.0f);
  }
}

// Slots that only pass their input on (empty, switched off) take no step: a tap before
// one of them, or after the last slot that runs, still takes the signal at its place.
TEST(Chain, sendTapsPassOverSlotsThatOnlyPassTheirInput) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  chain.putSlot(slotWith(new GainEffect(2.0f)), 0);
  chain.insertSlot(kTypeDummy, 1, 0);
  chain.putSlot(slotWith(new GainEffect(3.0f)), 2);
  chain.putSlot(slotWith(new GainEffect(5.0f)), 3);
  chain.setSlotPower(3, 0);
  AlignedBlock16 in[2], out[2], s1[2], s2[2];
  in[0].fill(1);
  in[1].fill(1);
  const struct {
    int pos1, pos2;
    float expect1, expect2;
  } cases[] = {{1, 2, 2.0f, 2.0f}, {3, 4, 6.0f, 6.0f}, {2, 0, 2.0f, 1.0f}, {-1, 1000, -7.0f, 6.0f}};
  for (const auto& c : cases) {
    s1[0].fill(1);
    frameScaleInPlace(s1[0].data, -7.0f);  // a negative position leaves the send as it was
    chain.processWithSends(out, s1, s2, in, 0, nullptr, c.pos1, c.pos2);
    EXPECT_FLOAT_EQ(s1[0][3], c.expect1) << "position " << c.pos1;
    EXPECT_FLOAT_EQ(s2[1][3], c.expect2) << "position " << c.pos2;
    EXPECT_FLOAT_EQ(out[0][3], 6.0f);
  }
}

TEST(Chain, sideChainFeedsTheEffectAndMixesIntoItsOutput) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  auto* echo = new SideEcho();
  chain.putSlot(slotWith(echo), 0);
  AlignedBlock16 in[2], out[2], side[2];
  in[0].fill(1);
  in[1].fill(1);
  side[0].fill(1);
  frameScaleInPlace(side[0].data, 0.25f);
  side[1].fill(1);
  frameScaleInPlace(side[1].data, 0.125f);

  chain.process(out, in, 2, side);  // switch off: the effect gets no side chain
  EXPECT_EQ(echo->lastSideCount, 0);
  EXPECT_FLOAT_EQ(out[0][0], 1.0f);

  DspSlot* slot = chain.slotAt(0);
  chain.setSlotSideChain(0, true);
  chain.process(out, in, 0, side);  // on, but no side inputs given
  EXPECT_EQ(echo->lastSideCount, 0);
  EXPECT_FLOAT_EQ(out[0][0], 1.0f);

  chain.process(out, in, 2, side);
  EXPECT_EQ(echo->lastSideCount, 2);
  EXPECT_FLOAT_EQ(out[0][0], 0.25f);  // its input set holds the side frames after the main ones

  slot->sideChainMix = 2.0f;
  chain.process(out, in, 2, side);
  EXPECT_FLOAT_EQ(out[0][0], 0.25f + 0.25f * 2.0f);
  EXPECT_FLOAT_EQ(out[1][0], 0.25f + 0.125f * 2.0f);  // right takes the last side input
}

TEST(Chain, slotMetersHoldPeaksAndClearOnRead) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  chain.insertSlot(kTypeSamplePicker, 0, 0);
  EXPECT_EQ(chain.readSlotPeakDb(0), -1000.0f);  // metering off
  chain.setSlotEnabled(0, true);
  AlignedBlock16 in[2], out[2];
  in[0].fill(1);
  frameScaleInPlace(in[0].data, 0.5f);
  in[1].clear();
  chain.process(out, in, 0, nullptr);
  EXPECT_NEAR(chain.readSlotPeakDb(0), 20.0 * std::log10(0.5), 1e-4);
  EXPECT_EQ(chain.readSlotPeakDb(0), -10000.0f);
  EXPECT_EQ(chain.readSlotPeakDb(7), -1000.0f);
  // Also in frames in which no picker keeps its frame, a metering picker holds the peak.
  chain.setPickerCapture(DspChain::kNoPicker);
  chain.process(out, in, 0, nullptr);
  in[0].clear();
  chain.process(out, in, 0, nullptr);
  EXPECT_NEAR(chain.readSlotPeakDb(0), 20.0 * std::log10(0.5), 1e-4);
}

// A picker whose side-chain switch is on is run, not forwarded: fed a side chain, it
// mixes it into what it passes.
TEST(Chain, pickerWithItsSideChainOnMixesTheSideChainIn) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  chain.insertSlot(kTypeSamplePicker, 0, 0);
  chain.slotAt(0)->sideChainMix = 0.5f;
  AlignedBlock16 in[2], out[2], side[2];
  in[0].fill(1);
  in[1].fill(1);
  side[0].fill(1);
  side[1].fill(1);
  for (bool on : {false, true, false}) {
    chain.setSlotSideChain(0, on);
    chain.process(out, in, 2, side);
    EXPECT_FLOAT_EQ(out[0][3], on ? 1.5f : 1.0f) << "side chain " << on;
    EXPECT_FLOAT_EQ(out[1][3], on ? 1.5f : 1.0f) << "side chain " << on;
  }
}

TEST(Chain, replacingKeepsThePositionAndResetsTheSlotControls) {
  DeletingSink sink;
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  chain.insertSlot(185, 0, 0);
  chain.insertSlot(182, 1, 0);
  chain.setSlotEnabled(1, true);
  chain.setSlotSideChain(1, true);
  chain.slotAt(1)->sideChainMix = 0.5f;
  DspEffect* fx = chain.replaceSlot(&sink, 71, 1, 0);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(sink.retired, 1);
  EXPECT_EQ(chain.getSlotCount(), 2);
  EXPECT_EQ(chain.effectAt(1), fx);
  EXPECT_EQ(chain.slotAt(1)->typeCode, 71);
  EXPECT_EQ(chain.slotAt(1)->meterOn, 0);
  EXPECT_EQ(chain.slotAt(1)->sideChainOn, 0);
  EXPECT_EQ(chain.slotAt(1)->sideChainMix, 0.0f);
  EXPECT_EQ(chain.slotAt(1)->latency, 18);

  // A code that creates nothing removes the slot and retires its effect.
  EXPECT_EQ(chain.replaceSlot(&sink, 12345, 0, 0), nullptr);
  EXPECT_EQ(sink.retired, 2);
  EXPECT_EQ(chain.getSlotCount(), 1);
  EXPECT_EQ(chain.slotAt(0)->typeCode, 71);
}

TEST(Chain, structuralEdgesChangeNothing) {
  DeletingSink sink;
  DspChain chain;
  EXPECT_EQ(chain.insertSlot(185, 1, 0), nullptr);  // beyond the slot count
  EXPECT_EQ(chain.insertSlot(12345, 0, 0), nullptr);
  EXPECT_EQ(chain.getSlotCount(), 0);
  chain.removeSlot(&sink, 0);
  EXPECT_EQ(chain.takeSlot(3).effect, nullptr);
  chain.setSlotEnabled(5, true);
  EXPECT_EQ(sink.retired, 0);
  // Growing past the first 32 slots keeps every effect in order.
  for (int i = 0; i < 40; ++i) ASSERT_NE(chain.insertSlot(i % 2 ? 185 : 202, i, 0), nullptr);
  EXPECT_EQ(chain.getSlotCount(), 40);
  EXPECT_EQ(chain.slotAt(39)->typeCode, 185);
  DspSlot taken = chain.takeSlot(0);
  EXPECT_EQ(taken.typeCode, 202);
  chain.putSlot(taken, 39);
  EXPECT_EQ(chain.slotAt(39)->typeCode, 202);
  chain.clear(&sink);
  EXPECT_EQ(sink.retired, 40);
  EXPECT_EQ(chain.getSlotCount(), 0);
}

TEST(Chain, monoInStereoOutExpandsAtTheFirstStereoCapableSlot) {
  DspChain chain;
  auto* mono = new GainEffect(2.0f);
  auto* wide = new DelayEffect(0, true);
  auto* after = new GainEffect(3.0f);
  chain.putSlot(slotWith(mono), 0);
  chain.putSlot(slotWith(wide), 1);
  chain.putSlot(slotWith(after), 2);
  chain.setSampleRate(48000, 1, 2);
  EXPECT_EQ(chain.stereoPoint(), 1);
  EXPECT_TRUE(chain.hasStereoExpansion());
  EXPECT_EQ(mono->ch, 1);
  EXPECT_EQ(wide->inCh, 1);
  EXPECT_EQ(wide->outCh, 2);
  EXPECT_EQ(after->ch, 2);
  int in, out;
  chain.channelsAt(0, &in, &out);
  EXPECT_EQ(in * 10 + out, 11);
  chain.channelsAt(1, &in, &out);
  EXPECT_EQ(in * 10 + out, 12);
  chain.channelsAt(2, &in, &out);
  EXPECT_EQ(in * 10 + out, 22);
  AlignedBlock16 i2[2], o2[2];
  i2[0].fill(1);
  chain.process(o2, i2, 0, nullptr);
  EXPECT_FLOAT_EQ(o2[0][0], 6.0f);
  EXPECT_FLOAT_EQ(o2[1][0], 6.0f);

  wide->setMode(1);  // an effect with a mode set is not an expansion point
  chain.setSampleRate(48000, 1, 2);
  EXPECT_EQ(chain.stereoPoint(), -1);
  chain.process(o2, i2, 0, nullptr);
  EXPECT_FLOAT_EQ(o2[1][0], 6.0f);  // the mono result reaches both outputs
}

TEST(Chain, processingAllocatesNothing) {
  DspChain chain;
  chain.setSampleRate(48000, 2, 2);
  for (int i = 0; i < 5; ++i) chain.insertSlot(i == 2 ? 185 : kTypeSamplePicker, i, 0);
  chain.setSlotSideChain(1, true);
  chain.slotAt(1)->sideChainMix = 0.5f;
  for (int i = 0; i < 5; ++i) chain.setSlotEnabled(i, true);
  chain.setSlotPower(2, 0);  // bypassed with latency compensation
  AlignedBlock16 in[2], out[2], s1[2], s2[2], side[2];
  in[0].fill(2);
  in[1].fill(2);
  side[0].fill(2);
  side[1].fill(2);
  testsupport::AllocationScope scope;
  for (int f = 0; f < 100; ++f) {
    chain.process(out, in, 2, side);
    chain.processWithSends(out, s1, s2, in, 0, nullptr, 1, 1000);
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(PassThrough, samplePickerCapturesWhatItPasses) {
  SamplePickerEffect picker;
  picker.setSampleRate(48000, 1, 1);
  EXPECT_EQ(picker.getValue(0), 1.0f);  // a mono chain gives the picker one channel
  AlignedBlock16 in[2], out[2];
  for (int k = 0; k < 16; ++k) in[0][k] = 0.01f * k;
  in[1].fill(1);
  picker.process(out, in, 0);
  float left[16], right[16] = {};
  picker.getDisplayData(0, 0, left);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(left[k], in[0][k]);
  picker.getDisplayData(0, 1, right);
  EXPECT_EQ(right[5], 0.0f);  // only the left frame was captured
  picker.setSampleRate(48000, 2, 2);
  picker.process(out, in, 0);
  picker.getDisplayData(0, 1, right);
  EXPECT_EQ(right[5], 1.0f);
  EXPECT_EQ(picker.getValue(0), 2.0f);
}

TEST(PassThrough, levelAndSendReturnOnlyReportTheirSettings) {
  LevelPassEffect level;
  level.setParameter(0, -48.0f, 0);
  EXPECT_FLOAT_EQ(level.getValue(0), std::pow(10.0f, -48.0f / 20.0f));
  AlignedBlock16 in[2], out[2];
  in[0].fill(1);
  in[1].fill(1);
  level.process(out, in, 0);
  EXPECT_EQ(out[0][0], 1.0f);

  SendReturnPassEffect sr;
  EXPECT_FLOAT_EQ(sr.setParameter(2, 50.0f, 0), 0.5f);
  EXPECT_FLOAT_EQ(sr.getValue(2), 0.5f);
  sr.setParameter(1, 0.0f, 0);
  EXPECT_FLOAT_EQ(sr.getValue(1), 1.0f);
  DspEffectInfo info;
  sr.getInfo(&info);
  EXPECT_EQ(info.paramCount, 3);
  EXPECT_STREQ(info.params[0].name, "Send Level");
  level.getInfo(&info);
  EXPECT_STREQ(info.params[0].name, "Out Level");
}

}  // namespace
