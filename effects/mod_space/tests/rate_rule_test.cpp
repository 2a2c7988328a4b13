// The rate rule for the modulation, reverb and delay effects: every type sounds the same
// at 44.1, 48 and 96 kHz (levels within 0.5 dB, distortion within a factor of 1.5, times,
// rates and depths within 5 %), at its construction settings and at settings that engage
// it, built as the mix model builds a preset (settings at the construction rate, then the
// host's rate).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "dsp/compressed_audio.h"

#include "effects/mod_space/auto_wah.h"
#include "effects/mod_space/bass_chorus.h"
#include "effects/mod_space/chorus_family.h"
#include "effects/mod_space/digital_echo.h"
#include "effects/mod_space/dimension_chorus.h"
#include "effects/mod_space/hall_reverb.h"
#include "effects/mod_space/inverse_reverb.h"
#include "effects/mod_space/ir_reverb.h"
#include "effects/mod_space/multitap_delay.h"
#include "effects/mod_space/nonlinear_reverb.h"
#include "effects/mod_space/octave_divider.h"
#include "effects/mod_space/output_channel.h"
#include "effects/mod_space/phaser.h"
#include "effects/mod_space/plate_reverb.h"
#include "effects/mod_space/poly_octave.h"
#include "effects/mod_space/room_reverb.h"
#include "effects/mod_space/spring_reverb.h"
#include "effects/mod_space/stereo_enhancer.h"
#include "effects/mod_space/string_ensemble.h"
#include "effects/mod_space/tape_delay.h"
#include "effects/mod_space/tremolo.h"
#include "tests/support/rate_rule.h"
#include "tests/support/signals.h"

using raterule::Case;

namespace {

// Its wet filters are analog prototypes through the bilinear transform without prewarping:
// their resonance near 10 kHz sits lower at 44.1 than at 96 kHz.
const char* const kUnwarped = "follows the rate by design: wet filters by the bilinear transform without prewarping";

// An impulse response as a preset carries it: 1.2 s of noise decaying by 60 dB a second,
// low-passed, packed at 44.1 kHz: once, by the first test that needs it.
const std::vector<uint32_t>& decayingNoise() {
  static const std::vector<uint32_t> packed = [] {
    const int n = 52920;
    std::vector<float> l = testsupport::noise(n, 0.5f, 3u), r = testsupport::noise(n, 0.5f, 4u);
    float sl = 0.0f, sr = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float g = std::pow(10.0f, -3.0f * i / 44100.0f);
      sl += 0.3f * (l[i] - sl), sr += 0.3f * (r[i] - sr);
      l[i] = sl * g, r[i] = sr * g;
    }
    std::vector<uint32_t> words(static_cast<size_t>(compressedAudioMaxWords(2, n)));
    words.resize(static_cast<size_t>(encodeCompressedAudio(words.data(), l.data(), r.data(), 44100.0f, 2, n)));
    return words;
  }();
  return packed;
}

// A modulation effect: what it does to a steady tone, and its level on program material.
std::vector<raterule::Probe> modProbes() { return {raterule::modulation(), raterule::program(2.0, true)}; }

// A reverb: its impulse response's decay, its level on program material.
std::vector<raterule::Probe> reverbProbes(double seconds) {
  return {raterule::impulse(seconds, true), raterule::program(3.0, true)};
}

// A reverb whose lines are modulated: also how far its tail spreads a tone.
std::vector<raterule::Probe> modulatedReverbProbes(double seconds) {
  return {raterule::impulse(seconds, true), raterule::program(3.0, true), raterule::spread()};
}

// A delay: where its echoes arrive, and its level on program material.
std::vector<raterule::Probe> delayProbes(double seconds) {
  return {raterule::impulse(seconds, false, true), raterule::program(3.0, true)};
}

std::vector<Case> cases() {
  return {
      // At the construction settings.
      {kTypeChorus, "chorus, defaults", {}, modProbes()},
      {kTypeFlanger, "flanger, defaults", {}, modProbes()},
      {kTypeVb2Vibrato, "vibrato, defaults", {}, modProbes()},
      {kTypePhase90, "phaser, defaults", {}, modProbes()},
      {kTypeCeb3BassChorus, "bass chorus, defaults", {}, modProbes()},
      {kTypeTremoloPan, "tremolo, defaults", {}, modProbes()},
      {kTypeAutowah, "auto-wah, defaults", {}, modProbes()},
      {kTypeDimensionD, "dimension chorus, defaults", {}, modProbes()},
      {kTypeStereoEnhancer, "stereo enhancer, defaults", {}, {raterule::program(2.0, true), raterule::tone()}},
      {kTypeOctaver, "octave divider, defaults", {}, {raterule::tone(220.0, -12.0, 1.5, 110.0)}},
      {kTypePlateReverb, "plate reverb, defaults", {}, {raterule::program(3.0, true)}},
      {kTypeRoomReverb, "room reverb, defaults", {}, {raterule::program(3.0, true)}},
      {kTypeHallReverb, "hall reverb, defaults", {}, {raterule::program(3.0, true)}},
      {kTypeInverseReverb, "inverse reverb, defaults", {}, {raterule::program(3.0, true)}},
      {kTypeSpringReverb, "spring reverb, defaults", {}, {raterule::program(3.0, true)}},
      {kTypeNonlinearReverb, "non-linear reverb, defaults", {}, {raterule::program(2.0, true)}},
      {kTypeTapeDelay, "tape delay, defaults", {}, {raterule::program(3.0, true)}},
      {kTypeFilterDelay, "filter delay, defaults", {}, {raterule::program(3.0, true)}},
      {kTypeDigitalEcho, "digital echo, defaults", {}, {raterule::program(3.0, true)}},
      {kTypeMultiTapDelay, "multi-tap delay, defaults", {}, {raterule::program(3.0, true)}, {{"program", kUnwarped}}},
      // Modulation.
      {kTypeChorus, "chorus, deep", {{0, 1.5f}, {1, 70.0f}, {2, 50.0f}, {5, 80.0f}}, modProbes()},
      {kTypeFlanger, "flanger", {{0, 1.0f}, {1, 60.0f}, {2, 0.003f}, {3, 50.0f}, {4, 50.0f}}, modProbes()},
      {kTypeVb2Vibrato, "vibrato", {{0, 5.0f}, {1, 60.0f}, {2, 100.0f}}, modProbes()},
      {kTypePhase90, "phaser", {{0, 1.0f}, {1, 50.0f}, {2, 100.0f}}, modProbes()},
      {kTypeCeb3BassChorus, "bass chorus", {{0, 80.0f}, {2, 1.5f}, {5, 70.0f}}, modProbes()},
      {kTypeTremoloPan, "tremolo", {{0, 0.0f}, {1, 4.0f}, {2, 6.0f}}, modProbes()},
      {kTypeTremoloPan, "auto-pan", {{0, 0.0f}, {1, 2.0f}, {2, 8.0f}, {5, 1.0f}}, modProbes()},
      {kTypeAutowah, "auto-wah on the envelope", {{0, 0.0f}, {2, 0.0f}, {3, 30.0f}, {4, 0.2f}, {5, 1.0f}},
       {raterule::burst(-40.0, -10.0, 1.0), raterule::tone()}},
      {kTypeAutowah, "auto-wah on its LFO", {{0, 50.0f}, {1, 2.0f}, {2, 70.0f}, {5, 1.0f}}, modProbes()},
      {kTypeDimensionD, "dimension chorus", {{0, 1.0f}, {2, 1.0f}}, modProbes()},
      {kTypeSolinaEnsemble, "string ensemble", {{0, 70.0f}, {1, 100.0f}}, modProbes(),
       {{"modulation: FM depth",
         "not compared: the three lines' sweeps sum to zero, so the frequency modulation of "
         "their sum is what is left of their interference (each line's sweep is compared in "
         "SolinaEnsembleRates.everyLineSweepsTheSameDelaysAtEveryRate)"}}},
      {kTypeStereoEnhancer, "stereo enhancer", {{0, 150.0f}, {3, 30.0f}, {4, 50.0f}},
       {raterule::program(2.0, true), raterule::tone()}},
      {kTypeOutputChannel, "output channel", {{0, -6.0f}, {1, 20.0f}},
       {raterule::program(1.0, true), raterule::tone()}},
      // Pitch.
      {kTypeOctaver, "octave divider", {{1, 0.0f}, {2, -6.0f}, {3, -12.0f}},
       {raterule::tone(220.0, -12.0, 5.0, 110.0), raterule::tone(220.0, -12.0, 5.0, 55.0)}},
      // One voice at a time: voices of neighbouring bands beat, and two voices together
      // leave the level of each less steady than the rule's 0.5 dB.
      {kTypePog2, "polyphonic octave, +1", {{0, 0.0f}, {3, 10.0f}}, {raterule::tone(220.0, -12.0, 6.0, 440.0)}},
      {kTypePog2, "polyphonic octave, +2", {{0, 0.0f}, {4, 10.0f}}, {raterule::tone(220.0, -12.0, 6.0, 880.0)}},
      {kTypePog2, "polyphonic octave, +2, slow attack", {{0, 0.0f}, {4, 10.0f}, {5, 0.5f}},
       {raterule::tone(220.0, -12.0, 6.0, 880.0)}},
      {kTypePog2, "polyphonic octave, -1", {{0, 0.0f}, {2, 10.0f}}, {raterule::tone(220.0, -12.0, 6.0, 110.0)}},
      {kTypePog2, "polyphonic octave, -2", {{0, 0.0f}, {1, 10.0f}}, {raterule::tone(220.0, -12.0, 6.0, 55.0)}},
      // Reverbs, fully wet (the impulse response is the reverb's own).
      {kTypePlateReverb, "plate reverb", {{0, 1.5f}, {5, 100.0f}, {9, 100.0f}, {11, 100.0f}}, modulatedReverbProbes(4.0)},
      {kTypeRoomReverb, "room reverb", {{0, 1.0f}, {5, 100.0f}, {9, 100.0f}, {10, 100.0f}, {11, 100.0f}},
       modulatedReverbProbes(3.0)},
      {kTypeHallReverb, "hall reverb", {{0, 2.0f}, {5, 100.0f}, {11, 100.0f}, {12, 100.0f}, {17, 100.0f}},
       modulatedReverbProbes(5.0)},
      {kTypeInverseReverb, "inverse reverb", {{0, 0.5f}, {3, 100.0f}, {6, 100.0f}, {7, 100.0f}, {8, 100.0f}},
       {raterule::impulse(1.5, false), raterule::program(3.0, true), raterule::spread()}},
      {kTypeSpringReverb, "spring reverb", {{1, 3.0f}, {4, 100.0f}, {8, 0.0f}}, reverbProbes(5.0)},
      {kTypeIrReverb, "impulse-response reverb", {{0, 0.0f}, {1, 100.0f}, {2, 80.0f}, {3, 0.02f}},
       reverbProbes(2.0), {}, {{0, decayingNoise}}},
      {kTypeNonlinearReverb, "non-linear reverb", {{0, -40.0f}, {1, 0.0f}, {2, 4.0f}},
       {raterule::impulse(1.0, false), raterule::program(2.0, true)}},
      {kTypeNonlinearReverb,
       "non-linear reverb, predelayed",
       {{0, -40.0f}, {1, 0.0f}, {2, 7.0f}, {3, 0.05f}, {4, -4.5f}},
       {raterule::impulse(1.0, false), raterule::program(2.0, true)}},
      // Delays (dry off).
      {kTypeTapeDelay, "tape delay", {{0, 0.3f}, {1, 40.0f}, {15, 100.0f}, {16, 0.0f}}, delayProbes(2.0)},
      {kTypeFilterDelay, "filter delay", {{0, 0.25f}, {1, 40.0f}, {13, 100.0f}, {14, 0.0f}}, delayProbes(2.0)},
      {kTypeDigitalEcho, "digital echo", {{0, -40.0f}, {1, 0.0f}, {2, 0.25f}, {3, 4.0f}, {4, 0.35f}, {5, 4.0f}},
       delayProbes(2.0)},
      {kTypeMultiTapDelay,
       "multi-tap delay",
       {{0, 100.0f}, {1, 100.0f}, {3, 1.0f}, {4, 40.0f}},
       {raterule::impulse(2.0, false), raterule::program(3.0, true)},
       {{"program (stereo): level", kUnwarped}}},
  };
}

class RateRule : public testing::TestWithParam<Case> {};

TEST_P(RateRule, sameAt44And48And96kHz) {
  const std::string report = raterule::check(GetParam());
  EXPECT_TRUE(report.empty()) << report;
}

INSTANTIATE_TEST_SUITE_P(ModSpace, RateRule, testing::ValuesIn(cases()),
                         [](const auto& info) {
                           return std::to_string(info.index) + "_" + std::to_string(info.param.code);
                         });

// The ensemble's three lines, read directly: each one's delay sweep (its lowest, highest
// and mean delay, and the depth of the frequency modulation it puts on what passes it,
// 5th to 95th percentile over 10 ms) is the same at the three rates within 5 %.
TEST(SolinaEnsembleRates, everyLineSweepsTheSameDelaysAtEveryRate) {
  // Per rate, per line: lowest, highest and mean delay (s), FM depth (cents).
  std::vector<std::vector<std::array<double, 4>>> at;
  for (double fs : raterule::kRates) {
    const Case c{kTypeSolinaEnsemble, "string ensemble", {{0, 70.0f}, {1, 100.0f}}, {}};
    std::unique_ptr<DspEffect> fx = raterule::build(c, fs);
    auto& ensemble = dynamic_cast<SolinaEnsembleEffect&>(*fx);
    std::vector<std::vector<double>> delay(3);  // seconds, once a frame
    AlignedBlock16 in[4], out[4];
    for (int f = 0; f < static_cast<int>(4.0 * fs / kFrameSize); ++f) {
      ensemble.process(out, in, 0);
      for (int j = 0; j < 3; ++j) delay[j].push_back(ensemble.lines[j].totalDelayNs() * 1e-9);
    }
    at.emplace_back();
    for (int j = 0; j < 3; ++j) {
      std::vector<double> ms, cents;  // from 0.5 s on, every millisecond
      for (double t = 0.5; t < 3.9; t += 0.001) {
        const double pos = t * fs / kFrameSize, a = pos - std::floor(pos);
        const size_t k = static_cast<size_t>(pos);
        ms.push_back(delay[j][k] * (1.0 - a) + delay[j][k + 1] * a);
      }
      for (size_t k = 10; k < ms.size(); ++k) cents.push_back(-1200.0 / std::log(2.0) * (ms[k] - ms[k - 10]) / 0.01);
      double mean = 0.0;
      for (double d : ms) mean += d / static_cast<double>(ms.size());
      at.back().push_back({testsupport::percentile(ms, 0.0), testsupport::percentile(ms, 1.0), mean,
                           testsupport::percentile(cents, 0.95) - testsupport::percentile(cents, 0.05)});
    }
  }
  const char* const figure[4] = {"lowest delay", "highest delay", "mean delay", "FM depth"};
  for (size_t r : {size_t{0}, size_t{2}})
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(at[r][j][k], at[1][j][k], raterule::kTimeShare * at[1][j][k])
            << "line " << j << ", " << figure[k] << " at " << raterule::kRates[r] << " Hz";
}

}  // namespace
