/*
 * Turns host blocks into calls of the effect on 16-sample frames. process cuts a block into
 * passes, and processPass feeds runFrame either straight from the host buffers or through the
 * per-channel FIFOs. On the FIFO path fifoFill_ and pendingOutput_ carry over between calls and
 * add up to 16 after each pass, which is the one frame of added delay. blocks_ must also survive
 * between calls, because its output frames hold the samples not yet delivered.
 */
#include "engine/effect_frame_wrapper.h"

#include <algorithm>
#include <cstring>
#include <new>

EffectFrameWrapper::EffectFrameWrapper(DspEffect* effect) : effect_(effect) {
  for (float*& f : fifo_) {
    f = static_cast<float*>(alignedAlloc(sizeof(float) * kFifoLength, 16));
    if (!f) throw std::bad_alloc();
    std::memset(f, 0, sizeof(float) * kFifoLength);
  }
  for (AlignedBlock16& b : blocks_) std::memset(b.data, 0, 16 * sizeof(float));
}

EffectFrameWrapper::~EffectFrameWrapper() {
  for (float* f : fifo_) alignedFree(f);
  delete effect_;
}

void EffectFrameWrapper::reset() {
  effect_->reset();
  framedPath_ = 1;
  // A restart also drops what the FIFO path still held, so no audio from before the reset
  // comes out after it; the FIFO starts again with one frame of silence.
  for (float* f : fifo_) std::memset(f, 0, sizeof(float) * 16);
  fifoFill_ = 16;
  pendingOutput_ = 0;
}

void EffectFrameWrapper::setSampleRate(float rate, int32_t inputs, int32_t outputs) {
  inputCount_ = std::clamp(inputs, 0, 2);
  outputCount_ = std::clamp(outputs, 0, 4);
  effect_->setSampleRate(rate, inputs, outputs);
}

void EffectFrameWrapper::setSideChainCount(int32_t count) {
  sideChainCount_ = std::clamp(count, 0, 2);
}

int32_t EffectFrameWrapper::latency(int32_t blockLength) {
  DspEffectInfo info;
  effect_->getInfo(&info);
  const bool direct = framedPath_ && blockLength % 16 == 0;
  // A block of 64 reports the effect's own latency until a block such as 50 has been processed;
  // from then on 64 also reports 16 more, because framedPath_ stays 0 until reset.
  return info.latency + (direct ? 0 : 16);
}

void EffectFrameWrapper::runFrame(const float* const* frameInputs) {
  for (int32_t c = 0; c < inputTotal(); ++c) {
    float* dst = blocks_[8 + c].data;
    std::memcpy(dst, frameInputs[c], 16 * sizeof(float));
    // The noise goes to the main inputs alone; side-chain channels reach the effect as they came.
    if (c < inputCount_)
      for (int i = 0; i < 16; ++i) dst[i] += denormalNoise.data[i];
  }
  effect_->process(&blocks_[0], &blocks_[8], sideChainCount_);
}

void EffectFrameWrapper::process(float* const* outputs, const float* const* inputs,
                                 int32_t count) {
  if (outputCount_ < 1 || count <= 0) return;
  // Without a main input the effect is not run at all, even if side-chain channels are set.
  if (inputCount_ < 1) {
    for (int32_t o = 0; o < outputCount_; ++o)
      std::memset(outputs[o], 0, sizeof(float) * static_cast<size_t>(count));
    return;
  }
  const float* in[4];
  float* out[4];
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kMaxPass);
    for (int32_t c = 0; c < inputTotal(); ++c) in[c] = inputs[c] + done;
    for (int32_t o = 0; o < outputCount_; ++o) out[o] = outputs[o] + done;
    processPass(out, in, n);
    done += n;
  }
}

void EffectFrameWrapper::processPass(float* const* outputs, const float* const* inputs,
                                     int32_t count) {
  const int32_t channels = inputTotal();
  const float* frameIn[4];
  if (pendingOutput_ == 0 && count % 16 == 0 && framedPath_) {
    for (int32_t d = 0; d < count; d += 16) {
      for (int32_t c = 0; c < channels; ++c) frameIn[c] = inputs[c] + d;
      runFrame(frameIn);
      for (int32_t o = 0; o < outputCount_; ++o)
        std::memcpy(outputs[o] + d, blocks_[o].data, 16 * sizeof(float));
    }
    return;
  }

  framedPath_ = 0;
  for (int32_t c = 0; c < channels; ++c)
    std::memcpy(fifo_[c] + fifoFill_, inputs[c], sizeof(float) * static_cast<size_t>(count));
  fifoFill_ += count;

  // The last frame still covers this whole block, so no new frame is run; its undelivered samples
  // start at 16 - pendingOutput_.
  if (count < pendingOutput_) {
    for (int32_t o = 0; o < outputCount_; ++o)
      std::memcpy(outputs[o], blocks_[o].data + 16 - pendingOutput_,
                  sizeof(float) * static_cast<size_t>(count));
    pendingOutput_ -= count;
    return;
  }
  int32_t delivered = pendingOutput_;
  for (int32_t o = 0; o < outputCount_; ++o)
    std::memcpy(outputs[o], blocks_[o].data + 16 - pendingOutput_,
                sizeof(float) * static_cast<size_t>(pendingOutput_));
  int32_t frames = 0;
  while (delivered < count) {
    for (int32_t c = 0; c < channels; ++c) frameIn[c] = fifo_[c] + 16 * frames;
    runFrame(frameIn);
    const int32_t n = std::min(16, count - delivered);
    for (int32_t o = 0; o < outputCount_; ++o)
      std::memcpy(outputs[o] + delivered, blocks_[o].data, sizeof(float) * static_cast<size_t>(n));
    delivered += 16;
    ++frames;
  }
  fifoFill_ -= 16 * frames;
  // From a fresh start, a block of 10 fills the FIFO to 26 and runs one frame, leaving 10 queued
  // and 6 pending. A block of 4 then only takes from those 6, leaving 14 queued and 2 pending.
  pendingOutput_ = delivered - count;
  for (int32_t c = 0; c < channels; ++c)
    std::memmove(fifo_[c], fifo_[c] + 16 * frames, sizeof(float) * static_cast<size_t>(fifoFill_));
}
