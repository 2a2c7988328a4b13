// The rate rule for the equalisers and dynamics: every type sounds the same at 44.1, 48
// and 96 kHz (levels within 0.5 dB, distortion within a factor of 1.5, times within 5 %),
// at its construction settings and at settings that engage it, built as the mix model
// builds a preset (settings at the construction rate, then the host's rate).

#include <gtest/gtest.h>

#include <initializer_list>

#include "effects/eq_dynamics/auto_makeup_compressor.h"
#include "effects/eq_dynamics/band_eq.h"
#include "effects/eq_dynamics/compressor.h"
#include "effects/eq_dynamics/console_eq.h"
#include "effects/eq_dynamics/creative_filter.h"
#include "effects/eq_dynamics/cut_filter.h"
#include "effects/eq_dynamics/de_esser.h"
#include "effects/eq_dynamics/enhancer.h"
#include "effects/eq_dynamics/fet_compressor.h"
#include "effects/eq_dynamics/frequency_gate.h"
#include "effects/eq_dynamics/limiter.h"
#include "effects/eq_dynamics/limiter143.h"
#include "effects/eq_dynamics/mastering_limiter.h"
#include "effects/eq_dynamics/matching_eq.h"
#include "effects/eq_dynamics/multiband_compressor.h"
#include "effects/eq_dynamics/noise_reduction.h"
#include "effects/eq_dynamics/optical_leveller.h"
#include "effects/eq_dynamics/parametric_eq.h"
#include "effects/eq_dynamics/transient_designer.h"
#include "effects/eq_dynamics/vari_mu.h"
#include "effects/eq_dynamics/w495b_eq.h"
#include "tests/support/rate_rule.h"

using raterule::Case;
using raterule::Setting;

namespace {

// Probe frequencies for the equaliser cases, an octave apart from 31.5 Hz to 8 kHz, so the top one
// stays well below the 22.05 kHz Nyquist limit of the lowest rate. The case table refers to the
// last point by the text "response 8000 Hz"; if that value changes, those labels have to change
// with it.
const std::vector<double> kOctaves = {31.5, 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};

// Designed by the bilinear transform: the response an octave and more above a corner
// bends toward Nyquist, more at 44.1 than at 96 kHz.
const char* const kUnwarped = "follows the rate by design: the bilinear transform without prewarping";
// Prewarping puts the corner itself at the same frequency at every rate, but points away from it
// still shift. With a corner at 6 kHz, tan(pi f / fs) places 8 kHz at about 1.41 times the corner
// at 44.1 kHz and at about 1.35 times at 96 kHz, so a cut slope reads differently there.
const char* const kPrewarped = "follows the rate by design: the bilinear transform, prewarped at the corner only";
// The noise-reduction detectors rise by the squared level difference times a coefficient
// per sample, through the gain they control: a 30 dB rise takes steps of a size that
// depends on the rate.
const char* const kSquareLaw =
    "follows the rate by design: the detector's per-sample rise by the squared level difference";

// An equaliser: its response at -24 dBFS and its distortion at -12 dBFS.
std::vector<raterule::Probe> eqProbes() { return {raterule::response(kOctaves), raterule::tone()}; }

// A dynamics processor: a tone stepping between two levels, and its distortion.
std::vector<raterule::Probe> dynProbes(double lowDb = -40.0, double highDb = -10.0, double seconds = 1.0) {
  // Only the burst takes the arguments; the distortion tone is the same for all dynamics cases.
  // The default levels also appear in the table as the text "burst -40/-10 dBFS: attack time", so
  // new defaults need new labels there. Callers choose levels on either side of the setting under
  // test: a -30 dB threshold lies between -40 and -10, so the step crosses it.
  return {raterule::burst(lowDb, highDb, seconds), raterule::tone()};
}

// The same settings for both halves of a mid-side pair whose halves are `offset` rows apart.
std::vector<Setting> bothHalves(std::initializer_list<Setting> first, int offset) {
  // The first half keeps its rows and order, and the shifted copies follow. With offset 6, {0,
  // -30} also yields {6, -30} and {3, 4} also yields {9, 4}, so four settings become eight.
  std::vector<Setting> s(first);
  // The loop reads the initializer list and not s, because push_back may reallocate s and would
  // invalidate iterators into it.
  for (const Setting& x : first) s.push_back({x.index + offset, x.value});
  return s;
}

// Builds the table that drives the suite. An entry holds a type code, a label for people, the
// settings to apply, the probes to run and, where needed, pairs of a probe result's label and the
// reason it follows the rate. An empty settings list leaves the effect as constructed. Types may
// occur several times with different settings, and an entry's position becomes part of its test
// name.
std::vector<Case> cases() {
  // Boosts and cuts alternate over the five bands of the parametric equaliser: +6 dB at 80 Hz, -6
  // dB at 400 Hz with Q 1.5, +4 dB at 2 kHz, -4 dB at 5 kHz and +6 dB at 8 kHz. Rows left out,
  // such as the mode rows 0 and 13 and the level row 17, keep their construction values.
  const std::vector<Setting> eq2 = {{1, 6.0f},   {2, 80.0f},   {4, -6.0f}, {5, 400.0f},  {6, 1.5f},
                                    {7, 4.0f},   {8, 2000.0f}, {10, -4.0f}, {11, 5000.0f}, {14, 6.0f},
                                    {15, 8000.0f}};
  // Starts as a full copy, so the mid half receives eq2 row for row. The loop below walks eq2
  // while it appends to this separate vector.
  std::vector<Setting> eq2Ms = eq2;
  for (const Setting& s : eq2) eq2Ms.push_back({s.index + 18 - (s.index >= 14 ? 1 : 0), s.value});
  // Rows 0 and 13 select the modes of the low and high bands, and rows 2 and 15 set their corners
  // to 120 Hz and 6 kHz. No gain rows are set, since the cut responses do not depend on gain. The
  // 8 kHz probe falls on the slope above the upper corner, which is why this case carries
  // kPrewarped.
  const std::vector<Setting> cuts = {{0, 2.0f}, {2, 120.0f}, {13, 2.0f}, {15, 6000.0f}};
  // Shared unchanged by the plain and the mid-side low- and high-pass types. The 8 kHz probe is an
  // octave above the 4000 in row 0. Without prewarping, the bilinear transform treats 8 kHz as
  // about 9.0 kHz at 44.1 kHz but about 8.2 kHz at 96 kHz, hence the kUnwarped reason on both
  // entries.
  const std::vector<Setting> cut = {{0, 4000.0f}, {1, 2.0f}, {2, 150.0f}, {3, 2.0f}, {8, 1.0f}, {9, 1.0f}};
  // Probes are chosen to suit the effect. The filter swept by its LFO gets modulation and program
  // probes because a moving filter has no single response to compare. The frequency gate gets a
  // burst from -60 to -20 dBFS, which passes through the -40 set in its rows 0 and 1.
  return {
      // Equalisers.
      {kTypeThreeBandEq, "three-band EQ, flat", {}, eqProbes()},
      {kTypeThreeBandEq,
       "three-band EQ, shelves and a mid cut",
       {{1, 6.0f}, {2, 100.0f}, {4, -6.0f}, {5, 1000.0f}, {8, 6.0f}, {9, 6000.0f}},
       eqProbes()},
      {kTypeParametricEq, "parametric EQ, flat", {}, eqProbes()},
      {kTypeParametricEq, "parametric EQ, five bands", eq2, eqProbes()},
      {kTypeParametricEq, "parametric EQ, cut bands", cuts, eqProbes(), {{"response 8000 Hz", kPrewarped}}},
      {kTypeParametricEqMs, "parametric EQ mid-side, five bands", eq2Ms, eqProbes()},
      {kTypeLowHighPass, "low- and high-pass", cut, eqProbes(), {{"response 8000 Hz", kUnwarped}}},
      {kTypeLowHighPassMs, "low- and high-pass mid-side", cut, eqProbes(), {{"response 8000 Hz", kUnwarped}}},
      {kTypeCreativeFilter, "creative filter, defaults", {}, eqProbes()},
      {kTypeCreativeFilter,
       "creative filter, low-pass swept by its LFO",
       {{0, 400.0f}, {1, 2.0f}, {2, 1.0f}, {3, 0.0f}, {5, 1.0f}, {6, 40.0f}, {9, 2.0f}},
       {raterule::modulation(), raterule::program()}},
      {kTypeBandEq, "ten-band EQ, defaults", {}, eqProbes()},
      {kTypeBandEq,
       "ten-band EQ, shelves and peaks",
       {{0, 5.0f}, {1, 6.0f}, {2, 100.0f}, {4, 3.0f}, {13, 0.0f}, {14, -6.0f}, {15, 800.0f}, {16, 1.0f},
        {26, 6.0f}, {27, 6.0f}, {28, 6000.0f}, {30, 3.0f}},
       eqProbes()},
      {kTypeNeve1084Eq, "console EQ, defaults", {}, eqProbes()},
      {kTypeNeve1084Eq,
       "console EQ, every band",
       {{0, 6.0f}, {1, 0.5f}, {2, 6.0f}, {3, 1.0f}, {4, 0.33f}, {5, -6.0f}, {7, 1.0f}, {12, 0.333f},
        {13, 6.0f}, {14, 1.0f}, {15, 0.333f}, {16, 0.0f}, {17, 0.5f}, {18, 0.0f}},
       eqProbes()},
      {kTypeW495bEq, "channel EQ, defaults", {}, eqProbes()},
      {kTypeW495bEq,
       "channel EQ, every band driven",
       {{0, 1.0f}, {1, 8.0f}, {2, 5.0f}, {3, 2.0f}, {5, 1.0f}, {6, 8.0f}, {7, 1.0f}, {8, 2.0f}, {9, 8.0f}},
       eqProbes()},
      {kTypeW495bEq, "channel EQ, oversampled", {{1, 8.0f}, {6, 8.0f}, {9, 8.0f}, {11, 1.0f}}, eqProbes()},
      {kTypeMatchingEq, "matching EQ, defaults", {{2, 100.0f}}, eqProbes()},
      {kTypeSrsWow,
       "bass and width enhancer",
       {{1, 60.0f}, {2, 60.0f}},
       {raterule::response(kOctaves), raterule::tone(), raterule::program(2.0, true)}},
      // Compressors and limiters.
      {kTypeCompressor, "compressor, defaults", {}, dynProbes()},
      {kTypeCompressor, "compressor, -30 dB 4:1", {{0, -30.0f}, {1, 0.02f}, {2, 0.2f}, {3, 4.0f}}, dynProbes()},
      {kTypeCompressor, "compressor, fast", {{0, -24.0f}, {1, 0.002f}, {2, 0.08f}, {3, 10.0f}, {5, 200.0f}},
       dynProbes()},
      {kTypeCompressorMs, "mid-side compressor", bothHalves({{0, -30.0f}, {1, 0.02f}, {2, 0.2f}, {3, 4.0f}}, 6),
       dynProbes()},
      {kTypeLimiter, "limiter, defaults", {}, dynProbes(-30.0, -6.0, 1.5)},
      {kTypeLimiter, "limiter, 30 dB", {{1, 30.0f}, {2, 0.5f}}, dynProbes(-30.0, -6.0, 1.5)},
      {kTypeLimiterMs, "mid-side limiter", {{1, 30.0f}, {2, 0.5f}, {4, 30.0f}, {5, 0.5f}}, dynProbes(-30.0, -6.0, 1.5)},
      {kTypeOneKnobDynamics, "one-knob dynamics", {{0, 100.0f}}, dynProbes(-30.0, -6.0, 1.5)},
      {kTypeDeEsser, "de-esser", {{1, -30.0f}, {2, 5000.0f}},
       {raterule::burst(-40.0, -10.0, 1.0, 7000.0), raterule::tone()}},
      {kTypeSonalksisCompressor, "compressor with auto make-up", {{0, -30.0f}, {1, 4.0f}, {2, 0.01f}, {3, 0.2f}},
       dynProbes()},
      {kTypeMasteringLimiter, "mastering limiter", {{0, 12.0f}, {1, 0.5f}, {2, 0.2f}}, dynProbes(-30.0, -6.0, 1.0)},
      {kTypeMasteringLimiterThreshold, "mastering limiter by threshold", {{0, -12.0f}, {2, 0.2f}},
       dynProbes(-30.0, -6.0, 1.0)},
      {kTypeLimiter143, "pedal limiter", {{0, 70.0f}, {1, 50.0f}, {2, 50.0f}}, dynProbes()},
      {kTypeFrequencyGate,
       "frequency gate",
       {{0, -40.0f}, {1, -40.0f}, {2, 0.005f}, {3, 0.05f}, {4, 0.2f}},
       {raterule::burst(-60.0, -20.0, 1.0), raterule::tone()}},
      {kTypeTransientDesigner, "transient designer", {{0, 10.0f}, {1, -10.0f}}, dynProbes()},
      {kTypeTransientDesigner, "transient designer, first version", {{0, 10.0f}, {1, -10.0f}, {2, 0.0f}}, dynProbes()},
      {kTypeMultibandCompressor, "multiband compressor, defaults", {}, dynProbes()},
      {kTypeMultibandCompressor,
       "multiband compressor, driven",
       {{5, 12.0f}, {10, 12.0f}, {15, 12.0f}, {20, 12.0f}, {7, 0.5f}, {12, 0.5f}, {17, 0.5f}, {22, 0.5f}},
       dynProbes()},
      {kTypeMultibandCompressorThreshold,
       "multiband compressor by threshold",
       {{5, -30.0f}, {10, -30.0f}, {15, -30.0f}, {20, -30.0f}, {7, 0.5f}, {12, 0.5f}, {17, 0.5f}, {22, 0.5f}},
       dynProbes()},
      {kTypeCompressor1176, "FET compressor", {{0, -6.0f}, {1, 0.0f}, {2, 3.0f}, {3, 3.0f}, {4, 1.0f}, {11, 100.0f}},
       dynProbes()},
      {kTypeFairchild670, "variable-mu compressor", {{0, 10.0f}, {1, 5.0f}}, dynProbes()},
      {kTypeLa2a, "optical leveller", {{0, 50.0f}, {1, 60.0f}, {4, 100.0f}, {5, 0.0f}}, dynProbes()},
      {kTypeDolby361, "noise-reduction compressor", {{2, 60.0f}}, dynProbes()},
      {kTypeDolby361, "noise-reduction compressor, vocal", {{1, 1.0f}, {2, 100.0f}}, dynProbes(-50.0, -6.0)},
      // Every other type at its construction settings.
      {kTypeLowHighPass, "low- and high-pass, defaults", {}, eqProbes()},
      {kTypeLowHighPassMs, "low- and high-pass mid-side, defaults", {}, eqProbes()},
      {kTypeParametricEqMs, "parametric EQ mid-side, defaults", {}, eqProbes()},
      {kTypeSrsWow, "bass and width enhancer, defaults", {}, eqProbes()},
      {kTypeCompressorMs, "mid-side compressor, defaults", {}, dynProbes()},
      {kTypeLimiterMs, "mid-side limiter, defaults", {}, dynProbes(-30.0, -6.0, 1.5)},
      {kTypeOneKnobDynamics, "one-knob dynamics, defaults", {}, dynProbes(-30.0, -6.0, 1.5)},
      {kTypeDeEsser, "de-esser, defaults", {}, {raterule::burst(-40.0, -10.0, 1.0, 7000.0), raterule::tone()}},
      {kTypeSonalksisCompressor, "compressor with auto make-up, defaults", {}, dynProbes()},
      {kTypeMasteringLimiter, "mastering limiter, defaults", {}, dynProbes(-30.0, -6.0, 1.0)},
      {kTypeMasteringLimiterThreshold, "mastering limiter by threshold, defaults", {}, dynProbes(-30.0, -6.0, 1.0)},
      {kTypeLimiter143, "pedal limiter, defaults", {}, dynProbes()},
      {kTypeFrequencyGate, "frequency gate, defaults", {}, {raterule::burst(-60.0, -20.0, 1.0), raterule::tone()}},
      {kTypeTransientDesigner, "transient designer, defaults", {}, dynProbes()},
      {kTypeMultibandCompressorThreshold, "multiband compressor by threshold, defaults", {}, dynProbes()},
      {kTypeCompressor1176, "FET compressor, defaults", {}, dynProbes()},
      {kTypeFairchild670, "variable-mu compressor, defaults", {}, dynProbes()},
      {kTypeLa2a, "optical leveller, defaults", {}, dynProbes()},
      {kTypeDolby361, "noise-reduction compressor, defaults", {}, dynProbes(),
       {{"burst -40/-10 dBFS: attack time", kSquareLaw}}},
      {kTypeDbx180a, "noise-reduction compressor 180, defaults", {}, dynProbes(),
       {{"burst -40/-10 dBFS: attack time", kSquareLaw}}},
      {kTypeDbx180a,
       "noise-reduction compressor 180",
       {{2, 60.0f}},
       dynProbes(),
       {{"burst -40/-10 dBFS: attack time", kSquareLaw}}},
  };
}

// The fixture holds no state of its own; everything a test needs comes from its Case, so entries
// can run alone or in any order.
class RateRule : public testing::TestWithParam<Case> {};

TEST_P(RateRule, sameAt44And48And96kHz) {
  // The comparison across rates happens inside check, which hands back its findings as text; an
  // empty string means the case passed. A case therefore gives one failure that carries the whole
  // report.
  const std::string report = raterule::check(GetParam());
  EXPECT_TRUE(report.empty()) << report;
}

// ValuesIn copies the table before any test runs, and the lambda names each case by position and
// type code. The position keeps names unique where a type occurs more than once, which GoogleTest
// requires. Adding an entry in the middle renumbers those after it, so test filters that use the
// numbers must follow.
INSTANTIATE_TEST_SUITE_P(EqDynamics, RateRule, testing::ValuesIn(cases()), [](const auto& info) {
  // The readable label cannot serve as the name, because GoogleTest accepts only letters, digits
  // and underscores and the labels contain spaces and commas. To find a failing case, count
  // entries from zero: a name starting with 1_ is the three-band EQ with shelves and a mid cut.
  std::string name = std::to_string(info.index) + "_" + std::to_string(info.param.code);
  return name;
});

}  // namespace
