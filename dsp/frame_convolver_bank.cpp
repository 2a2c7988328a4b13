/*
 * Convolves one input stream with up to four impulse responses, a frame at a time, in the
 * frequency domain. Configuration cuts each impulse into frame-long partitions and sizes a ring of
 * input spectra to the longest one; loading an impulse then fills its partition spectra.
 * Processing transforms the last two input frames together, stores the result in the ring, and for
 * each output sums ring slots times partitions before one inverse transform. The ring, its
 * position and the previous frame are the state carried between calls, and the sums rely on slots
 * moving forward in time while partition indices move down.
 */
#include "dsp/frame_convolver_bank.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kN = kFrameSize;

// Zeroed storage on a 16-byte boundary, as the aligned SSE loads need. A count below 1 still asks
// for one float, so a null result is treated as failure and thrown. Release it with alignedFree.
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
inline void multiplyAdd4(__m128& re, __m128& im, __m128 xr, __m128 xi, const float* h) {
  // The loads are aligned, so h must stay a multiple of four floats from the start of a row.
  const __m128 hr = _mm_load_ps(h), hi = _mm_load_ps(h + kN);
  re = _mm_add_ps(re, _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xi, hi)));
  im = _mm_add_ps(im, _mm_add_ps(_mm_mul_ps(xr, hi), _mm_mul_ps(xi, hr)));
}
inline void multiplyAdd4(__m128& re, __m128& im, const float* x, const float* h) {
  multiplyAdd4(re, im, _mm_load_ps(x), _mm_load_ps(x + kN), h);
}
// Packed bins of two row vectors (4 bins each) into 16 floats.
inline void storePacked(float* packed, __m128 re0, __m128 im0, __m128 re1, __m128 im1) {
  // Unpacking interleaves the rows: reals a b c d and imaginaries e f g h become a e b f, then c g
  // d h.
  _mm_store_ps(packed, _mm_unpacklo_ps(re0, im0));
  _mm_store_ps(packed + 4, _mm_unpackhi_ps(re0, im0));
  _mm_store_ps(packed + 8, _mm_unpacklo_ps(re1, im1));
  _mm_store_ps(packed + 12, _mm_unpackhi_ps(re1, im1));
}
#endif

}  // namespace

FrameConvolverBank::~FrameConvolverBank() { release(); }

void FrameConvolverBank::release() {
  delete fft_;
  fft_ = nullptr;
  alignedFree(ring_);
  ring_ = nullptr;
  // Frees every slot whatever count_ says, so spectra allocated before an exception in configure
  // are reclaimed too.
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
    // Rounds up: 16 samples need one partition, 17 need (17 + 15) / 16 = 2.
    partitions_[k] = (l + kN - 1) / kN;
    if (partitions_[k] > ringSize_) ringSize_ = partitions_[k];
    spectra_[k] = allocFloats(int64_t(partitions_[k]) * kSpectrum);
  }
  // Set after the loop, so an allocation failure in it leaves zero impulses and setImpulse ignores
  // its calls.
  count_ = count;
  ring_ = allocFloats(int64_t(ringSize_) * kSpectrum);
  fft_ = new RealFft(kSpectrum);
  reset();
}

// Clears the input history but keeps the impulse spectra, so a stream can restart without loading
// them again.
void FrameConvolverBank::reset() {
  if (!ring_) return;
  std::memset(ring_, 0, sizeof(float) * static_cast<size_t>(int64_t(ringSize_) * kSpectrum));
  std::memset(previous_, 0, sizeof previous_);
  position_ = 0;
}

// Indices outside the configured count are ignored. Each partition fills the first half of the
// transform and leaves the second half zero, which confines circular wraparound to the output half
// that process discards.
void FrameConvolverBank::setImpulse(int k, const float* ir) {
  if (k < 0 || k >= count_) return;
  alignas(16) float buf[kSpectrum];
  for (int i = 0; i < partitions_[k]; ++i) {
    std::memset(buf, 0, sizeof buf);
    // The last partition may be short: a length of 40 copies 16, 16 and then 8 samples, the rest
    // staying zero.
    const int take = lengths_[k] - i * kN < kN ? lengths_[k] - i * kN : kN;
    std::memcpy(buf, ir + i * kN, sizeof(float) * static_cast<size_t>(take));
    fft_->forward(buf);
    split(spectra_[k] + int64_t(i) * kSpectrum, buf);
  }
}

void FrameConvolverBank::process(const float* in, float* const* outs) {
  if (!fft_) return;  // not configured: no outputs
  alignas(16) float buf[kSpectrum];
  // previous_ has to be read before the new frame replaces it. The input is not read again after
  // these copies, so an output may share its buffer.
  std::memcpy(buf, previous_, sizeof(float) * kN);
  std::memcpy(buf + kN, in, sizeof(float) * kN);
  std::memcpy(previous_, in, sizeof(float) * kN);
  fft_->forward(buf);
  // Advancing first makes position_ name the slot about to be written, which holds the oldest
  // spectrum once the ring is full.
  position_ = position_ + 1 == ringSize_ ? 0 : position_ + 1;
  split(ring_ + int64_t(position_) * kSpectrum, buf);

  // Pairing starts at the front and ends at the first mismatch: partition counts 3, 3, 5 pair the
  // first two, while 3, 5, 5 leave all three to the single loop.
  int k = 0;
#if defined(__SSE2__)
  // Two impulses of one partition count share each input spectrum's loads: half the
  // bins at a time, so both sets of sums stay in registers.
  for (; k + 1 < count_ && partitions_[k + 1] == partitions_[k]; k += 2) {
    alignas(16) float other[kSpectrum];
    float* packed[2] = {buf, other};
    float dc[2] = {0.0f, 0.0f}, nyquist[2] = {0.0f, 0.0f};
    // The slot of the oldest spectrum needed. With a ring of 5, position 1 and 3 partitions, 1 - 2
    // = -1 wraps to 4, and slots 4, 0, 1 meet partitions 2, 1, 0.
    const int first = position_ - (partitions_[k] - 1) < 0 ? position_ - (partitions_[k] - 1) + ringSize_
                                                            : position_ - (partitions_[k] - 1);
    for (int half = 0; half < 2; ++half) {
      const int o = 8 * half;
      __m128 ra0 = _mm_setzero_ps(), ra1 = ra0, ia0 = ra0, ia1 = ra0, rb0 = ra0, rb1 = ra0, ib0 = ra0, ib1 = ra0;
      int slot = first;
      for (int i = partitions_[k] - 1; i >= 0; --i) {
        const float* x = ring_ + int64_t(slot) * kSpectrum;
        const float* ha = spectra_[k] + int64_t(i) * kSpectrum;
        const float* hb = spectra_[k + 1] + int64_t(i) * kSpectrum;
        // DC and Nyquist are real and share bin 0, so they need plain products; they are summed in
        // the first pass alone to count once.
        if (half == 0) {
          dc[0] += x[0] * ha[0];
          nyquist[0] += x[kN] * ha[kN];
          dc[1] += x[0] * hb[0];
          nyquist[1] += x[kN] * hb[kN];
        }
        const __m128 xr0 = _mm_load_ps(x + o), xi0 = _mm_load_ps(x + kN + o);
        const __m128 xr1 = _mm_load_ps(x + o + 4), xi1 = _mm_load_ps(x + kN + o + 4);
        multiplyAdd4(ra0, ia0, xr0, xi0, ha + o);
        multiplyAdd4(ra1, ia1, xr1, xi1, ha + o + 4);
        multiplyAdd4(rb0, ib0, xr0, xi0, hb + o);
        multiplyAdd4(rb1, ib1, xr1, xi1, hb + o + 4);
        slot = slot + 1 == ringSize_ ? 0 : slot + 1;
      }
      storePacked(buf + 2 * o, ra0, ia0, ra1, ia1);
      storePacked(other + 2 * o, rb0, ib0, rb1, ib1);
    }
    for (int j = 0; j < 2; ++j) {
      // Replaces bin 0, where the vector code multiplied DC and Nyquist as if they formed one
      // complex number.
      packed[j][0] = dc[j];
      packed[j][1] = nyquist[j];
      realFft(fft_->size, -1, packed[j], fft_->bitReverseWork, fft_->table);
      // The first 16 inverse samples contain wraparound; the last 16 are the output for the
      // current frame.
      for (int n = 0; n < kN; ++n) outs[k + j][n] = packed[j][kN + n] * fft_->scale;
    }
  }
#endif
  for (; k < count_; ++k) {
    // The oldest input first, as a stage adds its partitions into its output sum.
    float dc = 0.0f, nyquist = 0.0f;
    // ringSize_ is the largest partition count, so adding it once is enough to bring a negative
    // slot back into range.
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
    storePacked(buf, r0, i0, r1, i1);
    storePacked(buf + 16, r2, i2, r3, i3);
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
