/*
 * Computes coefficients for the float filter sections and evaluates their magnitude response. Most
 * designs write an analog prototype in s and hand it to setAnalog, which applies the bilinear
 * transform at the section's own sampleRate, so the rate must be set before any design call. The
 * matched designs first pass through designMatched, which bends the prototype to offset the
 * transform's squeezing of high frequencies. Second-order matched sections are built as products
 * of two such first-order parts. Designs replace coefficients only and leave the filter history
 * alone, so a running section carries on from its past samples.
 */
#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTwoPi = 6.2831855f;  // angular frequency per Hz, as the designs use it

// Bilinear image of the analog first-order (num1 s + num0)/(den1 s + den0), K = 2 fs.
struct FirstOrderZ {
  float b0, b1, a1;
};
bool firstOrderBilinear(double fs, double num1, double num0, double den1, double den0, FirstOrderZ& z) {
  if (den1 == 0.0 || std::isnan(den1)) return false;
  const double k = 2.0 * fs;
  const double d = den0 + den1 * k;
  z.b0 = static_cast<float>((num0 + num1 * k) / d);
  z.b1 = static_cast<float>((num0 - num1 * k) / d);
  z.a1 = static_cast<float>((den1 * k - den0) / d);
  return true;
}
}  // namespace

// Evaluates tan(pi hz / fs) fs / pi. At fs = 48000, 12000 Hz gives tan(pi/4) = 1 and so about
// 15279 Hz; the result grows without bound as hz nears fs / 2.
float prewarpHz(float hz, float fs) { return std::tan(hz * 3.1415927f / fs) * (fs * 0.31830987f); }

// ---------------------------------------------------------------------------------------
// OnePole

template <>
float OnePole::magnitudeAt(float hz) const noexcept {
  const float w = hz * kTwoPi / sampleRate;
  const float c = std::cos(w);
  // The minus before a1 follows from the added feedback sign: the denominator is 1 - a1 z^-1.
  return std::sqrt((b0 * b0 + b1 * b1 + 2.0f * b0 * b1 * c) / (1.0f + a1 * a1 - 2.0f * a1 * c));
}

template <>
void OnePole::applyGainDb(float dB) noexcept {
  const float g = std::pow(10.0f, dB / 20.0f);
  b0 *= g;
  b1 *= g;
}

template <>
void OnePole::copyCoefficients(const OnePole& other) noexcept {
  sampleRate = other.sampleRate;
  b0 = other.b0;
  b1 = other.b1;
  a1 = other.a1;
}

template <>
void OnePole::setAnalog(float num1, float num0, float den1, float den0) noexcept {
  FirstOrderZ z;
  if (!firstOrderBilinear(sampleRate, num1, num0, den1, den0, z)) {
    setIdentity();
    return;
  }
  b0 = z.b0;
  b1 = z.b1;
  a1 = z.a1;
}

template <>
void OnePole::setLowpass(float hz) noexcept {
  const double w = hz * kTwoPi;
  const double k = 2.0 * sampleRate;
  const double d = w + k;
  b0 = b1 = static_cast<float>(w / d);
  a1 = static_cast<float>((k - w) / d);
}

template <>
void OnePole::setHighpass(float hz) noexcept {
  const double w = hz * kTwoPi;
  const double k = 2.0 * sampleRate;
  const double d = w + k;
  b0 = static_cast<float>(k / d);
  b1 = static_cast<float>(-k / d);
  a1 = static_cast<float>((k - w) / d);
}

template <>
FirstOrderPrototype OnePole::designMatched(float num1, float num0, float den1, float den0) const noexcept {
  // Half the sample rate as an angular frequency: 2 pi times fs / 2.
  const float nyquist = sampleRate * 3.14159274f;
  // The larger of the high-frequency gain and the DC gain. It is divided out here and multiplied
  // back into the numerator of each branch.
  const float g = std::max(num1 / den1, num0 / den0);
  // A prototype without gain (or with a zero denominator term) cannot be normalised:
  // it is used as it is rather than turned into NaN coefficients.
  if (g == 0.0f || !std::isfinite(g)) return {num1, num0, den1, den0};
  const float n1 = num1 / g;
  const float n0 = num0 / g;
  // Normalised analog magnitude at Nyquist. The bilinear transform moves s = infinity to Nyquist,
  // so making num1 / den1 equal to this value gives the digital filter the analog gain there.
  const float r = std::sqrt((n0 * n0 + (nyquist * n1) * (nyquist * n1)) /
                            (den0 * den0 + (nyquist * den1) * (nyquist * den1)));
  // A lowpass has num1 = 0; the floor avoids dividing by zero and makes m huge, which sends it to
  // the last branch.
  const float n1s = std::fabs(n1) >= 1e-8f ? n1 : 1e-8f;
  const float m = n0 / n1s;   // the zero's frequency
  const float p = den0 / den1;  // the pole's frequency
  const float h = n0 / den0;    // normalised DC gain
  FirstOrderPrototype out{0.0f, 0.0f, 1.0f, 0.0f};
  if (m < 1e-6f) {
    // No finite zero: keep the Nyquist magnitude, slightly reduced, with the pole moved by it.
    const float u = std::max(1.0f - 0.075f * p / nyquist, 0.75f);
    out.num1 = u * r * g;
    out.num0 = 0.0f;
    out.den0 = u * r * p;
  } else if (m < p) {
    // Zero below the pole: keep DC gain and zero, set the top to the Nyquist magnitude.
    out.num1 = r * g;
    out.num0 = m * r * g;
    // DC gain is num0 / den0 = h g, and the zero num0 / num1 is still m, so only the pole has
    // moved.
    out.den0 = m * r / h;
  } else {
    // Zero at or above the pole: keep DC gain, pull the pole down, match Nyquist.
    const float u = std::max(1.0f - 0.13f * p / nyquist, 0.35f);
    out.num1 = r * g;
    out.num0 = h * p * u * g;
    out.den0 = u * p;
  }
  return out;
}

template <>
void OnePole::setAnalogMatched(float num1, float num0, float den1, float den0) noexcept {
  const FirstOrderPrototype m = designMatched(num1, num0, den1, den0);
  setAnalog(m.num1, m.num0, m.den1, m.den0);
}

template <>
void OnePole::setLowpassMatched(float hz) noexcept {
  const float w = hz * 6.283f;
  setAnalogMatched(0.0f, w, 1.0f, w);
}

template <>
void OnePole::setHighShelf(float hz, float gain) noexcept {
  float w = hz * kTwoPi;
  // Keeps the upper corner at hz for boost and cut. At 1000 Hz, gain 2 puts the pole at 1000 and
  // the zero at 500; gain 0.5 puts the zero at 1000 and the pole at 500.
  if (gain < 1.0f) w *= gain;
  setAnalogMatched(gain, w, 1.0f, w);
}

template <>
void OnePole::setLowShelf(float hz, float gain) noexcept {
  // The lower corner stays at hz: gain 2 has its pole at hz and zero at 2 hz, while gain 0.5 swaps
  // them, which makes it the exact inverse before matching.
  const float w = hz * kTwoPi;
  if (gain >= 1.0f)
    setAnalogMatched(1.0f, gain * w, 1.0f, w);
  else
    setAnalogMatched(gain, gain * w, gain, w);
}

template <>
void OnePole::setCenteredShelf(float hz, float gain) noexcept {
  const float w = hz * kTwoPi;
  // The zero lies at hz / root and the pole at hz root, so hz is their geometric mean. Gain 4
  // gives corners at hz / 2 and 2 hz, with 0.5 at DC and 2 at the top.
  const float root = std::sqrt(gain);
  setAnalogMatched(root, w, 1.0f, root * w);
}

// ---------------------------------------------------------------------------------------
// Biquad

template <>
float Biquad::magnitudeAt(float hz) const noexcept {
  const float w = hz * kTwoPi / sampleRate;
  const float c = std::cos(w);
  const float s = std::sin(w);
  const float c2 = std::cos(2.0f * w);
  // Numerator and denominator are both multiplied by z^2, which leaves the magnitude unchanged;
  // sin 2w is expanded as 2 sin w cos w so that s factors out.
  const float reN = b0 * c2 + b1 * c + b2;
  const float imN = (2.0f * b0 * c + b1) * s;
  const float reD = c2 - a1 * c - a2;
  const float imD = (2.0f * c - a1) * s;
  return std::sqrt((reN * reN + imN * imN) / (reD * reD + imD * imD));
}

template <>
void Biquad::applyGainDb(float dB) noexcept {
  const float g = std::pow(10.0f, dB / 20.0f);
  b0 *= g;
  b1 *= g;
  b2 *= g;
}

template <>
void Biquad::copyCoefficients(const Biquad& other) noexcept {
  b0 = other.b0;
  b1 = other.b1;
  b2 = other.b2;
  a1 = other.a1;
  a2 = other.a2;
  sampleRate = other.sampleRate;
}

template <>
void Biquad::copyCoefficientsToPair(Biquad* pair, const Biquad& other) noexcept {
  // pair must point to two consecutive sections; each keeps its own history.
  pair[0].copyCoefficients(other);
  pair[1].copyCoefficients(other);
}

template <>
void Biquad::setCoefficients(const BiquadCoefficients& c) noexcept {
  b0 = c.b0;
  b1 = c.b1;
  b2 = c.b2;
  a1 = c.a1;
  a2 = c.a2;
}

template <>
void Biquad::setAnalog(float num2, float num1, float num0, float den2, float den1, float den0) noexcept {
  // The squared terms are large, about 9.2e9 for kk at 48 kHz, and they are subtracted from each
  // other below, so the work stays in double until the final store.
  const double k = 2.0 * static_cast<double>(sampleRate);
  const double kk = k * k;
  const double n2 = num2, n1 = num1, n0 = num0, d2 = den2, d1 = den1, d0 = den0;
  const double d = d2 * kk + d1 * k + d0;
  b0 = static_cast<float>((n2 * kk + n1 * k + n0) / d);
  b1 = static_cast<float>(2.0 * (n0 - n2 * kk) / d);
  b2 = static_cast<float>((n2 * kk - n1 * k + n0) / d);
  a1 = static_cast<float>(-2.0 * (d0 - d2 * kk) / d);
  a2 = static_cast<float>((d1 * k - d0 - d2 * kk) / d);
}

namespace {
// Shared denominator of the direct second-order designs.
struct DirectPoles {
  double w, k, d;
  float a1, a2;
};
// damping is 1 / Q. Lowpass, highpass and bandpass differ only in their numerators, so they share
// these poles and the divisor d.
DirectPoles directPoles(float hz, float damping, float fs) {
  DirectPoles p;
  p.w = static_cast<double>(hz * kTwoPi);
  p.k = 2.0 * static_cast<double>(fs);
  const double ww = p.w * p.w, kk = p.k * p.k;
  p.d = damping * p.k * p.w + ww + kk;
  p.a1 = static_cast<float>(-2.0 * (ww - kk) / p.d);
  p.a2 = static_cast<float>((damping * p.k * p.w - ww - kk) / p.d);
  return p;
}
}  // namespace

template <>
void Biquad::setLowpass(float hz, float damping) noexcept {
  const DirectPoles p = directPoles(hz, damping, sampleRate);
  const double ww = p.w * p.w;
  // The 1, 2, 1 pattern is a double zero at Nyquist; the highpass mirrors it with 1, -2, 1 at DC.
  b0 = b2 = static_cast<float>(ww / p.d);
  b1 = static_cast<float>(2.0 * ww / p.d);
  a1 = p.a1;
  a2 = p.a2;
}

template <>
void Biquad::setHighpass(float hz, float damping) noexcept {
  const DirectPoles p = directPoles(hz, damping, sampleRate);
  const double kk = p.k * p.k;
  b0 = b2 = static_cast<float>(kk / p.d);
  b1 = static_cast<float>(-2.0 * kk / p.d);
  a1 = p.a1;
  a2 = p.a2;
}

template <>
void Biquad::setBandpass(float hz, float damping) noexcept {
  const DirectPoles p = directPoles(hz, damping, sampleRate);
  b0 = static_cast<float>(damping * p.k * p.w / p.d);
  b1 = 0.0f;
  // processBandpassInPlace reads only b0 and relies on b1 = 0 and b2 = -b0.
  b2 = -b0;
  a1 = p.a1;
  a2 = p.a2;
}

template <>
void Biquad::setNotch(float hz, float width) noexcept {
  const float w = hz * kTwoPi;
  setAnalog(1.0f, 0.0f, w * w, 1.0f, width * w, w * w);
}

template <>
void Biquad::setBandpassCorners(float lowHz, float highHz) noexcept {
  const float wl = lowHz * 6.283f;
  // The prewarped upper corner stays below Nyquist, where the tangent runs away.
  const float wh = prewarpHz(std::min(highHz, 0.45f * sampleRate), sampleRate) * 6.283f;
  setAnalog(0.0f, wh, 0.0f, 1.0f, wl + wh, wl * wh);
}

template <>
void Biquad::setPeakBoost(float dB, float hz, float q) noexcept {
  // A negative dB shrinks only the numerator's middle term, so the poles are those of the boost
  // and the cut is not its inverse.
  const float g = std::pow(10.0f, dB / 20.0f);
  const float w = hz * kTwoPi;
  setAnalog(1.0f, g * (w / q), w * w, 1.0f, w / q, w * w);
}

template <>
void Biquad::setPeak(float dB, float hz, float q) noexcept {
  if (std::fabs(dB) < 0.01f) {
    setIdentity();
    return;
  }
  const float w = hz * kTwoPi;
  if (dB > 0.0f) {
    const float g = std::pow(10.0f, dB / 20.0f);
    setAnalog(1.0f, g * (w / q), w * w, 1.0f, w / q, w * w);
  } else {
    // For -6 dB g is about 1.995 and goes into the denominator, swapping the two polynomials of
    // the +6 dB boost.
    const float g = std::pow(10.0f, -dB / 20.0f);
    setAnalog(1.0f, w / q, w * w, 1.0f, g * (w / q), w * w);
  }
}

template <>
void Biquad::setLowShelf(float dB, float hz, float q1, float q2) noexcept {
  // Square root of the linear gain, hence 40: 12 dB gives a of about 1.995 and a * a of about
  // 3.98, the gain reached at DC.
  const float a = std::pow(10.0f, dB / 40.0f);
  const float w = hz * 2.0f * 3.14159274f;
  if (a > 1.0f) {
    setAnalog(1.0f, a * w / q1, a * a * w * w, 1.0f, w / q2, w * w);
  } else if (a < 1.0f) {
    const float aa = a * a;
    // This is the boost for 1 / a turned upside down and scaled by aa, so equal and opposite dB
    // settings cancel when q1 and q2 are the same.
    setAnalog(aa, aa * (w / q2), aa * w * w, aa, a * w / q1, w * w);
  } else {
    setIdentity();
  }
}

template <>
void Biquad::setHighShelf(float dB, float hz, float q1, float q2) noexcept {
  const float a = std::pow(10.0f, dB / 40.0f);
  const float w = hz * 2.0f * 3.14159274f;
  if (a > 1.0f) {
    setAnalog(a * a, a * w / q1, w * w, 1.0f, w / q2, w * w);
  } else if (a < 1.0f) {
    const float aa = a * a;
    // As in the low shelf, the cut is the reciprocal of the opposite boost; here DC stays at 1 and
    // the top reaches aa.
    setAnalog(aa, aa * (w / q2), aa * w * w, 1.0f, a * w / q1, aa * w * w);
  } else {
    setIdentity();
  }
}

template <>
void Biquad::setTilt(float dB, float hz, float q1, float q2) noexcept {
  const float a = std::pow(10.0f, dB / 40.0f);
  const float w = hz * 2.0f * 3.14159274f;
  // The tilt is split about hz: the top gets a and DC gets 1 / a, so 12 dB means about +6 dB above
  // and -6 dB below. The cut swaps q1 and q2 to remain the inverse of the boost.
  const float ra = std::sqrt(a);
  if (a > 1.0f) {
    setAnalog(a, ra * w / q1, w * w, 1.0f, ra * w / q2, a * w * w);
  } else if (a < 1.0f) {
    setAnalog(a, ra * w / q2, w * w, 1.0f, ra * w / q1, a * w * w);
  } else {
    setIdentity();
  }
}

template <>
void Biquad::setTwoCornerShelf(float lowHz, float lowGain, float highHz, float highGain) noexcept {
  if (std::fabs(lowGain - 1.0f) < 0.01f && std::fabs(highGain - 1.0f) < 0.01f) {
    setIdentity();
    return;
  }
  // e and c are the pole and zero of the high shelf, f and a those of the low shelf. Both gains
  // must be above zero, since each may be a divisor.
  const float wc = highHz * kTwoPi;
  float e, c;
  if (highGain >= 1.0f) {
    e = wc;
    c = wc / highGain;
  } else {
    e = wc * highGain;
    c = wc;
  }
  const float wa = lowHz * kTwoPi;
  float f, a;
  if (lowGain >= 1.0f) {
    f = wa;
    a = wa * lowGain;
  } else {
    f = wa / lowGain;
    a = wa;
  }
  // Sets the DC gain k a c / (f e) to lowGain. Because e / c is highGain and a / f is lowGain, k
  // itself comes out as highGain: gains of 2 and 0.5 give k = 0.5.
  const float k = f * e * lowGain / (a * c);
  setAnalog(k, k * (a + c), k * a * c, 1.0f, f + e, f * e);
}

template <>
void Biquad::setPeakDirect(float dB, float hz, float q) noexcept {
  const float gf = std::pow(10.0f, dB / 20.0f);
  // Gains from about -0.9 to +0.8 dB become a pass-through, a much wider band than in setPeak. At
  // g = 1 the division by G00 below would be by zero.
  if (std::fabs(gf - 1.0f) < 0.1f) {
    setIdentity();
    return;
  }
  const double g = gf;
  const double w0 = hz * 6.283 / sampleRate;
  const double dw = w0 / q;
  // Band edges sit at half the peak gain, so g = 2 (about 6 dB) is the case that lands on 1.
  double gb = g / 2.0;
  // A band-edge gain of exactly 1 makes the design 0/0; the limit is approached from a
  // hair away, which changes the response by far less than float resolution.
  if (std::fabs(gb * gb - 1.0) < 1e-9) gb = 1.0 + 1e-6;
  const double pi2a = 9.86960440115349;
  const double pi2b = 3.1415926536 * 3.1415926536;
  const double gg = g * g, gbb = gb * gb;
  const double F = std::fabs(gg - gbb);
  const double G00 = std::fabs(gg - 1.0);
  const double F00 = std::fabs(gbb - 1.0);
  const double t = (w0 * w0 - pi2a) * (w0 * w0 - pi2a);
  // Gain of the analog peak at Nyquist, w0 being in radians per sample; the digital section is
  // made to meet it there.
  const double G1 = std::sqrt((t + gg * F00 * pi2b * dw * dw / F) / (t + F00 * pi2b * dw * dw / F));
  const double G11 = std::fabs(gg - G1 * G1);
  const double F11 = std::fabs(gbb - G1 * G1);
  const double G01 = std::fabs(gg - G1);
  const double F01 = std::fabs(gbb - G1);
  const double tanHalf = std::tan(w0 / 2.0);
  const double W2 = std::sqrt(G11 / G00) * tanHalf * tanHalf;
  const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * std::tan(dw / 2.0);
  const double C = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
  const double D = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
  const double A = std::sqrt((C + D) / F);
  const double B = std::sqrt((gg * C + gbb * D) / F);
  // Common divisor that makes the leading denominator coefficient 1. With it both the numerator
  // and denominator sums at DC are 4 W2 / N, giving gain 1, while at Nyquist they are 4 G1 / N and
  // 4 / N, giving G1.
  const double N = 1.0 + W2 + A;
  b0 = static_cast<float>((G1 + W2 + B) / N);
  b1 = static_cast<float>(-2.0 * (G1 - W2) / N);
  b2 = static_cast<float>((G1 + W2 - B) / N);
  a1 = static_cast<float>(2.0 * (1.0 - W2) / N);
  a2 = static_cast<float>((A - 1.0 - W2) / N);
}

template <>
void Biquad::setFirstOrder(float num1, float num0, float den1, float den0) noexcept {
  // Going through OnePole brings its identity fallback for den1 = 0; zero b2 and a2 then silence
  // the older history samples.
  OnePole scratch;
  scratch.sampleRate = sampleRate;
  scratch.setAnalog(num1, num0, den1, den0);
  b0 = scratch.b0;
  b1 = scratch.b1;
  a1 = scratch.a1;
  b2 = a2 = 0.0f;
}

namespace {
void multiplySections(Biquad& bq, const OnePole& p, const OnePole& q) {
  // Plain polynomial product. The denominators are 1 - a1 z^-1, so their z^-2 term is +p.a1 q.a1
  // and changes sign when stored as added feedback.
  bq.b0 = p.b0 * q.b0;
  bq.b1 = p.b0 * q.b1 + p.b1 * q.b0;
  bq.b2 = p.b1 * q.b1;
  bq.a1 = p.a1 + q.a1;
  bq.a2 = -p.a1 * q.a1;
}
}  // namespace

template <>
void Biquad::setFromTwoFirstOrder(float p1, float p0, float q1, float q0, float r1, float r0, float t1,
                                  float t0) noexcept {
  OnePole first, second;
  // The temporaries start at 44100 Hz, so the rate has to be copied before they are designed.
  first.sampleRate = second.sampleRate = sampleRate;
  first.setAnalog(p1, p0, q1, q0);
  second.setAnalog(r1, r0, t1, t0);
  multiplySections(*this, first, second);
}

template <>
void Biquad::setFromTwoMatched(float p1, float p0, float q1, float q0, float r1, float r0, float t1,
                               float t0) noexcept {
  OnePole first, second;
  first.sampleRate = second.sampleRate = sampleRate;
  first.setAnalogMatched(p1, p0, q1, q0);
  second.setAnalogMatched(r1, r0, t1, t0);
  multiplySections(*this, first, second);
}

template <>
void Biquad::setAnalogFactored(float num2, float num1, float num0, float den2, float den1,
                               float den0) noexcept {
  const float a = num2, b = num1, c = num0, d = den2, e = den1, f = den0;
  const float g = b * b - 4.0f * a * c;
  const float h = e * e - 4.0f * d * f;
  // A negative discriminant means complex roots, which cannot be split into real first-order
  // parts.
  if (static_cast<double>(g) < 0.0 || static_cast<double>(h) < 0.0) {
    setAnalog(num2, num1, num0, den2, den1, den0);
    return;
  }
  const float sg = std::sqrt(g), sh = std::sqrt(h);
  // These are negated roots, used as s + q: s^2 + 3s + 2 gives qPlus = 2 and qMinus = 1. den2 must
  // not be zero.
  const float qPlus = (e + sh) / (2.0f * d);
  const float qMinus = (e - sh) / (2.0f * d);
  if (a != 0.0f) {
    const float rPlus = (b + sg) / (2.0f * a);
    const float rMinus = (b - sg) / (2.0f * a);
    setFromTwoMatched(a, a * rPlus, d, d * qPlus, 1.0f, rMinus, 1.0f, qMinus);
  } else {
    // Without an s^2 term the numerator b s + c is already first order, so it goes whole into the
    // first part and the second gets a constant 1.
    setFromTwoMatched(b, c, d, d * qPlus, 0.0f, 1.0f, 1.0f, qMinus);
  }
}
