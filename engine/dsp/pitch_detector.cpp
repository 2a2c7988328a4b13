/*
 * Estimates pitch by autocorrelation on low-passed, decimated input held in a ring of 16-bit
 * samples. Calls to process alternate: one evaluates the sums built so far, the next brings them
 * up to date with both frames' samples and repeats the last result. A result therefore lags the
 * input, and -1 means no pitch was found. setup must come first, as it picks the lags, allocates
 * the ring and resets the state.
 */
#include "engine/dsp/pitch_detector.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int64_t kMinSum = 16384;  // below this a lag counts as silent
}

PitchDetector::~PitchDetector() { delete[] ring; }

void PitchDetector::setup(float fs, int dec, float lowestHz, float correlationThreshold) {
  if (dec < 1) dec = 1;
  if (dec > kFrameSize) dec = kFrameSize;
  if (!(lowestHz > 0.0f)) lowestHz = 25.0f;
  sampleRate = fs;
  decimation = dec;
  decimatedRate = fs / static_cast<float>(dec);
  samplesPerFrame = kFrameSize / dec;

  // One-pole low-pass by the bilinear transform, with its cutoff at 1000 / dec Hz: 250 Hz for a
  // decimation of 4.
  const double w = 2.0 * 3.141592653589793 * 1000.0 / dec, k = 2.0 * fs;
  lowpass.sampleRate = fs;
  lowpass.b0 = lowpass.b1 = static_cast<float>(w / (w + k));
  lowpass.a1 = static_cast<float>((k - w) / (k + w));

  lagCount = 0;
  for (int L = 3; L <= 9; ++L) lag[lagCount++] = L;
  // Beyond 9 the lags grow by a constant factor up to the lowest pitch's period, and steps that
  // truncate to the same lag are dropped. At 11025 Hz and 25 Hz, base is 49 and the lags run from
  // 9 to 441, about 2.8 % apart.
  const float base = decimatedRate / 9.0f / lowestHz;
  for (int n = 140; n >= 0 && lagCount < kMaxLags - 1; --n) {
    const float e = static_cast<float>(n) * 0.007142857f;
    const int L = static_cast<int>(decimatedRate / (lowestHz * std::pow(base, e)) + 1e-5f);
    if (L != lag[lagCount - 1] && L > lag[lagCount - 1]) lag[lagCount++] = L;
  }
  // One lag more, at the last spacing, gives the longest real lag a right neighbour for the peak
  // test: 428 and 441 add 454.
  lag[lagCount] = 2 * lag[lagCount - 1] - lag[lagCount - 2];
  ++lagCount;
  maxLag = lag[lagCount - 1];

  // updateSums reaches back almost 2 × maxLag before the newest two frames, so the ring must hold
  // that much; a power of two lets the index wrap by mask.
  const int need = maxLag * 5 / 2 + 2 * samplesPerFrame;
  int size = 4;
  while (size < need) size *= 2;
  ringSize = need <= 2 ? 2 : size;
  ringMask = ringSize - 1;
  delete[] ring;
  ring = new int16_t[2 * ringSize];
  // The ratio divides by the energy of both samples of a pair, so a perfect match gives 0.5, not
  // 1.
  threshold = correlationThreshold / 2.0f;
  reset();
}

void PitchDetector::reset() {
  std::memset(cross, 0, sizeof(cross));
  std::memset(energy, 0, sizeof(energy));
  if (ring) std::memset(ring, 0, sizeof(int16_t) * 2 * ringSize);
  writePos = 0;
  updateStart = 0;
  lowpass.x1 = lowpass.y1 = 0.0f;
  evaluatePhase = 0;
  lastFrequency = -1.0f;
}

float PitchDetector::process(const float* input16) {
  if (!ring) return -1.0f;
  if (evaluatePhase == 0) updateStart = writePos;
  lowpass.process(frame.data, input16);
  for (int i = 0; i < kFrameSize; i += decimation) {
    float x = frame[i];
    if (x > 1.0f) x = 1.0f;
    if (!(x >= -1.0f)) x = x != x ? 0.0f : -1.0f;  // NaN counts as silence
    ring[writePos] = static_cast<int16_t>(x * 32767.0f);
    writePos = (writePos + 1) & ringMask;
  }
  if (evaluatePhase == 1) {
    updateSums();
    evaluatePhase = 0;
    return lastFrequency;
  }
  lastFrequency = evaluate();
  evaluatePhase = 1;
  return lastFrequency;
}

void PitchDetector::updateSums() {
  // The copy behind the ring lets the loops below read straight runs without wrapping.
  std::memcpy(ring + ringSize, ring, sizeof(int16_t) * ringSize);
  int start = updateStart;
  if (start < writePos) start += ringSize;
  const int n = 2 * samplesPerFrame;
  const int p = start - 2 * maxLag + 1;
  for (int l = 0; l < lagCount; ++l) {
    const int L = lag[l];
    int64_t e = energy[l], c = cross[l];
    for (int j = 0; j < n; ++j) {
      const int32_t a = ring[start + j], b = ring[start + j - L];
      // Clamping to ±32767 keeps this sum within 32 bits: 2 × 32767² is just under 2^31.
      e += (a * a + b * b) >> 9;
      c += (a * b) >> 9;
    }
    // Takes out the pairs that leave the window. Each was added with the same rounding, so the
    // integer sums never drift.
    for (int j = 0; j < n; ++j) {
      const int32_t x = ring[p + j], y = ring[p + j + L];
      e -= (x * x + y * y) >> 9;
      c -= (x * y) >> 9;
    }
    energy[l] = e;
    cross[l] = c;
  }
}

float PitchDetector::evaluate() {
  for (int l = 0; l < lagCount; ++l)
    ratio[l] = (energy[l] < kMinSum || cross[l] < kMinSum)
                   ? -0.5f
                   : static_cast<float>(cross[l]) / static_cast<float>(energy[l]);
  // Skips the high correlation at the shortest lags: the search starts where the ratio first rises
  // above zero.
  int i = 1;
  while (i < lagCount && !(ratio[i] > 0.0f && ratio[i - 1] <= 0.0f)) ++i;
  if (i >= lagCount) return -1.0f;
  float peak = -1.0f;
  for (int l = i; l < lagCount; ++l)
    if (ratio[l] > peak) peak = ratio[l];
  // The first local peak above 85 % of the highest wins, so a period at 0.47 is taken before its
  // double at 0.48.
  const float limit = 0.85f * peak;
  int k = i + 1;
  while (k + 1 < lagCount && !(ratio[k] > limit && ratio[k] > ratio[k - 1] && ratio[k] > ratio[k + 1])) ++k;
  if (k + 1 >= lagCount) return -1.0f;
  if (ratio[k] <= threshold) return -1.0f;
  const float t = static_cast<float>(lag[k - 1]), o = static_cast<float>(lag[k]), m = static_cast<float>(lag[k + 1]);
  // Vertex of the parabola through three unevenly spaced lags. Ratios 0.40, 0.45 and 0.42 at lags
  // 99, 100 and 101 give 100.125, or about 110.1 Hz at 11025 Hz.
  const float u = ratio[k - 1] / ((t - m) * (t - o));
  const float lo = ratio[k] / ((o - m) * (o - t));
  const float v = ratio[k + 1] / ((m - o) * (m - t));
  const float refined = ((m + o) * u + (m + t) * lo + (o + t) * v) / (2.0f * (u + lo + v));
  if (!(refined > 0.0f)) return -1.0f;
  return decimatedRate / refined;
}
