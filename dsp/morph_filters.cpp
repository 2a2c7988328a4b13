/*
 * Morphs filter coefficients and gains between two settings, and runs a low-pass whose corner
 * depends on the signal's direction. In the morph classes prepare() turns the settings into start
 * values and log ratios, then setMorph() evaluates start * exp(x * ratio) and copies the result to
 * the targets and listeners. The dirty flag links the two stages, so edit settings through
 * setting() before the next setMorph(). A second-order morph whose roots are real in both settings
 * is split into two first-order morphs. AsymmetricLowpass designs its sections on parameter
 * changes, and process() picks one of them per sample.
 */
#include "dsp/morph_filters.h"

#include <algorithm>
#include <cmath>

namespace {

// Bilinear-warped angle of a first-order zero or pole term in (-1, 1).
double angleOf(double t, double limit) noexcept {
  // The clamp keeps the quotient positive and finite, so the angle stays strictly between 0 and
  // pi/2 and prepare() can divide angles and take logarithms. The inverse is t = (tan(angle) - 1)
  // / (tan(angle) + 1).
  t = std::clamp(t, -limit, limit);
  return std::atan((1.0 + t) / (1.0 - t));
}

template <typename T>
T flushSmall(T v) noexcept {
  return std::fabs(v) < static_cast<T>(1e-7) ? static_cast<T>(0) : v;
}

// A ratio that the morph can take the logarithm of.
bool morphable(double a, double b) noexcept { return a > 0.0 && b > 0.0 && std::isfinite(b / a); }

}  // namespace

void FirstOrderListener::push(int lane, const OnePole& c) const noexcept {
  if (onePoleCascade != nullptr) onePoleCascade->setStage(lane, c);
  if (biquadCascade != nullptr) biquadCascade->setStageFirstOrder(lane, c);
}

FirstOrderMorph::FirstOrderMorph() { prepare(settingA, settingB); dirty = 1; }

void FirstOrderMorph::setTargets(OnePole* t1, OnePole* t2, int l, FirstOrderListener l1,
                                 FirstOrderListener l2) noexcept {
  target1 = t1, target2 = t2, lane = l, listener1 = l1, listener2 = l2;
}

void FirstOrderMorph::prepare(const OnePole& A, const OnePole& B) noexcept {
  preparedA = A, preparedB = B;
  double gA = A.b0, gB = B.b0;
  useA = !morphable(gA, gB);
  if (useA) return;  // b0 <= 0: the logarithmic gain path has no meaning
  double qA = static_cast<double>(A.b1) / A.b0, qB = static_cast<double>(B.b1) / B.b0;
  double pA = -static_cast<double>(A.a1), pB = -static_cast<double>(B.a1);
  // A setting with a1 = 0 counts as flat: unity gain, with its zero placed on the other setting's
  // pole so that they cancel. The morph then moves the two apart from there.
  if (A.a1 == 0.0f) {
    gA = 1.0, qA = pA = -static_cast<double>(B.a1);  // flat at B's pole
  } else if (B.a1 == 0.0f) {
    gB = 1.0, qB = pB = -static_cast<double>(A.a1);
  }
  // The clamp in angleOf() would pull a zero at DC slightly off it, so this case is remembered and
  // b1 is set to exactly -b0.
  dcZero = A.b1 == -A.b0 && B.b1 == -B.b0;
  zeroAngleA = angleOf(qA, 0.997);
  zeroRatio = std::log(angleOf(qB, 0.997) / zeroAngleA);
  poleAngleA = angleOf(pA, 0.997);
  poleRatio = std::log(angleOf(pB, 0.997) / poleAngleA);
  gainA = gA;
  gainRatio = std::log(gB / gA);
}

OnePole FirstOrderMorph::coefficientsAt(float x) const noexcept {
  OnePole out;
  if (x == 0.0f || (useA && x != 1.0f)) {
    out.b0 = preparedA.b0, out.b1 = preparedA.b1, out.a1 = preparedA.a1;
    return out;
  }
  if (x == 1.0f) {
    out.b0 = preparedB.b0, out.b1 = preparedB.b1, out.a1 = preparedB.a1;
    return out;
  }
  const double b0 = gainA * std::exp(x * gainRatio);
  const double e = std::tan(zeroAngleA * std::exp(x * zeroRatio));
  const double b1 = dcZero ? -b0 : b0 * (e - 1.0) / (e + 1.0);
  // For example, a1 = 0.9 in A and 0.5 in B give angles 0.0526 and 0.3217; x = 0.5 uses their
  // geometric mean 0.130, and a1 becomes about 0.769.
  const double h = std::tan(poleAngleA * std::exp(x * poleRatio));
  const double a1 = (1.0 - h) / (1.0 + h);
  out.b0 = flushSmall(static_cast<float>(b0));
  out.b1 = flushSmall(static_cast<float>(b1));
  out.a1 = flushSmall(static_cast<float>(a1));
  return out;
}

// Positions are evaluated from the prepared copies, so a direct write to settingA or settingB has
// no effect until dirty is set. Targets receive coefficients only; their running state is kept.
void FirstOrderMorph::setMorph(float x) noexcept {
  if (dirty) {
    prepare(settingA, settingB);
    dirty = 0;
  }
  const OnePole c = coefficientsAt(x);
  for (OnePole* t : {target1, target2})
    if (t != nullptr) t->b0 = c.b0, t->b1 = c.b1, t->a1 = c.a1;
  listener1.push(lane, c);
  listener2.push(lane, c);
}

// Starts clean, unlike FirstOrderMorph, so setMorphIfDirty() pushes nothing until a setting has
// been requested.
SecondOrderMorph::SecondOrderMorph() {
  prepare(settingA, settingB);
  dirty = 0;
}

void SecondOrderMorph::setTargets(Biquad* t1, Biquad* t2, int l, BiquadCascade4* l1, BiquadCascade4* l2) noexcept {
  target1 = t1, target2 = t2, lane = l, listener1 = l1, listener2 = l2;
}

void SecondOrderMorph::prepare(const Biquad& A, const Biquad& B) noexcept {
  preparedA = A, preparedB = B;
  useA = !morphable(A.b0, B.b0);
  factored = 0;
  if (useA) return;
  const Biquad* s[2] = {&A, &B};
  float dz[2], dp[2];
  for (int i = 0; i < 2; ++i) {
    const float q = s[i]->b1 / s[i]->b0;
    dz[i] = q * q - 4.0f * s[i]->b2 / s[i]->b0;
    // The feedback terms are added, so the denominator is 1 - a1 z^-1 - a2 z^-2 and its
    // discriminant has +4 a2.
    dp[i] = s[i]->a1 * s[i]->a1 + 4.0f * s[i]->a2;
  }
  // Splitting needs real zeros and real poles in both settings; a single complex pair sends both
  // settings down the path below.
  if (dz[0] >= 0.0f && dz[1] >= 0.0f && dp[0] >= 0.0f && dp[1] >= 0.0f) {
    OnePole parts[2][2];  // [part][setting]
    for (int i = 0; i < 2; ++i) {
      // Part 0 takes the lower zero and the lower pole, part 1 the upper ones, so roots of the
      // same rank morph into each other. With a1 = 1.2 and a2 = -0.35, rp is 0.2 and the poles are
      // 0.5 and 0.7. The whole gain b0 goes into part 0.
      const float q = s[i]->b1 / s[i]->b0, rz = std::sqrt(dz[i]), rp = std::sqrt(dp[i]);
      parts[0][i].b0 = s[i]->b0;
      parts[0][i].b1 = (q + rz) / 2.0f * s[i]->b0;
      parts[0][i].a1 = (s[i]->a1 - rp) / 2.0f;
      parts[1][i].b0 = 1.0f;
      parts[1][i].b1 = (q - rz) / 2.0f;
      parts[1][i].a1 = (s[i]->a1 + rp) / 2.0f;
    }
    firstPart.setting(0) = parts[0][0];
    firstPart.setting(1) = parts[0][1];
    secondPart.setting(0) = parts[1][0];
    secondPart.setting(1) = parts[1][1];
    factored = 1;
    return;
  }
  // Each polynomial is described by the signed root of its last coefficient, as an angle, and by a
  // quarter of its value at DC. Both stay positive, as the logarithms require: the floor of 1e-5
  // covers a numerator that sums to zero.
  float zAngle[2], dc[2], pAngle[2], denDc[2];
  for (int i = 0; i < 2; ++i) {
    const float ratio2 = s[i]->b2 / s[i]->b0;
    const float r = (ratio2 >= 0.0f ? 1.0f : -1.0f) * std::sqrt(std::fabs(ratio2));
    zAngle[i] = static_cast<float>(angleOf(r, 0.999));
    dc[i] = std::max((1.0f + s[i]->b1 / s[i]->b0 + ratio2) / 4.0f, 1e-5f);
    const float rp = (-s[i]->a2 >= 0.0f ? 1.0f : -1.0f) * std::sqrt(std::fabs(s[i]->a2));
    pAngle[i] = static_cast<float>(angleOf(rp, 0.999));
    denDc[i] = std::max((1.0f - s[i]->a1 - s[i]->a2) / 4.0f, 1e-5f);
  }
  zeroAngleA = zAngle[0], zeroRatio = std::log(zAngle[1] / zAngle[0]);
  dcSumA = dc[0], dcSumRatio = std::log(dc[1] / dc[0]);
  poleAngleA = pAngle[0], poleRatio = std::log(pAngle[1] / pAngle[0]);
  denDcSumA = denDc[0], denDcSumRatio = std::log(denDc[1] / denDc[0]);
  gainA = A.b0, gainRatio = std::log(B.b0 / A.b0);
}

BiquadCoefficients SecondOrderMorph::coefficientsAt(float x) noexcept {
  // The end positions give the settings exactly, also when the parts are factored.
  const auto of = [](const Biquad& b) { return BiquadCoefficients{b.b0, b.b1, b.b2, b.a1, b.a2}; };
  if (x == 0.0f || (useA && x != 1.0f)) return of(preparedA);
  if (x == 1.0f) return of(preparedB);
  BiquadCoefficients c;
  if (factored) {
    OnePole p, q;
    // The parts deliver their results through target pointers, so these are set to the locals on
    // each call before setMorph().
    firstPart.setTargets(&p, nullptr, 0, nullptr, nullptr);
    secondPart.setTargets(&q, nullptr, 0, nullptr, nullptr);
    firstPart.setMorph(x);
    secondPart.setMorph(x);
    c = {p.b0 * q.b0, p.b0 * q.b1 + p.b1 * q.b0, p.b1 * q.b1, p.a1 + q.a1, -p.a1 * q.a1};
  } else {
    const float b0 = gainA * std::exp(x * gainRatio);
    const float t = std::tan(zeroAngleA * std::exp(x * zeroRatio));
    const float r = (t - 1.0f) / (t + 1.0f);
    const float b2 = (r >= 0.0f ? 1.0f : -1.0f) * b0 * r * r;
    const float E = dcSumA * std::exp(x * dcSumRatio);
    // Inverts the DC sum from prepare(): 4 E = 1 + b1/b0 + b2/b0. The denominator's a1 is
    // recovered from Ed likewise.
    const float b1 = (4.0f * E - 1.0f) * b0 - b2;
    const float tp = std::tan(poleAngleA * std::exp(x * poleRatio));
    const float rp = (tp - 1.0f) / (tp + 1.0f);
    const float a2 = -(rp >= 0.0f ? 1.0f : -1.0f) * rp * rp;
    const float Ed = denDcSumA * std::exp(x * denDcSumRatio);
    c = {b0, b1, b2, 1.0f - 4.0f * Ed - a2, a2};
  }
  return {flushSmall(c.b0), flushSmall(c.b1), flushSmall(c.b2), flushSmall(c.a1), flushSmall(c.a2)};
}

void SecondOrderMorph::setMorph(float x) noexcept {
  if (dirty) {
    prepare(settingA, settingB);
    dirty = 0;
  }
  const BiquadCoefficients c = coefficientsAt(x);
  for (Biquad* t : {target1, target2})
    if (t != nullptr) t->setCoefficients(c);
  Biquad section;
  section.setCoefficients(c);
  for (BiquadCascade4* l : {listener1, listener2})
    if (l != nullptr) l->setStage(lane, section);
}

void GainBlend::setBlend(float x) noexcept {
  blend = x;
  // Levels of 0 and -2 (0 dB and -40 dB) give 0.1 at x = 0.5.
  output = std::pow(10.0f, (1.0f - x) * levelA + x * levelB);
}

// The floor keeps the logarithm finite for a gain of zero.
void GainBlend::setLevelLinear(int which, float gain) noexcept {
  (which == 0 ? levelA : levelB) = std::log10(std::max(gain, 1e-4f));
  setBlend(blend);
}

void GainBlend::setLevelDb(int which, float dB) noexcept {
  (which == 0 ? levelA : levelB) = dB * 0.05f;
  setBlend(blend);
}

// Both corners start above the 20 kHz limit, so the filter is bypassed until one is lowered.
AsymmetricLowpass::AsymmetricLowpass() : logCornerA(std::log10(30000.0f)), logCornerB(std::log10(30000.0f)) {}

void AsymmetricLowpass::reset(int c) noexcept {
  if (c < 0 || c > 1) return;
  channel[c].previousInput = channel[c].previousOutput = 0.0f;
}

void AsymmetricLowpass::setFormat(float fs, int channelCount) noexcept {
  channels = channelCount;
  for (Channel& c : channel) c.rising.sampleRate = c.falling.sampleRate = fs;
  setMorph(morph);
}

// hz must be above zero, since its logarithm is stored.
void AsymmetricLowpass::setCorner(int which, float hz) noexcept {
  (which == 0 ? logCornerA : logCornerB) = std::log10(hz);
  setMorph(morph);
}

void AsymmetricLowpass::setMorph(float x) noexcept {
  morph = x;
  // Corners of 1 kHz and 4 kHz give 2 kHz at x = 0.5, with 12 kHz for the falling section.
  const float corner = std::pow(10.0f, (1.0f - x) * logCornerA + x * logCornerB);
  bypass = corner >= 20000.0f ? 1 : 0;
  for (Channel& c : channel) {
    if (bypass) {
      c.rising.setIdentity();
      c.falling.setIdentity();
    } else {
      c.rising.setLowpassMatched(corner);
      c.falling.setLowpassMatched(6.0f * corner);
    }
  }
}

void AsymmetricLowpass::process(float* ch0, float* ch1) noexcept {
  if (bypass) return;
  float* data[2] = {ch0, ch1};
  const int n = channels > 1 ? 2 : 1;
  for (int k = 0; k < n; ++k) {
    Channel& c = channel[k];
    float* x = data[k];
    if (x == nullptr) continue;
    for (int i = 0; i < 16; ++i) {
      // Both sections share one input and output history, so switching between them mid-signal
      // continues from the last output. An input equal to that output counts as rising.
      const OnePole& f = x[i] >= c.previousOutput ? c.rising : c.falling;
      const float y = f.b0 * x[i] + f.b1 * c.previousInput + f.a1 * c.previousOutput;
      // The input must be saved before the in-place write below replaces it.
      c.previousInput = x[i];
      c.previousOutput = y;
      x[i] = y;
    }
  }
}
