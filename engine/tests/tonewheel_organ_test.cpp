/*
 * Tests the organ at two levels: TonewheelOrgan directly, through its events, frames and public
 * state, and TonewheelOrganRenderer, which renders blocks of any length. Both load a synthetic
 * folder in which every wheel has its own known frequency, so a spectrum tells which wheels sound
 * and how loudly. An event is four integers: 1 for key down or 0 for key up, the key, a value that
 * is 0 throughout these tests, and the sample offset in the block. Most tests press key 0, whose
 * nine drawbars reach wheels 1, 11, 21 and so on to 81.
 */
#include "engine/tonewheel_organ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dsp/real_fft.h"
#include "engine/tests/organ_test_data.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr float kFs = 44100.0f;
constexpr int kPeriod = 2205;  // every test wheel repeats within 50 ms

// A loaded renderer together with its data folder. The folder is declared first, so it is
// destroyed after the renderer.
struct Organ {
  testsupport::TempFolder dir;
  std::unique_ptr<TonewheelOrganRenderer> r = std::make_unique<TonewheelOrganRenderer>();

  explicit Organ(const organdata::Folder& data = {}) {
    data.write(dir.path());
    r->setSampleRate(kFs);
    loaded = r->load(dir.path().c_str());
    r->setParameter(22, 0.0f);  // no key click unless a test asks for it
  }
  std::vector<float> render(int samples, std::vector<int32_t> events = {}) {
    std::vector<float> out(static_cast<size_t>(samples));
    // Each event takes four integers, so the event count is a quarter of the vector's size.
    r->render(out.data(), samples, static_cast<int>(events.size() / 4), events.data());
    return out;
  }
  // The key goes down at the start of a discarded stretch of `settle` samples and stays down, so
  // the returned samples show the steady sound without its onset.
  std::vector<float> press(int key, int settle, int samples) {
    render(settle, {1, key, 0, 0});
    return render(samples);
  }
  // Neither of the results checked here, 0 and -1, so a load that never ran is told apart from
  // both.
  int32_t loaded = -2;
};

// Frequency of the strongest partial within +-40 Hz of `near`, from a Hann-windowed FFT
// with parabolic interpolation of the log magnitude.
double peakHz(const std::vector<float>& x, double near) {
  // Bins are 44100 / 8192 = 5.4 Hz wide. The nearest bin alone could be 2.7 Hz off, too coarse for
  // the 1 Hz tolerance, hence the interpolation. The input must hold at least 8192 samples.
  const int n = 8192;
  std::vector<float> d(n);
  for (int i = 0; i < n; ++i)
    d[static_cast<size_t>(i)] = x[static_cast<size_t>(i)] * static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
  RealFft fft(n);
  fft.forward(d.data());
  // The transform leaves real and imaginary parts in pairs. The small constant keeps the logarithm
  // finite for an empty bin.
  auto mag = [&](int k) { return std::log(std::hypot(d[2 * k], d[2 * k + 1]) + 1e-20); };
  const double bin = kFs / n;
  int best = static_cast<int>((near - 40) / bin);
  for (int k = best; k <= static_cast<int>((near + 40) / bin); ++k)
    if (mag(k) > mag(best)) best = k;
  const double a = mag(best - 1), b = mag(best), c = mag(best + 1);
  // The vertex of the parabola through the peak and its two neighbours, as an offset in bins from
  // the strongest one.
  return (best + 0.5 * (a - c) / (a - 2 * b + c)) * bin;
}

// Magnitude at f over whole periods of the test data (exact bins, no leakage).
double levelDb(const std::vector<float>& x, double hz) {
  // Uses the last 8820 samples, so the input must be at least that long. All wheels at rate factor
  // 1 fit whole cycles into this stretch, so one wheel does not disturb the reading of another.
  std::vector<float> part(x.end() - 4 * kPeriod, x.end());
  return 20.0 * std::log10(std::abs(testsupport::responseAt(part, hz, kFs)) * 2.0 / part.size());
}

TEST(TonewheelOrgan, keySoundsItsNineWheelsAtTheirFrequencies) {
  organdata::Folder data;
  // Drawbar 2 reaches wheel 21, which moves from 520 to 780 Hz. That is still 60 Hz from wheel 31
  // at 720 Hz, outside the search window of 40 Hz.
  data.rateFactor[organdata::keyWheel(0, 2) - 1] = 1.5f;  // one wheel runs half as fast again
  Organ organ(data);
  ASSERT_EQ(organ.loaded, 0);
  const std::vector<float> x = organ.press(0, 22050, 8192);
  for (int j = 0; j < 9; ++j) {
    const int wheel = organdata::keyWheel(0, j);
    const double expected = organdata::wheelHz(wheel) * (j == 2 ? 1.5 : 1.0);
    EXPECT_NEAR(peakHz(x, expected), expected, 1.0) << "drawbar " << j << ", wheel " << wheel;
  }
}

TEST(TonewheelOrgan, drawbarSetsItsWheelLevelByTheCube) {
  struct Case {
    float drawbar;
    double expectedDb;  // relative to a full drawbar: 60 log10(x)
  } cases[] = {{0.5f, -18.06}, {0.75f, -7.50}, {0.25f, -36.12}};
  const int j = 3;
  const double hz = organdata::wheelHz(organdata::keyWheel(0, j));
  // The reference keeps the drawbar values from construction, which count as full.
  Organ full;
  const double ref = levelDb(full.press(0, 11025, 4 * kPeriod), hz);
  for (const Case& c : cases) {
    // A new organ for each case, so no held key or earlier level carries over.
    Organ organ;
    organ.r->setParameter(j, c.drawbar);
    EXPECT_FLOAT_EQ(organ.r->getParameter(j), c.drawbar);
    const double db = levelDb(organ.press(0, 11025, 4 * kPeriod), hz) - ref;
    EXPECT_NEAR(db, c.expectedDb, 0.1) << "drawbar value " << c.drawbar;
  }
}

// Wheel 1 leaks into wheel 2 at -40 dB (and not the other way round); the crosstalk
// amount scales the leak.
TEST(TonewheelOrgan, crosstalkLeaksFromSourceToDestinationWheel) {
  organdata::Folder data;
  data.leaks = {{1, 2, -40.0}};
  // The amount acts as a plain gain on the leak: 0.5 adds 20 log10(0.5) = -6.02 dB to the -40 dB
  // in the file.
  struct Case {
    float amount;
    double expectedDb;
  } cases[] = {{1.0f, -40.0}, {0.5f, -46.02}};
  for (const Case& c : cases) {
    Organ organ(data);
    for (int j = 1; j < 9; ++j) organ.r->setParameter(j, 0.0f);  // key 0 sounds wheel 1 only
    organ.r->setParameter(12, c.amount);
    const std::vector<float> x = organ.press(0, 11025, 4 * kPeriod);
    const double leak = levelDb(x, organdata::wheelHz(2)) - levelDb(x, organdata::wheelHz(1));
    EXPECT_NEAR(leak, c.expectedDb, 0.5) << "crosstalk " << c.amount;
  }
  // With the entry turned round, the silent wheel 2 is the source, so nothing may appear at its
  // frequency. A matrix read with rows and columns exchanged would fail here.
  data.leaks = {{2, 1, -40.0}};
  Organ reverse(data);
  for (int j = 1; j < 9; ++j) reverse.r->setParameter(j, 0.0f);
  const std::vector<float> x = reverse.press(0, 11025, 4 * kPeriod);
  EXPECT_LT(levelDb(x, organdata::wheelHz(2)) - levelDb(x, organdata::wheelHz(1)), -80.0);
}

TEST(TonewheelOrgan, parametersConvertAndStoreRawValues) {
  TonewheelOrgan organ;
  organ.setParameter(0, 0.5f);
  // The public field holds the cubed gain, 0.5^3 = 0.125, while getParameter returns the value as
  // it was set.
  EXPECT_FLOAT_EQ(organ.drawbar[0], 0.125f);
  // Drive is 10^(2.4 (x - 0.5)), that is -24 dB at 0, unity at 0.5 and +24 dB at 1.
  struct Case {
    float x, driveGain;
  } drive[] = {{0.5f, 1.0f}, {1.0f, 15.848932f}, {0.0f, 0.06309573f}};
  for (const Case& c : drive) {
    organ.setParameter(14, c.x);
    EXPECT_NEAR(organ.driveGain, c.driveGain, 1e-5f * c.driveGain) << "x " << c.x;
  }
  organ.setParameter(27, 0.3f);
  EXPECT_FLOAT_EQ(organ.getParameter(27), 0.3f);
  organ.setParameter(40, 0.3f);  // no such index: ignored
  organ.setParameter(-1, 0.3f);
  EXPECT_FLOAT_EQ(organ.getParameter(40), 0.0f);
}

TEST(TonewheelOrgan, percussionNormalisesChordsBySpread) {
  testsupport::TempFolder dir;
  organdata::Folder{}.write(dir.path());
  TonewheelOrgan organ;
  ASSERT_EQ(organ.load(dir.path().c_str()), 0);
  organ.setParameter(18, 1.0f);
  organ.setParameter(24, 1.0f);  // spread 0.5
  const int32_t one[] = {1, 5, 0, 0};
  organ.applyEvents(1, one);
  EXPECT_FLOAT_EQ(organ.percNorm, 1.0f);
  EXPECT_EQ(organ.percActive, 1);
  const int32_t two[] = {1, 9, 0, 0, 1, 12, 0, 0};
  organ.setSampleRate(kFs);
  AlignedBlock16 frame;
  // 100 frames are 1600 samples, about 36 ms, enough for the envelope to fall measurably before
  // more keys arrive.
  for (int f = 0; f < 100; ++f) organ.renderFrame(frame, 0, nullptr);
  const float decayed = organ.percEnvelope;
  EXPECT_LT(decayed, 0.99f);
  organ.applyEvents(2, two);
  // Three keys are held now. The level per key drops, but the envelope goes on from where it was.
  EXPECT_FLOAT_EQ(organ.percNorm, 0.5f);
  EXPECT_EQ(organ.percEnvelope, decayed) << "keys added to a held one do not restart the percussion";
  // The fourth drawbar's wheel, or the fifth's with the third-harmonic switch.
  EXPECT_FLOAT_EQ(organ.percTarget[organdata::keyWheel(5, 3) - 1], 1.0f);
  // The switch takes effect on keys already held: for key 5 the target moves from wheel 36 to
  // wheel 46 without a new event.
  organ.setParameter(21, 1.0f);
  EXPECT_FLOAT_EQ(organ.percTarget[organdata::keyWheel(5, 3) - 1], 0.0f);
  EXPECT_FLOAT_EQ(organ.percTarget[organdata::keyWheel(5, 4) - 1], 1.0f);
  const int32_t allUp[] = {0, 5, 0, 0, 0, 9, 0, 0, 0, 12, 0, 0};
  organ.applyEvents(3, allUp);
  // Releasing the last key restores the full envelope, so only the next first key gets a fresh
  // percussion.
  EXPECT_EQ(organ.percEnvelope, 1.0f);
  EXPECT_EQ(organ.percActive, 0);
}

// Percussion alone (drawbars down): its level follows the envelope, a straight fall from
// 0.75 to 0.25 over the first half of the decay and then the square of the rest.
TEST(TonewheelOrgan, percussionDecaysByItsEnvelope) {
  struct Case {
    bool fast;
    double decay;  // seconds from 1 to 0.5 of the envelope
  } cases[] = {{false, 0.3}, {true, 0.09}};
  for (const Case& c : cases) {
    Organ organ;
    for (int j = 0; j < 9; ++j) organ.r->setParameter(j, 0.0f);
    organ.r->setParameter(18, 1.0f);
    organ.r->setParameter(20, c.fast ? 1.0f : 0.0f);
    const std::vector<float> x = organ.render(static_cast<int>(kFs * 4.5 * c.decay), {1, 0, 0, 0});
    // The expected level by time. The two pieces meet at 0.25, as 0.5 - 0.25 equals 0.5 squared.
    // The second piece falls at 0.82 of the first slope, so it reaches zero at about 2.22 times
    // the decay, just before the final check at 2.3.
    auto gain = [&](double t) {
      const double env = 1.0 - 0.5 * t / c.decay;
      if (env > 0.5) return env - 0.25;
      const double e2 = 0.5 - 0.82 * 0.5 * (t - c.decay) / c.decay;
      return e2 > 0 ? e2 * e2 : 0.0;
    };
    // Whole periods keep the RMS independent of the phase at which the window starts: 245 * 720 /
    // 44100 = 4.
    const int window = 245;  // four whole periods of the 720 Hz wheel
    auto rmsAt = [&](double t) {
      const int from = static_cast<int>(t * kFs) - window / 2;
      return testsupport::rmsDb(x, from, from + window);
    };
    const double t0 = 0.2 * c.decay;
    // One point before the bend and two after it. Relative to the level of 0.65 at t0, they expect
    // about -5.4, -15.2 and -38.1 dB.
    for (double f : {0.8, 1.4, 2.0}) {
      const double t = f * c.decay;
      const double expected = 20.0 * std::log10(gain(t) / gain(t0));
      EXPECT_NEAR(rmsAt(t) - rmsAt(t0), expected, 0.4) << (c.fast ? "fast" : "slow") << " at " << t << " s";
    }
    EXPECT_LT(rmsAt(2.3 * c.decay) - rmsAt(t0), -80.0) << (c.fast ? "fast" : "slow") << ": decay has ended";
  }
}

// With no wheel recordings the output is the click alone; its gain follows the drawbars.
TEST(TonewheelOrgan, keyClickScalesWithDrawbarSum) {
  organdata::Folder data;
  data.writeWheels = false;
  double peakFull = 0;
  // The full setting must come first because it supplies the reference peak. Half drawbars then
  // give 0.5^3, or -18.06 dB, the same cube as for the wheels.
  for (float bar : {1.0f, 0.5f}) {
    Organ organ(data);
    ASSERT_EQ(organ.loaded, 0);
    organ.r->setParameter(22, 0.5f);
    for (int j = 0; j < 9; ++j) organ.r->setParameter(j, bar);
    const std::vector<float> x = organ.render(2048, {1, 0, 0, 0});
    const double p = testsupport::peakDb(x, 0, 256);
    if (bar == 1.0f)
      peakFull = p;
    else
      EXPECT_NEAR(p - peakFull, -18.06, 0.2);
    EXPECT_LT(testsupport::peakDb(x, 1024, 2048), p - 60.0) << "click has ended, drawbars " << bar;
  }
}

TEST(TonewheelOrgan, missingFilesGiveMinusOne) {
  const char* required[] = {"resamp_fact.csv", "PA_levels.csv", "connection_matrix.csv", "inharmonic_leackage.csv",
                            "onclick00.wav", "onclick06.wav"};
  // Every round writes a complete folder and removes one file, so the -1 can only come from that
  // file. The clicks tried are the first and the last of the seven.
  for (const char* name : required) {
    testsupport::TempFolder dir;
    organdata::Folder{}.write(dir.path());
    std::remove((dir / name).c_str());
    TonewheelOrganRenderer r;
    r.setSampleRate(kFs);
    EXPECT_EQ(r.load(dir.path().c_str()), -1) << "without " << name;
  }
  TonewheelOrganRenderer r;
  EXPECT_EQ(r.load("/nonexistent-velmor-organ"), -1);
  EXPECT_EQ(r.load(nullptr), -1);
}

// A missing or short wheel recording leaves that wheel silent; the rest still loads.
TEST(TonewheelOrgan, unusableWheelRecordingIsSilent) {
  const int silent = organdata::keyWheel(0, 1), other = organdata::keyWheel(0, 5);
  for (int variant = 0; variant < 2; ++variant) {
    Organ organ;
    char name[32];
    std::snprintf(name, sizeof name, "TW%02d_%s.wav", silent, variant == 0 ? "fund" : "harm");
    if (variant == 0)
      std::remove((organ.dir / name).c_str());
    else
      organdata::writeFloatWave(organ.dir / name, 88200, std::vector<float>(100, 0.1f));
    // The constructor has already loaded the complete set, so this second load must also drop the
    // wheel's earlier recording for it to be silent.
    ASSERT_EQ(organ.r->load(organ.dir.path().c_str()), 0) << name;
    const std::vector<float> x = organ.press(0, 11025, 4 * kPeriod);
    EXPECT_LT(levelDb(x, organdata::wheelHz(silent)), levelDb(x, organdata::wheelHz(other)) - 80.0) << name;
  }
}

TEST(TonewheelOrgan, wiringOutOfRangeIsIgnored) {
  organdata::Folder data;
  data.matrix =
      "0,1.5;92,1.5;3.5,1.5;-4,1.5;7,-1;8,1.5;9,1.5;10,1.5;91,2\n"  // five bad pairs
      "2,1;3,1\n"                                                  // short row: the rest open
      "x this ends the matrix\n"
      "4,1;4,1;4,1;4,1;4,1;4,1;4,1;4,1;4,1\n";
  testsupport::TempFolder dir;
  data.write(dir.path());
  TonewheelOrgan organ;
  ASSERT_EQ(organ.load(dir.path().c_str()), 0);
  EXPECT_EQ(organ.keyCount, 2);
  // The file counts wheels from 1 and the table from 0, with -1 for an open contact: 8 becomes 7
  // and 91 becomes 90. The fifth pair has a valid wheel but a negative contact value, so it is
  // open too.
  const int32_t row0[9] = {-1, -1, -1, -1, -1, 7, 8, 9, 90};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(organ.keyWheel[0][j], row0[j]) << "key 0 drawbar " << j;
  EXPECT_EQ(organ.keyWheel[1][1], 2);
  EXPECT_EQ(organ.keyWheel[1][2], -1);
  // Keys outside 0..127 change nothing; a key beyond the wiring sounds nothing.
  const int32_t events[] = {1, 128, 0, 0, 1, -3, 0, 0, 1, 100, 0, 0};
  organ.applyEvents(3, events);
  // Key 100 has no wiring, yet its state is still recorded. All wheel targets stay at the resting
  // value of 1e-5.
  EXPECT_EQ(organ.keyState[100], 2);
  for (float l : organ.levelTarget) EXPECT_FLOAT_EQ(l, 1e-5f);
}

TEST(TonewheelOrgan, matrixReadsAtMost128RowsAndAnUnterminatedLastLine) {
  struct Case {
    int rows;
    bool lastNewline;
    int expected;
  } cases[] = {{130, true, 128}, {5, false, 5}};
  for (const Case& c : cases) {
    organdata::Folder data;
    for (int k = 0; k < c.rows; ++k) data.matrix += "1,1;2,1;3,1;4,1;5,1;6,1;7,1;8,1;9,1\n";
    if (!c.lastNewline) data.matrix.pop_back();
    testsupport::TempFolder dir;
    data.write(dir.path());
    TonewheelOrgan organ;
    ASSERT_EQ(organ.load(dir.path().c_str()), 0);
    EXPECT_EQ(organ.keyCount, c.expected) << c.rows << " rows";
    // Checks the ninth drawbar of the last key kept, which shows that the final row was read to
    // its end even without a newline.
    EXPECT_EQ(organ.keyWheel[c.expected - 1][8], 8);
  }
}

TEST(TonewheelOrganRenderer, blocksOfAnyLengthMatchOneBlock) {
  Organ whole, split;
  const std::vector<float> ref = whole.render(32, {1, 0, 0, 0});
  std::vector<float> got = split.render(10, {1, 0, 0, 0});
  // Sound is made in frames of 16, so a block of 10 leaves 6 samples for the next call. The 22
  // that follow are those 6 and one whole frame.
  EXPECT_EQ(split.r->pending, 6);
  const std::vector<float> rest = split.render(22);
  got.insert(got.end(), rest.begin(), rest.end());
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(got[i], ref[i]) << "sample " << i;
}

TEST(TonewheelOrganRenderer, eventTakesEffectInItsFrame) {
  Organ organ;
  // Offset 20 falls in the second frame, samples 16 to 31, and the key acts from that frame's
  // start.
  const std::vector<float> x = organ.render(32, {1, 0, 0, 20});
  EXPECT_LT(testsupport::peak(x, 0, 16), 1e-5) << "first frame still silent";
  EXPECT_GT(testsupport::peak(x, 16, 32), 1e-4) << "the key sounds from the second frame";
  // An event beyond the block is not lost: the key-up takes effect with the next frame.
  Organ held;
  held.render(4096, {1, 0, 0, 0});
  // The offset of 500 lies far outside this block of 16 samples.
  held.render(16, {0, 0, 0, 500});
  const std::vector<float> after = held.render(22050);
  EXPECT_LT(testsupport::peakDb(after, 11025), -80.0);
}

TEST(TonewheelOrganRenderer, renderingAllocatesNothing) {
  Organ organ;
  organ.r->setParameter(18, 1.0f);
  organ.r->setParameter(22, 0.5f);
  std::vector<float> out(1000);
  const int32_t events[] = {1, 0, 0, 3, 1, 7, 0, 40, 0, 0, 0, 900};
  // The buffer and events are built before the counting starts, and render is called on the
  // renderer itself because the helper returns a new vector. Neither 1000 nor 333 is a multiple of
  // 16, so the leftover samples are covered too.
  testsupport::AllocationScope scope;
  organ.r->render(out.data(), 1000, 3, events);
  organ.r->render(out.data(), 333, 0, nullptr);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
