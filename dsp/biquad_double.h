#pragma once
// Double-precision mirrors of the main first- and second-order designs (coefficients and
// state in double), for paths that need the extra headroom.

#include "dsp/frame.h"

struct OnePoleD {
  float sampleRate = 44100.0f;
  double x1 = 0.0;
  double y1 = 0.0;
  double b0 = 1.0;
  double b1 = 0.0;
  double a1 = 0.0;

  double tick(double x) noexcept {
    const double y = b0 * x + b1 * x1 + a1 * y1;
    x1 = x;
    y1 = y;
    return y;
  }
  void processInPlace(double* frame) noexcept;
  void processFromFloat(double* out, const float* in) noexcept;
  void processToFloat(float* out, const double* in) noexcept;
  AlignedBlock16& processToFloat(AlignedBlock16& out, const double* in) noexcept {
    processToFloat(out.data, in);
    return out;
  }
  void processFromFloat(double* out, const AlignedBlock16& in) noexcept { processFromFloat(out, in.data); }

  void setIdentity() noexcept {
    b0 = 1.0;
    b1 = a1 = 0.0;
  }
  // Bilinear transform (K = 2 fs) of (num1 s + num0)/(den1 s + den0); den1 = 0 gives identity.
  void setAnalog(double num1, double num0, double den1, double den0) noexcept;
  // Warping-corrected first-order design (the Nyquist magnitude is kept unnormalised).
  void setAnalogMatched(double num1, double num0, double den1, double den0) noexcept;
  double magnitudeAt(double hz) const noexcept;
};

struct BiquadD {
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double sampleRate = 44100.0;

  double tick(double x) noexcept {
    const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  void processInPlace(double* frame) noexcept;
  void processFromFloat(double* out, const float* in) noexcept;
  void processToFloat(float* out, const double* in) noexcept;
  AlignedBlock16& processToFloat(AlignedBlock16& out, const double* in) noexcept {
    processToFloat(out.data, in);
    return out;
  }
  void processFromFloat(double* out, const AlignedBlock16& in) noexcept { processFromFloat(out, in.data); }

  void setIdentity() noexcept {
    b0 = 1.0;
    b1 = b2 = a1 = a2 = 0.0;
  }
  void setAnalog(double num2, double num1, double num0, double den2, double den1, double den0) noexcept;
  void setFromTwoMatched(double p1, double p0, double q1, double q0, double r1, double r0, double t1,
                         double t0) noexcept;
  // Real-root factoring into two matched first-order parts; with complex roots the plain
  // bilinear transform, as in the single-precision section.
  void setAnalogFactored(double num2, double num1, double num0, double den2, double den1,
                         double den0) noexcept;
  double magnitudeAt(double hz) const noexcept;
};
