#include "tests/support/loudness.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace testsupport {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The K-weighting's analogue design: corner, gain and quality of the shelf; corner and
// quality of the high-pass. Through the bilinear transform at 48 kHz they give the
// coefficients the recommendation tabulates.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfBandShare = 0.4996667741545416;  // the gain's exponent at the corner
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;
// The loudness of a full-scale sine on one channel is -3.01 LUFS.
constexpr double kLoudnessOffset = -0.691;
constexpr double kAbsoluteGate = -70.0;  // LUFS
constexpr double kRelativeGate = -10.0;  // LU under the loudness of the blocks the absolute gate keeps

struct Section {
  BiquadCoefficients c;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double operator()(double x) {
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

double loudnessOf(double meanSquare) { return kLoudnessOffset + 10.0 * std::log10(meanSquare); }

// 4-times oversampling: the taps that interpolate at k + phase / 4 from x[k - 15 .. k + 16]
// (a Hann-windowed sinc: within 0.01 dB up to 0.4 of the rate).
constexpr int kHalfTaps = 16;
struct Interpolator {
  double taps[3][2 * kHalfTaps];
  double gainBound = 0.0;  // the largest sum of |taps| of a phase
  Interpolator() {
    for (int phase = 1; phase < 4; ++phase) {
      double sum = 0.0;
      for (int j = -kHalfTaps + 1; j <= kHalfTaps; ++j) {
        const double d = j - phase / 4.0;
        const double w = 0.5 + 0.5 * std::cos(kPi * d / kHalfTaps);
        const double t = std::sin(kPi * d) / (kPi * d) * w;
        taps[phase - 1][j + kHalfTaps - 1] = t;
        sum += std::fabs(t);
      }
      gainBound = std::max(gainBound, sum);
    }
  }
};
}  // namespace

BiquadCoefficients kWeightingShelf(double fs) {
  const double k = std::tan(kPi * kShelfHz / fs);
  const double vh = std::pow(10.0, kShelfDb / 20.0), vb = std::pow(vh, kShelfBandShare);
  const double a0 = 1.0 + k / kShelfQ + k * k;
  return {(vh + vb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / kShelfQ + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / kShelfQ + k * k) / a0};
}

BiquadCoefficients kWeightingHighPass(double fs) {
  const double k = std::tan(kPi * kHighPassHz / fs);
  const double a0 = 1.0 + k / kHighPassQ + k * k;
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / kHighPassQ + k * k) / a0};
}

double integratedLoudness(const std::vector<std::vector<float>>& channels, double fs) {
  const double minusInf = -std::numeric_limits<double>::infinity();
  if (channels.empty()) return minusInf;
  size_t n = channels[0].size();
  for (const auto& c : channels) n = std::min(n, c.size());
  // The K-weighted power of each 100 ms step, summed over the channels.
  const size_t step = static_cast<size_t>(std::lround(0.1 * fs));
  const size_t steps = step > 0 ? n / step : 0;
  if (steps < 4) return minusInf;
  std::vector<double> stepPower(steps, 0.0);
  for (const auto& c : channels) {
    Section shelf{kWeightingShelf(fs)}, highPass{kWeightingHighPass(fs)};
    for (size_t s = 0; s < steps; ++s) {
      double sum = 0.0;
      for (size_t k = s * step; k < (s + 1) * step; ++k) {
        const double y = highPass(shelf(c[k]));
        sum += y * y;
      }
      stepPower[s] += sum;
    }
  }
  // 400 ms blocks overlapping by 75 %: four steps each.
  std::vector<double> blocks;
  for (size_t s = 0; s + 4 <= steps; ++s)
    blocks.push_back((stepPower[s] + stepPower[s + 1] + stepPower[s + 2] + stepPower[s + 3]) / (4.0 * step));
  auto gatedMean = [&](double gate) {
    double sum = 0.0;
    int count = 0;
    for (double z : blocks)
      if (z > 0.0 && loudnessOf(z) > gate) sum += z, ++count;
    return count > 0 ? sum / count : 0.0;
  };
  const double kept = gatedMean(kAbsoluteGate);
  if (kept <= 0.0) return minusInf;
  const double mean = gatedMean(loudnessOf(kept) + kRelativeGate);
  return mean > 0.0 ? loudnessOf(mean) : minusInf;
}

double truePeak(const std::vector<float>& x) {
  static const Interpolator interpolator;
  const long n = static_cast<long>(x.size());
  double peak = 0.0;
  for (float v : x) peak = std::max(peak, std::fabs(static_cast<double>(v)));
  // The signal with kHalfTaps zeros on either side (and one more at the end, read by the
  // unused lane of an odd last position), so no tap needs a bounds check: the filter's
  // sums are the same, term by term, and much cheaper to form.
  std::vector<double> padded(x.size() + 2 * kHalfTaps + 1, 0.0);
  for (long k = 0; k < n; ++k) padded[static_cast<size_t>(k + kHalfTaps)] = static_cast<double>(x[static_cast<size_t>(k)]);
  const double* at = padded.data() + kHalfTaps;  // at[k] for -kHalfTaps <= k <= n + kHalfTaps
  const double* t0 = interpolator.taps[0];
  const double* t1 = interpolator.taps[1];
  const double* t2 = interpolator.taps[2];
  // Blocks of positions whose neighbourhood cannot reach over the peak found so far
  // (their samples times the taps' largest gain) are skipped.
  constexpr long kBlock = 64;
  for (long from = 0; from < n; from += kBlock) {
    const long to = std::min(n, from + kBlock);
    double near = 0.0;
    for (long k = from - kHalfTaps + 1; k < to + kHalfTaps; ++k) near = std::max(near, std::fabs(at[k]));
    if (near * interpolator.gainBound <= peak) continue;
    // Two positions at a time, one in each lane; each lane forms its position's sums term
    // by term, in the order of the taps.
    for (long k = from; k < to; k += 2) {
      const double* w = at + k - kHalfTaps + 1;
      __m128d v0 = _mm_setzero_pd(), v1 = _mm_setzero_pd(), v2 = _mm_setzero_pd();
      for (int i = 0; i < 2 * kHalfTaps; ++i) {
        const __m128d x2 = _mm_loadu_pd(w + i);
        v0 = _mm_add_pd(v0, _mm_mul_pd(_mm_set1_pd(t0[i]), x2));
        v1 = _mm_add_pd(v1, _mm_mul_pd(_mm_set1_pd(t1[i]), x2));
        v2 = _mm_add_pd(v2, _mm_mul_pd(_mm_set1_pd(t2[i]), x2));
      }
      double a[2], b[2], c[2];
      _mm_storeu_pd(a, v0);
      _mm_storeu_pd(b, v1);
      _mm_storeu_pd(c, v2);
      const int lanes = k + 1 < to ? 2 : 1;
      for (int lane = 0; lane < lanes; ++lane) {
        peak = std::max(peak, std::fabs(a[lane]));
        peak = std::max(peak, std::fabs(b[lane]));
        peak = std::max(peak, std::fabs(c[lane]));
      }
    }
  }
  return peak;
}

double truePeakDb(const std::vector<float>& l, const std::vector<float>& r) {
  return 20.0 * std::log10(std::max({truePeak(l), truePeak(r), 1e-15}));
}

double sideToMidDb(const std::vector<float>& l, const std::vector<float>& r) {
  double mid = 0.0, side = 0.0;
  for (size_t k = 0; k < std::min(l.size(), r.size()); ++k) {
    const double m = 0.5 * (static_cast<double>(l[k]) + r[k]), s = 0.5 * (static_cast<double>(l[k]) - r[k]);
    mid += m * m;
    side += s * s;
  }
  if (side <= 0.0) return -300.0;
  return 10.0 * std::log10(side / std::max(mid, 1e-300));
}

double correlation(const std::vector<float>& a, const std::vector<float>& b) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
    ab += static_cast<double>(a[k]) * b[k];
    aa += static_cast<double>(a[k]) * a[k];
    bb += static_cast<double>(b[k]) * b[k];
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace testsupport
