/*
 * Splits the input into four bands, compresses each in its own stage and adds them up with
 * smoothed band levels, then blends the sum with the dry input. The crossover is built from
 * analogue sections whose outputs add up to the input again, so equal band gains leave the signal
 * whole. setParameter maps a flat row index to a band and a setting and passes the gain rows to
 * setGainRow. The threshold form keeps the same audio path and differs in its parameter table and
 * in how setGainRow turns rows into gains.
 */
#include "effects/eq_dynamics/multiband_compressor.h"

#include <array>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/section_pair.h"

namespace {

using Table = std::array<DspParamDesc, MultibandCompressorEffect::kRowCount>;

// Both forms share one layout, and only the first and last row of each band block depend on the
// form, so a row index means the same band and position in both.
constexpr Table makeTable(bool thresholdForm) {
  Table t{};
  t[0] = {1, 20.0f, 20000.0f, 120.0f, "XOver0", "Hz"};
  t[1] = {1, 20.0f, 20000.0f, 1000.0f, "XOver1", "Hz"};
  t[2] = {1, 20.0f, 20000.0f, 6000.0f, "XOver2", "Hz"};
  t[3] = {0, -15.0f, 15.0f, 0.0f, "Master Gain", "dB"};
  t[4] = {0, -15.0f, 15.0f, 0.0f, "Master Level", "dB"};
  for (int k = 0; k < 4; ++k) {
    // Each band takes five rows after the five common ones: band 2 has rows 15 to 19. The
    // divisions by 5 in setParameter and setGainRow rely on this.
    const int r = 5 + 5 * k;
    t[r] = thresholdForm ? DspParamDesc{0, -40.0f, 0.0f, 0.0f, "Threshold", "dB"}
                         : DspParamDesc{0, -12.0f, 24.0f, 0.0f, "Drive", "dB"};
    t[r + 1] = {1, 0.01f, 0.1f, 0.01f, "Attack", "sec"};
    t[r + 2] = {1, 0.3f, 10.0f, 0.3f, "Release", "sec"};
    t[r + 3] = {0, 1.5f, 4.7f, 2.0f, "Ratio", ":"};
    t[r + 4] = thresholdForm ? DspParamDesc{0, -6.0f, 36.0f, 0.0f, "Level", "dB"}
                             : DspParamDesc{0, -12.0f, 12.0f, 0.0f, "Level", "dB"};
  }
  t[25] = {2, 0.0f, 1.0f, 0.0f, "Band1 Solo", nullptr};
  t[26] = {2, 0.0f, 1.0f, 0.0f, "Band2 Solo", nullptr};
  t[27] = {2, 0.0f, 1.0f, 0.0f, "Band3 Solo", nullptr};
  t[28] = {2, 0.0f, 1.0f, 0.0f, "Band4 Solo", nullptr};
  t[29] = {1, 20.0f, 1000.0f, 20.0f, "Sidechain HPF", "Hz"};
  t[30] = {0, 0.0f, 100.0f, 100.0f, "Parallel Mix", "%"};
  return t;
}

constexpr Table kDriveTable = makeTable(false);
constexpr Table kThresholdTable = makeTable(true);
static_assert(dspRowsNamed(kDriveTable.data(), MultibandCompressorEffect::kRowCount));
static_assert(dspRowsNamed(kThresholdTable.data(), MultibandCompressorEffect::kRowCount));

// out = dry·in + wet·out.
void blend(float* out, const float* in, float dry, float wet) {
  for (int i = 0; i < kFrameSize; ++i) out[i] = dry * in[i] + wet * out[i];
}

}  // namespace

// A plain array cannot be initialised from a std::array, so the rows are listed one by one. A row
// added to makeTable needs an entry in both lists, and the assertions check the count.
const DspParamDesc MultibandCompressorEffect::kParams[] = {
#define ROW(i) kDriveTable[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30),
#undef ROW
};
static_assert(dspRowCountIs(MultibandCompressorEffect::kParams, MultibandCompressorEffect::kRowCount));

const DspParamDesc MultibandCompressorThresholdEffect::kParams[] = {
#define ROW(i) kThresholdTable[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30),
#undef ROW
};
static_assert(dspRowCountIs(MultibandCompressorThresholdEffect::kParams, MultibandCompressorEffect::kRowCount));

// The stage keeps a fixed threshold; bands are driven into it by their input gain instead. The
// output gain takes back the kDriveOffsetDb that setGainRow adds at the input. Current value and
// target are set together, so no ramp runs at the start.
MultibandCompressorBand::MultibandCompressorBand() {
  stage.setSidechainHighPass(200.0f);
  stage.setLimiterMode(0);
  stage.threshold = std::pow(10.0f, kThresholdDb / 20.0f);
  stage.thresholdDb = kThresholdDb;
  stage.outputGain = stage.outputGainTarget = std::pow(10.0f, -kDriveOffsetDb / 20.0f);
  stage.inputGain = stage.inputGainTarget = 1.0f;
}

// The crossover is designed at once at its default frequencies, so a frame processed
// before the parameters arrive already splits and sums correctly.
MultibandCompressorEffect::MultibandCompressorEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  redesignCrossover();
}

// The second-order sections share the denominator (s + a)(s + b), and their numerators ab, (a +
// b)s and s² add up to it, so low, middle and high sum to 1. The first-order pair c / (s + c) and
// s / (s + c) does the same for the low part. As a and b enter symmetrically, the order of the two
// upper crossover frequencies does not matter.
void MultibandCompressorEffect::redesignCrossover() {
  lp12[0].setAnalog(0.0f, 0.0f, a * b, 1.0f, a + b, a * b);
  bp12[0].setAnalog(0.0f, a + b, 0.0f, 1.0f, a + b, a * b);
  hp12[0].setAnalog(1.0f, 0.0f, 0.0f, 1.0f, a + b, a * b);
  lp0[0].setAnalog(0.0f, c, 1.0f, c);
  hp0[0].setAnalog(1.0f, 0.0f, 1.0f, c);
  // The second channel takes the first one's coefficients, so both channels are split alike.
  lp12[1].copyCoefficients(lp12[0]);
  bp12[1].copyCoefficients(bp12[0]);
  hp12[1].copyCoefficients(hp12[0]);
  lp0[1].copyCoefficients(lp0[0]);
  hp0[1].copyCoefficients(hp0[0]);
}

// Clears signal state and held peaks; parameters, levels and the mix keep their values.
void MultibandCompressorEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    lp12[ch].clearState();
    bp12[ch].clearState();
    hp12[ch].clearState();
    lp0[ch].clearState();
    hp0[ch].clearState();
  }
  for (int k = 0; k < kBands; ++k) {
    bands[k].stage.reset();
    bandMeter[k].peak = 0.0f;
  }
}

void MultibandCompressorEffect::setSampleRate(float fs, int32_t inCount, int32_t) {
  channels = inCount >= 2 ? 2 : 1;
  // The negated test also turns away NaN. The channel count above has been taken by then.
  if (!(fs > 0.0f)) return;
  for (int ch = 0; ch < 2; ++ch) {
    // The sections get their rate before the redesign, which places the same analogue corner
    // frequencies at the new rate.
    lp12[ch].sampleRate = bp12[ch].sampleRate = hp12[ch].sampleRate = fs;
    lp0[ch].sampleRate = hp0[ch].sampleRate = fs;
  }
  redesignCrossover();
  for (auto& band : bands) {
    band.stage.setSampleRate(fs, channels);
    band.stage.redesignForRate();
    band.channels = channels;
  }
}

// Expects row 3 or the first or last row of a band block: 15 is the drive of band 2, as (15 - 5) %
// 5 = 0, and 14 is the level of band 1.
void MultibandCompressorEffect::setGainRow(int32_t index, float x) {
  if (index == 3) {
    masterGainDb = x;
  } else if ((index - 5) % 5 == 0) {
    drive[(index - 5) / 5] = x;
  } else {
    levelDb[(index - 5) / 5] = x;
    bandLevel[(index - 5) / 5].set(dbToGain(x));
    // A level acts after the stage, so the input gains need no update.
    return;
  }
  // The master gain enters each band's input, so all four targets are set again. The dB values
  // add: drive 6 and master gain 3 give 9 dB plus the offset.
  for (int k = 0; k < kBands; ++k)
    bands[k].stage.inputGainTarget = dbToGain(drive[k] + masterGainDb + MultibandCompressorBand::kDriveOffsetDb);
}

float MultibandCompressorEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(table(), kRows, index, native);
  // A row that is not valid, or a call that only converts, returns before any state changes.
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  if (index <= 2) {
    (index == 0 ? c : index == 1 ? a : b) = x * kTwoPi;
    // The frequencies are stored as angular ones: row 0 sets c, which splits the low part, and
    // rows 1 and 2 set a and b. One change alters several sections, so the whole crossover is
    // designed anew.
    redesignCrossover();
  } else if (index == 4) {
    masterLevel.set(dbToGain(x));
  } else if (index == 3) {
    setGainRow(index, x);
  } else if (index < 25) {
    // Row 17, for example, is 12 past the first block: 12 / 5 = 2 picks band 2 and 12 % 5 = 2 its
    // release.
    DynamicsProcessor& stage = bands[(index - 5) / 5].stage;
    switch ((index - 5) % 5) {
      case 1:
        stage.setAttack(x);
        break;
      case 2:
        stage.setRelease(x);
        break;
      case 3:
        // The slope follows the normalised position, from -1 at the bottom of the row to -5 at the
        // top, and not the ratio value in the table.
        stage.slope = -1.0f - 4.0f * p.normalised;
        break;
      default:  // drive or threshold, level
        setGainRow(index, x);
        break;
    }
  } else if (index < 29) {
    solo[index - 25] = x > 0.5f;
    anySolo = solo[0] || solo[1] || solo[2] || solo[3];
  } else if (index == 29) {
    for (auto& band : bands) band.stage.setSidechainHighPass(x);
  } else {
    parallelMix.set(p.normalised);
  }
  return p.normalised;
}

// out and in must be different blocks: band 0 already writes out while bands 2 and 3, and the dry
// part of the final blend, still read in.
void MultibandCompressorEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int count = channels >= 2 ? 2 : 1;
  float levels[kBands];
  // The smoothed levels advance once per frame for all bands, whether or not a band is heard.
  for (int k = 0; k < kBands; ++k) levels[k] = bandLevel[k].step();
  if (anySolo)
    for (int ch = 0; ch < count; ++ch)
      for (int i = 0; i < kFrameSize; ++i) soloSum[ch][i] = 0.0f;
  if (count == 2) {
    // The low part is filtered once, ahead of the loop, because bands 0 and 1 are both split from
    // it.
    sectionFramePair(lp12[0], lowPair[0].data, in[0].data, lp12[1], lowPair[1].data, in[1].data);
  } else {
    lp12[0].process(lowPair[0], in[0]);
  }
  // Tiny values left in the filter state are flushed, as denormal numbers can make arithmetic much
  // slower during silence.
  for (int ch = 0; ch < count; ++ch) flushTiny(lp12[ch]);
  for (int k = 0; k < kBands; ++k) {
    // Both channels' band filters in one loop (their chains overlap), then flushed.
    switch (k) {
      case 0:
        if (count == 2)
          sectionFramePair(lp0[0], band[0].data, lowPair[0].data, lp0[1], band[1].data, lowPair[1].data);
        else
          lp0[0].process(band[0].data, lowPair[0].data);
        for (int ch = 0; ch < count; ++ch) flushTiny(lp0[ch]);
        break;
      case 1:
        if (count == 2)
          sectionFramePair(hp0[0], band[0].data, lowPair[0].data, hp0[1], band[1].data, lowPair[1].data);
        else
          hp0[0].process(band[0].data, lowPair[0].data);
        for (int ch = 0; ch < count; ++ch) flushTiny(hp0[ch]);
        break;
      case 2:
        if (count == 2)
          sectionFramePair(bp12[0], band[0].data, in[0].data, bp12[1], band[1].data, in[1].data);
        else
          bp12[0].process(band[0], in[0]);
        for (int ch = 0; ch < count; ++ch) flushTiny(bp12[ch]);
        break;
      default:
        if (count == 2)
          sectionFramePair(hp12[0], band[0].data, in[0].data, hp12[1], band[1].data, in[1].data);
        else
          hp12[0].process(band[0], in[0]);
        for (int ch = 0; ch < count; ++ch) flushTiny(hp12[ch]);
        break;
    }
    // The meter is fed before the stage runs and so shows the band's level ahead of its drive and
    // compression.
    for (int ch = 0; ch < count; ++ch) bandMeter[k].feed(band[ch].data);
    // Bands outside a solo are compressed as well, so their detectors stay current and nothing has
    // to settle when the solo ends.
    bands[k].stage.processFrame(bandOut, band, 0);
    flushTiny(bands[k].stage.sidechainFilter[0]);
    flushTiny(bands[k].stage.sidechainFilter[1]);
    for (int ch = 0; ch < count; ++ch) {
      if (solo[k]) frameAccumulateScaled(soloSum[ch].data, bandOut[ch].data, levels[k]);
      // Band 0 overwrites out and the others add to it, which is why out needs no clearing. This
      // order depends on band 0 coming first.
      if (k == 0)
        frameScale(out[ch].data, bandOut[ch].data, levels[k]);
      else
        frameAccumulateScaled(out[ch].data, bandOut[ch].data, levels[k]);
    }
  }
  // The solo sum replaces the full sum before the blend, so with a parallel mix below 100 % the
  // whole dry input is still heard beside the soloed bands.
  if (anySolo)
    for (int ch = 0; ch < count; ++ch) out[ch] = soloSum[ch];
  const float m = parallelMix.step();
  const float g = masterLevel.step();
  // The master level scales both parts: a mix of 0.25 with a level gain of 2 gives 1.5 times the
  // dry signal plus 0.5 times the compressed one.
  for (int ch = 0; ch < count; ++ch) blend(out[ch].data, in[ch].data, (1.0f - m) * g, m * g);
}

// An index outside the four bands leaves data untouched.
void MultibandCompressorEffect::getDisplayData(int32_t, int32_t index, float* data) {
  if (index >= 0 && index < kBands) bands[index].stage.getCurve(0, data);
}

float MultibandCompressorEffect::getValue(int32_t which) {
  return which >= 0 && which < kBands ? bands[which].stage.getGainReductionDb() : 0.0f;
}

// The band number is the last argument here. Kind 3 gives its gain reduction and kind 4 its input
// peak; other kinds and bands out of range answer 0.
float MultibandCompressorEffect::getMeter(int32_t kind, int32_t, int32_t, int32_t index) {
  if (index < 0 || index >= kBands) return 0.0f;
  if (kind == 3) return bands[index].stage.getGainReductionDb();
  if (kind == 4) return bandMeter[index].readDb();
  return 0.0f;
}

// The base constructor has already installed the drive table, so the descriptor is pointed at the
// threshold table afterwards.
MultibandCompressorThresholdEffect::MultibandCompressorThresholdEffect() { descriptor.params = kParams; }

// A threshold change moves both the input gain and the level of its band, so all eight gains are
// derived again from the stored dB values. At threshold -20 with level and master gain 0, the
// input rises by 20 dB and the level falls by 20 dB: quiet signals come out unchanged, while
// louder ones reach the fixed threshold 20 dB earlier.
void MultibandCompressorThresholdEffect::setGainRow(int32_t index, float x) {
  if (index == 3)
    masterGainDb = x;
  else if ((index - 5) % 5 == 0)
    drive[(index - 5) / 5] = x;
  else
    levelDb[(index - 5) / 5] = x;
  // The threshold drives the band and is given back in its level.
  for (int k = 0; k < kBands; ++k) {
    bands[k].stage.inputGainTarget = dbToGain(masterGainDb - drive[k] + MultibandCompressorBand::kDriveOffsetDb);
    bandLevel[k].set(dbToGain(levelDb[k] + drive[k]));
  }
}

DspEffect* createMultibandCompressorEffect() { return new MultibandCompressorEffect(); }
DspEffect* createMultibandCompressorThresholdEffect() { return new MultibandCompressorThresholdEffect(); }
