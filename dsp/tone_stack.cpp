/*
 * Turns second- to fourth-order analog transfer functions into coefficients for Biquad and OnePole
 * sections. Network formulas give numerator and denominator polynomials, collectRoots finds their
 * zeros and poles, the split functions group these into real linear and quadratic factors, and the
 * loaders hand the result to the digital sections. The Analog variants stop at the coefficients
 * and touch no digital section. Root order decides which section gets which factor, and the
 * grouping relies on conjugates standing next to each other. Matched biquad loading reads the
 * section's sampleRate, so that has to be set first. splitSecondOrder and designToneStack2 use
 * closed formulas without the root finder.
 */
#include "dsp/tone_stack.h"

#include <cmath>
#include <utility>

#include "dsp/analog_filter.h"
#include "dsp/poly_roots.h"

namespace {

// Absolute limit on |im|, not relative to the root's size. At or below it a root counts as real
// and its imaginary part is dropped when factors are built.
constexpr double kComplexThreshold = 1e-6;

struct Root {
  double re = 0.0;
  double im = 0.0;
  bool complex() const noexcept { return std::fabs(im) > kComplexThreshold; }
};

// Roots of a then b, in the order the root finder returns them.
int collectRoots(const Polynomial& a, const Polynomial& b, Root* out) noexcept {
  int n = 0;
  for (const Polynomial* p : {&a, &b}) {
    const int degree = p->count - 1;
    // Constants have no roots, so a factor set to 1 adds nothing to the list. The upper limit
    // keeps the degree within the local arrays of eight.
    if (degree < 1 || degree > 7) continue;
    double re[8] = {}, im[8] = {};
    findRoots(*p, re, im);
    for (int i = 0; i < degree && n < 8; ++i) out[n++] = {re[i], im[i]};
  }
  return n;
}

int degreeOf(const Polynomial& p) noexcept { return p.count > 0 ? p.count - 1 : 0; }

// Monic quadratic (s - r1)(s - r2) for a complex root (with its conjugate) or two reals.
struct Quadratic {
  double c1;  // s coefficient
  double c0;
};
// The conjugate is implied, so one root of the pair is enough: -3 + 4i gives s^2 + 6s + 25.
Quadratic fromPair(const Root& r) noexcept { return {-2.0 * r.re, r.re * r.re + r.im * r.im}; }
Quadratic fromReals(double a, double b) noexcept { return {-(a + b), a * b}; }

// The one-pole goes through designMatched whichever design the biquad uses; the matched flag of
// toneStackSplit does not reach it.
void loadOnePole(OnePole& op, float num1, float num0, float den1, float den0) noexcept {
  const FirstOrderPrototype m = op.designMatched(num1, num0, den1, den0);
  op.setAnalog(m.num1, m.num0, m.den1, m.den0);
}

// One section's factor from the remaining roots (list order kept): none, one, a
// complex pair, or the first real root with the next real one. Returns the degree.
int takeFactor(Root* roots, int& count, double& c1, double& c0) noexcept {
  if (count == 0) return 0;
  // The lambda is true when no other real root is left. A real root followed by a complex pair is
  // therefore taken alone, and the pair stays whole for the next call.
  if (count == 1 || (!roots[0].complex() && [&] {
        for (int i = 1; i < count; ++i)
          if (!roots[i].complex()) return false;
        return true;
      }())) {
    // A single root, or a real root without a real partner: a first-order factor.
    c1 = 1.0;
    // Only the real part is used, giving the factor s - re: a root at -2 yields s + 2.
    c0 = -roots[0].re;
    for (int i = 1; i < count; ++i) roots[i - 1] = roots[i];
    --count;
    return 1;
  }
  // For a complex first root, index 1 is taken to be its conjugate without a check. For a real one
  // the search below always ends, because the test above has already established that another real
  // root exists.
  int second = 1;
  Quadratic q;
  if (roots[0].complex()) {
    q = fromPair(roots[0]);
  } else {
    while (roots[second].complex()) ++second;
    q = fromReals(roots[0].re, roots[second].re);
  }
  c1 = q.c1;
  c0 = q.c0;
  // Closes the gaps left by the two used roots while keeping the order of the rest, on which the
  // next call depends.
  int w = 0;
  for (int i = 1; i < count; ++i)
    if (i != second) roots[w++] = roots[i];
  count = w;
  return 2;
}

// Bubble sort with a strict comparison, so roots with equal real parts keep their order.
// Conjugates that arrive side by side with the same real part thus stay neighbours, as takeFactor
// expects.
void sortByRealPart(Root* r, int n) noexcept {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j + 1 < n - i; ++j)
      if (r[j + 1].re < r[j].re) std::swap(r[j], r[j + 1]);
}

void loadSecondOrder(Biquad& s, const float* c, bool matched) noexcept {
  if (matched)
    s.setAnalogMatched(s.sampleRate, c[0], c[1], c[2], c[3], c[4], c[5]);
  else
    s.setAnalog(c[0], c[1], c[2], c[3], c[4], c[5]);
}

}  // namespace

// The section arrays are indexed by power of s, hence the reversed order against the parameters.
// matchSecondOrder has to run before the bilinear transform, which takes its input from the same
// section. The feedback coefficients are stored negated, and digitalDenominator[0] is not used to
// rescale anything here.
template <>
void Biquad::setAnalogMatched(float fs, float N2, float N1, float N0, float D2, float D1, float D0) {
  AnalogBiquad section;
  section.numerator[0] = N0;
  section.numerator[1] = N1;
  section.numerator[2] = N2;
  section.denominator[0] = D0;
  section.denominator[1] = D1;
  section.denominator[2] = D2;
  section.matchSecondOrder(fs);
  AnalogFilter::bilinearTransform(fs, section.denominator, section.numerator, section.digitalDenominator,
                                  section.digitalNumerator, 2, true);
  b0 = static_cast<float>(section.digitalNumerator[0]);
  b1 = static_cast<float>(section.digitalNumerator[1]);
  b2 = static_cast<float>(section.digitalNumerator[2]);
  a1 = static_cast<float>(-section.digitalDenominator[1]);
  a2 = static_cast<float>(-section.digitalDenominator[2]);
}

template <>
void Biquad::setFromPolynomials(OnePole& op, const Polynomial& num, const Polynomial& den, bool matched) {
  Polynomial one;
  one.set(1.0f);
  toneStackSplit(*this, op, num, one, den, one, matched);
}

// Writes H as gn * zeros / (gd * (s^2 + c1 s + c0)(s + A)). Exactly three poles are expected,
// since p[0] to p[2] are read without looking at the number of roots found. The biquad carries gd
// in its denominator; the one-pole's denominator stays monic.
ToneStackSections toneStackSplitAnalog(const Polynomial& numA, const Polynomial& numB, const Polynomial& denA,
                                       const Polynomial& denB) noexcept {
  Root z[8], p[8];
  collectRoots(numA, numB, z);
  collectRoots(denA, denB, p);
  const int m = degreeOf(numA) + degreeOf(numB);
  const double gn = static_cast<double>(numA.lead()) * numB.lead();
  const double gd = static_cast<double>(denA.lead()) * denB.lead();

  // A cubic with real coefficients has either three real roots or one real root and a pair. The
  // first complex index j is 0 or 1, so the real pole is p[2] or p[0] respectively.
  int j = -1;
  for (int i = 0; i < 3 && j < 0; ++i)
    if (p[i].complex()) j = i;
  Quadratic qd;
  double A;
  if (j < 0) {
    qd = fromReals(p[1].re, p[2].re);
    A = -p[0].re;
  } else {
    qd = fromPair(p[j]);
    A = -(j == 0 ? p[2].re : p[0].re);
  }

  double bn[3] = {0.0, 0.0, 0.0};  // biquad numerator N0, N1, N2
  double on1 = 0.0, on0 = 0.0;      // one-pole numerator
  // The numerator degree decides where the zeros go. With no zero left for the one-pole (degree 0
  // or 2) it becomes A / (s + A), unity at DC, and the biquad numerator is divided by A to
  // compensate; this needs a real pole away from s = 0. Example: gn = 6 with a pole at -2 gives A
  // = 2, a biquad numerator of 3 and a one-pole of 2 / (s + 2), and 3 * 2 restores 6.
  switch (m) {
    case 0:
      bn[0] = gn / A;
      on0 = A;
      break;
    case 1:
      bn[0] = gn;
      on1 = 1.0, on0 = -z[0].re;
      break;
    case 2: {
      on0 = A;
      const Quadratic qn = z[0].complex() ? fromPair(z[0]) : fromReals(z[0].re, z[1].re);
      bn[2] = gn / A, bn[1] = gn / A * qn.c1, bn[0] = gn / A * qn.c0;
      break;
    }
    // Degree 3: the one-pole takes a real zero and the biquad the other two, by the same index
    // rule as for the poles.
    default: {
      int k = -1;
      for (int i = 0; i < 3 && k < 0; ++i)
        if (z[i].complex()) k = i;
      Quadratic qn;
      if (k < 0) {
        on1 = 1.0, on0 = -z[0].re;
        qn = fromReals(z[1].re, z[2].re);
      } else {
        qn = fromPair(z[k]);
        on1 = 1.0, on0 = -(k == 0 ? z[2].re : z[0].re);
      }
      bn[2] = gn, bn[1] = gn * qn.c1, bn[0] = gn * qn.c0;
      break;
    }
  }
  const auto f = [](double v) { return static_cast<float>(v); };
  return {{f(bn[2]), f(bn[1]), f(bn[0]), f(gd), f(gd * qd.c1), f(gd * qd.c0)}, {f(on1), f(on0), 1.0f, f(A)}};
}

void toneStackSplit(Biquad& bq, OnePole& op, const Polynomial& numA, const Polynomial& numB,
                    const Polynomial& denA, const Polynomial& denB, bool matched) noexcept {
  const ToneStackSections s = toneStackSplitAnalog(numA, numB, denA, denB);
  loadSecondOrder(bq, s.biquad, matched);
  loadOnePole(op, s.onePole[0], s.onePole[1], s.onePole[2], s.onePole[3]);
}

ToneStackSections toneStackAnalog(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3,
                                  float R3, float RL) noexcept {
  // Each numerator coefficient has the same number of capacitances and resistances per term as the
  // denominator coefficient of the same power: power k has k capacitances and k + 1 resistances.
  // This is a quick check when editing the sums.
  const float N1 = RL * (C1 * R1b + C1 * R2 + C1 * R3 + C2 * R2 + C2 * R3 + C3 * R3);
  const float N2 =
      RL * (C1 * C2 * R1a * R2 + C1 * C2 * R1a * R3 + C1 * C2 * R1b * R2 + C1 * C2 * R1b * R3 + C1 * C2 * R1b * R4 +
            C1 * C2 * R2 * R4 + C1 * C2 * R3 * R4 + C1 * C3 * R1a * R3 + C1 * C3 * R1b * R3 + C1 * C3 * R1b * R4 +
            C1 * C3 * R2 * R3 + C1 * C3 * R2 * R4 + C1 * C3 * R3 * R4 + C2 * C3 * R2 * R3);
  const float N3 = RL * C1 * C2 * C3 * (R1a * R2 * R3 + R1b * R2 * R3 + R1b * R2 * R4 + R2 * R3 * R4);
  // With the capacitors open at DC, this is the resistance of the loop left through R1b, R2, R3
  // and RL.
  const float D0 = R1b + R2 + R3 + RL;
  const float D1 = C1 * Rs * R1b + C1 * Rs * R2 + C1 * Rs * R3 + C1 * Rs * RL + C1 * R1a * R1b + C1 * R1a * R2 +
                   C1 * R1a * R3 + C1 * R1a * RL + C1 * R1b * RL + C1 * R2 * RL + C1 * R3 * RL + C2 * Rs * R1b +
                   C2 * Rs * R2 + C2 * Rs * R3 + C2 * Rs * RL + C2 * R1b * R2 + C2 * R1b * R3 + C2 * R1b * R4 +
                   C2 * R2 * R4 + C2 * R2 * RL + C2 * R3 * R4 + C2 * R3 * RL + C2 * R4 * RL + C3 * Rs * R1b +
                   C3 * Rs * R2 + C3 * Rs * R3 + C3 * Rs * RL + C3 * R1b * R3 + C3 * R1b * R4 + C3 * R2 * R3 +
                   C3 * R2 * R4 + C3 * R3 * R4 + C3 * R3 * RL + C3 * R4 * RL;
  const float D2 =
      C1 * C2 *
          (Rs * R1a * R1b + Rs * R1a * R2 + Rs * R1a * R3 + Rs * R1a * RL + Rs * R1b * R2 + Rs * R1b * R3 +
           Rs * R1b * R4 + Rs * R1b * RL + Rs * R2 * R4 + Rs * R3 * R4 + Rs * R4 * RL + R1a * R1b * R2 +
           R1a * R1b * R3 + R1a * R1b * R4 + R1a * R2 * R4 + R1a * R2 * RL + R1a * R3 * R4 + R1a * R3 * RL +
           R1a * R4 * RL + R1b * R2 * RL + R1b * R3 * RL + R1b * R4 * RL + R2 * R4 * RL + R3 * R4 * RL) +
      C1 * C3 *
          (Rs * R1a * R1b + Rs * R1a * R2 + Rs * R1a * R3 + Rs * R1a * RL + Rs * R1b * R3 + Rs * R1b * R4 +
           Rs * R1b * RL + Rs * R2 * R3 + Rs * R2 * R4 + Rs * R2 * RL + Rs * R3 * R4 + Rs * R4 * RL +
           R1a * R1b * R3 + R1a * R1b * R4 + R1a * R2 * R3 + R1a * R2 * R4 + R1a * R3 * R4 + R1a * R3 * RL +
           R1a * R4 * RL + R1b * R3 * RL + R1b * R4 * RL + R2 * R3 * RL + R2 * R4 * RL + R3 * R4 * RL) +
      C2 * C3 *
          (Rs * R1b * R2 + Rs * R2 * R3 + Rs * R2 * RL + R1b * R2 * R3 + R1b * R2 * R4 + R2 * R3 * R4 +
           R2 * R3 * RL + R2 * R4 * RL);
  const float D3 = C1 * C2 * C3 *
                   (Rs * R1a * R1b * R2 + Rs * R1a * R2 * R3 + Rs * R1a * R2 * RL + Rs * R1b * R2 * R3 +
                    Rs * R1b * R2 * R4 + Rs * R1b * R2 * RL + Rs * R2 * R3 * R4 + Rs * R2 * R4 * RL +
                    R1a * R1b * R2 * R3 + R1a * R1b * R2 * R4 + R1a * R2 * R3 * R4 + R1a * R2 * R3 * RL +
                    R1a * R2 * R4 * RL + R1b * R2 * R3 * RL + R1b * R2 * R4 * RL + R2 * R3 * R4 * RL);
  Polynomial numA, numB, denA, denB;
  numA.set(N3, N2, N1);
  // The factor s is the zero at DC, kept apart so its root does not depend on rounding in the
  // quadratic. It comes last in the list of zeros: with a complex pair in numA it goes to the
  // one-pole, with two real zeros to the biquad.
  numB.set(1.0f, 0.0f);
  denA.set(D3, D2, D1, D0);
  denB.set(1.0f);
  return toneStackSplitAnalog(numA, numB, denA, denB);
}

void designToneStack(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3,
                     float RL, Biquad& bq, OnePole& op) noexcept {
  const ToneStackSections s = toneStackAnalog(Rs, R1a, C1, R4, R1b, C2, R2, C3, R3, RL);
  loadSecondOrder(bq, s.biquad, false);
  loadOnePole(op, s.onePole[0], s.onePole[1], s.onePole[2], s.onePole[3]);
}

// Each pass takes up to two zeros and two poles, so the first section is filled before the second.
// The whole gain g sits in the second numerator and both denominators are monic. Example, sorted:
// 6(s + 2) / (3(s + 1)(s + 2)(s + 3)(s + 4)) gives (s + 2) / (s^2 + 7s + 12), then 2 / (s^2 + 3s +
// 2).
FourthOrderSections splitFourthOrderAnalog(const Polynomial& numA, const Polynomial& numB, const Polynomial& denA,
                                           const Polynomial& denB, bool sorted) noexcept {
  Root zeros[8], poles[8];
  int nz = collectRoots(numA, numB, zeros);
  int np = collectRoots(denA, denB, poles);
  if (sorted) {
    sortByRealPart(zeros, nz);
    sortByRealPart(poles, np);
  }
  const double g = static_cast<double>(numA.lead()) * numB.lead() / (static_cast<double>(denA.lead()) * denB.lead());
  FourthOrderSections out{};
  float* sections[2] = {out.first, out.second};
  for (int k = 0; k < 2; ++k) {
    const double gain = k == 0 ? 1.0 : g;
    double n1 = 0.0, n0 = 0.0;
    // Starts as a plain constant, which is what remains when the zeros have run out.
    double n[3] = {gain, 0.0, 0.0};  // N0, N1, N2
    const int zd = takeFactor(zeros, nz, n1, n0);
    if (zd == 1) n[0] = gain * n0, n[1] = gain * n1;
    if (zd == 2) n[0] = gain * n0, n[1] = gain * n1, n[2] = gain;
    double d1 = 0.0, d0 = 0.0;
    double d[3] = {1.0, 0.0, 0.0};
    const int pd = takeFactor(poles, np, d1, d0);
    if (pd == 1) d[0] = d0, d[1] = d1;
    if (pd == 2) d[0] = d0, d[1] = d1, d[2] = 1.0;
    const double c[6] = {n[2], n[1], n[0], d[2], d[1], d[0]};
    for (int i = 0; i < 6; ++i) sections[k][i] = static_cast<float>(c[i]);
  }
  return out;
}

void splitFourthOrder(Biquad& first, Biquad& second, const Polynomial& numA, const Polynomial& numB,
                      const Polynomial& denA, const Polynomial& denB) noexcept {
  const FourthOrderSections s = splitFourthOrderAnalog(numA, numB, denA, denB, false);
  loadSecondOrder(first, s.first, false);
  loadSecondOrder(second, s.second, false);
}

void splitFourthOrderPolynomials(Biquad& first, Biquad& second, const Polynomial& num,
                                 const Polynomial& den) noexcept {
  // A constant 1 adds no roots and leaves the leading coefficient product unchanged, so num and
  // den pass through as they are.
  Polynomial one;
  one.set(1.0f);
  splitFourthOrder(first, second, num, one, den, one);
}

void splitFourthOrderMatched(Biquad& first, Biquad& second, const Polynomial& numA, const Polynomial& numB,
                             const Polynomial& denA, const Polynomial& denB) noexcept {
  const FourthOrderSections s = splitFourthOrderAnalog(numA, numB, denA, denB, true);
  loadSecondOrder(first, s.first, true);
  loadSecondOrder(second, s.second, true);
}

// Uses the quadratic formula, with d nonzero. The first section carries the leading coefficients a
// and d, the second is monic. Example: (s^2 + 3s + 2) / (s^2 + 7s + 12) has hn = hd = 1 and
// becomes (s + 2) / (s + 4) times (s + 1) / (s + 3).
void splitSecondOrder(OnePole& first, OnePole& second, float a, float b, float c, float d, float e,
                      float f) noexcept {
  // A negative discriminant is clamped to 0, so a complex pair is replaced by a double real root
  // at -b / (2a): s^2 + 2s + 5 is realised as (s + 1)^2.
  const float hn = std::sqrt(std::fmax(b * b - 4.0f * a * c, 0.0f));
  const float hd = std::sqrt(std::fmax(e * e - 4.0f * d * f, 0.0f));
  const float firstPole = d * (e + hd) / (2.0f * d);
  // With a = 0 the numerator is only b s + c. It goes entirely to the first section, which avoids
  // dividing by a, and the second gets the constant 1.
  if (a != 0.0f) {
    first.setAnalog(a, a * (b + hn) / (2.0f * a), d, firstPole);
    second.setAnalog(1.0f, (b - hn) / (2.0f * a), 1.0f, (e - hd) / (2.0f * d));
  } else {
    first.setAnalog(b, c, d, firstPole);
    second.setAnalog(0.0f, 1.0f, 1.0f, (e - hd) / (2.0f * d));
  }
}

// Loads the biquad directly, as second order needs no factoring. Terms of power k hold k
// capacitances and k + 2 resistances. Unlike the third-order stack it passes DC, with gain N0 /
// D0: if all seven resistances are 1, that is 2 / 12.
void designToneStack2(float a, float b, float c, float d, float e, float /*x*/, float f, float g, float h, float l,
                      Biquad& bq) noexcept {
  const float N2 = c * g * f * l * (b * h + d * e + d * h + e * h);
  const float N1 = l * (b * c * f + b * c * h + c * d * e + c * d * f + c * d * h + c * e * f + c * e * h + f * g * h);
  const float N0 = l * (f + h);
  const float D2 = c * f * g *
                   (a * b * e + a * b * h + a * b * l + a * d * e + a * d * h + a * d * l + a * e * h + a * e * l +
                    b * d * e + b * d * h + b * d * l + b * e * h + b * h * l + d * e * l + d * h * l + e * h * l);
  const float D1 = a * b * c * e + a * b * c * f + a * b * c * h + a * b * c * l + a * c * d * e + a * c * d * f +
                   a * c * d * h + a * c * d * l + a * c * e * f + a * c * e * h + a * c * e * l + a * e * f * g +
                   a * f * g * h + a * f * g * l + b * c * d * e + b * c * d * f + b * c * d * h + b * c * d * l +
                   b * c * e * f + b * c * e * h + b * c * f * l + b * c * h * l + c * d * e * l + c * d * f * l +
                   c * d * h * l + c * e * f * l + c * e * h * l + d * e * f * g + d * f * g * h + d * f * g * l +
                   e * f * g * h + f * g * h * l;
  const float D0 = (a + d) * (e + f + h + l) + (e + l) * (f + h);
  bq.setAnalog(N2, N1, N0, D2, D1, D0);
}
