#pragma once
// First-order (OnePole) and second-order (Biquad) filter sections, each one template on
// the sample type: float for the audio path, double (OnePoleD, BiquadD) for paths that
// need the extra headroom. Designs map analog prototypes H(s) to z by the bilinear
// transform with K = 2 fs and no prewarping (angular frequency = Hz x 6.2831855); the
// float designs compute in double and store floats. The double sections carry only the
// designs their callers use. Feedback coefficients carry the sign they are added with:
//   y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2.

#include "dsp/frame.h"

struct Polynomial;

// An analog first-order prototype (num1 s + num0) / (den1 s + den0).
struct FirstOrderPrototype {
  float num1;
  float num0;
  float den1;
  float den0;
};

// Five section coefficients in storage order.
struct BiquadCoefficients {
  float b0;
  float b1;
  float b2;
  float a1;
  float a2;
};

// The frequency whose unwarped bilinear image lands at hz.
float prewarpHz(float hz, float fs);

// The frame loops of a section with tick(): in place, out of place, and for the double
// sections from and to float frames.
template <class Section, class T>
struct SectionFrames {
  void processInPlace(T* frame) noexcept {
    for (int i = 0; i < kFrameSize; ++i) frame[i] = self().tick(frame[i]);
  }
  void process(T* out, const T* in) noexcept {
    for (int i = 0; i < kFrameSize; ++i) out[i] = self().tick(in[i]);
  }
  void processFromFloat(T* out, const float* in) noexcept {
    for (int i = 0; i < kFrameSize; ++i) out[i] = self().tick(in[i]);
  }
  void processToFloat(float* out, const T* in) noexcept {
    for (int i = 0; i < kFrameSize; ++i) out[i] = static_cast<float>(self().tick(in[i]));
  }
  AlignedBlock16& processInPlace(AlignedBlock16& frame) noexcept {
    processInPlace(frame.data);
    return frame;
  }
  AlignedBlock16& process(AlignedBlock16& out, const AlignedBlock16& in) noexcept {
    process(out.data, in.data);
    return out;
  }
  AlignedBlock16& processToFloat(AlignedBlock16& out, const T* in) noexcept {
    processToFloat(out.data, in);
    return out;
  }
  void processFromFloat(T* out, const AlignedBlock16& in) noexcept { processFromFloat(out, in.data); }

 private:
  Section& self() noexcept { return static_cast<Section&>(*this); }
};

template <class T>
struct OnePoleOf : SectionFrames<OnePoleOf<T>, T> {
  float sampleRate = 44100.0f;
  T x1 = 0;
  T y1 = 0;
  T b0 = 1;
  T b1 = 0;
  T a1 = 0;

  T tick(T x) noexcept {
    const T y = b0 * x + b1 * x1 + a1 * y1;
    x1 = x;
    y1 = y;
    return y;
  }

  void setIdentity() noexcept {
    b0 = 1;
    b1 = a1 = 0;
  }
  void clearState() noexcept { x1 = y1 = 0; }
  T magnitudeAt(T hz) const noexcept;
  // Bilinear transform of (num1 s + num0) / (den1 s + den0); den1 = 0 gives identity.
  void setAnalog(T num1, T num0, T den1, T den0) noexcept;
  // Warping-corrected first-order design (in double the Nyquist magnitude is kept
  // unnormalised).
  void setAnalogMatched(T num1, T num0, T den1, T den0) noexcept;

  // Float designs.
  void applyGainDb(float dB) noexcept;
  void copyCoefficients(const OnePoleOf& other) noexcept;
  // w / (s + w)
  void setLowpass(float hz) noexcept;
  // s / (s + w)
  void setHighpass(float hz) noexcept;
  // w / (s + w) corrected so the Nyquist magnitude stays the analog one.
  void setLowpassMatched(float hz) noexcept;
  // (gain s + w) / (s + w): DC 1, high frequencies `gain`.
  void setHighShelf(float hz, float gain) noexcept;
  // DC `gain`, high frequencies 1.
  void setLowShelf(float hz, float gain) noexcept;
  // (sqrt(g) s + w) / (s + sqrt(g) w): DC 1/sqrt(g), high frequencies sqrt(g).
  void setCenteredShelf(float hz, float gain) noexcept;
  // The warping-corrected prototype (den1 of the result is 1), for this section's rate.
  FirstOrderPrototype designMatched(float num1, float num0, float den1, float den0) const noexcept;
};

using OnePole = OnePoleOf<float>;
using OnePoleD = OnePoleOf<double>;

template <class T>
struct BiquadOf : SectionFrames<BiquadOf<T>, T> {
  T x1 = 0;
  T x2 = 0;
  T y1 = 0;
  T y2 = 0;
  T b0 = 1;
  T b1 = 0;
  T b2 = 0;
  T a1 = 0;
  T a2 = 0;
  T sampleRate = 44100;

  T tick(T x) noexcept {
    const T y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  // For sections made by setBandpass: y = b0 (x - x2) + a1 y1 + a2 y2.
  void processBandpassInPlace(T* frame) noexcept {
    for (int i = 0; i < kFrameSize; ++i) {
      const T x = frame[i];
      const T y = b0 * (x - x2) + a1 * y1 + a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      frame[i] = y;
    }
  }
  AlignedBlock16& processBandpassInPlace(AlignedBlock16& frame) noexcept {
    processBandpassInPlace(frame.data);
    return frame;
  }

  void setIdentity() noexcept {
    b0 = 1;
    b1 = b2 = a1 = a2 = 0;
  }
  void clearState() noexcept { x1 = x2 = y1 = y2 = 0; }
  T magnitudeAt(T hz) const noexcept;
  // Bilinear transform of (num2 s^2 + num1 s + num0) / (den2 s^2 + den1 s + den0).
  void setAnalog(T num2, T num1, T num0, T den2, T den1, T den0) noexcept;
  // The product of (p1 s + p0)/(q1 s + q0) and (r1 s + r0)/(t1 s + t0), each first-order
  // part warping-corrected.
  void setFromTwoMatched(T p1, T p0, T q1, T q0, T r1, T r0, T t1, T t0) noexcept;
  // Real-root factoring into two matched first-order parts; plain bilinear otherwise.
  void setAnalogFactored(T num2, T num1, T num0, T den2, T den1, T den0) noexcept;

  // Float designs.
  void applyGainDb(float dB) noexcept;
  void copyCoefficients(const BiquadOf& other) noexcept;
  static void copyCoefficientsToPair(BiquadOf* pair, const BiquadOf& other) noexcept;
  void setCoefficients(const BiquadCoefficients& c) noexcept;
  // w^2 / (s^2 + damping w s + w^2)
  void setLowpass(float hz, float damping) noexcept;
  // s^2 / (s^2 + damping w s + w^2)
  void setHighpass(float hz, float damping) noexcept;
  // damping w s / (s^2 + damping w s + w^2), unity gain at w
  void setBandpass(float hz, float damping) noexcept;
  // (s^2 + w^2) / (s^2 + width w s + w^2)
  void setNotch(float hz, float width) noexcept;
  // wh s / ((s + wl)(s + wh)) with only the upper corner prewarped.
  void setBandpassCorners(float lowHz, float highHz) noexcept;
  // (s^2 + G (w/q) s + w^2) / (s^2 + (w/q) s + w^2) for any sign of dB.
  void setPeakBoost(float dB, float hz, float q) noexcept;
  // Boost as above; a cut is the exact inverse of the boost of opposite gain.
  void setPeak(float dB, float hz, float q) noexcept;
  void setLowShelf(float dB, float hz, float q1, float q2) noexcept;
  void setHighShelf(float dB, float hz, float q1, float q2) noexcept;
  void setTilt(float dB, float hz, float q1, float q2) noexcept;
  // Low shelf with DC gain lowGain times high shelf with HF gain highGain, one section.
  void setTwoCornerShelf(float lowHz, float lowGain, float highHz, float highGain) noexcept;
  // Digital peaking section with prescribed Nyquist gain (Orfanidis), reference gain 1.
  void setPeakDirect(float dB, float hz, float q) noexcept;
  void setFirstOrder(float num1, float num0, float den1, float den0) noexcept;
  // Product of (p1 s + p0)/(q1 s + q0) and (r1 s + r0)/(t1 s + t0).
  void setFromTwoFirstOrder(float p1, float p0, float q1, float q0, float r1, float r0, float t1,
                            float t0) noexcept;

  // Defined with the tone-stack designs.
  void setAnalogMatched(float fs, float N2, float N1, float N0, float D2, float D1, float D0);
  void setFromPolynomials(OnePoleOf<float>& op, const Polynomial& num, const Polynomial& den, bool matched);
};

using Biquad = BiquadOf<float>;
using BiquadD = BiquadOf<double>;

template <>
void Biquad::setAnalogMatched(float fs, float N2, float N1, float N0, float D2, float D1, float D0);
