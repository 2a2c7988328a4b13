/*
 * Holds samples in a float buffer or in packed form and adds the memory of both to one
 * process-wide figure under a spin lock. Whatever frees or replaces storage takes off the size
 * that was added, so count and the packed data must stay unchanged until the subtraction is done.
 * Resampling decodes packed data if need be, fills a new buffer through resampleFft and swaps it
 * in after the last check that can fail.
 */
#include "standalone/engine/farray.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dsp/real_fft.h"
#include "shell/support/trace_log.h"

namespace {

// The usage figure and the spin lock that guards it.
std::atomic_flag gUsageLock = ATOMIC_FLAG_INIT;
int64_t gUsage = 0;

void addUsage(int64_t bytes) {
  // Rounds away from zero, so adding and taking off the same size cancel: 5 bytes count as 2
  // units, -5 as -2.
  const int64_t units = bytes >= 0 ? (bytes + 3) / 4 : -((-bytes + 3) / 4);
  while (gUsageLock.test_and_set(std::memory_order_acquire)) {
  }
  gUsage = std::max<int64_t>(0, gUsage + units);
  gUsageLock.clear(std::memory_order_release);
}

int64_t packedBytes(const PackedArray* p) {
  if (!p) return 0;
  return static_cast<int64_t>(p->data.size()) * 4 + packedBytes(p->support.get());
}

float* allocateSamples(uint32_t count) {
  // At least one byte is asked for, so null means failure even for a count of 0. After a failure
  // the caller is held for a second before the one retry.
  const size_t bytes = std::max<size_t>(1, static_cast<size_t>(count) * sizeof(float));
  void* p = std::calloc(1, bytes);
  if (!p) {
    reportError("Farray: Couldn't allocate memory. Used/4: %d\n", static_cast<int>(farrayMemoryUsed()));
    sleep(1);
    p = std::calloc(1, bytes);
    if (!p) reportError("Farray: Really!! Couldn't allocate memory\n");
  }
  return static_cast<float*>(p);
}

}  // namespace

int64_t farrayMemoryUsed() {
  while (gUsageLock.test_and_set(std::memory_order_acquire)) {
  }
  const int64_t v = gUsage;
  gUsageLock.clear(std::memory_order_release);
  return v;
}

Farray::~Farray() { release(); }

bool Farray::allocate(uint32_t n) {
  release();
  samples = allocateSamples(n);
  if (!samples) return false;
  count = n;
  addUsage(static_cast<int64_t>(n) * 4);
  return true;
}

void Farray::release() {
  if (samples) {
    std::free(samples);
    addUsage(-static_cast<int64_t>(count) * 4);
    samples = nullptr;
  }
  if (packed) {
    addUsage(-packedBytes(packed.get()));
    packed.reset();
  }
  count = 0;
}

// The buffer keeps its size; 1000 samples cut to 600 take 400 off the figure here and the other
// 600 on release.
void Farray::shrink(uint32_t n) {
  if (n >= count) return;
  if (samples) addUsage(-static_cast<int64_t>(count - n) * 4);
  count = n;
}

void Farray::adoptPacked(std::unique_ptr<PackedArray> array) {
  if (samples) {
    std::free(samples);
    addUsage(-static_cast<int64_t>(count) * 4);
    samples = nullptr;
  }
  if (packed) addUsage(-packedBytes(packed.get()));
  packed = std::move(array);
  if (packed) {
    addUsage(packedBytes(packed.get()));
    count = static_cast<uint32_t>(packed->sampleCount());
  }
}

bool Farray::resample(float ratio) {
  // playbackRatio is the ratio already applied, so a later call scales from there and not from 1:
  // ratio 2 halves the count, and ratio 1 after it doubles it again.
  if (ratio == playbackRatio) return true;
  if (!(ratio > 0.0f)) return false;
  const uint32_t oldCount = count;
  // The ratio comes as a float quotient of two rates: a count that should be whole (48000
  // samples at 48 kHz to 44.1 kHz give 44100) may land a hair below it.
  const double exact = static_cast<double>(playbackRatio) / ratio * static_cast<double>(oldCount);
  const double rounded = exact + 1e-6 * std::max(1.0, exact);
  // The negated test also stops infinity and NaN, and it comes before the cast, which is undefined
  // for values outside the integer's range.
  if (!(rounded < static_cast<double>(kMaxResampledCount) + 1.0)) {
    reportError("Farray: resampling %u samples by %g would give more than %u\n", oldCount, static_cast<double>(ratio),
                kMaxResampledCount);
    return false;
  }
  const uint32_t newCount = static_cast<uint32_t>(rounded);
  std::vector<float> decoded;
  const float* source = samples;
  if (!samples && packed) {
    decoded.resize(oldCount);
    if (!packed->read(decoded.data(), 0, static_cast<int>(oldCount), nullptr)) return false;
    source = decoded.data();
  }
  float* fresh = allocateSamples(newCount);
  if (!fresh) return false;
  if (source) resampleFft(static_cast<int>(oldCount), source, static_cast<int>(newCount), fresh, 3);

  // A loop from 1600 to 3200 becomes 1470 to 2940 when 48000 samples shrink to 44100. The default
  // loop, 0 to -1, is left alone.
  if (loopStart < loopEnd && oldCount > 0) {
    const double scale = static_cast<double>(newCount) / oldCount;
    loopStart = static_cast<int32_t>(std::lround(loopStart * scale));
    loopEnd = static_cast<int32_t>(std::min<double>(std::lround(loopEnd * scale), newCount));
  }
  playbackRatio = ratio;

  if (!samples && packed) {
    auto repacked = std::make_unique<PackedArray>();
    repacked->width = packed->width;
    repacked->flags = packed->flags;
    repacked->pack(fresh, static_cast<int>(newCount), 2048);
    // The support is built before adoptPacked, which counts it in; built later, it would be taken
    // off the figure on release without having been added.
    if (packed->support) repacked->buildSupport();
    std::free(fresh);
    adoptPacked(std::move(repacked));
    count = newCount;
    return true;
  }
  if (samples) {
    std::free(samples);
    addUsage(-static_cast<int64_t>(oldCount) * 4);
  }
  samples = fresh;
  count = newCount;
  addUsage(static_cast<int64_t>(newCount) * 4);
  return true;
}

// ---- resampling kernel

namespace {

constexpr int kBlock = 16;
constexpr int kHop = 8;

// Windows whose copies 8 samples apart add up to 1/16: overlap-add then needs no 1/16 for
// the inverse series.
constexpr float kSmoothWindow[kBlock] = {0, 1, 3, 6, 10, 13, 15, 16, 16, 15, 13, 10, 6, 3, 1, 0};
constexpr float kTriangularWindow[kBlock] = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0};

RealFft& sixteenPointFft() {
  static RealFft fft(kBlock);
  return fft;
}

}  // namespace

void resampleFft(int sourceCount, const float* source, int targetCount, float* target, int mode) {
  if (targetCount <= 0) return;
  std::fill(target, target + targetCount, 0.0f);
  if (sourceCount <= 0) return;
  RealFft& fft = sixteenPointFft();
  const bool smooth = (mode & 2) != 0;
  const float* window = smooth ? kSmoothWindow : kTriangularWindow;
  // Both scales bring the sum of overlapping windows to 1/16: 16/256 for the smooth one and 8/128
  // for the triangular one.
  const float windowScale = smooth ? 1.0f / 256.0f : 1.0f / 128.0f;
  const double c = static_cast<double>(sourceCount) / targetCount;
  const bool upsampling = c <= 1.0;
  // Harmonic k is k/16 of a cycle per source sample, and the target can carry 1/(2c), so 8/c is
  // the limit: c = 2 keeps 4 harmonics, and above 8 just the mean is left.
  const int harmonics = upsampling ? 7 : std::min(7, static_cast<int>(8.0 / c));
  const double stepAngle = 2.0 * M_PI * c / kBlock;
  const double stepCos = std::cos(stepAngle);
  const double stepSin = std::sin(stepAngle);
  const int lastStart = ((sourceCount - 1) / kHop) * kHop;

  alignas(16) float block[kBlock];
  // Starting 8 before the first sample puts samples 0 to 7 under two windows as well; without that
  // block the sound would fade in.
  for (int blockStart = -kHop; blockStart <= lastStart; blockStart += kHop) {
    for (int m = 0; m < kBlock; ++m) {
      const int at = blockStart + m;
      const float x = at >= 0 && at < sourceCount ? source[at] : 0.0f;
      block[m] = x * window[m] * windowScale;
    }
    fft.forward(block);
    // Target samples whose source position lies in [blockStart, blockStart + 16).
    int j = static_cast<int>(std::ceil(blockStart / c));
    if (j < 0) j = 0;
    if (j >= targetCount) break;
    double t = j * c - blockStart;
    if (t >= kBlock) continue;
    double baseCos = std::cos(2.0 * M_PI * t / kBlock);
    double baseSin = std::sin(2.0 * M_PI * t / kBlock);
    for (; j < targetCount && t < kBlock; ++j) {
      if (t >= 0.0) {
        double sum = block[0];
        double hc = 1.0;
        double hs = 0.0;
        double harmonicSum = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
          const double nc = hc * baseCos - hs * baseSin;
          const double ns = hs * baseCos + hc * baseSin;
          hc = nc;
          hs = ns;
          harmonicSum += block[2 * k] * hc + block[2 * k + 1] * hs;
        }
        sum += 2.0 * harmonicSum;
        // The eighth harmonic stands alone in a 16-point transform, so it is added once and not
        // doubled like the others.
        if (upsampling) sum += block[1] * std::cos(M_PI * t);
        target[j] += static_cast<float>(sum);
      }
      const double nc = baseCos * stepCos - baseSin * stepSin;
      baseSin = baseSin * stepCos + baseCos * stepSin;
      baseCos = nc;
      t += c;
    }
  }
}
