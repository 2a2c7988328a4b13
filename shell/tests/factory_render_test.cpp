// Every preset of the factory pack, played through the plug-in at its default Shape and
// Blend on material its instrument tag names (signals made here, two of each kind, at
// two input levels), heard as a mixing engineer hears it: level matched to the input
// (mean within 1 dB, each within 3 dB) and peaks below -0.3 dBFS on every signal and level; and each preset does what
// its name promises, measured: the decay time of every room, plate, spring and hall,
// the mono sum of the wide presets, the attack against the body of the punch preset,
// the sweep of the wah, the depth of the de-esser, the level of the echoes, the master
// preset's loudness and ceiling, the warmth of the bass preamp and the side of the bass
// chorus. A bad input sample leaves the output finite and back at the clean one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "shell/tests/preset_plug_fixture.h"

using namespace presettest;

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kLength = static_cast<int>(kRate) * 4;
constexpr double kPeakCeiling = 0.9660509;  // -0.3 dBFS
// Level against the input: the mean over a preset's signals and levels within 1 dB,
// each one within 3 dB (a saturating preset rises by up to 4 dB of its 4 dB lower input).
constexpr double kMeanLevelTolerance = 1.0;  // dB
constexpr double kLevelTolerance = 3.0;  // dB
// Input peaks: a hot and a moderate track.
constexpr double kInputLevels[] = {-6.0, -10.0};

using Signal = std::vector<float>;

double dbOfPower(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }
double gainOf(double db) { return std::pow(10.0, db / 20.0); }

struct Random {
  uint32_t s;
  float next() {  // -1 .. 1
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
};

// Two-pole resonator: a band of noise around f with bandwidth bw (Hz).
struct Resonator {
  double a1, a2, g, y1 = 0.0, y2 = 0.0;
  Resonator(double f, double bw) {
    const double r = std::exp(-kPi * bw / kRate);
    a1 = 2.0 * r * std::cos(2.0 * kPi * f / kRate);
    a2 = -r * r;
    g = 1.0 - r;
  }
  double operator()(double x) {
    const double y = g * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A second-order low or high pass (bilinear design), cascaded as fourth order below.
struct Section {
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Section(bool high, double f, double q) {
    const double w = 2.0 * kPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
    b0 = (high ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
    b1 = (high ? -(1.0 + c) : (1.0 - c)) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
  }
  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Fourth-order Butterworth band from lo to hi (0 for no edge).
Signal band(const Signal& x, double lo, double hi) {
  std::vector<Section> chain;
  for (double q : {0.5411961, 1.3065630}) {
    if (lo > 0.0) chain.emplace_back(true, lo, q);
    if (hi > 0.0) chain.emplace_back(false, hi, q);
  }
  Signal y(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    double v = x[k];
    for (Section& s : chain) v = s(v);
    y[k] = static_cast<float>(v);
  }
  return y;
}

double power(const Signal& x, size_t from = 0, size_t to = std::numeric_limits<size_t>::max()) {
  to = std::min(to, x.size());
  double sum = 0.0;
  for (size_t k = from; k < to; ++k) sum += static_cast<double>(x[k]) * x[k];
  return to > from ? sum / static_cast<double>(to - from) : 0.0;
}

double peakOf(const Signal& x) {
  double peak = 0.0;
  for (float v : x) peak = std::max(peak, std::fabs(static_cast<double>(v)));
  return peak;
}

void scaleToPeak(Signal& x, double dbfs) {
  const double g = gainOf(dbfs) / peakOf(x);
  for (float& v : x) v = static_cast<float>(v * g);
}

void scaleToRms(Signal& x, double dbfs) {
  const double g = gainOf(dbfs) / std::sqrt(power(x));
  for (float& v : x) v = static_cast<float>(v * g);
}

// ---- material ----

// A drum kit: kick, snare, hats; silence first and a pause in the middle, so hits come
// after silence. The second kit is slower, with a lower kick and sixteenth hats.
Signal drums(int variant) {
  Signal x(kLength, 0.0f);
  Random rnd{99u + static_cast<uint32_t>(variant)};
  const double bpm = variant == 0 ? 120.0 : 96.0;
  const int step = static_cast<int>(kRate * 60.0 / bpm / (variant == 0 ? 2 : 4));
  const int perBeat = variant == 0 ? 2 : 4;
  const double kickHz = variant == 0 ? 50.0 : 44.0;
  for (int e = perBeat; e * step < kLength; ++e) {
    const double start = e * step;
    if (start >= 1.75 * kRate && start < 2.75 * kRate) continue;
    const int beat = e / perBeat;
    const bool onBeat = e % perBeat == 0;
    Resonator hatBand(8000.0, 3000.0), snareBand(variant == 0 ? 1800.0 : 2200.0, 1500.0);
    const double hat = variant == 0 ? 0.25 : (e % 2 == 0 ? 0.2 : 0.12);
    for (int k = 0; k < step && start + k < kLength; ++k) {
      const double t = k / kRate;
      double v = hat * hatBand(rnd.next()) * std::exp(-t * 60.0);
      if (onBeat && beat % 2 == 0) {
        const double phase = 2.0 * kPi * (kickHz * t + 2.5 * (1.0 - std::exp(-t * 40.0)));
        v += std::sin(phase) * std::exp(-t * 9.0);
      }
      if (onBeat && beat % 2 == 1)
        v += 0.6 * (snareBand(rnd.next()) * 3.0 + 0.4 * std::sin(2.0 * kPi * 190.0 * t)) * std::exp(-t * 18.0);
      x[static_cast<size_t>(start + k)] += static_cast<float>(v);
    }
  }
  return x;
}

// Kick drum hits, one every half second from 0.5 s: a pitch-swept body with a click.
constexpr double kKickEvery = 0.5;
Signal kick(int variant) {
  Signal x(kLength, 0.0f);
  Random rnd{11u + static_cast<uint32_t>(variant)};
  const double f = variant == 0 ? 50.0 : 58.0, decay = variant == 0 ? 9.0 : 14.0, click = variant == 0 ? 0.15 : 0.3;
  for (double start = kKickEvery; start + kKickEvery <= kLength / kRate; start += kKickEvery) {
    const int at = static_cast<int>(start * kRate);
    for (int k = 0; k < static_cast<int>(0.45 * kRate); ++k) {
      const double t = k / kRate;
      const double phase = 2.0 * kPi * (f * t + 3.0 * (1.0 - std::exp(-t * 35.0)));
      const double v = std::sin(phase) * std::exp(-t * decay) + click * rnd.next() * std::exp(-t * 900.0);
      x[static_cast<size_t>(at + k)] = static_cast<float>(v * std::min(1.0, t / 0.0005));
    }
  }
  return x;
}

// Snare hits on 2 and 4: a tuned shell and wires.
Signal snare(int variant) {
  Signal x(kLength, 0.0f);
  Random rnd{21u + static_cast<uint32_t>(variant)};
  const double shell = variant == 0 ? 190.0 : 240.0, wires = variant == 0 ? 18.0 : 12.0;
  for (double start = 0.5; start + 0.5 <= kLength / kRate; start += 0.5) {
    Resonator noiseBand(variant == 0 ? 1800.0 : 3000.0, 2000.0);
    const int at = static_cast<int>(start * kRate);
    for (int k = 0; k < static_cast<int>(0.45 * kRate); ++k) {
      const double t = k / kRate;
      const double v = (noiseBand(rnd.next()) * 3.0 * std::exp(-t * wires) + 0.7 * std::sin(2.0 * kPi * shell * t) * std::exp(-t * 30.0));
      x[static_cast<size_t>(at + k)] = static_cast<float>(v);
    }
  }
  return x;
}

// A shaker in sixteenths (the second one in triplets), accents on the beat.
Signal shaker(int variant) {
  Signal x(kLength, 0.0f);
  Random rnd{31u + static_cast<uint32_t>(variant)};
  const double every = variant == 0 ? 0.125 : 0.5 / 3.0;
  int n = 0;
  for (double start = 0.25; start + every <= kLength / kRate; start += every, ++n) {
    Resonator grains(variant == 0 ? 7000.0 : 5500.0, 4000.0);
    const double accent = n % (variant == 0 ? 4 : 3) == 0 ? 1.0 : 0.55;
    const int at = static_cast<int>(start * kRate);
    for (int k = 0; k < static_cast<int>(every * kRate); ++k) {
      const double t = k / kRate;
      const double env = std::min(1.0, t / 0.012) * std::exp(-t * 30.0);
      x[static_cast<size_t>(at + k)] = static_cast<float>(accent * env * grains(rnd.next()));
    }
  }
  return x;
}

// A bass line of plucked notes; the second one round and dark (partials falling at 12 dB
// per octave, slow decay).
Signal bass(int variant) {
  Signal x(kLength, 0.0f);
  const double notes[2][8] = {{41.2, 41.2, 55.0, 61.7, 73.4, 55.0, 49.0, 41.2},
                              {49.0, 49.0, 65.4, 58.3, 49.0, 73.4, 65.4, 55.0}};
  const int length = kLength / 8;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < length; ++k) {
      const double t = k / kRate;
      const double f = notes[variant][i];
      double v = 0.0;
      if (variant == 0) {
        for (int h = 1; h <= 12; ++h) v += std::sin(2.0 * kPi * f * h * t) / h * std::exp(-t * h * 0.8);
      } else {
        for (int h = 1; h * f < 16000.0; ++h) v += std::sin(2.0 * kPi * f * h * t) / (h * h) * std::exp(-t * (0.8 + 0.1 * h));
      }
      const double env = std::min(1.0, t / (variant == 0 ? 0.004 : 0.012)) * std::exp(-t * (variant == 0 ? 2.0 : 0.8)) *
                         std::min(1.0, (length - k) / 200.0);
      x[static_cast<size_t>(i * length + k)] = static_cast<float>(v * env);
    }
  return x;
}

// Plucked strings (Karplus-Strong): strummed chords, held or in eighths.
Signal guitar(int variant) {
  Signal x(kLength, 0.0f);
  Random rnd{7u + static_cast<uint32_t>(variant)};
  const double chords[2][6] = {{82.4, 123.5, 164.8, 207.7, 246.9, 329.6}, {110.0, 164.8, 220.0, 277.2, 329.6, 440.0}};
  auto pluckAt = [&](int start, double f, int length, float damping) {
    const int period = static_cast<int>(kRate / f);
    std::vector<float> line(static_cast<size_t>(period));
    for (float& v : line) v = rnd.next();
    for (int k = 0, i = 0; start + k < kLength && k < length; ++k, i = (i + 1) % period) {
      const int j = (i + 1) % period;
      const float out = line[static_cast<size_t>(i)];
      line[static_cast<size_t>(i)] = damping * (line[static_cast<size_t>(i)] + line[static_cast<size_t>(j)]);
      x[static_cast<size_t>(start + k)] += out * std::min(1.0f, static_cast<float>(length - k) / 300.0f);
    }
  };
  if (variant == 0) {
    for (int c = 0; c < 8; ++c)
      for (int s = 0; s < 6; ++s) pluckAt(c * kLength / 8 + s * 441, chords[c % 2][s], kLength / 8, 0.498f);
  } else {
    // Eighth-note strums, down and up, of other chords (the up-strum from the top string).
    const double shapes[2][6] = {{98.0, 123.5, 146.8, 196.0, 246.9, 392.0}, {146.8, 220.0, 293.7, 370.0, 440.0, 587.3}};
    for (int n = 0; n < 16; ++n)
      for (int s = 0; s < 6; ++s) {
        const int string = n % 2 == 0 ? s : 5 - s;
        pluckAt(n * kLength / 16 + s * 300, shapes[(n / 4) % 2][string], kLength / 16, 0.4985f);
      }
  }
  return x;
}

// Voiced syllables of a quarter second (a buzz through three formants) with an "s"
// every second; in the second voice, higher and brighter, the "s" is as loud as the vowels.
constexpr double kEssFrom = 0.85;  // the "s" fills the last 0.15 s of each second
Signal voice(int variant) {
  Signal x(kLength, 0.0f), ess(kLength, 0.0f);
  Random rnd{3u + static_cast<uint32_t>(variant)};
  const double f0 = variant == 0 ? 140.0 : 210.0;
  Resonator f1(variant == 0 ? 700.0 : 800.0, 120.0), f2(variant == 0 ? 1200.0 : 1500.0, 150.0),
      f3(variant == 0 ? 2600.0 : 2900.0, 250.0), s(7000.0, 2500.0);
  for (int k = 0; k < kLength; ++k) {
    const double t = k / kRate;
    const double source = (std::fmod(t * f0, 1.0) < 0.1 ? 1.0 : -0.11) + 0.3 * rnd.next();
    const double syllable = std::pow(std::sin(kPi * std::fmod(t * 4.0, 1.0)), 2.0);
    const double vowel = (f1(source) * 2.0 + f2(source) + f3(source) * 0.5) * syllable;
    const double sibilant = s(rnd.next());
    if (std::fmod(t, 1.0) > kEssFrom) {
      ess[static_cast<size_t>(k)] = static_cast<float>(sibilant);
    } else {
      x[static_cast<size_t>(k)] = static_cast<float>(vowel);
    }
  }
  // The first voice's "s" sits 6 dB under its vowels, the second's level with them.
  const double vowels = power(x), esses = power(ess);
  const double g = std::sqrt(vowels / esses * (0.15 / 0.85)) * (variant == 0 ? 0.5 : 1.0);
  for (int k = 0; k < kLength; ++k) x[static_cast<size_t>(k)] += static_cast<float>(g * ess[static_cast<size_t>(k)]);
  return x;
}

// Held chords of detuned saws (a pad or strings, with vibrato and a slow bow for the
// latter); the roots lie low, so the pad has real weight below 150 Hz.
Signal chords(int variant) {
  Signal x(kLength, 0.0f);
  const std::vector<std::vector<double>> voicings[4] = {
      {{65.4, 98.0, 130.8, 164.8}, {55.0, 82.4, 110.0, 130.8}},
      {{73.4, 110.0, 146.8, 174.6}, {58.3, 87.3, 116.5, 146.8}},
      {{130.8, 196.0, 261.6, 329.6}, {110.0, 164.8, 220.0, 261.6}},
      {{98.0, 146.8, 196.0, 246.9}, {87.3, 130.8, 174.6, 220.0}},
  };
  const bool strings = variant >= 2;
  const double attack = strings ? 0.35 : (variant == 0 ? 0.2 : 0.05);
  Section dark(false, variant == 1 ? 6000.0 : 3000.0, 0.707);
  for (int c = 0; c < 2; ++c) {
    const auto& notes = voicings[variant][static_cast<size_t>(c)];
    const int from = c * kLength / 2, length = kLength / 2;
    for (size_t n = 0; n < notes.size(); ++n)
      for (double detune : {0.997, 1.003}) {
        double phase = 0.13 * static_cast<double>(n);
        for (int k = 0; k < length; ++k) {
          const double t = k / kRate;
          const double vib = strings ? 1.0 + 0.004 * std::sin(2.0 * kPi * 5.5 * t + static_cast<double>(n)) : 1.0;
          phase += notes[n] * detune * vib / kRate;
          const double saw = 2.0 * (phase - std::floor(phase)) - 1.0;
          const double env = std::min(1.0, t / attack) * std::min(1.0, (length - k) / (0.05 * kRate));
          x[static_cast<size_t>(from + k)] += static_cast<float>(saw * env);
        }
      }
  }
  for (float& v : x) v = static_cast<float>(dark(v));
  return x;
}

// Struck notes with decaying partials: a piano arpeggio, or electric-piano chords
// (fewer partials, a bell at the strike).
Signal keys(int variant) {
  Signal x(kLength, 0.0f);
  const double arpeggio[8] = {130.8, 164.8, 196.0, 261.6, 220.0, 174.6, 146.8, 110.0};
  const int every = kLength / 8;
  for (int i = 0; i < 8; ++i) {
    const double notes[3] = {arpeggio[i], arpeggio[i] * 1.26, arpeggio[i] * 1.5};
    for (int v = 0; v < (variant == 0 ? 1 : 3); ++v)
      for (int k = 0; i * every + k < kLength; ++k) {
        const double t = k / kRate;
        double s = 0.0;
        const int partials = variant == 0 ? 10 : 3;
        for (int h = 1; h <= partials; ++h)
          s += std::sin(2.0 * kPi * notes[v] * h * 1.0005 * t) / h * std::exp(-t * (1.5 + 0.6 * h));
        if (variant == 1) s += 0.3 * std::sin(2.0 * kPi * notes[v] * 7.0 * t) * std::exp(-t * 40.0);
        x[static_cast<size_t>(i * every + k)] += static_cast<float>(s * std::min(1.0, t / 0.002));
      }
  }
  return x;
}

// Drawbar organ chords: held sine partials at 16', 8', 4' and 2 2/3'.
Signal organ(int variant) {
  Signal x(kLength, 0.0f);
  const double roots[2][2] = {{130.8, 116.5}, {98.0, 110.0}};
  for (int c = 0; c < 2; ++c)
    for (double ratio : {1.0, 1.25, 1.5})
      for (int k = 0; k < kLength / 2; ++k) {
        const double t = k / kRate, f = roots[variant][c] * ratio;
        const double s = 0.5 * std::sin(kPi * f * t) + std::sin(2.0 * kPi * f * t) + 0.7 * std::sin(4.0 * kPi * f * t) +
                         (variant == 1 ? 0.5 * std::sin(6.0 * kPi * f * t) : 0.0);
        const double env = std::min(1.0, t / 0.01) * std::min(1.0, (kLength / 2 - k) / 400.0);
        x[static_cast<size_t>(c * kLength / 2 + k)] += static_cast<float>(s * env);
      }
  return x;
}

Signal mix(int variant) {
  Signal x = drums(variant);
  const Signal parts[] = {bass(variant), guitar(variant), voice(variant), chords(variant)};
  const double weights[] = {1.0, 0.8, 0.8, 0.3};
  for (int p = 0; p < 4; ++p) {
    Signal s = parts[p];
    scaleToPeak(s, 0.0);
    for (size_t k = 0; k < x.size(); ++k) x[k] += static_cast<float>(weights[p] * s[k]);
  }
  return x;
}

struct Material {
  std::string name;
  Signal x;  // at 0 dBFS peak
};

const Material& material(const std::string& name) {
  static std::map<std::string, Material> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const int v = name.back() - '1';
  const std::string kind = name.substr(0, name.size() - 2);
  Signal x;
  if (kind == "kit") x = drums(v);
  else if (kind == "kick") x = kick(v);
  else if (kind == "snare") x = snare(v);
  else if (kind == "shaker") x = shaker(v);
  else if (kind == "bass") x = bass(v);
  else if (kind == "guitar") x = guitar(v);
  else if (kind == "voice") x = voice(v);
  else if (kind == "pad") x = chords(v);
  else if (kind == "strings") x = chords(2 + v);
  else if (kind == "keys") x = keys(v);
  else if (kind == "organ") x = organ(v);
  else x = mix(v);
  // Played notes start a tenth of a second in, after the preset has settled (the hits of
  // the drums and the voice keep their own times).
  if (kind == "bass" || kind == "guitar" || kind == "pad" || kind == "strings" || kind == "keys" || kind == "organ") {
    x.insert(x.begin(), static_cast<size_t>(0.1 * kRate), 0.0f);
    x.resize(kLength);
  }
  scaleToPeak(x, 0.0);
  return made[name] = Material{name, std::move(x)};
}

// The two signals a preset's instrument tag names.
std::vector<std::string> materialsFor(const std::string& instrument) {
  const std::string group = instrumentGroupOf(instrument);
  std::string kind = "mix";
  if (instrument == "Kick") kind = "kick";
  else if (instrument == "Snare") kind = "snare";
  else if (group == "Drums") kind = "kit";
  else if (group == "Percussion") kind = "shaker";
  else if (group == "Bass") kind = "bass";
  else if (group == "Vocals") kind = "voice";
  else if (group == "Guitars") kind = "guitar";
  else if (group == "Strings") kind = "strings";
  else if (instrument == "Synth") kind = "pad";
  else if (instrument == "Organ") kind = "organ";
  else if (group == "Keyboards") kind = "keys";
  return {kind + " 1", kind + " 2"};
}

Signal atPeak(const std::string& name, double dbfs) {
  Signal x = material(name).x;
  scaleToPeak(x, dbfs);
  return x;
}

struct Render {
  Signal l, r;
  int latency = 0;
  // The output aligned with the input: sample k of the input is sample k here.
  Signal left() const { return Signal(l.begin() + latency, l.end()); }
  Signal right() const { return Signal(r.begin() + latency, r.end()); }
  Signal sum() const {
    Signal s(l.size() - static_cast<size_t>(latency));
    for (size_t k = 0; k < s.size(); ++k) s[k] = 0.5f * (l[k + static_cast<size_t>(latency)] + r[k + static_cast<size_t>(latency)]);
    return s;
  }
  Signal side() const {
    Signal s(l.size() - static_cast<size_t>(latency));
    for (size_t k = 0; k < s.size(); ++k) s[k] = 0.5f * (l[k + static_cast<size_t>(latency)] - r[k + static_cast<size_t>(latency)]);
    return s;
  }
};

double correlation(const Signal& a, const Signal& b) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t k = 0; k < a.size(); ++k) {
    ab += static_cast<double>(a[k]) * b[k];
    aa += static_cast<double>(a[k]) * a[k];
    bb += static_cast<double>(b[k]) * b[k];
  }
  return ab / std::sqrt(aa * bb + 1e-300);
}

// Level of the output against the input, both channels.
double levelChange(const Render& out, const Signal& in) {
  return dbOfPower((power(out.l) + power(out.r)) / (2.0 * power(in)));
}

// The highest sample peak between samples, from 4-times oversampling (windowed sinc).
double truePeak(const Signal& x) {
  constexpr int kTaps = 16;
  double peak = peakOf(x);
  for (int phase = 1; phase < 4; ++phase) {
    double taps[2 * kTaps];
    for (int j = -kTaps + 1; j <= kTaps; ++j) {
      const double d = j - phase / 4.0;
      const double w = 0.5 + 0.5 * std::cos(kPi * d / kTaps);
      taps[j + kTaps - 1] = std::sin(kPi * d) / (kPi * d) * w;
    }
    for (size_t k = kTaps; k + kTaps < x.size(); ++k) {
      double v = 0.0;
      for (int j = -kTaps + 1; j <= kTaps; ++j) v += taps[j + kTaps - 1] * x[k + static_cast<size_t>(j)];
      peak = std::max(peak, std::fabs(v));
    }
  }
  return peak;
}

// Decay time (T20 extended to 60 dB) of the energy after `from` (Schroeder's backward
// integration); 99 when the decay does not fall 25 dB.
double decayTime(const Signal& energy, size_t from) {
  std::vector<double> edc(energy.size() - from + 1, 0.0);
  for (size_t k = energy.size(); k-- > from;) edc[k - from] = edc[k - from + 1] + energy[k];
  const double top = edc[0];
  double t5 = -1.0;
  for (size_t k = 0; k < edc.size(); ++k) {
    const double db = dbOfPower(edc[k] / top);
    if (t5 < 0.0 && db <= -5.0) t5 = static_cast<double>(k) / kRate;
    if (db <= -25.0) return 3.0 * (static_cast<double>(k) / kRate - t5);
  }
  return 99.0;
}

// In-place radix-2 FFT.
void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> r = 1.0;
      for (size_t k = 0; k < len / 2; ++k, r *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * r;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Power of a windowed frame in sixth-octave bands from 200 Hz to 6.4 kHz.
constexpr int kFrame = 2048;
constexpr double kBandLow = 200.0;
constexpr int kBands = 30;
std::vector<double> bandPowers(const Signal& x, size_t at) {
  std::vector<std::complex<double>> a(kFrame);
  for (int k = 0; k < kFrame; ++k)
    a[static_cast<size_t>(k)] = x[at + static_cast<size_t>(k)] * (0.5 - 0.5 * std::cos(2.0 * kPi * k / kFrame));
  fft(a);
  std::vector<double> bands(kBands, 1e-20);
  for (int bin = 1; bin < kFrame / 2; ++bin) {
    const double f = bin * kRate / kFrame;
    const int b = static_cast<int>(std::floor(6.0 * std::log2(f / kBandLow)));
    if (b >= 0 && b < kBands) bands[static_cast<size_t>(b)] += std::norm(a[static_cast<size_t>(bin)]);
  }
  return bands;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

class FactoryRender : public PresetPlugTest {
 protected:
  // The first plug-in discovers the packs; it stays while the test runs.
  void SetUp() override {
    installFactoryPack();
    make(static_cast<float>(kRate));
  }
  std::vector<PresetEntry*> factoryPresets() {
    std::vector<PresetEntry*> list;
    for (const auto& e : presetLibrary().packData.presetEntries)
      if (e->pack && e->pack->id == kFactoryPackId && !e->isPlaceholder) list.push_back(e.get());
    return list;
  }
  PresetEntry* preset(const std::string& path) {
    PresetEntry* e = entry(kFactoryPackId, path);
    EXPECT_NE(e, nullptr) << path;
    return e;
  }
  std::string instrumentOf(const PresetEntry& e) { return e.getAttribute(presetLibrary().packData.attributeTable.instrumentKey); }
  std::string typeOf(const PresetEntry& e) { return e.getAttribute(presetLibrary().packData.attributeTable.typeKey); }
  // A fresh plug-in on the preset at its default controls (or Shape moved to `shape`);
  // blocks of 512 and some odd ones; `tail` seconds of silence after the input.
  Render render(PresetEntry* preset, const Signal& in, double tail = 0.0, float shape = -1.0f) {
    VelmorPlug& p = make(static_cast<float>(kRate));
    p.resume();
    p.loadPreset(preset, false);
    EXPECT_EQ(p.getCurrentPreset(), preset);
    if (shape >= 0.0f) p.setParameter(0, shape);
    Render out;
    out.latency = p.getReportedLatency();
    out.l = in;
    out.l.resize(in.size() + static_cast<size_t>(tail * kRate + out.latency), 0.0f);
    out.r = out.l;
    const int blocks[] = {512, 512, 333, 512, 1000, 7};
    for (size_t at = 0, b = 0; at < out.l.size(); ++b) {
      const int n = std::min<int>(blocks[b % 6], static_cast<int>(out.l.size() - at));
      float* io[2] = {out.l.data() + at, out.r.data() + at};
      p.processReplacing(io, io, n);
      at += static_cast<size_t>(n);
    }
    plugs.pop_back();
    return out;
  }
};

TEST_F(FactoryRender, everyPresetIsGainStagedOnSignalsAndLevelsOfItsInstrument) {
  const std::vector<PresetEntry*> presets = factoryPresets();
  ASSERT_GE(presets.size(), 2u);
  for (PresetEntry* preset : presets) {
    // A master preset makes the mix louder on purpose (measured below).
    const bool master = typeOf(*preset) == "Master";
    bool first = true;
    double levelSum = 0.0;
    int renders = 0;
    for (const std::string& name : materialsFor(instrumentOf(*preset)))
      for (double level : kInputLevels) {
        const Signal in = atPeak(name, level);
        const Render out = render(preset, in);
        const std::string what = preset->path + " on " + name + " at " + std::to_string(static_cast<int>(level)) + " dBFS";
        bool finite = true;
        for (const Signal* ch : {&out.l, &out.r})
          for (float v : *ch) finite = finite && std::isfinite(v);
        ASSERT_TRUE(finite) << what;
        const double peak = std::max(peakOf(out.l), peakOf(out.r));
        const double levelDb = levelChange(out, in);
        std::cout << "level: " << what << ": " << levelDb << " dB, peak " << 20.0 * std::log10(peak) << " dBFS\n";
        if (!master) EXPECT_LE(std::fabs(levelDb), kLevelTolerance) << what << ": level " << levelDb << " dB";
        levelSum += levelDb;
        ++renders;
        EXPECT_LT(peak, kPeakCeiling) << what << ": peak " << 20.0 * std::log10(peak) << " dBFS";
        if (!first || !preset->effectDescription) continue;
        first = false;
        // Aligned by the reported latency, the residual of a preset that changes the sound.
        const Signal l = out.left();
        double residual = 0.0;
        for (size_t k = 0; k < in.size(); ++k) residual += (l[k] - in[k]) * (l[k] - in[k]);
        residual /= static_cast<double>(in.size());
        EXPECT_GT(dbOfPower(residual / power(in)), -40.0) << what << ": no audible change";
      }
    if (!master) EXPECT_LE(std::fabs(levelSum / renders), kMeanLevelTolerance) << preset->path << ": mean level " << levelSum / renders << " dB";
  }
}

// Wide, but one in mono: the low end stays centred and the mono sum keeps its level.
TEST_F(FactoryRender, theWidePresetsStayMonoCompatible) {
  struct Case {
    const char* path;
    double minSide;  // dB of the side against the mid above 300 Hz: how wide it is at least
  };
  for (const Case& c : {Case{"Synths/Wide Synth", -14.0}, Case{"Strings/Wide Strings", -20.0}}) {
    PresetEntry* p = preset(c.path);
    ASSERT_NE(p, nullptr);
    for (const std::string& name : materialsFor(instrumentOf(*p))) {
      const Render out = render(p, atPeak(name, -6.0));
      const Signal l = out.left(), r = out.right(), mid = out.sum(), side = out.side();
      const double stereo = 0.5 * (power(l) + power(r));
      const double monoLoss = dbOfPower(power(mid) / stereo);
      const Signal lowL = band(l, 0.0, 150.0), lowR = band(r, 0.0, 150.0);
      const double lowMonoLoss = dbOfPower(power(band(mid, 0.0, 150.0)) / (0.5 * (power(lowL) + power(lowR))));
      const double all = correlation(l, r), low = correlation(lowL, lowR);
      const double width = dbOfPower(power(band(side, 300.0, 0.0)) / power(band(mid, 300.0, 0.0)));
      std::cout << "mono: " << c.path << " on " << name << ": correlation " << all << " (below 150 Hz " << low
                << "), mono sum " << monoLoss << " dB (below 150 Hz " << lowMonoLoss << " dB), side " << width << " dB\n";
      EXPECT_GT(low, 0.9) << c.path << " on " << name << ": the low end is not centred";
      EXPECT_GT(monoLoss, -3.0) << c.path << " on " << name;
      EXPECT_GT(lowMonoLoss, -1.0) << c.path << " on " << name;
      EXPECT_GT(all, 0.0) << c.path << " on " << name;
      EXPECT_GT(width, c.minSide) << c.path << " on " << name << ": not wide";
    }
  }
}

// The decay time of each preset's room, plate, spring or hall, from a short burst.
TEST_F(FactoryRender, everyReverbDecaysInTheRangeOfItsRoom) {
  struct Case {
    const char* path;
    double lo, hi;  // seconds
  };
  const Case cases[] = {
      {"Strings/Wide Strings", 1.5, 2.5},    {"Keyboards/Piano Hall", 1.5, 2.5},  {"Drums/Snare Crack", 0.8, 1.8},
      {"Drums/Drum Room", 0.3, 1.0},          {"Vocals/Vocal Clarity", 0.9, 2.0},  {"Vocals/Warm Vocal Room", 0.4, 1.2},
      {"Guitars/Clean Chorus", 0.9, 2.0},     {"Guitars/Muff Wall", 0.5, 1.5},     {"Guitars/Surf Spring", 1.5, 3.5},
      {"Percussion/Shaker Space", 0.6, 1.5},
  };
  Random rnd{5};
  Signal burst(static_cast<size_t>(0.5 * kRate), 0.0f);
  const size_t start = static_cast<size_t>(0.1 * kRate), length = static_cast<size_t>(0.01 * kRate);
  for (size_t k = start; k < start + length; ++k) burst[k] = rnd.next();
  Signal shaped = band(burst, 150.0, 8000.0);
  scaleToPeak(shaped, -6.0);
  for (const Case& c : cases) {
    PresetEntry* p = preset(c.path);
    ASSERT_NE(p, nullptr);
    const Render out = render(p, shaped, 7.0);
    const Signal l = out.left(), r = out.right();
    Signal energy(l.size());
    for (size_t k = 0; k < l.size(); ++k) energy[k] = l[k] * l[k] + r[k] * r[k];
    const double rt = decayTime(energy, start + length + static_cast<size_t>(0.02 * kRate));
    std::cout << "decay: " << c.path << ": RT60 " << rt << " s\n";
    EXPECT_GE(rt, c.lo) << c.path;
    EXPECT_LE(rt, c.hi) << c.path;
  }
}

// Space on a shaker: the room spreads it (lower correlation) as well as lengthening it.
TEST_F(FactoryRender, shakerSpaceSpreadsTheShaker) {
  PresetEntry* p = preset("Percussion/Shaker Space");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Render out = render(p, atPeak(name, -6.0));
    const double c = correlation(out.left(), out.right());
    std::cout << "space: Percussion/Shaker Space on " << name << ": correlation " << c << "\n";
    EXPECT_LT(c, 0.85) << name;
    EXPECT_GT(c, 0.2) << name;
  }
}

// A punch preset raises the first 5 ms of each kick against its body.
TEST_F(FactoryRender, kickPunchRaisesTheAttackAgainstTheBody) {
  PresetEntry* p = preset("Drums/Kick Punch");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p)))
    for (double level : kInputLevels) {
      const Signal in = atPeak(name, level);
      const Render render_ = render(p, in);
      const Signal out = render_.sum();
      double attackIn = 0, attackOut = 0, bodyIn = 0, bodyOut = 0;
      for (double hit = kKickEvery; hit + kKickEvery <= kLength / kRate; hit += kKickEvery) {
        const size_t at = static_cast<size_t>(hit * kRate);
        const size_t attackEnd = at + static_cast<size_t>(0.005 * kRate);
        const size_t bodyFrom = at + static_cast<size_t>(0.015 * kRate), bodyTo = at + static_cast<size_t>(0.12 * kRate);
        attackIn += power(in, at, attackEnd);
        attackOut += power(out, at, attackEnd);
        bodyIn += power(in, bodyFrom, bodyTo);
        bodyOut += power(out, bodyFrom, bodyTo);
      }
      const double attack = dbOfPower(attackOut / attackIn), body = dbOfPower(bodyOut / bodyIn);
      std::cout << "punch: Drums/Kick Punch on " << name << " at " << level << " dBFS: attack " << attack << " dB, body " << body
                << " dB\n";
      EXPECT_GE(attack - body, 2.0) << name << " at " << level;
    }
}

// The sample player's sub (a sine at 33 Hz on each hit) sits under the kick: the band
// below 40 Hz rises against the whole.
TEST_F(FactoryRender, kickSubLayerAddsASubUnderTheKick) {
  PresetEntry* p = preset("Drums/Kick Sub Layer");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p)))
    for (double level : kInputLevels) {
      const Signal in = atPeak(name, level);
      const Signal out = render(p, in).sum();
      const double sub = dbOfPower(power(band(out, 20.0, 40.0)) / power(band(in, 20.0, 40.0)));
      const double whole = dbOfPower(power(out) / power(in));
      std::cout << "sub: Drums/Kick Sub Layer on " << name << " at " << level << " dBFS: below 40 Hz " << sub - whole
                << " dB against the whole\n";
      EXPECT_GE(sub - whole, 2.0) << name << " at " << level;
    }
}

// The envelope sweeps the wah's peak across its range on a DI guitar at -25 dBFS RMS: the
// peak of each frame's response (output over input, sixth-octave bands).
TEST_F(FactoryRender, funkWahSweepsOnNormalPlayingLevels) {
  PresetEntry* p = preset("Guitars/Funk Wah");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    Signal in = material(name).x;
    scaleToRms(in, -25.0);
    const Signal out = render(p, in).sum();
    std::vector<double> peaks;
    for (size_t at = 0; at + kFrame <= in.size(); at += kFrame / 2) {
      if (dbOfPower(power(in, at, at + kFrame)) < -45.0) continue;
      const std::vector<double> a = bandPowers(in, at), b = bandPowers(out, at);
      int best = 0;
      for (int k = 0; k < kBands; ++k)
        if (b[static_cast<size_t>(k)] / a[static_cast<size_t>(k)] > b[static_cast<size_t>(best)] / a[static_cast<size_t>(best)])
          best = k;
      peaks.push_back(kBandLow * std::exp2((best + 0.5) / 6.0));
    }
    ASSERT_GT(peaks.size(), 20u);
    const double low = percentile(peaks, 0.1), high = percentile(peaks, 0.9);
    std::cout << "wah: Guitars/Funk Wah on " << name << ": peak from " << low << " to " << high << " Hz\n";
    EXPECT_GE(high / low, 2.0) << name << ": the wah does not sweep";
  }
}

// Sibilance down by at least 4 dB on a voice whose "s" is as loud as its vowels (and by
// 2 dB where it sits 6 dB lower): the change of the 4-12 kHz band during the "s" against
// its change during the first vowels, so the preset's static treble lift does not count.
TEST_F(FactoryRender, vocalClarityTakesTheEssesDown) {
  PresetEntry* p = preset("Vocals/Vocal Clarity");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p)))
    for (double level : kInputLevels) {
      const Signal in = atPeak(name, level);
      const Signal out = render(p, in).sum();
      const Signal inEss = band(in, 4000.0, 12000.0), outEss = band(out, 4000.0, 12000.0);
      double essIn = 0, essOut = 0;
      for (int second = 0; second < kLength / static_cast<int>(kRate); ++second) {
        const size_t from = static_cast<size_t>((second + kEssFrom + 0.02) * kRate), to = static_cast<size_t>((second + 0.99) * kRate);
        essIn += power(inEss, from, to);
        essOut += power(outEss, from, to);
      }
      // The vowels before the first "s": no reverb of an "s" in them yet.
      const size_t vFrom = static_cast<size_t>(0.1 * kRate), vTo = static_cast<size_t>(0.75 * kRate);
      const double vowels = dbOfPower(power(outEss, vFrom, vTo) / power(inEss, vFrom, vTo));
      const double depth = dbOfPower(essOut / essIn) - vowels;
      std::cout << "de-ess: Vocals/Vocal Clarity on " << name << " at " << level << " dBFS: sibilance " << depth << " dB\n";
      EXPECT_LE(depth, name == "voice 2" ? -4.0 : -2.0) << name << " at " << level;
    }
}

// On a mix peaking at -6 dBFS the master preset is audibly louder and denser, its
// limiter's -1 dBFS ceiling the last stage (the limiter holds sample peaks; the true peak
// is reported); Shape (Loudness) takes it further under the same ceiling.
TEST_F(FactoryRender, masterPolishIsLouderUnderItsCeiling) {
  PresetEntry* p = preset("Master/Master Polish");
  ASSERT_NE(p, nullptr);
  constexpr double kCeiling = -1.0;
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Signal in = atPeak(name, -6.0);
    const double crestIn = 20.0 * std::log10(peakOf(in)) - dbOfPower(power(in));
    double loudness = 0.0;
    for (float shape : {-1.0f, 1.0f}) {
      const Render out = render(p, in, 0.0, shape);
      const Signal l = out.left(), r = out.right();
      const double gain = levelChange(out, in);
      const double peak = 20.0 * std::log10(std::max(peakOf(l), peakOf(r)));
      const double crest = peak - dbOfPower(0.5 * (power(l) + power(r)));
      std::cout << "master: Master/Master Polish on " << name << (shape < 0 ? " at default" : " at full Shape") << ": RMS "
                << gain << " dB, crest " << crest - crestIn << " dB, peak " << peak << " dBFS (true peak "
                << 20.0 * std::log10(std::max(truePeak(l), truePeak(r))) << " dBFS)\n";
      EXPECT_LE(peak, kCeiling + 0.01) << name;
      EXPECT_GE(peak, kCeiling - 0.1) << name << ": the limiter's ceiling is not the last stage";
      if (shape < 0.0f) {
        EXPECT_GE(gain, 3.0) << name << ": not audibly louder";
        EXPECT_LE(crest - crestIn, -1.2) << name << ": not denser";
        loudness = gain;
      } else {
        EXPECT_GE(gain, loudness + 1.5) << name << ": Shape does not take it further";
      }
    }
  }
}

// Echoes a user hears in a mix: each repeat's level against the dry sound, from a burst.
TEST_F(FactoryRender, echoesAreHeardInAMix) {
  struct Case {
    const char* path;
    double delay;  // seconds
    double first[2], second[2];  // dB against the dry sound: the range of each repeat
  };
  const Case cases[] = {
      {"Guitars/Tape Echo Guitar", 0.36, {-10.0, -3.0}, {-18.0, -6.0}},
      {"Vocals/Vocal Slap", 0.105, {-12.0, -4.0}, {-99.0, -10.0}},
  };
  // The burst comes after the echoes' own fade-in at a preset load.
  Signal burst(static_cast<size_t>(0.7 * kRate), 0.0f);
  const size_t start = static_cast<size_t>(0.6 * kRate), length = static_cast<size_t>(0.03 * kRate);
  for (size_t k = 0; k < length; ++k)
    burst[start + k] = static_cast<float>(std::sin(2.0 * kPi * 700.0 * k / kRate) * (0.5 - 0.5 * std::cos(2.0 * kPi * k / length)));
  scaleToPeak(burst, -6.0);
  for (const Case& c : cases) {
    PresetEntry* p = preset(c.path);
    ASSERT_NE(p, nullptr);
    const Render out = render(p, burst, 2.0);
    const Signal l = out.left(), r = out.right();
    // The loudest 10 ms (both channels) in a window.
    auto loudest = [&](double from, double to) {
      double best = 0.0;
      const size_t window = static_cast<size_t>(0.01 * kRate);
      for (size_t k = static_cast<size_t>(from * kRate); k + window < static_cast<size_t>(to * kRate); k += window / 4)
        best = std::max(best, power(l, k, k + window) + power(r, k, k + window));
      return best;
    };
    const double t0 = static_cast<double>(start) / kRate;
    const double dry = loudest(t0, t0 + 0.04);
    const double first = dbOfPower(loudest(t0 + c.delay - 0.01, t0 + c.delay + 0.05) / dry);
    const double second = dbOfPower(loudest(t0 + 2.0 * c.delay - 0.01, t0 + 2.0 * c.delay + 0.05) / dry);
    std::cout << "echo: " << c.path << ": first repeat " << first << " dB, second " << second << " dB\n";
    EXPECT_GE(first, c.first[0]) << c.path;
    EXPECT_LE(first, c.first[1]) << c.path;
    EXPECT_GE(second, c.second[0]) << c.path;
    EXPECT_LE(second, c.second[1]) << c.path;
  }
}

// Warmth on a dark bass: the highs rise no more than the whole (or stay 55 dB under it,
// inaudible under the bass), the low mids rise against the upper mids.
TEST_F(FactoryRender, warmPreampWarmsADarkBass) {
  PresetEntry* p = preset("Bass/Warm Preamp");
  ASSERT_NE(p, nullptr);
  for (double level : kInputLevels) {
    const Signal in = atPeak("bass 2", level);
    const Signal out = render(p, in).sum();
    auto rise = [&](double lo, double hi) { return dbOfPower(power(band(out, lo, hi)) / power(band(in, lo, hi))); };
    const double whole = dbOfPower(power(out) / power(in));
    const double presence = rise(3000.0, 10000.0) - whole, air = rise(10000.0, 0.0) - whole;
    const double presenceShare = dbOfPower(power(band(out, 3000.0, 10000.0)) / power(out));
    const double airShare = dbOfPower(power(band(out, 10000.0, 0.0)) / power(out));
    const double warmth = rise(100.0, 400.0) - rise(1000.0, 3000.0);
    std::cout << "warmth: Bass/Warm Preamp on bass 2 at " << level << " dBFS: 3-10 kHz " << presence << " dB (" << presenceShare
              << " dB of the whole), above 10 kHz " << air << " dB (" << airShare << " dB), low mids against upper mids "
              << warmth << " dB\n";
    EXPECT_TRUE(presence <= 3.0 || presenceShare < -55.0) << level;
    EXPECT_TRUE(air <= 3.0 || airShare < -55.0) << level;
    EXPECT_GE(warmth, 1.0) << level;
  }
}

// A bass chorus spreads the bass above its low end (side against mid above 200 Hz), and
// the low end stays centred.
TEST_F(FactoryRender, chorusBassIsAChorus) {
  PresetEntry* p = preset("Bass/Chorus Bass");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Render out = render(p, atPeak(name, -6.0));
    const Signal mid = out.sum(), side = out.side();
    const double width = dbOfPower(power(band(side, 200.0, 0.0)) / power(band(mid, 200.0, 0.0)));
    const double low = correlation(band(out.left(), 0.0, 100.0), band(out.right(), 0.0, 100.0));
    std::cout << "chorus: Bass/Chorus Bass on " << name << ": side above 200 Hz " << width << " dB, correlation below 100 Hz " << low << "\n";
    EXPECT_GE(width, -10.0) << name;
    EXPECT_GT(low, 0.8) << name;
  }
}

TEST_F(FactoryRender, aBadInputSampleLeavesEveryPresetFiniteAndBackAtTheCleanOutput) {
  const float inf = std::numeric_limits<float>::infinity();
  for (PresetEntry* preset : factoryPresets()) {
    const Signal in = atPeak(materialsFor(instrumentOf(*preset)).front(), -6.0);
    const Render clean = render(preset, in);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
      Signal dirty = in;
      dirty[static_cast<size_t>(kRate)] = bad;
      const Render out = render(preset, dirty);
      double late = 0.0;
      for (size_t k = 0; k < in.size(); ++k) {
        ASSERT_TRUE(std::isfinite(out.l[k]) && std::isfinite(out.r[k])) << preset->path << ": " << bad << " at " << k;
        if (k >= in.size() - static_cast<size_t>(kRate / 2))
          late = std::max({late, std::fabs(static_cast<double>(out.l[k]) - clean.l[k]),
                           std::fabs(static_cast<double>(out.r[k]) - clean.r[k])});
      }
      EXPECT_LT(late, 1e-3) << preset->path << ": after " << bad << " the output stays off the clean one";
    }
  }
}

// A preset load plays at its own level from the first sample: a steady 220 Hz sine at
// -6 dBFS from the load peaks in the first 50 ms no more than 0.5 dB above its peak from
// 0.3 s to 1 s (the amps' gains once glided in from other values and burst).
TEST_F(FactoryRender, theAmpPresetsDoNotBurstAtTheirLoad) {
  for (const char* path : {"Guitars/Mesa Clean", "Guitars/Plexi Lead", "Bass/Superbass"}) {
    PresetEntry* p = preset(path);
    ASSERT_NE(p, nullptr) << path;
    Signal in(static_cast<size_t>(kRate), 0.0f);
    for (size_t k = 0; k < in.size(); ++k) in[k] = static_cast<float>(gainOf(-6.0) * std::sin(2.0 * kPi * 220.0 * k / kRate));
    const Render out = render(p, in);
    const size_t early = static_cast<size_t>(0.05 * kRate) + static_cast<size_t>(out.latency);
    const size_t settled = static_cast<size_t>(0.3 * kRate) + static_cast<size_t>(out.latency);
    double first = 0.0, later = 0.0;
    for (size_t k = 0; k < out.l.size(); ++k) {
      const double v = std::max(std::fabs(out.l[k]), std::fabs(out.r[k]));
      if (k < early) first = std::max(first, v);
      else if (k >= settled) later = std::max(later, v);
    }
    ASSERT_GT(later, 0.0) << path;
    std::cout << "load: " << path << " first 50 ms " << 20.0 * std::log10(std::max(first, 1e-12)) << " dBFS, later "
              << 20.0 * std::log10(later) << " dBFS\n";
    EXPECT_LE(20.0 * std::log10(std::max(first, 1e-12) / later), 0.5) << path;
  }
}

}  // namespace
