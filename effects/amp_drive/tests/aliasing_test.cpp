// Aliasing of the driven amplifier and drive effects on a 440 Hz sine at -12 dBFS, at
// 44.1, 48 and 96 kHz: the strongest line that is no harmonic, against the tone.
// Where the effect's own circuit leaves the anti-aliasing open, it stays 60 dB under
// the tone. Where the circuit runs its stages at twice or four times the rate as given
// (below 48 kHz, or at every rate), the figures of that path are pinned, 3 dB above
// what it measures: an oversampled stage that ran at the rate would raise them.
#include <gtest/gtest.h>

#include <vector>

#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tests/rate_rule.h"

namespace {

using raterule::Setting;

// The order must match limitDb, which is indexed the same way. No rate here may be a multiple of
// the 440 Hz tone: folded harmonics would land on true ones, worstAliasDb would skip every grid
// point, and the limits would pass with nothing measured.
constexpr int kRates[] = {44100, 48000, 96000};
// In amplitude this is a thousandth of the tone.
constexpr double kOwnLimitDb = -60.0;

struct Case {
  const char* label;
  int code;
  // Each pair is a row index of that effect and its value, so the same index means different
  // things by code: row 0 is Rec Level for 403 and Drive for 189. Renumbering a Row enum silently
  // changes what a case tests.
  std::vector<Setting> settings;
  double limitDb[3];  // at each rate
};

// A null effect ends the whole call, because ASSERT returns from this function and later cases do
// not run; an exceeded limit is recorded and the loop goes on.
void expectAliasesUnder(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    for (int r = 0; r < 3; ++r) {
      // A new effect for each rate keeps filter state and gliding gains of the previous rate out
      // of the measurement.
      auto fx = raterule::makeAt(c.code, static_cast<float>(kRates[r]), c.settings);
      ASSERT_NE(fx, nullptr) << c.label;
      // 0.25 is the -12 dBFS tone. The first second is dropped as settling, then 65536 samples are
      // measured, or 131072 at 96 kHz, which keeps the bins near 0.7 Hz. A silent output gives
      // infinity and fails.
      EXPECT_LE(amptest::worstAliasDb(*fx, 440, kRates[r], 0.25f), c.limitDb[r])
          << c.label << " at " << kRates[r] << " Hz";
    }
}

TEST(AmpDriveAliasing, ownAntiAliasingKeepsAliases60dBUnderTheTone) {
  // For 321, rows 4 and 10 are volume and master, and rows 6 and 7 are the input and bright
  // switches. The tape machine, 403, leaves row 9 at its default of 0, so its shaper runs straight
  // on the frame.
  expectAliasesUnder({
      {"SVT bass amp, gain and master 10", 157, {{0, 10}, {7, 10}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"Leslie at rest, Distortion 20", 158, {{0, 0}, {1, 20}, {2, -30}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"Leslie2 at rest, Distortion 20", 159, {{0, 0}, {1, 20}, {2, -30}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"Tape Simulator, Drive 18 dB", 189, {{0, 18}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"Klon Centaur Bass, Drive 10", 196, {{0, 10}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"Klon Centaur Bass, Drive and Tone 10", 196, {{0, 10}, {1, 10}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"Aural Exciter, Harmonics 100, Threshold -30",
       288,
       {{1, 100}, {2, -30}},
       {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"TC Pre, Gain Trim +30 dB", 292, {{3, 30}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"TC Pre Kelbin, Gain Trim +30 dB", 292, {{4, 1}, {3, 30}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"TC Pre Original, Gain Trim +30 dB", 292, {{4, 2}, {3, 30}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"Lab Series 5 Clean, Volume and Master 10",
       321,
       {{4, 10}, {10, 10}, {6, 1}, {7, 1}},
       {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"Lab Series 5 Dist, Volume and Multifilter 10",
       322,
       {{4, 10}, {5, 10}, {6, 1}},
       {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"console SSL 5000, trim and mix +6 dB", 402, {{1, 6}, {2, 6}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"console Neve, trim and mix +6 dB", 402, {{0, 1}, {1, 6}, {2, 6}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"console A-Range, trim and mix +6 dB", 402, {{0, 2}, {1, 6}, {2, 6}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
      {"tape machine at the rate, Rec Level +24 dB", 403, {{0, 24}}, {kOwnLimitDb, kOwnLimitDb, kOwnLimitDb}},
  });
}

TEST(AmpDriveAliasing, oversampledStagesKeepTheirFigures) {
  // Limits are kept per rate because one shared figure would hide a loss: JTM45 has -54 dB at 44.1
  // kHz and -86 dB at 48 kHz, so a common -54 would let a 32 dB rise at 48 kHz pass. The tape
  // machine returns with row 9 on, which covers the upsampled path the test above does not reach.
  // The check is one-sided, so aliases lower than listed still pass.
  expectAliasesUnder({
      {"drive pedal, Tube Screamer, Drive 10", 0, {{0, 10}}, {-73, -72, -72}},
      {"Metal Planet, Drive 10", 4, {{0, 10}}, {-40, -41, -41}},
      {"Fuzz Face, Drive 10", 6, {{0, 10}}, {-87, -89, -89}},
      {"Big Muff, Drive 10", 9, {{0, 10}}, {-41, -42, -42}},
      {"Distortion Tube Screamer, Drive 10", 16, {{0, 10}}, {-73, -72, -72}},
      {"Distortion Old, Drive 10", 16, {{3, 0}, {0, 10}}, {-84, -82, -81}},
      {"tube amp, Mesa lead, Drive 10", 71, {{1, 1}, {2, 10}}, {-47, -48, -65}},
      {"tube amp, Superbass, Drive 10", 71, {{25, 37}, {2, 10}}, {-57, -55, -62}},
      {"tube amp, Superlead, Drive 10", 71, {{25, 38}, {2, 10}, {11, 1}}, {-56, -51, -56}},
      {"guitar amp, Fender Twin, Drive 10", 280, {{0, 0}, {3, 10}}, {-67, -56, -76}},
      {"guitar amp, JCM900, Drive 10", 280, {{0, 1}, {3, 10}}, {-46, -48, -71}},
      {"guitar amp, Dual Rectifier, Drive 10", 280, {{0, 2}, {3, 10}}, {-49, -52, -70}},
      {"guitar amp, AC30, Drive 10", 280, {{0, 3}, {3, 10}}, {-59, -53, -65}},
      {"guitar amp, Peavey 5150, Drive 10", 280, {{0, 4}, {3, 10}}, {-50, -50, -75}},
      {"guitar amp, JMP 2203, Drive 10", 280, {{0, 5}, {3, 10}}, {-76, -77, -90}},
      {"guitar amp, JCM800 2210 Clean, Drive 10", 280, {{0, 6}, {3, 10}}, {-73, -75, -76}},
      {"guitar amp, JCM800 2210 Dist, Drive 10", 280, {{0, 7}, {3, 10}}, {-40, -40, -51}},
      {"guitar amp, JTM45, Drive 10", 280, {{0, 8}, {3, 10}}, {-54, -86, -93}},
      {"Tweed Deluxe, Drive and Volume 10, Input Hi", 323, {{0, 10}, {7, 10}, {9, 1}}, {-98, -79, -94}},
      {"Culture Vulture, Drive 13 dB, Overdrive", 329, {{0, 13}, {1, 1}}, {-118, -114, -114}},
      {"Bass Amp 500, Gain and Compression 10", 335, {{0, 10}, {1, 10}, {6, 5}}, {-89, -87, -91}},
      {"Bass Amp Tube, Gain and Blend 10", 336, {{0, 10}, {1, 10}, {8, 5}}, {-69, -76, -68}},
      {"Bass Amp MMark, Gain 10", 337, {{0, 10}, {3, 5}}, {-72, -82, -75}},
      {"tape machine oversampled, Rec Level +24 dB", 403, {{0, 24}, {9, 1}}, {-113, -112, -105}},
      {"Alpha-Omega, Drive and Blend 10", 506, {{0, 10}, {1, 10}}, {-83, -92, -95}},
      // The factory guitar presets' settings of the same paths.
      {"Metal Planet as in \"Guitars/Metal Chug\"", 4, {{0, 7}, {1, 6}, {3, 3}, {4, 6}, {2, 6}}, {-38, -39, -39}},
      {"Big Muff as in \"Guitars/Muff Wall\"", 9, {{0, 6}, {1, 4}, {2, 7}}, {-48, -50, -50}},
      {"guitar amp, JCM900 as in \"Guitars/Crunch Rhythm\"",
       280,
       {{0, 1}, {3, 6}, {4, 5}, {5, 6}, {6, 6}, {7, 3}, {8, 7}},
       {-80, -83, -92}},
      {"tube amp, Mesa lead as in \"Guitars/Mesa Lead Echo\"", 71, {{0, 7}, {1, 1}, {2, 6}, {16, 6}}, {-66, -61, -68}},
  });
}

}  // namespace
