/*
 * Amp processing built around a clip stage whose own clipping feeds back as supply sag.
 * TweedAmpModel::process upsamples a 16-sample frame to 32 samples and runs them as two halves;
 * each half passes the sag division, the virtual preamp hook, the sag multiplication and the clip
 * stage, which returns the sag gain for the next half. Knob and mode changes arrive through
 * setParameter, which stores them and calls the matching hook. setSampleRate has to run before
 * audio, because its hooks design the filters.
 */
#include "effects/amp_drive/tweed_amp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/triode_stage.h"

// Row order has to match the Row enum, since setParameter picks its action by index range: 0 to 8
// are knobs, 9 to 13 modes and 14 the output level.
const DspParamDesc TweedAmpModel::kParams[] = {
    {kScaleLinear, 0, 10, 5, "Drive", nullptr},    {kScaleLinear, 0, 10, 5, "Bass", nullptr},
    {kScaleLinear, 0, 10, 5, "Mid", nullptr},      {kScaleLinear, 0, 10, 5, "Mid Freq", nullptr},
    {kScaleLinear, 0, 10, 5, "Treble", nullptr},   {kScaleLinear, 0, 10, 3, "Density", nullptr},
    {kScaleLinear, 0, 10, 3, "Presence", nullptr}, {kScaleLinear, 0, 10, 0, "Volume", nullptr},
    {kScaleLinear, 0, 10, 0, "Boost", nullptr},    {kScaleChoice, 0, 2, 0, "Mode1", nullptr},
    {kScaleChoice, 0, 2, 0, "Mode2", nullptr},     {kScaleChoice, 0, 2, 0, "Mode3", nullptr},
    {kScaleChoice, 0, 2, 0, "Mode4", nullptr},     {kScaleChoice, 0, 2, 0, "Mode5", nullptr},
    {kScaleLinear, -15, 15, 0, "Level", nullptr},  {kScaleLinear, -15, 15, 0, "EQ0", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ1", nullptr},    {kScaleLinear, -15, 15, 0, "EQ2", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ3", nullptr},    {kScaleLinear, -15, 15, 0, "EQ4", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ5", nullptr},    {kScaleLinear, -15, 15, 0, "EQ6", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ7", nullptr},    {kScaleLog, 0.15f, 10, 0.15f, "Speed", "Hz"}};
static_assert(dspRowCountIs(TweedAmpModel::kParams, TweedAmpModel::kRowCount));

// ---------------------------------------------------------------- clip stage

TweedClipStage::TweedClipStage() { configure(100.0f, -100.0f, 0.01f, 0.0f, 0.1f, 1.0f, 40.0f); }

void TweedClipStage::setSampleRate(float r, int32_t ch) noexcept {
  if (r > 0.0f) rate = r;
  channels = std::clamp(ch, 1, 2);
  updateFilters();
}

void TweedClipStage::reset() noexcept {
  for (OnePole& p : couplingHighpass) p.clearState();
  sagEnvelope = 0.0f;
  biasRamp.current = 0.0f;
  biasRamp.ramp.clear();
}

void TweedClipStage::configure(float a, float b, float c, float biasShift, float time, float sagValue,
                               float cornerHz) noexcept {
  shaper.configure(1, a, b, 0.7f * a, 0.7f * b);
  // Maps an input of 1.3 times the larger clip limit to c. With 58.75, -52.5 and 0.6 this is 0.6 /
  // 76.375, about 0.00786.
  levelScale = c / (1.3f * std::max(a, -b));
  biasShiftAmount = biasShift;
  sagTime = time;
  sagDepth = 1.0f - sagValue;
  corner = cornerHz;
  updateFilters();
}

void TweedClipStage::updateFilters() noexcept {
  couplingHighpass[0].sampleRate = couplingHighpass[1].sampleRate = rate;
  couplingHighpass[0].setHighpass(corner);
  couplingHighpass[1].copyCoefficients(couplingHighpass[0]);
  // The envelope moves once per 16-sample call, so rate / 16 is its clock, and 10^-2 leaves 1 % of
  // a step after 1.3 * sagTime seconds. With 0.12 s at 88200 Hz that is about 860 calls and a
  // coefficient near 0.00534.
  sagCoefficient = 1.0f - std::pow(10.0f, -2.0f / (1.3f * sagTime * rate / 16.0f));
}

namespace {
// The quadratic-knee clipper over a frame in place, returning the sum of |input -
// output| as Waveshaper::processMeasured does: the curve four samples at a time (every
// branch is a select), the sum in sample order.
float softClipMeasured(const Waveshaper& s, float* x) noexcept {
#if defined(__SSE2__)
  const __m128 uk = _mm_set1_ps(s.upperKnee), ue = _mm_set1_ps(s.upperEnd), ul = _mm_set1_ps(s.upperLevel),
               u0 = _mm_set1_ps(s.upperC0), u1 = _mm_set1_ps(s.upperC1), u2 = _mm_set1_ps(s.upperC2),
               lk = _mm_set1_ps(s.lowerKnee), le = _mm_set1_ps(s.lowerEnd), ll = _mm_set1_ps(s.lowerLevel),
               l0 = _mm_set1_ps(s.lowerC0), l1 = _mm_set1_ps(s.lowerC1), l2 = _mm_set1_ps(s.lowerC2);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  alignas(16) float d[kFrameSize];
  for (int i = 0; i < kFrameSize; i += 4) {
    // The aligned load needs x on a 16-byte boundary; the work buffers are allocated that way, and
    // the 16-float offset of the second half keeps it.
    const __m128 v = _mm_load_ps(x + i);
    const __m128 upper = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(u0, v), u1), v), u2);
    const __m128 lower = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(l0, v), l1), v), l2);
    const __m128 top = _mm_cmpge_ps(v, ue), bottom = _mm_cmple_ps(v, le);
    const __m128 hi = _mm_or_ps(_mm_and_ps(top, ul), _mm_andnot_ps(top, upper));
    const __m128 lo = _mm_or_ps(_mm_and_ps(bottom, ll), _mm_andnot_ps(bottom, lower));
    const __m128 above = _mm_cmpgt_ps(v, uk), below = _mm_cmplt_ps(v, lk);
    __m128 y = _mm_or_ps(_mm_and_ps(below, lo), _mm_andnot_ps(below, v));
    y = _mm_or_ps(_mm_and_ps(above, hi), _mm_andnot_ps(above, y));
    _mm_store_ps(d + i, _mm_and_ps(_mm_sub_ps(v, y), absMask));
    _mm_store_ps(x + i, y);
  }
  float sum = 0.0f;
  for (int i = 0; i < kFrameSize; ++i) sum += d[i];
  return sum;
#else
  return s.processMeasured(x, kFrameSize);
#endif
}
}  // namespace

float TweedClipStage::measuredShape(float* x) const noexcept {
  return shaper.type == 1 ? softClipMeasured(shaper, x) : shaper.processMeasured(x, kFrameSize);
}

float TweedClipStage::process(float* ch0, float* ch1) noexcept {
  float* data[2] = {ch0, ch1};
  if (biasShiftAmount != 0.0f) {
    // The envelope left by the previous call sets the shift, capped at 1, and the division by
    // levelScale turns it into the clipper's input units. With 0.3 and a scale of 0.00786, full
    // sag lowers the signal by about 38.2; the coupling high-pass behind the clipper takes out the
    // resulting offset.
    const AlignedBlock16& r = biasRamp.rampTo(-biasShiftAmount * std::min(sagEnvelope, 1.0f) / levelScale);
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < kFrameSize; ++i) data[c][i] += r[i];
  }
  // The channel that clips harder decides, so both share one sag gain and the stereo balance holds
  // still.
  float D = 0.0f;
  if (channels == 2 && ch1) {
    // Both coupling high-passes in one loop, their recursions overlapping.
    D = std::max(D, measuredShape(ch0));
    D = std::max(D, measuredShape(ch1));
    // Local copies let the compiler hold the filter state in registers, since writes through ch0
    // and ch1 could otherwise alias it; the state has to be stored back after the loop.
    OnePole h0 = couplingHighpass[0], h1 = couplingHighpass[1];
    for (int i = 0; i < kFrameSize; ++i) {
      ch0[i] = h0.tick(ch0[i] * levelScale);
      ch1[i] = h1.tick(ch1[i] * levelScale);
    }
    couplingHighpass[0] = h0;
    couplingHighpass[1] = h1;
    flushTiny(couplingHighpass[0]);
    flushTiny(couplingHighpass[1]);
  }
  for (int c = 0; c < (channels == 2 && ch1 ? 0 : channels); ++c) {
    float* x = data[c];
    D = std::max(D, measuredShape(x));
    for (int i = 0; i < kFrameSize; ++i) x[i] *= levelScale;
    couplingHighpass[c].processInPlace(x);
    flushTiny(couplingHighpass[c]);
  }
  // D sums the clipped-off amount over 16 samples, and levelScale brings it to output units.
  // Clipping every sample by 10 gives D = 160 and, at a scale of 0.00786, an envelope target of
  // about 0.63.
  sagEnvelope += (levelScale * 0.5f * D - sagEnvelope) * sagCoefficient;
  flushTiny(sagEnvelope);
  // Falls in a straight line from 1 without sag to 1 - sagDepth at an envelope of 1 and stays
  // there beyond. With a sag value of 0.65 the gain lies between 0.65 and 1, so the division in
  // runCore cannot meet zero.
  return sagEnvelope > 1.0f ? 1.0f - sagDepth : 1.0f - sagEnvelope * sagDepth;
}

// ---------------------------------------------------------------- framework

TweedAmpModel::TweedAmpModel() : DspTableEffect({.params = kParams, .rows = kRows, .group = 0, .latency = 3}) {
  for (float*& w : work) {
    w = static_cast<float*>(alignedAlloc(64 * sizeof(float), 16));
    if (w) std::memset(w, 0, 64 * sizeof(float));
  }
}

TweedAmpModel::~TweedAmpModel() {
  for (float* w : work) alignedFree(w);
}

void TweedAmpModel::reset() {
  sagDivide = LinearRamp16{};
  sagMultiply = LinearRamp16{};
  sagGain = 1.0f;
  for (auto& h : upHistory) h[0] = h[1] = h[2] = 0.0f;
  for (Decimator2x& d : decimators) d.reset();
  clipStage.reset();
}

void TweedAmpModel::setSampleRate(float fs, int32_t inChannels, int32_t) {
  if (fs > 0.0f) sampleRate = fs;
  channels = std::clamp(inChannels, 1, 2);
  // The clip stage works on upsampled audio, hence twice the rate. It is set before
  // configureStages, whose clip stage setup computes its filters from that rate.
  clipStage.setSampleRate(2.0f * sampleRate, channels);
  configureStages();
  onDriveChanged();
  onToneChanged();
  onVolumeChanged();
  onPresenceChanged();
  onModeChanged();
}

float TweedAmpModel::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  if (index <= 8) {
    knobs[index] = p.normalised;
    if (index == 0)
      onDriveChanged();
    else if (index <= 4)
      onToneChanged();
    else if (index <= 6)
      onPresenceChanged();
    else
      onVolumeChanged();
  } else if (index <= 13) {
    modes[index - 9] = choiceOf(p.value);
    onModeChanged();
  } else if (index == 14) {
    level.set(dbToGain(p.value));
  }
  return p.normalised;
}

// The division and multiplication cancel around a linear preamp; around a clipping one they move
// its ceiling. At a sag gain of 0.8 the input is raised by 1.25 and the output cut by 0.8, so a
// stage that limits at 1 now yields at most 0.8.
void TweedAmpModel::runCore(int offset) noexcept {
  float* x0 = work[0] + offset;
  float* x1 = channels > 1 ? work[1] + offset : nullptr;
  const AlignedBlock16& down = sagDivide.rampTo(1.0f / sagGain);
  const AlignedBlock16& up = sagMultiply.rampTo(sagGain);
  for (float* x : {x0, x1})
    if (x)
      for (int i = 0; i < kFrameSize; ++i) x[i] *= down[i];
  processPreamp(x0, x1);
  for (float* x : {x0, x1})
    if (x)
      for (int i = 0; i < kFrameSize; ++i) x[i] *= up[i];
  sagGain = clipStage.process(x0, x1);
}

void TweedAmpModel::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  if (!work[0] || !work[1]) {
    for (int c = 0; c < channels; ++c) out[c].clear();
    return;
  }
  for (int c = 0; c < channels; ++c) {
    AlignedBlock16 x;
    x = in[c] + denormalNoise;
    upsample2x(upHistory[c], work[c], x.data, kFrameSize);
  }
  // The halves must run in this order: filter states carry on from the first to the second, and
  // the second uses the sag the first produced.
  runCore(0);
  runCore(16);
  for (int c = 0; c < channels; ++c) decimators[c].filter(out[c], work[c]);
  processPost(out);
  const float g = level.step();
  for (int c = 0; c < channels; ++c) out[c] *= g;
}

// ---------------------------------------------------------------- Tweed Deluxe

void TweedDeluxeAmpEffect::reset() {
  stage1.reset();
  stage2.reset();
  for (int c = 0; c < 2; ++c) {
    for (OnePole* p : {&stage1Miller[c], &stage1Cathode[c], &stage2Cathode[c], &lowShelf[c]}) p->clearState();
    volumeToneNetwork[c].clearState();
  }
  TweedAmpModel::reset();
}

void TweedDeluxeAmpEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  const float rate2 = 2.0f * (fs > 0.0f ? fs : sampleRate);
  const int32_t n = std::clamp(inChannels, 1, 2);
  stage1.setFormat(rate2, n);
  stage2.setFormat(rate2, n);
  for (int c = 0; c < 2; ++c) {
    for (OnePole* p : {&stage1Miller[c], &stage1Cathode[c], &stage2Cathode[c], &lowShelf[c]}) p->sampleRate = rate2;
    volumeToneNetwork[c].sampleRate = rate2;
  }
  lowShelf[0].setLowShelf(200.0f, 0.7f);
  lowShelf[1].copyCoefficients(lowShelf[0]);
  // Comes last because the base calls configureStages and the change hooks, which design filters
  // from the rates set above.
  TweedAmpModel::setSampleRate(fs, inChannels, outChannels);
}

void TweedDeluxeAmpEffect::configureStages() {
  struct Stage {
    float Rk;
    OnePole* cathode;
    TubeStage* tube;
    float* gain;
    float scale;
  } stages[2] = {{1640.0f, stage1Cathode, &stage1, &stage1Gain, 0.6f}, {1500.0f, stage2Cathode, &stage2, &stage2Gain, 1.0f}};
  // Designs channel 0 and copies it to channel 1, which keeps the two identical. The first stage
  // alone has a Miller filter, and its factor of 0.6 applies to the stored gain, while the tube
  // itself gets the unscaled t.gain.
  for (Stage& s : stages) {
    TriodeStageB t;
    t.setCircuit(s.Rk, 100000.0f, 2.5e-5f, 242.0f, 800000.0f);
    t.designCathodeFilter(s.cathode[0]);
    s.cathode[1].copyCoefficients(s.cathode[0]);
    if (s.tube == &stage1) {
      t.designMillerFilter(stage1Miller[0], 100000.0f);
      stage1Miller[1].copyCoefficients(stage1Miller[0]);
    }
    *s.gain = s.scale * t.gain;
    t.applyToTubeStage(*s.tube);
    s.tube->setCircuit(0, 0, 0, 1000.0f, t.gain, 4.7e-8f, 100000.0f);
  }
  clipStage.configure(58.75f, -52.5f, 0.6f, 0.3f, 0.12f, 0.65f, 40.0f);
}

void TweedDeluxeAmpEffect::onVolumeChanged() {
  // Exponential taper from 0.01 to 0.99: a knob at 0.5 gives 0.98 * 4.477 / 29 + 0.01, about
  // 0.161. The margins keep both parts of each split of 1000000 above zero.
  auto t30 = [](double u) { return 0.98 * (std::pow(30.0, u) - 1.0) / 29.0 + 0.01; };
  const double T = knobs[2], V = knobs[7];
  const double b = 1000000.0 * (1.0 - t30(T)), c = 1000000.0 - b;
  // a runs from 0.005 to 0.985. It sets the split into d and e inside the network and is also the
  // gain applied behind it, so volume 0 still leaves a small signal.
  const double a = t30(V) - 0.005, d = 1000000.0 * a, e = 1000000.0 - d;
  const double f = 2.5e-18 * b * c * d * e, g = 1.05e-13 * b * c * e, t = 2.1e-4 * c * e, r = 5e-9 * c * d * e;
  const double o = 2.1e-5 * b * e, m = 5e-10 * b * d * e, l = 7.35e-8 * b, h = 5.67e-8 * b;
  double N2, N1, N0, D2, D1, D0;
  // The two modes have different fixed terms, so each has its own polynomials, numerator N and
  // denominator D. Tone enters through b and c, which are absent from N0 and D0, so it leaves the
  // gain at zero frequency alone.
  if (modes[0] != 0) {
    N2 = 1.75e-12 * 1e6 * c * e + 1.75e-12 * 1e6 * b * c;
    N1 = 0.0035 * 1e6 * c + 350.0 * e + 3.5e-4 * 1e6 * b;
    N0 = 7e11;
    D2 = (1.855e-12 * c * d + 7.35e-8 * (c + d) + l) * e + l * d + 1.75e-12 * b * d * e + l * c + g +
         1.855e-12 * b * c * d + f;
    D1 = 161.7 * e + 147.0 * d + 0.003871 * d * e + 147.0 * c + t + 0.00371 * c * d + r + 14.7 * b + o +
         3.71e-4 * b * d + m;
    D0 = 42000.0 * e + 2.94e10 + 742000.0 * d + e * d;
  } else {
    N2 = (1.35e-12 * b + 5e-8) * 1e6 * c;
    N1 = 0.0027 * 1e6 * c + 10000000.0 + 2.7e-4 * 1e6 * b;
    N0 = 5.4e11;
    D2 = 0.0021 * (e + d) + 5e-8 * d * e + 0.0021 * c + 5.25e-8 * c * e + 1.025e-7 * c * d + 1.25e-12 * c * d * e +
         h * e + h * d + 1.35e-12 * b * d * e + h * c + g + 1.455e-12 * b * c * d + f;
    D1 = 123.9 * e + 420000.0 + 133.9 * d + 0.00295 * d * e + 113.4 * c + t + 0.00291 * c * d + r + 11.34 * b + o +
         2.91e-4 * b * d + m;
    D0 = 42000.0 * e + 2.268e10 + 582000.0 * d + e * d;
  }
  // Scaled by D0 so single precision sees moderate numbers (the ratio is unchanged).
  const double s = 1.0 / D0;
  // Volume 0.5 with Mode1 at 0 gives N0 / D0 = 5.4e11 / 2.81e11, a zero-frequency gain of about
  // 1.92, which volumeGain then reduces to about 0.30.
  volumeToneNetwork[0].setAnalogFactored(static_cast<float>(N2 * s), static_cast<float>(N1 * s),
                                         static_cast<float>(N0 * s), static_cast<float>(D2 * s),
                                         static_cast<float>(D1 * s), 1.0f);
  volumeToneNetwork[1].copyCoefficients(volumeToneNetwork[0]);
  volumeGain.set(static_cast<float>(a));
}

void TweedDeluxeAmpEffect::processPreampStereo(float* ch0, float* ch1) noexcept {
  // Both channels sample by sample through each run of filters: the recursions overlap,
  // and each channel's arithmetic is the one the single-channel path does.
  const float g1 = stage1Gain * (modes[1] != 0 ? 1.0f : 0.5f);
  {
    OnePole m0 = stage1Miller[0], m1 = stage1Miller[1], k0 = stage1Cathode[0], k1 = stage1Cathode[1];
    for (int i = 0; i < kFrameSize; ++i) {
      ch0[i] = k0.tick(m0.tick(ch0[i])) * g1;
      ch1[i] = k1.tick(m1.tick(ch1[i])) * g1;
    }
    stage1Miller[0] = m0;
    stage1Miller[1] = m1;
    stage1Cathode[0] = k0;
    stage1Cathode[1] = k1;
  }
  stage1.process(ch0, ch1, kFrameSize);
  // One step per half frame, shared by the channels; a step for each channel would make the glide
  // run faster in stereo and split the gains.
  const float g2 = volumeGain.step() * stage2Gain;
  {
    Biquad v0 = volumeToneNetwork[0], v1 = volumeToneNetwork[1];
    OnePole k0 = stage2Cathode[0], k1 = stage2Cathode[1], s0 = lowShelf[0], s1 = lowShelf[1];
    for (int i = 0; i < kFrameSize; ++i) {
      ch0[i] = s0.tick(k0.tick(v0.tick(ch0[i]))) * g2;
      ch1[i] = s1.tick(k1.tick(v1.tick(ch1[i]))) * g2;
    }
    volumeToneNetwork[0] = v0;
    volumeToneNetwork[1] = v1;
    stage2Cathode[0] = k0;
    stage2Cathode[1] = k1;
    lowShelf[0] = s0;
    lowShelf[1] = s1;
  }
  for (int c = 0; c < 2; ++c) {
    for (OnePole* p : {&stage1Miller[c], &stage1Cathode[c], &stage2Cathode[c], &lowShelf[c]}) flushTiny(*p);
    flushTiny(volumeToneNetwork[c]);
  }
  stage2.process(ch0, ch1, kFrameSize);
}

void TweedDeluxeAmpEffect::processPreamp(float* ch0, float* ch1) {
  if (channels == 2 && ch1 && stage1.channels == 2 && stage2.channels == 2) {
    processPreampStereo(ch0, ch1);
    return;
  }
  float* data[2] = {ch0, ch1};
  // Mode2 at 0 halves the level into the first tube, about 6 dB less drive.
  const float g1 = stage1Gain * (modes[1] != 0 ? 1.0f : 0.5f);
  for (int c = 0; c < channels; ++c) {
    stage1Miller[c].processInPlace(data[c]);
    stage1Cathode[c].processInPlace(data[c]);
    for (int i = 0; i < kFrameSize; ++i) data[c][i] *= g1;
  }
  stage1.process(ch0, ch1, kFrameSize);
  const float g2 = volumeGain.step() * stage2Gain;
  for (int c = 0; c < channels; ++c) {
    volumeToneNetwork[c].processInPlace(data[c]);
    stage2Cathode[c].processInPlace(data[c]);
    lowShelf[c].processInPlace(data[c]);
    for (int i = 0; i < kFrameSize; ++i) data[c][i] *= g2;
    for (OnePole* p : {&stage1Miller[c], &stage1Cathode[c], &stage2Cathode[c], &lowShelf[c]}) flushTiny(*p);
    flushTiny(volumeToneNetwork[c]);
  }
  stage2.process(ch0, ch1, kFrameSize);
}

DspEffect* createTweedDeluxeAmpEffect() { return new TweedDeluxeAmpEffect(); }
