/*
 * Adds gated reverb to each frame: a mono sum is delayed, low-passed and convolved with a
 * shortened, faded copy of a stored impulse, then the dry signal is mixed in. Predelay and tone
 * changes reach process through an atomic target and a flag, and process applies them at the start
 * of a frame. A Decay change goes to the worker, which rebuilds the impulse; the worker's lock
 * keeps that build apart from the one setSampleRate runs directly.
 */
#include "effects/mod_space/nonlinear_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/mod_space/gated_ir_data.h"
#include "effects/mod_space/rmx_tone.h"

const DspParamDesc AmsRmx16NonlinEffect::kParams[] = {
    {kScaleLinearOff, -40, 0, -40, "Dry", "dB"}, {kScaleLinearOff, -40, 0, -12, "Wet", "dB"},
    {kScaleLinear, 0, 9, 5, "Decay", nullptr},   {kScaleLinear, 0, 0.1f, 0, "Predelay", "sec"},
    {kScaleLinear, -9, 0, 0, "High", nullptr},   {kScaleLinear, -15, 15, 0, "Level", "dB"},
};
static_assert(dspRowCountIs(AmsRmx16NonlinEffect::kParams, AmsRmx16NonlinEffect::kRowCount));

// Keeps 40 % of the stored impulse at position 0, 70 % at 0.5 and all of it at 1. The clamp holds
// the result within the stored length, which is also the size of the work buffers.
int32_t nonlinearImpulseLength(float decayPos) noexcept {
  const float a = 0.6f * std::clamp(decayPos, 0.0f, 1.0f) + 0.4f;
  return static_cast<int32_t>(kGatedIrLength * a);
}

// Squaring the same factor puts the fade start at or before the kept length: 16 % against 40 % at
// position 0, 49 % against 70 % at 0.5. At 1 the two meet and there is no fade.
int32_t nonlinearFadeStart(float decayPos) noexcept {
  const float a = 0.6f * std::clamp(decayPos, 0.0f, 1.0f) + 0.4f;
  return static_cast<int32_t>(kGatedIrLength * a * a);
}

AmsRmx16NonlinEffect::AmsRmx16NonlinEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 4, .stereoCapable = 1, .weightAdd = 0x20000}),
      worker([this] { buildImpulse(); }) {
  predelay.feedback = 0.0f;
  convolver.setSharedInput(true);  // both channels convolve the one mono sum
  for (float*& w : work_) {
    w = static_cast<float*>(alignedAlloc(sizeof(float) * kGatedIrLength, 16));
    if (!w) throw std::bad_alloc();
  }
  setSampleRate(44100.0f, 1, 1);
  reset();
}

AmsRmx16NonlinEffect::~AmsRmx16NonlinEffect() {
  // Stop the worker first, since a running build writes the work buffers and uses the convolver.
  worker.stop();
  convolver.releaseAll();
  for (float* w : work_) alignedFree(w);
}

void AmsRmx16NonlinEffect::buildImpulse() {
  const float pos = decayPos.load(std::memory_order_acquire);
  const int32_t length = nonlinearImpulseLength(pos);
  const int32_t start = nonlinearFadeStart(pos);
  const int32_t fadeLength = length - start;
  const int channels = outputChannels > 1 ? 2 : 1;
  for (int ch = 0; ch < channels; ++ch) {
    std::memcpy(work_[ch], kGatedIr[ch], sizeof(float) * static_cast<size_t>(start));
    // A raised cosine runs from 1 at j = 0 through 0.5 halfway towards 0 at the end. With a fade
    // length of 0 the loop does not run, so nothing is divided by zero.
    for (int32_t j = 0; j < fadeLength; ++j)
      work_[ch][start + j] = kGatedIr[ch][start + j] * (std::cos(3.1415f * j / fadeLength) + 1.0f) * 0.5f;
  }
  const float* irs[2] = {work_[0], channels > 1 ? work_[1] : work_[0]};
  // Outright until a frame is heard after a reset (nothing to fade from), else by crossfade.
  convolver.setImpulse(irs, length, 44100.0f, FrameConvolver::Switch::kImmediateUnlessHeard);
}

float AmsRmx16NonlinEffect::toneCornerHz() const noexcept { return rmxToneCornerHz(high); }

void AmsRmx16NonlinEffect::setTone() noexcept {
  const float w = 6.283f * toneCornerHz();
  tone.setAnalogMatched(0.0f, w, 1.0f, w);
}

// Clamps in double before the integer cast so a large product cannot overflow it, then adds the
// 16-sample floor and stays inside the line. At 44100 Hz, 0.1 s gives 4410 + 16 = 4426 samples.
void AmsRmx16NonlinEffect::setPredelay() noexcept {
  const double n = std::clamp(static_cast<double>(predelaySeconds) * sampleRate, 0.0, 1e7);
  const int32_t samples = std::min(static_cast<int32_t>(n) + 16, kPredelayLine - 1);
  predelayTarget.store(samples, std::memory_order_relaxed);
}

void AmsRmx16NonlinEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  std::lock_guard<std::mutex> guard(worker.lock());
  if (fs > 0.0f) sampleRate = fs;
  inputChannels = inChannels;
  outputChannels = outChannels <= 0 ? inChannels : outChannels;
  convolver.setSampleRate(sampleRate, outputChannels > 1 ? 2 : 1);
  tone.sampleRate = sampleRate;
  setTone();
  worker.coverPending();
  buildImpulse();
  setPredelay();
  predelay.setDelay(predelayTarget.load(std::memory_order_relaxed));
}

void AmsRmx16NonlinEffect::reset() {
  convolver.reset();
  tone.clearState();
  predelay.clear();
}

float AmsRmx16NonlinEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    case kDry: dryGain.set(std::pow(10.0f, 0.05f * v)); break;
    case kWet: wetGain.set(0.12f * std::pow(10.0f, 0.05f * v)); break;
    case kDecay:
      decayPos.store(p, std::memory_order_release);
      worker.request();
      break;
    case kPredelay:
      predelaySeconds = v;
      setPredelay();
      break;
    case kHigh:
      high = v;
      // high is written first; this release store pairs with the exchange in process, which then
      // designs the tone from the new value.
      toneChanged.store(true, std::memory_order_release);
      break;
    case kLevel: levelGain.set(std::pow(10.0f, 0.05f * v)); break;
    default: break;
  }
  return p;
}

void AmsRmx16NonlinEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  if (toneChanged.exchange(false, std::memory_order_acq_rel)) setTone();
  const int32_t d = predelayTarget.load(std::memory_order_relaxed);
  if (d != predelay.delay) predelay.setDelay(d);
  const float lv = levelGain.step();
  AlignedBlock16& t = wetIn[1];
  if (inputChannels > 1) {
    for (int i = 0; i < kFrameSize; ++i) t[i] = (in[0][i] + in[1][i]) * 0.5f;
  } else {
    t = in[0];
  }
  predelay.readTap(wetIn[0], t);
  frameAccumulate(wetIn[0].data, denormalNoise.data);  // before the recursive filters
  tone.processInPlace(wetIn[0].data);
  wetIn[1] = wetIn[0];
  convolver.process(out, wetIn);
  const float w = wetGain.step();
  const bool stereo = outputChannels > 1;
  frameScaleInPlace(out[0].data, lv * w);
  if (stereo) frameScaleInPlace(out[1].data, lv * w);
  const float dr = dryGain.step();
  // The dry signal is added after the convolver has written out, so in has to be a separate frame.
  frameAccumulateScaled(out[0].data, in[0].data, lv * dr);
  if (stereo) frameAccumulateScaled(out[1].data, in[inputChannels > 1 ? 1 : 0].data, lv * dr);
}

DspEffect* createNonlinearReverbEffect() { return dspCreateOrNull<AmsRmx16NonlinEffect>(); }
