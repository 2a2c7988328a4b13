#include "platform/dspfilters/butterworth_shelf.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace dspfilters {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxDesignFraction = 0.45;
// Keeps a shaped first pair strictly inside the left half-plane.
constexpr double kMaxAngle = kPi * 0.5 - 1e-9;

// The analog prototype: N poles and N zeros, conjugate pairs first (positive imaginary
// part), the real root of an odd order last.
struct Prototype {
  int count = 0;
  Complex poles[kMaxOrder];
  Complex zeros[kMaxOrder];
};

void lowShelfPrototype(Prototype& p, int order, double gainDb, double shape) {
  const double g = std::pow(10.0, gainDb / 20.0);
  const double poleRadius = std::pow(g, -1.0 / (2.0 * order));
  const double zeroRadius = std::pow(g, 1.0 / (2.0 * order));
  p.count = 0;
  for (int i = 1; i <= order / 2; ++i) {
    double theta = kPi * (0.5 - (2.0 * i - 1.0) / (2.0 * order));
    if (i == 1) theta = std::clamp(theta * shape, 0.0, kMaxAngle);
    const Complex unit(-std::cos(theta), std::sin(theta));
    p.poles[p.count] = poleRadius * unit;
    p.zeros[p.count] = zeroRadius * unit;
    ++p.count;
  }
  if (order & 1) {
    p.poles[p.count] = Complex(-poleRadius, 0.0);
    p.zeros[p.count] = Complex(-zeroRadius, 0.0);
    ++p.count;
  }
}

int clampOrder(int order) { return std::clamp(order, 1, kMaxOrder); }

double designFraction(double hz, double fs) {
  double f = hz / fs;
  if (!(f > 1e-7)) f = 1e-7;  // also NaN
  return std::min(f, kMaxDesignFraction);
}

// Monic stage from two z-plane roots of each kind (b0 = 1).
Stage stageFromRoots(Complex z1, Complex z2, Complex p1, Complex p2) {
  Stage s;
  s.b0 = 1.0;
  s.b1 = -(z1 + z2).real();
  s.b2 = (z1 * z2).real();
  s.a1 = -(p1 + p2).real();
  s.a2 = (p1 * p2).real();
  return s;
}

Stage firstOrderStage(Complex z, Complex p) {
  Stage s;
  s.b0 = 1.0;
  s.b1 = -z.real();
  s.b2 = 0.0;
  s.a1 = -p.real();
  s.a2 = 0.0;
  return s;
}

Complex responseAt(const Cascade& c, double fraction) {
  const Complex zi = std::polar(1.0, -2.0 * kPi * fraction);  // z^-1
  Complex h = 1.0;
  for (int i = 0; i < c.stageCount; ++i) {
    const Stage& s = c.stages[i];
    h *= (s.b0 + zi * (s.b1 + zi * s.b2)) / (1.0 + zi * (s.a1 + zi * s.a2));
  }
  return h;
}

// Scales the first stage's numerator so that |H| = 1 at the reference fraction.
void normalise(Cascade& c, double fraction) {
  const double m = std::abs(responseAt(c, fraction));
  if (!(m > 0.0) || !std::isfinite(m)) return;
  Stage& s = c.stages[0];
  s.b0 /= m;
  s.b1 /= m;
  s.b2 /= m;
}

// Low-pass (sign +1) or high-pass (sign -1) mapping of one prototype root: with
// f = tan(pi fc / fs), z = (1 + s f)/(1 - s f) or z = -(1 + s f)/(1 - s f) mirrored.
// At 0 dB every pole meets its zero: the stages are exact pass-throughs (rounded
// coefficients would leave a residue about 100 dB down at low corners).
bool flatCascade(Cascade& out, int stages, double gainDb) {
  if (gainDb != 0.0) return false;
  out.stageCount = stages;
  for (int i = 0; i < stages; ++i) out.stages[i] = Stage{};
  return true;
}

Complex mapLowPass(Complex s, double f) { return (1.0 + s * f) / (1.0 - s * f); }
Complex mapHighPass(Complex s, double f) { return (s + f) / (s - f); }

void shelfByMapping(Cascade& out, int order, double fs, double cutoffHz, double gainDb, double shape,
                    bool highPass) {
  order = clampOrder(order);
  if (flatCascade(out, (order + 1) / 2, gainDb)) return;
  Prototype p;
  lowShelfPrototype(p, order, gainDb, shape);
  const double f = std::tan(kPi * designFraction(cutoffHz, fs));
  out.stageCount = 0;
  for (int i = 0; i < p.count; ++i) {
    const Complex zp = highPass ? mapHighPass(p.poles[i], f) : mapLowPass(p.poles[i], f);
    const Complex zz = highPass ? mapHighPass(p.zeros[i], f) : mapLowPass(p.zeros[i], f);
    if (p.poles[i].imag() != 0.0)
      out.stages[out.stageCount++] = stageFromRoots(zz, std::conj(zz), zp, std::conj(zp));
    else
      out.stages[out.stageCount++] = firstOrderStage(zz, zp);
  }
  normalise(out, highPass ? 0.0 : 0.5);
}

// Band-pass mapping: s_proto = ((z-1)^2 + P (z+1)^2) / (W (z^2 - 1)) with P = t1 t2 and
// W = t2 - t1 (t = tan of half the edge angles); each prototype root r gives the two
// roots of (1 + P - r W) z^2 + 2 (P - 1) z + (1 + P + r W).
void bandRoots(Complex r, double P, double W, Complex& z1, Complex& z2) {
  const Complex a = 1.0 + P - r * W;
  const Complex b = 2.0 * (P - 1.0);
  const Complex c = 1.0 + P + r * W;
  const Complex d = std::sqrt(b * b - 4.0 * a * c);
  z1 = (-b + d) / (2.0 * a);
  z2 = (-b - d) / (2.0 * a);
}

}  // namespace

double Cascade::magnitudeAt(double fraction) const noexcept { return std::abs(responseAt(*this, fraction)); }

void butterworthLowShelf(Cascade& out, int order, double fs, double cutoffHz, double gainDb,
                         double shape) noexcept {
  shelfByMapping(out, order, fs, cutoffHz, gainDb, shape, false);
}

void butterworthHighShelf(Cascade& out, int order, double fs, double cutoffHz, double gainDb,
                          double shape) noexcept {
  shelfByMapping(out, order, fs, cutoffHz, gainDb, shape, true);
}

void butterworthBandShelf(Cascade& out, int order, double fs, double centreHz, double widthHz,
                          double gainDb, double shape) noexcept {
  order = clampOrder(order);
  if (flatCascade(out, order, gainDb)) return;
  Prototype p;
  lowShelfPrototype(p, order, gainDb, shape);
  const double lowFraction = std::clamp((centreHz - 0.5 * widthHz) / fs, 1e-7, 0.499);
  const double highFraction = std::clamp((centreHz + 0.5 * widthHz) / fs, lowFraction + 1e-7, 0.4999);
  const double t1 = std::tan(kPi * lowFraction);
  const double t2 = std::tan(kPi * highFraction);
  const double P = t1 * t2;
  const double W = t2 - t1;
  out.stageCount = 0;
  for (int i = 0; i < p.count; ++i) {
    Complex zp1, zp2, zz1, zz2;
    bandRoots(p.poles[i], P, W, zp1, zp2);
    bandRoots(p.zeros[i], P, W, zz1, zz2);
    if (p.poles[i].imag() != 0.0) {
      // The conjugate root gives the conjugates: pair each root with its own conjugate.
      out.stages[out.stageCount++] = stageFromRoots(zz1, std::conj(zz1), zp1, std::conj(zp1));
      out.stages[out.stageCount++] = stageFromRoots(zz2, std::conj(zz2), zp2, std::conj(zp2));
    } else {
      // A real root gives a real quadratic: its two roots form one stage.
      out.stages[out.stageCount++] = stageFromRoots(zz1, zz2, zp1, zp2);
    }
  }
  const double centreFraction = centreHz / fs;
  normalise(out, centreFraction < 0.25 ? 0.5 : 0.0);
}

}  // namespace dspfilters
