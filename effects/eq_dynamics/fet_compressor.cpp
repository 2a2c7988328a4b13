/*
 * Models a feedback compressor: a control voltage is charged by the detector level after gain, and
 * that voltage sets the gain of the samples that follow. Knob setters store positions, and
 * recompute() turns them with ratio and sample rate into the factors that the channel's process()
 * integrates twice per sample before it colours the output. The effect owns three channel units: a
 * linked one for plain mode, and two mono ones for mid and side. The main rows write both the
 * plain and the mid unit, so their settings carry over when the mode changes. The dry share is
 * added after each unit.
 */
#include "effects/eq_dynamics/fet_compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

// Order must follow the Row enum, because setParameter() indexes by it. The two solo rows start at
// kInfoRows and so fall outside the reported count.
const DspParamDesc Compressor1176Effect::kParams[] = {
    {3, -48.0f, 0.0f, -18, "Input", "dB"},
    {3, -36.0f, 12.0f, 0, "Output", "dB"},
    {0, 0.0f, 7.0f, 4, "Attack", nullptr},
    {0, 0.0f, 7.0f, 4, "Release", nullptr},
    {2, 0.0f, 4.0f, 0, "Ratio", nullptr},
    {0, -48.0f, 0.0f, -18, "Side Input", "dB"},
    {0, -36.0f, 12.0f, 0, "Side Output", "dB"},
    {0, 0.0f, 7.0f, 4, "Side Attack", nullptr},
    {0, 0.0f, 7.0f, 4, "Side Release", nullptr},
    {2, 0.0f, 4.0f, 0, "Side Ratio", nullptr},
    {2, 0.0f, 1.0f, 0, "Mode", nullptr},
    {0, 0.0f, 100.0f, 100, "Parallel", "%"},
    {0, -36.0f, 0.0f, -14, "Meter calibration", "dB"},
    {0, 0.0f, 24.0f, 6.0206f, "Fondo scala meter", "dB"},
    {2, 0.0f, 1.0f, 0, "Mid Solo", nullptr},
    {2, 0.0f, 1.0f, 0, "Side Solo", nullptr},
};
static_assert(dspRowCountIs(Compressor1176Effect::kParams, Compressor1176Effect::kRowCount));

namespace {
constexpr float kDcBlockHz = 7.23f;
constexpr float kBandLimitHz = 17000.0f;

// Detector offset and scale exponent per ratio setting.
constexpr float kRatioOffset[5] = {-0.32f, -0.38f, -0.41f, -0.48f, -0.53f};
// Exponents of ten: 0.3 about doubles the detector slope, and 1.05 makes it about 11 times as
// steep.
constexpr float kRatioScaleExponent[5] = {0.0f, 0.3f, 0.5f, 0.7f, 1.05f};

double parallel(double a, double b) { return a * b / (a + b); }
}  // namespace

// The taper rises slowly at first: n = 0.5 gives (5.48 - 1) / 29 * 0.98 + 0.01, about 0.16.
double fetKnobShare(double n) { return (std::pow(30.0, n) - 1.0) / 29.0 * 0.98 + 0.01; }

FetTimeConstants fetTimeConstants(double attackKnob, double releaseKnob, int32_t ratio, double fs) {
  ratio = std::clamp(ratio, 0, 4);
  const double pa = fetKnobShare(attackKnob);
  const double pr = fetKnobShare(releaseKnob);
  // Resistance grows with the knob, so a higher attack value charges more slowly. At knob 0 the
  // share is 0.01 and the sum is 461 + 250 + 680, about 1391 ohms.
  const double ra = parallel(25000.0 - 25000.0 * pa, 470.0) + (25000.0 * pa + 680.0);
  const double rr = parallel(5000000.0 - 5000000.0 * pr, 270000.0) + 5000000.0 * pr;
  // The "All" setting switches in the smaller timing capacitor.
  const double c = ratio == 4 ? 1.65e-7 : 2.2e-7;
  // The factor 2 is there because process() updates the voltage twice per sample. At 44100 Hz with
  // 2.2e-7, 1391 ohms gives an attack factor of about 0.037.
  const double g = fs * 2.0 * c;
  FetTimeConstants t;
  t.attack = 1.0 / (ra * g);
  t.release = 1.0 / (rr * g);
  t.offset = kRatioOffset[ratio];
  t.scale = std::pow(10.0f, kRatioScaleExponent[ratio]);
  return t;
}

Compressor1176Channel::Compressor1176Channel() {
  softClip.configure(1, 1.3f, -1.3f, 0.75f, -0.75f);
  setSampleRate(44100.0f, 2);
}

// The rate must be stored before the two calls below, which both read it. The channel count is
// held to 1 or 2 because the per-channel arrays have two entries.
void Compressor1176Channel::setSampleRate(float fs, int32_t count) {
  sampleRate = fs;
  channels = std::clamp(count, 1, 2);
  recompute();
  designFilters();
}

void Compressor1176Channel::designFilters() {
  for (int c = 0; c < 2; ++c) {
    preFilter[c].sampleRate = bandLimit[c].sampleRate = outputFilter[c].sampleRate = sampleRate;
    preFilter[c].setHighpass(kDcBlockHz);
    outputFilter[c].setHighpass(kDcBlockHz);
    // The corner gives way at low rates: 32000 Hz caps it at 14400 Hz, while 44100 Hz leaves the
    // full 17000 Hz.
    bandLimit[c].setLowpassMatched(std::min(kBandLimitHz, 0.45f * sampleRate));
  }
}

void Compressor1176Channel::recompute() { tc = fetTimeConstants(attack, release, ratio, sampleRate); }

void Compressor1176Channel::setAttack(float n) {
  attack = n;
  recompute();
}

void Compressor1176Channel::setRelease(float n) {
  release = n;
  recompute();
}

void Compressor1176Channel::setRatio(int32_t setting) {
  ratio = std::clamp(setting, 0, 4);
  recompute();
}

// The factor is written first and the stored level is then set again, so a solo change needs no
// new Output setting.
void Compressor1176Channel::setSoloFactor(float f) {
  outputGain.scale1 = f;
  outputGain.set(outputGain.value);
}

// Clears signal memory only; knob settings, time constants and the gain meter keep their values.
void Compressor1176Channel::reset() {
  v = 0.0;
  previousDetector[0] = previousDetector[1] = 0.0f;
  for (int c = 0; c < 2; ++c) {
    preFilter[c].clearState();
    bandLimit[c].clearState();
    outputFilter[c].clearState();
  }
}

void Compressor1176Channel::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  const float s = inputGain.step();
  const float* d0 = sideChainCount ? in[channels].data : in[0].data;
  // A single side-chain frame drives both detectors. This pointer is read only when the unit has
  // two channels.
  const float* d1 = sideChainCount ? in[sideChainCount >= 2 ? channels + 1 : channels].data : in[1].data;
  const bool two = channels >= 2;
  const double a = tc.attack, r = tc.release, offset = tc.offset, scale = tc.scale;
  // One integration step. Charging pulls v towards u while the release leak keeps draining it;
  // otherwise only the leak acts. With ratio 0, a level of 0.5 gives u = 0.5 - 0.32 = 0.18, and
  // levels below 0.32 cannot charge at all.
  auto update = [&](double t) {
    const double u = (t + offset) * scale;
    if (u > v)
      v += (u - v) * a - v * r;
    else
      v -= v * r;
  };
  double g2 = s;
  for (int i = 0; i < kFrameSize; ++i) {
    const float e0 = d0[i], x0 = in[0][i];
    const float e1 = two ? d1[i] : 0.0f, x1 = two ? in[1][i] : 0.0f;
    const double g1 = fetGain(v) * s;
    // The first step uses the midpoint between the previous and current detector samples, under
    // the gain left by the last update. With two channels the levels are averaged, so both get one
    // common gain.
    double t1 = std::fabs((e0 + previousDetector[0]) * 0.5 * g1);
    if (two) t1 = 0.5 * (t1 + std::fabs((e1 + previousDetector[1]) * 0.5 * g1));
    update(t1);
    g2 = fetGain(v) * s;
    out[0][i] = static_cast<float>(g2 * x0);
    if (two) out[1][i] = static_cast<float>(g2 * x1);
    previousDetector[0] = e0;
    previousDetector[1] = e1;
    // The second step uses the sample itself under the fresh gain; its result is first heard in
    // the next sample.
    double t2 = std::fabs(g2 * e0);
    if (two) t2 = 0.5 * (t2 + std::fabs(g2 * e1));
    update(t2);
  }
  if (v < 1e-30) v = 0.0;  // a released detector never drifts into subnormals
  // The meter moves once per frame, and frames are shorter at high rates, so the smaller step
  // keeps its speed roughly similar.
  const float k = sampleRate < 49000.0f ? 0.02f : 0.01f;
  // Dividing by the input gain leaves only the compressor's own reduction; a zero input gain would
  // make that division invalid, so the meter then holds.
  if (s > 0.0f) gainMeter += (static_cast<float>(g2 / s) - gainMeter) * k;
  const float m = outputGain.step();
  for (int c = 0; c < channels; ++c) {
    float* y = out[c].data;
    // Output gain comes before the clipper, so raising Output also drives the colouring harder.
    for (int i = 0; i < kFrameSize; ++i) y[i] *= m;
    preFilter[c].processInPlace(y);
    bandLimit[c].processInPlace(y);
    softClip.process(y, kFrameSize);
    // The square adds even harmonics but also a constant offset, which the high-pass after it
    // removes. For example, 0.4 becomes 0.44 and -0.4 becomes -0.36.
    for (int i = 0; i < kFrameSize; ++i) y[i] += 0.25f * y[i] * y[i];
    outputFilter[c].processInPlace(y);
    flushTiny(preFilter[c]);
    flushTiny(bandLimit[c]);
    flushTiny(outputFilter[c]);
  }
}

Compressor1176Effect::Compressor1176Effect() : DspTableEffect({.params = kParams, .rows = kInfoRows, .group = 6}) {
  setSampleRate(44100.0f, 2, 2);
}

void Compressor1176Effect::reset() {
  stereo.reset();
  mid.reset();
  side.reset();
}

// A non-positive output count means the same as the input. Mid and side units are mono whatever
// the input layout.
void Compressor1176Effect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  sampleRate = fs;
  channels = std::clamp(inCount, 1, 2);
  outChannels = outCount <= 0 ? channels : outCount;
  stereo.setSampleRate(fs, channels);
  mid.setSampleRate(fs, 1);
  side.setSampleRate(fs, 1);
}

// The solo rows lie past the rows the info reports: they apply, but answer 0 like any
// index outside the reported table.
float Compressor1176Effect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index >= kInfoRows && index < kRows) {
    if (!convertOnly) setParameter(index, DspParamDesc::toNative(kParams[index], normalised), 0);
    return 0.0f;
  }
  return dspStandardSetNormalised(*this, kParams, kRows, index, normalised, convertOnly);
}

void Compressor1176Effect::updateSolo() {
  mid.setSoloFactor(midSoloFactor(midSolo, sideSolo));
  side.setSoloFactor(sideSoloFactor(midSolo, sideSolo));
}

float Compressor1176Effect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  // Clamping covers all rows, so the solo rows are valid here, yet their answer stays 0.
  if (!p.valid || convertOnly) return index < kInfoRows ? p.normalised : 0.0f;
  const float x = p.value;
  const float n = p.normalised;
  switch (index) {
    case kInput: {
      // The floor keeps the input gain at -76 dB or above, never zero. The default of -18 dB
      // becomes +6 dB, and the input meter gets 2 dB less.
      const float l = std::max(x, -100.0f) + 24.0f;
      stereo.setInputGain(dbToGain(l));
      mid.setInputGain(dbToGain(l));
      meters.meters[0].inputGain = dbToGain(l - 2.0f);
      break;
    }
    case kOutput: {
      // The off position must give true silence, and the dry path follows it through dryGain.
      const float g = x <= kDspOffValue ? 0.0f : dbToGain(x);
      stereo.setOutputGain(g);
      mid.setOutputGain(g);
      dryGain = g;
      break;
    }
    case kAttack:
      stereo.setAttack(n);
      mid.setAttack(n);
      break;
    case kRelease:
      stereo.setRelease(n);
      mid.setRelease(n);
      break;
    case kRatio:
      stereo.setRatio(choiceOf(x));
      mid.setRatio(choiceOf(x));
      break;
    case kSideInput: {
      const float l = std::max(x, -100.0f) + 24.0f;
      // The side unit runs 6 dB hotter and Side Output takes the 6 dB back. The dry side signal
      // never had that boost, so drySideGain uses the plain value.
      side.setInputGain(dbToGain(l + 6.0f));
      meters.meters[1].inputGain = dbToGain(l - 2.0f);
      break;
    }
    case kSideOutput:
      side.setOutputGain(dbToGain(x - 6.0f));
      drySideGain = dbToGain(x);
      break;
    case kSideAttack:
      side.setAttack(n);
      break;
    case kSideRelease:
      side.setRelease(n);
      break;
    case kSideRatio:
      side.setRatio(choiceOf(x));
      break;
    case kMode: {
      const bool on = x > 0.5f;
      if (on != midSide) {
        midSide = on;
        setSampleRate(sampleRate, channels, outChannels);
      }
      break;
    }
    case kParallel:
      // Setting current and target together makes the mix jump to its new value without a glide.
      wet.current = wet.target = wet.value = n;
      break;
    case kMeterCalibration:
      meters.setThresholdDb(x);
      break;
    case kFondoScalaMeter:
      meters.setOutputGainDb(x);
      break;
    case kMidSolo:
      midSolo = x > 0.5f;
      updateSolo();
      break;
    case kSideSolo:
      sideSolo = x > 0.5f;
      updateSolo();
      break;
    default:
      break;
  }
  return index < kInfoRows ? n : 0.0f;
}

namespace {
// y = w·y + (1 − w)·dry·x over one frame.
void parallelMix(float* y, const float* x, float w, float dry) {
  // With w = 0.25 and dry = 2, the dry factor is 1.5, so the dry share follows the output level as
  // the wet one does.
  const float d = (1.0f - w) * dry;
  for (int i = 0; i < kFrameSize; ++i) y[i] = w * y[i] + d * x[i];
}
}  // namespace

void Compressor1176Effect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  // Stepped before any branch, so the mix keeps advancing while the effect is powered off.
  const float w = wet.step();
  if (!midSideActive()) {
    meters.feed(0, in, channels);
    if (power) {
      stereo.process(out, in, sideChainCount);
      // Reads in after the unit has written out, so the dry share is only dry if the two are
      // separate buffers.
      for (int c = 0; c < channels; ++c) parallelMix(out[c].data, in[c].data, w, dryGain);
    } else {
      for (int c = 0; c < channels; ++c) out[c] = in[c];
    }
    meters.feed(2, out, channels);
  } else {
    AlignedBlock16 ms[2], mIn[2], sIn[2], res[2];
    splitMidSide(ms[0].data, ms[1].data, in[0].data, in[1].data);
    meters.feed(0, ms, 2);
    if (power) {
      // Each mono unit expects its detector frame right after its single audio frame, hence index
      // 1. The originals in ms stay untouched for the dry mix and the bypass.
      mIn[0] = ms[0];
      sIn[0] = ms[1];
      const int32_t count = splitSideChain(mIn[1], sIn[1], in + 2, sideChainCount, 0.5f);
      mid.process(&res[0], mIn, count);
      side.process(&res[1], sIn, count);
      parallelMix(res[0].data, ms[0].data, w, dryGain);
      parallelMix(res[1].data, ms[1].data, w, drySideGain);
    } else {
      res[0] = ms[0];
      res[1] = ms[1];
    }
    meters.feed(2, res, 2);
    joinMidSide(out[0].data, out[1].data, res[0].data, res[1].data);
  }
  // Mono input on a wider output is duplicated last, when out[0] is final.
  if (outChannels >= 2 && channels < 2) out[1] = out[0];
}

float Compressor1176Effect::getValue(int32_t which) {
  const bool ms = midSideActive();
  return meters.query(
      which, ms, channels,
      [&] { return ms ? mid.readGainReductionDb() : stereo.readGainReductionDb(); },
      [&] { return side.readGainReductionDb(); });
}

void Compressor1176Effect::elapse(int32_t milliseconds) { meters.releaseMs(static_cast<float>(milliseconds)); }

DspEffect* createCompressor1176Effect() { return new Compressor1176Effect(); }
