#include "engine/dsp_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "effects/mod_space/output_channel.h"
#include "engine/pass_through.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {
constexpr float kFs = 48000.0f;

std::unique_ptr<DspEngine> freshEngine(int in = 2, int out = 2) {
  auto e = std::make_unique<DspEngine>();
  e->setSampleRate(kFs, in, out);
  e->reset();
  return e;
}

// Stereo signal processed in blocks of the given lengths (cycled); returns both outputs.
struct Stereo {
  std::vector<float> l, r;
};

Stereo runBlocks(DspEngine& e, const std::vector<float>& l, const std::vector<float>& r,
                 const std::vector<int>& blocks) {
  Stereo out{std::vector<float>(l.size()), std::vector<float>(l.size())};
  size_t at = 0, b = 0;
  while (at < l.size()) {
    int n = std::min<int>(blocks[b++ % blocks.size()], static_cast<int>(l.size() - at));
    float* in[2] = {const_cast<float*>(l.data() + at), const_cast<float*>(r.data() + at)};
    float* o[2] = {out.l.data() + at, out.r.data() + at};
    e.process(o, in, n, 0, nullptr, 0);
    at += n;
  }
  return out;
}

Stereo runConstant(DspEngine& e, float a, float b, int samples, int block = 16) {
  return runBlocks(e, std::vector<float>(samples, a), std::vector<float>(samples, b), {block});
}

void settle(DspEngine& e, int frames = 1500) { runConstant(e, 0.0f, 0.0f, 16 * frames); }

void setGlobal(DspEngine& e, int index, float native) { e.setParameter(0, -1, index, native, 0); }

void setLfoTarget(DspEngine& e, int k, int row, int column, int index) {
  LfoTarget t{row, column, index};
  e.setRawData(0, -1, k, &t, 3);
}

double db(double x) { return 20.0 * std::log10(std::fabs(x)); }

// Counts its own deletions.
struct CountingEffect : DspEffect {
  static int deleted;
  ~CountingEffect() override { ++deleted; }
  void reset() override {}
  float setParameterNormalised(int32_t, float, int32_t) override { return 0.0f; }
  float setParameter(int32_t, float, int32_t) override { return 0.0f; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    out[0] = in[0];
    out[1] = in[1];
  }
};
int CountingEffect::deleted = 0;
}  // namespace

// ------------------------------------------------------------------ gain ramps

// A fresh engine starts on the gains set before its first frame (Out Level at -6 dB from
// the first sample, not gliding there in frame steps); the mixer's In gain fades in from
// half in straight lines between the frames' values.
TEST(DspEngine, freshEngineStartsOnItsGainsAndFollowsTheMixerRampInClosedForm) {
  auto e = freshEngine();
  setGlobal(*e, 3, -6.0f);
  const double t = std::pow(10.0, -6.0 / 20.0);
  const Stereo y = runConstant(*e, 0.5f, -0.25f, 16 * 60);
  for (int f = 0; f < 60; ++f) {
    const double k = std::pow(0.96, f + 1);
    const double mixer = 1.0 - 0.5 * k;
    const double before = 1.0 - 0.5 * k / 0.96;
    for (int i : {0, 7, 15}) {
      const double m = before + (mixer - before) * (i + 1) / 16.0;
      EXPECT_NEAR(y.l[16 * f + i], 0.5 * m * t, 1e-6) << "frame " << f << " sample " << i;
      EXPECT_NEAR(y.r[16 * f + i], -0.25 * m * t, 1e-6) << "frame " << f << " sample " << i;
    }
  }
  EXPECT_NEAR(e->gain(1).current, t, 1e-6);
}

TEST(DspEngine, inputLevelAndBoostRampTogether) {
  auto e = freshEngine();
  settle(*e);
  setGlobal(*e, 0, 6.0f);
  setGlobal(*e, 8, 1.0f);  // High/Low Level: ×2
  const double target = 2.0 * std::pow(10.0, 0.3);
  EXPECT_NEAR(e->gain(0).target, target, 1e-5);
  const Stereo y = runConstant(*e, 0.1f, 0.1f, 16 * 20);
  double g = 1.0;
  for (int f = 0; f < 20; ++f) {
    g += (target - g) * 0.04;
    EXPECT_NEAR(y.l[16 * f + 3], 0.1 * g, 2e-5) << "frame " << f;
  }
}

// ------------------------------------------------------------------ block adapter

TEST(DspEngine, oddBlocksTakeTheFifoPathSixteenSamplesLater) {
  const auto l = testsupport::noise(16 * 400, 0.5f, 1), r = testsupport::noise(16 * 400, 0.5f, 2);
  auto a = freshEngine(), b = freshEngine();
  settle(*a);
  settle(*b);
  const Stereo direct = runBlocks(*a, l, r, {16, 64, 512});
  const Stereo fifo = runBlocks(*b, l, r, {20, 7, 33, 1, 100, 15, 16, 999});
  for (size_t n = 0; n < l.size(); ++n) {
    const float el = n < 16 ? 0.0f : direct.l[n - 16], er = n < 16 ? 0.0f : direct.r[n - 16];
    ASSERT_NEAR(fifo.l[n], el, 1e-6f) << "sample " << n;
    ASSERT_NEAR(fifo.r[n], er, 1e-6f) << "sample " << n;
  }
}

TEST(DspEngine, twentySampleBlockWritesExactlyTwentySamples) {
  auto e = freshEngine();
  std::vector<float> in(20, 0.5f), outL(40, 7.0f), outR(40, 7.0f);
  float* ip[2] = {in.data(), in.data()};
  float* op[2] = {outL.data(), outR.data()};
  e->process(op, ip, 20, 0, nullptr, 0);
  for (int i = 20; i < 40; ++i) ASSERT_EQ(outL[i], 7.0f) << "sample " << i;
  // 12 samples are pending: a 5-sample block takes 5 of them, never more.
  std::fill(outL.begin(), outL.end(), 7.0f);
  e->process(op, ip, 5, 0, nullptr, 0);
  for (int i = 5; i < 40; ++i) ASSERT_EQ(outL[i], 7.0f) << "sample " << i;
  EXPECT_NE(outL[4], 7.0f);
}

TEST(DspEngine, neitherPathAllocates) {
  auto e = freshEngine();
  e->setTrackingEnabled(1);
  std::vector<float> l(4096, 0.1f), r(4096, 0.1f), ol(4096), orr(4096);
  float* ip[2] = {l.data(), r.data()};
  float* op[2] = {ol.data(), orr.data()};
  e->process(op, ip, 512, 0, nullptr, 0);  // warm
  {
    testsupport::AllocationScope scope;
    e->process(op, ip, 512, 0, nullptr, 0);
    e->process(op, ip, 4096, 0, nullptr, 0);
    EXPECT_EQ(scope.count(), 0u) << "direct path";
  }
  {
    testsupport::AllocationScope scope;
    e->process(op, ip, 333, 0, nullptr, 0);
    e->process(op, ip, 4000, 0, nullptr, 0);
    EXPECT_EQ(scope.count(), 0u) << "FIFO path";
  }
}

TEST(DspEngine, longBlocksRunInPiecesLikeShortOnes) {
  const int n = 20000;  // longer than the 8192-sample capture buffers
  const auto l = testsupport::noise(n, 0.5f, 3), r = testsupport::noise(n, 0.5f, 4);
  auto a = freshEngine(), b = freshEngine(), c = freshEngine(), d = freshEngine();
  const Stereo ya = runBlocks(*a, l, r, {16});
  const Stereo yb = runBlocks(*b, l, r, {n});
  for (int i = 0; i < n; ++i) ASSERT_EQ(ya.l[i], yb.l[i]) << "sample " << i;
  const Stereo yc = runBlocks(*c, l, r, {20});
  const Stereo yd = runBlocks(*d, l, r, {20, n});  // FIFO path with a long block
  for (int i = 0; i < n; ++i) ASSERT_EQ(yc.l[i], yd.l[i]) << "sample " << i;
}

TEST(DspEngine, channelCountsAreClampedAndExtraOutputsSilenced) {
  auto e = freshEngine(1, 4);
  EXPECT_EQ(e->inChannels(), 1);
  EXPECT_EQ(e->outChannels(), 2);
  std::vector<float> in(64, 0.5f), side(64, 0.1f);
  std::vector<std::vector<float>> out(4, std::vector<float>(64, 9.0f));
  float* ip[1] = {in.data()};
  float* op[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
  float* sp[2] = {side.data(), side.data()};
  e->process(op, ip, 64, 0, sp, 7);  // seven side-chain inputs claimed, two taken
  EXPECT_NE(out[0][63], 9.0f);
  EXPECT_EQ(out[0][63], out[1][63]);  // a mono input feeds both engine outputs
  for (int ch = 2; ch < 4; ++ch)
    for (float v : out[ch]) ASSERT_EQ(v, 0.0f) << "output " << ch;
  e->setSampleRate(kFs, 6, 0);
  EXPECT_EQ(e->inChannels(), 2);
  EXPECT_EQ(e->outChannels(), 1);
}

// ------------------------------------------------------------------ latency

TEST(DspEngine, latencyCompensationForSendPositions) {
  // Latencies: the amp model (71) 18 samples, the drive-pedal placeholder (0) 12, the
  // low/high-pass (180) 3.
  struct Case {
    const char* name;
    std::vector<int> in, aux1, aux2, out;
    int send0, send1;
    int delayIn, delayAux1, delayAux2, latency;
  } cases[] = {
      {"sends after the fader", {71, 0}, {}, {}, {}, 1000, 1000, 0, 0, 0, 30},
      {"sends before the chain", {71, 0}, {}, {}, {}, 0, 0, 0, 30, 30, 30},
      {"sends after one slot", {71, 0}, {}, {}, {180}, 1, 1, 0, 12, 12, 33},
      {"aux chain longer", {71}, {0}, {180}, {180}, 1000, 0, 12, 0, 27, 33},
  };
  for (const Case& c : cases) {
    auto e = freshEngine();
    const std::vector<int>* rows[4] = {&c.in, &c.aux1, &c.aux2, &c.out};
    for (int row = 0; row < 4; ++row)
      for (size_t i = 0; i < rows[row]->size(); ++i)
        ASSERT_NE(e->insertEffect((*rows[row])[i], row, static_cast<int>(i), 0, nullptr), nullptr);
    e->sendPosition[0] = c.send0;
    e->sendPosition[1] = c.send1;
    e->updateLatencies();
    EXPECT_EQ(e->mixer().delay[0], c.delayIn) << c.name;
    EXPECT_EQ(e->mixer().delay[1], c.delayAux1) << c.name;
    EXPECT_EQ(e->mixer().delay[2], c.delayAux2) << c.name;
    EXPECT_EQ(e->getLatency(), c.latency) << c.name;
  }
}

TEST(DspEngine, mixerDelayAlignsAnImpulse) {
  auto e = freshEngine();
  e->insertEffect(71, 1, 0, 0, nullptr);  // Aux 1 reports 18 samples
  e->updateLatencies();
  ASSERT_EQ(e->mixer().delay[0], 18);
  settle(*e);
  std::vector<float> x(64, 0.0f);
  x[0] = 1.0f;
  const Stereo y = runBlocks(*e, x, x, {16});
  EXPECT_EQ(testsupport::argMaxAbs(y.l), 18);
}

// ------------------------------------------------------------------ mutes, solo, sends

TEST(DspEngine, mutesSoloAndSends) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> globals;
    int send0;
    double expectedDb;  // output level for a 0 dB input; < -200 means silence (below -100 dB)
  } cases[] = {
      {"dry", {}, 1000, 0.0},
      {"Aux 1 level never set", {{11, 0}}, 0, 0.0},
      {"In muted, pre-fader send to Aux 1", {{37, 1}, {11, 0}, {44, 0}}, 0, 0.0},
      {"In + Aux 1 in phase", {{11, 0}, {44, 0}}, 0, 6.0206},
      {"Aux 1 phase cancels", {{11, 0}, {44, 0}, {13, 1}}, 0, -1000},
      {"post-fader send follows the In mute", {{37, 1}, {11, 0}, {44, 0}}, 1000, -1000},
      {"In solo silences Aux 1", {{40, 1}, {11, 0}, {44, 0}}, 0, 0.0},
      {"In solo and mute: all silent", {{40, 1}, {37, 1}, {11, 0}, {44, 0}}, 0, -1000},
      {"Aux 1 solo", {{41, 1}, {11, 0}, {44, -6}}, 0, -6.0},
      {"send at -40 dB still passes", {{37, 1}, {11, -40}, {44, 0}}, 0, -40.0},
      {"Aux 2 via send", {{37, 1}, {14, 0}, {46, -3}}, 0, -3.0},
      {"Aux 2 muted", {{37, 1}, {14, 0}, {39, 1}}, 0, -1000},
      {"Aux 1 to Aux 2 after the Aux 1 fader", {{37, 1}, {11, 0}, {44, 0}, {16, 0}}, 0, 6.0206},
      {"Aux 1 to Aux 2 follows the Aux 1 level", {{37, 1}, {11, 0}, {44, -1000}, {16, 0}}, 0, -1000},
  };
  for (const Case& c : cases) {
    auto e = freshEngine();
    e->sendPosition[0] = e->sendPosition[1] = c.send0;
    for (auto [i, v] : c.globals) setGlobal(*e, i, v);
    settle(*e);
    const Stereo y = runConstant(*e, 0.5f, 0.5f, 1600);
    const double level = std::fabs(y.l.back()) / 0.5;
    if (c.expectedDb < -200) {
      EXPECT_LT(level, 1e-5) << c.name;
    } else {
      EXPECT_NEAR(db(level), c.expectedDb, 0.01) << c.name;
      EXPECT_NEAR(y.r.back(), y.l.back(), 1e-6) << c.name;
    }
  }
}

// An Aux chain fed by no send is skipped while it passes silence; the chain keeps that as
// a flag, which must follow every way a slot's power changes: the slot's own control, and
// an effect that switches itself through a parameter row of its own (the console
// emulator's Power), set at once, gliding or moved by an LFO on the audio thread.
TEST(DspEngine, silentAuxFlagFollowsEveryPowerChange) {
  auto e = freshEngine();
  constexpr int kAux1 = DspEngine::kRowAux1, kConsoleEmulator = 402, kPowerRow = 6;
  DspEffect* fx = e->insertEffect(kConsoleEmulator, kAux1, 0, 0, nullptr);
  ASSERT_NE(fx, nullptr);
  const DspChain& aux = e->chain(kAux1);
  const struct {
    const char* step;
    std::function<void()> change;
    int power;
  } steps[] = {
      {"inserted", [] {}, 1},
      {"slot switched off", [&] { e->setSlotControl(kAux1, 0, DspEngine::kSlotPower, 0.0f); }, 0},
      {"slot switched on", [&] { e->setEffectPower(kAux1, 0, 1); }, 1},
      {"its Power row off", [&] { e->setParameter(kAux1, 0, kPowerRow, 0.0f, 0); }, 0},
      {"its Power row on, normalised", [&] { e->setParameterNormalised(kAux1, 0, kPowerRow, 1.0f, 0); }, 1},
      {"its Power row gliding off", [&] { e->glideParameter(kAux1, 0, kPowerRow, 0.0f), settle(*e, 40); }, 0},
  };
  for (const auto& s : steps) {
    s.change();
    ASSERT_EQ(fx->power, s.power) << s.step;
    EXPECT_EQ(aux.passesSilence(), s.power == 0) << s.step;
  }
  // A square LFO over the whole Power row switches the effect every half cycle.
  e->setParameterNormalised(kAux1, 0, kPowerRow, 0.5f, 0);
  setGlobal(*e, 17, 1);    // square
  setGlobal(*e, 18, 20);   // 20 Hz
  setGlobal(*e, 21, 100);  // full depth
  setLfoTarget(*e, 0, kAux1, 0, kPowerRow);
  int switches = 0;
  for (int f = 0, was = fx->power; f < 800; ++f, was = fx->power) {
    runConstant(*e, 0.0f, 0.0f, 16);
    switches += fx->power != was;
    ASSERT_EQ(aux.passesSilence(), fx->power == 0) << "frame " << f;
  }
  EXPECT_GE(switches, 4);
}

TEST(DspEngine, inPhaseInvertsAfterTheInChain) {
  auto e = freshEngine();
  setGlobal(*e, 12, 1);
  settle(*e);
  const Stereo y = runConstant(*e, 0.5f, 0.5f, 160);
  EXPECT_NEAR(y.l.back(), -0.5f, 1e-5f);
}

TEST(DspEngine, masterMonoFoldsTheMasterInput) {
  auto e = freshEngine();
  settle(*e);
  Stereo y = runConstant(*e, 0.5f, 0.0f, 160);
  EXPECT_NEAR(y.r.back(), 0.0f, 1e-6f);
  e->setParameter(3, -1, 10001, 1, 0);
  EXPECT_EQ(e->getEffectMode(3, -1), 1);
  y = runConstant(*e, 0.5f, 0.0f, 160);
  EXPECT_NEAR(y.r.back(), 0.5f, 1e-5f);
}

TEST(DspEngine, gateClosesOnSilenceAndOpensOnSignal) {
  auto e = freshEngine();
  setGlobal(*e, 1, 1);
  setGlobal(*e, 2, -40);  // gate -44 dB, expander -32 dB
  settle(*e);
  Stereo y = runConstant(*e, 0.001f, 0.001f, 16 * 100);  // -60 dB: below the gate
  EXPECT_EQ(y.l.back(), 0.0f);
  y = runConstant(*e, 0.5f, 0.5f, 16 * 100);
  EXPECT_NEAR(y.l.back(), 0.5f, 1e-4f);
}

// ------------------------------------------------------------------ meters

TEST(DspEngine, metersClearOnRead) {
  auto e = freshEngine();
  settle(*e);
  EXPECT_EQ(e->readMeter(0, -1, 0), -10000.0f);
  runConstant(*e, 0.5f, 0.25f, 1600);
  EXPECT_NEAR(e->readMeter(0, -1, 0), db(0.5), 1e-3);
  EXPECT_NEAR(e->readMeter(0, -1, 1), db(0.25), 1e-3);
  EXPECT_NEAR(e->readMeter(0, -1, 3), db(0.25), 1e-3);
  EXPECT_EQ(e->readMeter(0, -1, 3), -10000.0f);
  EXPECT_NEAR(e->getMeter(0, -1, 2, 0, 0, 0), db(0.5), 1e-3);
  EXPECT_EQ(e->getMeter(0, -1, 2, 0, 0, 0), -10000.0f);
  EXPECT_EQ(e->getMeter(0, -1, 4, 0, 0, 0), -10000.0f);  // Aux 1 is silent
  EXPECT_EQ(e->getMeter(0, -1, 4, 0, 2, 0), -1000.0f);
  EXPECT_EQ(e->getMeter(0, -1, 3, 0, 0, 0), -1.0f);
  // Outside the eight peaks: silent, never a read past them.
  for (int which : {-1, 8, 1000}) EXPECT_EQ(e->readMeter(0, -1, which), -10000.0f) << which;
  for (int ch : {-1, 2, 99}) EXPECT_EQ(e->getMeter(0, -1, 1, ch, 0, 0), -10000.0f) << ch;
}

// ------------------------------------------------------------------ LFOs

TEST(DspEngine, lfoModulatesASlotParameter) {
  auto e = freshEngine();
  auto* out = dynamic_cast<OutputChannelEffect*>(e->insertEffect(144, 3, 0, 0, nullptr));
  ASSERT_NE(out, nullptr);
  e->setParameterNormalised(3, 0, 1, 0.5f, 0);  // Pan centre
  setGlobal(*e, 17, 2);   // triangle
  setGlobal(*e, 18, 2);   // 2 Hz
  setGlobal(*e, 21, 60);  // 60 %
  setLfoTarget(*e, 0, 3, 0, 1);
  ASSERT_EQ(e->lfoTarget(0).row, 3);

  Lfo model;
  model.setFrameRate(kFs);
  model.phase = lfo_detail::kCycleStart;
  model.tick();
  model.setRate(2.0f);
  for (int f = 0; f < 200; ++f) {
    runConstant(*e, 0.1f, 0.1f, 16);
    float v = model.tick() * 0.5f * 0.6f + 0.5f;
    v = std::min(1.0f, std::max(0.0f, v));
    ASSERT_NEAR(out->pan, v, 1e-6f) << "frame " << f;  // through the native round trip
  }
  EXPECT_EQ(e->getParameter(3, 0, 1), 0.5f);  // the cache keeps the set value

  // Detaching restores the set value.
  setLfoTarget(*e, 0, -1, 0, 0);
  EXPECT_EQ(out->pan, 0.5f);
  EXPECT_EQ(e->lfoTarget(0).row, -1);
}

TEST(DspEngine, lfoWithoutDepthOrTargetDoesNotAdvance) {
  auto e = freshEngine();
  e->insertEffect(144, 3, 0, 0, nullptr);
  setLfoTarget(*e, 1, 3, 0, 0);  // target, depth 0
  setGlobal(*e, 36, 50);         // LFO 4: depth, no target
  const int32_t p1 = e->lfo(1).phase, p3 = e->lfo(3).phase;
  runConstant(*e, 0.1f, 0.1f, 1600);
  EXPECT_EQ(e->lfo(1).phase, p1);
  EXPECT_EQ(e->lfo(3).phase, p3);
}

TEST(DspEngine, lfoSyncsToTempoAndSongPosition) {
  auto e = freshEngine();
  setGlobal(*e, 20, 1);  // LFO 1 sync on
  setGlobal(*e, 19, 3);  // sync speed 3: one whole note
  e->setTempo(120.0f);
  const Lfo& l = e->lfo(0);
  EXPECT_EQ(l.increment, static_cast<int32_t>((16.0f / kFs) * 4294901760.0f * (120.0f / 240.0f)));
  e->setSongPosition(2.25);
  EXPECT_EQ(l.phase, -1073725440);
  setGlobal(*e, 19, 8);  // a quarter note: 2 Hz at 120 bpm
  EXPECT_EQ(l.increment, static_cast<int32_t>((16.0f / kFs) * 4294901760.0f * 2.0f));
  setGlobal(*e, 20, 0);  // free running: the position no longer re-phases
  const int32_t before = l.phase;
  e->setSongPosition(3.6);
  EXPECT_EQ(l.phase, before);
  setGlobal(*e, 17, 0);
  EXPECT_EQ(l.waveform, Lfo::Sine);
  setGlobal(*e, 17, 3);
  EXPECT_EQ(l.waveform, Lfo::Sawtooth);
}

TEST(DspEngine, lfoTargetsMustNameAnExistingSlotParameter) {
  auto e = freshEngine();
  e->insertEffect(144, 3, 0, 0, nullptr);  // two parameter rows
  struct Case { const char* name; int row, column, index; } cases[] = {
      {"channel strip", 1, -1, 0}, {"power", 3, 0, 10000}, {"past the rows", 3, 0, 2},
      {"negative index", 3, 0, -5}, {"empty slot", 3, 1, 0}, {"no such row", 7, 0, 0}};
  for (auto c : cases) {
    setLfoTarget(*e, 2, c.row, c.column, c.index);
    EXPECT_EQ(e->lfoTarget(2).row, -1) << c.name;
  }
  // A target whose slot changes to an effect with fewer rows is skipped, never read past.
  setGlobal(*e, 31, 100);
  setLfoTarget(*e, 2, 3, 0, 1);
  ASSERT_EQ(e->lfoTarget(2).row, 3);
  e->replaceEffect(kTypeDummy, 3, 0, 0, nullptr);  // one row
  e->flushRetiredEffects();
  const int32_t phase = e->lfo(2).phase;
  runConstant(*e, 0.1f, 0.1f, 160);
  EXPECT_EQ(e->lfo(2).phase, phase);
  for (int k : {-1, 4}) setLfoTarget(*e, k, 3, 0, 0);  // no such LFO: ignored
}

// Host blocks that are not whole frames leave the FIFOs full of old samples; after a
// reset the engine plays as one that never used them, sample for sample (both run long
// enough first for their gains to come to rest).
TEST(DspEngine, resetAfterUnevenBlocksForgetsTheFifos) {
  const auto old = testsupport::noise(16 * 1500, 0.5f, 5), x = testsupport::noise(4000, 0.5f, 6);
  auto uneven = freshEngine(), whole = freshEngine();
  runBlocks(*uneven, old, old, {500, 37, 211});
  runBlocks(*whole, old, old, {512});
  uneven->reset();
  whole->reset();
  const Stereo a = runBlocks(*uneven, x, x, {500}), b = runBlocks(*whole, x, x, {500});
  for (size_t n = 0; n < x.size(); ++n) {
    ASSERT_EQ(a.l[n], b.l[n]) << "sample " << n;
    ASSERT_EQ(a.r[n], b.r[n]) << "sample " << n;
  }
}

// ------------------------------------------------------------------ tuner

TEST(DspEngine, tunerReadsA440AsNote81) {
  for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
    auto e = std::make_unique<DspEngine>();
    e->setSampleRate(fs, 2, 2);
    e->reset();
    e->setTrackingEnabled(1);
    const int n = static_cast<int>(fs);  // 1 s: gate, 100 ms settle and the engine smoothing
    const auto x = testsupport::sine(n, 440.0, fs, 0.3f);
    runBlocks(*e, x, x, {256});
    int note = 0;
    float cents = 1e9f;
    e->readTuner(&note, &cents);
    EXPECT_EQ(note, 81) << fs;
    EXPECT_NEAR(cents, 0.0f, 3.0f) << fs;
  }
  auto e = freshEngine();
  e->setTrackingEnabled(1);
  runConstant(*e, 0.0f, 0.0f, 48000);
  int note = 0;
  float cents = 0;
  e->readTuner(&note, &cents);
  EXPECT_EQ(note, -1);
  e->setTrackingEnabled(0);
  e->readTuner(&note, &cents);
  EXPECT_EQ(note, -1);
}

// ------------------------------------------------------------------ retired effects

TEST(DspEngine, replacedEffectIsDeletedAtTheSecondFlush) {
  CountingEffect::deleted = 0;
  {
    auto e = freshEngine();
    DspSlot slot(kTypeDummy);
    slot.effect = new CountingEffect();
    e->chain(1).putSlot(slot, 0);
    ASSERT_NE(e->replaceEffect(kTypeDummy, 1, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CountingEffect::deleted, 0);
    e->flushRetiredEffects();
    EXPECT_EQ(CountingEffect::deleted, 0) << "first flush";
    e->flushRetiredEffects();
    EXPECT_EQ(CountingEffect::deleted, 1) << "second flush";
    // Retired and never flushed: the destructor flushes twice.
    e->retireEffect(new CountingEffect());
    e->flushRetiredEffects();
    e->retireEffect(new CountingEffect());
  }
  EXPECT_EQ(CountingEffect::deleted, 3);
}

TEST(DspEngine, moreRetirementsThanAListHoldsAreKept) {
  CountingEffect::deleted = 0;
  auto e = freshEngine();
  for (int i = 0; i < 300; ++i) e->retireEffect(new CountingEffect());
  EXPECT_GE(e->retiredCapacity(), 300);
  e->flushRetiredEffects();
  EXPECT_EQ(CountingEffect::deleted, 0);
  for (int i = 0; i < 5; ++i) e->retireEffect(new CountingEffect());
  e->flushRetiredEffects();
  EXPECT_EQ(CountingEffect::deleted, 300);
  e.reset();
  EXPECT_EQ(CountingEffect::deleted, 305);
}

// ------------------------------------------------------------------ parameters and structure

TEST(DspEngine, parameterCallsOnMissingSlotsAndBadIndices) {
  auto e = freshEngine();
  EXPECT_EQ(e->setParameter(1, 0, 0, 1.0f, 0), -1.0f);
  EXPECT_EQ(e->getParameter(1, 0, 0), -1.0f);
  EXPECT_EQ(e->getEffectPower(1, 0), 0);
  EXPECT_EQ(e->setParameter(0, -1, 48, 1.0f, 0), -1.0f);  // beyond the 48 globals
  EXPECT_EQ(e->getParameter(0, -1, 63), -1.0f);
  EXPECT_EQ(e->getParameter(0, -1, 3), -1.0f);  // never set
  EXPECT_NEAR(e->setParameter(0, -1, 3, 12.0f, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(e->getParameter(0, -1, 3), 1.0f, 1e-6f);
  EXPECT_NEAR(e->setParameterNormalised(0, -1, 0, 0.75f, 0), 12.0f, 1e-5f);
  e->insertEffect(144, 3, 0, 0, nullptr);
  EXPECT_EQ(e->setParameter(3, 0, 5, 0.0f, 0), 0.0f);  // no row 5: no cache write
  EXPECT_EQ(e->getParameter(3, 0, 5), -1.0f);
  EXPECT_NEAR(e->setParameter(3, 0, 0, 0.0f, 0), 0.75f, 1e-6f);
  EXPECT_NEAR(e->getParameter(3, 0, 0), 0.75f, 1e-6f);
  EXPECT_NEAR(e->setParameter(3, 0, 0, -12.0f, 1), 0.5f, 1e-6f);  // convert only
  EXPECT_NEAR(e->getParameter(3, 0, 0), 0.75f, 1e-6f);
  e->setSlotControl(3, 0, 2, 1.0f);
  e->setSlotControl(3, 0, 3, 0.25f);
  EXPECT_EQ(e->getSlotControl(3, 0, 2), 1.0f);
  EXPECT_EQ(e->getSlotControl(3, 0, 3), 0.25f);
  e->setEffectPower(3, 0, 0);
  EXPECT_EQ(e->getEffectPower(3, 0), 0);
}

TEST(DspEngine, pickerFollowsItsSlotAndCapturesTheSignal) {
  auto e = freshEngine();
  e->insertEffect(196, 0, 0, 0, nullptr);
  e->insertEffect(kTypeSamplePicker, 0, 1, 0, nullptr);
  EXPECT_EQ(e->queryPicker(), 2);
  EXPECT_EQ(e->getPickerLatency(), 6);  // the drive's cascades and its clipper's 2x path
  e->insertEffect(kTypeDummy, 0, 0, 0, nullptr);  // before the picker: it moves on
  EXPECT_EQ(e->getPickerLatency(), 6);
  e->replaceEffect(kTypeDummy, 0, 1, 0, nullptr);  // code 196 is a real drive: capture a pass-through
  const auto l = testsupport::noise(1000, 0.5f, 5);
  runBlocks(*e, l, l, {1000});
  std::vector<float> cl(1000), cr(1000);
  float* dst[2] = {cl.data(), cr.data()};
  EXPECT_EQ(e->copyPickerCapture(dst, 1000), 2);
  for (int i = 0; i < 1000 - 16; ++i) ASSERT_NEAR(cl[i + 16], l[i], 1e-6f) << i;  // FIFO path: 16 later
  e->replaceEffect(kTypeDummy, 0, 2, 0, nullptr);
  EXPECT_EQ(e->queryPicker(), -1);
  EXPECT_EQ(e->getPickerLatency(), -1);
}

// Every sample picker shows, between blocks, the last frame it passed, though only the
// capture picker keeps each frame as it passes: on the direct path against an engine run
// in single frames (each frame the last of its block), on the FIFO path against the input.
TEST(DspEngine, everyPickerShowsTheLastFrameItPassed) {
  const auto build = [] {
    auto e = freshEngine();
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 3; ++col)
        e->insertEffect(col == 1 ? kTypeDummy : kTypeSamplePicker, row, col, 0, nullptr);
    for (int index : {11, 14, 16, 44, 46}) setGlobal(*e, index, -6.0f);
    e->insertEffect(kTypeSamplePicker, 3, 3, 0, nullptr);  // the capture picker, last in
    e->reset();
    return e;
  };
  const auto x = testsupport::noise(4096, 0.5f, 9);
  float shown[16], expected[16];
  {
    auto e = build(), single = build();
    for (int at = 0; at + 512 <= 2048; at += 512) {
      float* in[2] = {const_cast<float*>(x.data() + at), const_cast<float*>(x.data() + at)};
      std::vector<float> ol(512), orr(512);
      float* o[2] = {ol.data(), orr.data()};
      e->process(o, in, 512, 0, nullptr, 0);
      for (int f = 0; f < 512; f += 16) {
        float* in1[2] = {in[0] + f, in[1] + f};
        float* o1[2] = {ol.data() + f, orr.data() + f};
        single->process(o1, in1, 16, 0, nullptr, 0);
      }
      for (int row = 0; row < 4; ++row)
        for (int col : {0, 2})
          for (int ch = 0; ch < 2; ++ch) {
            e->getDisplayData(row, col, ch, shown);
            single->getDisplayData(row, col, ch, expected);
            for (int k = 0; k < 16; ++k)
              ASSERT_EQ(shown[k], expected[k]) << "row " << row << ", slot " << col << ", channel " << ch;
          }
    }
  }
  auto e = build();
  int at = 0;
  for (int n : {500, 37, 300, 1000, 9}) {
    float* in[2] = {const_cast<float*>(x.data() + at), const_cast<float*>(x.data() + at)};
    std::vector<float> ol(n), orr(n);
    float* o[2] = {ol.data(), orr.data()};
    e->process(o, in, n, 0, nullptr, 0);
    at += n;
    // The FIFO runs 16 samples late: the last frame run holds input up to a frame edge.
    const int last = (at + 15) / 16 * 16 - 16;
    for (int col : {0, 2}) {
      e->getDisplayData(0, col, 0, shown);
      for (int k = 0; k < 16; ++k) ASSERT_NEAR(shown[k], last - 16 + k >= 0 ? x[last - 16 + k] : 0.0f, 1e-6f)
          << "after " << at << " samples, slot " << col << ", sample " << k;
    }
  }
}

TEST(DspEngine, rateWithinOneHzKeepsStateButRederivesChannels) {
  auto e = freshEngine();
  e->insertEffect(144, 3, 0, 0, nullptr);
  setGlobal(*e, 18, 3.0f);  // LFO 1 at 3 Hz
  const int32_t inc = e->lfo(0).increment;
  e->setSampleRate(kFs + 0.5f, 1, 1);
  EXPECT_EQ(e->sampleRate(), kFs);
  int in, out;
  e->chain(3).channels(&in, &out);
  EXPECT_EQ(out, 1);
  auto* stage = dynamic_cast<OutputChannelEffect*>(e->effectAt(3, 0));
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->channels, 1);
  e->setSampleRate(96000.0f, 2, 2);
  EXPECT_EQ(e->sampleRate(), 96000.0f);
  EXPECT_NE(e->lfo(0).increment, inc);
  // Reset restarts every LFO at the start of its cycle, ticked once.
  runConstant(*e, 0.1f, 0.1f, 1600);
  e->reset();
  EXPECT_EQ(e->lfo(0).phase, static_cast<int32_t>(static_cast<uint32_t>(lfo_detail::kCycleStart) +
                                                  static_cast<uint32_t>(e->lfo(0).increment)));
}
