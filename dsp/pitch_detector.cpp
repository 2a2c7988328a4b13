/*
 * Estimates pitch from 16-sample frames by keeping integer sums of products over a sliding window.
 * setup builds the lag table and the ring, then reset clears ring and sums together. process
 * filters, decimates and stores each frame, and calls alternate between two jobs: one evaluates
 * the sums as they stand, the next brings them up to date with the samples of both frames. A
 * result therefore holds for two calls and covers the input up to the frame before its evaluation.
 */
#include "dsp/pitch_detector.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
constexpr int64_t kMinSum = 16384;  // below this a lag counts as silent
}

PitchDetector::~PitchDetector() { delete[] ring; }

// Frees the former ring and allocates a new one, so it must not overlap a process call. The new
// ring is uninitialised until the closing reset.
void PitchDetector::setup(float fs, int dec, float lowestHz, float correlationThreshold) {
  if (dec < 1) dec = 1;
  if (dec > kFrameSize) dec = kFrameSize;
  // The negated test also replaces a NaN.
  if (!(lowestHz > 0.0f)) lowestHz = 25.0f;
  sampleRate = fs;
  decimation = dec;
  decimatedRate = fs / static_cast<float>(dec);
  samplesPerFrame = kFrameSize / dec;

  // Bilinear transform of a one-pole low-pass at 1000 / dec Hz, so 250 Hz for dec = 4.
  const double w = 2.0 * 3.141592653589793 * 1000.0 / dec, k = 2.0 * fs;
  lowpass.sampleRate = fs;
  lowpass.b0 = lowpass.b1 = static_cast<float>(w / (w + k));
  lowpass.a1 = static_cast<float>((k - w) / (k + w));

  lagCount = 0;
  for (int L = 3; L <= 9; ++L) lag[lagCount++] = L;
  // Beyond lag 9 the spacing is geometric: n = 140 gives 9 and n = 0 gives decimatedRate /
  // lowestHz. At 11025 Hz and 25 Hz, base is 49 and the last lag is 441.
  const float base = decimatedRate / 9.0f / lowestHz;
  for (int n = 140; n >= 0 && lagCount < kMaxLags - 1; --n) {
    const float e = static_cast<float>(n) * 0.007142857f;
    const int L = static_cast<int>(decimatedRate / (lowestHz * std::pow(base, e)) + 1e-5f);
    // Truncation repeats short lags; keeping only larger ones leaves the table strictly
    // increasing, which the parabola in evaluate needs for its divisions.
    if (L != lag[lagCount - 1] && L > lag[lagCount - 1]) lag[lagCount++] = L;
  }
  // One more lag at the last spacing gives the longest regular lag a right-hand neighbour for the
  // peak test: after 428 and 441 comes 454.
  lag[lagCount] = 2 * lag[lagCount - 1] - lag[lagCount - 2];
  ++lagCount;
  maxLag = lag[lagCount - 1];

  // updateSums reads back 2 * maxLag - 1 samples before the two new frames, and they must not be
  // overwritten yet. maxLag = 454 with 4 samples per frame needs 1143, so the ring gets 2048; a
  // power of two lets ringMask wrap writePos.
  const int need = maxLag * 5 / 2 + 2 * samplesPerFrame;
  int size = 4;
  while (size < need) size *= 2;
  ringSize = need <= 2 ? 2 : size;
  ringMask = ringSize - 1;
  delete[] ring;
  ring = new int16_t[2 * ringSize];
  // energy adds both squares, so a perfect match has the ratio 0.5 and the threshold is halved to
  // suit.
  threshold = correlationThreshold / 2.0f;
#if defined(__x86_64__)
  // Each setup overwrites pairPath, so a forced path has to be set afterwards, and kPairsAvx2 only
  // where the processor has AVX2.
  pairPath = __builtin_cpu_supports("avx2") ? kPairsAvx2 : kPairsSse2;
#else
  pairPath = kPairsScalar;
#endif
  reset();
}

// Later updates subtract pairs read from the ring, so zero sums are right only together with a
// zeroed ring.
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
  OnePole f = lowpass;  // a local copy keeps the recursion in registers
  for (int i = 0; i < kFrameSize; ++i) frame[i] = f.tick(input16[i]);
  lowpass = f;
  for (int i = 0; i < kFrameSize; i += decimation) {
    float x = frame[i];
    if (x > 1.0f) x = 1.0f;
    if (!(x >= -1.0f)) x = x != x ? 0.0f : -1.0f;  // NaN counts as silence
    // With samples within ±32767 two squares add up to at most 2147352578, which just fits
    // int32_t; -32768 twice would overflow.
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

namespace {
// One update of every lag over N pairs in and N pairs out. Each term is below 2^22, so
// a frame's change of a sum fits 32 bits; the running sums are 64-bit.
// Inlined into each caller so that a constant n unrolls.
inline __attribute__((always_inline)) void updatePairs(int n, const int16_t* ring, int start, int p,
                                                       const int32_t* lag, int lagCount, int64_t* energy,
                                                       int64_t* cross) {
  for (int l = 0; l < lagCount; ++l) {
    const int L = lag[l];
    const int16_t* a = ring + start;  // newest pairs (a, b) enter
    const int16_t* b = ring + start - L;
    const int16_t* x = ring + p;  // oldest pairs (x, y) leave
    const int16_t* y = ring + p + L;
    int32_t e = 0, c = 0;
    // The window is the newest 2 * maxLag - 1 samples, so lag L has 2 * maxLag - 1 - L pairs in
    // it. A pair leaves with the very integer it entered with, because the terms are symmetric and
    // shifted one by one; shifting a total instead would let rounding errors pile up.
    for (int j = 0; j < n; ++j) {
      const int32_t aj = a[j], bj = b[j], xj = x[j], yj = y[j];
      e += ((aj * aj + bj * bj) >> 9) - ((xj * xj + yj * yj) >> 9);
      c += ((aj * bj) >> 9) - ((xj * yj) >> 9);
    }
    energy[l] += e;
    cross[l] += c;
  }
}

template <int N>
void updateAll(const int16_t* ring, int start, int p, const int32_t* lag, int lagCount, int64_t* energy,
               int64_t* cross) {
  updatePairs(N, ring, start, p, lag, lagCount, energy, cross);
}

#if defined(__x86_64__)
// The same update for eight pairs per lag with 16-bit multiply-adds: a² + b² of two
// 16-bit samples fits 31 bits exactly, and each term is shifted before summing.
void updateAll8Sse2(const int16_t* ring, int start, int p, const int32_t* lag, int lagCount, int64_t* energy,
                int64_t* cross) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + start));
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + p));
  auto terms = [](__m128i u, __m128i v, __m128i* e, __m128i* c) {
    // Interleaving u and v makes each multiply-add yield u² + v² of one pair.
    const __m128i lo = _mm_unpacklo_epi16(u, v), hi = _mm_unpackhi_epi16(u, v);
    *e = _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(lo, lo), 9), _mm_srai_epi32(_mm_madd_epi16(hi, hi), 9));
    // The low and high product halves are joined to full 32-bit values, whose arithmetic shift
    // rounds negatives like the scalar path.
    const __m128i pl = _mm_mullo_epi16(u, v), ph = _mm_mulhi_epi16(u, v);
    *c = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(pl, ph), 9), _mm_srai_epi32(_mm_unpackhi_epi16(pl, ph), 9));
  };
  for (int l = 0; l < lagCount; ++l) {
    const int L = lag[l];
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + start - L));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + p + L));
    __m128i ein, cin, eout, cout;
    terms(a, b, &ein, &cin);
    terms(x, y, &eout, &cout);
    const __m128i e = _mm_sub_epi32(ein, eout), c = _mm_sub_epi32(cin, cout);
    // Interleaving e and c reduces both at once: the energy change ends in lane 0, the cross
    // change in lane 1.
    __m128i t = _mm_add_epi32(_mm_unpacklo_epi32(e, c), _mm_unpackhi_epi32(e, c));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
    energy[l] += _mm_cvtsi128_si32(t);
    cross[l] += _mm_cvtsi128_si32(_mm_shuffle_epi32(t, _MM_SHUFFLE(1, 1, 1, 1)));
  }
}

// Eight pairs in and eight out per lag in one 256-bit pass: the newest and oldest
// samples stay put across lags, only their partners move.
__attribute__((target("avx2"))) void updateAll8Avx2(const int16_t* ring, int start, int p, const int32_t* lag,
                                                     int lagCount, int64_t* energy, int64_t* cross) {
  // The low half holds entering samples, the high half leaving ones. The unpacks work within each
  // 128-bit half, so the two stay apart until they are subtracted.
  const __m256i u = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + start))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + p)), 1);
  for (int l = 0; l < lagCount; ++l) {
    const int L = lag[l];
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + start - L))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + p + L)), 1);
    const __m256i lo = _mm256_unpacklo_epi16(u, v), hi = _mm256_unpackhi_epi16(u, v);
    const __m256i e8 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_madd_epi16(lo, lo), 9),
                                        _mm256_srai_epi32(_mm256_madd_epi16(hi, hi), 9));
    const __m256i pl = _mm256_mullo_epi16(u, v), ph = _mm256_mulhi_epi16(u, v);
    const __m256i c8 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(pl, ph), 9),
                                        _mm256_srai_epi32(_mm256_unpackhi_epi16(pl, ph), 9));
    const __m128i e = _mm_sub_epi32(_mm256_castsi256_si128(e8), _mm256_extracti128_si256(e8, 1));
    const __m128i c = _mm_sub_epi32(_mm256_castsi256_si128(c8), _mm256_extracti128_si256(c8, 1));
    __m128i t = _mm_add_epi32(_mm_unpacklo_epi32(e, c), _mm_unpackhi_epi32(e, c));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
    energy[l] += _mm_cvtsi128_si32(t);
    cross[l] += _mm_cvtsi128_si32(_mm_shuffle_epi32(t, _MM_SHUFFLE(1, 1, 1, 1)));
  }
}
#endif
}  // namespace

void PitchDetector::updateSums() {
  // process writes the lower half only, so the mirror is refreshed before the unwrapped reads
  // below.
  std::memcpy(ring + ringSize, ring, sizeof(int16_t) * ringSize);
  int start = updateStart;
  // Unless the new samples wrapped, start moves up one ring length, so that reading back to p
  // stays inside the buffer.
  if (start < writePos) start += ringSize;
  const int n = 2 * samplesPerFrame;
  const int p = start - 2 * maxLag + 1;
  switch (n) {
    case 8:
#if defined(__x86_64__)
      if (pairPath == kPairsAvx2) {
        updateAll8Avx2(ring, start, p, lag, lagCount, energy, cross);
        break;
      }
      if (pairPath == kPairsSse2) {
        updateAll8Sse2(ring, start, p, lag, lagCount, energy, cross);
        break;
      }
#endif
      updateAll<8>(ring, start, p, lag, lagCount, energy, cross);
      break;
    case 4: updateAll<4>(ring, start, p, lag, lagCount, energy, cross); break;
    default:
      updatePairs(n, ring, start, p, lag, lagCount, energy, cross);
      break;
  }
}

float PitchDetector::evaluate() {
  // A ratio is positive exactly when both sums reach the minimum, so the first upward
  // zero crossing is found without dividing; the ratios are computed from there on.
  auto positive = [&](int l) { return energy[l] >= kMinSum && cross[l] >= kMinSum; };
  // Starting at a rise skips the high correlation that the shortest lags have with any smooth
  // signal.
  int i = 1;
  while (i < lagCount && !(positive(i) && !positive(i - 1))) ++i;
  // Quotients four at a time; lags before the crossing or below the minimum get -0.5.
  float num[kMaxLags + 3], den[kMaxLags + 3];
  int l = 0;
  for (; l < lagCount; ++l) {
    const bool use = l >= i && positive(l);
    num[l] = use ? static_cast<float>(cross[l]) : -0.5f;
    den[l] = use ? static_cast<float>(energy[l]) : 1.0f;
  }
  // Padding adds at most three entries, hence the + 3 in the array sizes.
  for (; l % 4 != 0; ++l) {
    num[l] = -0.5f;
    den[l] = 1.0f;
  }
  for (int q = 0; q < l; q += 4) {
    float r[4];
    for (int j = 0; j < 4; ++j) r[j] = num[q + j] / den[q + j];
    for (int j = 0; j < 4 && q + j < lagCount; ++j) ratio[q + j] = r[j];
  }
  if (i >= lagCount) return -1.0f;
  float peak = -1.0f;
  for (int l = i; l < lagCount; ++l)
    if (ratio[l] > peak) peak = ratio[l];
  // The first local peak within 85% of the highest wins, which favours one period over its
  // multiples: with 0.48 at two periods the limit is 0.408, so 0.46 at one period is taken.
  const float limit = 0.85f * peak;
  int k = i + 1;
  while (k + 1 < lagCount && !(ratio[k] > limit && ratio[k] > ratio[k - 1] && ratio[k] > ratio[k + 1])) ++k;
  if (k + 1 >= lagCount) return -1.0f;
  if (ratio[k] <= threshold) return -1.0f;
  const float t = static_cast<float>(lag[k - 1]), o = static_cast<float>(lag[k]), m = static_cast<float>(lag[k + 1]);
  // Weights of the parabola through three unevenly spaced points; refined is its vertex. Lags 9,
  // 10, 11 with ratios 0.40, 0.45, 0.42 give 0.2, -0.45, 0.21 and a vertex at 10.125.
  const float u = ratio[k - 1] / ((t - m) * (t - o));
  const float lo = ratio[k] / ((o - m) * (o - t));
  const float v = ratio[k + 1] / ((m - o) * (m - t));
  const float refined = ((m + o) * u + (m + t) * lo + (o + t) * v) / (2.0f * (u + lo + v));
  if (!(refined > 0.0f)) return -1.0f;
  return decimatedRate / refined;
}
