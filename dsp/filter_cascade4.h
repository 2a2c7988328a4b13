#pragma once
// Four first- or second-order sections run as one four-lane vector: the input enters
// lane 3 and lane k takes the previous sample's output of lane k + 1, so the stages run
// in parallel and the chain (lanes 3, 2, 1, 0 in that order) is delayed by 3 samples.

#include "dsp/biquad.h"
#include "dsp/frame.h"

namespace cascade_detail {
typedef float Lanes __attribute__((vector_size(16)));
}

class OnePoleCascade4 {
 public:
  using Lanes = cascade_detail::Lanes;

  OnePoleCascade4() noexcept;
  virtual void setStage(int i, const OnePole& coefficients) noexcept;
  virtual ~OnePoleCascade4() = default;

  void reset() noexcept;
  void process(float* frame) noexcept;
  AlignedBlock16& process(AlignedBlock16& frame) noexcept {
    process(frame.data);
    return frame;
  }

  Lanes b0, b1, a1;
  Lanes stageIn, stageOut;
};

class BiquadCascade4 {
 public:
  using Lanes = cascade_detail::Lanes;

  BiquadCascade4() noexcept;
  virtual void setStageFirstOrder(int i, const OnePole& coefficients) noexcept;
  virtual void setStage(int i, const Biquad& coefficients) noexcept;
  virtual ~BiquadCascade4() = default;

  void reset() noexcept;
  void setStageIdentity(int i) noexcept { load(i, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f); }
  void setStageZero(int i) noexcept { load(i, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f); }
  void setStageInverted(int i) noexcept { load(i, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f); }
  void process(float* frame) noexcept;
  AlignedBlock16& process(AlignedBlock16& frame) noexcept {
    process(frame.data);
    return frame;
  }

  Lanes b0, b1, b2, a1, a2;
  Lanes x1, x2, y1, y2;

 private:
  void load(int i, float c0, float c1, float c2, float d1, float d2) noexcept;
};

// Direct-form FIR with a raised-cosine tapered window for coefficient crossfades.
class WindowedFir {
 public:
  WindowedFir();
  ~WindowedFir();
  WindowedFir(const WindowedFir&) = delete;
  WindowedFir& operator=(const WindowedFir&) = delete;

  // Stores src reversed; a new length reallocates (not on the audio thread). A length
  // below 1 or a failed allocation keeps the previous filter.
  void setCoefficients(int length, const float* src);
  void clear() noexcept;
  void process(float* out, const float* in) noexcept;
  // Coefficients in natural order.
  void processWith(float* out, const float* in, const float* coefs) noexcept;
  // Coefficients (stored, reversed order) moving from old to new across the frame,
  // weighted by the window.
  void processCrossfade(float* out, const float* in, const float* oldCoefs, const float* newCoefs) noexcept;
  AlignedBlock16& process(AlignedBlock16& out, const AlignedBlock16& in) noexcept {
    process(out.data, in.data);
    return out;
  }

  float* history = nullptr;       // length + 16
  float* coefficients = nullptr;  // length, reversed
  float* window = nullptr;        // length
  int length = 16;

 private:
  void buildWindow() noexcept;
  template <typename Coef>
  void run(float* out, const float* in, Coef coef) noexcept;
};
