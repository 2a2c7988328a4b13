#include "effects/amp_drive/drive_pedal_circuits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_pedal.h"

namespace drivepedal {

namespace {

constexpr Fixed highpass(Cascade c, int8_t stage, float hz) { return {Fixed::kHighpass, c, stage, {hz}}; }
constexpr Fixed lowpassMatched(Cascade c, int8_t stage, float hz) {
  return {Fixed::kLowpassMatched, c, stage, {hz}};
}
constexpr Fixed highpass2(Cascade c, int8_t stage, float hz, float d) { return {Fixed::kHighpass2, c, stage, {hz, d}}; }
constexpr Fixed peak(Cascade c, int8_t stage, float db, float hz, float q) {
  return {Fixed::kPeak, c, stage, {db, hz, q}};
}
constexpr Fixed highShelf(Cascade c, int8_t stage, float hz, float g) { return {Fixed::kHighShelf, c, stage, {hz, g}}; }
constexpr Fixed lowShelf(Cascade c, int8_t stage, float hz, float g) { return {Fixed::kLowShelf, c, stage, {hz, g}}; }
// A first-order low-pass at w rad/s, matched.
constexpr Fixed lowpassRad(Cascade c, int8_t stage, float w) { return {Fixed::kMatched, c, stage, {0.0f, w, 1.0f, w}}; }
// The matched product of (p1 s + p0) / (q1 s + q0) and (r1 s + r0) / (t1 s + t0).
constexpr Fixed twoMatched(Cascade c, int8_t stage, float p1, float p0, float q1, float q0, float r1, float r0,
                           float t1, float t0) {
  return {Fixed::kTwoMatched, c, stage, {p1, p0, q1, q0, r1, r0, t1, t0}};
}
constexpr Fixed analog(Cascade c, int8_t stage, double n2, double n1, double n0, double d2, double d1, double d0) {
  return {Fixed::kAnalog, c, stage, {}, {n2, n1, n0, d2, d1, d0}};
}

// The expanded tone networks need the pot taper.
inline float t70(float x) { return amp::log70(x); }

// The expanded tone networks, as the circuits give them (f and g the pot's two sides).
std::array<double, 6> screamerTone(float x) {
  const double f = std::pow(static_cast<double>(x), 0.16), f2 = f * f;
  return {0, 46.2 * f + 0.484 - 44 * f2, 10000, 0.00968 * (f - f2) + 1.0648e-4, 46.2 * f + 4.9324 - 48.4 * f2, 11000};
}
std::array<double, 6> sweptTone(float x) {
  const double f = 10000.0 * std::pow(static_cast<double>(x), 0.2);
  return {5.6448e-13 * f, 1.8e-8 * f + 3.136e-5, 1, 1.12896e-8, 0.00040624, 2};
}
std::array<double, 6> sustainerTone(float x) {
  const double f = 50000.0 * (1.0 - std::pow(static_cast<double>(x), 0.2)), g = 54700.0 - f;
  return {0.3141 * g + 0.0069795 * f + 153.549, 297.07425 * f + 300.34125 * g + 8651000, 90022502400.0,
          (6.98e-6 * g + 0.3174897) * f + 0.3140775 * g + 153.549,
          (0.00667425 * g + 445.57755) * f + 2415.3413 * g + 102744632, 2022500 * g + 135023501312.0};
}
std::array<double, 6> biasShiftTone(float x) {
  const double b = 20000.0 * x, f = 20000.0 - b;
  return {0.0102 * b,
          19.8 * f + 14.96 * b + 134640,
          100000 * f + 680000000,
          0.0211 * f + 0.0216 * b + 52.001 + 2.1111e-7 * b * f,
          121.4182 * b + 116.7511 * f + 828310 + 0.0011 * b * f,
          109000 * f + 106800 * b + b * f + 1641200000};
}
std::array<double, 6> muffTone(float x) {
  const double xd = x, f = 100000.0 * (1.0 - xd);
  return {834.6 * xd,
          2974600,
          1.07e10 - 5.35e9 * xd,
          (560 * (1 - xd) + 218.4) * xd + 1778.4 * xd * (1 - xd) + 1367.9,
          98.6 * xd * f + 3521600 * xd + 11618844,
          100000 * xd * f + 4.7e9 * xd + 2.41355e10};
}
std::array<double, 6> bandTone(float x) {
  const double f = 100000.0 * std::pow(static_cast<double>(x), 0.4), g = 100000.0 - f;
  return {0.189 * f + 0.0675 * g + 1215, 450 * g + 6390000, 0, (6.48e-7 * g + 0.2933) * f + 0.296 * g + 2197.8,
          (0.0032 * g + 1472) * f + 1468.5 * g + 27452800, 32000 * g + 1.472e10};
}
std::array<double, 6> blendTone(float x) {
  const double f = 22000.0 * t70(0.98f * x + 0.01f), g = 22000.0 - f, h = f + g;
  return {2.7e-8 * (f * g + 470 * h),
          10000 * (2.7e-8 * 470 * h + 1e-4 * f + 1e-4 * g + 2.7e-8 * f * g + 2.7e-4 * f),
          10000 * h,
          4.86e-8 * (f * g + 470 * h),
          470 * (5.4e-4 * f + 5.4e-4 * g) + 2.7 * g + 5.4e-4 * f * g + 1.8 * f + 1.8 * g,
          20000 * h};
}

constexpr double kNoCeiling = std::numeric_limits<double>::infinity();
// The pre-clipper network of both metal models.
constexpr Fixed kMetalInput = analog(kPre, 0, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000);

constexpr Circuit kCircuits[DrivePedalEffect::kModels] = {
    {.name = "Tube Screamer",
     .knobs = Knobs::kThree,
     .clipper = {2, 0.5f, -0.5f, 0.25f, -0.25f},
     .cleanMix = true,
     .biasShift = false,
     .level = 1.0f,
     .fixed = {highpass(kPre, 2, 723.0f),  // the gain leg to ground
               highpass(kTone, 2, 11.0f)},  // the output coupling
     // a 500 k drive pot and 51 k over 4.7 k, 51 pF across the feedback
     .drive = ResistorRatio{500000.0f, 51000.0f, 4700.0f, 51e-12},
     .sweeps = {},
     .tone = Network{kTone, 0, screamerTone},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Op-amp overdrive with swept corners",
     .knobs = Knobs::kThree,
     .clipper = {2, 1.2f, -0.8f, 0.3f, -0.2f},
     .cleanMix = false,
     .biasShift = false,
     .level = 1.0f,
     .fixed = {analog(kPre, 0, 0.18287, 1932.16, 2431660, 1, 13537, 2970000),  // input network
               highpass2(kPre, 1, 88.0f, 2.0f),  // input coupling
               peak(kTone, 1, 4.5f, 150.0f, 2.5f)},  // low bump
     .drive = DecibelLaw{1.0f, 22.2f, 30.4f},
     // the gain leg's high-pass falls and the feedback's low-pass falls as the gain rises
     .sweeps = {SweptCorner{true, kPre, 2, 560.0f, -260.0f}, SweptCorner{false, kTone, 2, 3200.0f, -1840.0f}},
     .tone = Network{kTone, 0, sweptTone},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Bias-shift fuzz",
     .knobs = Knobs::kThree,
     .clipper = {},
     .cleanMix = false,
     .biasShift = true,
     .level = 0.3f,
     .fixed = {analog(kPre, 0, 0, 17592.4, 0, 1, 17843.72, 4421322),  // input band-pass
               highpass(kTone, 2, 40.0f)},  // output coupling
     // the input high-pass rises with the gain (3.6 Hz per unit, 45 Hz at least)
     .drive = DecibelLaw{1.667f, 46.0f, 0.0f, 3.6f, 45.0f},
     .sweeps = {},
     .tone = ShelfLaw{kTone, 0, 3500.0f, 1.2f},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Op-amp distortion",
     .knobs = Knobs::kThree,
     .clipper = {},
     .cleanMix = false,
     .biasShift = false,
     .level = 0.4f,
     .fixed = {},
     // a 100 k drive pot (t70 taper) over legs of 47 ohm with 2.2 uF and 560 ohm with
     // 4.7 uF, 220 pF across the pot
     .drive = TwoLegFeedback{.potOhms = 100000.0,
                             .t70Taper = true,
                             .seriesOhms = 0.0,
                             .dividerOhms = 47.0,
                             .legOhmsA = 47.0,
                             .legFaradsA = 2.2e-6,
                             .legOhmsB = 560.0,
                             .legFaradsB = 4.7e-6,
                             .faradsProduct = 1.034e-11,
                             .timeSum = 0.0027354,
                             .stage = 0,
                             .bridgeFarads = 2.2e-10,
                             .matchedLowpass = false,
                             .gainScale = 1.667},
     .sweeps = {},
     // a 100 k treble pot and 2.5 k into 1 M with 3.3 nF
     .tone = PotIntoLoad{kTone, 2, 100000.0, 2500.0, 1000000.0, 0.0033},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Metal Planet",
     .knobs = Knobs::kFive,
     .clipper = {},
     .cleanMix = false,
     .biasShift = false,
     .level = 0.2f,
     .fixed = {kMetalInput,
               analog(kPre, 1, 0, 66, 0, 0.01551, 74, 20000),  // second input stage's band-pass
               highpass(kPre, 2, 105.0f),  // clipper coupling
               peak(kTone, 0, 9.8f, 4800.0f, 1.0f),  // presence
               peak(kTone, 1, 4.4f, 122.0f, 1.6f),  // low bump
               highpass(kTone, 2, 60.0f),  // output coupling
               highShelf(kEq, 0, 2100.0f, 0.355f)},  // treble roll-off
     .drive = PowerLaw{2.5f * 25.0f * 1.667f, 100.0f},
     .sweeps = {},
     // Low: the 100 k pot's share (1 +- (0.85 |2x - 1|)^0.5) / 2
     .tone = PotPairLaw{kEq, 1, PotPairLaw::kCentred, 0.5f, true, 1e10, 2.2748e-11, 2.2e-7, 58.74},
     .control3 = PeakLaw{kEq, 2, {30.0f, -0.5f, 0.0f}, 800.0f, {0.0f, 0.0f, 1.0f}},  // Mid, +-15 dB
     // High: first order, the share with exponent 0.4
     .control4 = PotPairLaw{kEq, 3, PotPairLaw::kCentred, 0.4f, false, 2.2e8, 1e-8, 0.0, 0.0}},
    {.name = "Four-knob metal distortion",
     .knobs = Knobs::kFour,
     .clipper = {},
     .cleanMix = false,
     .biasShift = false,
     .level = 0.2f,
     .fixed = {kMetalInput,
               highpass(kPre, 2, 105.0f),  // clipper coupling
               peak(kTone, 0, 9.8f, 6800.0f, 1.1f),  // presence
               peak(kTone, 1, 5.0f, 60.0f, 1.2f),  // low bump
               highpass(kTone, 2, 40.0f)},  // output coupling
     .drive = PowerLaw{21.0f * 25.0f * 1.667f, 10.0f},
     // a 100 k drive pot and 10 k with 1 nF against a fixed pole at 4253.5908 rad/s
     .sweeps = {SweptPoles{1, 100000.0, 10000.0, 1e-9, kNoCeiling, 4253.5908, false}},
     // Low: the pot's share stops at 0.94
     .tone = PotPairLaw{kEq, 2, PotPairLaw::kStop, 0.94f, true, 1e10, 1.551e-11, 3.3e-7, 37.7},
     // High: first order, 80 % of the pot's travel
     .control3 = PotPairLaw{kEq, 1, PotPairLaw::kTravel, 0.8, false, 1.6e8, 8.2e-9, 0.0, 0.0},
     .control4 = NoLaw{}},
    {.name = "Fuzz Face",
     .knobs = Knobs::kThree,
     .clipper = {1, 0.7f, -1.1f, 0.6f, -0.8f},
     .cleanMix = false,
     .biasShift = false,
     .level = 0.4f,
     .fixed = {highpass(kPre, 0, 60.0f),  // input coupling
               lowpassMatched(kPre, 2, 5000.0f),  // before the clipper
               highpass(kTone, 1, 50.0f),  // output coupling
               lowpassMatched(kTone, 2, 5000.0f)},  // after the clipper
     .drive = DecibelLaw{1.0f, 12.0f, 18.3f},
     .sweeps = {},
     .tone = PeakLaw{kTone, 0, {24.0f, -0.5f, 0.0f}, 800.0f, {0.0f, 0.0f, 1.4f}},  // +-12 dB
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Octave sustainer",
     .knobs = Knobs::kSustain,
     .clipper = {},
     .cleanMix = false,
     .biasShift = false,
     .level = 0.6f,
     .fixed = {analog(kPre, 0, 0, 10681.1, 0, 1, 11309.4, 6710935),  // input band-pass
               highpass2(kPre, 1, 100.0f, 2.0f),  // input coupling
               highpass2(kTone, 1, 90.0f, 2.0f)},  // output coupling
     .drive = DecibelLaw{1.667f, 40.0f, 2.0f},
     .sweeps = {},
     .tone = Network{kTone, 0, sustainerTone},
     .control3 = OctaveSwitch{},
     .control4 = NoLaw{}},
    {.name = "Bias-shift distortion",
     .knobs = Knobs::kThree,
     .clipper = {},
     .cleanMix = false,
     .biasShift = true,
     .level = 0.8f,
     .fixed = {highpass(kTone, 2, 40.0f)},  // output coupling
     .drive = PoleLaw{1.667f * 56.0f, 1.047f},
     // the drive pot's 25 us per turn (from 1 %, at most 125660 rad/s) against a fixed
     // pole at 4649.42 rad/s
     .sweeps = {SweptPoles{0, 1.0, 0.01, 2.5e-5, 125660.0, 4649.42, true}},
     .tone = Network{kTone, 0, biasShiftTone},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Big Muff",
     .knobs = Knobs::kThree,
     .clipper = {},
     .cleanMix = false,
     .biasShift = false,
     .level = 0.6f,
     .fixed = {highpass(kPre, 2, 120.0f),  // clipper coupling
               analog(kPre, 0, 0, 0, 130271088, 1, 23247.1, 130271088),  // input low-pass
               analog(kPre, 1, 0, 11309.4, 0, 1, 11937.7, 7105696)},  // input band-pass
     .drive = DecibelLaw{22.4f, 39.0f, 3.0f},
     .sweeps = {},
     .tone = Network{kTone, 0, muffTone},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Band-passed overdrive",
     .knobs = Knobs::kThree,
     .clipper = {},
     .cleanMix = false,
     .biasShift = false,
     .level = 1.0f,
     .fixed = {analog(kPre, 0, 0, 43352.7, 0, 1, 43949.586, 25876576),  // input band-pass
               highShelf(kTone, 2, 20000.0f, 0.4f)},  // treble roll-off
     .drive = DecibelLaw{0.25f, 20.0f, 37.5f},
     .sweeps = {},
     .tone = Network{kTone, 0, bandTone},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Feedback-pot boost",
     .knobs = Knobs::kThree,
     .clipper = {},
     .cleanMix = false,
     .biasShift = false,
     .level = 0.6f,
     .fixed = {highpass(kPre, 2, 35.0f)},  // clipper coupling
     // a 500 k pot, backwards, and 47 k against 1 M feedback, with 50 nF
     .drive = FeedbackPot{500000.0, 47000.0, 1000000.0, 5e-8, 1.66667},
     .sweeps = {},
     .tone = ShelfLaw{kTone, 0, 3500.0f, 1.2f},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
    {.name = "Five-knob preamp",
     .knobs = Knobs::kFive,
     .clipper = {},
     .cleanMix = false,
     .biasShift = false,
     .level = 0.3f,
     // input: a low-pass at 23247.1 rad/s and a high-pass at 628.3 rad/s
     .fixed = {twoMatched(kPre, 0, 0.0f, 23247.1f, 1.0f, 23247.1f, 1.0f, 0.0f, 1.0f, 628.3f),
               lowpassRad(kPre, 3, 35184.8f),  // before the clipper
               lowShelf(kTone, 0, 58.0f, 2.5f),  // low lift
               lowpassRad(kEq, 0, 28273.5f)},  // treble roll-off
     // a 499 k drive pot and 1.8 k over legs of 820 ohm with 82 nF and 1.5 k with
     // 2.2 uF, 120 pF across; the gain over 1640 ohm
     .drive = TwoLegFeedback{.potOhms = 499000.0,
                             .t70Taper = false,
                             .seriesOhms = 1800.0,
                             .dividerOhms = 1640.0,
                             .legOhmsA = 820.0,
                             .legFaradsA = 8.2e-8,
                             .legOhmsB = 1500.0,
                             .legFaradsB = 2.2e-6,
                             .faradsProduct = 1.804e-13,
                             .timeSum = 0.0033672398,
                             .stage = 1,
                             .bridgeFarads = 1.2e-10,
                             .matchedLowpass = true,
                             .gainScale = 0.667},
     .sweeps = {},
     .tone = PeakLaw{kTone, 3, {7.0f, 1.0f, 0.0f}, 100.0f, {0.0f, 0.0f, 0.6f}},  // Low, +7 to +14 dB
     .control3 = ShelfLaw{kTone, 1, 1000.0f, 1.3f},  // High
     .control4 = PeakLaw{kTone, 2, {14.0f, 0.0f, -6.0f}, 300.0f, {0.4f, 1.0f, 0.0f}}},  // Mid
    {.name = "Clean-blend overdrive",
     .knobs = Knobs::kThree,
     .clipper = {2, 1.2f, -0.6f, 0.74f, -0.37f},
     .cleanMix = true,
     .biasShift = false,
     .level = 0.6802721f,
     .fixed = {highpass(kPre, 2, 723.0f),  // the gain leg to ground
               highpass(kPre, 3, 88.0f),  // input coupling
               lowpassMatched(kTone, 1, 1591.5494f),  // the tone stage's low-pass
               highpass(kTone, 2, 11.0f)},  // output coupling
     // a 1 M drive pot and 33 k over 4.7 k
     .drive = ResistorRatio{1000000.0f, 33000.0f, 4700.0f},
     .sweeps = {},
     .tone = Network{kTone, 0, blendTone},
     .control3 = NoLaw{},
     .control4 = NoLaw{}},
};

static_assert(kCircuits[DrivePedalEffect::kModels - 1].name != nullptr, "a record for every model");

}  // namespace

const Circuit& circuitOf(int model) { return kCircuits[std::clamp(model, 0, DrivePedalEffect::kModels - 1)]; }

}  // namespace drivepedal
