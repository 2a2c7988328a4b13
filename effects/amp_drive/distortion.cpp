/*
 * Distorts one or two channels by high-passing the input, adding a clipped, amplified copy to the
 * clean signal, then shaping the tone and setting the level. Controls are stored as positions from
 * 0 to 1, and driveLaw, toneLaw and levelLaw turn them into gains and cascade stages. A new sample
 * rate rebuilds all of these through setUpFilters and decides whether the clipper runs at twice
 * the rate. designOnePole and designBiquad serve as drawing boards: each design is copied into the
 * cascades before the next overwrites it.
 */
#include "effects/amp_drive/distortion.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_support.h"

const DspParamDesc DistortionEffect::kParams[] = {{kScaleLinear, 0, 10, 6, "Drive", nullptr},
                                                   {kScaleLinear, 0, 10, 5, "Tone", nullptr},
                                                   {kScaleLinear, 0, 10, 7, "Level", nullptr},
                                                   {kScaleChoice, 0, 1, 0, "Mode", nullptr}};
static_assert(dspRowCountIs(DistortionEffect::kParams, DistortionEffect::kRowCount));

namespace {
constexpr float kInputHighPassHz = 723.0f;
constexpr float kToneHighPassHz = 11.0f;
constexpr float kFeedbackCap2Pi = 3.2044245e-10f;  // 2 pi x 51 pF
constexpr float kOldLevelBoost = 1.2f;
// After the tone circuit: the spare section's four stages stay at unity, which is the
// cascade's own 3-sample delay and nothing else.
struct ThreeSampleDelay {
  float z[3];
  // Returns the input of three calls earlier. The values move from the oldest slot down, since the
  // reverse order would copy the new sample through all three.
  float tick(float x) noexcept {
    const float y = z[2];
    z[2] = z[1];
    z[1] = z[0];
    z[0] = x;
    return y;
  }
};

// up = shape(k clean) + clean through the sine-knee clipper, four samples at a time; a
// sample in a knee takes the curve's own sine.
void clipSineKnee(const Waveshaper& s, float* up, const float* clean, float k, int count) noexcept {
  int i = 0;
#if defined(__SSE2__)
  const __m128 kv = _mm_set1_ps(k), uk = _mm_set1_ps(s.upperKnee), ue = _mm_set1_ps(s.upperEnd),
               ul = _mm_set1_ps(s.upperLevel), lk = _mm_set1_ps(s.lowerKnee), le = _mm_set1_ps(s.lowerEnd),
               ll = _mm_set1_ps(s.lowerLevel);
  // The loads and stores need clean and up on 16-byte boundaries. The tail loop below takes what
  // is left of count, or everything where SSE2 is absent.
  for (; i + 4 <= count; i += 4) {
    const __m128 c = _mm_load_ps(clean + i);
    const __m128 x = _mm_mul_ps(kv, c);
    const __m128 above = _mm_cmpgt_ps(x, uk), below = _mm_cmplt_ps(x, lk);
    const __m128 top = _mm_cmpge_ps(x, ue), bottom = _mm_cmple_ps(x, le);
    // A lane is in a knee when it has passed the start of the curve but not reached its end. From
    // the end onwards the flat level is exact and needs no correction.
    const __m128 knee = _mm_or_ps(_mm_andnot_ps(top, above), _mm_andnot_ps(bottom, below));
    // Each lane first gets either the flat level or x itself, as if the knees did not exist; knee
    // lanes are put right afterwards.
    __m128 y = _mm_or_ps(_mm_and_ps(above, ul), _mm_andnot_ps(above, x));
    y = _mm_or_ps(_mm_and_ps(below, ll), _mm_andnot_ps(below, y));
    _mm_store_ps(up + i, _mm_add_ps(y, c));
    const int inKnee = _mm_movemask_ps(knee);
    // The mask has one bit per lane: a value of 4 means that only sample i + 2 is computed again,
    // so quiet or fully clipped groups avoid the scalar call.
    if (inKnee != 0)
      for (int j = 0; j < 4; ++j)
        if (inKnee & (1 << j)) up[i + j] = s.shape(k * clean[i + j]) + clean[i + j];
  }
#endif
  for (; i < count; ++i) up[i] = s.shape(k * clean[i]) + clean[i];
}

}  // namespace

DistortionEffect::DistortionEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 1, .furtherCount = 12}) {
  // Designs the filters at once, so the effect has usable coefficients before the engine announces
  // its rate.
  setSampleRate(44100.0f, 1, 1);
}

void DistortionEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    inputCascade[ch].reset();
    toneCascade[ch].reset();
    std::memset(spareDelay[ch], 0, sizeof(spareDelay[ch]));
    std::memset(upHistory[ch], 0, sizeof(upHistory[ch]));
    decimators[ch].reset();
  }
  designOnePole.clearState();
  designBiquad.clearState();
}

void DistortionEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // The negated comparison also turns away a NaN. The channel count is already stored by then, so
  // it changes even when the rate does not.
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  designOnePole.sampleRate = fs;
  designBiquad.sampleRate = fs;
  oversampling = fs <= kOversampleLimit;
  setUpFilters();
}

void DistortionEffect::setUpFilters() noexcept {
  // Every stage starts as a pass-through, and the laws fill in only those they use. This also
  // removes a feedback low-pass left from the other version, which driveLaw does not clear by
  // itself.
  for (int ch = 0; ch < 2; ++ch)
    for (int s = 0; s < 4; ++s) {
      inputCascade[ch].setStageIdentity(s);
      toneCascade[ch].setStageIdentity(s);
    }
  designOnePole.setHighpass(kInputHighPassHz);
  for (auto& c : inputCascade) c.setStageFirstOrder(2, designOnePole);
  clipper.configure(2, 0.5f, -0.5f, 0.25f, -0.25f);
  driveLaw();
  toneLaw();
  levelLaw();
}

void DistortionEffect::driveLaw() noexcept {
  const float n = drivePosition;
  if (!tubeScreamer()) {
    // The gain runs from 0.8335 * 10 = 8.3 at the bottom of the control to 0.8335 * 109 = 91 at
    // the top.
    driveGain.set(0.8335f * (std::pow(100.0f, n) + 9.0f));
    return;  // the feedback low-pass of the other version stays until the next rate change
  }
  // r is the feedback resistance in ohms, from 56000 at n = 0 to 546000 at n = 1, so the gain over
  // 4700 ohms goes from 11.9 to 116. The same r sets the low-pass corner, which falls from about
  // 55.7 kHz to 5.7 kHz: more drive also means darker sound.
  const float r = 51000.0f + 500000.0f * ((std::pow(15.0f, n) - 1.0f) / 14.0f * 0.98f + 0.01f);
  driveGain.set(r / 4700.0f);
  designOnePole.setLowpassMatched(1.0f / (r * kFeedbackCap2Pi));
  for (auto& c : inputCascade) c.setStageFirstOrder(3, designOnePole);
}

void DistortionEffect::toneLaw() noexcept {
  // The small exponent moves most of the travel towards 1: a position of 0.5 already gives a =
  // 0.895. The term a - a2 vanishes at both ends of the control, leaving the fourth coefficient at
  // 1.0648e-4 there.
  const float a = std::pow(tonePosition, 0.16f);
  const float a2 = a * a;
  designBiquad.setAnalog(0.0f, 46.2f * a + 0.484f - 44.0f * a2, 10000.0f, (a - a2) * 0.00968f + 1.0648e-4f,
                         46.2f * a + 4.9324f - 48.4f * a2, 11000.0f);
  for (auto& c : toneCascade) c.setStage(0, designBiquad);
  designOnePole.setHighpass(kToneHighPassHz);
  for (auto& c : toneCascade) c.setStageFirstOrder(2, designOnePole);
}

void DistortionEffect::levelLaw() noexcept {
  // The range is 30 dB: position 1 gives a gain of 1 and position 0 gives 0.032, so the lowest
  // setting is quiet but not silent.
  float g = std::pow(10.0f, 1.5f * (levelPosition - 1.0f));
  if (!tubeScreamer()) g *= kOldLevelBoost;
  level.set(g);
}

int32_t DistortionEffect::getInfo(DspEffectInfo* info) {
  // Measured: three cascades of 3 samples each, and the 2x clipper path adds 2.76 more
  // (1 from the upsampler, the rest the decimator's in-band group delay).
  // The latency follows the oversampling; the descriptor itself is left alone, since
  // the engine may ask from another thread.
  DspDescriptor d = descriptor;
  // At twice the rate the sum is 9 + 2.76 = 11.76 samples, reported as the nearest whole number.
  d.latency = oversampling ? 12 : 9;
  return dspFillInfo(info, d);
}

float DistortionEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  float n = normalised;
  // A NaN would slip through the limits below, as both comparisons are false for it, and then
  // spread into gains and coefficients.
  if (std::isnan(n)) n = 0.0f;
  n = n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
  const float native = DspParamDesc::toNative(kParams[index], n);
  if (convertOnly) return native;
  switch (index) {
    case kDrive:
      drivePosition = n;
      driveLaw();
      break;
    case kTone:
      tonePosition = n;
      toneLaw();
      break;
    case kLevel:
      levelPosition = n;
      levelLaw();
      break;
    case kMode:
      // driveLaw and levelLaw branch on the version, so their results must be renewed although
      // their own positions have not moved.
      modePosition = n;
      driveLaw();
      toneLaw();
      levelLaw();
      break;
    default: break;
  }
  return native;
}

float DistortionEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid) return 0.0f;
  // Goes through the normalised setter so that positions are stored and laws run in one place. The
  // two return opposite forms: this one the normalised value, the other the native one.
  if (!convertOnly) setParameterNormalised(index, p.normalised, 0);
  return p.normalised;
}

void DistortionEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Stepped once per frame and shared by both channels; stepping inside the channel loop would
  // make stereo smoothing run twice as fast.
  const float g = driveGain.step();
  const float lv = level.step();
  const int count = channels >= 2 ? 2 : 1;
  // Both channels' cascades run in one loop, their recursions overlapping.
  for (int ch = 0; ch < count; ++ch) std::memcpy(out[ch].data, in[ch].data, sizeof(float) * kFrameSize);
  amp::processCascades(inputCascade, out, count);
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    if (!oversampling) {
      for (int i = 0; i < kFrameSize; ++i) y[i] = clipper.shape(g * y[i]) + y[i];
    } else {
      // Both versions add the clean share without the drive gain, as at the base rate:
      // the Old version is a driven clipper, not a clean boost below 48 kHz only.
      upsample2x(upHistory[ch], clean, y, kFrameSize);
      // clipSineKnee reproduces only curve type 2, the one set in setUpFilters; other types take
      // the general shape call. Both work on twice the frame length, and the decimator brings the
      // result back to one frame in y.
      if (clipper.type == 2)
        clipSineKnee(clipper, up, clean, g, 2 * kFrameSize);
      else
        for (int i = 0; i < 2 * kFrameSize; ++i) up[i] = clipper.shape(g * clean[i]) + clean[i];
      decimators[ch].filter(y, up);
    }
  }
  // The delays run on local copies, which must be written back after the tone stage, or the next
  // frame would begin with old samples.
  ThreeSampleDelay spare[2];
  for (int ch = 0; ch < count; ++ch)
    for (int j = 0; j < 3; ++j) spare[ch].z[j] = spareDelay[ch][j];
  if (count == 2)
    BiquadCascade4::processPairThen(toneCascade[0], out[0].data, spare[0], toneCascade[1], out[1].data, spare[1]);
  else {
    // The mono path shows the order for each channel: the whole tone cascade first, then the
    // delay.
    toneCascade[0].process(out[0].data);
    for (int i = 0; i < kFrameSize; ++i) out[0].data[i] = spare[0].tick(out[0].data[i]);
  }
  for (int ch = 0; ch < count; ++ch) {
    for (int j = 0; j < 3; ++j) spareDelay[ch][j] = spare[ch].z[j];
    out[ch] *= lv;
    flushTiny(inputCascade[ch]);
    flushTiny(toneCascade[ch]);
  }
}

DspEffect* createDistortionEffect() { return new DistortionEffect(); }
