#include "effects/amp_drive/drive_pedal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/denormal_guard.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_support.h"

const DspParamDesc DrivePedalEffect::kThreeRows[] = {{kScaleLinear, 0, 10, 5, "Drive", nullptr},
                                                      {kScaleLinear, 0, 10, 5, "Tone", nullptr},
                                                      {kScaleLinear, 0, 10, 5, "Level", nullptr}};
static_assert(dspRowCountIs(DrivePedalEffect::kThreeRows, DrivePedalEffect::kThreeRowCount));
const DspParamDesc DrivePedalEffect::kFiveRows[] = {
    {kScaleLinear, 0, 10, 5, "Drive", nullptr}, {kScaleLinear, 0, 10, 5, "Low", nullptr},
    {kScaleLinear, 0, 10, 8, "Level", nullptr}, {kScaleLinear, 0, 10, 5, "High", nullptr},
    {kScaleLinear, 0, 10, 5, "Mid", nullptr}};
static_assert(dspRowCountIs(DrivePedalEffect::kFiveRows, DrivePedalEffect::kRowCount));
const DspParamDesc DrivePedalEffect::kSustainRows[] = {{kScaleLinear, 0, 10, 5, "Sustain", nullptr},
                                                        {kScaleLinear, 0, 10, 5, "Mellow-Brite", nullptr},
                                                        {kScaleLinear, 0, 10, 5, "Volume", nullptr},
                                                        {kScaleChoice, 0, 1, 0, "Octave/Sustain", nullptr}};
static_assert(dspRowCountIs(DrivePedalEffect::kSustainRows, DrivePedalEffect::kSustainRowCount));

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr float kOctaveHighpassHz = 130.0f;
constexpr float kBiasThreshold = 0.07f;  // the clipped side starts charging above this
// Output-level multipliers per model (the circuits' make-up gains).
constexpr float kLevelMultiplier[DrivePedalEffect::kModels] = {1.0f, 1.0f, 0.3f, 0.4f, 0.2f, 0.2f, 0.4f,
                                                               0.6f, 0.8f, 0.6f, 1.0f, 0.6f, 0.3f, 0.6802721f};

inline float dB(float v) { return std::pow(10.0f, v / 20.0f); }
inline float t15(float x) { return amp::log15(x); }
inline float t70(float x) { return amp::log70(x); }
}  // namespace

// The latency: three 4-stage cascades (3 samples each) and the 2x clipper path.
DrivePedalEffect::DrivePedalEffect(int m) : DspTableEffect({.group = 1, .latency = 12}), model(m) {
  descriptor.params = reportedTable();
  descriptor.rows = reportedRows();
  setSampleRate(44100.0f, 1, -1);
}

const DspParamDesc* DrivePedalEffect::reportedTable() const {
  if (model == 7) return kSustainRows;
  if (model == 4 || model == 5 || model == 12) return kFiveRows;
  return kThreeRows;
}

int32_t DrivePedalEffect::reportedRows() const {
  if (model == 7 || model == 5) return 4;
  if (model == 4 || model == 12) return 5;
  return 3;
}

void DrivePedalEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    preFilter[ch].reset();
    toneFilter[ch].reset();
    eqFilter[ch].reset();
    inputHighpass[ch].clearState();
    std::memset(upHistory[ch], 0, sizeof(upHistory[ch]));
    decimators[ch].reset();
    biasState[ch] = 0.0f;
  }
}

void DrivePedalEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  designOnePole.sampleRate = fs;
  designBiquad.sampleRate = fs;
  for (auto& hp : inputHighpass) hp.sampleRate = fs;
  inputHighpass[0].setHighpass(kOctaveHighpassHz);
  inputHighpass[1].copyCoefficients(inputHighpass[0]);
  oversample = fs <= kOversampleLimit;
  biasCharge = 1.0f - std::pow(0.01f, 1.0f / (fs * 0.004224f));
  biasHold = std::pow(0.01f, 1.0f / (fs * 0.01f));
  configureModel();
  setDrive(values[0]);
  setTone(values[1]);
  setLevel(values[2]);
  setControl3(values[3]);
  setControl4(values[4]);
}

void DrivePedalEffect::copyToChannel1() noexcept {
  // Coefficients only: channel 1 keeps its own state.
  std::memcpy(&preFilter[1].b0, &preFilter[0].b0, sizeof(BiquadCascade4::Lanes) * 5);
  std::memcpy(&toneFilter[1].b0, &toneFilter[0].b0, sizeof(BiquadCascade4::Lanes) * 5);
  std::memcpy(&eqFilter[1].b0, &eqFilter[0].b0, sizeof(BiquadCascade4::Lanes) * 5);
}

void DrivePedalEffect::analog2(BiquadCascade4* c, int stage, double n2, double n1, double n0, double d2, double d1,
                               double d0) noexcept {
  amp::setAnalogScaled(designBiquad, n2, n1, n0, d2, d1, d0);
  loadSecondOrder(c, stage);
}

void DrivePedalEffect::configureModel() noexcept {
  designOnePole.setIdentity();
  designBiquad.setIdentity();
  for (int s = 0; s < 4; ++s) {
    preFilter[0].setStageIdentity(s);
    toneFilter[0].setStageIdentity(s);
    eqFilter[0].setStageIdentity(s);
  }
  cleanMix = biasShift = octave = false;
  shaper.configure(2, 1.0f, -1.0f, 0.4f, -0.4f);
  BiquadCascade4* A = preFilter;
  BiquadCascade4* B = toneFilter;
  BiquadCascade4* C = eqFilter;
  auto hp = [&](BiquadCascade4* c, int stage, float hz) {
    designOnePole.setHighpass(hz);
    loadFirstOrder(c, stage);
  };
  auto lpMatched = [&](BiquadCascade4* c, int stage, float hz) {
    designOnePole.setLowpassMatched(hz);
    loadFirstOrder(c, stage);
  };
  auto peak = [&](BiquadCascade4* c, int stage, float g, float hz, float q) {
    designBiquad.setPeak(g, hz, q);
    loadSecondOrder(c, stage);
  };
  auto hp2 = [&](BiquadCascade4* c, int stage, float hz, float d) {
    designBiquad.setHighpass(hz, d);
    loadSecondOrder(c, stage);
  };
  switch (model) {
    case 0:
      hp(A, 2, 723.0f);
      cleanMix = true;
      shaper.configure(2, 0.5f, -0.5f, 0.25f, -0.25f);
      break;
    case 1:
      analog2(A, 0, 0.18287, 1932.16, 2431660, 1, 13537, 2970000);
      hp2(A, 1, 88.0f, 2.0f);
      peak(B, 1, 4.5f, 150.0f, 2.5f);
      shaper.configure(2, 1.2f, -0.8f, 0.3f, -0.2f);
      break;
    case 2:
      analog2(A, 0, 0, 17592.4, 0, 1, 17843.72, 4421322);
      biasShift = true;
      hp(B, 2, 40.0f);
      break;
    case 3:
      break;
    case 4:
      analog2(A, 0, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000);
      analog2(A, 1, 0, 66, 0, 0.01551, 74, 20000);
      hp(A, 2, 105.0f);
      peak(B, 0, 9.8f, 4800.0f, 1.0f);
      peak(B, 1, 4.4f, 122.0f, 1.6f);
      hp(B, 2, 60.0f);
      designOnePole.setHighShelf(2100.0f, 0.355f);
      loadFirstOrder(C, 0);
      break;
    case 5:
      analog2(A, 0, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000);
      hp(A, 2, 105.0f);
      peak(B, 0, 9.8f, 6800.0f, 1.1f);
      peak(B, 1, 5.0f, 60.0f, 1.2f);
      hp(B, 2, 40.0f);
      break;
    case 6:
      hp(A, 0, 60.0f);
      lpMatched(A, 2, 5000.0f);
      shaper.configure(1, 0.7f, -1.1f, 0.6f, -0.8f);
      hp(B, 1, 50.0f);
      lpMatched(B, 2, 5000.0f);
      break;
    case 7:
      analog2(A, 0, 0, 10681.1, 0, 1, 11309.4, 6710935);
      hp2(A, 1, 100.0f, 2.0f);
      hp2(B, 1, 90.0f, 2.0f);
      break;
    case 8:
      hp(B, 2, 40.0f);
      biasShift = true;
      break;
    case 9:
      hp(A, 2, 120.0f);
      analog2(A, 0, 0, 0, 130271088, 1, 23247.1, 130271088);
      analog2(A, 1, 0, 11309.4, 0, 1, 11937.7, 7105696);
      break;
    case 10:
      analog2(A, 0, 0, 43352.7, 0, 1, 43949.586, 25876576);
      designOnePole.setHighShelf(20000.0f, 0.4f);
      loadFirstOrder(B, 2);
      break;
    case 11:
      hp(A, 2, 35.0f);
      break;
    case 12:
      designBiquad.setFromTwoMatched(0.0f, 23247.1f, 1.0f, 23247.1f, 1.0f, 0.0f, 1.0f, 628.3f);
      loadSecondOrder(A, 0);
      designOnePole.setAnalogMatched(0.0f, 35184.8f, 1.0f, 35184.8f);
      loadFirstOrder(A, 3);
      designOnePole.setLowShelf(58.0f, 2.5f);
      loadFirstOrder(B, 0);
      designOnePole.setAnalogMatched(0.0f, 28273.5f, 1.0f, 28273.5f);
      loadFirstOrder(C, 0);
      break;
    case 13:
      hp(A, 2, 723.0f);
      hp(A, 3, 88.0f);
      cleanMix = true;
      shaper.configure(2, 1.2f, -0.6f, 0.74f, -0.37f);
      break;
    default:
      break;
  }
  copyToChannel1();
}

void DrivePedalEffect::setDrive(float x) noexcept {
  BiquadCascade4* A = preFilter;
  BiquadCascade4* B = toneFilter;
  float G = 1.0f;
  switch (model) {
    case 0: {
      const float R = 500000.0f * t15(x) + 51000.0f;
      G = R / 4700.0f;
      designOnePole.setLowpassMatched(static_cast<float>(1.0 / (kTwoPi * 51e-12 * R)));
      loadFirstOrder(A, 3);
      break;
    }
    case 1:
      designOnePole.setHighpass(560.0f - 260.0f * x);
      loadFirstOrder(A, 2);
      designOnePole.setLowpass(3200.0f - 1840.0f * x);
      loadFirstOrder(B, 2);
      G = dB(22.2f * x + 30.4f);
      break;
    case 2: {
      const float v = dB(46.0f * x);
      designOnePole.setHighpass(std::max(3.6f * v, 45.0f));
      loadFirstOrder(A, 2);
      G = 1.667f * v;
      break;
    }
    case 3: {
      const double R = 100000.0 * t70(x), c = R / 47.0;
      analog2(A, 0, (607 * R + 26320) * 1.034e-11, (R + 47) * 2.2e-6 + (R + 560) * 4.7e-6, 1,
              c * 2.2e-6 * 4.7e-6 * 47 * 560, 0.0027354 * c, c);
      designOnePole.setLowpass(static_cast<float>(1.0 / (6.283 * 2.2e-10 * R)));
      loadFirstOrder(A, 2);
      G = static_cast<float>(1.667 * c);
      break;
    }
    case 4:
      G = 2.5f * 25.0f * 1.667f * std::pow(100.0f, x);
      break;
    case 5: {
      const double w = 1.0 / ((100000.0 * x + 10000.0) * 1e-9);
      analog2(A, 1, 0, 0, 4253.5908 * w, 1, w + 4253.5908, 4253.5908 * w);
      G = 21.0f * 25.0f * 1.667f * std::pow(10.0f, x);
      break;
    }
    case 6:
      G = dB(12.0f * x + 18.3f);
      break;
    case 7:
      G = 1.667f * dB(40.0f * x + 2.0f);
      break;
    case 8: {
      G = 1.667f * 56.0f * (x / (1.047f - x) + 1.0f);
      const double w = std::min(1.0 / ((x + 0.01) * 2.5e-5), 125660.0);
      analog2(A, 0, 0, w, 0, 1, w + 4649.42, 4649.42 * w);
      break;
    }
    case 9:
      G = 22.4f * dB(39.0f * x + 3.0f);
      break;
    case 10:
      G = 0.25f * dB(20.0f * x + 37.5f);
      break;
    case 11: {
      const double R = 500000.0 * (1.0 - x) + 47000.0, k = 1.0 + 1000000.0 / R;
      designOnePole.setAnalog(static_cast<float>((R + 1000000.0) * 5e-8), 1.0f, static_cast<float>(R * 5e-8 * k),
                              static_cast<float>(k));
      loadFirstOrder(A, 0);
      G = static_cast<float>(1.66667 * k);
      break;
    }
    case 12: {
      const double R = 499000.0 * t15(x) + 1800.0, c = R / 1640.0;
      analog2(A, 1, (2320 * R + 1230000) * 1.804e-13, (R + 1500) * 2.2e-6 + (R + 820) * 8.2e-8, 1,
              c * 8.2e-8 * 2.2e-6 * 820 * 1500, 0.0033672398 * c, c);
      const float w = static_cast<float>(1.0 / (1.2e-10 * R));
      designOnePole.setAnalogMatched(0.0f, w, 1.0f, w);
      loadFirstOrder(A, 2);
      G = static_cast<float>(0.667 * c);
      break;
    }
    case 13: {
      const float R = 1000000.0f * t15(x) + 33000.0f;
      G = R / 4700.0f;
      break;
    }
    default:
      break;
  }
  driveGain.set(G);
  copyToChannel1();
}

namespace {
// Rg and Rh of a 100 k pot at share p, and the cross products P and Q of the model-4/5
// tone networks.
struct PotProducts {
  double P, Q;
};
PotProducts potProducts(double p) {
  const double Rg = 100000.0 * p, Rh = 100000.0 * (1.0 - p);
  return {(Rh + 22000.0) * Rg, (Rg + 22000.0) * Rh};
}
double centredShare(float x, float exponent) {
  const double u = std::pow(0.85 * std::fabs(2.0 * x - 1.0), static_cast<double>(exponent));
  return x > 0.5f ? (1.0 + u) / 2.0 : (1.0 - u) / 2.0;
}
}  // namespace

void DrivePedalEffect::setTone(float x) noexcept {
  BiquadCascade4* B = toneFilter;
  BiquadCascade4* C = eqFilter;
  switch (model) {
    case 0: {
      const double f = std::pow(static_cast<double>(x), 0.16), f2 = f * f;
      analog2(B, 0, 0, 46.2 * f + 0.484 - 44 * f2, 10000, 0.00968 * (f - f2) + 1.0648e-4, 46.2 * f + 4.9324 - 48.4 * f2,
              11000);
      designOnePole.setHighpass(11.0f);
      loadFirstOrder(B, 2);
      break;
    }
    case 1: {
      const double f = 10000.0 * std::pow(static_cast<double>(x), 0.2);
      analog2(B, 0, 5.6448e-13 * f, 1.8e-8 * f + 3.136e-5, 1, 1.12896e-8, 0.00040624, 2);
      break;
    }
    case 2:
    case 11:
      designOnePole.setHighShelf(3500.0f, std::pow(10.0f, 1.2f * (x - 0.5f)));
      loadFirstOrder(B, 0);
      break;
    case 3: {
      const double R = 100000.0 * t70(std::pow(1.0f - x, 0.4f)) + 2500.0;
      designOnePole.setAnalog(0.0f, 1000000.0f, static_cast<float>(0.0033 * R), static_cast<float>(R + 1000000.0));
      loadFirstOrder(B, 2);
      break;
    }
    case 4: {
      const PotProducts k = potProducts(centredShare(x, 0.5f));
      analog2(C, 1, (k.P + 1e10) * 2.2748e-11, 2.2e-7 * k.P + 58.74, 100000, (k.Q + 1e10) * 2.2748e-11,
              2.2e-7 * k.Q + 58.74, 100000);
      break;
    }
    case 5: {
      const PotProducts k = potProducts(std::min(x, 0.94f));
      analog2(C, 2, (k.P + 1e10) * 1.551e-11, 3.3e-7 * k.P + 37.7, 100000, (k.Q + 1e10) * 1.551e-11,
              3.3e-7 * k.Q + 37.7, 100000);
      break;
    }
    case 6:
      designBiquad.setPeak(24.0f * (x - 0.5f), 800.0f, 1.4f);
      loadSecondOrder(B, 0);
      break;
    case 7: {
      const double f = 50000.0 * (1.0 - std::pow(static_cast<double>(x), 0.2)), g = 54700.0 - f;
      analog2(B, 0, 0.3141 * g + 0.0069795 * f + 153.549, 297.07425 * f + 300.34125 * g + 8651000, 90022502400.0,
              (6.98e-6 * g + 0.3174897) * f + 0.3140775 * g + 153.549,
              (0.00667425 * g + 445.57755) * f + 2415.3413 * g + 102744632, 2022500 * g + 135023501312.0);
      break;
    }
    case 8: {
      const double b = 20000.0 * x, f = 20000.0 - b;
      analog2(B, 0, 0.0102 * b, 19.8 * f + 14.96 * b + 134640, 100000 * f + 680000000,
              0.0211 * f + 0.0216 * b + 52.001 + 2.1111e-7 * b * f, 121.4182 * b + 116.7511 * f + 828310 + 0.0011 * b * f,
              109000 * f + 106800 * b + b * f + 1641200000);
      break;
    }
    case 9: {
      const double xd = x, f = 100000.0 * (1.0 - xd);
      analog2(B, 0, 834.6 * xd, 2974600, 1.07e10 - 5.35e9 * xd,
              (560 * (1 - xd) + 218.4) * xd + 1778.4 * xd * (1 - xd) + 1367.9, 98.6 * xd * f + 3521600 * xd + 11618844,
              100000 * xd * f + 4.7e9 * xd + 2.41355e10);
      break;
    }
    case 10: {
      const double f = 100000.0 * std::pow(static_cast<double>(x), 0.4), g = 100000.0 - f;
      analog2(B, 0, 0.189 * f + 0.0675 * g + 1215, 450 * g + 6390000, 0, (6.48e-7 * g + 0.2933) * f + 0.296 * g + 2197.8,
              (0.0032 * g + 1472) * f + 1468.5 * g + 27452800, 32000 * g + 1.472e10);
      break;
    }
    case 12:
      designBiquad.setPeak(7.0f * (x + 1.0f), 100.0f, 0.6f);
      loadSecondOrder(B, 3);
      break;
    case 13: {
      const double f = 22000.0 * t70(0.98f * x + 0.01f), g = 22000.0 - f, h = f + g;
      analog2(B, 0, 2.7e-8 * (f * g + 470 * h),
              10000 * (2.7e-8 * 470 * h + 1e-4 * f + 1e-4 * g + 2.7e-8 * f * g + 2.7e-4 * f), 10000 * h,
              4.86e-8 * (f * g + 470 * h), 470 * (5.4e-4 * f + 5.4e-4 * g) + 2.7 * g + 5.4e-4 * f * g + 1.8 * f + 1.8 * g,
              20000 * h);
      designOnePole.setLowpassMatched(1591.5494f);
      loadFirstOrder(B, 1);
      designOnePole.setHighpass(11.0f);
      loadFirstOrder(B, 2);
      break;
    }
    default:
      break;
  }
  copyToChannel1();
}

void DrivePedalEffect::setLevel(float x) noexcept {
  outputGain.set(std::pow(10.0f, 1.5f * (x - 1.0f)) * kLevelMultiplier[model]);
}

void DrivePedalEffect::setControl3(float x) noexcept {
  switch (model) {
    case 4:
      designBiquad.setPeak(30.0f * (x - 0.5f), 800.0f, 1.0f);
      loadSecondOrder(eqFilter, 2);
      break;
    case 5: {
      const PotProducts k = potProducts(0.8 * (x - 0.5) + 0.5);
      analog2(eqFilter, 1, 0, 8.2e-9 * (k.P + 1.6e8), 100000, 0, 8.2e-9 * (k.Q + 1.6e8), 100000);
      break;
    }
    case 7:
      octave = x > 0.5f;
      return;
    case 12:
      designOnePole.setHighShelf(1000.0f, std::pow(10.0f, 1.3f * (x - 0.5f)));
      loadFirstOrder(toneFilter, 1);
      break;
    default:
      return;
  }
  copyToChannel1();
}

void DrivePedalEffect::setControl4(float x) noexcept {
  switch (model) {
    case 4: {
      const PotProducts k = potProducts(centredShare(x, 0.4f));
      analog2(eqFilter, 3, 0, 1e-8 * (k.P + 2.2e8), 100000, 0, 1e-8 * (k.Q + 2.2e8), 100000);
      break;
    }
    case 12:
      designBiquad.setPeak(14.0f * x - 6.0f, 300.0f, 0.4f * (x + 1.0f));
      loadSecondOrder(toneFilter, 2);
      break;
    default:
      return;
  }
  copyToChannel1();
}

float DrivePedalEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  // The index is checked against the rows the model reports before the table is read:
  // out of range changes nothing.
  const amp::Position p = amp::position(conversionTable(), reportedRows(), index, normalised);
  if (!p.valid || convertOnly) return p.native;
  const float x = p.x, native = p.native;
  values[index] = x;
  switch (index) {
    case kDrive: setDrive(x); break;
    case kTone: setTone(x); break;
    case kLevel: setLevel(x); break;
    case kControl3: setControl3(x); break;
    case kControl4: setControl4(x); break;
    default: break;
  }
  return native;
}

float DrivePedalEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  return amp::nativeThroughPosition(*this, conversionTable(), reportedRows(), index, native, convertOnly);
}

void DrivePedalEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = driveGain.step();
  const float lv = outputGain.step();
  const int count = channels >= 2 ? 2 : 1;
  // The cascades of both channels run in one loop each, their recursions overlapping.
  for (int ch = 0; ch < count; ++ch) std::memcpy(out[ch].data, in[ch].data, sizeof(float) * kFrameSize);
  amp::processCascades(preFilter, out, count);
  AlignedBlock16* clean = cleanFrames;
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    clean[ch].load(y);
    if (octave) {
      frameAbs(y);
      inputHighpass[ch].processInPlace(y);
    }
    if (biasShift) {
      float s = biasState[ch];
      for (int i = 0; i < kFrameSize; ++i) {
        s = (std::max(y[i] - kBiasThreshold, 0.0f) * biasCharge + s) * biasHold;
        y[i] -= s;
      }
      flushTiny(s);
      biasState[ch] = s;
    }
    if (oversample) {
      if (cleanMix) {
        upsample2x(upHistory[ch], up, y, kFrameSize);
        waveshapeScaled(shaper, up, g, 2 * kFrameSize);
      } else {
        frameScaleInPlace(y, g);
        upsample2x(upHistory[ch], up, y, kFrameSize);
        shaper.process(up, 2 * kFrameSize);
      }
      decimators[ch].filter(y, up);
    } else {
      frameScaleInPlace(y, g);
      shaper.process(y, kFrameSize);
      if (cleanMix) frameAccumulate(y, clean[ch].data);
    }
  }
  amp::processCascades(toneFilter, out, count);
  amp::processCascades(eqFilter, out, count);
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    frameScaleInPlace(y, lv);
    flushTiny(preFilter[ch]);
    flushTiny(toneFilter[ch]);
    flushTiny(eqFilter[ch]);
    flushTiny(inputHighpass[ch]);
    amp::flushTiny(decimators[ch]);
    amp::flushTinyValues(upHistory[ch], 3);
    amp::flushTinyFrame(y);
  }
}

DspEffect* createDrivePedalEffect(int model) {
  if (model < 0 || model >= DrivePedalEffect::kModels) return nullptr;
  return dspCreateOrNull<DrivePedalEffect>(model);
}
