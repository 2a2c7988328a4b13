#pragma once
// Measurements for the rate rule of the amplifier and drive effects: an effect made
// through the factory at a rate with its settings, then the level and distortion of a
// sine, the time an envelope takes after a level step, and the rate and depth of a
// modulated tone. Each figure is in seconds, Hz or dB, so that rates compare directly.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/effect.h"
#include "engine/factory.h"
#include "tests/support/effect_render.h"
#include "tests/support/signals.h"

namespace raterule {

constexpr double kPi = 3.14159265358979323846;

struct Setting {
  int32_t row;
  float native;
};

// How an effect reaches its rate: the host's rate first and then the settings, or as a
// preset load builds it, the settings at the engine's construction rate (44.1 kHz) and
// then the host's rate and a reset.
enum class Order { kRateFirst, kAsPresetLoad };
constexpr Order kOrders[] = {Order::kRateFirst, Order::kAsPresetLoad};
inline const char* orderName(Order o) { return o == Order::kRateFirst ? "rate first" : "as a preset load"; }

// The effect of `code` at fs, mono, with its settings and, when given, an impulse as its
// raw data (handed over with the settings).
inline std::unique_ptr<DspEffect> makeAt(int code, float fs, const std::vector<Setting>& settings,
                                         const std::vector<float>& raw = {}, Order order = Order::kRateFirst) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  if (!fx) return fx;
  fx->prepareInfo();
  fx->reset();
  fx->setSampleRate(order == Order::kRateFirst ? fs : 44100.0f, 1, 1);
  for (const Setting& s : settings) fx->setParameter(s.row, s.native, 0);
  if (!raw.empty()) fx->setRawData(0, raw.data(), static_cast<int32_t>(raw.size()));
  if (order == Order::kAsPresetLoad) {
    fx->setSampleRate(fs, 1, 1);
    fx->reset();
  }
  return fx;
}

inline std::vector<float> tone(double seconds, double fs, double hz, double amplitude) {
  return testsupport::sine(static_cast<int>(seconds * fs), hz, fs, static_cast<float>(amplitude));
}

// The amplitude of the line at hz in y[from, to), under a four-term Blackman-Harris
// window (side lobes 92 dB down, so neighbouring lines do not leak in).
inline double lineAmplitude(const std::vector<float>& y, size_t from, size_t to, double hz, double fs) {
  const size_t n = to - from;
  std::complex<double> sum = 0.0;
  double weights = 0.0;
  const std::complex<double> step = std::polar(1.0, -2 * kPi * hz / fs);
  std::complex<double> rot = 1.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = 2 * kPi * i / n;
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    sum += w * double(y[from + i]) * rot;
    weights += w;
    rot *= step;
    if ((i & 1023) == 1023) rot /= std::abs(rot);
  }
  return 2.0 * std::abs(sum) / weights;
}

struct ToneFigures {
  double levelDb;  // RMS of the output
  double thd;      // harmonics 2 to 9 below 20 kHz against the fundamental (ratio)
};

// A sine at hz and `amplitude` for `settle` seconds, then `span` seconds measured.
inline ToneFigures toneFigures(DspEffect& fx, double fs, double hz, double amplitude, double settle = 1.0,
                               double span = 0.5) {
  const std::vector<float> y = testsupport::effectrun::run(fx, 1, tone(settle + span, fs, hz, amplitude));
  const size_t from = static_cast<size_t>(settle * fs), to = y.size();
  double power = 0.0;
  for (size_t i = from; i < to; ++i) power += double(y[i]) * y[i];
  const double fundamental = lineAmplitude(y, from, to, hz, fs);
  double harmonics = 0.0;
  for (int k = 2; k <= 9 && k * hz < 20000.0; ++k) harmonics += std::pow(lineAmplitude(y, from, to, k * hz, fs), 2);
  return {10 * std::log10(power / double(to - from) + 1e-30),
          fundamental > 0.0 ? std::sqrt(harmonics) / fundamental : 0.0};
}

// The gain (output against input, dB) over 5 ms windows ending every 0.5 ms.
constexpr double kGainWindow = 0.005, kGainHop = 0.0005;
inline std::vector<double> gainTrack(const std::vector<float>& x, const std::vector<float>& y, double fs) {
  const size_t w = static_cast<size_t>(std::lround(kGainWindow * fs));
  std::vector<double> g;
  for (int k = 0;; ++k) {
    const size_t end = static_cast<size_t>(std::lround(k * kGainHop * fs));
    if (end > y.size()) break;
    double a = 0.0, b = 0.0;
    for (size_t i = end >= w ? end - w : 0; i < end; ++i) {
      a += double(x[i]) * x[i];
      b += double(y[i]) * y[i];
    }
    g.push_back(10 * std::log10((b + 1e-30) / (a + 1e-30)));
  }
  return g;
}

struct StepFigures {
  double change;   // dB from just after the step to the settled gain
  double halfway;  // seconds from the step until the gain has come half that way; -1: never
};

// A 1 kHz tone at `quiet` dBFS, at `loud` from 1 s to 3 s, then quiet again until 6 s
// (after half a second of silence). The envelope after the step up (up) or down (!up)
// is followed from `start` seconds after the step, where the effect's own delay and its
// filters' ringing have passed, to the mean of the segment's last 200 ms.
inline StepFigures stepFigures(DspEffect& fx, double fs, bool up, double quiet = -40.0, double loud = -6.0,
                               double start = 0.01) {
  testsupport::renderSilence(fx, static_cast<int>(0.5 * fs / kFrameSize));
  std::vector<float> x(static_cast<size_t>(6.0 * fs));
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = i / fs;
    x[i] = static_cast<float>(std::pow(10.0, (t >= 1.0 && t < 3.0 ? loud : quiet) / 20.0) *
                              std::sin(2 * kPi * 1000.0 * t));
  }
  const std::vector<double> g = gainTrack(x, testsupport::effectrun::run(fx, 1, x), fs);
  const double stepAt = up ? 1.0 : 3.0, endAt = up ? 3.0 : 6.0;
  const size_t first = static_cast<size_t>(std::lround((stepAt + start) / kGainHop));
  const size_t last = static_cast<size_t>(std::lround(endAt / kGainHop)) - 1;
  const size_t tail = static_cast<size_t>(std::lround(0.2 / kGainHop));
  double settled = 0.0;
  for (size_t i = last - tail; i < last; ++i) settled += g[i];
  settled /= double(tail);
  const double from = g[first], middle = 0.5 * (from + settled);
  for (size_t i = first; i < last; ++i)
    if (settled > from ? g[i] >= middle : g[i] <= middle) return {settled - from, i * kGainHop - stepAt};
  return {settled - from, -1.0};
}

struct ModulationFigures {
  double levelDb;   // RMS of the output
  double amDb;      // envelope, 99th against 1st percentile
  double fmCents;   // half the span of the pitch, 1st to 99th percentile, where the tone is present
  double amRateHz;  // the strongest line of the envelope from 0.2 to 20 Hz
  double fmRateHz;  // the same of the pitch
};

namespace detail {
inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1))];
}
// The strongest line of v (sampled every `period` seconds) from 0.2 to 20 Hz.
inline double strongestLine(const std::vector<double>& v, double period) {
  double mean = 0.0;
  for (double e : v) mean += e;
  mean /= double(v.size());
  double best = 0.0, bestHz = 0.0;
  for (double hz = 0.2; hz < 20.0; hz *= 1.002) {
    std::complex<double> c = 0.0, rot = 1.0;
    const std::complex<double> step = std::polar(1.0, -2 * kPi * hz * period);
    for (double e : v) {
      c += (e - mean) * rot;
      rot *= step;
    }
    if (std::abs(c) > best) {
      best = std::abs(c);
      bestHz = hz;
    }
  }
  return bestHz;
}
}  // namespace detail

// A tone at hz (-12 dBFS) for `settle` seconds, then `span` seconds demodulated: the
// complex envelope at hz, averaged over 4 ms, read every millisecond.
inline ModulationFigures modulationFigures(DspEffect& fx, double fs, double hz, double settle = 5.0,
                                           double span = 4.0) {
  const std::vector<float> y = testsupport::effectrun::run(fx, 1, tone(settle + span, fs, hz, 0.25));
  const size_t from = static_cast<size_t>(settle * fs), n = y.size() - from;
  const size_t w = static_cast<size_t>(std::lround(0.004 * fs)), d = static_cast<size_t>(std::lround(0.001 * fs));
  std::vector<std::complex<double>> z(n);
  double power = 0.0;
  for (size_t i = 0; i < n; ++i) {
    z[i] = double(y[from + i]) * std::polar(1.0, -2 * kPi * hz * double(from + i) / fs);
    power += double(y[from + i]) * y[from + i];
  }
  std::vector<std::complex<double>> base;
  std::complex<double> sum = 0.0;
  for (size_t i = 0; i < w; ++i) sum += z[i];
  for (size_t i = 0; i + w < n; ++i) {
    if (i % d == 0) base.push_back(sum / double(w));
    sum += z[i + w] - z[i];
  }
  std::vector<double> envelope, pitch, cents;
  for (const auto& b : base) envelope.push_back(std::abs(b));
  const double median = detail::percentile(envelope, 0.5);
  for (size_t i = 1; i < base.size(); ++i) {
    const double dev = std::arg(base[i] / base[i - 1]) / (2 * kPi * 0.001);
    pitch.push_back(dev);
    if (envelope[i] > 0.3 * median && envelope[i - 1] > 0.3 * median)
      cents.push_back(1200 * std::log2((hz + dev) / hz));
  }
  return {10 * std::log10(power / double(n) + 1e-30),
          20 * std::log10(detail::percentile(envelope, 0.99) / detail::percentile(envelope, 0.01)),
          0.5 * (detail::percentile(cents, 0.99) - detail::percentile(cents, 0.01)),
          detail::strongestLine(envelope, 0.001), detail::strongestLine(pitch, 0.001)};
}

}  // namespace raterule
