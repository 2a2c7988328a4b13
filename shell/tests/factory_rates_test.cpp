// Factory presets whose effects have fixed corners near the top of the band (echoes,
// ensembles, reverbs), played through the plug-in at every host rate from 8 to 192 kHz:
// half a second of digital silence, then half a second of noise, all finite. And the
// presets of the drive, rotary, amp and sub effects sound alike at 44.1, 48 and 96 kHz.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/tests/preset_plug_fixture.h"
#include "tests/support/rate_measure.h"
#include "tests/support/signals.h"

using namespace presettest;

namespace {

constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};

class FactoryRates : public PresetPlugTest {
 protected:
  void SetUp() override {
    installFactoryPack();
    make(44100.0f);  // discovers the packs
  }
  // The left outputs of the preset on each of `inputs` (played on both inputs in blocks
  // of 512, the engine reset before each) at the host's rate, set before the preset is
  // loaded or, as a host that changes its rate later does, after it was loaded at 44.1 kHz.
  std::vector<std::vector<float>> play(PresetEntry* preset, float rate, bool rateFirst,
                                       std::vector<std::vector<float>> inputs) {
    VelmorPlug& p = make(rateFirst ? rate : 44100.0f);
    p.resume();
    p.loadPreset(preset, false);
    if (!rateFirst) {
      p.suspend();
      p.setSampleRate(rate);
      p.resume();
    }
    for (std::vector<float>& l : inputs) {
      if (&l != &inputs.front()) {
        p.suspend();
        p.resume();
      }
      std::vector<float> r = l;
      for (size_t at = 0; at < l.size(); at += 512) {
        const int count = static_cast<int>(std::min<size_t>(512, l.size() - at));
        float* io[2] = {l.data() + at, r.data() + at};
        p.processReplacing(io, io, count);
      }
    }
    plugs.pop_back();
    return inputs;
  }
};

// Figures read at the three rates with the rate set first, then after the preset.
std::string figures(const std::vector<double>& v, const char* unit) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    char b[64];
    std::snprintf(b, sizeof b, "%s%.3g%s%s", i % 3 ? ", " : "", v[i], unit,
                  i % 3 < 2 ? "" : (i < 3 ? " (rate first); " : " (rate after)"));
    s += b;
  }
  return s;
}

TEST_F(FactoryRates, presetsWithHighCornersStayFiniteAtEveryRate) {
  const char* paths[] = {"Vocals/Vocal Slap", "Keyboards/String Ensemble", "Drums/Snare Crack",
                         "Guitars/Clean Chorus", "Vocals/Vocal Clarity"};
  const float rates[] = {8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
  for (const char* path : paths) {
    PresetEntry* preset = entry(kFactoryPackId, path);
    ASSERT_NE(preset, nullptr) << path;
    for (float rate : rates) {
      VelmorPlug& p = make(rate);
      p.resume();
      p.loadPreset(preset, false);
      ASSERT_EQ(p.getCurrentPreset(), preset) << path;
      const int half = static_cast<int>(rate / 2);
      std::vector<float> l(static_cast<size_t>(2 * half), 0.0f);
      uint32_t seed = 17;
      for (size_t k = static_cast<size_t>(half); k < l.size(); ++k) {
        seed = seed * 1664525u + 1013904223u;
        l[k] = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
      }
      const std::vector<float> in = l;
      std::vector<float> r = l;
      for (size_t at = 0; at < l.size(); at += 512) {
        const int n = static_cast<int>(std::min<size_t>(512, l.size() - at));
        float* io[2] = {l.data() + at, r.data() + at};
        p.processReplacing(io, io, n);
      }
      size_t bad = l.size();
      for (size_t k = 0; k < l.size() && bad == l.size(); ++k)
        if (!std::isfinite(l[k]) || !std::isfinite(r[k])) bad = k;
      EXPECT_EQ(bad, l.size()) << path << " at " << rate << " Hz: not finite from " << bad / rate << " s on";
      // The preset is really playing (a pass-through would be finite for nothing).
      double change = 0.0;
      for (size_t k = static_cast<size_t>(half); k < l.size() && bad == l.size(); ++k)
        change = std::max(change, std::fabs(static_cast<double>(l[k]) - in[k]));
      EXPECT_GT(change, 1e-3) << path << " at " << rate << " Hz: the output is the input";
      plugs.pop_back();
    }
  }
}

// A 440 Hz sine at -12 dBFS through presets of the distortion and its cabinet and of the
// rotary speakers (drive, rotors and cabinet responses all in seconds and Hz): the level
// of the last two of three seconds within 0.5 dB at 44.1, 48 and 96 kHz (with the host's
// rate set before the preset and after it), and the distortion's harmonics alike.
TEST_F(FactoryRates, drivePresetsSoundAlikeAtEveryRate) {
  const char* paths[] = {"Guitars/Distortion Cab", "Keyboards/Rotary Organ", "Keyboards/Rotary Organ Fast"};
  for (const char* path : paths) {
    PresetEntry* preset = entry(kFactoryPackId, path);
    ASSERT_NE(preset, nullptr) << path;
    std::vector<double> levels, harmonics;
    for (bool rateFirst : {true, false})
      for (float rate : kRates) {
        const size_t n = static_cast<size_t>(3 * rate), from = static_cast<size_t>(rate);
        std::vector<float> x(n);
        for (size_t k = 0; k < n; ++k) x[k] = static_cast<float>(0.25 * std::sin(2 * M_PI * 440.0 * k / rate));
        const std::vector<float> l = play(preset, rate, rateFirst, {x})[0];
        double power = 0.0;
        std::complex<double> h1 = 0.0, h3 = 0.0;
        for (size_t k = from; k < n; ++k) {
          power += double(l[k]) * l[k];
          h1 += double(l[k]) * std::polar(1.0, -2 * M_PI * 440.0 * k / rate);
          h3 += double(l[k]) * std::polar(1.0, -2 * M_PI * 1320.0 * k / rate);
        }
        levels.push_back(10 * std::log10(power / double(n - from)));
        harmonics.push_back(20 * std::log10(std::abs(h3) / std::abs(h1)));
      }
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LE(*hi - *lo, 0.5) << path << ": levels from " << *lo << " to " << *hi << " dB";
    if (std::string(path) == "Guitars/Distortion Cab") {
      const auto [h3lo, h3hi] = std::minmax_element(harmonics.begin(), harmonics.end());
      EXPECT_LE(*h3hi - *h3lo, 1.0) << path << ": third harmonic from " << *h3lo << " to " << *h3hi << " dB";
    }
  }
}

// The gated reverb of "Drums/Snare Nonlin" closes at the same time at every rate: its
// impulse is kept at 44.1 kHz and resampled to the host's rate, even though loading the
// preset sets every slot's rate many times before the audio starts.
TEST_F(FactoryRates, snareNonlinGateClosesAtTheSameTimeAtEveryRate) {
  PresetEntry* preset = entry(kFactoryPackId, "Drums/Snare Nonlin");
  ASSERT_NE(preset, nullptr);
  auto closesAfter = [&](float rate) {
    // A 2 ms click half a second in; the time after it at which the output last stands
    // 40 dB under its loudest (2 ms RMS readings).
    const int n = static_cast<int>(1.5f * rate), at = static_cast<int>(0.5f * rate);
    const int click = static_cast<int>(0.002f * rate);
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int k = 0; k < click; ++k) x[at + k] = 0.5f * std::sin(3.14159265f * k / click);
    const std::vector<float> l = play(preset, rate, true, {x})[0];
    const int w = static_cast<int>(0.002f * rate);
    std::vector<double> level;
    for (int k = at; k + w <= n; k += w / 2) {
      double e = 0.0;
      for (int i = k; i < k + w; ++i) e += double(l[i]) * l[i];
      level.push_back(e);
    }
    const double loudest = *std::max_element(level.begin(), level.end());
    size_t last = 0;
    for (size_t k = 0; k < level.size(); ++k)
      if (level[k] > loudest * 1e-4) last = k;
    return last * (w / 2) / rate;
  };
  const double at48 = closesAfter(48000.0f);
  EXPECT_GT(at48, 0.1);
  for (float rate : {22050.0f, 44100.0f, 96000.0f})
    EXPECT_NEAR(closesAfter(rate), at48, 0.05 * at48) << rate << " Hz";
}

// "Guitars/Surf Spring" (a filter, the guitar amp's Fender Twin at Drive 3, a long spring)
// distorts alike at every rate: harmonics 2 to 20 kHz against the fundamental, both as
// powers summed over eight tones a semitone apart from 400 Hz at -12 dBFS, within a
// factor of 1.5, and the fundamentals' level within 0.5 dB. One tone alone reads the
// spring's response at its harmonics, which lie on its modes (peaks and dips of 10 dB
// and more, as any long reverb has) and meet other modes at another rate: a 1 kHz tone
// alone reads 5, 6 and 16 % at 44.1, 48 and 96 kHz while the amp alone reads 12 % at
// each.
TEST_F(FactoryRates, surfSpringDistortsAlikeAtEveryRate) {
  PresetEntry* preset = entry(kFactoryPackId, "Guitars/Surf Spring");
  ASSERT_NE(preset, nullptr);
  constexpr int kTones = 8;
  const auto hz = [](int t) { return 400.0 * std::exp2(t / 12.0); };
  std::vector<double> thd, level;
  for (bool rateFirst : {true, false})
    for (float rate : kRates) {
      std::vector<std::vector<float>> tones;
      for (int t = 0; t < kTones; ++t) tones.push_back(testsupport::sine(static_cast<int>(rate), hz(t), rate, 0.25f));
      const std::vector<std::vector<float>> out = play(preset, rate, rateFirst, tones);
      double fundamentals = 0.0, harmonics = 0.0;
      for (int t = 0; t < kTones; ++t) {
        const int n = static_cast<int>(out[t].size()), from = n / 2;
        const double f = testsupport::componentAmplitude(out[t], from, n, hz(t), rate);
        const double h = f * testsupport::harmonicDistortion(out[t], from, n, hz(t), rate, 20000.0);
        fundamentals += f * f;
        harmonics += h * h;
      }
      thd.push_back(100.0 * std::sqrt(harmonics / fundamentals));
      level.push_back(10.0 * std::log10(fundamentals / kTones));
    }
  const auto [lo, hi] = std::minmax_element(thd.begin(), thd.end());
  EXPECT_LE(*hi, 1.5 * *lo) << "THD " << figures(thd, " %");
  const auto [quiet, loud] = std::minmax_element(level.begin(), level.end());
  EXPECT_LE(*loud - *quiet, 0.5) << "level " << figures(level, " dB");
}

// "Drums/Kick Sub Layer" adds its sub (the sample player's 33 Hz sine on each hit,
// then an equaliser) alike at every rate: on kick hits every half second (a swept 50 Hz
// body with a click, peaks at -6 dBFS) the band from 20 to 40 Hz rises against the whole
// by the same amount within 0.5 dB, and by 2 dB at least.
TEST_F(FactoryRates, kickSubLayerAddsTheSameSubAtEveryRate) {
  PresetEntry* preset = entry(kFactoryPackId, "Drums/Kick Sub Layer");
  ASSERT_NE(preset, nullptr);
  std::vector<double> lift;
  for (bool rateFirst : {true, false})
    for (float rate : kRates) {
      const int n = static_cast<int>(4 * rate);
      std::vector<float> x(static_cast<size_t>(n), 0.0f);
      for (int hit = 1; hit < 8; ++hit)
        for (int k = 0; k < static_cast<int>(0.45 * rate); ++k) {
          const double t = k / rate;
          const double body = std::sin(2 * M_PI * (50.0 * t + 3.0 * (1.0 - std::exp(-35.0 * t)))) * std::exp(-9.0 * t);
          const double click = 0.15 * std::sin(2 * M_PI * 3000.0 * t) * std::exp(-900.0 * t);
          x[static_cast<size_t>(hit * rate / 2) + k] = static_cast<float>(0.5 * (body + click) * std::min(1.0, t / 0.0005));
        }
      const std::vector<float> y = play(preset, rate, rateFirst, {x})[0];
      const int from = static_cast<int>(0.5 * rate);
      const double band = testsupport::bandAmplitude(y, from, n, 28.3, rate, 0.707) /
                          testsupport::bandAmplitude(x, from, n, 28.3, rate, 0.707);
      double out = 0.0, in = 0.0;
      for (int k = from; k < n; ++k) out += double(y[k]) * y[k], in += double(x[k]) * x[k];
      lift.push_back(20.0 * std::log10(band) - 10.0 * std::log10(out / in));
    }
  const auto [lo, hi] = std::minmax_element(lift.begin(), lift.end());
  EXPECT_LE(*hi - *lo, 0.5) << "20-40 Hz against the whole " << figures(lift, " dB");
  EXPECT_GE(*lo, 2.0) << "no sub: " << figures(lift, " dB");
}

}  // namespace
