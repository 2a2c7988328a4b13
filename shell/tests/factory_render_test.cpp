// Every preset of the factory pack, played through the plug-in on the material its
// instrument tag names (signals made here: drums, bass, a guitar-like pluck, voice-like
// noise): level within 1.5 dB of the input, peaks below -0.3 dBFS for input peaking at
// -6 dBFS, finite output that differs from the input where the preset has effects, and
// a bad input sample that leaves the output finite and back at the clean one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "shell/tests/preset_plug_fixture.h"

using namespace presettest;

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kSeconds = 4;
constexpr float kInputPeak = 0.5011872f;  // -6 dBFS
constexpr double kPeakCeiling = 0.9660509;  // -0.3 dBFS
constexpr double kLevelTolerance = 1.5;  // dB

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

void normalise(std::vector<float>& x) {
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  for (float& v : x) v *= kInputPeak / peak;
}

// 120 bpm: kick on 1 and 3, snare on 2 and 4, hats on the eighths; silence for the
// first half second and a one-second pause in the middle, so hits come after silence.
std::vector<float> drums() {
  const int n = static_cast<int>(kRate) * kSeconds;
  std::vector<float> x(static_cast<size_t>(n), 0.0f);
  Random rnd{99};
  const int eighth = static_cast<int>(kRate / 4);
  for (int e = 2; e * eighth < n; ++e) {
    const double start = e * eighth;
    if (start >= 1.75 * kRate && start < 2.75 * kRate) continue;
    const int beat = e / 2;
    const bool onBeat = e % 2 == 0;
    Resonator hatBand(8000.0, 3000.0), snareBand(1800.0, 1500.0);
    for (int k = 0; k < eighth && start + k < n; ++k) {
      const double t = k / kRate;
      double v = 0.25 * hatBand(rnd.next()) * std::exp(-t * 60.0);
      if (onBeat && beat % 2 == 0) {
        const double phase = 2.0 * kPi * (50.0 * t + 2.5 * (1.0 - std::exp(-t * 40.0)));
        v += std::sin(phase) * std::exp(-t * 9.0);
      }
      if (onBeat && beat % 2 == 1)
        v += 0.6 * (snareBand(rnd.next()) * 3.0 + 0.4 * std::sin(2.0 * kPi * 190.0 * t)) * std::exp(-t * 18.0);
      x[static_cast<size_t>(start + k)] += static_cast<float>(v);
    }
  }
  normalise(x);
  return x;
}

// Notes of a bass line, a bright saw with a plucked decay.
std::vector<float> bass() {
  const int n = static_cast<int>(kRate) * kSeconds;
  std::vector<float> x(static_cast<size_t>(n), 0.0f);
  const double notes[] = {41.2, 41.2, 55.0, 61.7, 73.4, 55.0, 49.0, 41.2};
  const int length = n / 8;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < length; ++k) {
      const double t = k / kRate;
      double v = 0.0;
      for (int h = 1; h <= 12; ++h) v += std::sin(2.0 * kPi * notes[i] * h * t) / h * std::exp(-t * h * 0.8);
      const double env = std::min(1.0, t / 0.004) * std::exp(-t * 2.0) * std::min(1.0, (length - k) / 200.0);
      x[static_cast<size_t>(i * length + k)] = static_cast<float>(v * env);
    }
  normalise(x);
  return x;
}

// Strummed chords of plucked strings (Karplus-Strong).
std::vector<float> pluck() {
  const int n = static_cast<int>(kRate) * kSeconds;
  std::vector<float> x(static_cast<size_t>(n), 0.0f);
  Random rnd{7};
  const double chords[2][6] = {{82.4, 123.5, 164.8, 207.7, 246.9, 329.6}, {110.0, 164.8, 220.0, 277.2, 329.6, 440.0}};
  for (int c = 0; c < 8; ++c) {
    for (int s = 0; s < 6; ++s) {
      const int period = static_cast<int>(kRate / chords[c % 2][s]);
      std::vector<float> line(static_cast<size_t>(period));
      for (float& v : line) v = rnd.next();
      const int start = c * n / 8 + s * 441;
      for (int k = 0, i = 0; start + k < n && k < n / 8; ++k, i = (i + 1) % period) {
        const int j = (i + 1) % period;
        const float out = line[static_cast<size_t>(i)];
        line[static_cast<size_t>(i)] = 0.498f * (line[static_cast<size_t>(i)] + line[static_cast<size_t>(j)]);
        x[static_cast<size_t>(start + k)] += out;
      }
    }
  }
  normalise(x);
  return x;
}

// Noise through three formants in syllables of about a quarter second, with sibilants.
std::vector<float> voice() {
  const int n = static_cast<int>(kRate) * kSeconds;
  std::vector<float> x(static_cast<size_t>(n), 0.0f);
  Random rnd{3};
  Resonator f1(700.0, 120.0), f2(1200.0, 150.0), f3(2600.0, 250.0), s(7000.0, 2500.0);
  for (int k = 0; k < n; ++k) {
    const double t = k / kRate;
    // A buzz at 140 Hz with noise, as a voiced sound is.
    const double source = (std::fmod(t * 140.0, 1.0) < 0.1 ? 1.0 : -0.11) + 0.3 * rnd.next();
    const double syllable = std::pow(std::sin(kPi * std::fmod(t * 4.0, 1.0)), 2.0);
    double v = (f1(source) * 2.0 + f2(source) + f3(source) * 0.5) * syllable;
    if (std::fmod(t, 1.0) > 0.85) v += 0.6 * s(rnd.next()) * 4.0;  // "s"
    x[static_cast<size_t>(k)] = static_cast<float>(v);
  }
  normalise(x);
  return x;
}

std::vector<float> mix() {
  std::vector<float> x = drums();
  for (const auto& part : {bass(), pluck(), voice()})
    for (size_t k = 0; k < x.size(); ++k) x[k] += part[k];
  normalise(x);
  return x;
}

// The material a preset's instrument tag names.
std::vector<float> materialFor(const std::string& instrument, std::string& name) {
  const std::string group = instrumentGroupOf(instrument);
  if (instrument == "Bass" || group == "Bass") return name = "bass", bass();
  if (group == "Drums" || group == "Percussion") return name = "drums", drums();
  if (group == "Vocals") return name = "voice", voice();
  if (instrument == "Any") return name = "a mix", mix();
  return name = "pluck", pluck();
}

struct Render {
  std::vector<float> l, r;
  int latency = 0;
};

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
  std::string instrumentOf(const PresetEntry& e) {
    return e.getAttribute(presetLibrary().packData.attributeTable.instrumentKey);
  }
  // A fresh plug-in on the preset at its default controls; blocks of 512 and some odd ones.
  Render render(PresetEntry* preset, const std::vector<float>& in) {
    VelmorPlug& p = make(static_cast<float>(kRate));
    p.resume();
    p.loadPreset(preset, false);
    EXPECT_EQ(p.getCurrentPreset(), preset);
    Render out;
    out.l = in;
    out.r = in;
    out.latency = p.getReportedLatency();
    const int blocks[] = {512, 512, 333, 512, 1000, 7};
    for (size_t at = 0, b = 0; at < in.size(); ++b) {
      const int n = std::min<int>(blocks[b % 6], static_cast<int>(in.size() - at));
      float* io[2] = {out.l.data() + at, out.r.data() + at};
      p.processReplacing(io, io, n);
      at += static_cast<size_t>(n);
    }
    plugs.pop_back();
    return out;
  }
};

double powerOf(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return sum / static_cast<double>(x.size());
}

TEST_F(FactoryRender, everyPresetIsGainStagedOnItsMaterial) {
  const std::vector<PresetEntry*> presets = factoryPresets();
  ASSERT_GE(presets.size(), 2u);
  for (PresetEntry* preset : presets) {
    std::string material;
    const std::vector<float> in = materialFor(instrumentOf(*preset), material);
    const Render out = render(preset, in);
    const std::string what = preset->path + " on " + material;
    bool finite = true;
    double peak = 0.0;
    for (const auto* ch : {&out.l, &out.r})
      for (float v : *ch) {
        finite = finite && std::isfinite(v);
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
      }
    ASSERT_TRUE(finite) << what;
    const double levelDb = 10.0 * std::log10((powerOf(out.l) + powerOf(out.r)) / (2.0 * powerOf(in)));
    std::cout << what << ": level " << levelDb << " dB, peak " << 20.0 * std::log10(peak) << " dBFS\n";
    EXPECT_LE(std::fabs(levelDb), kLevelTolerance) << what << ": level " << levelDb << " dB";
    EXPECT_LT(peak, kPeakCeiling) << what << ": peak " << 20.0 * std::log10(peak) << " dBFS";
    if (!preset->effectDescription) continue;
    // Aligned by the reported latency, the residual of a preset that changes the sound.
    double residual = 0.0;
    for (size_t k = static_cast<size_t>(out.latency); k < in.size(); ++k) {
      const double d = out.l[k] - in[k - static_cast<size_t>(out.latency)];
      residual += d * d;
    }
    residual /= static_cast<double>(in.size());
    EXPECT_GT(10.0 * std::log10(residual / powerOf(in)), -40.0) << what << ": no audible change";
  }
}

TEST_F(FactoryRender, aBadInputSampleLeavesEveryPresetFiniteAndBackAtTheCleanOutput) {
  const float inf = std::numeric_limits<float>::infinity();
  for (PresetEntry* preset : factoryPresets()) {
    std::string material;
    const std::vector<float> in = materialFor(instrumentOf(*preset), material);
    const Render clean = render(preset, in);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
      std::vector<float> dirty = in;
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

}  // namespace
