#pragma once
// Four first- or second-order sections run as one four-lane vector: the input enters
// lane 3 and lane k takes the previous sample's output of lane k + 1, so the stages run
// in parallel and the chain (lanes 3, 2, 1, 0 in that order) is delayed by 3 samples.

#include "dsp/biquad.h"
#include "dsp/frame.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace cascade_detail {
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes splat(float v) { return Lanes{v, v, v, v}; }
// (y[1], y[2], y[3], x): every lane takes the output of the lane above; x enters lane 3.
inline Lanes feed(Lanes y, float x) {
#if defined(__SSE__)
  // Two shuffles: (x, y1, y2, y3), then rotate down by one lane.
  const __m128 t = _mm_move_ss(reinterpret_cast<__m128>(y), _mm_set_ss(x));
  return reinterpret_cast<Lanes>(_mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1)));
#else
  return Lanes{y[1], y[2], y[3], x};
#endif
}
}  // namespace cascade_detail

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

  // Two cascades (say left and right) over their frames in one loop, so that the two
  // recursions overlap; each result is exactly that of process().
  static void processPair(OnePoleCascade4& c0, float* f0, OnePoleCascade4& c1, float* f1) noexcept;
  // c[0] over f0, and c[1] over f1 unless it is null: in one loop (processPair) for two.
  static void processChannels(OnePoleCascade4* c, float* f0, float* f1) noexcept {
    if (f1 != nullptr)
      processPair(c[0], f0, c[1], f1);
    else
      c[0].process(f0);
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

  // Two cascades over their frames in one loop, as OnePoleCascade4::processPair.
  static void processPair(BiquadCascade4& c0, float* f0, BiquadCascade4& c1, float* f1) noexcept;
  // As OnePoleCascade4::processChannels.
  static void processChannels(BiquadCascade4* c, float* f0, float* f1) noexcept {
    if (f1 != nullptr)
      processPair(c[0], f0, c[1], f1);
    else
      c[0].process(f0);
  }

  Lanes b0, b1, b2, a1, a2;
  Lanes x1, x2, y1, y2;

  // Two cascades (say left and right) over their frames in one pass, each sample then
  // through a section of its own after the cascade (a fifth band; any type with tick()).
  // The two channels' recursions overlap in one loop; each channel's result is exactly
  // that of process() followed by the section's own frame loop.
  template <class Section>
  static void processPairThen(BiquadCascade4& c0, float* f0, Section& s0, BiquadCascade4& c1, float* f1,
                              Section& s1) noexcept;
  // As processPairThen with a biquad after each cascade, each frame then scaled by its
  // gain: for each channel exactly process(), the biquad's frame loop and the scaling. The
  // two biquads run in two lanes of one vector. `wide` (cpu::hasAvx2Fma, asked once by
  // the owner) runs the same arithmetic in AVX encoding, whose three-operand forms keep
  // more of the state in registers; the result is the same.
  static void processPairThenBiquad(BiquadCascade4& c0, float* f0, Biquad& s0, float g0, BiquadCascade4& c1,
                                    float* f1, Biquad& s1, float g1, bool wide) noexcept;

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

namespace cascade_detail {
// One cascade's coefficients and state in locals, so stores to the frame cannot alias
// them; step() is one sample of BiquadCascade4::process.
struct CascadeRun {
  const Lanes c0, c1, c2, d1, d2;
  Lanes sx1, sx2, sy1, sy2;
  explicit CascadeRun(const BiquadCascade4& c) noexcept
      : c0(c.b0), c1(c.b1), c2(c.b2), d1(c.a1), d2(c.a2), sx1(c.x1), sx2(c.x2), sy1(c.y1), sy2(c.y2) {}
  float step(float x) noexcept {
    const Lanes v = feed(sy1, x);
    // The terms that do not depend on the newest output first, so the recursion through
    // y1 is one multiply and two additions long.
    const Lanes past = c1 * sx1 + c2 * sx2 + d2 * sy2;
    const Lanes y = past + (d1 * sy1 + c0 * v);
    sx2 = sx1;
    sx1 = v;
    sy2 = sy1;
    sy1 = y;
    return y[0];
  }
  void store(BiquadCascade4& c) const noexcept {
    c.x1 = sx1;
    c.x2 = sx2;
    c.y1 = sy1;
    c.y2 = sy2;
  }
};
}  // namespace cascade_detail

template <class Section>
void BiquadCascade4::processPairThen(BiquadCascade4& c0, float* f0, Section& s0, BiquadCascade4& c1, float* f1,
                                     Section& s1) noexcept {
  cascade_detail::CascadeRun r0(c0), r1(c1);
  Section t0 = s0, t1 = s1;  // locals, for the same reason
  for (int n = 0; n < kFrameSize; ++n) {
    const float y0 = r0.step(f0[n]);
    const float y1 = r1.step(f1[n]);
    f0[n] = t0.tick(y0);
    f1[n] = t1.tick(y1);
  }
  r0.store(c0);
  r1.store(c1);
  s0 = t0;
  s1 = t1;
}
