// The rate rule of the amplifier and drive effects: every effect type, made through the
// factory at 44.1, 48 and 96 kHz, sounds the same. A 440 Hz sine at -12 dBFS comes out
// at the same level (within 0.5 dB) with the same distortion (THD within a factor of
// 1.5) at its defaults and driven; envelopes take the same time after a level step
// (within 5 %); modulated effects move a tone at the same rate (5 %) and depth. Where
// an effect's settings leave it silent until set (the bass amps' gain and master), its
// defaults are the catalog's.
#include "effects/amp_drive/tests/rate_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/signals.h"

namespace {

using raterule::Setting;

constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};
constexpr double kLevelSpreadDb = 0.5;
constexpr double kThdRatio = 1.5;
constexpr double kThdFloor = 1e-3;  // below 0.1 % two figures count as alike
constexpr double kTimeSpread = 0.05;
constexpr double kTimeGrid = 0.001;  // the gain track's window steps, s

// A cabinet recording of 2000 samples for the impulse-response cabinet: decaying noise.
std::vector<float> cabinetImpulse() {
  std::vector<float> ir = testsupport::noise(2000, 0.5f, 3);
  for (size_t i = 0; i < ir.size(); ++i) ir[i] *= std::exp(-4.0f * static_cast<float>(i) / 2000.0f);
  return ir;
}

struct Case {
  const char* label;
  int code;
  std::vector<Setting> settings;
};

// The defaults (the factory's construction values) and a driven setting of every type.
const std::vector<Case>& toneCases() {
  static const std::vector<Case> cases = {
      {"drive pedal, Tube Screamer", 0, {}},
      {"drive pedal, Tube Screamer driven", 0, {{0, 10}}},
      {"Metal Planet", 4, {}},
      {"Metal Planet driven", 4, {{0, 10}}},
      {"Fuzz Face", 6, {}},
      {"Fuzz Face driven", 6, {{0, 10}}},
      {"Big Muff", 9, {}},
      {"Big Muff driven", 9, {{0, 10}}},
      {"Distortion", 16, {}},
      {"Distortion, Old version driven", 16, {{3, 0}, {0, 10}}},
      {"tube amp, Mesa clean", 71, {}},
      {"tube amp, Mesa lead driven", 71, {{1, 1}, {2, 10}}},
      {"tube amp, Superbass driven", 71, {{25, 37}, {2, 10}}},
      {"tube amp, Superlead driven", 71, {{25, 38}, {2, 10}, {11, 1}}},
      {"SVT bass amp", 157, {}},
      {"SVT bass amp driven", 157, {{0, 10}, {7, 10}}},
      // The rotors at rest after the reset: their modulation is measured apart.
      {"Leslie at rest", 158, {{0, 0}, {1, 10}, {2, -30}}},
      {"Leslie at rest driven", 158, {{0, 0}, {1, 20}, {2, -30}}},
      {"Leslie2 at rest", 159, {{0, 0}, {1, 10}, {2, -30}}},
      {"Leslie2 at rest driven", 159, {{0, 0}, {1, 20}, {2, -30}}},
      {"Bit Crusher", 184, {}},
      {"Bit Crusher, 4 bits at 11025 Hz driven", 184, {{0, 1}, {1, 11025}, {2, 0}, {3, 10}}},
      {"Tape Simulator", 189, {}},
      {"Tape Simulator driven", 189, {{0, 18}}},
      {"Klon Centaur Bass", 196, {}},
      {"Klon Centaur Bass driven", 196, {{0, 10}}},
      {"guitar amp, construction voicing", 280, {}},
      {"guitar amp, Fender Twin driven", 280, {{0, 0}, {3, 10}}},
      {"guitar amp, Fender Twin at Drive 3, the surf preset's tone", 280,
       {{0, 0}, {3, 3}, {4, 5}, {5, 5}, {6, 7}, {7, 4}, {8, 6}}},
      {"guitar amp, JCM900 driven", 280, {{0, 1}, {3, 10}}},
      {"guitar amp, Dual Rectifier driven", 280, {{0, 2}, {3, 10}}},
      {"guitar amp, AC30 driven", 280, {{0, 3}, {3, 10}}},
      {"guitar amp, Peavey 5150 driven", 280, {{0, 4}, {3, 10}}},
      {"guitar amp, JMP 2203 driven", 280, {{0, 5}, {3, 10}}},
      {"guitar amp, JCM800 2210 Clean driven", 280, {{0, 6}, {3, 10}}},
      {"guitar amp, JCM800 2210 Dist driven", 280, {{0, 7}, {3, 10}}},
      {"guitar amp, JTM45 driven", 280, {{0, 8}, {3, 10}}},
      {"8x10 Bass Cab", 282, {}},
      {"8x10 Bass Cab, off axis, far, tweeter", 282, {{0, 1}, {1, 1}, {2, 1}}},
      {"1x15 Bass Cab", 284, {}},
      {"1x15 Bass Cab, off axis, far, tweeter", 284, {{0, 1}, {1, 1}, {2, 1}}},
      {"Aural Exciter", 288, {}},
      {"Aural Exciter driven", 288, {{1, 100}, {2, -30}}},
      {"Cabinet IR", 290, {}},
      {"TC Pre", 292, {}},
      {"TC Pre driven", 292, {{3, 20}}},
      {"TC Pre, clipping first, driven", 292, {{4, 2}, {3, 20}}},
      {"Lab Series 5 Clean", 321, {}},
      {"Lab Series 5 Clean, compressor, volume 10", 321, {{8, 1}, {9, 10}, {4, 10}}},
      {"Lab Series 5 Dist", 322, {}},
      {"Lab Series 5 Dist driven", 322, {{4, 10}, {5, 10}}},
      {"Tweed Deluxe", 323, {}},
      {"Tweed Deluxe driven", 323, {{0, 10}, {7, 10}, {9, 1}}},
      {"Culture Vulture", 329, {}},
      {"Culture Vulture, overdrive", 329, {{0, 13}, {1, 1}}},
      {"Culture Vulture, OV1 at the lowest bias", 329, {{2, 8}, {0, 10}, {3, 1}}},
      {"Bit Crusher2", 330, {}},
      {"Bit Crusher2, 3 bits driven", 330, {{0, 7}, {3, 10}}},
      {"Bass Amp 500", 335, {{0, 5}, {1, 1}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"Bass Amp 500 driven", 335, {{0, 10}, {1, 10}, {6, 5}}},
      {"Bass Amp Tube", 336, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {8, 5}}},
      {"Bass Amp Tube driven", 336, {{0, 10}, {1, 10}, {8, 5}}},
      {"Bass Amp MMark", 337, {{0, 5}, {2, 5}, {3, 5}}},
      {"Bass Amp MMark driven", 337, {{0, 10}, {3, 5}}},
      {"console, SSL 5000", 402, {}},
      {"console, SSL 5000 driven", 402, {{1, 6}, {2, 6}}},
      {"console, Neve driven", 402, {{0, 1}, {1, 6}, {2, 6}}},
      {"console, A-Range driven", 402, {{0, 2}, {1, 6}, {2, 6}}},
      {"tape machine", 403, {}},
      {"tape machine driven", 403, {{0, 24}}},
      {"tape machine driven, oversampled", 403, {{0, 24}, {9, 1}}},
      {"Alpha-Omega", 506, {}},
      {"Alpha-Omega driven", 506, {{0, 10}, {1, 10}}},
  };
  return cases;
}

// The figures of each build order in turn, at each rate.
std::string figures(const std::vector<double>& v, const char* unit) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    char b[96];
    if (i % 3 == 0)
      std::snprintf(b, sizeof b, "%s%s, %.0f Hz: %.4g%s", i ? "; " : "", raterule::orderName(raterule::kOrders[i / 3]),
                    kRates[i % 3], v[i], unit);
    else
      std::snprintf(b, sizeof b, ", %.0f Hz: %.4g%s", kRates[i % 3], v[i], unit);
    s += b;
  }
  return s;
}

double spread(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
}

TEST(AmpDriveRateRule, levelAndDistortionOfASineHoldAtEveryRate) {
  const std::vector<float> ir = cabinetImpulse();
  for (const Case& c : toneCases()) {
    std::vector<double> level, thd;
    for (raterule::Order order : raterule::kOrders)
    for (float fs : kRates) {
      auto fx = raterule::makeAt(c.code, fs, c.settings, c.code == 290 ? ir : std::vector<float>{}, order);
      ASSERT_NE(fx, nullptr) << c.label;
      const raterule::ToneFigures t = raterule::toneFigures(*fx, fs, 440.0, 0.25);
      level.push_back(t.levelDb);
      thd.push_back(t.thd * 100.0);
    }
    EXPECT_GT(*std::min_element(level.begin(), level.end()), -70.0) << c.label << " is silent";
    EXPECT_LE(spread(level), kLevelSpreadDb) << c.label << ": level " << figures(level, " dB");
    const double hi = *std::max_element(thd.begin(), thd.end()), lo = *std::min_element(thd.begin(), thd.end());
    if (hi >= 100.0 * kThdFloor) {
      EXPECT_LE(hi, kThdRatio * lo) << c.label << ": THD " << figures(thd, " %");
    }
  }
}

struct StepCase {
  const char* label;
  int code;
  std::vector<Setting> settings;
  bool up;  // the envelope after the step up (attack, sag) or down (recovery)
};

// The envelopes of the family: the power amps' sag, the Tweed's supply sag, the built-in
// compressor, the tube distortion's grid bias recovering after a loud passage.
TEST(AmpDriveRateRule, envelopeTimesHoldAtEveryRate) {
  const StepCase cases[] = {
      {"guitar amp, Fender Twin: power-amp sag", 280, {{0, 0}}, true},
      {"tube amp, Superbass driven: power-amp sag", 71, {{25, 37}, {2, 10}}, true},
      {"Tweed Deluxe driven: supply sag", 323, {{0, 10}, {7, 10}}, true},
      {"Lab Series 5 Clean: compressor attack", 321, {{8, 1}, {9, 10}}, true},
      {"Culture Vulture, OV1 at the lowest bias: grid bias", 329, {{2, 8}, {0, 0}, {3, 1}}, false},
  };
  for (const StepCase& c : cases) {
    std::vector<double> change, halfway;
    for (raterule::Order order : raterule::kOrders)
    for (float fs : kRates) {
      auto fx = raterule::makeAt(c.code, fs, c.settings, {}, order);
      const raterule::StepFigures s = raterule::stepFigures(*fx, fs, c.up);
      change.push_back(s.change);
      halfway.push_back(s.halfway * 1000.0);
    }
    ASSERT_GT(std::fabs(change[0]), 1.0) << c.label << ": no envelope to time, " << figures(change, " dB");
    const double shortest = *std::min_element(halfway.begin(), halfway.end());
    ASSERT_GT(shortest, 0.0) << c.label << ": " << figures(halfway, " ms");
    EXPECT_LE(spread(halfway), kTimeSpread * shortest + 1000.0 * kTimeGrid)
        << c.label << ": halfway after " << figures(halfway, " ms");
  }
}

struct ModulationCase {
  const char* label;
  int code;
  std::vector<Setting> settings;
  double hz;
  bool pitch;  // the rate read from the pitch (a delay's wow) rather than the envelope
};

// Rotors at "Slow" and "Fast" (catalog room and drive), the tape simulator's wow on the
// de-emphasis corner (a 5 kHz tone), the tape machine's wow and flutter on the pitch.
TEST(AmpDriveRateRule, modulationHoldsAtEveryRate) {
  const ModulationCase cases[] = {
      {"Leslie, Slow", 158, {{0, 1}, {1, 10}, {2, -30}}, 1000.0, false},
      {"Leslie, Fast", 158, {{0, 2}, {1, 10}, {2, -30}}, 1000.0, false},
      {"Leslie2, Slow", 159, {{0, 1}, {1, 10}, {2, -30}, {3, -20}}, 1000.0, false},
      {"Leslie2, Fast", 159, {{0, 2}, {1, 10}, {2, -30}, {3, -20}}, 1000.0, false},
      {"Tape Simulator, Wow 100 %", 189, {{4, 100}, {1, 50}}, 5000.0, false},
      {"tape machine, Wow/Flutter 100", 403, {{6, 100}}, 1000.0, true},
  };
  for (const ModulationCase& c : cases) {
    std::vector<double> level, am, fm, rate;
    for (raterule::Order order : raterule::kOrders)
    for (float fs : kRates) {
      dspRandomState = 12345u;
      auto fx = raterule::makeAt(c.code, fs, c.settings, {}, order);
      const raterule::ModulationFigures m = raterule::modulationFigures(*fx, fs, c.hz);
      level.push_back(m.levelDb);
      am.push_back(m.amDb);
      fm.push_back(m.fmCents);
      rate.push_back(c.pitch ? m.fmRateHz : m.amRateHz);
    }
    EXPECT_LE(spread(level), kLevelSpreadDb) << c.label << ": level " << figures(level, " dB");
    EXPECT_LE(spread(am), 1.0) << c.label << ": AM " << figures(am, " dB");
    EXPECT_LE(spread(fm), 0.1 * *std::min_element(fm.begin(), fm.end()) + 0.5)
        << c.label << ": FM +-" << figures(fm, " cents");
    EXPECT_LE(spread(rate), kTimeSpread * *std::min_element(rate.begin(), rate.end()))
        << c.label << ": rate " << figures(rate, " Hz");
  }
}

}  // namespace
