#pragma once
// Drives one DspEffect by host blocks of any length on plain per-channel float buffers.
// Blocks that are a multiple of 16 samples go straight through frame by frame; the first
// block of another length switches to a FIFO path (until reset) that adds one frame of
// latency.

#include <cstdint>

#include "dsp/effect.h"
#include "dsp/frame.h"

class EffectFrameWrapper {
 public:
  static constexpr int32_t kFifoLength = 24576;
  // The longest block handled in one pass; longer host blocks are cut into such pieces so
  // the FIFO can never overflow.
  static constexpr int32_t kMaxPass = kFifoLength - 32;

  explicit EffectFrameWrapper(DspEffect* effect);  // takes ownership
  ~EffectFrameWrapper();
  EffectFrameWrapper(const EffectFrameWrapper&) = delete;
  EffectFrameWrapper& operator=(const EffectFrameWrapper&) = delete;

  void reset();
  // Up to 2 main inputs and 4 outputs are served; larger counts are clamped.
  void setSampleRate(float rate, int32_t inputs, int32_t outputs);
  // Side-chain channels that follow the main inputs, up to 2.
  void setSideChainCount(int32_t count);
  int32_t latency(int32_t blockLength);
  void process(float* const* outputs, const float* const* inputs, int32_t count);

  int32_t getInfo(DspEffectInfo* info) { return effect_->getInfo(info); }
  float setParameterNormalised(int32_t i, float x, int32_t c) {
    return effect_->setParameterNormalised(i, x, c);
  }
  float setParameter(int32_t i, float v, int32_t c) { return effect_->setParameter(i, v, c); }
  void reservedA() { effect_->reservedA(); }
  void setRawData(int32_t i, const void* w, int32_t n) { effect_->setRawData(i, w, n); }
  void setSongPosition(double p) { effect_->setSongPosition(p); }
  void setTempo(float bpm) { effect_->setTempo(bpm); }
  void idle() { effect_->idle(); }
  void getDisplayData(int32_t k, int32_t i, float* d) { effect_->getDisplayData(k, i, d); }
  float getValue(int32_t which) { return effect_->getValue(which); }
  float getMeter(int32_t k, int32_t a, int32_t b, int32_t c) {
    return effect_->getMeter(k, a, b, c);
  }
  void setPower(int32_t on) { effect_->setPower(on); }
  void setMode(int32_t mode) { effect_->setMode(mode); }
  void reservedC() { effect_->reservedC(); }
  void reservedD() { effect_->reservedD(); }
  void elapse(int32_t ms) { effect_->elapse(ms); }

 private:
  void processPass(float* const* outputs, const float* const* inputs, int32_t count);
  void runFrame(const float* const* frameInputs);
  int32_t inputTotal() const { return inputCount_ + sideChainCount_; }

  DspEffect* effect_;
  int32_t inputCount_ = 2;
  int32_t outputCount_ = 2;
  int32_t sideChainCount_ = 0;
  int32_t fifoFill_ = 16;
  int32_t pendingOutput_ = 0;
  float* fifo_[4] = {};
  AlignedBlock16 blocks_[12];  // 0..3 the effect's outputs, 8..11 its inputs
  int32_t framedPath_ = 1;
};
