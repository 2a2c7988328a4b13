/*
 * Models a bus compressor as a feedback circuit and wraps a shared processor as a sustainer.
 * Normalised knob positions become resistances and curve shapes, which recompute turns into
 * per-sample charge and discharge steps. For each sample the channel derives a detector gain from
 * the previous control value, charges one or two capacitor voltages and turns the smoothed control
 * into a gain. The effect runs either one linked stereo channel or separate mid and side channels,
 * then blends in the dry input. Settings reach the inactive channels too, so the mode can change
 * at any moment.
 */
#include "effects/eq_dynamics/bus_compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/compression_curve.h"
#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

// Row order is the parameter index. Rows 5-9 must mirror rows 0-4, because setParameter sends
// index < 5 to the stereo and mid channels and the rest of that group to the side.
const DspParamDesc MsCompressorEffect::kParams[] = {
    {0, -15.0f, 15.0f, 0, "Threshold", "dB"},
    {0, 0.0f, 1.0f, 0.5f, "Attack", nullptr},
    {0, 0.0f, 1.0f, 0.5f, "Ratio", nullptr},
    {0, 0.0f, 1.0f, 0.5f, "Release", nullptr},
    {0, -15.0f, 15.0f, 0, "Make-up", "dB"},
    {0, -15.0f, 15.0f, 0, "Side Threshold", "dB"},
    {0, 0.0f, 1.0f, 0.5f, "Side Attack", nullptr},
    {0, 0.0f, 1.0f, 0.5f, "Side Ratio", nullptr},
    {0, 0.0f, 1.0f, 0.5f, "Side Release", nullptr},
    {0, -15.0f, 15.0f, 0, "Side Make-up", "dB"},
    {0, -15.0f, 15.0f, 0, "Gain", "dB"},
    {2, 0.0f, 1.0f, 0, "Mode", nullptr},
    {0, 0.0f, 480.0f, 0, "Sidechain", "Hz"},
    {0, 0.0f, 100.0f, 0, "Parallel", "%"},
    {0, -15.0f, 15.0f, 0, "Output", "dB"},
    {0, -36.0f, 0.0f, -14, "Meter calibration", "dB"},
    {0, 0.0f, 24.0f, 6.0206f, "Fondo scala meter", "dB"},
    {0, -24.0f, 0.0f, 0, "Fondo scala gain reduction", "dB"},
    {2, 0.0f, 1.0f, 0, "Mid Solo", nullptr},
    {2, 0.0f, 1.0f, 0, "Side Solo", nullptr},
};
// Stops the build when a row is added or removed without changing kRowCount.
static_assert(dspRowCountIs(MsCompressorEffect::kParams, MsCompressorEffect::kRowCount));

const DspParamDesc SustainerEffect::kParams[] = {
    {0, 0.0f, 36.0f, 0, "Sustain", "dB"},
    {1, 0.4f, 2.5f, 1, "Release", "sec"},
    {0, 0.0f, 10.0f, 5, "Ratio", nullptr},
    {0, -24.0f, 0.0f, 0, "Level", "dB"},
};
static_assert(dspRowCountIs(SustainerEffect::kParams, SustainerEffect::kRowCount));

namespace {
constexpr double kAttackCap = 4.7e-7;     // farads, charged through Ra and discharged through Rr
constexpr double kSlowAttackCap = 6.8e-6;  // the automatic release's second stage
constexpr double kSlowReleaseSeconds = 0.6188;
// Caps the control value; at -7.68 dB per unit, 11 is about 84 dB of reduction.
constexpr float kControlLimit = 11.0f;
// At or below this frequency the side-chain high-pass is bypassed, so the default of 0 Hz means
// off.
constexpr float kPassThroughHz = 20.0f;
constexpr float kLn10 = 2.3025851f;

// Each row ends where the next begins, so turning the knob makes no jump: 820 + 1880 = 2700 ohms,
// and 0.6 - 0.05 = 0.55 for the curve. Keep both sums matching when editing a row.
struct AttackRow {
  float ra0, raSpan, base, cSpan;
};
// Attack switch positions: resistance (start and span over the position), curve base and
// its slope.
constexpr AttackRow kAttackRows[5] = {{820.0f, 1880.0f, 0.6f, 0.05f},
                                      {2700.0f, 5500.0f, 0.55f, 0.06f},
                                      {8200.0f, 18800.0f, 0.49f, 0.06f},
                                      {27000.0f, 55000.0f, 0.43f, 0.06f},
                                      {82000.0f, 188000.0f, 0.37f, 0.06f}};

// Integer part (clamped to 0..last) and fraction of x ≥ 0.
void split(float x, int last, int& k, float& f) {
  k = std::clamp(static_cast<int>(x), 0, last);
  // The fraction is not limited: if k was clamped to last, f can exceed 1. Callers scale x so that
  // this does not happen.
  f = x - static_cast<float>(k);
}
}  // namespace

float busThresholdTerm(float n) { return (std::pow(n, 1.1f) * 12.37f - 0.37f) * 0.25454545f * 0.075f; }

BusAttackLaw busAttackLaw(float n) {
  int k;
  float f;
  // The factor 4.995 keeps n = 1 inside the last row (k = 4, f = 0.995). For n = 0.5 it gives k =
  // 2, f = 0.4975, hence about 17550 ohms and a knee of 0.32.
  split(4.995f * std::clamp(n, 0.0f, 1.0f), 4, k, f);
  const AttackRow& r = kAttackRows[k];
  return {r.ra0 + r.raSpan * f, (r.base - r.cSpan * f - 0.3f) * 2.0f};
}

BusReleaseLaw busReleaseLaw(float n) {
  // q reaches 1 at n of about 0.866, and from there on the release is automatic. n = 0.5 gives 3q
  // = 1.7325, so k = 1 and about 482 kilohms, a time constant near 0.23 s with kAttackCap.
  const float q = 1.155f * std::clamp(n, 0.0f, 1.0f);
  int k;
  float f;
  split(3.0f * q, 4, k, f);
  float rr;
  switch (k) {
    case 1:
      rr = 270000.0f + 290000.0f * f;
      break;
    case 2:
      rr = 560000.0f + 640000.0f * f;
      break;
    case 3:
      // Fixed resistance for the automatic range, so the knob position within that range no longer
      // matters.
      rr = 750000.0f;
      break;
    default:
      // Position 0. Position 4 would also land here, but 3q never exceeds 3.465.
      rr = 180000.0f + 90000.0f * f;
      break;
  }
  return {rr, q >= 1.0f};
}

MsCompressorChannel::MsCompressorChannel() {
  setThreshold(0.5f);
  setRatio(0.5f);
  // Attack and release are set directly because setAttack would call recompute, which also needs
  // rr and the rate. setSampleRate comes last and does that once all are in place.
  const BusAttackLaw a = busAttackLaw(0.5f);
  ra = a.ra;
  attackCurve.configure(3, a.knee, 0.0f, 0.5f * a.knee, 0.0f);
  rr = busReleaseLaw(0.5f).rr;
  setSampleRate(44100.0f, 2);
}

void MsCompressorChannel::setSampleRate(float fs, int32_t count) {
  sampleRate = fs;
  channels = std::clamp(count, 1, 2);
  controlFilter.sampleRate = fs;
  // The 0.45 factor keeps the corner below half the sample rate: 15000 Hz at 44.1 kHz, but 9922.5
  // Hz at 22.05 kHz.
  controlFilter.setLowpassMatched(std::min(15000.0f, 0.45f * fs));
  // Designed again from the stored frequency, since the coefficients depend on the rate.
  setSideChainFrequency(sideChainHz);
  recompute();
}

// Each coefficient is one sample period divided by a time constant, so this must run after any
// change of ra, rr or sampleRate. At 48 kHz and mid attack, a1 = 1 / (17553 x 4.7e-7 x 48000),
// about 0.0025. The larger capacitor makes a2 about 14 times smaller.
void MsCompressorChannel::recompute() {
  a1 = 1.0 / (ra * kAttackCap * sampleRate);
  a2 = 1.0 / (ra * kSlowAttackCap * sampleRate);
  r1 = 1.0 / (rr * kAttackCap * sampleRate);
  r2 = 1.0 / (sampleRate * kSlowReleaseSeconds);
}

void MsCompressorChannel::setAttack(float n) {
  const BusAttackLaw a = busAttackLaw(n);
  ra = a.ra;
  attackCurve.configure(3, a.knee, 0.0f, 0.5f * a.knee, 0.0f);
  recompute();
}

void MsCompressorChannel::setRatio(float n) {
  int k;
  float f;
  // The two ranges meet at the middle: n = 0.5 gives k = 0, f = 0.999 with a gain near 13.99 and b
  // near 0.07, and the upper range starts at 14 and 0.07.
  split(1.998f * std::clamp(n, 0.0f, 1.0f), 1, k, f);
  float b;
  if (k == 1) {
    ratioGain = 30.0f * f * f + 14.0f;
    b = 0.12f * f + 0.07f;
  } else {
    ratioGain = 7.0f * f * f + 7.0f;
    b = 0.0035f * std::pow(20.0f, f);
  }
  ratioCurve.configure(3, b, 0.0f, 0.6f * b, 0.0f);
}

void MsCompressorChannel::setRelease(float n) {
  const BusReleaseLaw r = busReleaseLaw(n);
  rr = r.rr;
  // Charge moves only when the mode really changes, so repeated calls in one mode leave the
  // voltages alone. With v1 = 2 the split is 0.2 and 1.8: the sum, and with it the gain, does not
  // jump.
  if (r.automatic && !automaticRelease) {
    // The second stage takes a tenth of the charge.
    v2 = 0.1 * v1;
    v1 = 0.9 * v1;
  } else if (!r.automatic && automaticRelease) {
    // In manual mode only v1 drives the gain, so the second stage's charge is added to it to keep
    // the control value continuous.
    v1 += v2;
  }
  automaticRelease = r.automatic;
  recompute();
}

void MsCompressorChannel::setSideChainFrequency(float hz) {
  sideChainHz = hz;
  OnePole& f = sideChainFilter[0];
  f.sampleRate = sampleRate;
  if (hz <= kPassThroughHz)
    f.setIdentity();
  else
    f.setHighpass(hz);
  sideChainFilter[1].sampleRate = sampleRate;
  // Both channels share one design, so the linked detector treats left and right alike.
  sideChainFilter[1].copyCoefficients(f);
}

void MsCompressorChannel::setSoloFactor(float f) {
  outputGain.scale1 = f;
  // The stored gain is set again after the factor changes, so that set works with the new factor.
  outputGain.set(outputGain.value);
}

// Clears the signal state but keeps the settings. With h at 0 the next frame starts from no
// reduction.
void MsCompressorChannel::reset() {
  controlFilter.clearState();
  sideChainFilter[0].clearState();
  sideChainFilter[1].clearState();
  v1 = v2 = 0.0;
  h = 0.0f;
}

float MsCompressorChannel::controlTarget(float e) const {
  return std::min(ratioCurve.shape(e) * ratioGain, kControlLimit);
}

// Side-chain blocks, if present, follow the audio blocks in the input array. The detector loop
// depends on h from the sample before, so its samples must be worked through in order.
void MsCompressorChannel::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  const float gIn = inputGain.step();
  const float gOut = outputGain.step();
  const bool two = channels >= 2;
  const AlignedBlock16& s0 = sideChainCount ? in[channels] : in[0];
  // With one external block both detectors read it; with two, each gets its own. In mono s1 is not
  // read.
  const AlignedBlock16& s1 = sideChainCount ? in[sideChainCount >= 2 ? channels + 1 : channels] : in[1];
  AlignedBlock16 y0, y1, control;
  sideChainFilter[0].process(y0.data, s0.data);
  if (two) sideChainFilter[1].process(y1.data, s1.data);
  for (int i = 0; i < kFrameSize; ++i) {
    // Equals 8 x gIn x 10^(-8.3 x (thresholdScale x h + thresholdTerm)). With h = 0 and the
    // threshold at its middle (term about 0.103) the detector gain is about 1.1.
    const float d = std::exp(-166.0f * 0.05f * (thresholdScale * h + thresholdTerm) * kLn10) * 8.0f * gIn;
    float e = std::fabs(d * y0[i]);
    // The louder channel drives one common control, so both channels get the same gain and the
    // stereo balance holds.
    if (two) e = std::max(e, std::fabs(d * y1[i]));
    const float c = controlTarget(e);
    if (automaticRelease) {
      // Both stages are charged by the gap between the target and their sum, each at its own rate:
      // the small one follows peaks, the large one builds up over longer loud passages.
      const double l = attackCurve.shape(static_cast<float>(c - (v1 + v2)));
      v1 += l * a1 - v1 * r1;
      v2 += l * a2 - v2 * r2;
      h = static_cast<float>(v1 + v2);
    } else {
      const double l = attackCurve.shape(static_cast<float>(c - v1));
      // The second stage has no part in h here, so leftover charge drains by a tenth on each
      // charging sample.
      if (l > 0.0) v2 *= 0.9;
      v1 += l * a1 - v1 * r1;
      h = static_cast<float>(v1);
    }
    control[i] = h;
  }
  controlFilter.processInPlace(control.data);
  // The floor keeps decaying voltages positive and out of the denormal range, where arithmetic can
  // become slow.
  v1 = std::max(v1, 1e-6);
  v2 = std::max(v2, 1e-6);
  // Must be read before the loop below overwrites control with linear gain. It matches that loop's
  // law: 20 x 0.384 = 7.68 dB per unit, so a control of 1 means a gain of about 0.41.
  gainReductionDb = -7.68f * control[0];
  const float g = gIn * gOut;
  for (int i = 0; i < kFrameSize; ++i) control[i] = g * std::exp(-0.384f * kLn10 * control[i]);
  for (int c = 0; c < (two ? 2 : 1); ++c)
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = in[c][i] * control[i];
  flushTiny(controlFilter);
  flushTiny(sideChainFilter[0]);
  flushTiny(sideChainFilter[1]);
}

MsCompressorEffect::MsCompressorEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  setSampleRate(44100.0f, 2, 2);
}

void MsCompressorEffect::reset() {
  stereo.reset();
  mid.reset();
  side.reset();
}

void MsCompressorEffect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  channels = std::clamp(inCount, 1, 2);
  // A count of zero or less means as many outputs as inputs.
  outChannels = outCount <= 0 ? channels : outCount;
  stereo.setSampleRate(fs, channels);
  mid.setSampleRate(fs, 1);
  side.setSampleRate(fs, 1);
}

void MsCompressorEffect::updateSolo() {
  mid.setSoloFactor(midSoloFactor(midSolo, sideSolo));
  side.setSoloFactor(sideSoloFactor(midSolo, sideSolo));
}

float MsCompressorEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  // A conversion request returns the normalised value and changes nothing, as does an index that
  // is not valid.
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value, n = p.normalised;
  // Rows 0-4 act on the stereo and mid channels, 5-9 on the side channel.
  auto both = [&](auto&& apply) {
    if (index < 5) {
      apply(stereo);
      apply(mid);
    } else {
      apply(side);
    }
  };
  switch (index) {
    case kThreshold:
    case kSideThreshold:
      both([&](MsCompressorChannel& c) { c.setThreshold(n); });
      break;
    case kAttack:
    case kSideAttack:
      both([&](MsCompressorChannel& c) { c.setAttack(n); });
      break;
    case kRatio:
    case kSideRatio:
      both([&](MsCompressorChannel& c) { c.setRatio(n); });
      break;
    case kRelease:
    case kSideRelease:
      both([&](MsCompressorChannel& c) { c.setRelease(n); });
      break;
    case kMakeUp:
    case kSideMakeUp:
      both([&](MsCompressorChannel& c) { c.setOutputGain(dbToGain(x)); });
      break;
    case kGain:
      // All three channels and both input meters get the gain, so levels and readings agree in
      // either mode.
      for (MsCompressorChannel* c : {&stereo, &mid, &side}) c->setInputGain(dbToGain(x));
      meters.meters[0].inputGain = meters.meters[1].inputGain = dbToGain(x);
      break;
    case kMode:
      midSide = x > 0.5f;
      break;
    case kSidechain:
      for (MsCompressorChannel* c : {&stereo, &mid, &side}) c->setSideChainFrequency(x);
      break;
    case kParallel:
      // Setting current, target and value together makes the change take effect at once, without a
      // ramp.
      wet.current = wet.target = wet.value = n;
      break;
    case kOutput:
      outputGain.current = outputGain.target = outputGain.value = dbToGain(x);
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
      break;  // 17 changes nothing audible or measured
  }
  return n;
}

namespace {
// y = o·(w·y + (1 − w)·x)·scale over one frame.
void busMix(float* y, const float* x, float o, float w, float scale) {
  // Setting w = 0 leaves only the dry signal and w = 1 only the compressed one. The side channel
  // with o = 1, w = 0.5 and scale 0.5 gives 0.25y + 0.25x.
  const float a = o * w * scale, b = o * (1.0f - w) * scale;
  for (int i = 0; i < kFrameSize; ++i) y[i] = a * y[i] + b * x[i];
}
}  // namespace

void MsCompressorEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  // Both ramps advance before the branches, so they keep moving in either mode and while power is
  // off.
  const float w = wet.step();
  const float o = outputGain.step();
  if (!midSideActive()) {
    meters.feed(0, in, channels);
    if (power) {
      stereo.process(out, in, sideChainCount);
      // The dry part is read from in after out has been written, so the two arrays must not
      // overlap.
      for (int c = 0; c < channels; ++c) busMix(out[c].data, in[c].data, o, w, 1.0f);
    } else {
      for (int c = 0; c < channels; ++c) out[c] = in[c];
    }
    meters.feed(2, out, channels);
  } else {
    // The side signal enters whole (L − R) and is halved on the way out.
    AlignedBlock16 ms[2], mIn[2], sIn[2], res[2];
    // For L = 1, R = 0 this gives mid 0.5 and side 1; halving the side later makes mid plus side 1
    // and mid minus side 0 again.
    for (int i = 0; i < kFrameSize; ++i) {
      ms[0][i] = (in[0][i] + in[1][i]) * 0.5f;
      ms[1][i] = in[0][i] - in[1][i];
    }
    meters.feed(0, ms, 2);
    if (power) {
      mIn[0] = ms[0];
      sIn[0] = ms[1];
      // Mid and side run as mono channels, which look for their side-chain in the second block,
      // hence mIn[1] and sIn[1].
      const int32_t count = splitSideChain(mIn[1], sIn[1], in + 2, sideChainCount, 1.0f);
      mid.process(&res[0], mIn, count);
      side.process(&res[1], sIn, count);
      busMix(res[0].data, ms[0].data, o, w, 1.0f);
      busMix(res[1].data, ms[1].data, o, w, 0.5f);
    } else {
      res[0] = ms[0];
      // The halving is needed with power off too, or the rejoined side would be twice as loud.
      for (int i = 0; i < kFrameSize; ++i) res[1][i] = ms[1][i] * 0.5f;
    }
    meters.feed(2, res, 2);
    joinMidSide(out[0].data, out[1].data, res[0].data, res[1].data);
  }
  if (outChannels >= 2 && channels < 2) out[1] = out[0];
}

float MsCompressorEffect::getValue(int32_t which) {
  const bool ms = midSideActive();
  // The first reading comes from whichever channel is running, mid or stereo; the second is the
  // side channel's.
  return meters.query(
      which, ms, channels, [&] { return ms ? mid.readGainReductionDb() : stereo.readGainReductionDb(); },
      [&] { return side.readGainReductionDb(); });
}

void MsCompressorEffect::elapse(int32_t milliseconds) { meters.releaseMs(static_cast<float>(milliseconds)); }

SustainerEffect::SustainerEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  setSampleRate(44100.0f, 2, 2);
}

void SustainerEffect::reset() { processor.reset(); }

void SustainerEffect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  // Comes first because the line below may read the channel count it sets.
  processor.setSampleRate(fs, inCount);
  outChannels = outCount <= 0 ? processor.channels : outCount;
  processor.setLimiterMode(0);
  processor.setSidechainHighPass(200.0f);
  for (Biquad& b : processor.outputFilter) {
    b.sampleRate = fs;
    b.setTwoCornerShelf(100.0f, 0.85f, std::min(18000.0f, 0.45f * fs), 0.85f);
  }
  processor.setAttack(0.02f);
  // About 0.355, or -9 dB; the threshold is fixed, so Sustain works by driving the input harder
  // into it.
  processor.threshold = std::pow(10.0f, -0.45f);
  if (releaseSet)
    processor.redesignForRate();  // keeps the Release set at the old rate
  else
    processor.setReleaseE(1.0f);
}

float SustainerEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    case kSustain:
      processor.inputGainTarget = dbToGain(p.value);
      break;
    case kRelease:
      processor.setReleaseE(p.value);
      releaseSet = true;
      break;
    case kRatio:
      // Runs from -1 at the bottom of the range to -5 at the top; a normalised 0.5 gives -3.
      processor.slope = -1.0f - 4.0f * p.normalised;
      break;
    case kLevel:
      processor.outputGainTarget = dbToGain(p.value);
      break;
    default:
      break;
  }
  return p.normalised;
}

void SustainerEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  processor.processFrame(out, in, sideChainCount);
  // Done after each frame so that decaying filter states do not linger as denormals during
  // silence.
  flushTiny(processor.sidechainFilter[0]);
  flushTiny(processor.sidechainFilter[1]);
  flushTiny(processor.outputFilter[0]);
  flushTiny(processor.outputFilter[1]);
  // A mono input with stereo output is copied to the second channel, after processing so both
  // match.
  if (outChannels >= 2 && processor.channels < 2) out[1] = out[0];
}
