#pragma once
// The rate rule: an effect sounds the same at 44.1, 48 and 96 kHz. A case names an
// effect type, its settings and the probes that exercise it; each probe plays a signal
// defined in seconds and hertz through a fresh effect and reads figures from the output
// (levels in dB, harmonic distortion, times); check() compares the figures at 44.1 and
// 96 kHz with those at 48 kHz. Header-only beside the measurements of rate_measure.h.
//
//   raterule::Case c{kTypeCompressor, "compressor", {{0, -30.0f}}, {raterule::burst(-40, -10, 1.0)}};
//   EXPECT_EQ(raterule::check(c), "");
//
// With VELMOR_PRINT_RATE_RULE set, check() also prints every case's table to stderr.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/factory.h"
#include "tests/support/effect_render.h"
#include "tests/support/rate_measure.h"
#include "tests/support/signals.h"

namespace raterule {

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr double kReferenceRate = 48000.0;
constexpr double kLevelToleranceDb = 0.5;
constexpr double kDistortionFactor = 1.5;
// Distortion under -60 dB reads as clean at either rate.
constexpr double kDistortionFloor = 1e-3;
constexpr double kTimeShare = 0.05;
// Levels both this far under the input are silence (what is left of the tone in a
// reading at another frequency lies there).
constexpr double kSilentDb = -80.0;
// Harmonics are read up to here, below the lowest Nyquist frequency of the three rates.
constexpr double kHighestHarmonicHz = 20000.0;
// The probes' tone: no whole number of its periods spans a whole number of 16-sample
// frames at any of the rates, so a detector read once a frame sees every phase of it.
constexpr double kToneHz = 997.0;

enum class Kind {
  kLevel,       // dB: within kLevelToleranceDb
  kDistortion,  // amplitude ratio: within a factor kDistortionFactor, unless both are clean
  kTime,        // seconds, hertz or cents: within kTimeShare of the reference
};

struct Figure {
  std::string name;
  Kind kind;
  double value;
  double floor = 0.0;  // a time both below this is too small to compare
  double share = kTimeShare;  // a time's tolerance, as a share of the reference
};
using Figures = std::vector<Figure>;

struct Setting {
  int index;
  float value;  // native
};

// Plays its signal through the effect (built at fs with the case's settings) and appends
// what it reads.
using Probe = std::function<void(DspEffect& fx, double fs, Figures& out)>;

// A figure the case does not compare, with the reason: the effect follows the rate by
// design there, or the probe cannot read it steadily for this effect (the reason then says
// where it is tested instead).
struct Exemption {
  std::string figure;  // figures whose name starts so
  std::string reason;
};

// Made when a test builds its effect, not when the cases are listed: every test process
// lists them all.
struct RawData {
  int index;
  const std::vector<uint32_t>& (*words)();
};

struct Case {
  int code;
  std::string label;
  std::vector<Setting> settings;
  std::vector<Probe> probes;
  std::vector<Exemption> exempt = {};
  std::vector<RawData> raw = {};  // handed over with the settings
};

// The effect as the mix model builds a preset: created, given the engine's construction
// rate, its settings, then the host's rate and a reset.
inline std::unique_ptr<DspEffect> build(const Case& c, double fs) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(c.code));
  if (!fx) return fx;
  fx->prepareInfo();
  fx->reset();
  fx->setSampleRate(44100.0f, 2, 2);
  for (const Setting& s : c.settings) fx->setParameter(s.index, s.value, 0);
  for (const RawData& r : c.raw) {
    const std::vector<uint32_t>& words = r.words();
    fx->setRawData(r.index, words.data(), static_cast<int32_t>(words.size()));
  }
  fx->setSampleRate(static_cast<float>(fs), 2, 2);
  fx->reset();
  return fx;
}

inline Figures measure(const Case& c, double fs) {
  Figures figures;
  for (const Probe& p : c.probes) {
    std::unique_ptr<DspEffect> fx = build(c, fs);
    if (!fx) return {{"created", Kind::kLevel, -1000.0}};
    p(*fx, fs, figures);
  }
  return figures;
}

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

inline bool agrees(const Figure& ref, const Figure& other) {
  const double a = ref.value, b = other.value;
  switch (ref.kind) {
    case Kind::kLevel:
      if (!(a > kSilentDb) && !(b > kSilentDb)) return true;  // both silent
      return std::fabs(a - b) <= kLevelToleranceDb;
    case Kind::kDistortion:
      if (!(a > kDistortionFloor) && !(b > kDistortionFloor)) return true;
      return std::max(a, b) <= kDistortionFactor * std::min(a, b);
    case Kind::kTime:
      if (std::isnan(a) && std::isnan(b)) return true;
      if (std::fabs(a) < ref.floor && std::fabs(b) < ref.floor) return true;
      return std::fabs(a - b) <= ref.share * std::fabs(a);
  }
  return false;
}

// Empty when every figure at 44.1 and 96 kHz agrees with 48 kHz (exempt ones aside); else
// a table of every figure at the three rates, the disagreeing ones marked.
inline std::string check(const Case& c) {
  std::vector<Figures> at;
  for (double fs : kRates) at.push_back(measure(c, fs));
  const Figures& ref = at[1];
  bool failed = false;
  std::ostringstream table;
  table << std::setprecision(4) << c.label << " (type " << c.code << "), at 44.1 / 48 / 96 kHz:\n";
  for (size_t i = 0; i < ref.size(); ++i) {
    std::string exemptBy;
    for (const Exemption& e : c.exempt)
      if (ref[i].name.rfind(e.figure, 0) == 0) exemptBy = e.reason;
    bool ok = true;
    for (size_t r : {size_t{0}, size_t{2}})
      ok = ok && i < at[r].size() && at[r][i].name == ref[i].name && agrees(ref[i], at[r][i]);
    if (!ok && exemptBy.empty()) failed = true;
    table << (ok ? "    " : exemptBy.empty() ? "  X " : "  - ") << ref[i].name << ": ";
    for (size_t r = 0; r < 3; ++r) table << (r ? " / " : "") << (i < at[r].size() ? at[r][i].value : NAN);
    if (!ok && !exemptBy.empty()) table << "  (" << exemptBy << ")";
    table << "\n";
  }
  if (ref.empty()) failed = true, table << "  no figures\n";
  if (std::getenv("VELMOR_PRINT_RATE_RULE")) std::cerr << table.str();
  return failed ? table.str() : "";
}

// ---------------------------------------------------------------- probes

namespace detail {

inline std::string hzText(double hz) {
  std::ostringstream s;
  s << hz << " Hz";
  return s.str();
}

inline std::vector<std::vector<float>> play(DspEffect& fx, const std::vector<float>& left,
                                            const std::vector<float>& right = {}) {
  return testsupport::renderFrames(fx, {left, right.empty() ? left : right}, 2);
}

inline double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-15)); }

}  // namespace detail

// A steady sine on both inputs for `seconds`, read over its second half: the level of the
// tone against the input on both outputs and the distortion of its harmonics on the
// first; or, given measureHz, the level of what the effect makes within 10 % of it
// (bandAmplitude: generated voices may beat with one another).
inline Probe tone(double hz = kToneHz, double dbfs = -12.0, double seconds = 1.0, double measureHz = 0.0) {
  return [=](DspEffect& fx, double fs, Figures& out) {
    const double a = std::pow(10.0, dbfs / 20.0);
    const int n = static_cast<int>(seconds * fs), from = n / 2;
    const auto y = detail::play(fx, testsupport::sine(n, hz, fs, static_cast<float>(a)));
    const std::string name = "tone " + detail::hzText(hz) + " at " + std::to_string(static_cast<int>(dbfs)) + " dBFS";
    const std::string where = measureHz > 0.0 ? ", near " + detail::hzText(measureHz) : "";
    auto level = [&](const std::vector<float>& v) {
      return measureHz > 0.0 ? testsupport::bandAmplitude(v, from, n, measureHz, fs)
                             : testsupport::componentAmplitude(v, from, n, hz, fs);
    };
    out.push_back({name + where + ": level L", Kind::kLevel, detail::db(level(y[0]) / a)});
    out.push_back({name + where + ": level R", Kind::kLevel, detail::db(level(y[1]) / a)});
    if (measureHz <= 0.0)
      out.push_back({name + ": THD", Kind::kDistortion,
                     testsupport::harmonicDistortion(y[0], from, n, hz, fs, kHighestHarmonicHz)});
  };
}

// Steady sines in turn (a lead-in of the first, then `segment` seconds each, the last 60 %
// read): the magnitude response on the first output.
inline Probe response(std::vector<double> freqs, double dbfs = -24.0, double segment = 0.25) {
  return [=](DspEffect& fx, double fs, Figures& out) {
    const double a = std::pow(10.0, dbfs / 20.0);
    const int seg = static_cast<int>(segment * fs);
    std::vector<float> x;
    std::vector<std::pair<int, double>> reads;
    for (size_t k = 0; k <= freqs.size(); ++k) {
      const double hz = freqs[k == 0 ? 0 : k - 1];
      const auto s = testsupport::sine(seg, hz, fs, static_cast<float>(a));
      if (k > 0) reads.push_back({static_cast<int>(x.size()), hz});
      x.insert(x.end(), s.begin(), s.end());
    }
    const auto y = detail::play(fx, x);
    for (const auto& [start, hz] : reads)
      out.push_back({"response " + detail::hzText(hz), Kind::kLevel,
                     detail::db(testsupport::componentAmplitude(y[0], start + seg * 2 / 5, start + seg, hz, fs) / a)});
  };
}

// A tone at lowDb, then highDb, then lowDb again, `seconds` each: the gain (output at
// measureHz over the tone, dB) settled at the end of the first two and the times the gain
// takes to follow the rise (attack) and the fall (release), by stepTime of the gain curve
// (readings 1 ms apart over 10 ms).
inline Probe burst(double lowDb, double highDb, double seconds, double hz = kToneHz, double measureHz = 0.0) {
  return [=](DspEffect& fx, double fs, Figures& out) {
    const int seg = static_cast<int>(seconds * fs);
    std::vector<float> x(static_cast<size_t>(3 * seg));
    for (int i = 0; i < 3 * seg; ++i) {
      const double a = std::pow(10.0, (i >= seg && i < 2 * seg ? highDb : lowDb) / 20.0);
      x[i] = static_cast<float>(a * std::sin(2.0 * M_PI * hz * i / fs));
    }
    const auto y = detail::play(fx, x);
    const double at = measureHz > 0.0 ? measureHz : hz;
    // What the effect makes at measureHz is read through a band-pass, so the tone itself
    // does not leak into the reading.
    const auto din = testsupport::demodulate(x, hz, fs);
    const auto dout = testsupport::demodulate(measureHz > 0.0 ? testsupport::bandPassed(y[0], at, fs) : y[0], at, fs);
    std::vector<double> gain(din.amplitude.size());
    for (size_t k = 0; k < gain.size(); ++k)
      gain[k] = detail::db(dout.amplitude[k] / std::max(din.amplitude[k], 1e-15));
    // Reading k is centred at 5 ms + k ms.
    auto index = [&](double t) { return static_cast<size_t>(std::max(0.0, std::round((t - 0.005) / din.hop))); };
    auto settled = [&](double t) {
      double s = 0.0;
      for (size_t k = index(t) - 20; k < index(t) - 10; ++k) s += gain[k];
      return s / 10.0;
    };
    const std::string name = "burst " + std::to_string(static_cast<int>(lowDb)) + "/" +
                             std::to_string(static_cast<int>(highDb)) + " dBFS" +
                             (measureHz > 0.0 ? ", " + detail::hzText(at) : "");
    out.push_back({name + ": gain low", Kind::kLevel, settled(seconds)});
    out.push_back({name + ": gain high", Kind::kLevel, settled(2 * seconds)});
    out.push_back({name + ": attack time", Kind::kTime,
                   testsupport::stepTime(gain, din.hop, index(seconds), index(2 * seconds) - 5), 0.002});
    out.push_back({name + ": release time", Kind::kTime,
                   testsupport::stepTime(gain, din.hop, index(2 * seconds), index(3 * seconds) - 5), 0.002});
  };
}

// A unit impulse after 0.3 s of silence (the smoothed gains reach their settings) and
// `seconds` of response on the first output: the reverberation time (when `reverb`), the
// mean arrival time of the energy and, for echoes, the time of the loudest arrival.
inline Probe impulse(double seconds, bool reverb, bool echo = false) {
  return [=](DspEffect& fx, double fs, Figures& out) {
    const int lead = static_cast<int>(0.3 * fs), n = static_cast<int>(seconds * fs);
    auto y = detail::play(fx, testsupport::impulse(lead + n, 1.0f, lead))[0];
    y.erase(y.begin(), y.begin() + lead);
    y.resize(static_cast<size_t>(n));
    if (reverb) out.push_back({"impulse: reverb time", Kind::kTime, testsupport::reverbTime(y, fs)});
    out.push_back({"impulse: energy centre", Kind::kTime, testsupport::energyCentreTime(y, fs)});
    if (echo) {
      const int k = testsupport::argMaxAbs(y);
      out.push_back({"impulse: loudest arrival", Kind::kTime, k / fs, 0.001});
    }
  };
}

// Program-like material: 120 sines from 60 Hz to 12 kHz at -20 dBFS RMS on the left and,
// when `stereo`, another such set on the right (else the same), for `seconds`, read over
// the second half: the level on each output and the side against the mid.
inline Probe program(double seconds = 2.0, bool stereo = false) {
  return [=](DspEffect& fx, double fs, Figures& out) {
    const int n = static_cast<int>(seconds * fs), from = n / 2;
    const auto l = testsupport::multiSine(n, fs, 60.0, 12000.0, 120, -20.0, 7);
    const auto r = stereo ? testsupport::multiSine(n, fs, 60.0, 12000.0, 120, -20.0, 8) : l;
    const auto y = detail::play(fx, l, r);
    double el = 0, er = 0, em = 0, es = 0, ex = 0;
    for (int i = from; i < n; ++i) {
      el += double(y[0][i]) * y[0][i];
      er += double(y[1][i]) * y[1][i];
      em += 0.25 * (double(y[0][i]) + y[1][i]) * (double(y[0][i]) + y[1][i]);
      es += 0.25 * (double(y[0][i]) - y[1][i]) * (double(y[0][i]) - y[1][i]);
      ex += double(l[i]) * l[i];
    }
    const std::string name = stereo ? "program (stereo)" : "program";
    out.push_back({name + ": level L", Kind::kLevel, 10.0 * std::log10(std::max(el / ex, 1e-30))});
    out.push_back({name + ": level R", Kind::kLevel, 10.0 * std::log10(std::max(er / ex, 1e-30))});
    out.push_back({name + ": side/mid", Kind::kLevel, 10.0 * std::log10(std::max(es, 1e-30) / std::max(em, 1e-30))});
  };
}

// Six steady tones from 497 Hz up by factors of 1.25 for `seconds` (the first 2 s
// skipped): how far the effect spreads them in frequency, the RMS of their toneSpread in
// hertz: the pitch modulation of a reverb's modulated lines (one tone alone reads the
// modes around it as much as the modulation, and so do tones much higher up).
inline Probe spread(double seconds = 6.0) {
  return [=](DspEffect& fx, double fs, Figures& out) {
    const int n = static_cast<int>(seconds * fs);
    std::vector<double> hz;
    for (int k = 0; k < 6; ++k) hz.push_back(497.0 * std::pow(1.25, k) + 0.5 * k);
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (double f : hz) {
      const auto s = testsupport::sine(n, f, fs, 0.1f);
      for (int i = 0; i < n; ++i) x[i] += s[i];
    }
    const auto y = detail::play(fx, x)[0];
    double sum = 0.0;
    for (double f : hz) {
      const double s = testsupport::toneSpread(y, static_cast<int>(2.0 * fs), n, f, fs);
      sum += s * s;
    }
    // Within 15 %: with the same modulation in time the reading still moves by up to 10 %
    // from one rate to another, as the tones meet the modes of another set of lengths.
    out.push_back({"tone spread (Hz)", Kind::kTime, std::sqrt(sum / hz.size()), 0.1, 0.15});
  };
}

// A steady tone for `seconds`, the first `settle` of them skipped: the depth of the
// amplitude modulation on the first output (dB, 5th to 95th percentile of the envelope),
// of its frequency modulation (cents, likewise) and the modulation's rate, read from
// whichever of the two moves more (lo to hi Hz).
inline Probe modulation(double seconds = 4.0, double settle = 0.5, double hz = kToneHz, double dbfs = -12.0,
                        double lo = 0.2, double hi = 25.0) {
  return [=](DspEffect& fx, double fs, Figures& out) {
    const int n = static_cast<int>(seconds * fs);
    const auto y = detail::play(fx, testsupport::sine(n, hz, fs, static_cast<float>(std::pow(10.0, dbfs / 20.0))))[0];
    const auto d = testsupport::demodulate(y, hz, fs);
    std::vector<double> amp, cents;
    for (size_t k = static_cast<size_t>(settle / d.hop); k < d.amplitude.size(); ++k) {
      amp.push_back(detail::db(d.amplitude[k]));
      cents.push_back(1200.0 * std::log2(std::max(d.hz[k], 1.0) / hz));
    }
    const double am = testsupport::percentile(amp, 0.95) - testsupport::percentile(amp, 0.05);
    const double fm = testsupport::percentile(cents, 0.95) - testsupport::percentile(cents, 0.05);
    out.push_back({"modulation: AM depth", Kind::kTime, am, 0.5});
    out.push_back({"modulation: FM depth (cents)", Kind::kTime, fm, 1.0});
    double rate = NAN;
    if (am > 0.5 || fm > 1.0) rate = testsupport::strongestRate(am / 6.0 > fm / 10.0 ? amp : cents, d.hop, lo, hi);
    out.push_back({"modulation: rate", Kind::kTime, rate});
  };
}

}  // namespace raterule
