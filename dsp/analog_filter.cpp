/*
 * Designs digital filter sections from analog polynomials and runs the second-order ones.
 * designDigital optionally calls match, which replaces the analog coefficients with corrected
 * ones, then bilinearTransform fills the digital arrays that AnalogBiquad::processSample reads.
 * For second-order sections the correction comes from interpolated tables shared by all filters
 * and built once. Because match overwrites the prototype, the analog coefficients must be set
 * afresh before another corrected design; otherwise the correction is applied twice.
 */
#include "dsp/analog_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "dsp/correction_tables.h"
#include "dsp/lookup_grid.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Axes of the correction grids.
struct Axis {
  int count;
  double step;
  double first;
  // The last grid point, not one step past it: kG25 ends at -24 + 2 * 24 = 24.
  double last() const { return first + step * (count - 1); }
};
// Both F axes run from 0 to 1 at different spacing; the D axes end at 1.2, 1.5, 1.0 and 1.2 in
// this order.
constexpr Axis kF51{51, 0.02, 0.0}, kF26{26, 0.04, 0.0};
constexpr Axis kD25{25, 0.05, 0.0}, kD31{31, 0.05, 0.0}, kD11{11, 0.1, 0.0}, kD13{13, 0.1, 0.0};
constexpr Axis kG25{25, 2.0, -24.0}, kS13{13, 0.1, 0.0};

// Knob-driven sections can lie far outside the fitted ranges (or be degenerate and give
// non-finite coordinates): the lookup uses the nearest table edge instead of
// extrapolating the factors.
double clampTo(const Axis& a, double v) noexcept {
  if (!(v >= a.first)) return a.first;  // also NaN
  return std::min(v, a.last());
}

// The tables in the order of the embedded data (see tools/gen_correction_tables).
class CorrectionGrids {
 public:
  CorrectionGrids() {
    fill(f51_, kF51);
    fill(f26_, kF26);
    fill(d25_, kD25);
    fill(d31_, kD31);
    fill(d11_, kD11);
    fill(d13_, kD13);
    fill(g25_, kG25);
    fill(s13_, kS13);
    // On a size mismatch the constructor stops with every grid pointer null and loaded_ false, so
    // lookups return neutral factors and the destructor deletes nothing.
    const size_t bytes = static_cast<size_t>(velmorCorrectionTablesEnd - velmorCorrectionTables);
    if (bytes != sizeof(float) * kCorrectionTableValues) return;  // incomplete build: no correction
    for (size_t i = 0; i < kCorrectionTableValues; ++i) {
      float v;
      // Copied bytewise, since the embedded data need not be aligned for float, then widened to
      // double for the grids.
      std::memcpy(&v, velmorCorrectionTables + i * sizeof(float), sizeof v);
      data_[i] = v;
    }
    // d walks through the data in step with the table sizes, so the order of these loops is part
    // of the data format. Together they consume 402051 values, which kCorrectionTableValues has to
    // match.
    const double* d = data_;
    for (int t = 0; t < 2; ++t, d += 51 * 25) form0_[t] = new Grid2D(f51_, d25_, 51, 25, d);
    for (int t = 0; t < 3; ++t, d += 51 * 31) form1_[t] = new Grid2D(f51_, d31_, 51, 31, d);
    for (int t = 0; t < 3; ++t, d += 26 * 11) form2_[t] = new Grid2D(f26_, d11_, 26, 11, d);
    for (Grid3D** g : {form3_, form7_, form8_})
      for (int t = 0; t < 3; ++t, d += 26 * 25 * 11) g[t] = new Grid3D(f26_, g25_, d11_, 26, 25, 11, d);
    for (int t = 0; t < 3; ++t, d += 26 * 25 * 13 * 13)
      form6_[t] = new Grid4D(f26_, g25_, s13_, d13_, 26, 25, 13, 13, d);
    loaded_ = true;
  }
  ~CorrectionGrids() {
    for (Grid2D* g : form0_) delete g;
    for (Grid2D* g : form1_) delete g;
    for (Grid2D* g : form2_) delete g;
    for (Grid3D** set : {form3_, form7_, form8_})
      for (int t = 0; t < 3; ++t) delete set[t];
    for (Grid4D* g : form6_) delete g;
  }
  // The grids are owned through raw pointers, so a copy would delete them twice.
  CorrectionGrids(const CorrectionGrids&) = delete;
  CorrectionGrids& operator=(const CorrectionGrids&) = delete;

  bool loaded() const noexcept { return loaded_; }

  bool lookup(int form, double F, double D, double G, double S, CorrectionFactors& out) const noexcept {
    // Neutral values come first, so a failed lookup leaves w0 and invQ at 1 and shapeB at 0.
    out = CorrectionFactors{};
    if (!loaded_) return false;
    switch (form) {
      case 0:
        // This form has no table for shapeB, which stays 0.
        F = clampTo(kF51, F), D = clampTo(kD25, D);
        out.w0 = form0_[0]->value(F, D);
        out.invQ = form0_[1]->value(F, D);
        return true;
      case 1:
        return lookup2(form1_, clampTo(kF51, F), clampTo(kD31, D), out);
      case 2:
        return lookup2(form2_, clampTo(kF26, F), clampTo(kD11, D), out);
      case 3:
        return lookup3(form3_, F, G, D, out);
      case 7:
        return lookup3(form7_, F, G, D, out);
      case 8:
        return lookup3(form8_, F, G, D, out);
      case 4:
      case 5:
      case 6: {
        // Three forms share these tables, although numeratorForm itself returns only 6 of them.
        // The grids take the coordinates as F, G, S, D, unlike this method's own parameters.
        F = clampTo(kF26, F), G = clampTo(kG25, G), S = clampTo(kS13, S), D = clampTo(kD13, D);
        out.w0 = form6_[0]->value(F, G, S, D);
        out.shapeB = form6_[1]->value(F, G, S, D);
        out.invQ = form6_[2]->value(F, G, S, D);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  static void fill(double* axis, const Axis& a) {
    // Multiplying instead of adding up steps keeps rounding errors from growing along the axis.
    for (int i = 0; i < a.count; ++i) axis[i] = a.first + a.step * i;
  }
  // The caller clamps, because forms 1 and 2 use different axes; lookup3 can clamp itself, as its
  // forms share theirs.
  static bool lookup2(Grid2D* const* g, double F, double D, CorrectionFactors& out) noexcept {
    out.w0 = g[0]->value(F, D);
    out.shapeB = g[1]->value(F, D);
    out.invQ = g[2]->value(F, D);
    return true;
  }
  static bool lookup3(Grid3D* const* g, double F, double G, double D, CorrectionFactors& out) noexcept {
    F = clampTo(kF26, F), G = clampTo(kG25, G), D = clampTo(kD11, D);
    out.w0 = g[0]->value(F, G, D);
    out.shapeB = g[1]->value(F, G, D);
    out.invQ = g[2]->value(F, G, D);
    return true;
  }

  double f51_[51], f26_[26], d25_[25], d31_[31], d11_[11], d13_[13], g25_[25], s13_[13];
  double data_[kCorrectionTableValues];
  Grid2D* form0_[2] = {};
  Grid2D* form1_[3] = {};
  Grid2D* form2_[3] = {};
  Grid3D* form3_[3] = {};
  Grid3D* form7_[3] = {};
  Grid3D* form8_[3] = {};
  Grid4D* form6_[3] = {};
  bool loaded_ = false;
};

// The local static is built on the first call, so a lookup during another file's static
// initialisation also finds finished tables.
const CorrectionGrids& correctionGrids() {
  // A static object, not a leaked one: a host that loads and unloads the plug-in library
  // again and again must get the memory back each time.
  static const CorrectionGrids grids;
  return grids;
}

// Built while the library loads, so no design on the audio thread pays for it.
[[maybe_unused]] const CorrectionGrids& kGridsAtLoad = correctionGrids();

}  // namespace

bool correctionLookup(int form, double F, double D, double G, double S, CorrectionFactors& out) noexcept {
  return correctionGrids().lookup(form, F, D, G, S, out);
}

bool correctionTablesLoaded() noexcept { return correctionGrids().loaded(); }

AnalogFilter::AnalogFilter(int order_, int stateOrder_) {
  order = std::clamp(order_, 0, kMaxOrder);
  // Uses the order already clamped above, so a negative stateOrder_ follows the limited value.
  stateOrder = std::clamp(stateOrder_ < 0 ? order : stateOrder_, 0, kMaxOrder);
  // Virtual calls inside a constructor reach this class's versions; overrides in a derived class
  // do not run here.
  allocateCoefficients();
  allocateState();
}

void AnalogFilter::allocateCoefficients() noexcept { clearCoefficients(); }
void AnalogFilter::allocateState() noexcept { clearState(); }

void AnalogFilter::clearCoefficients() noexcept {
  std::fill(std::begin(denominator), std::end(denominator), 0.0);
  std::fill(std::begin(numerator), std::end(numerator), 0.0);
  std::fill(std::begin(digitalDenominator), std::end(digitalDenominator), 0.0);
  std::fill(std::begin(digitalNumerator), std::end(digitalNumerator), 0.0);
}

void AnalogFilter::clearState() noexcept {
  std::fill(std::begin(inputHistory), std::end(inputHistory), 0.0);
  std::fill(std::begin(outputHistory), std::end(outputHistory), 0.0);
}

// Copies only the entries both filters have and returns their number, index 0 included; further
// entries of this filter keep their values.
int AnalogFilter::copyState(const AnalogFilter& other) noexcept {
  const int n = std::min(stateOrder, other.stateOrder) + 1;
  for (int i = 0; i < n; ++i) {
    inputHistory[i] = other.inputHistory[i];
    outputHistory[i] = other.outputHistory[i];
  }
  return n;
}

// in and out may be the same array, since each input is read before its output is written.
void AnalogFilter::processBlock(const double* in, double* out, int count) noexcept {
  for (int i = 0; i < count; ++i) out[i] = processSample(in[i]);
}

// Makes the leading denominator coefficient 1 without changing the response; that coefficient must
// not be zero.
void AnalogFilter::normalize() noexcept {
  const double lead = denominator[order];
  for (int i = 0; i <= order; ++i) {
    numerator[i] /= lead;
    denominator[i] /= lead;
  }
}

// Classifies by which coefficients are exactly zero, so even a tiny leftover counts as present.
// For example {4, 0, 1} is form 3, {0, 3, 0} is form 2, and an all-zero numerator is form 9.
int AnalogFilter::numeratorForm() const noexcept {
  const bool n0 = numerator[0] != 0.0, n1 = numerator[1] != 0.0, n2 = numerator[2] != 0.0;
  if (n2) {
    if (n1) return n0 ? 6 : 8;
    return n0 ? 3 : 0;
  }
  if (n1) return n0 ? 7 : 2;
  return n0 ? 1 : 9;
}

// Divides the gain out of the numerator and returns it; the caller must multiply it back. Forms 0
// and 8 use the high-frequency gain, form 2 a value scaled by the corner frequency, and the others
// the DC gain. With numerator {8, 0, 2} and denominator[0] = 4 the gain is 2, leaving {4, 0, 1}.
double AnalogFilter::numeratorGain() noexcept {
  const int form = numeratorForm();
  double g;
  if (form == 0 || form == 8)
    g = numerator[2];
  else if (form == 2)
    g = numerator[1] / std::sqrt(denominator[0]);
  else if (form >= 9)
    g = 1.0;
  else
    g = numerator[0] / denominator[0];
  for (int i = 0; i <= 2; ++i) numerator[i] /= g;
  return g;
}

// Expects a normalised denominator, since w0 and invQ are read from s^2 + invQ * w0 * s + w0^2.
// The numerator is scaled down only temporarily, so nyquistGain excludes p.gain.
void AnalogFilter::secondOrderParameters(SectionParameters& p, double fs) noexcept {
  const int form = numeratorForm();
  p.gain = numeratorGain();
  p.w0 = std::sqrt(denominator[0]);
  const double wN = kPi * fs;
  const double* n = numerator;
  const double* d = denominator;
  // Real and imaginary parts at s = j * wN, where s^2 turns into -wN^2.
  const double nr = n[0] - n[2] * wN * wN, ni = n[1] * wN;
  const double dr = d[0] - d[2] * wN * wN, di = d[1] * wN;
  p.nyquistGain = std::sqrt((ni * ni + nr * nr) / (di * di + dr * dr));
  p.invQ = d[1] / p.w0;
  switch (form) {
    case 0:
      p.shapeA = 1.0, p.shapeB = 0.0;
      break;
    case 3:
      p.shapeA = std::sqrt(n[2]), p.shapeB = 0.0;
      break;
    case 7:
    case 8:
      p.shapeA = n[1] / p.w0, p.shapeB = 0.0;
      break;
    case 4:
    case 5:
    case 6:
      p.shapeA = std::sqrt(n[2]);
      p.shapeB = n[1] / (std::sqrt(n[2]) * p.w0);
      break;
    default:
      p.shapeA = 0.0, p.shapeB = 0.0;
      break;
  }
  // Undoes the division in numeratorGain.
  for (int i = 0; i <= 2; ++i) numerator[i] *= p.gain;
}

void AnalogFilter::describe(SectionParameters& p, double fs) noexcept {
  normalize();
  secondOrderParameters(p, fs);
}

// w is in rad/s on the analog axis; only coefficients 0 to 2 enter, so this serves sections up to
// second order.
double AnalogFilter::magnitudeAt(double w) const noexcept {
  const double nr = numerator[0] - numerator[2] * w * w, ni = numerator[1] * w;
  const double dr = denominator[0] - denominator[2] * w * w, di = denominator[1] * w;
  return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

void AnalogFilter::scaleNumerator(double k) noexcept {
  for (int i = 0; i <= order; ++i) numerator[i] *= k;
}

void AnalogFilter::matchFirstOrder(double fs) noexcept {
  double num0 = numerator[0], num1 = numerator[1];
  const double den0 = denominator[0], den1 = denominator[1];
  const bool negative = num0 < 0.0;
  if (negative) num0 = -num0;
  // The larger of the high-frequency and DC gains is taken out here and put back through e below.
  const double e = std::max(num1 / den1, num0 / den0);
  num0 /= e;
  num1 /= e;
  const double wN = kPi * fs;
  // Analog magnitude at Nyquist. The bilinear transform maps infinite frequency there, so using g
  // as the new leading coefficient makes the digital response meet it.
  const double g = std::sqrt((num0 * num0 + num1 * wN * num1 * wN) / (den0 * den0 + den1 * wN * den1 * wN));
  // Keeps the zero frequency z finite for a plain low-pass, which then takes the z >= p branch.
  if (std::fabs(num1) < 1e-8) num1 = 1e-8;
  const double z = num0 / num1;
  const double p = den0 / den1;
  const double m = std::max(1.0 - static_cast<double>(0.075f) * p / wN, 0.75);
  double newNum0, newNum1, pole;
  if (z >= 1e-6) {
    newNum1 = g * e;
    if (z >= p) {
      // Lowers the pole as it nears Nyquist: at p = 0.5 * wN, k is 0.935. The same k scales
      // newNum0, so the DC gain is unchanged.
      const double k = std::max(1.0 - static_cast<double>(0.13f) * p / wN, static_cast<double>(0.35f));
      newNum0 = (num0 / den0) * p * k * e;
      pole = k * p;
    } else {
      // Keeps the zero at z and moves the pole so that the DC gain is still num0 / den0 times e.
      newNum0 = z * g * e;
      pole = z * g * den0 / num0;
    }
  } else {
    // A zero at or near DC is placed exactly at DC, and m trims both gain and pole.
    newNum1 = m * g * e;
    newNum0 = 0.0;
    pole = m * g * p;
  }
  numerator[0] = negative ? -newNum0 : newNum0;
  numerator[1] = newNum1;
  denominator[0] = pole;
  denominator[1] = 1.0;
}

void AnalogFilter::matchSecondOrder(double fs) noexcept {
  normalize();
  const int form = numeratorForm();
  if (form == 9) return;
  SectionParameters p;
  secondOrderParameters(p, fs);
  // Logarithmic table coordinate: 0 when w0 is 1/500 of Nyquist, 1 when it is twice Nyquist.
  const double F = std::log(p.w0 * 500.0 / (kPi * fs)) / std::log(1000.0);
  // An invQ of 0.1, 1 and 10 gives 0, 0.5 and 1.
  const double D = std::log(10.0 * p.invQ) / std::log(100.0);
  const bool general = form >= 4 && form <= 6;
  double G = 0.0;
  // shapeA is the square root of numerator[2] here, so the factor 40 yields that coefficient in
  // decibels: 4 gives about 12 dB.
  if (form == 3 || general) G = 40.0 * std::log10(p.shapeA);
  if (form == 7 || form == 8) G = 20.0 * std::log10(p.shapeA);
  // The logarithm needs a magnitude, so the sign is kept aside and put back into numerator[1].
  const double shapeSign = p.shapeB < 0.0 ? -1.0 : 1.0;
  const double S = general ? std::log(10.0 * std::fabs(p.shapeB)) / std::log(100.0) : 0.0;
  CorrectionFactors f;
  if (!correctionLookup(form, F, D, G, S, f)) return;
  const double w0 = p.w0 * f.w0;
  const double invQ = p.invQ * f.invQ;
  const double shapeB = general ? std::fabs(p.shapeB) * f.shapeB : f.shapeB;
  denominator[0] = w0 * w0;
  denominator[1] = invQ * w0;
  denominator[2] = 1.0;
  // With denominator[2] at 1 this ratio becomes the digital gain at Nyquist, equal to the analog
  // magnitude there.
  numerator[2] = p.nyquistGain * p.gain;
  numerator[1] = form == 0 ? 0.0 : std::sqrt(p.nyquistGain) * shapeB * w0 * p.gain * (general ? shapeSign : 1.0);
  const bool constantTerm = form == 1 || form == 3 || general || form == 7;
  // Dividing by denominator[0] gives a DC gain of exactly p.gain; the remaining forms keep their
  // zero at DC.
  numerator[0] = constantTerm ? w0 * w0 * p.gain : 0.0;
}

// Orders other than 1 and 2 pass through uncorrected.
void AnalogFilter::match(double fs) noexcept {
  if (order == 1) matchFirstOrder(fs);
  if (order == 2) matchSecondOrder(fs);
}

// Substitutes s = K (1 - z^-1) / (1 + z^-1) and clears the fractions. For order 1 the denominator
// becomes {den[0] + K * den[1], den[0] - K * den[1]}. The outputs must not overlap the inputs,
// which are read again for every k.
void AnalogFilter::bilinearTransform(double fs, const double* den, const double* num, double* denZ, double* numZ,
                                     int order, bool normalise) noexcept {
  order = std::clamp(order, 0, kMaxOrder);
  const double K = 2.0 * fs;
  // basis[i]: coefficients of K^i (1 - z^-1)^i (1 + z^-1)^(N - i) in powers of z^-1.
  double basis[kMaxOrder + 1][kMaxOrder + 1] = {};
  for (int i = 0; i <= order; ++i) {
    double poly[kMaxOrder + 1] = {1.0};
    int len = 1;
    for (int f = 0; f < order; ++f) {
      const double sign = f < i ? -1.0 : 1.0;  // (1 - z^-1) for the first i factors
      // Runs downward so that poly[k - 1] still holds its value from before this factor.
      for (int k = len; k >= 1; --k) poly[k] += sign * poly[k - 1];
      ++len;
    }
    const double ki = std::pow(K, i);
    for (int k = 0; k <= order; ++k) basis[i][k] = poly[k] * ki;
  }
  for (int k = 0; k <= order; ++k) {
    double d = 0.0, n = 0.0;
    for (int i = 0; i <= order; ++i) {
      d += den[i] * basis[i][k];
      n += num[i] * basis[i][k];
    }
    denZ[k] = d;
    numZ[k] = n;
  }
  if (normalise) normalizeDigital(denZ, numZ, order);
}

void AnalogFilter::normalizeDigital(double* denZ, double* numZ, int order) noexcept {
  const double d0 = denZ[0];
  for (int k = 0; k <= order; ++k) {
    denZ[k] /= d0;
    numZ[k] /= d0;
  }
}

// Leaves the sample histories alone, so a running filter can be redesigned without clearing its
// state. An order_ above the filter's own order is cut to it.
void AnalogFilter::designDigital(double fs, int order_, bool correct) noexcept {
  if (correct) match(fs);
  bilinearTransform(fs, denominator, numerator, digitalDenominator, digitalNumerator, std::min(order_, order), true);
}

double AnalogBiquad::processSample(double x) noexcept {
  const double* b = digitalNumerator;
  const double* a = digitalDenominator;
  // a[0] is taken as 1, which the normalisation in designDigital provides. History index 1 is the
  // newest sample and index 0 is unused.
  const double y = b[0] * x + b[1] * inputHistory[1] + b[2] * inputHistory[2] - a[1] * outputHistory[1] -
                   a[2] * outputHistory[2];
  // The older entry moves first; the other way round, both would hold x.
  inputHistory[2] = inputHistory[1];
  inputHistory[1] = x;
  outputHistory[2] = outputHistory[1];
  outputHistory[1] = y;
  return y;
}
