// Factory presets measured against what their names promise, at 44.1, 48 and 96 kHz:
// the octave of the octave preset, the master presets' loudness under their ceiling and
// their width, the mid-side master's treatment of the side, the warm vocal room's warmth,
// the levelling preset's sibilance, the clean amp's distortion and low mids, and the
// width of the wide strings.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "shell/tests/factory_render.h"
#include "tests/support/rate_measure.h"

using namespace factoryrender;
using testsupport::componentAmplitude;
using testsupport::harmonicDistortion;
using testsupport::sideToMidDb;
using testsupport::truePeakDb;

namespace {

using FactoryNamedPreset = FactoryRenderAtRate;

double db(double linear) { return 20.0 * std::log10(std::max(linear, 1e-15)); }

Signal tone(double hz, double dbfs, double seconds, double fs) {
  Signal x(static_cast<size_t>(seconds * fs));
  for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(gainOf(dbfs) * std::sin(2.0 * kPi * hz * k / fs));
  return x;
}

// The change of a band's power from input to output against the change of the whole, dB.
double bandRise(const Signal& in, const Signal& out, double lo, double hi, double fs) {
  return dbOfPower(power(band(out, lo, hi, fs)) / power(band(in, lo, hi, fs))) - dbOfPower(power(out) / power(in));
}

// An octave up that a guitarist hears: on a steady note at -12 dBFS the line at twice
// its frequency no more than 12 dB under the note itself, once the bands have found it.
TEST_P(FactoryNamedPreset, octaveUpMakesAnOctaveUp) {
  PresetEntry* p = preset("Guitars/Octave Up");
  ASSERT_NE(p, nullptr);
  for (double hz : {110.0, 440.0}) {
    const Signal in = tone(hz, -12.0, 2.0, fs());
    const Signal out = render(p, in, fs()).sum();
    const int from = static_cast<int>(fs()), to = static_cast<int>(out.size());
    const double note = componentAmplitude(out, from, to, hz, fs()), octave = componentAmplitude(out, from, to, 2.0 * hz, fs());
    std::cout << "octave: Guitars/Octave Up on " << hz << " Hz: the octave " << db(octave / note) << " dB against the note\n";
    EXPECT_GE(db(octave / note), -12.0) << hz << " Hz";
  }
}

// On a stereo mix peaking at -6 dBFS the polishing master is audibly louder (3 LU at
// least) and denser (crest down 1.2 dB), its true peak under -1 dBTP and its width that of
// the mix within 1 dB; Shape (Loudness) takes it 1.5 LU further under the same ceiling.
TEST_P(FactoryNamedPreset, masterPolishIsLouderUnderItsCeiling) {
  PresetEntry* p = preset("Master/Master Polish");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Material in = atPeak(name, -6.0, fs());
    const double crestIn = db(std::max(peakOf(in.l), peakOf(in.r))) - dbOfPower(0.5 * (power(in.l) + power(in.r)));
    double loudness = 0.0;
    for (float shape : {-1.0f, 1.0f}) {
      const Render out = render(p, in, fs(), 0.0, shape);
      const Signal l = out.left(), r = out.right();
      const double gain = loudnessOf(l, r, fs()) - loudnessOf(in, fs());
      const double truePeak = truePeakDb(l, r);
      const double crest = db(std::max(peakOf(l), peakOf(r))) - dbOfPower(0.5 * (power(l) + power(r)));
      const double width = sideToMidDb(l, r) - sideToMidDb(in.l, in.r);
      std::cout << "master: Master/Master Polish on " << name << (shape < 0 ? " at default" : " at full Shape") << ": "
                << gain << " LU, crest " << crest - crestIn << " dB, true peak " << truePeak << " dBTP, side/mid " << width
                << " dB against the mix's\n";
      EXPECT_LE(truePeak, -1.0) << name;
      EXPECT_LE(std::fabs(width), 1.0) << name;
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

// A mid-side master treats the side apart from the mid: on a stereo mix the side's low
// end (30-100 Hz) falls by at least 3 dB against the mid's, a bass that stays in the
// middle, and the side's air (above 10 kHz) rises by at least 1 dB against the mid's; the
// width as a whole stays the mix's (the master rules of the pack test).
TEST_P(FactoryNamedPreset, masterMidSideCentresTheBassAndOpensTheSides) {
  PresetEntry* p = preset("Master/Master Mid-Side");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Material in = atPeak(name, -6.0, fs());
    const Render out = render(p, in, fs());
    const Signal inMid = Render{in.l, in.r}.sum(), inSide = Render{in.l, in.r}.side(), mid = out.sum(), side = out.side();
    auto sideAgainstMid = [&](double lo, double hi) {
      auto change = [&](const Signal& a, const Signal& b) { return dbOfPower(power(band(b, lo, hi, fs())) / power(band(a, lo, hi, fs()))); };
      return change(inSide, side) - change(inMid, mid);
    };
    const double low = sideAgainstMid(30.0, 100.0), air = sideAgainstMid(10000.0, 0.0);
    std::cout << "mid-side: Master/Master Mid-Side on " << name << ": side against mid below 100 Hz " << low << " dB, above 10 kHz "
              << air << " dB\n";
    EXPECT_LE(low, -3.0) << name;
    EXPECT_GE(air, 1.0) << name;
  }
}

// A warm vocal room on a voice: no brighter and no harsher than the voice, warmer in the
// low mids: the 3.5-4.5 and 7-9 kHz bands no higher against the whole than in the voice
// (within 1 dB), its "s" not raised, the 150-500 Hz band up by 1 dB against 2-8 kHz; and a
// 220 Hz tone at -12 dBFS with under 3 % of distortion.
TEST_P(FactoryNamedPreset, warmVocalRoomIsWarm) {
  PresetEntry* p = preset("Vocals/Warm Vocal Room");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Signal in = atPeak(name, -6.0, fs()).l;
    const Signal out = render(p, in, fs()).sum();
    const double presence = bandRise(in, out, 3500.0, 4500.0, fs()), air = bandRise(in, out, 7000.0, 9000.0, fs());
    const double warmth = bandRise(in, out, 150.0, 500.0, fs()) - bandRise(in, out, 2000.0, 8000.0, fs());
    const double sibilance = sibilanceChange(in, out, fs());
    std::cout << "warm: Vocals/Warm Vocal Room on " << name << ": 4 kHz " << presence << " dB, 8 kHz " << air
              << " dB, low mids against highs " << warmth << " dB, sibilance " << sibilance << " dB\n";
    EXPECT_LE(presence, 1.0) << name;
    EXPECT_LE(air, 1.0) << name;
    EXPECT_GE(warmth, 1.0) << name;
    EXPECT_LE(sibilance, 0.0) << name;
  }
  const Signal out = render(p, tone(220.0, -12.0, 2.0, fs()), fs()).sum();
  const double thd = harmonicDistortion(out, static_cast<int>(fs()), static_cast<int>(out.size()), 220.0, fs(), 20000.0);
  std::cout << "warm: Vocals/Warm Vocal Room on 220 Hz at -12 dBFS: THD " << 100.0 * thd << " %\n";
  EXPECT_LE(thd, 0.03);
}

// Levelling a voice keeps its "s" where it was: not raised against the vowels.
TEST_P(FactoryNamedPreset, vocalLevellerDoesNotRaiseTheEsses) {
  PresetEntry* p = preset("Vocals/Vocal Leveller");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p)))
    for (double level : {-6.0, -10.0}) {
      const Signal in = atPeak(name, level, fs()).l;
      const double sibilance = sibilanceChange(in, render(p, in, fs()).sum(), fs());
      std::cout << "level: Vocals/Vocal Leveller on " << name << " at " << level << " dBFS: sibilance " << sibilance << " dB\n";
      EXPECT_LE(sibilance, 0.0) << name << " at " << level;
    }
}

// A clean amp: under 2 % of distortion on 110, 220 and 440 Hz tones at -12 dBFS, and on a
// guitar the 125-500 Hz band within 3 dB of the whole's change (the body stays).
TEST_P(FactoryNamedPreset, mesaCleanIsCleanAndFull) {
  PresetEntry* p = preset("Guitars/Mesa Clean");
  ASSERT_NE(p, nullptr);
  for (double hz : {110.0, 220.0, 440.0}) {
    const Signal out = render(p, tone(hz, -12.0, 2.0, fs()), fs()).sum();
    const double thd = harmonicDistortion(out, static_cast<int>(fs()), static_cast<int>(out.size()), hz, fs(), 20000.0);
    std::cout << "clean: Guitars/Mesa Clean on " << hz << " Hz at -12 dBFS: THD " << 100.0 * thd << " %\n";
    EXPECT_LE(thd, 0.02) << hz << " Hz";
  }
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Signal in = atPeak(name, -6.0, fs()).l;
    const Signal out = render(p, in, fs()).sum();
    const double body = bandRise(in, out, 125.0, 500.0, fs());
    std::cout << "clean: Guitars/Mesa Clean on " << name << ": 125-500 Hz " << body << " dB against the whole\n";
    EXPECT_GE(body, -3.0) << name;
  }
}

// Wide strings are wider than the strings: on a stereo section the side against the mid
// at least 1 dB above the input's.
TEST_P(FactoryNamedPreset, wideStringsWidenTheStrings) {
  PresetEntry* p = preset("Strings/Wide Strings");
  ASSERT_NE(p, nullptr);
  for (const std::string& name : materialsFor(instrumentOf(*p))) {
    const Material in = atPeak(name, -6.0, fs());
    const Render out = render(p, in, fs());
    const double before = sideToMidDb(in.l, in.r), after = sideToMidDb(out.left(), out.right());
    std::cout << "wide: Strings/Wide Strings on " << name << ": side/mid " << before << " -> " << after << " dB\n";
    EXPECT_GE(after, before + 1.0) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FactoryNamedPreset, ::testing::ValuesIn(kRates), rateName);

}  // namespace
