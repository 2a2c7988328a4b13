/*
 * Checks the two conversions of DspParamDesc: toNative, from a position in 0..1 to a native value,
 * and clampToNormalised, which limits a native value and returns its position. Two parameterised
 * suites run tables of worked cases over the shared constant rows below, so a changed row moves
 * expectations in both tables. A last test chains the two functions and expects the starting
 * position back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/effect.h"

namespace {

// One toNative check: position x on row should give expected. A tolerance of 0 asks for exact
// equality, which suits rounded choices, off values and ends that must be hit exactly.
struct ToNativeCase {
  const char* what;
  DspParamDesc row;
  float x;
  float expected;
  float tolerance;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a parameter would be printed as raw bytes.
void PrintTo(const ToNativeCase& c, std::ostream* os) { *os << c.what; }

class ToNative : public ::testing::TestWithParam<ToNativeCase> {};

TEST_P(ToNative, givesTheNativeValue) {
  const auto& c = GetParam();
  EXPECT_NEAR(DspParamDesc::toNative(c.row, c.x), c.expected, c.tolerance) << c.what;
}

constexpr DspParamDesc kChoice{kScaleChoice, 0, 18, 0, "c", nullptr};
constexpr DspParamDesc kChoiceSigned{kScaleChoice, -2, 2, -2, "c", nullptr};
constexpr DspParamDesc kOff{kScaleLinearOff, -40, 0, -40, "o", "dB"};
constexpr DspParamDesc kLogEnds{kScaleLogEnds, 0.2f, 20, 0.2f, "q", nullptr};
constexpr DspParamDesc kFader{kScaleFader, -48, 6, -48, "f", "dB"};
// The first bound is the larger one, so position 0 is 0 dB and position 1 is -48 dB. Clamping has
// to cope with bounds in this order.
constexpr DspParamDesc kReversed{kScaleLinear, 0, -48, 0, "t", "dB"};
constexpr DspParamDesc kLog{kScaleLog, 20, 20000, 20, "f", "Hz"};
constexpr DspParamDesc kBipolar{kScaleBipolarLog, 0.1f, 10, 0.1f, "b", nullptr};
constexpr DspParamDesc kRatio{kScaleRatio, 0.25f, 4, 0.25f, "r", nullptr};
constexpr DspParamDesc kRevLog{kScaleReversedLog, 1, 100, 1, "r", nullptr};
// 42 stands for a kind that the conversions do not know. They must still give a usable value: -1 +
// 0.75 * 2 = 0.5.
constexpr DspParamDesc kUnknown{42, -1, 1, -1, "u", nullptr};

// Log kinds interpolate by ratio, so the midpoint is the geometric mean: sqrt(20 * 20000) =
// 632.456. The bipolar row does this in each half, and 0.75 gives sqrt(0.1 * 10) = 1. The fader
// points put 36 dB in the lower half of the travel (-48 to -12) and 18 dB in the upper half (-12
// to 6).
INSTANTIATE_TEST_SUITE_P(
    ScaleKinds, ToNative,
    ::testing::Values(
        ToNativeCase{"choice 0..18 at 0.5", kChoice, 0.5f, 9, 0},
        ToNativeCase{"choice 9.18 rounds down", kChoice, 0.51f, 9, 0},
        ToNativeCase{"choice 9.54 rounds up", kChoice, 0.53f, 10, 0},
        ToNativeCase{"choice -0.5 rounds away from zero", kChoiceSigned, 0.375f, -1, 0},
        ToNativeCase{"linear-off at 0 is off", kOff, 0.0f, -1000, 0},
        ToNativeCase{"linear-off just above 0", kOff, 1e-6f, -40, 1e-3f},
        ToNativeCase{"log-ends at 0", kLogEnds, 0.0f, 0, 0},
        ToNativeCase{"log-ends at 1", kLogEnds, 1.0f, 1000, 0},
        ToNativeCase{"log-ends in between", kLogEnds, 0.5f, 2, 1e-5f},
        ToNativeCase{"fader at 0 is off", kFader, 0.0f, -1000, 0},
        ToNativeCase{"fader half travel", kFader, 0.5f, -12, 1e-4f},
        ToNativeCase{"fader full", kFader, 1.0f, 6, 1e-4f},
        ToNativeCase{"fader quarter", kFader, 0.25f, -30, 1e-4f},
        ToNativeCase{"reversed linear at 1", kReversed, 1.0f, -48, 0},
        ToNativeCase{"log midpoint", kLog, 0.5f, 632.456f, 0.01f},
        ToNativeCase{"bipolar centre", kBipolar, 0.5f, 0, 0},
        ToNativeCase{"bipolar top", kBipolar, 1.0f, 10, 1e-5f},
        ToNativeCase{"bipolar bottom", kBipolar, 0.0f, -10, 1e-5f},
        ToNativeCase{"bipolar three quarters", kBipolar, 0.75f, 1, 1e-5f},
        ToNativeCase{"ratio bottom", kRatio, 0.0f, 0.25f, 1e-6f},
        ToNativeCase{"ratio centre", kRatio, 0.5f, 1, 0},
        ToNativeCase{"ratio top", kRatio, 1.0f, 4, 1e-5f},
        ToNativeCase{"reversed log bottom", kRevLog, 0.0f, 1, 1e-4f},
        ToNativeCase{"reversed log top", kRevLog, 1.0f, 100, 1e-4f},
        ToNativeCase{"unknown kind is linear", kUnknown, 0.75f, 0.5f, 1e-6f}));

// One clampToNormalised check. The single tolerance covers both the clamped value and the
// position, so it has to fit the looser of the two.
struct ClampCase {
  const char* what;
  DspParamDesc row;
  float native;
  float clamped;
  float normalised;
  float tolerance;
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.what; }

class ClampToNormalised : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampToNormalised, clampsInPlaceAndNormalises) {
  const auto& c = GetParam();
  // The case is const and the function writes the clamped value back through its argument, so it
  // works on a copy.
  float v = c.native;
  float n = DspParamDesc::clampToNormalised(c.row, v);
  EXPECT_NEAR(v, c.clamped, c.tolerance) << c.what << ": clamped value";
  EXPECT_NEAR(n, c.normalised, c.tolerance) << c.what << ": normalised value";
}

// The special outputs of toNative do not all survive here: -1000 stays as off for the linear-off
// and fader rows, while log-ends pulls 0 and 1000 back to 0.2 and 20. Bipolar values smaller in
// size than 0.1 keep their value but all share position 0.5.
INSTANTIATE_TEST_SUITE_P(
    ScaleKinds, ClampToNormalised,
    ::testing::Values(
        ClampCase{"linear-off keeps off below min", kOff, -1000, -1000, 0, 0},
        ClampCase{"linear-off clamps above max", kOff, 5, 0, 1, 0},
        ClampCase{"log-ends clamps 1000 to max", kLogEnds, 1000, 20, 1, 1e-6f},
        ClampCase{"log-ends clamps 0 to min", kLogEnds, 0, 0.2f, 0, 1e-6f},
        ClampCase{"fader -12 is half travel", kFader, -12, -12, 0.5f, 1e-5f},
        ClampCase{"fader -30 is a quarter", kFader, -30, -30, 0.25f, 1e-5f},
        ClampCase{"fader off", kFader, -1000, -1000, 0, 0},
        ClampCase{"reversed linear above its top", kReversed, 10, 0, 0, 0},
        ClampCase{"reversed linear below its bottom", kReversed, -60, -48, 1, 0},
        ClampCase{"log below min", kLog, 5, 20, 0, 1e-6f},
        ClampCase{"bipolar dead zone", kBipolar, 0.05f, 0.05f, 0.5f, 0},
        ClampCase{"bipolar negative dead zone", kBipolar, -0.05f, -0.05f, 0.5f, 0},
        ClampCase{"bipolar clamps to -max", kBipolar, -50, -10, 0, 1e-6f},
        ClampCase{"ratio unity", kRatio, 1, 1, 0.5f, 0},
        ClampCase{"ratio top", kRatio, 4, 4, 1, 1e-6f},
        ClampCase{"ratio bottom", kRatio, 0.25f, 0.25f, 0, 1e-6f},
        ClampCase{"choice clamps", kChoice, 25, 18, 1, 0},
        ClampCase{"unknown kind clamps like log", kUnknown, -3, -1, 0, 0}));

// Every kind but the off values and open ends round-trips through both functions.
TEST(ScaleKinds, conversionsAreInversesWithinTheRange) {
  // kScaleChoice has no row because rounding loses the position: on 0..18, 0.53 becomes 10, which
  // lies at about 0.556.
  const DspParamDesc rows[] = {
      {kScaleLinear, -24, 24, -24, "", nullptr}, {kScaleLog, 20, 20000, 20, "", nullptr},
      {kScaleLinearOff, -40, 12, -40, "", nullptr}, {kScaleLogEnds, 0.2f, 20, 0.2f, "", nullptr},
      {kScaleBipolarLog, 0.1f, 10, 0.1f, "", nullptr}, {kScaleReversedLog, 1, 100, 1, "", nullptr},
      {kScaleRatio, 0.25f, 4, 0.25f, "", nullptr}, {kScaleFader, -48, 6, -48, "", nullptr}};
  for (const auto& row : rows) {
    // The positions stay clear of 0, 0.5 and 1, where some kinds switch to a special value, and
    // fall on both sides of the centre for the two-sided kinds.
    for (float x : {0.05f, 0.2f, 0.3f, 0.45f, 0.55f, 0.7f, 0.95f}) {
      float v = DspParamDesc::toNative(row, x);
      float back = DspParamDesc::clampToNormalised(row, v);
      EXPECT_NEAR(back, x, 2e-5f) << "kind " << row.kind << " at " << x;
    }
  }
}

}  // namespace
