#pragma once
// Factory presets played through a fresh plug-in at a host rate: the fixture that finds
// the presets and renders material through them, and what the render tests read.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/tests/factory_material.h"
#include "shell/tests/preset_plug_fixture.h"
#include "tests/support/loudness.h"

namespace factoryrender {

using namespace presettest;
using namespace factorymaterial;

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

struct Render {
  Signal l, r;
  int latency = 0;
  // The output aligned with the input: sample k of the input is sample k here.
  Signal left() const { return Signal(l.begin() + latency, l.end()); }
  Signal right() const { return Signal(r.begin() + latency, r.end()); }
  Signal sum() const { return combined(0.5f); }
  Signal side() const { return combined(-0.5f); }

 private:
  Signal combined(float rightGain) const {
    Signal s(l.size() - static_cast<size_t>(latency));
    for (size_t k = 0; k < s.size(); ++k)
      s[k] = 0.5f * l[k + static_cast<size_t>(latency)] + rightGain * r[k + static_cast<size_t>(latency)];
    return s;
  }
};

inline double loudnessOf(const Signal& l, const Signal& r, double fs) { return testsupport::integratedLoudness({l, r}, fs); }
inline double loudnessOf(const Material& m, double fs) { return loudnessOf(m.l, m.r, fs); }
inline double loudnessOf(const Render& out, double fs) { return loudnessOf(out.left(), out.right(), fs); }

// The change of a voice's sibilance: the 4-12 kHz band during its "s" against the same
// band during its first vowels (before any reverb of an "s"), in dB, so that a preset's
// steady treble lift does not count.
inline double sibilanceChange(const Signal& in, const Signal& out, double fs) {
  const Signal inEss = band(in, 4000.0, 12000.0, fs), outEss = band(out, 4000.0, 12000.0, fs);
  double essIn = 0, essOut = 0;
  for (int second = 0; second < static_cast<int>(kSeconds); ++second) {
    const size_t from = static_cast<size_t>((second + kEssFrom + 0.02) * fs), to = static_cast<size_t>((second + 0.99) * fs);
    essIn += power(inEss, from, to);
    essOut += power(outEss, from, to);
  }
  const size_t vFrom = static_cast<size_t>(0.1 * fs), vTo = static_cast<size_t>(0.75 * fs);
  const double vowels = dbOfPower(power(outEss, vFrom, vTo) / power(inEss, vFrom, vTo));
  return dbOfPower(essOut / essIn) - vowels;
}

class FactoryRenderFixture : public PresetPlugTest {
 protected:
  // The first plug-in discovers the packs; it stays while the test runs.
  void SetUp() override {
    installFactoryPack();
    make(44100.0f);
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
  // A fresh plug-in at fs on the preset at its default controls (or Shape moved to
  // `shape`); blocks of 512 and some odd ones; `tail` seconds of silence after the input.
  Render render(PresetEntry* preset, const Signal& inL, const Signal& inR, double fs, double tail = 0.0,
                float shape = -1.0f) {
    VelmorPlug& p = make(static_cast<float>(fs));
    p.resume();
    p.loadPreset(preset, false);
    EXPECT_EQ(p.getCurrentPreset(), preset);
    if (shape >= 0.0f) p.setParameter(0, shape);
    Render out;
    out.latency = p.getReportedLatency();
    const size_t length = inL.size() + static_cast<size_t>(tail * fs + out.latency);
    out.l = inL;
    out.l.resize(length, 0.0f);
    out.r = inR;
    out.r.resize(length, 0.0f);
    const int blocks[] = {512, 512, 333, 512, 1000, 7};
    for (size_t at = 0, b = 0; at < length; ++b) {
      const int n = std::min<int>(blocks[b % 6], static_cast<int>(length - at));
      float* io[2] = {out.l.data() + at, out.r.data() + at};
      p.processReplacing(io, io, n);
      at += static_cast<size_t>(n);
    }
    plugs.pop_back();
    return out;
  }
  Render render(PresetEntry* preset, const Signal& mono, double fs, double tail = 0.0, float shape = -1.0f) {
    return render(preset, mono, mono, fs, tail, shape);
  }
  Render render(PresetEntry* preset, const Material& in, double fs, double tail = 0.0, float shape = -1.0f) {
    return render(preset, in.l, in.r, fs, tail, shape);
  }
};

// The same, with the host's rate as the test's parameter.
class FactoryRenderAtRate : public FactoryRenderFixture, public ::testing::WithParamInterface<double> {
 protected:
  double fs() const { return GetParam(); }
};

inline std::string rateName(const ::testing::TestParamInfo<double>& info) {
  return std::to_string(static_cast<int>(info.param)) + "Hz";
}

}  // namespace factoryrender
