#pragma once
// Analog prototypes H(s) = N(s)/D(s) of order 1 to 5 mapped to digital sections by the
// bilinear transform (K = 2 fs, no prewarping), optionally after a matched correction
// that makes the digital magnitude follow the analog one up to Nyquist. Second-order
// sections are corrected through the fitted correction grids. Double precision;
// polynomials in ascending powers. Fixed-size storage: designs never allocate.

#include <cstdint>

// Second-order description used by the correction.
struct SectionParameters {
  double gain = 0.0;  // numerator scale removed before the correction
  double shapeA = 0.0;
  double shapeB = 0.0;
  double invQ = 0.0;  // den1 / w0
  double w0 = 0.0;    // sqrt(den0), rad/s
  double nyquistGain = 0.0;
};

class AnalogFilter {
 public:
  static constexpr int kMaxOrder = 5;

  // stateOrder < 0 means order; both are clamped to 0 .. kMaxOrder.
  AnalogFilter(int order, int stateOrder);
  virtual ~AnalogFilter() = default;

  virtual void allocateCoefficients() noexcept;  // storage is fixed: clears
  virtual void allocateState() noexcept;
  virtual void clearCoefficients() noexcept;
  virtual void clearState() noexcept;
  virtual int copyState(const AnalogFilter& other) noexcept;
  virtual void processBlock(const double* in, double* out, int count) noexcept;
  virtual double processSample(double x) noexcept = 0;

  void normalize() noexcept;
  int numeratorForm() const noexcept;
  double numeratorGain() noexcept;
  void secondOrderParameters(SectionParameters& p, double fs) noexcept;
  void describe(SectionParameters& p, double fs) noexcept;
  double magnitudeAt(double w) const noexcept;
  void scaleNumerator(double k) noexcept;
  void matchFirstOrder(double fs) noexcept;
  void matchSecondOrder(double fs) noexcept;
  void match(double fs) noexcept;
  void designDigital(double fs, int order, bool correct) noexcept;

  static void bilinearTransform(double fs, const double* den, const double* num, double* denZ, double* numZ,
                                int order, bool normalise) noexcept;
  static void normalizeDigital(double* denZ, double* numZ, int order) noexcept;

  int order = 0;
  int stateOrder = 0;
  double denominator[kMaxOrder + 1] = {};
  double numerator[kMaxOrder + 1] = {};
  double digitalDenominator[kMaxOrder + 1] = {};
  double digitalNumerator[kMaxOrder + 1] = {};
  double inputHistory[kMaxOrder + 1] = {};
  double outputHistory[kMaxOrder + 1] = {};
};

// Second-order section: direct form I on the digital coefficients (a0 = 1).
class AnalogBiquad : public AnalogFilter {
 public:
  AnalogBiquad() : AnalogFilter(2, 2) {}
  double processSample(double x) noexcept override;
};

// The correction grids' lookup, exposed for tests and tools: the factors that
// matchSecondOrder applies for a numerator form at coordinates F, D and, by form, G
// and S (clamped to the tables). Returns false for form 9 (no correction).
struct CorrectionFactors {
  double w0 = 1.0;
  double shapeB = 0.0;  // value (forms 1, 2, 3, 7, 8) or factor (4 to 6)
  double invQ = 1.0;
};
bool correctionLookup(int form, double F, double D, double G, double S, CorrectionFactors& out) noexcept;
// True when the embedded tables were found complete at start-up.
bool correctionTablesLoaded() noexcept;
