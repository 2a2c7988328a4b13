/*
 * Checks the digital filter sections against analog transfer functions written out by hand. Most
 * response tests design a section, send a unit impulse through it frame by frame and compare the
 * spectrum of the output with H(s), read either at the frequency the bilinear transform maps to or
 * at the true Nyquist frequency for the matched designs. The remaining tests pin exact rules:
 * which designs collapse to a pass-through, that redesigning or copying coefficients leaves the
 * delay state alone, that the processing forms agree, and that designing and processing allocate
 * nothing.
 */
#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "dsp/biquad.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using cplx = std::complex<double>;
// Equals the rate a new Biquad starts with, so the tests that never set sampleRate still design
// for the rate they measure at.
constexpr double kFs = 44100.0;
constexpr double kW = 6.2831855;  // rad/s per Hz, as the designs form it

// Impulse response of any frame filter, frame by frame.
template <typename Section>
std::vector<float> impulseResponse(Section& s, int frames = 512) {
  // With 16-sample frames the default is 8192 samples, about 0.186 s. The 100 Hz low shelf, with
  // poles decaying at about 444 rad/s, has faded by roughly e^-82 by then, so cutting the response
  // there costs no accuracy.
  std::vector<float> ir(frames * kFrameSize, 0.0f);
  ir[0] = 1.0f;
  AlignedBlock16 block;
  // The section's state carries the response from one frame to the next and is not cleared first,
  // so the caller must pass a section at rest or one whose earlier output has died away.
  for (int f = 0; f < frames; ++f) {
    block.load(&ir[f * kFrameSize]);
    s.processInPlace(block);
    for (int i = 0; i < kFrameSize; ++i) ir[f * kFrameSize + i] = block[i];
  }
  return ir;
}

// The analog prototype seen through the unwarped bilinear transform: digital f lands at
// s = j 2 fs tan(pi f / fs).
double bilinearImageDb(const std::function<cplx(cplx)>& h, double hz) {
  // At 1000 Hz this reads the prototype at about 1001.7 Hz, but at 20 kHz at about 95.4 kHz.
  // Comparing with H at the plain frequency would therefore fail near the top of the band even for
  // a correct design.
  const cplx s(0.0, 2.0 * kFs * std::tan(M_PI * hz / kFs));
  return testsupport::toDb(std::abs(h(s)));
}

// One design paired with its expected transfer function. The measurement is deferred, so the
// filter is built and run when the test loop reaches the case.
struct ResponseCase {
  std::string name;
  std::function<std::vector<float>()> measure;  // impulse response of the design
  std::function<cplx(cplx)> prototype;          // H(s)
};

// Horner evaluation with the highest power first, the same argument order as setAnalog, so a
// prototype can be checked against a design call term by term.
cplx poly2(cplx s, double a2, double a1, double a0) { return (a2 * s + a1) * s + a0; }

// The rate has to be set before the design runs, because the coefficients are computed from it. A
// new section for each call also guarantees zero state for the impulse.
template <typename F>
std::vector<float> biquadIr(F design) {
  Biquad b;
  b.sampleRate = static_cast<float>(kFs);
  design(b);
  return impulseResponse(b);
}
template <typename F>
std::vector<float> onePoleIr(F design) {
  OnePole p;
  p.sampleRate = static_cast<float>(kFs);
  design(p);
  return impulseResponse(p);
}

// The prototypes capture by value because they are called after this function has returned and its
// locals are gone.
std::vector<ResponseCase> responseCases() {
  const double w1k = 1000 * kW, w200 = 200 * kW, w100 = 100 * kW;
  std::vector<ResponseCase> c;
  c.push_back({"OnePoleLowpass1k", [] { return onePoleIr([](OnePole& p) { p.setLowpass(1000); }); },
               [=](cplx s) { return w1k / (s + w1k); }});
  c.push_back({"OnePoleHighpass200", [] { return onePoleIr([](OnePole& p) { p.setHighpass(200); }); },
               [=](cplx s) { return s / (s + w200); }});
  c.push_back({"OnePoleSetAnalog", [] { return onePoleIr([](OnePole& p) { p.setAnalog(3, 2000, 1, 5000); }); },
               [](cplx s) { return (3.0 * s + 2000.0) / (s + 5000.0); }});
  c.push_back({"BiquadLowpass", [] { return biquadIr([](Biquad& b) { b.setLowpass(1000, 0.7f); }); },
               [=](cplx s) { return w1k * w1k / poly2(s, 1, 0.7 * w1k, w1k * w1k); }});
  c.push_back({"BiquadHighpass", [] { return biquadIr([](Biquad& b) { b.setHighpass(200, 1.4f); }); },
               [=](cplx s) { return s * s / poly2(s, 1, 1.4 * w200, w200 * w200); }});
  c.push_back({"BiquadBandpass", [] { return biquadIr([](Biquad& b) { b.setBandpass(1000, 0.3f); }); },
               [=](cplx s) { return 0.3 * w1k * s / poly2(s, 1, 0.3 * w1k, w1k * w1k); }});
  c.push_back({"BiquadNotch", [] { return biquadIr([](Biquad& b) { b.setNotch(1000, 0.5f); }); },
               [=](cplx s) { return poly2(s, 1, 0, w1k * w1k) / poly2(s, 1, 0.5 * w1k, w1k * w1k); }});
  // At the centre s^2 + w^2 cancels and the ratio of the middle terms remains, here g6 = 1.995, or
  // 6 dB. The cut moves g6 into the denominator, which makes it the exact inverse of the boost.
  const double g6 = std::pow(10.0, 6.0 / 20.0);
  c.push_back({"PeakBoost6", [] { return biquadIr([](Biquad& b) { b.setPeak(6, 1000, 2); }); },
               [=](cplx s) { return poly2(s, 1, g6 * w1k / 2, w1k * w1k) / poly2(s, 1, w1k / 2, w1k * w1k); }});
  c.push_back({"PeakCut6", [] { return biquadIr([](Biquad& b) { b.setPeak(-6, 1000, 2); }); },
               [=](cplx s) { return poly2(s, 1, w1k / 2, w1k * w1k) / poly2(s, 1, g6 * w1k / 2, w1k * w1k); }});
  // Same depth at the centre as the cut above, but the gain divides the numerator's middle term
  // instead of widening the denominator, so the poles stay put and the dip is narrower than that
  // of setPeak(-6).
  c.push_back({"PeakBoostNegativeNarrowsNumerator",
               [] { return biquadIr([](Biquad& b) { b.setPeakBoost(-6, 1000, 2); }); },
               [=](cplx s) { return poly2(s, 1, w1k / 2 / g6, w1k * w1k) / poly2(s, 1, w1k / 2, w1k * w1k); }});
  for (double dB : {12.0, -12.0}) {
    // a is the square root of the shelf gain: for 12 dB, a = 1.995 and aa = 3.981; for -12 dB,
    // 0.501 and 0.251.
    const double a = std::pow(10.0, dB / 40.0), aa = a * a, q = 0.707;
    c.push_back({"LowShelf" + std::to_string(int(dB)),
                 [dB] { return biquadIr([dB](Biquad& b) { b.setLowShelf(float(dB), 100, 0.707f, 0.707f); }); },
                 [=](cplx s) {
                   if (a > 1) return poly2(s, 1, a * w100 / q, aa * w100 * w100) / poly2(s, 1, w100 / q, w100 * w100);
                   // The cut has its own form. At s = 0 the w^2 terms cancel and leave aa; at
                   // infinity aa / aa = 1, so the gain acts on the low end and the top stays at
                   // unity.
                   return aa * poly2(s, 1, w100 / q, w100 * w100) / poly2(s, aa, a * w100 / q, w100 * w100);
                 }});
    c.push_back({"HighShelf" + std::to_string(int(dB)),
                 [dB] { return biquadIr([dB](Biquad& b) { b.setHighShelf(float(dB), 1000, 0.707f, 0.707f); }); },
                 [=](cplx s) {
                   if (a > 1) return poly2(s, aa, a * w1k / q, w1k * w1k) / poly2(s, 1, w1k / q, w1k * w1k);
                   // Mirror of the low-shelf cut: aa at infinity, and aa w^2 / (aa w^2) = 1 at DC.
                   return aa * poly2(s, 1, w1k / q, w1k * w1k) / poly2(s, 1, a * w1k / q, aa * w1k * w1k);
                 }});
    const double ra = std::sqrt(a);
    c.push_back({"Tilt" + std::to_string(int(dB)),
                 [dB] { return biquadIr([dB](Biquad& b) { b.setTilt(float(dB), 1000, 0.5f, 0.9f); }); },
                 [=](cplx s) {
                   // The two Q values trade places with the sign of the gain, which makes the -12
                   // dB tilt the exact inverse of the +12 dB one. The ends sit at 1/a and a, so 12
                   // dB means about -6 dB at DC and +6 dB at the top.
                   const double qn = a > 1 ? 0.5 : 0.9, qd = a > 1 ? 0.9 : 0.5;
                   return poly2(s, a, ra * w1k / qn, w1k * w1k) / poly2(s, 1, ra * w1k / qd, a * w1k * w1k);
                 }});
  }
  c.push_back({"TwoCornerShelf", [] { return biquadIr([](Biquad& b) { b.setTwoCornerShelf(200, 2, 5000, 0.5f); }); },
               [](cplx s) {
                 const double wa = 200 * kW, wc = 5000 * kW;
                 // k sets the gain at infinity. Here it works out to 0.5, the upper gain, and at
                 // DC k a cc / (f e) = 2, the lower gain.
                 const double f = wa, a = wa * 2, e = wc * 0.5, cc = wc, k = f * e * 2 / (a * cc);
                 return k * (s + a) * (s + cc) / ((s + f) * (s + e));
               }});
  c.push_back({"BandpassCorners", [] { return biquadIr([](Biquad& b) { b.setBandpassCorners(300, 3000); }); },
               [](cplx s) {
                 // The upper corner is prewarped: 3000 Hz is placed at about 3046.5 Hz in the
                 // prototype, so the bilinear transform brings it back to 3000 Hz. The lower
                 // corner is left unwarped, where the shift is a small fraction of a hertz.
                 const double wl = 300 * 6.283, wh = std::tan(M_PI * 3000 / kFs) * kFs / M_PI * 6.283;
                 return wh * s / ((s + wl) * (s + wh));
               }});
  c.push_back({"SetFirstOrder", [] { return biquadIr([](Biquad& b) { b.setFirstOrder(1, 500, 1, 3000); }); },
               [](cplx s) { return (s + 500.0) / (s + 3000.0); }});
  c.push_back({"FromTwoFirstOrder",
               [] { return biquadIr([](Biquad& b) { b.setFromTwoFirstOrder(1, 500, 1, 3000, 0, 8000, 1, 8000); }); },
               [](cplx s) { return (s + 500.0) / (s + 3000.0) * 8000.0 / (s + 8000.0); }});
  return c;
}

TEST(Biquad, magnitudeResponsesMatchBilinearImageOfPrototype) {
  // Float coefficients and recursion: 0.01 dB in the passband, widening by 0.001 dB per dB
  // of attenuation (coefficient rounding matters more deep in a stopband).
  for (const auto& tc : responseCases()) {
    const std::vector<float> ir = tc.measure();
    for (double hz : {20.0, 100.0, 300.0, 1000.0, 3000.0, 8000.0, 15000.0, 20000.0}) {
      const double want = bilinearImageDb(tc.prototype, hz);
      const double got = testsupport::magnitudeDbAt(ir, hz, kFs);
      if (want < -80) continue;  // notch floor: rounding dominates
      // Boosts keep the plain 0.01 dB because min(want, 0) is 0. The low-pass at 20 kHz, wanted at
      // about -79.2 dB, is allowed about 0.089 dB.
      EXPECT_NEAR(got, want, 0.01 + 0.001 * std::fabs(std::min(want, 0.0))) << tc.name << " at " << hz << " Hz";
    }
  }
}

// Ties magnitudeAt to the response the processing really produces, which is what lets later tests
// use it instead of running an impulse.
TEST(Biquad, magnitudeAtAgreesWithMeasuredResponse) {
  Biquad b;
  b.setPeak(9, 2500, 1.5f);
  OnePole p;
  p.setHighShelf(3000, 3.0f);
  const auto irB = impulseResponse(b);
  const auto irP = impulseResponse(p);
  for (double hz : {50.0, 1000.0, 2500.0, 10000.0, 21000.0}) {
    EXPECT_NEAR(testsupport::toDb(b.magnitudeAt(float(hz))), testsupport::magnitudeDbAt(irB, hz, kFs), 0.01) << hz;
    EXPECT_NEAR(testsupport::toDb(p.magnitudeAt(float(hz))), testsupport::magnitudeDbAt(irP, hz, kFs), 0.01) << hz;
  }
}

TEST(Biquad, identityDesignsKeepState) {
  struct Case {
    const char* name;
    std::function<void(Biquad&)> design;
  };
  // Gains this close to unity must give an exact pass-through, not merely a nearly flat filter.
  // The dead zone differs by design: setPeakDirect already treats 0.5 dB as none.
  const std::vector<Case> cases = {
      {"peak +0.005 dB", [](Biquad& b) { b.setPeak(0.005f, 1000, 1); }},
      {"peak -0.005 dB", [](Biquad& b) { b.setPeak(-0.005f, 1000, 1); }},
      {"low shelf 0 dB", [](Biquad& b) { b.setLowShelf(0, 100, 1, 1); }},
      {"high shelf 0 dB", [](Biquad& b) { b.setHighShelf(0, 100, 1, 1); }},
      {"tilt 0 dB", [](Biquad& b) { b.setTilt(0, 100, 1, 1); }},
      {"two-corner shelf within 0.01", [](Biquad& b) { b.setTwoCornerShelf(100, 1.005f, 5000, 0.995f); }},
      {"peak direct 0.5 dB", [](Biquad& b) { b.setPeakDirect(0.5f, 1000, 1); }},
  };
  for (const auto& c : cases) {
    Biquad b;
    // Starting from a real low-pass catches a design that returns early without writing the
    // identity and so leaves the old coefficients in force.
    b.setLowpass(500, 1);  // non-identity first
    // Nonzero history shows that collapsing to the identity does not reset the delays.
    b.x1 = 0.1f, b.x2 = 0.2f, b.y1 = 0.3f, b.y2 = 0.4f;
    c.design(b);
    EXPECT_EQ(b.b0, 1.0f) << c.name;
    EXPECT_EQ(b.b1, 0.0f) << c.name;
    EXPECT_EQ(b.b2, 0.0f) << c.name;
    EXPECT_EQ(b.a1, 0.0f) << c.name;
    EXPECT_EQ(b.a2, 0.0f) << c.name;
    EXPECT_EQ(b.x1, 0.1f) << c.name;
    EXPECT_EQ(b.y2, 0.4f) << c.name;
  }
  OnePole p;
  p.setLowpass(100);
  // A denominator with no s term falls back to a pass-through, so the 2/3 gain of this prototype
  // is not applied. The NaN case below needs the same outcome, though NaN fails every equality and
  // ordering test.
  p.setAnalog(1, 2, 0, 3);
  EXPECT_EQ(p.b0, 1.0f);
  EXPECT_EQ(p.b1, 0.0f);
  EXPECT_EQ(p.a1, 0.0f);
  p.setLowpass(100);
  p.setAnalog(1, 2, std::nanf(""), 3);
  EXPECT_EQ(p.b0, 1.0f);
}

TEST(Biquad, peakCutIsExactInverseOfBoost) {
  Biquad up, down;
  up.setPeak(6, 1200, 0.8f);
  down.setPeak(-6, 1200, 0.8f);
  for (float hz : {30.f, 400.f, 1200.f, 5000.f, 19000.f})
    EXPECT_NEAR(up.magnitudeAt(hz) * down.magnitudeAt(hz), 1.0f, 1e-4f) << hz;
}

TEST(Biquad, shelfEndGains) {
  Biquad b;
  b.setLowShelf(12, 100, 0.707f, 0.707f);
  // 1 Hz and 22 kHz stand in for the two ends of the shelf: 12 dB is a factor of 3.981 at the
  // bottom and 1 at the top.
  EXPECT_NEAR(b.magnitudeAt(1), std::pow(10.0f, 12.0f / 20.0f), 1e-3f);
  EXPECT_NEAR(b.magnitudeAt(22000), 1.0f, 1e-3f);
  // Two-corner shelf: 2 at DC, 0.5 at Nyquist (s = infinity maps there exactly).
  b.setTwoCornerShelf(200, 2, 5000, 0.5f);
  const auto ir = impulseResponse(b);
  EXPECT_NEAR(std::abs(testsupport::responseAt(ir, 0, kFs)), 2.0, 1e-4);
  EXPECT_NEAR(std::abs(testsupport::responseAt(ir, kFs / 2, kFs)), 0.5, 1e-5);
}

// The bilinear transform moves the low-pass's zero at infinity to z = -1, so the plain design is
// silent at Nyquist. The matched one must instead keep the analog value there, about 0.341 for an
// 8 kHz corner.
TEST(OnePole, lowpassIsZeroAtNyquistWhileMatchedKeepsAnalogMagnitude) {
  OnePole plain, matched;
  plain.setLowpass(8000);
  matched.setLowpassMatched(8000);
  const auto irPlain = impulseResponse(plain);
  const auto irMatched = impulseResponse(matched);
  EXPECT_LT(std::abs(testsupport::responseAt(irPlain, kFs / 2, kFs)), 1e-6);
  const double w = 8000 * 6.283, nyq = kFs * M_PI;
  const double analog = w / std::hypot(w, nyq);
  EXPECT_NEAR(std::abs(testsupport::responseAt(irMatched, kFs / 2, kFs)), analog, 1e-5);
  EXPECT_NEAR(std::abs(testsupport::responseAt(irMatched, 0, kFs)), 1.0, 1e-5);  // DC kept
}

TEST(OnePole, designMatchedCases) {
  OnePole p;
  const float nyq = 44100.0f * 3.14159274f;
  // Low-pass: (r s + u w)/(s + u w).
  const float w = 5000 * 6.283f;
  // num1 / den1 is the gain at infinity, which the bilinear transform puts at Nyquist, so r lands
  // there unwarped. With w / nyq = 0.227, r is about 0.221 and u about 0.971, well above its floor
  // of 0.35.
  FirstOrderPrototype m = p.designMatched(0, w, 1, w);
  const float r = w / std::sqrt(w * w + nyq * nyq);
  const float u = std::max(1 - 0.13f * w / nyq, 0.35f);
  EXPECT_NEAR(m.num1, r, 1e-6f);
  EXPECT_NEAR(m.num0, u * w, 1e-2f);
  EXPECT_NEAR(m.den0, u * w, 1e-2f);
  EXPECT_EQ(m.den1, 1.0f);
  // No finite zero (high-pass): Nyquist gain u r with u at least 0.75.
  m = p.designMatched(1, 0, 1, w);
  const float rh = nyq / std::sqrt(w * w + nyq * nyq);
  const float uh = std::max(1 - 0.075f * w / nyq, 0.75f);
  EXPECT_NEAR(m.num1, uh * rh, 1e-6f);
  EXPECT_EQ(m.num0, 0.0f);
  EXPECT_NEAR(m.den0, uh * rh * w, 1e-1f);
  // Zero below the pole: DC gain and zero kept, top set to the Nyquist magnitude.
  m = p.designMatched(1, 100, 1, 10000);
  EXPECT_NEAR(m.num0 / m.den0, 0.01f, 1e-7f);
  EXPECT_NEAR(m.num0 / m.num1, 100.0f, 1e-3f);
}

TEST(OnePole, matchedDesignOfAGainlessPrototypeStaysFinite) {
  OnePole p;
  // Zero gain leaves 0 / s, a prototype with no finite DC gain to preserve. The design must still
  // give finite coefficients, and the output must be exactly silent.
  p.setHighShelf(1000, 0.0f);  // gain 0 scales the corner to 0 as well
  EXPECT_TRUE(std::isfinite(p.b0) && std::isfinite(p.b1) && std::isfinite(p.a1));
  const auto ir = impulseResponse(p, 4);
  EXPECT_EQ(testsupport::peak(ir), 0.0);
  p.setLowShelf(1000, 0.0f);
  EXPECT_TRUE(std::isfinite(p.b0) && std::isfinite(p.b1) && std::isfinite(p.a1));
  const FirstOrderPrototype same = p.designMatched(0, 0, 1, 0);
  EXPECT_EQ(same.num1, 0.0f);
  EXPECT_EQ(same.den1, 1.0f);
}

TEST(Biquad, analogFactored) {
  Biquad a, b;
  // Complex denominator roots (resonant low-pass): same as the plain bilinear transform.
  const float w = 2000 * 6.2831855f;
  // The discriminant 0.09 w^2 - 4 w^2 is negative, so there are no real factors to match
  // separately. The comparison is exact because both calls must end in the same arithmetic.
  a.setAnalogFactored(0, 0, w * w, 1, 0.3f * w, w * w);
  b.setAnalog(0, 0, w * w, 1, 0.3f * w, w * w);
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.b1, b.b1);
  EXPECT_EQ(a.b2, b.b2);
  EXPECT_EQ(a.a1, b.a1);
  EXPECT_EQ(a.a2, b.a2);
  // Real roots: DC gain and the analog Nyquist magnitude are both kept.
  auto h = [](cplx s) { return (s + 100.0) * (s + 3000.0) / ((s + 500.0) * (s + 20000.0)); };
  // Factors as (s + 100)(s + 3000) over (s + 500)(s + 20000), giving a DC gain of 300000 / 1e7 =
  // 0.03.
  a.setAnalogFactored(1, 3100, 300000, 1, 20500, 1e7f);
  const auto ir = impulseResponse(a);
  // Relative 1e-3: the poles sit close to z = 1, where float coefficients round coarsely.
  EXPECT_NEAR(std::abs(testsupport::responseAt(ir, 0, kFs)), 0.03, 0.03e-3);
  const double nyq = std::abs(h(cplx(0, kFs * M_PI)));
  EXPECT_NEAR(std::abs(testsupport::responseAt(ir, kFs / 2, kFs)), nyq, nyq * 1e-3);
  // Numerator of first order (a = 0) takes the (b s + c) path.
  a.setAnalogFactored(0, 1, 1000, 1, 20500, 1e7f);
  // The section still holds the state of the previous run, but its slowest pole, at 500 rad/s, has
  // decayed by about e^-93 over 8192 samples, so the second measurement is unaffected.
  const auto ir2 = impulseResponse(a);
  EXPECT_NEAR(std::abs(testsupport::responseAt(ir2, 0, kFs)), 1e-4, 1e-7);
}

TEST(Biquad, peakDirectHitsUnityDcAndPeakGain) {
  // A peak gain of exactly 2 puts the band-edge gain at 1, where the published formulas
  // divide 0 by 0: find the dB value that gives it.
  float gainTwo = 6.02f;
  while (std::pow(10.0f, gainTwo / 20.0f) < 2.0f) gainTwo = std::nextafter(gainTwo, 7.0f);
  // The search stops at the first gain of at least 2, which could step past 2 itself. Without an
  // exact hit the 0 / 0 case would go untested, so the test stops here.
  ASSERT_EQ(std::pow(10.0f, gainTwo / 20.0f), 2.0f);
  for (float dB : {12.0f, -9.0f, gainTwo}) {
    Biquad b;
    b.setPeakDirect(dB, 1000, 1.0f);
    ASSERT_TRUE(std::isfinite(b.b0) && std::isfinite(b.a1) && std::isfinite(b.a2)) << dB;
    // Using 6.283 for 2 pi puts the centre at about 999.97 Hz, and the peak is measured there.
    const double w0 = 1000 * 6.283 / kFs;  // the design's own centre
    const double peakHz = w0 * kFs / (2 * M_PI);
    EXPECT_NEAR(b.magnitudeAt(0), 1.0f, 1e-4f) << dB;
    EXPECT_NEAR(testsupport::toDb(b.magnitudeAt(float(peakHz))), dB, 0.01) << dB;
  }
}

TEST(Biquad, frameProcessingStateAndForms) {
  Biquad a, b, c;
  a.setPeak(6, 3000, 1);
  b.copyCoefficients(a);
  c.copyCoefficients(a);
  const auto x = testsupport::noise(kFrameSize);
  AlignedBlock16 in, out, inPlace;
  in.load(x.data());
  inPlace.load(x.data());
  a.process(out, in);
  b.processInPlace(inPlace);
  for (int i = 0; i < kFrameSize; ++i) {
    EXPECT_EQ(out[i], inPlace[i]) << i;
    EXPECT_EQ(out[i], c.tick(x[i])) << i;
  }
  // After a frame the state holds the last two inputs and outputs, newest first. This is what lets
  // frames follow each other without a seam.
  EXPECT_EQ(a.x1, x[15]);
  EXPECT_EQ(a.x2, x[14]);
  EXPECT_EQ(a.y1, out[15]);
  EXPECT_EQ(a.y2, out[14]);
  // Band-pass frame form equals the general form for a band-pass design.
  Biquad bp1, bp2;
  bp1.setBandpass(700, 0.2f);
  bp2.copyCoefficients(bp1);
  AlignedBlock16 f1 = in, f2 = in;
  // A bilinear band-pass has b1 = 0 and b2 = -b0, so a form relying on that can replace the
  // general one. Rounding may differ between them, hence a tolerance instead of equality.
  bp1.processBandpassInPlace(f1);
  bp2.processInPlace(f2);
  for (int i = 0; i < kFrameSize; ++i) EXPECT_NEAR(f1[i], f2[i], 1e-6f) << i;
}

TEST(Biquad, coefficientCopiesLeaveState) {
  Biquad src;
  src.sampleRate = 48000;
  src.setLowpass(100, 1);
  Biquad pair[2];
  pair[0].y1 = 0.5f;
  pair[1].x2 = 0.25f;
  // Both sections of the pair receive the coefficients and the rate, while each keeps its own
  // history, so the pair can be retuned while running.
  Biquad::copyCoefficientsToPair(pair, src);
  for (auto& p : pair) {
    EXPECT_EQ(p.b1, src.b1);
    EXPECT_EQ(p.a2, src.a2);
    EXPECT_EQ(p.sampleRate, 48000.0f);
  }
  EXPECT_EQ(pair[0].y1, 0.5f);
  EXPECT_EQ(pair[1].x2, 0.25f);
  Biquad d;
  // The order is b0, b1, b2, a1, a2, and the sample rate is left alone.
  d.setCoefficients({1, 2, 3, 4, 5});
  EXPECT_EQ(d.b2, 3.0f);
  EXPECT_EQ(d.a2, 5.0f);
  EXPECT_EQ(d.sampleRate, 44100.0f);
  // 20 dB is a factor of 10 on the numerator: b0 goes from 1 to 10 and b2 from 3 to 30. Scaling a1
  // or a2 would move the poles.
  d.applyGainDb(20);
  EXPECT_NEAR(d.b0, 10.0f, 1e-5f);
  EXPECT_NEAR(d.b2, 30.0f, 1e-4f);
  EXPECT_EQ(d.a1, 4.0f);
  OnePole p, q;
  p.sampleRate = 96000;
  p.setHighpass(50);
  q.y1 = 0.125f;
  q.copyCoefficients(p);
  EXPECT_EQ(q.sampleRate, 96000.0f);
  EXPECT_EQ(q.a1, p.a1);
  EXPECT_EQ(q.y1, 0.125f);
}

TEST(OnePole, shelfEndGains) {
  struct Case {
    const char* name;
    std::function<void(OnePole&)> design;
    double dc, nyquist;  // expected |H| at DC; analog |H(j pi fs)| at Nyquist
  };
  // Magnitude of (n1 s + n0) / (d1 s + d0) at s = j pi fs, the true Nyquist frequency and not its
  // bilinear image, because these shelves are matched there.
  auto analogAt = [](double n1, double n0, double d1, double d0) {
    const double W = kFs * M_PI;
    return std::hypot(n0, n1 * W) / std::hypot(d0, d1 * W);
  };
  const double w = 2000 * kW;
  // The centred shelf splits its gain evenly around unity: a factor of 4 gives w / 2w = 0.5 at DC
  // and tends to 2 at the top, reaching about 1.97 at Nyquist.
  const std::vector<Case> cases = {
      {"high shelf x4", [](OnePole& p) { p.setHighShelf(2000, 4); }, 1.0, analogAt(4, w, 1, w)},
      {"high shelf x0.25", [](OnePole& p) { p.setHighShelf(2000, 0.25f); }, 1.0, analogAt(0.25, w * 0.25, 1, w * 0.25)},
      {"low shelf x4", [](OnePole& p) { p.setLowShelf(2000, 4); }, 4.0, analogAt(1, 4 * w, 1, w)},
      {"low shelf x0.25", [](OnePole& p) { p.setLowShelf(2000, 0.25f); }, 0.25, analogAt(0.25, 0.25 * w, 0.25, w)},
      {"centred shelf x4", [](OnePole& p) { p.setCenteredShelf(2000, 4); }, 0.5, analogAt(2, w, 1, 2 * w)},
  };
  for (const auto& c : cases) {
    OnePole p;
    c.design(p);
    const auto ir = impulseResponse(p);
    EXPECT_NEAR(std::abs(testsupport::responseAt(ir, 0, kFs)), c.dc, 1e-4 * c.dc) << c.name;
    EXPECT_NEAR(std::abs(testsupport::responseAt(ir, kFs / 2, kFs)), c.nyquist, 1e-3 * c.nyquist) << c.name;
  }
}

TEST(BiquadDouble, mirrorsSinglePrecisionDesigns) {
  BiquadD d;
  Biquad s;
  d.setAnalog(1, 3000, 4e7, 1, 900, 4e7);
  s.setAnalog(1, 3000, 4e7f, 1, 900, 4e7f);
  EXPECT_NEAR(d.b0, s.b0, 1e-6);
  EXPECT_NEAR(d.a2, s.a2, 1e-6);
  for (double hz : {100.0, 1000.0, 10000.0}) EXPECT_NEAR(d.magnitudeAt(hz), s.magnitudeAt(float(hz)), 1e-4) << hz;
  // Real roots: matched parts keep DC gain and the Nyquist magnitude.
  d.setAnalogFactored(1, 3100, 300000, 1, 20500, 1e7);
  const double W = kFs * M_PI;
  const cplx sN(0, W);
  const double nyq = std::abs((sN + 100.0) * (sN + 3000.0) / ((sN + 500.0) * (sN + 20000.0)));
  EXPECT_NEAR(d.magnitudeAt(0), 0.03, 1e-9);
  EXPECT_NEAR(d.magnitudeAt(kFs / 2), nyq, 1e-6);
  OnePoleD p;
  // With no s term in the denominator the double version also becomes a pass-through, so b0 is 1
  // and not 1000.
  p.setAnalog(0, 1000, 0, 1);
  EXPECT_EQ(p.b0, 1.0);
  p.setAnalogMatched(0, 5000, 1, 5000);
  EXPECT_NEAR(p.magnitudeAt(kFs / 2), 5000 / std::hypot(5000.0, W), 1e-8);
  // Float in, double state, float out.
  double mid[kFrameSize];
  AlignedBlock16 in, out;
  in.fill(1);
  BiquadD a, b;
  a.setAnalog(0, 0, 1e8, 1, 1e4, 1e8);
  // Copied before either section runs, so both start at rest with equal coefficients. They then
  // form a cascade whose intermediate signal stays in double precision.
  b = a;
  a.processFromFloat(mid, in);
  b.processToFloat(out, mid);
  EXPECT_GT(out[15], 0.0f);
}

TEST(Biquad, designsAndProcessingAllocateNothing) {
  Biquad b;
  OnePole p;
  AlignedBlock16 f;
  f.fill(1);
  // Opened after the sections and the frame exist, so the count covers the design and processing
  // calls alone.
  testsupport::AllocationScope scope;
  b.setPeak(3, 1000, 1);
  b.setAnalogFactored(1, 3100, 300000, 1, 20500, 1e7f);
  b.setPeakDirect(9, 1000, 2);
  p.setLowpassMatched(1000);
  b.processInPlace(f);
  p.processInPlace(f);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
