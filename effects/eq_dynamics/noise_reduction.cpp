/*
 * Compresses audio in two ways and offers both behind a switching wrapper. The first model splits
 * each channel into four bands, runs a feedback gain per band, sums the bands and adds the
 * undriven input back; the second filters the whole signal and steers one gain from a logarithmic
 * detector. Work is done in frames: filters and envelopes carry their state from one frame to the
 * next, and tiny values are flushed at the end of a frame. In the band model the order is split,
 * band frame, finish, because the middle step handles both channels together. The wrapper
 * translates its own rows into those of the two models and runs the selected one.
 */
#include "effects/eq_dynamics/noise_reduction.h"

#include <algorithm>
#include <cmath>

#include "dsp/circuit_meters.h"
#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/filter_cascade4.h"
#include "dsp/section_pair.h"

// The row order is a contract: setParameter switches on the same index, and
// NoiseReductionCompressorEffect addresses these rows by plain number (0 dry, 1 vocal, 2
// compression, 3 wet). Moving a row means changing those calls too.
const DspParamDesc Dolby361Effect::kParams[] = {
    {0, 0.0f, 100.0f, 50, "Dry", "%"},         {2, 0.0f, 1.0f, 0, "Vocal Mod", nullptr},
    {0, 0.0f, 100.0f, 50, "Compression", "%"}, {0, 0.0f, 100.0f, 50, "Wet", "%"},
    {0, -15.0f, 15.0f, 0, "Level", "dB"},
};
static_assert(dspRowCountIs(Dolby361Effect::kParams, Dolby361Effect::kRowCount));

// NoiseReductionCompressorEffect writes rows 0 and 1 by number, so dry and wet have to stay in
// these places.
const DspParamDesc Dbx180aEffect::kParams[] = {
    {0, 0.0f, 100.0f, 50, "Dry", "%"},
    {0, 0.0f, 100.0f, 50, "Wet", "%"},
    {0, 0.0f, 100.0f, 50, "Compression", "%"},
    {0, -15.0f, 15.0f, 0, "Level", "dB"},
};
static_assert(dspRowCountIs(Dbx180aEffect::kParams, Dbx180aEffect::kRowCount));

const DspParamDesc NoiseReductionCompressorEffect::kParams[] = {
    {2, 0.0f, 1.0f, 0, "Model", nullptr},      {0, 0.0f, 100.0f, 50, "Dry", "%"},
    {0, 0.0f, 100.0f, 50, "Wet", "%"},         {2, 0.0f, 1.0f, 0, "Vocal Mod", nullptr},
    {0, 0.0f, 100.0f, 50, "Compression", "%"}, {0, -15.0f, 15.0f, 0, "Level", "dB"},
};
static_assert(dspRowCountIs(NoiseReductionCompressorEffect::kParams, NoiseReductionCompressorEffect::kRowCount));

namespace {
// 1 − 2.7185^(−1/(fs·t)).
float timeCoefficient(float fs, float seconds) { return detectorCoefficient(1.0f / (fs * seconds)); }

// Designs above 0.45·fs would fold over; the band splits stay below it.
float belowNyquist(float hz, float fs) { return std::min(hz, 0.45f * fs); }

constexpr float kEnvelopeCeiling = 1e6f;  // keeps an absurd input from turning the band state to inf
constexpr float kLogFloor = -5.0f;
constexpr float kDbxRestGain = 12.182494f;  // exp(2.5), the gain with the detector at its floor
}  // namespace

// Curve type 1 is the one BandLanes::shape reproduces. Another type still works, but sends the
// frame through the separate shaper loop at the end of dolby361BandFrame.
Dolby361Band::Dolby361Band() { shaper.configure(1, 0.5f, -0.5f, 0.2f, -0.2f); }

// The coefficients depend on both the rate and the fast flag, so this has to run again after
// either changes. At 44100 Hz a 10 ms attack gives 1/441 as the exponent and a coefficient of
// about 0.0023 per sample.
void Dolby361Band::setSampleRate(float fs) {
  attackCoef = timeCoefficient(fs, fast ? 0.01f : 0.02f);
  releaseCoef = timeCoefficient(fs, fast ? 0.06f : 0.12f);
}

// Scalar form of the band compressor, which BandLanes::step and shape mirror; a change to one has
// to be made in the other. The loop is feedback: the gain comes from the envelope left by the
// previous sample, and the envelope then follows the output just made.
void Dolby361Band::process(float* x) {
  for (int i = 0; i < kFrameSize; ++i) {
    const float y = gain() * x[i];
    x[i] = y;
    const float a = std::fabs(y);
    if (a > e) {
      // The attack step grows with the square of the distance, so large jumps are caught quickly
      // and small ones barely move the gain. With a = 0.5 and e = 0.1 the step is 0.16 times the
      // coefficient, where a linear follower would take 0.4.
      e += (a - e) * (a - e) * attackCoef;
    } else {
      // The release aims 0.08 below the output level, and at zero for outputs under 0.08, so quiet
      // passages let the gain recover fully.
      e += (std::max(a - 0.08f, 0.0f) - e) * releaseCoef;
    }
  }
  if (!(e < kEnvelopeCeiling)) e = kEnvelopeCeiling;  // also clears a NaN
  flushTiny(e);
  // Shaping waits until the envelope has seen the whole frame, so the detector reads the unclipped
  // output.
  shaper.process(x, kFrameSize);
}

Dolby361Channel::Dolby361Channel() {
  // The two upper bands use half the time constants. The flags have to be set before setSampleRate
  // below, which turns them into coefficients.
  bands[2].fast = bands[3].fast = true;
  outputShaper.configure(1, 1.0f, -1.0f, 0.7f, -0.7f);
  setSampleRate(44100.0f);
}

void Dolby361Channel::setSampleRate(float fs) {
  for (auto& b : bands) b.setSampleRate(fs);
  // The designs below use the stored rate, so it is set first.
  lowPass.sampleRate = highPass.sampleRate = topPass.sampleRate = fs;
  lowPass.setLowpass(80.0f, 2.0f);
  highPass.setHighpass(belowNyquist(3000.0f, fs), 2.0f);
  // The limit matters at low rates: at 16000 Hz the 9 kHz corner moves down to 7200 Hz.
  topPass.setHighpass(belowNyquist(9000.0f, fs), 2.0f);
}

void Dolby361Channel::reset() {
  for (auto& b : bands) b.e = 0.0f;
  lowPass.clearState();
  highPass.clearState();
  topPass.clearState();
}

// Low, low-mid and high add up to the input exactly, apart from rounding, because low-mid is the
// remainder. The top band is not subtracted, so content above 9 kHz is carried twice, once in high
// and once in top. The input is read again after the filters have written, so it must not overlap
// the bands.
void Dolby361Channel::split(AlignedBlock16 (&band)[4], const float* in) {
  sectionFramePair(lowPass, band[0].data, in, highPass, band[2].data, in);
  topPass.process(band[3].data, in);
  for (int i = 0; i < kFrameSize; ++i) band[1][i] = in[i] - band[0][i] - band[2][i];
}

// Sums the bands after compression. The vocal mode leaves out the two lower bands here only; they
// are still split and compressed, so their envelopes stay current when the mode is switched back.
void Dolby361Channel::finish(float* out, AlignedBlock16 (&band)[4]) {
  const AlignedBlock16 &low = band[0], &lowMid = band[1], &high = band[2], &top = band[3];
  for (int i = 0; i < kFrameSize; ++i) out[i] = vocal ? high[i] + top[i] : lowMid[i] + low[i] + high[i] + top[i];
  outputShaper.process(out, kFrameSize);
  flushTiny(lowPass);
  flushTiny(highPass);
  flushTiny(topPass);
}

void Dolby361Channel::process(float* out, const float* in) {
  AlignedBlock16 band[4];
  split(band, in);
  Dolby361Channel* self = this;
  dolby361BandFrame(&self, &band, 1);
  finish(out, band);
}

namespace {
using cascade_detail::Lanes;
using cascade_detail::splat;
typedef int32_t LaneBits __attribute__((vector_size(16)));

// Sample i of the four bands as one vector (and back): a 4x4 transpose per group of four.
void gatherBands(Lanes (&v)[4], const AlignedBlock16 (&band)[4], int at) {
#if defined(__SSE__)
  // The aligned loads need `at` to be a multiple of 4. After the transpose, v[j] holds sample at +
  // j with band b in lane b.
  __m128 r0 = _mm_load_ps(band[0].data + at), r1 = _mm_load_ps(band[1].data + at);
  __m128 r2 = _mm_load_ps(band[2].data + at), r3 = _mm_load_ps(band[3].data + at);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  v[0] = reinterpret_cast<Lanes>(r0);
  v[1] = reinterpret_cast<Lanes>(r1);
  v[2] = reinterpret_cast<Lanes>(r2);
  v[3] = reinterpret_cast<Lanes>(r3);
#else
  for (int j = 0; j < 4; ++j) v[j] = Lanes{band[0][at + j], band[1][at + j], band[2][at + j], band[3][at + j]};
#endif
}

void scatterBands(AlignedBlock16 (&band)[4], const Lanes (&v)[4], int at) {
#if defined(__SSE__)
  __m128 r0 = reinterpret_cast<__m128>(v[0]), r1 = reinterpret_cast<__m128>(v[1]);
  __m128 r2 = reinterpret_cast<__m128>(v[2]), r3 = reinterpret_cast<__m128>(v[3]);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_store_ps(band[0].data + at, r0);
  _mm_store_ps(band[1].data + at, r1);
  _mm_store_ps(band[2].data + at, r2);
  _mm_store_ps(band[3].data + at, r3);
#else
  for (int j = 0; j < 4; ++j)
    for (int b = 0; b < 4; ++b) band[b][at + j] = v[j][b];
#endif
}

// Clears the sign bit of each float, which is the absolute value without a branch.
Lanes laneAbs(Lanes x) { return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & 0x7FFFFFFF); }

// Member m of the four bands' shapers as one vector.
template <class M>
Lanes shaperLanes(const Dolby361Channel& c, M m) {
  return Lanes{c.bands[0].shaper.*m, c.bands[1].shaper.*m, c.bands[2].shaper.*m, c.bands[3].shaper.*m};
}

// The four envelopes of one channel, one band per lane, and the bands' soft clips.
struct BandLanes {
  Lanes e, attack, release;
  Lanes uk, ue, ul, u0, u1, u2, lk, le, ll, l0, l1, l2;
  bool softClips;  // every band shaper is the quadratic knee (as the bands build them)

  // Takes a copy of the coefficients, curves and envelopes for one frame. Only the envelopes
  // change, and they reach the channel again through store, so leaving that call out would restart
  // every frame from the old envelope.
  explicit BandLanes(const Dolby361Channel& c)
      : e(Lanes{c.bands[0].e, c.bands[1].e, c.bands[2].e, c.bands[3].e}),
        attack(Lanes{c.bands[0].attackCoef, c.bands[1].attackCoef, c.bands[2].attackCoef, c.bands[3].attackCoef}),
        release(Lanes{c.bands[0].releaseCoef, c.bands[1].releaseCoef, c.bands[2].releaseCoef,
                      c.bands[3].releaseCoef}),
        uk(shaperLanes(c, &Waveshaper::upperKnee)),
        ue(shaperLanes(c, &Waveshaper::upperEnd)),
        ul(shaperLanes(c, &Waveshaper::upperLevel)),
        u0(shaperLanes(c, &Waveshaper::upperC0)),
        u1(shaperLanes(c, &Waveshaper::upperC1)),
        u2(shaperLanes(c, &Waveshaper::upperC2)),
        lk(shaperLanes(c, &Waveshaper::lowerKnee)),
        le(shaperLanes(c, &Waveshaper::lowerEnd)),
        ll(shaperLanes(c, &Waveshaper::lowerLevel)),
        l0(shaperLanes(c, &Waveshaper::lowerC0)),
        l1(shaperLanes(c, &Waveshaper::lowerC1)),
        l2(shaperLanes(c, &Waveshaper::lowerC2)),
        softClips(c.bands[0].shaper.type == 1 && c.bands[1].shaper.type == 1 && c.bands[2].shaper.type == 1 &&
                  c.bands[3].shaper.type == 1) {}

  // SoftClipper::shape in each lane with that band's curve.
  Lanes shape(Lanes x) const {
    // Both sides are computed for every lane and the result is then selected. Between the two
    // knees the sample passes unchanged, from a knee to its end it follows the quadratic, and
    // beyond the end it holds the flat level.
    const Lanes upper = x >= ue ? ul : (u0 * x + u1) * x + u2;
    const Lanes lower = x <= le ? ll : (l0 * x + l1) * x + l2;
    return x > uk ? upper : (x < lk ? lower : x);
  }

  // Dolby361Band::process for one sample: std::max(v, k) is (v < k ? k : v) in each lane.
  Lanes step(Lanes x) {
    const Lanes floor = splat(0.01f), zero = splat(0.0f);
    // The gain falls in a straight line from 10 at rest: e = 0.05 gives 10 − 5.5 = 4.5, and the
    // 0.01 floor is reached near e = 0.091. Without the floor the gain would turn negative, and
    // its growing magnitude would drive the envelope ever higher.
    const Lanes level = splat(10.0f) - splat(110.0f) * e;
    const Lanes y = (level < floor ? floor : level) * x;
    const Lanes a = laneAbs(y);
    const Lanes rise = (a - e) * (a - e) * attack;
    const Lanes over = a - splat(0.08f);
    const Lanes fall = ((over < zero ? zero : over) - e) * release;
    // The envelope is updated after y is formed, so this sample affects the gain from the next one
    // on.
    e = e + (a > e ? rise : fall);
    return y;
  }

  void store(Dolby361Channel& c) {
    const Lanes ceiling = splat(kEnvelopeCeiling);
    // The limit comes first because a NaN fails the comparison and takes the ceiling. From there
    // the gain sits at its floor until the release brings e down, about 2 s of silence in the slow
    // bands.
    e = e < ceiling ? e : ceiling;  // also clears a NaN
    e = laneAbs(e) < splat(kTinyState) ? splat(0.0f) : e;
    for (int b = 0; b < 4; ++b) c.bands[b].e = e[b];
  }
};
}  // namespace

// Runs the four band compressors of one or two channels in place over a frame; count must be 1 or
// 2. The channels are stepped side by side but share no envelope, so the stereo gains are not
// linked.
void dolby361BandFrame(Dolby361Channel* const* channels, AlignedBlock16 (*bands)[4], int count) {
  // The band shapers run in the lanes too (each sample after its envelope step: the
  // envelope reads the unshaped output), unless one was given another curve.
  bool shaped = true;
  if (count == 2) {
    BandLanes l0(*channels[0]), l1(*channels[1]);
    // One flag covers both channels: if either has a band with another curve, both skip the lane
    // shaping and go through the scalar loop at the end, so no band is shaped twice.
    shaped = l0.softClips && l1.softClips;
    for (int at = 0; at < kFrameSize; at += 4) {
      Lanes v0[4], v1[4];
      gatherBands(v0, bands[0], at);
      gatherBands(v1, bands[1], at);
      // The four samples have to go in time order, because each step needs the envelope left by
      // the one before. The parallel work is across bands, not across time.
      for (int j = 0; j < 4; ++j) {
        v0[j] = l0.step(v0[j]);
        v1[j] = l1.step(v1[j]);
      }
      if (shaped)
        for (int j = 0; j < 4; ++j) {
          v0[j] = l0.shape(v0[j]);
          v1[j] = l1.shape(v1[j]);
        }
      scatterBands(bands[0], v0, at);
      scatterBands(bands[1], v1, at);
    }
    l0.store(*channels[0]);
    l1.store(*channels[1]);
  } else {
    BandLanes l0(*channels[0]);
    shaped = l0.softClips;
    for (int at = 0; at < kFrameSize; at += 4) {
      Lanes v0[4];
      gatherBands(v0, bands[0], at);
      for (int j = 0; j < 4; ++j) v0[j] = l0.step(v0[j]);
      if (shaped)
        for (int j = 0; j < 4; ++j) v0[j] = l0.shape(v0[j]);
      scatterBands(bands[0], v0, at);
    }
    l0.store(*channels[0]);
  }
  if (!shaped)
    for (int c = 0; c < count; ++c)
      for (int b = 0; b < 4; ++b) channels[c]->bands[b].shaper.process(bands[c][b].data, kFrameSize);
}

Dolby361Effect::Dolby361Effect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  setSampleRate(44100.0f, 1, 1);
}

void Dolby361Effect::reset() {
  channel[0].reset();
  channel[1].reset();
}

void Dolby361Effect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  channel[0].setSampleRate(fs);
  channel[1].setSampleRate(fs);
  inChannels = std::max(inCount, 1);
  // An output count of zero or less means as many outputs as inputs.
  outChannels = outCount <= 0 ? inChannels : outCount;
}

float Dolby361Effect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  // An unknown row or a conversion request returns the normalised value before any state is
  // touched.
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value, n = p.normalised;
  switch (index) {
    case kDry:
      mix.dry.set(x * 0.01f);
      break;
    case kVocalMod:
      vocal = channel[0].vocal = channel[1].vocal = x >= 0.5f;
      break;
    case kCompression:
      // Drive and makeup move in opposite directions so that more compression does not simply mean
      // more level: at 0 % they are −24 and +18 dB, at 50 % −12 and +8 dB, at 100 % 0 and −2 dB.
      drive = dbToGain(24.0f * n - 24.0f);
      makeup = dbToGain(18.0f - 20.0f * n);
      break;
    case kWet:
      mix.wet.set(x * 0.01f);
      break;
    case kLevel:
      mix.level.set(dbToGain(x));
      break;
    default:
      break;
  }
  return n;
}

// The wet part is the undriven input plus the compressed bands, halved and scaled by makeup, so
// wet already contains some direct signal before the dry level adds more. The smoothed levels
// advance once per frame and stay constant within it.
void Dolby361Effect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float o = mix.level.step();
  const float d = mix.dry.step();
  const float w = mix.wet.step();
  const float compressed = o * w * 0.5f * makeup, direct = o * d;
  const int count = outChannels >= 2 ? 2 : 1;
  AlignedBlock16 band[2][4];
  Dolby361Channel* units[2] = {&channel[0], &channel[1]};
  for (int c = 0; c < count; ++c) {
    // A single input feeds both outputs when there are more outputs than inputs.
    const float* x = in[std::min(c, inChannels - 1)].data;
    AlignedBlock16 driven;
    for (int i = 0; i < kFrameSize; ++i) driven[i] = drive * x[i];
    channel[c].split(band[c], driven.data);
  }
  dolby361BandFrame(units, band, count);
  for (int c = 0; c < count; ++c) {
    const float* x = in[std::min(c, inChannels - 1)].data;
    AlignedBlock16 b;
    channel[c].finish(b.data, band[c]);
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = (x[i] + b[i]) * compressed + x[i] * direct;
  }
}

DspEffect* createDolby361Effect() { return new Dolby361Effect(); }

Dbx180aChannel::Dbx180aChannel() { setSampleRate(44100.0f); }

void Dbx180aChannel::setSampleRate(float fs) {
  // Rates go in before the designs that follow, which depend on them.
  for (Biquad* b : {&inputHighPass, &preEmphasis, &detectorHighPass, &weighting}) b->sampleRate = fs;
  inputHighPass1.sampleRate = fs;
  inputHighPass.setHighpass(16.0f, 1.2f);
  inputHighPass1.setHighpass(16.0f);
  detectorHighPass.setHighpass(16.0f, 1.2f);
  // Pre-emphasis: a 12 dB shelf from about 380 Hz to 1.5 kHz, rolled off at 20 kHz.
  preEmphasis.setFromTwoMatched(0.42f, 1000.0f, 0.42f, 4000.0f, 0.0f, 125660.0f, 1.0f, 125660.0f);
  // Detector weighting: a falling shelf above about 1.5 kHz behind a 50 Hz high-pass.
  weighting.setFromTwoMatched(0.0396f, 400.0f, 0.0396f, 3400.0f, 1.0f, 0.0f, 1.0f, 314.15f);
  attackCoef = timeCoefficient(fs, 0.015f);
  releaseCoef = timeCoefficient(fs, 0.15f);
}

void Dbx180aChannel::reset() {
  inputHighPass.clearState();
  inputHighPass1.clearState();
  preEmphasis.clearState();
  detectorHighPass.clearState();
  weighting.clearState();
  // Envelope and gain have to be reset as a pair, since detect applies the stored gain before
  // computing a new one. The floor of −5 gives exp(2.5), about 12.18.
  envelope = kLogFloor;
  gain = kDbxRestGain;
}

void Dbx180aChannel::filterInput(float* out, const float* in) {
  inputHighPass.process(out, in);
  inputHighPass1.processInPlace(out);
  preEmphasis.processInPlace(out);
}

// One sample through the gain and the log-domain detector; the gain is the next sample's.
inline float Dbx180aChannel::detect(float x, float k) {
  // Feedback form: the detector listens to the output. If its filters passed the signal unchanged,
  // a steady level would settle at the square root of the driven input: 0.25 in gives a gain of 2
  // and 0.5 out, a 2:1 ratio.
  const float y = gain * (x * k);
  const float w = weighting.tick(detectorHighPass.tick(y));
  // The level is the natural log of the squared signal. Silence gives about −16.1 and is raised to
  // −5, so detector levels below roughly 0.08 no longer increase the gain.
  logLevel = std::max(std::log(w * w + 1e-7f), kLogFloor);
  const float diff = logLevel - envelope;
  // Rises are squared as in the band model, falls are linear. A jump of 4 moves the envelope by 16
  // times the attack coefficient, a jump of 0.5 by only a quarter of it.
  envelope += diff > 0.0f ? diff * diff * attackCoef : diff * releaseCoef;
  // Half the log of a squared level is the log of the level itself, so the gain is the reciprocal
  // of the smoothed detector level.
  gain = std::exp(-0.5f * envelope);
  return y;
}

void Dbx180aChannel::finish(float* out, float makeup) {
  // Together with the factor 4 ahead of the detector this fixes the resting gain: 4 · 12.18 · 0.08
  // is about 3.9, before drive and makeup.
  const float m = makeup * 0.08f;
  for (int i = 0; i < kFrameSize; ++i) out[i] *= m;
  flushTiny(inputHighPass);
  flushTiny(inputHighPass1);
  flushTiny(preEmphasis);
  flushTiny(detectorHighPass);
  flushTiny(weighting);
}

void Dbx180aChannel::process(float* out, const float* in, float drive, float makeup) {
  filterInput(out, in);
  const float k = 4.0f * drive;
  for (int i = 0; i < kFrameSize; ++i) out[i] = detect(out[i], k);
  finish(out, makeup);
}

// Does the work of two process calls, with the filters run in pairs and the detectors sample by
// sample. The channels keep separate envelopes, and the filter order has to match filterInput for
// mono and stereo to sound alike.
void Dbx180aChannel::processPair(Dbx180aChannel& a, float* outA, const float* inA, Dbx180aChannel& b, float* outB,
                                 const float* inB, float drive, float makeup) {
  sectionFramePair(a.inputHighPass, outA, inA, b.inputHighPass, outB, inB);
  sectionFramePair(a.inputHighPass1, outA, outA, b.inputHighPass1, outB, outB);
  sectionFramePair(a.preEmphasis, outA, outA, b.preEmphasis, outB, outB);
  const float k = 4.0f * drive;
  for (int i = 0; i < kFrameSize; ++i) {
    outA[i] = a.detect(outA[i], k);
    outB[i] = b.detect(outB[i], k);
  }
  a.finish(outA, makeup);
  b.finish(outB, makeup);
}

Dbx180aEffect::Dbx180aEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  meter.setFastRelease(1);
  setSampleRate(44100.0f, 1, 1);
}

void Dbx180aEffect::reset() {
  channel[0].reset();
  channel[1].reset();
  meter.reset();
}

void Dbx180aEffect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  channel[0].setSampleRate(fs);
  channel[1].setSampleRate(fs);
  meter.setSampleRate(fs);
  inChannels = std::max(inCount, 1);
  outChannels = outCount <= 0 ? inChannels : outCount;
}

float Dbx180aEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value, n = p.normalised;
  switch (index) {
    case kDry:
      mix.dry.set(x * 0.01f);
      break;
    case kWet:
      mix.wet.set(x * 0.01f);
      break;
    case kCompression:
      // The middle of the range is neutral: 50 % gives 0 dB for both, 0 % gives −16 dB drive with
      // +9 dB makeup, and 100 % gives +16 with −9 dB.
      drive = dbToGain(32.0f * n - 16.0f);
      makeup = dbToGain(9.0f - 18.0f * n);
      break;
    case kLevel:
      mix.level.set(dbToGain(x));
      break;
    default:
      break;
  }
  return n;
}

void Dbx180aEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int count = outChannels >= 2 ? 2 : 1;
  if (!power) {
    // Switched off: the meter falls, the signal passes (never a stale buffer).
    meter.decayFrame();
    for (int c = 0; c < count; ++c) out[c] = in[std::min(c, inChannels - 1)];
    return;
  }
  const float o = mix.level.step();
  const float d = mix.dry.step();
  const float w = mix.wet.step();
  AlignedBlock16 y[2];
  const float* x[2] = {in[0].data, in[std::min(1, inChannels - 1)].data};
  if (count == 2)
    Dbx180aChannel::processPair(channel[0], y[0].data, x[0], channel[1], y[1].data, x[1], drive, makeup);
  else
    channel[0].process(y[0].data, x[0], drive, makeup);
  for (int c = 0; c < count; ++c) {
    for (int i = 0; i < kFrameSize; ++i) y[c][i] *= o * w;
    // The meter follows the first channel's wet signal after the level and wet gains, before the
    // dry signal is added.
    if (c == 0) meter.processFrame(y[0]);
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = y[c][i] + x[c][i] * o * d;
  }
}

float Dbx180aEffect::getValue(int32_t) { return readDb(meter); }

DspEffect* createDbx180aEffect() { return new Dbx180aEffect(); }

NoiseReductionCompressorEffect::NoiseReductionCompressorEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  dolby.setSampleRate(44100.0f, 1, 1);
  dbx.setSampleRate(44100.0f, 1, 1);
  dolby.reset();
  dbx.reset();
}

void NoiseReductionCompressorEffect::reset() {
  dolby.reset();
  dbx.reset();
}

void NoiseReductionCompressorEffect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  dolby.setSampleRate(fs, inCount, outCount);
  dbx.setSampleRate(fs, inCount, outCount);
  channels = std::max(inCount, 1);
}

float NoiseReductionCompressorEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value, n = p.normalised;
  switch (index) {
    case kModel: {
      const int32_t m = choiceOf(x);
      if (m != model) {
        // The idle model is not processed, so its filters and envelopes date from its last use;
        // clearing them on selection keeps that old state out of the sound. Setting the same model
        // again changes nothing.
        model = m;
        if (model == 0)
          dolby.reset();
        else
          dbx.reset();
      }
      break;
    }
    case kDry:
      // Squaring gives finer control at the low end: a position of 50 % sends 25 % to both models.
      dolby.setParameterNormalised(0, n * n, 0);
      dbx.setParameterNormalised(0, n * n, 0);
      break;
    case kWet:
      wetPosition = n;
      // The wet share of the band model also depends on compression, from 0.3 at none to 0.9 at
      // full. With both controls at 50 % it is 0.25 · 0.6 = 0.15.
      dolby.setParameterNormalised(3, n * n * (0.6f * compression + 0.3f), 0);
      dbx.setParameterNormalised(1, n * n, 0);
      break;
    case kVocalMod:
      dolby.setParameter(1, x, 0);
      break;
    case kCompression:
      compression = n;
      dolby.setParameterNormalised(2, n, 0);
      // The same product as in the wet row, recomputed from the stored wet position, so the result
      // does not depend on which control moved last.
      dolby.setParameterNormalised(3, (0.6f * n + 0.3f) * wetPosition * wetPosition, 0);
      break;
    case kLevel:
      // Level is kept here and applied after the chosen model, whose own level row is left alone.
      level.set(dbToGain(x));
      break;
    default:
      break;
  }
  return n;
}

void NoiseReductionCompressorEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  if (!power) {
    // Run for its meter only, which falls while the power is off, whichever model is selected.
    // This relies on setPower having switched this model off too; the output is then replaced by
    // the input.
    dbx.process(out, in, 0);
    out[0] = in[0];
    if (channels > 1) out[1] = in[1];
    return;
  }
  if (model == 0)
    dolby.process(out, in, 0);
  else
    dbx.process(out, in, 0);
  const float l = level.step();
  for (int c = 0; c < (channels > 1 ? 2 : 1); ++c)
    for (int i = 0; i < kFrameSize; ++i) out[c][i] *= l;
}

float NoiseReductionCompressorEffect::getValue(int32_t) { return dbx.getValue(0); }

void NoiseReductionCompressorEffect::setPower(int32_t on) {
  DspEffect::setPower(on);
  // Passed on so that the switched-off branch of process reaches the meter decay in this model.
  // The other model needs no flag, because process returns before calling it.
  dbx.setPower(on);
}
