/*
 * Convolves a stream with a long impulse response by partitioned FFT overlap-save, in blocks of a
 * few samples. PartitionedConvolver cuts the impulse into consecutive stages with growing
 * partitions and sums their outputs; ConvolverStage transforms its input once per partition period
 * and spreads the remaining work over that period's calls. configure allocates everything and must
 * come before an impulse is loaded. Each stage holds two sets of impulse spectra, so a loader
 * fills the standby set while process reads the active one, and an atomic state word hands the new
 * set over.
 */
#include "dsp/convolver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dsp/frame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bit 0 of the state word is the index of the active spectra set; the pending bit says the other
// set is filled and waits for process to take it.
constexpr int32_t kActiveBit = 1;
constexpr int32_t kPendingBit = 2;

// Complex multiply-accumulate of bins bins, two at a time.
inline void complexMac(float* acc, const float* x, const float* h, int bins) {
  int b = 0;
#if defined(__SSE2__)
  const __m128 sign = _mm_set_ps(1.0f, -1.0f, 1.0f, -1.0f);  // [-, +, -, +] from lane 0
  for (; b + 2 <= bins; b += 2) {
    const __m128 xv = _mm_loadu_ps(x + 2 * b);
    const __m128 hv = _mm_loadu_ps(h + 2 * b);
    const __m128 xr = _mm_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 xi = _mm_shuffle_ps(xv, xv, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 hs = _mm_shuffle_ps(hv, hv, _MM_SHUFFLE(2, 3, 0, 1));  // [hi, hr, ...]
    // [xr hr - xi hi, xr hi + xi hr] per bin
    const __m128 p = _mm_add_ps(_mm_mul_ps(xr, hv), _mm_mul_ps(_mm_mul_ps(xi, hs), sign));
    _mm_storeu_ps(acc + 2 * b, _mm_add_ps(_mm_loadu_ps(acc + 2 * b), p));
  }
#endif
  // Takes the odd last bin, or the whole range without SSE2.
  for (; b < bins; ++b) {
    const float xr = x[2 * b], xi = x[2 * b + 1], hr = h[2 * b], hi = h[2 * b + 1];
    acc[2 * b] += xr * hr - xi * hi;
    acc[2 * b + 1] += xi * hr + xr * hi;
  }
}

// Packed spectra in blocks of four bins, [re0 im0 re1 im1 re2 im2 re3 im3] to
// [re0 re1 re2 re3 im0 im1 im2 im3] and back, in place: products of split blocks need no
// shuffles. floats is a multiple of 8.
void toSplit(float* a, int64_t floats) {
  for (int64_t k = 0; k < floats; k += 8) {
#if defined(__SSE2__)
    // These are aligned loads, so a must lie on a 16-byte boundary, which allocArray provides.
    const __m128 v0 = _mm_load_ps(a + k), v1 = _mm_load_ps(a + k + 4);
    _mm_store_ps(a + k, _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_store_ps(a + k + 4, _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
#else
    float t[8];
    for (int i = 0; i < 4; ++i) t[i] = a[k + 2 * i], t[4 + i] = a[k + 2 * i + 1];
    std::memcpy(a + k, t, sizeof t);
#endif
  }
}

void toPacked(float* a, int64_t floats) {
  for (int64_t k = 0; k < floats; k += 8) {
#if defined(__SSE2__)
    const __m128 re = _mm_load_ps(a + k), im = _mm_load_ps(a + k + 4);
    // Interleaving the low halves gives re0 im0 re1 im1, the high halves bins 2 and 3.
    _mm_store_ps(a + k, _mm_unpacklo_ps(re, im));
    _mm_store_ps(a + k + 4, _mm_unpackhi_ps(re, im));
#else
    float t[8];
    for (int i = 0; i < 4; ++i) t[2 * i] = a[k + i], t[2 * i + 1] = a[k + 4 + i];
    std::memcpy(a + k, t, sizeof t);
#endif
  }
}

// Returns zeroed, 16-byte aligned memory to be freed with alignedFree. A count of 0 or less still
// allocates one element, and failure throws instead of returning null.
template <typename T>
T* allocArray(int64_t n) {
  void* p = alignedAlloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1), 16);
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, sizeof(T) * static_cast<size_t>(n > 0 ? n : 1));
  return static_cast<T*>(p);
}

}  // namespace

// Floats 0 and 1 hold two real values, DC and Nyquist, which must not be mixed as a complex pair;
// the other bins - 1 bins are ordinary complex products.
void spectrumMultiplyAdd(float* acc, const float* x, const float* h, int bins) {
  if (bins <= 0) return;
  acc[0] += x[0] * h[0];
  acc[1] += x[1] * h[1];
  complexMac(acc + 2, x + 2, h + 2, bins - 1);
}

// For ranges that start above bin 0, since it treats every bin as complex.
void spectrumMultiplyAddSpan(float* acc, const float* x, const float* h, int bins) { complexMac(acc, x, h, bins); }

// n counts floats, not bins. Both parts are computed before either is stored, so out may be the
// same array as x or h.
void spectrumMultiply(float* out, const float* x, const float* h, int n) {
  out[0] = x[0] * h[0];
  out[1] = x[1] * h[1];
  for (int k = 2; k < n; k += 2) {
    const float re = x[k] * h[k] - x[k + 1] * h[k + 1];
    const float im = x[k + 1] * h[k] + x[k] * h[k + 1];
    out[k] = re;
    out[k + 1] = im;
  }
}

// ---------------------------------------------------------------- ConvolverStage

int ConvolverStage::maxSpreadPartitions(int partition, int blockSize) {
  // A spread stage gives one sub-block to each forward and each inverse FFT unit, and only the
  // middle ones multiply. With 64 sub-blocks and 10 units each way, middle is 44 and the limit 43
  // partitions.
  const int s = partition / blockSize;
  RealFft probe(2 * partition);
  const int middle = s - probe.unitCount(false) - probe.unitCount(true);
  // Chunks stay inside a partition while P N / middle < N.
  return middle > 1 ? middle - 1 : 1;
}

ConvolverStage::~ConvolverStage() { release(); }

// Nulling the pointers lets this run repeatedly, as configure and the destructor both call it, and
// a null fft_ marks the stage as unconfigured for the other methods. impulse_ points into spectra_
// and is not freed by itself.
void ConvolverStage::release() {
  delete fft_;
  fft_ = nullptr;
  delete loadFft_;
  loadFft_ = nullptr;
  for (float*& p : input_) {
    alignedFree(p);
    p = nullptr;
  }
  for (float*& p : spectra_) {
    alignedFree(p);
    p = nullptr;
  }
  for (float** p : {&output_, &fftInput_, &accumulators_, &sum_}) {
    alignedFree(*p);
    *p = nullptr;
  }
  for (int32_t** p : {&scheduleKind_, &scheduleArg_, &scheduleOffset_}) {
    alignedFree(*p);
    *p = nullptr;
  }
  impulse_ = nullptr;
}

void ConvolverStage::configure(int n, int l, int c) {
  release();
  if (c < 1) c = 1;
  if (n < c) n = c;
  if (l < 1) l = 1;
  partitionSize_ = n;
  fftSize_ = 2 * n;
  blockSize_ = c;
  // n should be a multiple of c, because the sub-blocks cover only (n / c) * c samples of a
  // partition.
  subBlocksPerPeriod_ = n / c;
  // Rounds up: n = 256 and l = 1000 give 4 partitions, with 24 zeros of padding in the last.
  partitionCount_ = (n - 1 + l) / n;
  if (n >= kSpreadPartition) {
    const int maxP = maxSpreadPartitions(n, c);
    // The schedule has room for maxP partitions only, so the impulse is shortened here;
    // impulseLength_ records what is kept.
    if (partitionCount_ > maxP) {
      partitionCount_ = maxP;
      l = maxP * n;
    }
  }
  impulseLength_ = l;
  tailZeros_ = partitionCount_ * n - l;
  const int64_t spectrumFloats = int64_t(partitionCount_) * fftSize_;
  input_[0] = allocArray<float>(n);
  input_[1] = allocArray<float>(n);
  output_ = allocArray<float>(n);
  fftInput_ = allocArray<float>(fftSize_);
  accumulators_ = allocArray<float>(spectrumFloats);
  sum_ = allocArray<float>(fftSize_);
  spectra_[0] = allocArray<float>(spectrumFloats);
  spectra_[1] = allocArray<float>(spectrumFloats);
  scheduleKind_ = allocArray<int32_t>(subBlocksPerPeriod_);
  scheduleArg_ = allocArray<int32_t>(subBlocksPerPeriod_);
  scheduleOffset_ = allocArray<int32_t>(subBlocksPerPeriod_);
  fft_ = new RealFft(fftSize_);
  // A second transform object, so that loading an impulse never shares fft_ with process.
  loadFft_ = new RealFft(fftSize_);
  impulseState_.store(0, std::memory_order_relaxed);
  impulse_ = spectra_[0];
  // Needs fft_ for the unit counts and the schedule arrays already allocated.
  buildSchedule();
  reset();
}

void ConvolverStage::buildSchedule() {
  const int s = subBlocksPerPeriod_, p = partitionCount_, n = partitionSize_;
  if (!spread()) {
    // Each sub-block sums an equal range of bins over every partition.
    for (int i = 0; i < s; ++i) scheduleArg_[i] = static_cast<int32_t>(int64_t(i) * n / s);
    return;
  }
  // The transforms run in work units of about 4096 floats (one radix stage of a short
  // transform, a piece of one of a long transform), one per call.
  const int uf = fft_->unitCount(false), ub = fft_->unitCount(true);
  // Forward units fill the first sub-blocks and inverse units the last, because the products need
  // the finished input spectrum and the inverse needs the finished products.
  for (int i = 0; i < uf; ++i) {
    scheduleKind_[i] = kForwardStep;
    scheduleArg_[i] = i;
  }
  for (int i = 0; i < ub; ++i) {
    scheduleKind_[s - ub + i] = kBackwardStep;
    scheduleArg_[s - ub + i] = i;
  }
  const int middle = s - uf - ub;
  const int64_t total = int64_t(p) * n;  // bins to multiply per period
  // Chunks hold m or 2m bins, m being the largest power of two not above the average load. The
  // first h bins go in chunks of m, and h is a whole number of partitions so that one partition
  // has one chunk size. With n = 4096, p = 3 and middle = 20, the average is 614, m = 512 and h =
  // 8192: 16 chunks of 512 and 4 of 1024 fill the 20 sub-blocks.
  int64_t m = 1;
  if (total / middle >= 2)
    while (m * 2 <= total / middle) m *= 2;
  const int64_t h = int64_t(n) * ((2 * m * middle - total) / n);
  int sub = uf;
  for (int64_t done = 0; done < total && sub < s - ub; ++sub) {
    const int64_t size = done < h ? m : 2 * m;
    const int64_t offset = done % n;
    // Offset 0 opens the next partition, which makes runWork advance its cursor before
    // multiplying.
    scheduleKind_[sub] = offset == 0 ? kNewPartition : kSpan;
    scheduleArg_[sub] = static_cast<int32_t>(size);
    scheduleOffset_[sub] = static_cast<int32_t>(offset);
    done += size;
  }
}

// Clears the signal history and the positions but leaves the spectra and the state word alone, so
// a loaded impulse survives.
void ConvolverStage::reset() {
  if (!fft_) return;
  std::memset(input_[0], 0, sizeof(float) * partitionSize_);
  std::memset(input_[1], 0, sizeof(float) * partitionSize_);
  std::memset(output_, 0, sizeof(float) * partitionSize_);
  std::memset(fftInput_, 0, sizeof(float) * fftSize_);
  std::memset(accumulators_, 0, sizeof(float) * static_cast<size_t>(int64_t(partitionCount_) * fftSize_));
  std::memset(sum_, 0, sizeof(float) * fftSize_);
  ringPosition_ = 0;
  inputIndex_ = 0;
  subBlock_ = 0;
  partitionCursor_ = 0;
}

float* ConvolverStage::beginLoad() {
  // A failed exchange refreshes st. If process took the pending set meanwhile, the loop ends with
  // the flipped active bit, and the set returned is again the one process is not using.
  int32_t st = impulseState_.load(std::memory_order_acquire);
  // Take back a standby impulse the audio thread has not picked up yet; once the
  // pending bit is clear the audio thread never touches the standby set.
  while ((st & kPendingBit) &&
         !impulseState_.compare_exchange_weak(st, st & ~kPendingBit, std::memory_order_acq_rel)) {
  }
  st &= ~kPendingBit;
  return spectra_[1 - (st & kActiveBit)];
}

void ConvolverStage::endLoad() {
  // A plain load and store suffice: process changes the state only while the pending bit is set,
  // and beginLoad cleared it. This holds for one loader at a time. The release store publishes the
  // spectra written before it.
  const int32_t st = impulseState_.load(std::memory_order_relaxed);
  impulseState_.store((st & kActiveBit) | kPendingBit, std::memory_order_release);
}

const float* ConvolverStage::activeSpectra() const {
  // Prefers a pending set, so a copy gets the most recently loaded impulse even if process has not
  // run since.
  const int32_t st = impulseState_.load(std::memory_order_acquire);
  const int a = st & kActiveBit;
  return (st & kPendingBit) ? spectra_[1 - a] : spectra_[a];
}

void ConvolverStage::loadImpulse(const float* ir) {
  if (!fft_) return;
  float* dst = beginLoad();
  const int n = partitionSize_;
  for (int i = 0; i < partitionCount_; ++i) {
    float* slot = dst + int64_t(i) * fftSize_;
    // Each slot is n impulse samples followed by n zeros, the padding overlap-save needs. With n =
    // 256 and impulseLength_ = 1000 the last slot takes 232 samples and zeros for the rest.
    const int take = std::min(n, impulseLength_ - i * n);
    std::memset(slot, 0, sizeof(float) * fftSize_);
    if (take > 0) std::memcpy(slot, ir + int64_t(i) * n, sizeof(float) * take);
    loadFft_->forward(slot);
    // The layout must match the one process gives the input spectra, as sumBins indexes both
    // alike.
    if (split()) toSplit(slot, fftSize_);
  }
  endLoad();
}

void ConvolverStage::copyImpulseFrom(const ConvolverStage& other) {
  // Finished spectra are copied without transforming again, which works only for equal geometry;
  // otherwise the current impulse stays.
  if (!fft_ || other.partitionCount_ != partitionCount_ || other.fftSize_ != fftSize_) return;
  float* dst = beginLoad();
  std::memcpy(dst, other.activeSpectra(), sizeof(float) * static_cast<size_t>(int64_t(partitionCount_) * fftSize_));
  endLoad();
}

void ConvolverStage::multiplyPartition(int partition, int firstBin, int bins) {
  // In a spread stage the ring slots are output accumulators: partition j of the impulse acts j
  // periods later, so its product goes j slots ahead. With 4 partitions and ringPosition_ = 3,
  // partition 2 adds into slot 1.
  float* acc = accumulator((ringPosition_ + partition) % partitionCount_);
  const float* h = impulsePartition(partition);
  if (firstBin == 0)
    spectrumMultiplyAdd(acc, fftInput_, h, bins);
  else
    spectrumMultiplyAddSpan(acc + 2 * firstBin, fftInput_ + 2 * firstBin, h + 2 * firstBin, bins);
}

void ConvolverStage::sumBins(int b0, int b1) {
  // In a stage that is not spread, the accumulators_ ring holds past input spectra instead of
  // output sums.
  const int p = partitionCount_;
  const int64_t f = fftSize_;
  const bool sp = split();
  // Partition j meets the spectrum j periods old. The sums run from the oldest with the
  // arithmetic of spectrumMultiplyAdd, so they equal accumulators built one input at a time.
  const int oldest = (ringPosition_ + 1) % p;
  auto next = [p](int slot) { return slot + 1 == p ? 0 : slot + 1; };
  auto scalarBin = [&](int k) {
    // Bin 6 has its parts at floats 10 and 14 in the split layout, and at 12 and 13 in the packed
    // one.
    const int64_t r = sp ? 8 * (k / 4) + k % 4 : 2 * k, i = sp ? r + 4 : r + 1;
    float re = 0.0f, im = 0.0f;
    for (int j = p - 1, slot = oldest; j >= 0; --j, slot = next(slot)) {
      const float* x = accumulators_ + slot * f;
      const float* h = impulse_ + j * f;
      if (k == 0) {  // DC and Nyquist, two reals
        re += x[r] * h[r];
        im += x[i] * h[i];
      } else {
        re += x[r] * h[r] - x[i] * h[i];
        im += x[r] * h[i] + x[i] * h[r];
      }
    }
    // Assigned, not added, so computing a bin a second time simply replaces it.
    sum_[r] = re;
    sum_[i] = im;
  };
  int b = b0;
  if (sp) {
    // Steps singly to a multiple of four, where a split block starts exactly at float 2 * b and
    // aligned loads are valid.
    for (; b < b1 && (b & 3); ++b) scalarBin(b);
#if defined(__SSE2__)
    // Sixteen bins a step, the eight sums in registers.
    for (; b + 16 <= b1; b += 16) {
      __m128 r0 = _mm_setzero_ps(), r1 = r0, r2 = r0, r3 = r0, i0 = r0, i1 = r0, i2 = r0, i3 = r0;
      for (int j = p - 1, slot = oldest; j >= 0; --j, slot = next(slot)) {
        const float* x = accumulators_ + slot * f + 2 * b;
        const float* h = impulse_ + j * f + 2 * b;
        // o is the float offset of a four-bin block: real parts at o, imaginary parts at o + 4.
        auto mac = [&](__m128& re, __m128& im, int o) {
          const __m128 xr = _mm_load_ps(x + o), xi = _mm_load_ps(x + o + 4);
          const __m128 hr = _mm_load_ps(h + o), hi = _mm_load_ps(h + o + 4);
          re = _mm_add_ps(re, _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xi, hi)));
          im = _mm_add_ps(im, _mm_add_ps(_mm_mul_ps(xr, hi), _mm_mul_ps(xi, hr)));
        };
        mac(r0, i0, 0);
        mac(r1, i1, 8);
        mac(r2, i2, 16);
        mac(r3, i3, 24);
      }
      float* o = sum_ + 2 * b;
      _mm_store_ps(o, r0), _mm_store_ps(o + 4, i0), _mm_store_ps(o + 8, r1), _mm_store_ps(o + 12, i1);
      _mm_store_ps(o + 16, r2), _mm_store_ps(o + 20, i2), _mm_store_ps(o + 24, r3), _mm_store_ps(o + 28, i3);
    }
    for (; b + 4 <= b1; b += 4) {
      __m128 re = _mm_setzero_ps(), im = re;
      for (int j = p - 1, slot = oldest; j >= 0; --j, slot = next(slot)) {
        const float* x = accumulators_ + slot * f + 2 * b;
        const float* h = impulse_ + j * f + 2 * b;
        const __m128 xr = _mm_load_ps(x), xi = _mm_load_ps(x + 4), hr = _mm_load_ps(h), hi = _mm_load_ps(h + 4);
        re = _mm_add_ps(re, _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xi, hi)));
        im = _mm_add_ps(im, _mm_add_ps(_mm_mul_ps(xr, hi), _mm_mul_ps(xi, hr)));
      }
      _mm_store_ps(sum_ + 2 * b, re);
      _mm_store_ps(sum_ + 2 * b + 4, im);
    }
#endif
  }
  for (; b < b1; ++b) scalarBin(b);
  if (b0 == 0 && b1 > 0) scalarBin(0);  // the block arithmetic took bin 0 as complex
}

void ConvolverStage::runWork(int sb) {
  switch (scheduleKind_[sb]) {
    case kForwardStep:
      fft_->forwardUnit(fftInput_, scheduleArg_[sb]);
      break;
    case kBackwardStep:
      // This slot has collected products since it was cleared p - 1 periods ago and received
      // partition 0 in this period, so its sum is complete.
      fft_->inverseUnit(accumulator(ringPosition_), scheduleArg_[sb]);
      break;
    case kNewPartition:
      // process sets the cursor to -1 when a period starts, so the first step here selects
      // partition 0.
      ++partitionCursor_;
      multiplyPartition(partitionCursor_, 0, scheduleArg_[sb]);
      break;
    case kSpan:
      multiplyPartition(partitionCursor_, scheduleOffset_[sb], scheduleArg_[sb]);
      break;
    default:
      break;
  }
}

void ConvolverStage::process(float* out, const float* in) {
  if (!fft_) {
    std::memset(out, 0, sizeof(float) * blockSize_);
    return;
  }
  int32_t st = impulseState_.load(std::memory_order_acquire);
  // Takes a pending set by flipping the active bit and clearing the pending one in a single
  // exchange. If the loader withdrew the set first, the exchange fails and the active set stays in
  // use.
  if ((st & kPendingBit) &&
      impulseState_.compare_exchange_strong(st, (st & kActiveBit) ^ kActiveBit, std::memory_order_acq_rel))
    st = (st & kActiveBit) ^ kActiveBit;
  impulse_ = spectra_[st & kActiveBit];

  const int n = partitionSize_, c = blockSize_, p = partitionCount_;
  // With a partition of one block, the transform, sum and inverse all happen in this call, so the
  // stage adds no delay.
  if (subBlocksPerPeriod_ == 1) {
    float* x = accumulator(ringPosition_);  // the newest input spectrum
    std::memcpy(x, input_[0], sizeof(float) * n);
    std::memcpy(x + n, in, sizeof(float) * n);
    // The input is saved before out is written, so both may be the same buffer.
    std::memcpy(input_[0], in, sizeof(float) * n);
    fft_->forward(x);
    if (split()) toSplit(x, fftSize_);
    sumBins(0, n);
    if (split()) toPacked(sum_, fftSize_);
    fft_->inverse(sum_);
    // The first n samples of the circular result are wrapped around; only the last n are valid
    // output.
    std::memcpy(out, sum_ + n, sizeof(float) * n);
    ringPosition_ = (ringPosition_ + 1) % p;
    return;
  }

  if (subBlock_ == 0) {
    // Spread stages transform in fftInput_ step by step; shorter ones into the ring at once.
    float* x = spread() ? fftInput_ : accumulator(ringPosition_);
    // The older input half comes first, then the one just filled. Flipping inputIndex_ then lets
    // the new period overwrite the older half.
    std::memcpy(x, input_[1 - inputIndex_], sizeof(float) * n);
    std::memcpy(x + n, input_[inputIndex_], sizeof(float) * n);
    inputIndex_ ^= 1;
    if (spread()) {
      // The slot played out last period becomes the farthest one ahead, the target of partition p
      // - 1, and must start from zero.
      std::memset(accumulator((ringPosition_ + p - 1) % p), 0, sizeof(float) * fftSize_);
      partitionCursor_ = -1;
    } else {
      fft_->forward(x);
      if (split()) toSplit(x, fftSize_);
    }
  }
  std::memcpy(input_[inputIndex_] + subBlock_ * c, in, sizeof(float) * c);
  const bool lastSubBlock = subBlock_ == subBlocksPerPeriod_ - 1;
  if (spread())
    runWork(subBlock_);
  else
    sumBins(scheduleArg_[subBlock_], lastSubBlock ? n : scheduleArg_[subBlock_ + 1]);
  // Plays the result finished in the previous period. Input is collected in one period, processed
  // in the next and heard in the third, a delay of 2n samples.
  std::memcpy(out, output_ + subBlock_ * c, sizeof(float) * c);
  if (lastSubBlock) {
    // A spread stage has already run its inverse in units. output_ may be replaced only now, after
    // its last sub-block was copied out.
    float* acc = spread() ? accumulator(ringPosition_) : sum_;
    if (split()) toPacked(acc, fftSize_);
    if (!spread()) fft_->inverse(acc);
    std::memcpy(output_, acc + n, sizeof(float) * n);
  }
  if (++subBlock_ == subBlocksPerPeriod_) {
    subBlock_ = 0;
    ringPosition_ = (ringPosition_ + 1) % p;
  }
}

// ---------------------------------------------------------------- PartitionedConvolver

PartitionedConvolver::~PartitionedConvolver() {
  for (ConvolverStage*& s : stage_) {
    delete s;
    s = nullptr;
  }
}

// Replaces the stages, so an impulse must be set again afterwards. q[i] is the growth factor from
// partition i to i + 1; q[0] is read even when count is 1.
void PartitionedConvolver::configure(int n0, int count, const int* q, int l, int c) {
  for (ConvolverStage*& s : stage_) {
    delete s;
    s = nullptr;
  }
  if (c < 1) c = 1;
  if (c > 16) c = 16;  // the scratch frame
  if (count < 1) count = 1;
  if (count > kMaxStages) count = kMaxStages;
  if (l < 1) l = 1;
  if (n0 < c) n0 = c;
  blockSize_ = c;
  impulseLength_ = l;
  auto roundUp = [](int64_t v, int64_t part) { return (v + part - 1) / part * part; };
  partitionSize_[0] = n0;
  stageStart_[0] = 0;
  // A stage with partitions above c delays by twice its partition size, so it must start that far
  // into the impulse. With c = n0 = 16 and q[0] = 4, the next partition is 64 and starts at 128.
  // If n0 exceeds c, the first stage itself lags 2 * n0, so the later ones start that much earlier
  // and stay aligned.
  const int e0 = n0 == c ? 2 * q[0] * n0 : (2 * q[0] - 2) * n0;
  int stages = 1;
  if (l < e0 || count == 1) {
    stageLength_[0] = l;
    tailZeros_ = static_cast<int32_t>(roundUp(l, n0) - l);
  } else {
    stageLength_[0] = e0;
    stageStart_[1] = e0;
    int i = 1;
    bool ended = false;
    for (; i < count - 1; ++i) {
      partitionSize_[i] = q[i - 1] * partitionSize_[i - 1];
      // Continues the same rule: from start 128 with partition 64 and q = 4, the end is 128 + 6 *
      // 64 = 512, twice the next partition of 256.
      const int next = stageStart_[i] + (2 * q[i] - 2) * partitionSize_[i];
      if (l < next) {
        stageLength_[i] = l - stageStart_[i];
        tailZeros_ = static_cast<int32_t>(roundUp(stageLength_[i], partitionSize_[i]) - stageLength_[i]);
        stages = i + 1;
        ended = true;
        break;
      }
      stageLength_[i] = next - stageStart_[i];
      stageStart_[i + 1] = next;
    }
    // The last permitted stage takes the whole rest of the impulse, whatever its length.
    if (!ended) {
      partitionSize_[i] = q[i - 1] * partitionSize_[i - 1];
      stageLength_[i] = l - stageStart_[i];
      tailZeros_ = static_cast<int32_t>(roundUp(stageLength_[i], partitionSize_[i]) - stageLength_[i]);
      stages = i + 1;
    }
  }
  stageCount_ = stages;
  for (int i = 0; i < stages; ++i) {
    stage_[i] = new ConvolverStage;
    stage_[i]->configure(partitionSize_[i], stageLength_[i], c);
  }
  // A spread stage may have had to drop its far end.
  const int last = stages - 1;
  impulseLength_ = std::min(l, stageStart_[last] + stage_[last]->impulseLength());
}

int PartitionedConvolver::stageEnd(int i) const { return stageStart_[i] + stageLength_[i]; }

void PartitionedConvolver::reset() {
  for (int i = 0; i < stageCount_; ++i) stage_[i]->reset();
}

void PartitionedConvolver::setImpulse(const float* ir) {
  // Stages publish separately, so a running process may pick up the new parts on different blocks.
  for (int i = 0; i < stageCount_; ++i) stage_[i]->loadImpulse(ir + stageStart_[i]);
}

void PartitionedConvolver::copyImpulseFrom(const PartitionedConvolver& other) {
  // Only the stage count is compared here; each stage checks its own geometry and skips the copy
  // if it differs.
  if (other.stageCount_ != stageCount_) return;
  for (int i = 0; i < stageCount_; ++i) stage_[i]->copyImpulseFrom(*other.stage_[i]);
}

void PartitionedConvolver::process(float* out, const float* in) {
  if (stageCount_ == 0) {
    std::memset(out, 0, sizeof(float) * blockSize_);
    return;
  }
  // The later stages run first so that out may be the same buffer as in.
  alignas(16) float later[16] = {};
  for (int i = 1; i < stageCount_; ++i) {
    stage_[i]->process(scratch_, in);
    for (int k = 0; k < blockSize_; ++k) later[k] += scratch_[k];
  }
  // Stage 0 overwrites out, so the sum of the later stages waits in its own buffer until now.
  stage_[0]->process(out, in);
  for (int k = 0; k < blockSize_; ++k) out[k] += later[k];
}
