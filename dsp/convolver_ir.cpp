#include "dsp/convolver_ir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "dsp/oversampler.h"
#include "dsp/resampler.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

struct LayoutRow {
  int length;  // impulse lengths up to this one use the row
  int stages;
  int q[3];
};

// IrConvolver: the impulse lengths it accepts.
constexpr int kIrLengths[] = {512, 1024, 2048, 4096, 8192};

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
  down(low, in);
  conv.process(wet, low);
  up(out, wet);
}

void HalfRatePath::down(float* low, const float* in) { halfbandDecimate5(decimator, low, in, 8); }

void HalfRatePath::up(float* out, const float* wet) { upsample2x(upHistory, out, wet, 8); }

// ---------------------------------------------------------------- PairConvolver

namespace {

// Four floats, SSE2 where present; otherwise the same arithmetic lane by lane.
#if defined(__SSE2__)
struct F4 {
  __m128 v;
  static F4 load(const float* p) { return {_mm_load_ps(p)}; }
  static F4 zero() { return {_mm_setzero_ps()}; }
  void store(float* p) const { _mm_store_ps(p, v); }
  F4 operator+(F4 o) const { return {_mm_add_ps(v, o.v)}; }
  F4 operator-(F4 o) const { return {_mm_sub_ps(v, o.v)}; }
  F4 operator*(F4 o) const { return {_mm_mul_ps(v, o.v)}; }
  F4 operator-() const { return {_mm_sub_ps(_mm_setzero_ps(), v)}; }
};
inline void transpose(F4& a, F4& b, F4& c, F4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }
#else
struct F4 {
  float v[4];
  static F4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
  static F4 zero() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
  void store(float* p) const {
    for (int i = 0; i < 4; ++i) p[i] = v[i];
  }
  F4 operator+(F4 o) const { return {{v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2], v[3] + o.v[3]}}; }
  F4 operator-(F4 o) const { return {{v[0] - o.v[0], v[1] - o.v[1], v[2] - o.v[2], v[3] - o.v[3]}}; }
  F4 operator*(F4 o) const { return {{v[0] * o.v[0], v[1] * o.v[1], v[2] * o.v[2], v[3] * o.v[3]}}; }
  F4 operator-() const { return {{-v[0], -v[1], -v[2], -v[3]}}; }
};
inline void transpose(F4& a, F4& b, F4& c, F4& d) {
  const F4 r0 = a, r1 = b, r2 = c, r3 = d;
  a = {{r0.v[0], r1.v[0], r2.v[0], r3.v[0]}};
  b = {{r0.v[1], r1.v[1], r2.v[1], r3.v[1]}};
  c = {{r0.v[2], r1.v[2], r2.v[2], r3.v[2]}};
  d = {{r0.v[3], r1.v[3], r2.v[3], r3.v[3]}};
}
#endif

// A complex transform of m points (a power of two, at least 16) on split real and
// imaginary arrays, in place. forward leaves its bins in its own order (no bit reversal:
// decimation in frequency, radix 4 where the levels pair up, then the last two levels on
// 4 x 4 transposed blocks, stored as they come); inverse takes that order back to time
// and scales by m.
struct SplitFft {
  static constexpr int kMaxLevels = 16;
  int m = 0;
  int levels = 0;
  int span[kMaxLevels] = {};   // radix 2: the half-span h; radix 4: the quarter-span q
  int radix[kMaxLevels] = {};
  const float* table[kMaxLevels] = {};  // radix 2: w^j; radix 4: w^j, w^2j, w^3j (re, im each)
  float* twiddles = nullptr;

  void init(int size) {
    m = size;
    twiddles = allocFloats(4 * m);
    float* t = twiddles;
    int vectorLevels = 0;
    for (int h = m / 2; h >= 4; h /= 2) ++vectorLevels;
    int h = m / 2;
    auto fill = [](float* re, float* im, int count, double step) {
      for (int j = 0; j < count; ++j) {
        re[j] = static_cast<float>(std::cos(step * j));
        im[j] = static_cast<float>(std::sin(step * j));
      }
    };
    levels = 0;
    if (vectorLevels % 2) {
      // w = exp(-i pi / h)
      fill(t, t + h, h, -3.14159265358979323846 / h);
      radix[levels] = 2, span[levels] = h, table[levels++] = t;
      t += 2 * h;
      h /= 2;
    }
    for (; h >= 8; h /= 4) {
      const int q = h / 2;  // w = exp(-2 i pi / 4q)
      for (int k = 1; k <= 3; ++k) {
        float* w = t + (k - 1) * 2 * q;
        fill(w, w + q, q, -k * 3.14159265358979323846 / (2 * q));
      }
      radix[levels] = 4, span[levels] = q, table[levels++] = t;
      t += 6 * q;
    }
  }
  void release() {
    alignedFree(twiddles);
    twiddles = nullptr;
  }

  static void mul(F4 ar, F4 ai, F4 br, F4 bi, float* outR, float* outI) {
    (ar * br - ai * bi).store(outR);
    (ar * bi + ai * br).store(outI);
  }
  // a times the conjugate of b
  static void mulConj(F4 ar, F4 ai, F4 br, F4 bi, F4& r, F4& i) {
    r = ar * br + ai * bi;
    i = ai * br - ar * bi;
  }

  void forward(float* re, float* im) const {
    for (int l = 0; l < levels; ++l) {
      const float* t = table[l];
      if (radix[l] == 2) {
        const int h = span[l];
        for (int g = 0; g < m; g += 2 * h) {
          float *ar = re + g, *ai = im + g, *br = ar + h, *bi = ai + h;
          for (int j = 0; j < h; j += 4) {
            const F4 xr = F4::load(ar + j), xi = F4::load(ai + j), yr = F4::load(br + j), yi = F4::load(bi + j);
            (xr + yr).store(ar + j);
            (xi + yi).store(ai + j);
            mul(xr - yr, xi - yi, F4::load(t + j), F4::load(t + h + j), br + j, bi + j);
          }
        }
        continue;
      }
      const int q = span[l];
      for (int g = 0; g < m; g += 4 * q) {
        float* r = re + g;
        float* i = im + g;
        for (int j = 0; j < q; j += 4) {
          const F4 x0r = F4::load(r + j), x1r = F4::load(r + q + j), x2r = F4::load(r + 2 * q + j),
                   x3r = F4::load(r + 3 * q + j);
          const F4 x0i = F4::load(i + j), x1i = F4::load(i + q + j), x2i = F4::load(i + 2 * q + j),
                   x3i = F4::load(i + 3 * q + j);
          const F4 y0r = x0r + x2r, y0i = x0i + x2i, y1r = x1r + x3r, y1i = x1i + x3i;
          // d1 = (x1 - x3) times -i
          const F4 d0r = x0r - x2r, d0i = x0i - x2i, d1r = x1i - x3i, d1i = x3r - x1r;
          (y0r + y1r).store(r + j);
          (y0i + y1i).store(i + j);
          mul(y0r - y1r, y0i - y1i, F4::load(t + 2 * q + j), F4::load(t + 3 * q + j), r + q + j, i + q + j);
          mul(d0r + d1r, d0i + d1i, F4::load(t + j), F4::load(t + q + j), r + 2 * q + j, i + 2 * q + j);
          mul(d0r - d1r, d0i - d1i, F4::load(t + 4 * q + j), F4::load(t + 5 * q + j), r + 3 * q + j,
              i + 3 * q + j);
        }
      }
    }
    for (int q = 0; q < m; q += 16) {
      F4 r0 = F4::load(re + q), r1 = F4::load(re + q + 4), r2 = F4::load(re + q + 8), r3 = F4::load(re + q + 12);
      F4 i0 = F4::load(im + q), i1 = F4::load(im + q + 4), i2 = F4::load(im + q + 8), i3 = F4::load(im + q + 12);
      transpose(r0, r1, r2, r3);
      transpose(i0, i1, i2, i3);
      // Half-span 2 (twiddles 1 and -i), then 1.
      const F4 ar = r0 + r2, ai = i0 + i2, cr = r0 - r2, ci = i0 - i2;
      const F4 br = r1 + r3, bi = i1 + i3, dr = i1 - i3, di = -(r1 - r3);
      (ar + br).store(re + q);
      (ai + bi).store(im + q);
      (ar - br).store(re + q + 4);
      (ai - bi).store(im + q + 4);
      (cr + dr).store(re + q + 8);
      (ci + di).store(im + q + 8);
      (cr - dr).store(re + q + 12);
      (ci - di).store(im + q + 12);
    }
  }

  void inverse(float* re, float* im) const {
    for (int q = 0; q < m; q += 16) {
      const F4 x0r = F4::load(re + q), x1r = F4::load(re + q + 4), x2r = F4::load(re + q + 8),
               x3r = F4::load(re + q + 12);
      const F4 x0i = F4::load(im + q), x1i = F4::load(im + q + 4), x2i = F4::load(im + q + 8),
               x3i = F4::load(im + q + 12);
      const F4 ar = x0r + x1r, ai = x0i + x1i, br = x0r - x1r, bi = x0i - x1i;
      const F4 cr = x2r + x3r, ci = x2i + x3i, er = x2r - x3r, ei = x2i - x3i;
      // e times i
      const F4 ur = -ei, ui = er;
      F4 r0 = ar + cr, r2 = ar - cr, r1 = br + ur, r3 = br - ur;
      F4 i0 = ai + ci, i2 = ai - ci, i1 = bi + ui, i3 = bi - ui;
      transpose(r0, r1, r2, r3);
      transpose(i0, i1, i2, i3);
      r0.store(re + q);
      r1.store(re + q + 4);
      r2.store(re + q + 8);
      r3.store(re + q + 12);
      i0.store(im + q);
      i1.store(im + q + 4);
      i2.store(im + q + 8);
      i3.store(im + q + 12);
    }
    for (int l = levels - 1; l >= 0; --l) {
      const float* t = table[l];
      if (radix[l] == 2) {
        const int h = span[l];
        for (int g = 0; g < m; g += 2 * h) {
          float *ar = re + g, *ai = im + g, *br = ar + h, *bi = ai + h;
          for (int j = 0; j < h; j += 4) {
            const F4 xr = F4::load(ar + j), xi = F4::load(ai + j);
            F4 vr, vi;
            mulConj(F4::load(br + j), F4::load(bi + j), F4::load(t + j), F4::load(t + h + j), vr, vi);
            (xr + vr).store(ar + j);
            (xi + vi).store(ai + j);
            (xr - vr).store(br + j);
            (xi - vi).store(bi + j);
          }
        }
        continue;
      }
      const int q = span[l];
      for (int g = 0; g < m; g += 4 * q) {
        float* r = re + g;
        float* i = im + g;
        for (int j = 0; j < q; j += 4) {
          const F4 o0r = F4::load(r + j), o0i = F4::load(i + j);
          F4 o1r, o1i, o2r, o2i, o3r, o3i;
          mulConj(F4::load(r + q + j), F4::load(i + q + j), F4::load(t + 2 * q + j), F4::load(t + 3 * q + j), o1r, o1i);
          mulConj(F4::load(r + 2 * q + j), F4::load(i + 2 * q + j), F4::load(t + j), F4::load(t + q + j), o2r, o2i);
          mulConj(F4::load(r + 3 * q + j), F4::load(i + 3 * q + j), F4::load(t + 4 * q + j), F4::load(t + 5 * q + j),
                  o3r, o3i);
          const F4 y0r = o0r + o1r, y0i = o0i + o1i, y1r = o0r - o1r, y1i = o0i - o1i;
          const F4 d0r = o2r + o3r, d0i = o2i + o3i, e1r = o2r - o3r, e1i = o2i - o3i;
          // d1 times i
          const F4 d1r = -e1i, d1i = e1r;
          (y0r + d0r).store(r + j);
          (y0i + d0i).store(i + j);
          (y0r - d0r).store(r + 2 * q + j);
          (y0i - d0i).store(i + 2 * q + j);
          (y1r + d1r).store(r + q + j);
          (y1i + d1i).store(i + q + j);
          (y1r - d1r).store(r + 3 * q + j);
          (y1i - d1i).store(i + 3 * q + j);
        }
      }
    }
  }
};

}  // namespace

// One stage: partition n, transform size 2n, p partitions of the impulse from `start`.
struct PairConvolver::Stage {
  int32_t n = 0, p = 0, start = 0, length = 0, position = 0, newest = 0;
  SplitFft fft;
  float* history = nullptr;  // 2 channels x 2n: the previous partition, then the one filling
  float* work = nullptr;     // 2 x 2n: the last answer (real, imaginary); its second halves play out
  float* spectra = nullptr;  // p x (2 x 2n): the input's last p spectra, newest at `newest`
  float* impulse[2] = {nullptr, nullptr};  // two sets of p x (2 x 2n)

  int64_t spectrumFloats() const { return int64_t(4) * n; }

  void configure(int partition, int count, int from, int take) {
    n = partition;
    p = count;
    start = from;
    length = take;
    fft.init(2 * n);
    history = allocFloats(4 * n);
    work = allocFloats(4 * n);
    spectra = allocFloats(static_cast<int>(p * spectrumFloats()));
    impulse[0] = allocFloats(static_cast<int>(p * spectrumFloats()));
    impulse[1] = allocFloats(static_cast<int>(p * spectrumFloats()));
  }
  ~Stage() {
    fft.release();
    for (float* q : {history, work, spectra, impulse[0], impulse[1]}) alignedFree(q);
  }
  void reset() {
    std::memset(history, 0, sizeof(float) * 4 * n);
    std::memset(spectra, 0, sizeof(float) * static_cast<size_t>(p * spectrumFloats()));
    std::memset(work, 0, sizeof(float) * 4 * n);
    position = 0;
    newest = 0;
  }
  // ir2, when given, is the imaginary part of a complex impulse.
  void load(float* dst, const float* ir, const float* ir2, float* scratch) const {
    const int m = 2 * n;
    const float scale = 1.0f / static_cast<float>(m);
    for (int j = 0; j < p; ++j) {
      float* re = scratch;
      float* im = scratch + m;
      std::memset(scratch, 0, sizeof(float) * 2 * m);
      const int from = j * n, take = std::min(n, length - from);
      for (int i = 0; i < take; ++i) re[i] = ir[start + from + i] * scale;
      if (ir2)
        for (int i = 0; i < take; ++i) im[i] = ir2[start + from + i] * scale;
      fft.forward(re, im);
      std::memcpy(dst + j * spectrumFloats(), scratch, sizeof(float) * 2 * m);
    }
  }
  // Takes c samples of each channel; after a whole partition, transforms it.
  void push(const float* in0, const float* in1, int c, const float* h) {
    const int m = 2 * n;
    std::memcpy(history + n + position, in0, sizeof(float) * c);
    std::memcpy(history + m + n + position, in1, sizeof(float) * c);
    position += c;
    if (position < n) return;
    position = 0;
    newest = newest + 1 == p ? 0 : newest + 1;
    float* x = spectra + newest * spectrumFloats();
    std::memcpy(x, history, sizeof(float) * 2 * m);
    fft.forward(x, x + m);
    std::memcpy(history, history + n, sizeof(float) * n);
    std::memcpy(history + m, history + m + n, sizeof(float) * n);
    // work = sum over partitions of spectrum (newest - j) times impulse partition j
    const float* xs[kMaxPartitions];
    const float* hs[kMaxPartitions];
    for (int j = 0, k = newest; j < p; ++j, k = k == 0 ? p - 1 : k - 1) {
      xs[j] = spectra + k * spectrumFloats();
      hs[j] = h + j * spectrumFloats();
    }
    for (int b = 0; b < m; b += 8) {  // two groups of bins a step: more work per pointer load
      F4 yr = F4::zero(), yi = F4::zero(), zr = F4::zero(), zi = F4::zero();
      for (int j = 0; j < p; ++j) {
        const float* x = xs[j] + b;
        const float* h = hs[j] + b;
        const F4 xr = F4::load(x), xi = F4::load(x + m), hr = F4::load(h), hi = F4::load(h + m);
        const F4 ur = F4::load(x + 4), ui = F4::load(x + m + 4), gr = F4::load(h + 4), gi = F4::load(h + m + 4);
        yr = yr + (xr * hr - xi * hi);
        yi = yi + (xr * hi + xi * hr);
        zr = zr + (ur * gr - ui * gi);
        zi = zi + (ur * gi + ui * gr);
      }
      yr.store(work + b);
      yi.store(work + m + b);
      zr.store(work + b + 4);
      zi.store(work + m + b + 4);
    }
    fft.inverse(work, work + m);
  }
};

namespace {
// The layout: samples the first stage covers, then the partition counts of the later
// stages, 0 for the last (measured for 8192 samples: fewer transforms beat fewer products).
constexpr int kHead = 128;
constexpr int kLater[] = {7, 0};
}  // namespace

PairConvolver::~PairConvolver() { release(); }

void PairConvolver::release() {
  for (Stage*& s : stages_) {
    delete s;
    s = nullptr;
  }
  alignedFree(loadWork_);
  loadWork_ = nullptr;
  stageCount_ = 0;
}

void PairConvolver::configure(int c, int length) {
  release();
  c = c <= 8 ? 8 : 16;
  blockSize_ = c;
  impulseLength_ = std::max(1, length);
  // The head covers the first kHead samples in partitions of c; each later stage's
  // partition is where it starts (its latency), kLater[i] of them, the last stage
  // taking as many as the impulse needs (at most kMaxPartitions; beyond, it is cut).
  int at = 0, n = c, largest = c;
  for (int i = -1; at < impulseLength_ && stageCount_ < kMaxStages; ++i) {
    const int rest = impulseLength_ - at;
    const bool last = i >= 0 && kLater[i] == 0;
    const int wanted = i < 0 ? kHead / c : last ? kMaxPartitions : kLater[i];
    const int p = std::min(wanted, (rest + n - 1) / n);
    Stage* s = new Stage;
    stages_[stageCount_++] = s;
    s->configure(n, p, at, std::min(rest, p * n));
    largest = n;
    at += p * n;
    n = at;
    if (last) break;
  }
  impulseLength_ = std::min(impulseLength_, at);
  loadWork_ = allocFloats(8 * largest);
  impulseState_.store(0, std::memory_order_relaxed);
  reset();
}

void PairConvolver::reset() {
  for (int i = 0; i < stageCount_; ++i) stages_[i]->reset();
}

void PairConvolver::setImpulse(const float* ir) { setImpulses(ir, nullptr); }

void PairConvolver::setImpulses(const float* ir0, const float* ir1) {
  if (stageCount_ == 0) return;
  int32_t st = impulseState_.load(std::memory_order_acquire);
  // Take back a standby impulse the audio thread has not picked up yet; once the pending
  // bit is clear the audio thread never touches the standby set.
  while ((st & 2) && !impulseState_.compare_exchange_weak(st, st & ~2, std::memory_order_acq_rel)) {
  }
  const int standby = 1 - (st & 1);
  for (int i = 0; i < stageCount_; ++i) stages_[i]->load(stages_[i]->impulse[standby], ir0, ir1, loadWork_);
  impulseState_.store((st & 1) | 2, std::memory_order_release);
}

void PairConvolver::process(float* out0, float* out1, const float* in0, const float* in1) {
  const int c = blockSize_;
  if (stageCount_ == 0) {
    std::memset(out0, 0, sizeof(float) * c);
    std::memset(out1, 0, sizeof(float) * c);
    return;
  }
  int32_t st = impulseState_.load(std::memory_order_acquire);
  if ((st & 2) && impulseState_.compare_exchange_strong(st, (st & 1) ^ 1, std::memory_order_acq_rel)) st = (st & 1) ^ 1;
  const int set = st & 1;
  // Each later stage plays out what it answered a partition ago, before it takes this
  // call's input; the first answers this call's own input.
  alignas(16) float sum[2][16] = {};
  for (int i = 1; i < stageCount_; ++i) {
    Stage& s = *stages_[i];
    const float* o0 = s.work + s.n + s.position;
    const float* o1 = o0 + 2 * s.n;
    for (int k = 0; k < c; ++k) {
      sum[0][k] += o0[k];
      sum[1][k] += o1[k];
    }
    s.push(in0, in1, c, s.impulse[set]);
  }
  Stage& s0 = *stages_[0];
  s0.push(in0, in1, c, s0.impulse[set]);
  for (int k = 0; k < c; ++k) {
    out0[k] = s0.work[c + k] + sum[0][k];
    out1[k] = s0.work[3 * c + k] + sum[1][k];
  }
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
  for (int l : kIrLengths)
    if (l == length_) conv_.configure(halfRate_ ? 8 : 16, length_);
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
  // 44100 / rate as many taps per second of impulse as at 44.1 kHz: scaled back, the
  // response keeps its level at every rate.
  const float rate = halfRate_ ? sampleRate_ * 0.5f : sampleRate_;
  const float scale = rate > 0.0f ? 44100.0f / rate : 1.0f;
  if (scale != 1.0f)
    for (int i = 0; i < length_; ++i) work_[i] *= scale;
  const int q = length_ / 4, from = 3 * length_ / 4;
  for (int i = 0; i < q; ++i) work_[from + i] *= fade_[i];
  conv_.setImpulse(work_);
}

void IrConvolver::reset() {
  conv_.reset();
  half_[0].reset();
  half_[1].reset();
}

void IrConvolver::process(float* out, const float* in) {
  alignas(16) static const float kSilence[16] = {};
  alignas(16) float unused[16];
  if (!halfRate_) {
    conv_.process(out, unused, in, kSilence);
    return;
  }
  alignas(16) float low[16], wet[16];  // 16: an unconfigured convolver clears a whole frame
  half_[0].down(low, in);
  conv_.process(wet, unused, low, kSilence);
  half_[0].up(out, wet);
}

void IrConvolver::processPair(float* out0, float* out1, const float* in0, const float* in1) {
  if (!halfRate_) {
    conv_.process(out0, out1, in0, in1);
    return;
  }
  alignas(16) float low[2][16], wet[2][16];
  half_[0].down(low[0], in0);
  half_[1].down(low[1], in1);
  conv_.process(wet[0], wet[1], low[0], low[1]);
  half_[0].up(out0, wet[0]);
  half_[1].up(out1, wet[1]);
}

// ---------------------------------------------------------------- LongIrConvolver

namespace {

// The convolvers' rate for an engine rate: above 48000 Hz they run at half of it.
int rateDividerFor(float engineRate) { return engineRate > 48000.0f ? 2 : 1; }

// Samples of an impulse of count samples at impulseRate once resampled to rate (at most
// maxLength), and whether it is resampled at all.
bool resamples(float rate, float impulseRate) {
  return impulseRate > 0.0f && rate > 0.0f && std::fabs(rate - impulseRate) > 1.0f;
}
int lengthAtRate(float rate, float impulseRate, int count, int maxLength) {
  if (!resamples(rate, impulseRate)) return count;
  return static_cast<int>(std::min<double>(double(count) * rate / impulseRate, maxLength));
}

// The impulse at the convolver's rate: ir itself, or its resampled copy in storage.
// Sets length (at least 1: an empty impulse is one zero).
const float* impulseAtRate(float rate, float impulseRate, const float* ir, int count, int maxLength,
                           std::vector<float>& storage, int& length) {
  count = std::max(0, std::min(count, maxLength));
  const float* use = ir;
  length = count;
  if (resamples(rate, impulseRate)) {
    length = lengthAtRate(rate, impulseRate, count, maxLength);
    std::vector<float> framed(static_cast<size_t>(count) + 4, 0.0f);
    if (count > 0) std::memcpy(framed.data() + 1, ir, sizeof(float) * count);
    storage.assign(std::max(length, 1), 0.0f);
    resampleImpulse(storage.data(), length, framed.data(), count + 4, impulseRate / rate);
    // rate / impulseRate as many taps as the impulse had: scaled back, the response keeps
    // the level it has at its own rate.
    const float scale = impulseRate / rate;
    for (float& v : storage) v *= scale;
    use = storage.data();
  }
  if (length < 1) {
    static const float kSilence[1] = {0.0f};
    use = kSilence;
    length = 1;
  }
  return use;
}

}  // namespace

void LongIrConvolver::setImpulse(float engineRate, float impulseRate, const float* ir, int count) {
  rateDivider_ = rateDividerFor(engineRate);
  const int c = rateDivider_ == 2 ? 8 : 16;
  const float rate = engineRate / static_cast<float>(rateDivider_);
  std::vector<float> resampled;
  int length = 0;
  const float* use = impulseAtRate(rate, impulseRate, ir, count, kMaxLength, resampled, length);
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

// ---------------------------------------------------------------- StereoIrConvolver

bool StereoIrConvolver::fits(float engineRate, float impulseRate, int count) {
  const float rate = engineRate / static_cast<float>(rateDividerFor(engineRate));
  return lengthAtRate(rate, impulseRate, std::max(0, count), kMaxLength + 1) <= kMaxLength;
}

void StereoIrConvolver::setImpulse(float engineRate, float impulseRate, const float* ir0, const float* ir1,
                                   int count) {
  rateDivider_ = rateDividerFor(engineRate);
  const float rate = engineRate / static_cast<float>(rateDivider_);
  std::vector<float> resampled[2];
  int length = 0;
  const float* use0 = impulseAtRate(rate, impulseRate, ir0, count, kMaxLength, resampled[0], length);
  const float* use1 = impulseAtRate(rate, impulseRate, ir1, count, kMaxLength, resampled[1], length);
  conv_.configure(rateDivider_ == 2 ? 8 : 16, length);
  conv_.setImpulses(use0, use1);
}

void StereoIrConvolver::reset() {
  conv_.reset();
  half_[0].reset();
  half_[1].reset();
}

void StereoIrConvolver::process(float* out0, float* out1, const float* in) {
  alignas(16) static const float kSilence[16] = {};
  if (rateDivider_ == 1) {
    conv_.process(out0, out1, in, kSilence);
    return;
  }
  alignas(16) float low[16], wet[2][16];
  half_[0].down(low, in);
  conv_.process(wet[0], wet[1], low, kSilence);
  half_[0].up(out0, wet[0]);
  half_[1].up(out1, wet[1]);
}

// ---------------------------------------------------------------- FrameConvolver

void FrameConvolver::Pair::reset() {
  ch[0].reset();
  ch[1].reset();
  joint.reset();
}

void FrameConvolver::Pair::process(AlignedBlock16* out, const AlignedBlock16* in, int channels) {
  if (shared) {
    joint.process(out[0].data, out[1].data, in[0].data);
    return;
  }
  for (int c = 0; c < channels; ++c) ch[c].process(out[c].data, in[c].data);
}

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

void FrameConvolver::setImpulse(const float* const* channelIr, int count, float impulseRate, Switch how) {
  collectRetired();
  static const float kSilence[16] = {};
  const float* ir0 = channelIr ? channelIr[0] : nullptr;
  const float* ir1 = channelIr && channels_ > 1 && channelIr[1] ? channelIr[1] : ir0;
  if (count < 16 || !ir0) {
    ir0 = ir1 = kSilence;  // too short to be an impulse: silence
    count = 16;
  }
  clearRequest_.store(0, std::memory_order_release);
  Pair* pair = new Pair;
  pair->shared = sharedInput_ && channels_ > 1 && StereoIrConvolver::fits(sampleRate_, impulseRate, count);
  if (pair->shared) {
    pair->joint.setImpulse(sampleRate_, impulseRate, ir0, ir1, count);
  } else {
    pair->ch[0].setImpulse(sampleRate_, impulseRate, ir0, count);
    pair->ch[1].setImpulse(sampleRate_, impulseRate, ir1, count);
  }
  pair->reset();
  pair->how = how;
  const uint32_t w = commandWrite_.load(std::memory_order_relaxed);
  if (!overflow_.load(std::memory_order_acquire) && w - commandRead_.load(std::memory_order_acquire) < kQueueSize) {
    commands_[w % kQueueSize] = pair;
    commandWrite_.store(w + 1, std::memory_order_release);
  } else {
    // Every queued impulse is older than this one; a pair the exchange gives back was
    // never taken by the audio path, so it is deleted here.
    delete overflow_.exchange(pair, std::memory_order_acq_rel);
  }
  collectRetired();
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

void FrameConvolver::apply(Pair* pair) {
  const bool outright = pair->how == Switch::kImmediate || (pair->how == Switch::kImmediateUnlessHeard && !heard_);
  if (outright || state_ < 0) {
    retireHeld();
    current_ = pair;
    state_ = 0;
  } else if (state_ == 0) {
    next_ = pair;
    crossfadePosition_ = 0.0f;
    state_ = 1;
  } else {
    retire(queued_);
    queued_ = pair;
  }
}

void FrameConvolver::process(AlignedBlock16* out, const AlignedBlock16* in) {
  if (clearRequest_.exchange(0, std::memory_order_acq_rel)) {
    retireHeld();
    state_ = -1;
  }
  // A reset comes first, so impulses that arrive with it replace the held ones outright.
  const bool resetNow = resetRequest_.exchange(0, std::memory_order_acq_rel) != 0;
  if (resetNow) heard_ = false;
  const uint32_t w = commandWrite_.load(std::memory_order_acquire);
  uint32_t r = commandRead_.load(std::memory_order_relaxed);
  for (; r != w; ++r) apply(commands_[r % kQueueSize]);
  commandRead_.store(r, std::memory_order_release);
  if (overflow_.load(std::memory_order_relaxed))  // rarely set: no locked exchange per frame otherwise
    if (Pair* p = overflow_.exchange(nullptr, std::memory_order_acq_rel)) apply(p);
  if (resetNow) {
    for (Pair* p : {current_, next_, queued_})
      if (p) p->reset();
  }
  heard_ = true;

  const int channels = channels_ > 1 ? 2 : 1;
  if (state_ < 0) {
    for (int ch = 0; ch < channels; ++ch) out[ch].copyFrom(in[ch]);
    return;
  }
  if (state_ == 0) {
    current_->process(out, in, channels);
    return;
  }
  const float pos = crossfadePosition_;
  // The new impulse first: out may be the same frames as in.
  next_->process(scratch_, in, channels);
  current_->process(out, in, channels);
  for (int ch = 0; ch < channels; ++ch)
    for (int i = 0; i < kFrameSize; ++i) out[ch][i] = out[ch][i] * (1.0f - pos) + scratch_[ch][i] * pos;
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
  for (; r != w; ++r) delete commands_[r % kQueueSize];
  commandRead_.store(r, std::memory_order_release);
  delete overflow_.exchange(nullptr, std::memory_order_acq_rel);
  retireHeld();
  collectRetired();
  state_ = -1;
}
