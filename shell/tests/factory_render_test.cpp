// Every preset of the factory pack, played through the plug-in at its default Shape and
// Blend at 44.1, 48 and 96 kHz on material its instrument tag names (made at each rate,
// two of each kind, at two input levels), heard as a mixing engineer hears it: loudness
// matched to the input, true peaks under full scale, and a master preset's loudness,
// width and ceiling; and each preset does what its name promises, measured: the decay
// time of every room, plate, spring and hall, the mono sum of the wide presets, the
// attack against the body of the punch preset, the sweep of the wah, the depth of the
// de-esser, the level of the echoes, the warmth of the bass preamp and the side of the
// bass chorus. A bad input sample leaves the output finite and back at the clean one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "shell/tests/factory_render.h"

using namespace factoryrender;
using testsupport::correlation;
using testsupport::sideToMidDb;
using testsupport::truePeakDb;

namespace {

// Loudness against the input (BS.1770, gated): on each material, the mean of its two
// levels within 1.5 LU; over all of a preset's renders, the mean within 1 LU; each render
// within 3 LU, unless the preset saturates on the material: when the 4 dB between the
// input levels moves its output by under 1.5 LU, its loudness is its own and can match
// the input at one level only (the material's mean holds it there, and so each render
// within 3.5 LU).
constexpr double kMaterialLoudnessTolerance = 1.5;  // LU
constexpr double kMeanLoudnessTolerance = 1.0;  // LU
constexpr double kLoudnessTolerance = 3.0;  // LU
constexpr double kSaturatedStep = 1.5;  // LU of output between the input levels
constexpr double kSamplePeakCeiling = -0.3;  // dBFS
constexpr double kTruePeakCeiling = 0.0;  // dBTP
// A master preset ends under -1 dBTP and keeps the mix's width within 1 dB of side
// against mid.
constexpr double kMasterTruePeakCeiling = -1.0;  // dBTP
constexpr double kMasterWidthTolerance = 1.0;  // dB
// Input peaks: a hot and a moderate track.
constexpr double kInputLevels[] = {-6.0, -10.0};

double db(double linear) { return 20.0 * std::log10(std::max(linear, 1e-15)); }

struct Random {
  uint32_t s;
  float next() {  // -1 .. 1
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
};

// Decay time (T20 extended to 60 dB) of the energy after `from` (Schroeder's backward
// integration); 99 when the decay does not fall 25 dB.
double decayTime(const Signal& energy, size_t from, double fs) {
  std::vector<double> edc(energy.size() - from + 1, 0.0);
  for (size_t k = energy.size(); k-- > from;) edc[k - from] = edc[k - from + 1] + energy[k];
  const double top = edc[0];
  double t5 = -1.0;
  for (size_t k = 0; k < edc.size(); ++k) {
    const double d = dbOfPower(edc[k] / top);
    if (t5 < 0.0 && d <= -5.0) t5 = static_cast<double>(k) / fs;
    if (d <= -25.0) return 3.0 * (static_cast<double>(k) / fs - t5);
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

// Power of a Hann-windowed frame of about 46 ms in sixth-octave bands from 200 Hz to
// 6.4 kHz.
constexpr double kBandLow = 200.0;
constexpr int kBands = 30;
size_t frameAt(double fs) { return fs > 60000.0 ? 4096 : 2048; }
std::vector<double> bandPowers(const Signal& x, size_t at, double fs) {
  const size_t frame = frameAt(fs);
  std::vector<std::complex<double>> a(frame);
  for (size_t k = 0; k < frame; ++k) a[k] = x[at + k] * (0.5 - 0.5 * std::cos(2.0 * kPi * k / frame));
  fft(a);
  std::vector<double> bands(kBands, 1e-20);
  for (size_t bin = 1; bin < frame / 2; ++bin) {
    const double f = bin * fs / frame;
    const int b = static_cast<int>(std::floor(6.0 * std::log2(f / kBandLow)));
    if (b >= 0 && b < kBands) bands[static_cast<size_t>(b)] += std::norm(a[bin]);
  }
  return bands;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// ---- the whole pack, a group of presets at a rate per test ----

// The groups the pack is rendered in (each a test of its own, so they run side by side);
// "Others" takes every preset the named groups do not.
struct Group {
  const char* name;
  const char* folder;
  char from, to;  // first letters of the names after the folder
};
constexpr Group kGroups[] = {
    {"BassAtoO", "Bass/", 'A', 'O'},        {"BassPtoZ", "Bass/", 'P', 'Z'},          {"DrumsAtoK", "Drums/", 'A', 'K'},
    {"DrumsLtoZ", "Drums/", 'L', 'Z'},      {"GuitarsAtoE", "Guitars/", 'A', 'E'},    {"GuitarsFtoL", "Guitars/", 'F', 'L'},
    {"GuitarsM", "Guitars/", 'M', 'M'},     {"GuitarsNtoP", "Guitars/", 'N', 'P'},    {"GuitarsQtoZ", "Guitars/", 'Q', 'Z'},
    {"KeyboardsAtoP", "Keyboards/", 'A', 'P'}, {"KeyboardsQtoZ", "Keyboards/", 'Q', 'Z'}, {"Master", "Master/", 'A', 'Z'},
    {"Vocals", "Vocals/", 'A', 'Z'},        {"Others", nullptr, 0, 0},
};

void PrintTo(const Group& g, std::ostream* os) { *os << g.name; }

bool inGroup(const Group& g, const std::string& path) {
  auto named = [&](const Group& n) {
    const std::string folder = n.folder;
    if (path.compare(0, folder.size(), folder) != 0 || path.size() <= folder.size()) return false;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(path[folder.size()])));
    return first >= n.from && first <= n.to;
  };
  if (g.folder) return named(g);
  return std::none_of(std::begin(kGroups), std::end(kGroups), [&](const Group& n) { return n.folder && named(n); });
}

class FactoryPackAtRate : public FactoryRenderFixture, public ::testing::WithParamInterface<std::tuple<double, Group>> {};

// On signals and levels of its instrument, at the rate: finite, loudness matched to the
// input's (a master preset makes the mix louder on purpose: its loudness is tested with
// its name), sample peaks under -0.3 dBFS and true peaks under 0 dBTP; a master preset
// under -1 dBTP and the mix's side against mid within 1 dB of the input's; and the preset
// changes the sound.
TEST_P(FactoryPackAtRate, everyPresetIsGainStagedOnSignalsAndLevelsOfItsInstrument) {
  const auto& [fs, group] = GetParam();
  int presets = 0;
  for (PresetEntry* preset : factoryPresets()) {
    if (!inGroup(group, preset->path)) continue;
    ++presets;
    const bool master = typeOf(*preset) == "Master";
    bool first = true;
    double sum = 0.0;
    int renders = 0;
    for (const std::string& name : materialsFor(instrumentOf(*preset))) {
      double materialSum = 0.0;
      std::vector<std::pair<std::string, double>> changes;  // each render's loudness change
      std::vector<double> outputs;                           // and its output loudness
      for (double level : kInputLevels) {
        const Material in = atPeak(name, level, fs);
        const Render out = render(preset, in, fs);
        const std::string what = preset->path + " on " + name + " at " + std::to_string(static_cast<int>(level)) + " dBFS, " +
                                 std::to_string(static_cast<int>(fs)) + " Hz";
        bool finite = true;
        for (const Signal* ch : {&out.l, &out.r})
          for (float v : *ch) finite = finite && std::isfinite(v);
        ASSERT_TRUE(finite) << what;
        const Signal l = out.left(), r = out.right();
        const double inputLoudness = loudnessOf(in, fs), loudness = loudnessOf(l, r, fs) - inputLoudness;
        const double peak = db(std::max(peakOf(l), peakOf(r))), truePeak = truePeakDb(l, r);
        const double widthIn = sideToMidDb(in.l, in.r), widthOut = sideToMidDb(l, r);
        std::cout << "level: " << what << ": " << loudness << " LU, peak " << peak << " dBFS, true peak " << truePeak
                  << " dBTP, side/mid " << (in.stereo ? std::to_string(widthIn) + " -> " : std::string()) << widthOut << " dB, input "
                  << inputLoudness << " LUFS\n";
        changes.emplace_back(what, loudness);
        outputs.push_back(inputLoudness + loudness);
        materialSum += loudness;
        sum += loudness;
        ++renders;
        EXPECT_LT(peak, kSamplePeakCeiling) << what;
        EXPECT_LE(truePeak, master ? kMasterTruePeakCeiling : kTruePeakCeiling) << what;
        if (master && in.stereo) {
          EXPECT_LE(std::fabs(widthOut - widthIn), kMasterWidthTolerance) << what << ": side/mid " << widthIn << " -> " << widthOut;
        }
        if (!first || !preset->effectDescription) continue;
        first = false;
        // Aligned by the reported latency, the residual of a preset that changes the sound.
        double residual = 0.0;
        for (size_t k = 0; k < in.l.size(); ++k) residual += (l[k] - in.l[k]) * (l[k] - in.l[k]);
        residual /= static_cast<double>(in.l.size());
        EXPECT_GT(dbOfPower(residual / power(in.l)), -40.0) << what << ": no audible change";
      }
      const double mean = materialSum / std::size(kInputLevels);
      const bool saturated = std::fabs(outputs.front() - outputs.back()) < kSaturatedStep;
      if (!master && !saturated) {
        for (const auto& [what, loudness] : changes) EXPECT_LE(std::fabs(loudness), kLoudnessTolerance) << what << ": loudness " << loudness << " LU";
      }
      if (!master) {
        EXPECT_LE(std::fabs(mean), kMaterialLoudnessTolerance) << preset->path << " on " << name << " at " << fs << " Hz: mean "
                                                               << mean << " LU";
      }
    }
    if (!master) {
      EXPECT_LE(std::fabs(sum / renders), kMeanLoudnessTolerance) << preset->path << " at " << fs << " Hz: mean " << sum / renders
                                                                   << " LU";
    }
  }
  EXPECT_GT(presets, 0) << group.name << ": no preset in the group";
}

INSTANTIATE_TEST_SUITE_P(Groups, FactoryPackAtRate, ::testing::Combine(::testing::ValuesIn(kRates), ::testing::ValuesIn(kGroups)),
                         [](const ::testing::TestParamInfo<std::tuple<double, Group>>& info) {
                           return std::string(std::get<1>(info.param).name) + "_" +
                                  std::to_string(static_cast<int>(std::get<0>(info.param))) + "Hz";
                         });

// ---- what the presets' names promise, at every rate ----

using FactoryRender = FactoryRenderAtRate;

// Wide, but one in mono: the low end stays centred and the mono sum keeps its level.
TEST_P(FactoryRender, theWidePresetsStayMonoCompatible) {
  struct Case {
    const char* path;
    double minSide;  // dB of the side against the mid above 300 Hz: how wide it is at least
  };
  for (const Case& c : {Case{"Synths/Wide Synth", -14.0}, Case{"Strings/Wide Strings", -20.0}}) {
    PresetEntry* p = preset(c.path);
    ASSERT_NE(p, nullptr);
    for (const std::string& name : materialsFor(instrumentOf(*p))) {
      const Render out = render(p, atPeak(name, -6.0, fs()), fs());
      const Signal l = out.left(), r = out.right(), mid = out.sum(), side = out.side();
      const double stereo = 0.5 * (power(l) + power(r));
      const double monoLoss = dbOfPower(power(mid) / stereo);
      const Signal lowL = band(l, 0.0, 150.0, fs()), lowR = band(r, 0.0, 150.0, fs());
      const double lowMonoLoss = dbOfPower(power(band(mid, 0.0, 150.0, fs())) / (0.5 * (power(lowL) + power(lowR))));
      const double all = correlation(l, r), low = correlation(lowL, lowR);
      const double width = dbOfPower(power(band(side, 300.0, 0.0, fs())) / power(band(mid, 300.0, 0.0, fs())));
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
TEST_P(FactoryRender, everyReverbDecaysInTheRangeOfItsRoom) {
  struct Case {
    const char* path;
    double lo, hi;  // seconds
  };
  const Case cases[] = {
      {"Strings/Wide Strings", 1.5, 2.5},    {"Keyboards/Piano Hall", 1.5, 2.5},  {"Drums/Snare Crack", 0.8, 1.8},
      {"Drums/Drum Room", 0.3, 1.0},          {"Vocals/Vocal Clarity", 0.9, 2.0},  {"Vocals/Warm Vocal Room", 0.4, 1.2},
      {"Guitars/Clean Chorus", 0.9, 2.0},     {"Guitars/Muff Wall", 0.5, 1.5},     {"Guitars/Surf Spring", 1.5, 3.5},
      {"Percussion/Shaker Space", 0.6, 1.5},  {"Drums/Crushed Room", 0.4, 1.2},
  };
  Random rnd{5};
  Signal burst(static_cast<size_t>(0.5 * fs()), 0.0f);
  const size_t start = static_cast<size_t>(0.1 * fs()), length = static_cast<size_t>(0.01 * fs());
  for (size_t k = start; k < start + length; ++k) burst[k] = rnd.next();
  Signal shaped = band(burst, 150.0, 8000.0, fs());
  scaleToPeak(shaped, -6.0);
  for (const Case& c : cases) {
    PresetEntry* p = preset(c.path);
    ASSERT_NE(p, nullptr);
    const Render out = render(p, shaped, fs(), 7.0);
    const Signal l = out.left(), r = out.right();
    Signal energy(l.size());
    for (size_t k = 0; k < l.size(); ++k) energy[k] = l[k] * l[k] + r[k] * r[k];
    const double rt = decayTime(energy, start + length + static_cast<size_t>(0.02 * fs()), fs());
    std::cout << "decay: " << c.path << ": RT60 " << rt << " s\n";
    EXPECT_GE(rt, c.lo) << c.path;
    EXPECT_LE(rt, c.hi) << c.path;
  }
}

// Space on a shaker: the room spreads it (lower correlation) as well as lengthening it.
TEST_P(FactoryRender, shakerSpaceSpreadsTheShaker) {
  PresetEntry* p = preset("Percussion/Shaker Space");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Render out = render(p, atPeak(name, -6.0, fs()), fs());
    const double c = correlation(out.left(), out.right());
    std::cout << "space: Percussion/Shaker Space on " << name << ": correlation " << c << "\n";
    EXPECT_LT(c, 0.85) << name;
    EXPECT_GT(c, 0.2) << name;
  }
}

// A punch preset raises the first 5 ms of each kick against its body.
TEST_P(FactoryRender, kickPunchRaisesTheAttackAgainstTheBody) {
  PresetEntry* p = preset("Drums/Kick Punch");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p)))
    for (double level : kInputLevels) {
      const Signal in = atPeak(name, level, fs()).l;
      const Signal out = render(p, in, fs()).sum();
      double attackIn = 0, attackOut = 0, bodyIn = 0, bodyOut = 0;
      for (double hit = kKickEvery; hit + kKickEvery <= kSeconds; hit += kKickEvery) {
        const size_t at = static_cast<size_t>(hit * fs());
        const size_t attackEnd = at + static_cast<size_t>(0.005 * fs());
        const size_t bodyFrom = at + static_cast<size_t>(0.015 * fs()), bodyTo = at + static_cast<size_t>(0.12 * fs());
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
TEST_P(FactoryRender, kickSubLayerAddsASubUnderTheKick) {
  PresetEntry* p = preset("Drums/Kick Sub Layer");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p)))
    for (double level : kInputLevels) {
      const Signal in = atPeak(name, level, fs()).l;
      const Signal out = render(p, in, fs()).sum();
      const double sub = dbOfPower(power(band(out, 20.0, 40.0, fs())) / power(band(in, 20.0, 40.0, fs())));
      const double whole = dbOfPower(power(out) / power(in));
      std::cout << "sub: Drums/Kick Sub Layer on " << name << " at " << level << " dBFS: below 40 Hz " << sub - whole
                << " dB against the whole\n";
      EXPECT_GE(sub - whole, 2.0) << name << " at " << level;
    }
}

// The envelope sweeps the wah's peak across its range on a DI guitar at -25 dBFS RMS: the
// peak of each frame's response (output over input, sixth-octave bands).
TEST_P(FactoryRender, funkWahSweepsOnNormalPlayingLevels) {
  PresetEntry* p = preset("Guitars/Funk Wah");
  ASSERT_NE(p, nullptr);
  const size_t frame = frameAt(fs());
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    Signal in = material(name, fs()).l;
    scaleToRms(in, -25.0);
    const Signal out = render(p, in, fs()).sum();
    std::vector<double> peaks;
    for (size_t at = 0; at + frame <= in.size(); at += frame / 2) {
      if (dbOfPower(power(in, at, at + frame)) < -45.0) continue;
      const std::vector<double> a = bandPowers(in, at, fs()), b = bandPowers(out, at, fs());
      int best = 0;
      for (int k = 0; k < kBands; ++k)
        if (b[static_cast<size_t>(k)] / a[static_cast<size_t>(k)] > b[static_cast<size_t>(best)] / a[static_cast<size_t>(best)])
          best = k;
      peaks.push_back(kBandLow * std::exp2((best + 0.5) / 6.0));
    }
    ASSERT_GT(peaks.size(), 20u);
    const double low = percentile(peaks, 0.1), high = percentile(peaks, 0.9);
    std::cout << "wah: Guitars/Funk Wah on " << name << ": peak from " << low << " to " << high << " Hz\n";
    // An octave at least: six bands (less a rounding of their centres).
    EXPECT_GE(high / low, 2.0 - 1e-9) << name << ": the wah does not sweep";
  }
}

// Sibilance down by at least 4 dB on a voice whose "s" is as loud as its vowels (and by
// 2 dB where it sits 6 dB lower): the change of the 4-12 kHz band during the "s" against
// its change during the first vowels, so the preset's static treble lift does not count.
TEST_P(FactoryRender, vocalClarityTakesTheEssesDown) {
  PresetEntry* p = preset("Vocals/Vocal Clarity");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p)))
    for (double level : kInputLevels) {
      const Signal in = atPeak(name, level, fs()).l;
      const Signal out = render(p, in, fs()).sum();
      const double depth = sibilanceChange(in, out, fs());
      std::cout << "de-ess: Vocals/Vocal Clarity on " << name << " at " << level << " dBFS: sibilance " << depth << " dB\n";
      EXPECT_LE(depth, name == "voice 2" ? -4.0 : -2.0) << name << " at " << level;
    }
}

// Echoes a user hears in a mix: each repeat's level against the dry sound, from a burst.
TEST_P(FactoryRender, echoesAreHeardInAMix) {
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
  Signal burst(static_cast<size_t>(0.7 * fs()), 0.0f);
  const size_t start = static_cast<size_t>(0.6 * fs()), length = static_cast<size_t>(0.03 * fs());
  for (size_t k = 0; k < length; ++k)
    burst[start + k] = static_cast<float>(std::sin(2.0 * kPi * 700.0 * k / fs()) * (0.5 - 0.5 * std::cos(2.0 * kPi * k / length)));
  scaleToPeak(burst, -6.0);
  for (const Case& c : cases) {
    PresetEntry* p = preset(c.path);
    ASSERT_NE(p, nullptr);
    const Render out = render(p, burst, fs(), 2.0);
    const Signal l = out.left(), r = out.right();
    // The loudest 10 ms (both channels) in a window.
    auto loudest = [&](double from, double to) {
      double best = 0.0;
      const size_t window = static_cast<size_t>(0.01 * fs());
      for (size_t k = static_cast<size_t>(from * fs()); k + window < static_cast<size_t>(to * fs()); k += window / 4)
        best = std::max(best, power(l, k, k + window) + power(r, k, k + window));
      return best;
    };
    const double t0 = static_cast<double>(start) / fs();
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
TEST_P(FactoryRender, warmPreampWarmsADarkBass) {
  PresetEntry* p = preset("Bass/Warm Preamp");
  ASSERT_NE(p, nullptr);
  for (double level : kInputLevels) {
    const Signal in = atPeak("bass 2", level, fs()).l;
    const Signal out = render(p, in, fs()).sum();
    auto bandOf = [&](const Signal& x, double lo, double hi) { return band(x, lo, hi, fs()); };
    auto rise = [&](double lo, double hi) { return dbOfPower(power(bandOf(out, lo, hi)) / power(bandOf(in, lo, hi))); };
    const double whole = dbOfPower(power(out) / power(in));
    const double presence = rise(3000.0, 10000.0) - whole, air = rise(10000.0, 0.0) - whole;
    const double presenceShare = dbOfPower(power(bandOf(out, 3000.0, 10000.0)) / power(out));
    const double airShare = dbOfPower(power(bandOf(out, 10000.0, 0.0)) / power(out));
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
TEST_P(FactoryRender, chorusBassIsAChorus) {
  PresetEntry* p = preset("Bass/Chorus Bass");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Render out = render(p, atPeak(name, -6.0, fs()), fs());
    const Signal mid = out.sum(), side = out.side();
    const double width = dbOfPower(power(band(side, 200.0, 0.0, fs())) / power(band(mid, 200.0, 0.0, fs())));
    const double low = correlation(band(out.left(), 0.0, 100.0, fs()), band(out.right(), 0.0, 100.0, fs()));
    std::cout << "chorus: Bass/Chorus Bass on " << name << ": side above 200 Hz " << width << " dB, correlation below 100 Hz " << low << "\n";
    EXPECT_GE(width, -10.0) << name;
    EXPECT_GT(low, 0.8) << name;
  }
}

// A preset load plays at its own level from the first sample: a steady 220 Hz sine at
// -6 dBFS from the load peaks in the first 50 ms no more than 0.5 dB above its peak from
// 0.3 s to 1 s (the amps' gains once glided in from other values and burst).
TEST_P(FactoryRender, theAmpPresetsDoNotBurstAtTheirLoad) {
  for (const char* path : {"Guitars/Mesa Clean", "Guitars/Plexi Lead", "Bass/Superbass"}) {
    PresetEntry* p = preset(path);
    ASSERT_NE(p, nullptr) << path;
    Signal in(static_cast<size_t>(fs()), 0.0f);
    for (size_t k = 0; k < in.size(); ++k) in[k] = static_cast<float>(gainOf(-6.0) * std::sin(2.0 * kPi * 220.0 * k / fs()));
    const Render out = render(p, in, fs());
    const size_t early = static_cast<size_t>(0.05 * fs()) + static_cast<size_t>(out.latency);
    const size_t settled = static_cast<size_t>(0.3 * fs()) + static_cast<size_t>(out.latency);
    double first = 0.0, later = 0.0;
    for (size_t k = 0; k < out.l.size(); ++k) {
      const double v = std::max(std::fabs(out.l[k]), std::fabs(out.r[k]));
      if (k < early) first = std::max(first, v);
      else if (k >= settled) later = std::max(later, v);
    }
    ASSERT_GT(later, 0.0) << path;
    std::cout << "load: " << path << " first 50 ms " << db(first) << " dBFS, later " << db(later) << " dBFS\n";
    EXPECT_LE(db(first / later), 0.5) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FactoryRender, ::testing::ValuesIn(kRates), rateName);

// A bad sample in the input (NaN, or an infinity) leaves every preset's output finite,
// and back at the clean output half a second before the end: sample for sample, or for a
// preset whose sound runs at a phase its input has set, at the clean output's level
// (within 0.5 dB). At 44.1 kHz, a group of presets per test.
class FactoryPackBadInput : public FactoryRenderFixture, public ::testing::WithParamInterface<Group> {};
TEST_P(FactoryPackBadInput, aBadInputSampleLeavesEveryPresetFiniteAndBackAtTheCleanOutput) {
  constexpr double fs = 44100.0;
  // The octave voice turns at the frequencies its bands count: one changed sample moves
  // the count, and the voice goes on at another phase, at the same level.
  const std::string phaseFollowsTheInput[] = {"Guitars/Octave Up"};
  const float inf = std::numeric_limits<float>::infinity();
  for (PresetEntry* preset : factoryPresets()) {
    if (!inGroup(GetParam(), preset->path)) continue;
    const bool byLevel = std::find(std::begin(phaseFollowsTheInput), std::end(phaseFollowsTheInput), preset->path) !=
                         std::end(phaseFollowsTheInput);
    const Material in = atPeak(materialsFor(instrumentOf(*preset)).front(), -6.0, fs);
    const Render clean = render(preset, in, fs);
    const size_t lateFrom = in.l.size() - static_cast<size_t>(fs / 2);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
      Material dirty = in;
      dirty.l[static_cast<size_t>(fs)] = bad;
      const Render out = render(preset, dirty, fs);
      double late = 0.0;
      for (size_t k = 0; k < in.l.size(); ++k) {
        ASSERT_TRUE(std::isfinite(out.l[k]) && std::isfinite(out.r[k])) << preset->path << ": " << bad << " at " << k;
        if (k >= lateFrom)
          late = std::max({late, std::fabs(static_cast<double>(out.l[k]) - clean.l[k]),
                           std::fabs(static_cast<double>(out.r[k]) - clean.r[k])});
      }
      if (byLevel) {
        const double level = dbOfPower((power(out.l, lateFrom) + power(out.r, lateFrom)) / (power(clean.l, lateFrom) + power(clean.r, lateFrom)));
        EXPECT_LE(std::fabs(level), 0.5) << preset->path << ": after " << bad << " the level stays off the clean one by " << level << " dB";
      } else {
        EXPECT_LT(late, 1e-3) << preset->path << ": after " << bad << " the output stays off the clean one";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, FactoryPackBadInput, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });

}  // namespace
