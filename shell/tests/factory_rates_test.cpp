// Factory presets whose effects have fixed corners near the top of the band (echoes,
// ensembles, reverbs), played through the plug-in at every host rate from 8 to 192 kHz:
// half a second of digital silence, then half a second of noise, all finite. And the
// presets of the drive and rotary effects sound alike at 44.1, 48 and 96 kHz.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/tests/preset_plug_fixture.h"

using namespace presettest;

namespace {

class FactoryRates : public PresetPlugTest {
 protected:
  void SetUp() override {
    installFactoryPack();
    make(44100.0f);  // discovers the packs
  }
};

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
      for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        VelmorPlug& p = make(rateFirst ? rate : 44100.0f);
        p.resume();
        p.loadPreset(preset, false);
        if (!rateFirst) {
          p.suspend();
          p.setSampleRate(rate);
          p.resume();
        }
        const size_t n = static_cast<size_t>(3 * rate), from = static_cast<size_t>(rate);
        std::vector<float> l(n), r(n);
        for (size_t k = 0; k < n; ++k) l[k] = r[k] = static_cast<float>(0.25 * std::sin(2 * M_PI * 440.0 * k / rate));
        for (size_t at = 0; at < n; at += 512) {
          const int count = static_cast<int>(std::min<size_t>(512, n - at));
          float* io[2] = {l.data() + at, r.data() + at};
          p.processReplacing(io, io, count);
        }
        double power = 0.0;
        std::complex<double> h1 = 0.0, h3 = 0.0;
        for (size_t k = from; k < n; ++k) {
          power += double(l[k]) * l[k];
          h1 += double(l[k]) * std::polar(1.0, -2 * M_PI * 440.0 * k / rate);
          h3 += double(l[k]) * std::polar(1.0, -2 * M_PI * 1320.0 * k / rate);
        }
        levels.push_back(10 * std::log10(power / double(n - from)));
        harmonics.push_back(20 * std::log10(std::abs(h3) / std::abs(h1)));
        plugs.pop_back();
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
    VelmorPlug& p = make(rate);
    p.resume();
    p.loadPreset(preset, false);
    // A 2 ms click half a second in; the time after it at which the output last stands
    // 40 dB under its loudest (2 ms RMS readings).
    const int n = static_cast<int>(1.5f * rate), at = static_cast<int>(0.5f * rate);
    const int click = static_cast<int>(0.002f * rate);
    std::vector<float> l(static_cast<size_t>(n), 0.0f);
    for (int k = 0; k < click; ++k) l[at + k] = 0.5f * std::sin(3.14159265f * k / click);
    std::vector<float> r = l;
    for (size_t from = 0; from < l.size(); from += 512) {
      const int count = static_cast<int>(std::min<size_t>(512, l.size() - from));
      float* io[2] = {l.data() + from, r.data() + from};
      p.processReplacing(io, io, count);
    }
    plugs.pop_back();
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

}  // namespace
