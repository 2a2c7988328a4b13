#include "dsp/convolver_ir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "dsp/oversampler.h"
#include "dsp/resampler.h"

namespace {

struct LayoutRow {
  int length;  // impulse lengths up to this one use the row
  int stages;
  int q[3];
};

// IrConvolver: the layout of each impulse length it accepts.
constexpr LayoutRow kIrLayouts[] = {{512, 2, {2, 2, 0}},
                                    {1024, 2, {4, 2, 0}},
                                    {2048, 2, {4, 4, 0}},
                                    {4096, 3, {4, 4, 2}},
                                    {8192, 3, {4, 4, 4}}};

// LongIrConvolver: by the (resampled) length.
constexpr LayoutRow kLongLayouts[] = {{1536, 2, {4, 2, 0}},         {12288, 2, {8, 8, 0}},
                                      {24576, 2, {16, 8, 0}},       {98304, 3, {8, 8, 8}},
                                      {196608, 3, {8, 16, 8}},      {393216, 3, {16, 16, 8}},
                                      {LongIrConvolver::kMaxLength, 4, {8, 16, 8}}};

const LayoutRow& longLayoutFor(int length) {
  for (const auto& row : kLongLayouts)
    if (length <= row.length) return row;
  return kLongLayouts[std::size(kLongLayouts) - 1];
}

float* allocFloats(int n) {
  void* p = alignedAlloc(sizeof(float) * n, 16);
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, sizeof(float) * n);
  return static_cast<float*>(p);
}

}  // namespace

void resampleImpulse(float* dst, int count, const float* src, int srcLength, float ratio) {
  Resampler r;
  r.setRatio(ratio);
  const float* p = src;
  int64_t left = srcLength;
  int done = 0;
  while (done < count) {
    const int k = std::min(kFrameSize, count - done);
    // Each call reads up to consumed + 3: stop (zeros follow) where the source ends.
    if (int64_t(r.computeConsumed(k)) + 4 > left) break;
    r.process(dst + done, p, k);
    p += r.consumed;
    left -= r.consumed;
    done += k;
  }
  if (done < count) std::memset(dst + done, 0, sizeof(float) * (count - done));
}

// ---------------------------------------------------------------- HalfRatePath

void HalfRatePath::reset() {
  std::memset(upHistory, 0, sizeof(upHistory));
  clearHistory3(decimator);
}

void HalfRatePath::process(PartitionedConvolver& conv, float* out, const float* in) {
  alignas(16) float low[16], wet[16];  // 16: an unconfigured convolver clears a whole frame
  halfbandDecimate5(decimator, low, in, 8);
  conv.process(wet, low);
  upsample2x(upHistory, out, wet, 8);
}

// ---------------------------------------------------------------- IrConvolver

IrConvolver::IrConvolver()
    : fade_(allocFloats(kMaxLength / 4)), raw_(allocFloats(kRawLength)), work_(allocFloats(kMaxLength)) {
  setSampleRate(44100.0f);
}

IrConvolver::~IrConvolver() {
  alignedFree(fade_);
  alignedFree(raw_);
  alignedFree(work_);
}

void IrConvolver::setSampleRate(float fs) {
  if (!(std::fabs(fs - sampleRate_) > 1.0f)) return;
  sampleRate_ = fs;
  halfRate_ = fs > 48000.0f;
  const int c = halfRate_ ? 8 : 16;
  for (const auto& row : kIrLayouts)
    if (row.length == length_) conv_.configure(c, row.stages, row.q, length_, c);
  rebuildImpulse();
}

float IrConvolver::readRatio() const {
  const float rate = halfRate_ ? sampleRate_ * 0.5f : sampleRate_;
  return rate > 0.0f ? stretch_ * 44100.0f / rate : 1.0f;
}

void IrConvolver::setImpulse(const float* samples, int count, float stretch, int length) {
  stretch_ = stretch;
  const int l = std::max(0, std::min(length, kMaxLength));
  if (l != length_) {
    length_ = l;
    const int q = l / 4;
    for (int i = 0; i < q; ++i)
      fade_[i] = (std::cos(static_cast<float>(i) * 3.1415f / static_cast<float>(q)) + 1.0f) / 2.0f;
    const float rate = sampleRate_;
    sampleRate_ = 1.0f;  // forces the layout for the new length
    std::memset(raw_, 0, sizeof(float) * kRawLength);
    setSampleRate(rate);
  }
  const int n = std::max(0, std::min(count, kRawLength - 2));
  std::memset(raw_, 0, sizeof(float) * kRawLength);
  if (samples && n > 0) std::memcpy(raw_ + 2, samples, sizeof(float) * n);
  rebuildImpulse();
}

void IrConvolver::rebuildImpulse() {
  if (length_ <= 0 || conv_.stageCount() == 0) return;
  std::memset(work_, 0, sizeof(float) * kMaxLength);
  resampleImpulse(work_, length_, raw_, kRawLength, readRatio());
  const int q = length_ / 4, from = 3 * length_ / 4;
  for (int i = 0; i < q; ++i) work_[from + i] *= fade_[i];
  conv_.setImpulse(work_);
}

void IrConvolver::reset() {
  conv_.reset();
  half_.reset();
}

void IrConvolver::process(float* out, const float* in) {
  if (halfRate_)
    half_.process(conv_, out, in);
  else
    conv_.process(out, in);
}

// ---------------------------------------------------------------- LongIrConvolver

void LongIrConvolver::setImpulse(float engineRate, float impulseRate, const float* ir, int count) {
  rateDivider_ = engineRate > 48000.0f ? 2 : 1;
  const int c = rateDivider_ == 2 ? 8 : 16;
  const float rate = engineRate / static_cast<float>(rateDivider_);
  count = std::max(0, std::min(count, kMaxLength));
  std::vector<float> resampled;
  const float* use = ir;
  int length = count;
  if (impulseRate > 0.0f && rate > 0.0f && std::fabs(rate - impulseRate) > 1.0f) {
    const double scaled = double(count) * rate / impulseRate;
    length = static_cast<int>(std::min<double>(scaled, kMaxLength));
    std::vector<float> framed(static_cast<size_t>(count) + 4, 0.0f);
    if (count > 0) std::memcpy(framed.data() + 1, ir, sizeof(float) * count);
    resampled.assign(std::max(length, 1), 0.0f);
    resampleImpulse(resampled.data(), length, framed.data(), count + 4, impulseRate / rate);
    use = resampled.data();
  }
  if (length < 1) {
    static const float kSilence[1] = {0.0f};
    use = kSilence;
    length = 1;
  }
  const LayoutRow& row = longLayoutFor(length);
  conv_.configure(c, row.stages, row.q, length, c);
  conv_.setImpulse(use);
}

void LongIrConvolver::reset() {
  conv_.reset();
  half_.reset();
}

void LongIrConvolver::process(float* out, const float* in) {
  if (rateDivider_ == 2)
    half_.process(conv_, out, in);
  else
    conv_.process(out, in);
}

// ---------------------------------------------------------------- FrameConvolver

FrameConvolver::FrameConvolver() = default;

FrameConvolver::~FrameConvolver() { releaseAll(); }

void FrameConvolver::setSampleRate(float fs, int channels) {
  sampleRate_ = fs;
  channels_ = channels;
  setCrossfadeTime(crossfadeTime_);
}

void FrameConvolver::setCrossfadeTime(float seconds) {
  crossfadeTime_ = seconds;
  const float frames = sampleRate_ * seconds;
  crossfadeStep_.store(frames > 16.0f ? 16.0f / frames : 1.0f, std::memory_order_relaxed);
}

void FrameConvolver::collectRetired() {
  uint32_t r = retiredRead_.load(std::memory_order_relaxed);
  const uint32_t w = retiredWrite_.load(std::memory_order_acquire);
  for (; r != w; ++r) {
    delete retired_[r % kRetiredSize];
    retired_[r % kRetiredSize] = nullptr;
  }
  retiredRead_.store(r, std::memory_order_release);
}

bool FrameConvolver::setImpulse(const float* const* channelIr, int count, float impulseRate, bool immediate) {
  collectRetired();
  static const float kSilence[16] = {};
  const float* ir0 = channelIr ? channelIr[0] : nullptr;
  const float* ir1 = channelIr && channels_ > 1 && channelIr[1] ? channelIr[1] : ir0;
  if (count < 16 || !ir0) {
    ir0 = ir1 = kSilence;  // too short to be an impulse: silence
    count = 16;
  }
  clearRequest_.store(0, std::memory_order_release);
  const uint32_t w = commandWrite_.load(std::memory_order_relaxed);
  if (w - commandRead_.load(std::memory_order_acquire) >= kQueueSize) return false;
  Pair* pair = new Pair;
  pair->ch[0].setImpulse(sampleRate_, impulseRate, ir0, count);
  pair->ch[1].setImpulse(sampleRate_, impulseRate, ir1, count);
  pair->ch[0].reset();
  pair->ch[1].reset();
  commands_[w % kQueueSize] = {pair, immediate};
  commandWrite_.store(w + 1, std::memory_order_release);
  collectRetired();
  return true;
}

void FrameConvolver::retire(Pair*& p) {
  if (!p) return;
  const uint32_t w = retiredWrite_.load(std::memory_order_relaxed);
  // The ring is larger than all pairs that can be alive between two collections.
  retired_[w % kRetiredSize] = p;
  retiredWrite_.store(w + 1, std::memory_order_release);
  p = nullptr;
}

void FrameConvolver::retireHeld() {
  retire(current_);
  retire(next_);
  retire(queued_);
}

void FrameConvolver::applyCommand(const Command& c) {
  if (c.immediate || state_ < 0) {
    retireHeld();
    current_ = c.pair;
    state_ = 0;
  } else if (state_ == 0) {
    next_ = c.pair;
    crossfadePosition_ = 0.0f;
    state_ = 1;
  } else {
    retire(queued_);
    queued_ = c.pair;
  }
}

void FrameConvolver::process(AlignedBlock16* out, const AlignedBlock16* in) {
  if (clearRequest_.exchange(0, std::memory_order_acq_rel)) {
    retireHeld();
    state_ = -1;
  }
  const uint32_t w = commandWrite_.load(std::memory_order_acquire);
  uint32_t r = commandRead_.load(std::memory_order_relaxed);
  for (; r != w; ++r) applyCommand(commands_[r % kQueueSize]);
  commandRead_.store(r, std::memory_order_release);
  if (resetRequest_.exchange(0, std::memory_order_acq_rel)) {
    for (Pair* p : {current_, next_, queued_})
      if (p) p->ch[0].reset(), p->ch[1].reset();
  }

  const int channels = channels_ > 1 ? 2 : 1;
  if (state_ < 0) {
    for (int ch = 0; ch < channels; ++ch) out[ch].copyFrom(in[ch]);
    return;
  }
  if (state_ == 0) {
    for (int ch = 0; ch < channels; ++ch) current_->ch[ch].process(out[ch].data, in[ch].data);
    return;
  }
  const float pos = crossfadePosition_;
  for (int ch = 0; ch < channels; ++ch) {
    next_->ch[ch].process(scratch_.data, in[ch].data);
    current_->ch[ch].process(out[ch].data, in[ch].data);
    for (int i = 0; i < kFrameSize; ++i) out[ch][i] = out[ch][i] * (1.0f - pos) + scratch_[i] * pos;
  }
  crossfadePosition_ = pos + crossfadeStep_.load(std::memory_order_relaxed);
  if (crossfadePosition_ >= 1.0f) {
    crossfadePosition_ = 0.0f;
    retire(current_);
    current_ = next_;
    next_ = queued_;
    queued_ = nullptr;
    state_ = next_ ? 1 : 0;
  }
}

void FrameConvolver::releaseAll() {
  collectRetired();
  uint32_t r = commandRead_.load(std::memory_order_relaxed);
  const uint32_t w = commandWrite_.load(std::memory_order_acquire);
  for (; r != w; ++r) delete commands_[r % kQueueSize].pair;
  commandRead_.store(r, std::memory_order_release);
  retireHeld();
  collectRetired();
  state_ = -1;
}
