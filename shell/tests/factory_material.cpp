#include "shell/tests/factory_material.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <utility>

#include "shell/preset_entry.h"

namespace factorymaterial {

namespace {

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
  Resonator(double f, double bw, double fs) {
    const double r = std::exp(-kPi * bw / fs);
    a1 = 2.0 * r * std::cos(2.0 * kPi * f / fs);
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

// sin(2 pi hz t) exp(-decay t), sample by sample, by turning a phasor (one complex
// multiplication a sample instead of a sine and an exponential).
struct DampedSine {
  double c = 1.0, s = 0.0, turnC, turnS;
  DampedSine(double hz, double decay, double fs) {
    const double r = std::exp(-decay / fs), w = 2.0 * kPi * hz / fs;
    turnC = r * std::cos(w);
    turnS = r * std::sin(w);
  }
  double next() {
    const double out = s;
    const double c2 = c * turnC - s * turnS;
    s = c * turnS + s * turnC;
    c = c2;
    return out;
  }
};

// A second-order low or high pass (bilinear design).
struct Section {
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Section(bool high, double f, double q, double fs) {
    const double w = 2.0 * kPi * f / fs, c = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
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

// A drum kit: kick, snare, hats; silence first and a pause in the middle, so hits come
// after silence. The second kit is slower, with a lower kick and sixteenth hats.
Signal drums(int variant, double fs) {
  const int length = lengthAt(fs);
  Signal x(static_cast<size_t>(length), 0.0f);
  Random rnd{99u + static_cast<uint32_t>(variant)};
  const double bpm = variant == 0 ? 120.0 : 96.0;
  const int step = static_cast<int>(fs * 60.0 / bpm / (variant == 0 ? 2 : 4));
  const int perBeat = variant == 0 ? 2 : 4;
  const double kickHz = variant == 0 ? 50.0 : 44.0;
  for (int e = perBeat; e * step < length; ++e) {
    const double start = e * step;
    if (start >= 1.75 * fs && start < 2.75 * fs) continue;
    const int beat = e / perBeat;
    const bool onBeat = e % perBeat == 0;
    Resonator hatBand(8000.0, 3000.0, fs), snareBand(variant == 0 ? 1800.0 : 2200.0, 1500.0, fs);
    const double hat = variant == 0 ? 0.25 : (e % 2 == 0 ? 0.2 : 0.12);
    for (int k = 0; k < step && start + k < length; ++k) {
      const double t = k / fs;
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

// Kick drum hits: a pitch-swept body with a click.
Signal kick(int variant, double fs) {
  const int length = lengthAt(fs);
  Signal x(static_cast<size_t>(length), 0.0f);
  Random rnd{11u + static_cast<uint32_t>(variant)};
  const double f = variant == 0 ? 50.0 : 58.0, decay = variant == 0 ? 9.0 : 14.0, click = variant == 0 ? 0.15 : 0.3;
  for (double start = kKickEvery; start + kKickEvery <= kSeconds; start += kKickEvery) {
    const int at = static_cast<int>(start * fs);
    for (int k = 0; k < static_cast<int>(0.45 * fs); ++k) {
      const double t = k / fs;
      const double phase = 2.0 * kPi * (f * t + 3.0 * (1.0 - std::exp(-t * 35.0)));
      const double v = std::sin(phase) * std::exp(-t * decay) + click * rnd.next() * std::exp(-t * 900.0);
      x[static_cast<size_t>(at + k)] = static_cast<float>(v * std::min(1.0, t / 0.0005));
    }
  }
  return x;
}

// Snare hits on 2 and 4: a tuned shell and wires.
Signal snare(int variant, double fs) {
  Signal x(static_cast<size_t>(lengthAt(fs)), 0.0f);
  Random rnd{21u + static_cast<uint32_t>(variant)};
  const double shell = variant == 0 ? 190.0 : 240.0, wires = variant == 0 ? 18.0 : 12.0;
  for (double start = 0.5; start + 0.5 <= kSeconds; start += 0.5) {
    Resonator noiseBand(variant == 0 ? 1800.0 : 3000.0, 2000.0, fs);
    const int at = static_cast<int>(start * fs);
    for (int k = 0; k < static_cast<int>(0.45 * fs); ++k) {
      const double t = k / fs;
      const double v = noiseBand(rnd.next()) * 3.0 * std::exp(-t * wires) + 0.7 * std::sin(2.0 * kPi * shell * t) * std::exp(-t * 30.0);
      x[static_cast<size_t>(at + k)] = static_cast<float>(v);
    }
  }
  return x;
}

// A shaker in sixteenths (the second one in triplets), accents on the beat.
Signal shaker(int variant, double fs) {
  Signal x(static_cast<size_t>(lengthAt(fs)), 0.0f);
  Random rnd{31u + static_cast<uint32_t>(variant)};
  const double every = variant == 0 ? 0.125 : 0.5 / 3.0;
  int n = 0;
  for (double start = 0.25; start + every <= kSeconds; start += every, ++n) {
    Resonator grains(variant == 0 ? 7000.0 : 5500.0, 4000.0, fs);
    const double accent = n % (variant == 0 ? 4 : 3) == 0 ? 1.0 : 0.55;
    const int at = static_cast<int>(start * fs);
    for (int k = 0; k < static_cast<int>(every * fs); ++k) {
      const double t = k / fs;
      const double env = std::min(1.0, t / 0.012) * std::exp(-t * 30.0);
      x[static_cast<size_t>(at + k)] = static_cast<float>(accent * env * grains(rnd.next()));
    }
  }
  return x;
}

// A bass line of plucked notes; the second one round and dark (partials falling at 12 dB
// per octave, slow decay).
Signal bass(int variant, double fs) {
  const int total = lengthAt(fs);
  Signal x(static_cast<size_t>(total), 0.0f);
  const double notes[2][8] = {{41.2, 41.2, 55.0, 61.7, 73.4, 55.0, 49.0, 41.2},
                              {49.0, 49.0, 65.4, 58.3, 49.0, 73.4, 65.4, 55.0}};
  const int length = total / 8;
  for (int i = 0; i < 8; ++i) {
    const double f = notes[variant][i];
    // The round bass's partials fall by 12 dB an octave: those past the 60th lie 71 dB
    // and more under the note.
    std::vector<DampedSine> partials;
    std::vector<double> gains;
    for (int h = 1; variant == 0 ? h <= 12 : (h <= 60 && h * f < 16000.0); ++h) {
      partials.emplace_back(f * h, variant == 0 ? h * 0.8 : 0.8 + 0.1 * h, fs);
      gains.push_back(variant == 0 ? 1.0 / h : 1.0 / (h * h));
    }
    for (int k = 0; k < length; ++k) {
      const double t = k / fs;
      double v = 0.0;
      for (size_t p = 0; p < partials.size(); ++p) v += gains[p] * partials[p].next();
      const double env = std::min(1.0, t / (variant == 0 ? 0.004 : 0.012)) * std::exp(-t * (variant == 0 ? 2.0 : 0.8)) *
                         std::min(1.0, (length - k) / (200.0 * fs / 44100.0));
      x[static_cast<size_t>(i * length + k)] = static_cast<float>(v * env);
    }
  }
  return x;
}

// Plucked strings (Karplus-Strong): strummed chords, held or in eighths.
Signal guitar(int variant, double fs) {
  const int total = lengthAt(fs);
  Signal x(static_cast<size_t>(total), 0.0f);
  Random rnd{7u + static_cast<uint32_t>(variant)};
  const double chords[2][6] = {{82.4, 123.5, 164.8, 207.7, 246.9, 329.6}, {110.0, 164.8, 220.0, 277.2, 329.6, 440.0}};
  const double fade = 300.0 * fs / 44100.0;
  auto pluckAt = [&](int start, double f, int length, float damping) {
    const int period = static_cast<int>(fs / f);
    std::vector<float> line(static_cast<size_t>(period));
    for (float& v : line) v = rnd.next();
    for (int k = 0, i = 0; start + k < total && k < length; ++k, i = (i + 1) % period) {
      const int j = (i + 1) % period;
      const float out = line[static_cast<size_t>(i)];
      line[static_cast<size_t>(i)] = damping * (line[static_cast<size_t>(i)] + line[static_cast<size_t>(j)]);
      x[static_cast<size_t>(start + k)] += out * std::min(1.0f, static_cast<float>((length - k) / fade));
    }
  };
  const int strum = static_cast<int>(0.01 * fs);
  if (variant == 0) {
    for (int c = 0; c < 8; ++c)
      for (int s = 0; s < 6; ++s) pluckAt(c * total / 8 + s * strum, chords[c % 2][s], total / 8, 0.498f);
  } else {
    // Eighth-note strums, down and up, of other chords (the up-strum from the top string).
    const double shapes[2][6] = {{98.0, 123.5, 146.8, 196.0, 246.9, 392.0}, {146.8, 220.0, 293.7, 370.0, 440.0, 587.3}};
    for (int n = 0; n < 16; ++n)
      for (int s = 0; s < 6; ++s) {
        const int string = n % 2 == 0 ? s : 5 - s;
        pluckAt(n * total / 16 + s * strum * 300 / 441, shapes[(n / 4) % 2][string], total / 16, 0.4985f);
      }
  }
  return x;
}

// x at rate `from` at rate `to`: band-limited interpolation (a Kaiser-windowed sinc of 32
// taps, read from 512 phases; from 44.1 kHz the pass band reaches 20 kHz).
Signal resampled(const Signal& x, double from, double to) {
  constexpr int kHalf = 16, kPhases = 512;
  const double cutoff = std::min(1.0, to / from) * 0.93;
  auto bessel0 = [](double v) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 30; ++k) {
      term *= (v / (2.0 * k)) * (v / (2.0 * k));
      sum += term;
    }
    return sum;
  };
  constexpr double kBeta = 8.0;
  std::vector<float> table(static_cast<size_t>((kPhases + 1) * 2 * kHalf));
  for (int p = 0; p <= kPhases; ++p)
    for (int j = -kHalf + 1; j <= kHalf; ++j) {
      const double d = j - static_cast<double>(p) / kPhases, u = d / kHalf;
      const double w = std::fabs(u) < 1.0 ? bessel0(kBeta * std::sqrt(1.0 - u * u)) / bessel0(kBeta) : 0.0;
      const double sinc = d == 0.0 ? 1.0 : std::sin(kPi * cutoff * d) / (kPi * cutoff * d);
      table[static_cast<size_t>(p * 2 * kHalf + j + kHalf - 1)] = static_cast<float>(cutoff * sinc * w);
    }
  const size_t n = static_cast<size_t>(std::lround(static_cast<double>(x.size()) * to / from));
  Signal y(n);
  for (size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) * from / to;
    const long base = static_cast<long>(std::floor(t));
    const float* taps = &table[static_cast<size_t>(std::lround((t - base) * kPhases)) * 2 * kHalf];
    double v = 0.0;
    for (int j = -kHalf + 1; j <= kHalf; ++j) {
      const long i = base + j;
      if (i >= 0 && i < static_cast<long>(x.size())) v += taps[j + kHalf - 1] * x[static_cast<size_t>(i)];
    }
    y[k] = static_cast<float>(v);
  }
  return y;
}

// Voiced syllables of a quarter second (a buzz through three formants) with an "s"
// every second; in the second voice, higher and brighter, the "s" is as loud as the vowels.
Signal voice(int variant, double fs) {
  const int length = lengthAt(fs);
  Signal x(static_cast<size_t>(length), 0.0f), ess(static_cast<size_t>(length), 0.0f);
  Random rnd{3u + static_cast<uint32_t>(variant)};
  const double f0 = variant == 0 ? 140.0 : 210.0;
  Resonator f1(variant == 0 ? 700.0 : 800.0, 120.0, fs), f2(variant == 0 ? 1200.0 : 1500.0, 150.0, fs),
      f3(variant == 0 ? 2600.0 : 2900.0, 250.0, fs), s(7000.0, 2500.0, fs);
  for (int k = 0; k < length; ++k) {
    const double t = k / fs;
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
  for (int k = 0; k < length; ++k) x[static_cast<size_t>(k)] += static_cast<float>(g * ess[static_cast<size_t>(k)]);
  return x;
}

// Held chords of detuned saws (a pad or strings, with vibrato and a slow bow for the
// latter); the roots lie low, so the pad has real weight below 150 Hz. The two voices of
// each note go to the left and right by `pan` (0.5 both in the middle, 1 fully apart),
// but for the notes under `centreBelow` Hz, which stay in the middle.
std::pair<Signal, Signal> chords(int variant, double fs, double pan, double centreBelow = 0.0) {
  const int total = lengthAt(fs);
  Signal l(static_cast<size_t>(total), 0.0f), r(static_cast<size_t>(total), 0.0f);
  const std::vector<std::vector<double>> voicings[4] = {
      {{65.4, 98.0, 130.8, 164.8}, {55.0, 82.4, 110.0, 130.8}},
      {{73.4, 110.0, 146.8, 174.6}, {58.3, 87.3, 116.5, 146.8}},
      {{130.8, 196.0, 261.6, 329.6}, {110.0, 164.8, 220.0, 261.6}},
      {{98.0, 146.8, 196.0, 246.9}, {87.3, 130.8, 174.6, 220.0}},
  };
  const bool strings = variant >= 2;
  const double attack = strings ? 0.35 : (variant == 0 ? 0.2 : 0.05);
  for (int c = 0; c < 2; ++c) {
    const auto& notes = voicings[variant][static_cast<size_t>(c)];
    const int from = c * total / 2, length = total / 2;
    for (size_t n = 0; n < notes.size(); ++n)
      for (double detune : {0.997, 1.003}) {
        const double spread = notes[n] < centreBelow ? 0.5 : pan, left = detune < 1.0 ? spread : 1.0 - spread;
        double phase = 0.13 * static_cast<double>(n);
        for (int k = 0; k < length; ++k) {
          const double t = k / fs;
          const double vib = strings ? 1.0 + 0.004 * std::sin(2.0 * kPi * 5.5 * t + static_cast<double>(n)) : 1.0;
          phase += notes[n] * detune * vib / fs;
          const double saw = 2.0 * (phase - std::floor(phase)) - 1.0;
          const double env = std::min(1.0, t / attack) * std::min(1.0, (length - k) / (0.05 * fs));
          l[static_cast<size_t>(from + k)] += static_cast<float>(2.0 * left * saw * env);
          r[static_cast<size_t>(from + k)] += static_cast<float>(2.0 * (1.0 - left) * saw * env);
        }
      }
  }
  for (Signal* x : {&l, &r}) {
    Section dark(false, variant == 1 ? 6000.0 : 3000.0, 0.707, fs);
    for (float& v : *x) v = static_cast<float>(dark(v));
  }
  return {l, r};
}

// Struck notes with decaying partials: a piano arpeggio, or electric-piano chords
// (fewer partials, a bell at the strike).
Signal keys(int variant, double fs) {
  const int total = lengthAt(fs);
  Signal x(static_cast<size_t>(total), 0.0f);
  const double arpeggio[8] = {130.8, 164.8, 196.0, 261.6, 220.0, 174.6, 146.8, 110.0};
  const int every = total / 8;
  for (int i = 0; i < 8; ++i) {
    const double notes[3] = {arpeggio[i], arpeggio[i] * 1.26, arpeggio[i] * 1.5};
    for (int v = 0; v < (variant == 0 ? 1 : 3); ++v) {
      std::vector<DampedSine> partials;
      std::vector<double> gains;
      for (int h = 1; h <= (variant == 0 ? 10 : 3); ++h) {
        partials.emplace_back(notes[v] * h * 1.0005, 1.5 + 0.6 * h, fs);
        gains.push_back(1.0 / h);
      }
      if (variant == 1) {
        partials.emplace_back(notes[v] * 7.0, 40.0, fs);  // the bell at the strike
        gains.push_back(0.3);
      }
      for (int k = 0; i * every + k < total; ++k) {
        double s = 0.0;
        for (size_t p = 0; p < partials.size(); ++p) s += gains[p] * partials[p].next();
        x[static_cast<size_t>(i * every + k)] += static_cast<float>(s * std::min(1.0, k / fs / 0.002));
      }
    }
  }
  return x;
}

// Drawbar organ chords: held sine partials at 16', 8', 4' and 2 2/3'.
Signal organ(int variant, double fs) {
  const int total = lengthAt(fs);
  Signal x(static_cast<size_t>(total), 0.0f);
  const double roots[2][2] = {{130.8, 116.5}, {98.0, 110.0}};
  for (int c = 0; c < 2; ++c)
    for (double ratio : {1.0, 1.25, 1.5}) {
      const double f = roots[variant][c] * ratio;
      std::vector<DampedSine> partials{DampedSine(0.5 * f, 0.0, fs), DampedSine(f, 0.0, fs), DampedSine(2.0 * f, 0.0, fs)};
      std::vector<double> gains{0.5, 1.0, 0.7};
      if (variant == 1) {
        partials.emplace_back(3.0 * f, 0.0, fs);
        gains.push_back(0.5);
      }
      for (int k = 0; k < total / 2; ++k) {
        double s = 0.0;
        for (size_t p = 0; p < partials.size(); ++p) s += gains[p] * partials[p].next();
        const double env = std::min(1.0, k / fs / 0.01) * std::min(1.0, (total / 2 - k) / (400.0 / 44100.0 * fs));
        x[static_cast<size_t>(c * total / 2 + k)] += static_cast<float>(s * env);
      }
    }
  return x;
}

// A stereo mix: drums and bass in the middle, the voice a little off it, the guitar to
// one side, the pad spread wide.
std::pair<Signal, Signal> mix(int variant, double fs) {
  Signal l = drums(variant, fs), r = l;
  Signal parts[] = {bass(variant, fs), guitar(variant, fs), voice(variant, fs)};
  const double weights[] = {1.0, 0.8, 0.8};
  const double lefts[] = {0.5, variant == 0 ? 0.8 : 0.2, variant == 0 ? 0.45 : 0.55};
  for (int p = 0; p < 3; ++p) {
    scaleToPeak(parts[p], 0.0);
    for (size_t k = 0; k < l.size(); ++k) {
      l[k] += static_cast<float>(2.0 * lefts[p] * weights[p] * parts[p][k]);
      r[k] += static_cast<float>(2.0 * (1.0 - lefts[p]) * weights[p] * parts[p][k]);
    }
  }
  auto [padL, padR] = chords(variant, fs, 0.9);
  const double padGain = 0.3 / std::max(peakOf(padL), peakOf(padR));
  for (size_t k = 0; k < l.size(); ++k) {
    l[k] += static_cast<float>(padGain * padL[k]);
    r[k] += static_cast<float>(padGain * padR[k]);
  }
  return {l, r};
}

// The material as made, at kMadeAt.
Material make(const std::string& name) {
  const double fs = kMadeAt;
  const int v = name.back() - '1';
  const std::string kind = name.substr(0, name.size() - 2);
  Material m{name, {}, {}, false};
  if (kind == "kit") m.l = drums(v, fs);
  else if (kind == "kick") m.l = kick(v, fs);
  else if (kind == "snare") m.l = snare(v, fs);
  else if (kind == "shaker") m.l = shaker(v, fs);
  else if (kind == "bass") m.l = bass(v, fs);
  else if (kind == "guitar") m.l = guitar(v, fs);
  else if (kind == "voice") m.l = voice(v, fs);
  else if (kind == "pad") m.l = chords(v, fs, 0.5).first;
  else if (kind == "strings") std::tie(m.l, m.r) = chords(2 + v, fs, 0.75, 200.0), m.stereo = true;
  else if (kind == "keys") m.l = keys(v, fs);
  else if (kind == "organ") m.l = organ(v, fs);
  else std::tie(m.l, m.r) = mix(v, fs), m.stereo = true;
  if (!m.stereo) m.r = m.l;
  // Played notes start a tenth of a second in, after the preset has settled (the hits of
  // the drums and the voice keep their own times).
  if (kind == "bass" || kind == "guitar" || kind == "pad" || kind == "strings" || kind == "keys" || kind == "organ") {
    for (Signal* x : {&m.l, &m.r}) {
      x->insert(x->begin(), static_cast<size_t>(0.1 * fs), 0.0f);
      x->resize(static_cast<size_t>(lengthAt(fs)));
    }
  }
  const double g = 1.0 / std::max(peakOf(m.l), peakOf(m.r));
  scale(m.l, g);
  scale(m.r, g);
  return m;
}

}  // namespace

int lengthAt(double fs) { return static_cast<int>(std::lround(kSeconds * fs)); }
double dbOfPower(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }
double gainOf(double db) { return std::pow(10.0, db / 20.0); }

double power(const Signal& x, size_t from, size_t to) {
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

void scale(Signal& x, double gain) {
  for (float& v : x) v = static_cast<float>(v * gain);
}

void scaleToPeak(Signal& x, double dbfs) { scale(x, gainOf(dbfs) / peakOf(x)); }
void scaleToRms(Signal& x, double dbfs) { scale(x, gainOf(dbfs) / std::sqrt(power(x))); }

Signal band(const Signal& x, double lo, double hi, double fs) {
  std::vector<Section> chain;
  for (double q : {0.5411961, 1.3065630}) {
    if (lo > 0.0) chain.emplace_back(true, lo, q, fs);
    if (hi > 0.0) chain.emplace_back(false, hi, q, fs);
  }
  Signal y(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    double v = x[k];
    for (Section& s : chain) v = s(v);
    y[k] = static_cast<float>(v);
  }
  return y;
}

const Material& material(const std::string& name, double fs) {
  static std::map<std::pair<std::string, double>, Material> made;
  auto it = made.find({name, fs});
  if (it != made.end()) return it->second;
  Material m = fs == kMadeAt ? make(name) : material(name, kMadeAt);
  if (fs != kMadeAt) {
    m.l = resampled(m.l, kMadeAt, fs);
    m.r = resampled(m.r, kMadeAt, fs);
  }
  return made.emplace(std::make_pair(name, fs), std::move(m)).first->second;
}

Material atPeak(const std::string& name, double dbfs, double fs) {
  Material m = material(name, fs);
  const double g = gainOf(dbfs);
  scale(m.l, g);
  scale(m.r, g);
  return m;
}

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

}  // namespace factorymaterial
