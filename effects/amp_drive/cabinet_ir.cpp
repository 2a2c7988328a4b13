#include "effects/amp_drive/cabinet_ir.h"

#include <cmath>
#include <cstring>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "effects/amp_drive/amp_taper.h"

const DspParamDesc CabinetIrEffect::kParams[] = {{kScaleChoice, 0, 2, 0, "Imp Size", nullptr},
                                                  {kScaleLinear, -20, 20, 0, "Level", "dB"}};
static_assert(dspRowCountIs(CabinetIrEffect::kParams, CabinetIrEffect::kRowCount));

namespace {
struct StageLayout {
  int stages;
  int factors[3];
};
// Per length class: stage count and partition factors after the first partition.
constexpr StageLayout kLayouts[CabinetIrEffect::kClassCount] = {
    {2, {4, 4, 0}}, {3, {4, 4, 2}}, {3, {4, 4, 4}}, {3, {4, 4, 4}}};
// The first stage's length in calls: 2 q0 partitions of one call.
constexpr int kShortCalls = 8;

float* allocFloats(int n) {
  auto* p = static_cast<float*>(alignedAlloc(sizeof(float) * static_cast<size_t>(n), 16));
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
  return p;
}
}  // namespace

CabinetIrEffect::CabinetIrEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 0, .latency = 3}),
      impulse_(allocFloats(kFramedLength)),
      work_(allocFloats(kMaxImpulse)) {}

CabinetIrEffect::~CabinetIrEffect() {
  alignedFree(impulse_);
  alignedFree(work_);
}

int CabinetIrEffect::lengthClassFor(int count) noexcept {
  for (int k = 0; k < kClassCount; ++k)
    if (count <= kClassLengths[k]) return k;
  return kClassCount - 1;
}

void CabinetIrEffect::reset() {
  for (auto& pair : conv_)
    for (auto& c : pair) c.reset();
  for (auto& c : short_) c.reset();
  for (auto& h : half_) h.reset();
}

void CabinetIrEffect::setSampleRate(float fs, int32_t, int32_t outChannels) {
  channels_ = outChannels;
  if (!(std::fabs(fs - sampleRate_) > 1.0f) || !(fs > 1.0f)) return;
  sampleRate_ = fs;
  halfRate_ = fs > 48000.0f;
  const int block = halfRate_ ? 8 : 16;
  for (int k = 0; k < kClassCount; ++k)
    for (auto& c : conv_[k]) c.configure(block, kLayouts[k].stages, kLayouts[k].factors, kClassLengths[k], block);
  // The first stage of every layout: 8 partitions of one call.
  for (auto& c : short_) c.configure(block, 1, kLayouts[0].factors, kShortCalls * block, block);
  for (auto& h : half_) h.reset();
  if (loaded()) prepareImpulse(requestedClass_.load(std::memory_order_acquire));
}

float CabinetIrEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  if (index == 1) level_ = dbToGain(p.value);
  return p.normalised;  // "Imp Size" is converted only: the impulse picks its class
}

void CabinetIrEffect::setRawData(int32_t index, const void* words, int32_t wordCount) {
  if (index != 0) return;
  const int count = (words && wordCount > 0) ? (wordCount < kMaxImpulse ? wordCount : kMaxImpulse) : 0;
  if (count == 0) {
    // No impulse: silence, as before the first one arrived.
    loaded_.store(false, std::memory_order_release);
    return;
  }
  const auto* src = static_cast<const float*>(words);
  std::memset(impulse_, 0, sizeof(float) * kFramedLength);
  for (int i = 0; i < count; ++i) impulse_[1 + i] = std::isfinite(src[i]) ? src[i] : 0.0f;
  prepareImpulse(lengthClassFor(count));
  loaded_.store(true, std::memory_order_release);
}

void CabinetIrEffect::prepareImpulse(int k) {
  if (!configured()) {
    requestedClass_.store(k, std::memory_order_release);
    return;
  }
  const float rate = halfRate_ ? sampleRate_ * 0.5f : sampleRate_;
  const float ratio = 44100.0f / rate;
  const int length = kClassLengths[k];
  // Reads stop at the end of the framed buffer: beyond the impulse only zeros come back.
  resampleImpulse(work_, length, impulse_, kFramedLength, ratio);
  // Taken at ratio times as many samples per second, the response would sound that much
  // louder: its taps are scaled back so that the cabinet's level is the same at every rate.
  if (ratio != 1.0f)
    for (int i = 0; i < length; ++i) work_[i] *= ratio;
  const int shortLength = kShortCalls * (halfRate_ ? 8 : 16);
  int last = length - 1;
  while (last >= 0 && work_[last] == 0.0f) --last;
  const bool isShort = last < shortLength;
  PartitionedConvolver* pair = isShort ? short_ : conv_[k];
  pair[0].setImpulse(work_);
  pair[1].copyImpulseFrom(pair[0]);
  // Published once the pair holds its impulse, so the audio path never runs a pair
  // with a stale one.
  requestedShort_.store(isShort, std::memory_order_release);
  requestedClass_.store(k, std::memory_order_release);
  resetRequest_.store(1, std::memory_order_release);
}

void CabinetIrEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int count = channels_ >= 2 ? 2 : channels_;
  if (!loaded() || !configured()) {
    for (int ch = 0; ch < count; ++ch) out[ch].clear();
    return;
  }
  const int k = requestedClass_.load(std::memory_order_acquire);
  const bool isShort = requestedShort_.load(std::memory_order_acquire);
  const bool renewed = resetRequest_.exchange(0, std::memory_order_acq_rel) != 0;
  PartitionedConvolver* pair = isShort ? short_ : conv_[k];
  if (k != activeClass_ || isShort != activeShort_ || renewed) {
    // A new pair or a new impulse starts from silence, at this frame boundary.
    activeClass_ = k;
    activeShort_ = isShort;
    for (int ch = 0; ch < 2; ++ch) pair[ch].reset();
    for (auto& h : half_) h.reset();
  }
  for (int ch = 0; ch < count; ++ch) {
    if (halfRate_) {
      half_[ch].process(pair[ch], out[ch].data, in[ch].data);
      // The half-band all-pass states decay toward subnormal values after the input stops.
      for (float& v : half_[ch].decimator) flushTiny(v);
    } else
      pair[ch].process(out[ch].data, in[ch].data);
    out[ch] *= level_;
  }
}

DspEffect* createCabinetIrEffect() { return new CabinetIrEffect(); }
