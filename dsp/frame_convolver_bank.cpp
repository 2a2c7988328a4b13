#include "dsp/frame_convolver_bank.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kN = kFrameSize;

float* allocFloats(int64_t n) {
  void* p = alignedAlloc(sizeof(float) * static_cast<size_t>(n > 0 ? n : 1), 16);
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, sizeof(float) * static_cast<size_t>(n > 0 ? n : 1));
  return static_cast<float*>(p);
}

// Packed spectrum (DC, Nyquist, then re/im pairs) to rows: re[0] = DC, im[0] = Nyquist.
inline void split(float* rows, const float* packed) {
  for (int k = 0; k < kN; ++k) {
    rows[k] = packed[2 * k];
    rows[kN + k] = packed[2 * k + 1];
  }
}

[[maybe_unused]] inline void join(float* packed, const float* rows) {
  for (int k = 0; k < kN; ++k) {
    packed[2 * k] = rows[k];
    packed[2 * k + 1] = rows[kN + k];
  }
}

#if defined(__SSE2__)
// Four bins of re += xr hr - xi hi, im += xr hi + xi hr; rows kN floats apart.
inline void multiplyAdd4(__m128& re, __m128& im, const float* x, const float* h) {
  const __m128 xr = _mm_load_ps(x), xi = _mm_load_ps(x + kN);
  const __m128 hr = _mm_load_ps(h), hi = _mm_load_ps(h + kN);
  re = _mm_add_ps(re, _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xi, hi)));
  im = _mm_add_ps(im, _mm_add_ps(_mm_mul_ps(xr, hi), _mm_mul_ps(xi, hr)));
}
#endif

}  // namespace

FrameConvolverBank::~FrameConvolverBank() { release(); }

void FrameConvolverBank::release() {
  delete fft_;
  fft_ = nullptr;
  alignedFree(ring_);
  ring_ = nullptr;
  for (float*& s : spectra_) {
    alignedFree(s);
    s = nullptr;
  }
  count_ = 0;
}

void FrameConvolverBank::configure(int count, const int* lengths) {
  release();
  if (count < 1) count = 1;
  if (count > kMaxImpulses) count = kMaxImpulses;
  ringSize_ = 1;
  for (int k = 0; k < count; ++k) {
    const int l = lengths[k] > 0 ? lengths[k] : 1;
    lengths_[k] = l;
    partitions_[k] = (l + kN - 1) / kN;
    if (partitions_[k] > ringSize_) ringSize_ = partitions_[k];
    spectra_[k] = allocFloats(int64_t(partitions_[k]) * kSpectrum);
  }
  count_ = count;
  ring_ = allocFloats(int64_t(ringSize_) * kSpectrum);
  fft_ = new RealFft(kSpectrum);
  reset();
}

void FrameConvolverBank::reset() {
  if (!ring_) return;
  std::memset(ring_, 0, sizeof(float) * static_cast<size_t>(int64_t(ringSize_) * kSpectrum));
  std::memset(previous_, 0, sizeof previous_);
  position_ = 0;
}

void FrameConvolverBank::setImpulse(int k, const float* ir) {
  if (k < 0 || k >= count_) return;
  alignas(16) float buf[kSpectrum];
  for (int i = 0; i < partitions_[k]; ++i) {
    std::memset(buf, 0, sizeof buf);
    const int take = lengths_[k] - i * kN < kN ? lengths_[k] - i * kN : kN;
    std::memcpy(buf, ir + i * kN, sizeof(float) * static_cast<size_t>(take));
    fft_->forward(buf);
    split(spectra_[k] + int64_t(i) * kSpectrum, buf);
  }
}

void FrameConvolverBank::process(const float* in, float* const* outs) {
  if (!fft_) return;  // not configured: no outputs
  alignas(16) float buf[kSpectrum];
  std::memcpy(buf, previous_, sizeof(float) * kN);
  std::memcpy(buf + kN, in, sizeof(float) * kN);
  std::memcpy(previous_, in, sizeof(float) * kN);
  fft_->forward(buf);
  position_ = position_ + 1 == ringSize_ ? 0 : position_ + 1;
  split(ring_ + int64_t(position_) * kSpectrum, buf);

  for (int k = 0; k < count_; ++k) {
    // The oldest input first, as a stage adds its partitions into its output sum.
    float dc = 0.0f, nyquist = 0.0f;
    int slot = position_ - (partitions_[k] - 1);
    if (slot < 0) slot += ringSize_;
#if defined(__SSE2__)
    // Named sums, so that they stay in registers through the partitions.
    __m128 r0 = _mm_setzero_ps(), r1 = r0, r2 = r0, r3 = r0, i0 = r0, i1 = r0, i2 = r0, i3 = r0;
#else
    alignas(16) float acc[kSpectrum] = {};
#endif
    for (int i = partitions_[k] - 1; i >= 0; --i) {
      const float* x = ring_ + int64_t(slot) * kSpectrum;
      const float* h = spectra_[k] + int64_t(i) * kSpectrum;
      dc += x[0] * h[0];
      nyquist += x[kN] * h[kN];
#if defined(__SSE2__)
      multiplyAdd4(r0, i0, x, h);
      multiplyAdd4(r1, i1, x + 4, h + 4);
      multiplyAdd4(r2, i2, x + 8, h + 8);
      multiplyAdd4(r3, i3, x + 12, h + 12);
#else
      for (int b = 0; b < kN; ++b) {
        acc[b] += x[b] * h[b] - x[kN + b] * h[kN + b];
        acc[kN + b] += x[b] * h[kN + b] + x[kN + b] * h[b];
      }
#endif
      slot = slot + 1 == ringSize_ ? 0 : slot + 1;
    }
#if defined(__SSE2__)
    const __m128 re[4] = {r0, r1, r2, r3}, im[4] = {i0, i1, i2, i3};
    for (int v = 0; v < 4; ++v) {
      _mm_store_ps(buf + 8 * v, _mm_unpacklo_ps(re[v], im[v]));
      _mm_store_ps(buf + 8 * v + 4, _mm_unpackhi_ps(re[v], im[v]));
    }
#else
    join(buf, acc);
#endif
    buf[0] = dc;  // bin 0 holds two reals
    buf[1] = nyquist;
    // The inverse transform, its 2/n factor applied to the half that is kept only.
    realFft(fft_->size, -1, buf, fft_->bitReverseWork, fft_->table);
    for (int j = 0; j < kN; ++j) outs[k][j] = buf[kN + j] * fft_->scale;
  }
}
