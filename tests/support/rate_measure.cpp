/*
 * Measures level, distortion, modulation, timing and decay in sampled signals, and makes a
 * multi-sine to excite what is measured. The functions share no state; ranges are half-open, from
 * up to but not including to. Some work on audio samples, others on curves sampled at a fixed hop:
 * demodulate turns a tone into such curves, which stepTime and strongestRate can read if they are
 * given the same hop. Where the data cannot support a figure, several of them return NaN, so
 * callers must expect it.
 */
#include "tests/support/rate_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace testsupport {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Correlates the range with a rotating phasor under a Blackman-Harris window, whose low side lobes
// keep strong neighbours out of the reading. Dividing by the window's sum and doubling gives the
// peak amplitude: a sine of amplitude 0.5 reads 0.5. Ranges of one sample or less give 0, which
// also keeps n - 1 from being zero.
double windowedAmplitude(const std::vector<float>& y, int from, int to, double hz, double fs) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(y.size()));
  const int n = to - from;
  if (n <= 1) return 0.0;
  std::complex<double> acc = 0.0;
  double sum = 0.0;
  const std::complex<double> step = std::polar(1.0, -2.0 * kPi * hz / fs);
  std::complex<double> turn = 1.0;
  for (int i = 0; i < n; ++i) {
    const double x = 2.0 * kPi * i / (n - 1);
    const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    acc += static_cast<double>(y[from + i]) * w * turn;
    sum += w;
    turn *= step;
    if ((i & 1023) == 1023) turn /= std::abs(turn);  // keeps the rotation on the unit circle
  }
  return 2.0 * std::abs(acc) / sum;
}

// Not normalised for length, so values compare only within the same x and hop. The mean is taken
// off first, or its leakage would swamp slow rates.
double power(const std::vector<double>& x, double hz, double hop, double mean) {
  std::complex<double> acc = 0.0;
  for (size_t i = 0; i < x.size(); ++i) acc += (x[i] - mean) * std::polar(1.0, -2.0 * kPi * hz * hop * i);
  return std::norm(acc);
}
}  // namespace

std::vector<float> multiSine(int length, double fs, double lo, double hi, int count, double rmsDb, uint32_t seed) {
  std::vector<double> hz(static_cast<size_t>(count)), phase(static_cast<size_t>(count));
  uint32_t s = seed;
  for (int k = 0; k < count; ++k) {
    // Geometric spacing: 100 to 1600 Hz with five sines gives 100, 200, 400, 800 and 1600. A
    // single sine sits at lo.
    hz[k] = count > 1 ? lo * std::pow(hi / lo, static_cast<double>(k) / (count - 1)) : lo;
    s = s * 1664525u + 1013904223u;
    // The upper 24 bits become a phase from 0 up to 2 pi; the low bits of such a generator repeat
    // after short periods. The same seed gives the same signal.
    phase[k] = 2.0 * kPi * (s >> 8) / 16777216.0;
  }
  // Each sine has amplitude a: the sum's RMS is a sqrt(count / 2).
  const double a = std::pow(10.0, rmsDb / 20.0) / std::sqrt(count / 2.0);
  std::vector<float> x(static_cast<size_t>(std::max(length, 0)));
  for (int k = 0; k < count; ++k) {
    const double w = 2.0 * kPi * hz[k] / fs;
    for (int i = 0; i < length; ++i) x[i] += static_cast<float>(a * std::sin(w * i + phase[k]));
  }
  return x;
}

double componentAmplitude(const std::vector<float>& y, int from, int to, double hz, double fs) {
  return windowedAmplitude(y, from, to, hz, fs);
}

// Runs the signal through two identical band-pass biquads with unit gain at hz. width is the
// bandwidth as a fraction of hz, the inverse of Q: 0.1 means a Q of 10 for each section.
std::vector<float> bandPassed(const std::vector<float>& y, double hz, double fs, double width) {
  const double w = 2.0 * kPi * hz / fs, alpha = std::sin(w) * width / 2.0, a0 = 1.0 + alpha;
  const double b0 = alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
  double x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
  std::vector<float> out(y.size());
  for (size_t i = 0; i < y.size(); ++i) {
    double v = y[i];
    for (int k = 0; k < 2; ++k) {
      // The numerator is b0, 0, -b0, hence the difference with the input two samples back and no
      // x1 term.
      const double o = b0 * (v - x2[k]) - a1 * y1[k] - a2 * y2[k];
      x2[k] = x1[k], x1[k] = v, y2[k] = y1[k], y1[k] = o;
      v = o;
    }
    out[i] = static_cast<float>(v);
  }
  return out;
}

double bandAmplitude(const std::vector<float>& y, int from, int to, double hz, double fs, double width) {
  to = std::min(to, static_cast<int>(y.size()));
  // Filtering starts at the signal's first sample, not at from, so the filter has the time before
  // from to settle.
  const std::vector<float> b = bandPassed(std::vector<float>(y.begin(), y.begin() + std::max(to, 0)), hz, fs, width);
  double sum = 0.0;
  for (int i = std::max(from, 0); i < to; ++i) sum += static_cast<double>(b[i]) * b[i];
  // Twice the mean square, under the root, is a sine's peak amplitude: 0.5 has a mean square of
  // 0.125 and reads 0.5.
  return to > from ? std::sqrt(2.0 * sum / (to - from)) : 0.0;
}

// The power-weighted RMS distance, in Hz, of the energy near hz from hz itself. Even a steady tone
// does not read 0, since the window has a width of its own that shrinks as the range grows;
// compare only ranges of equal length.
double toneSpread(const std::vector<float>& y, int from, int to, double hz, double fs) {
  to = std::min(to, static_cast<int>(y.size()));
  from = std::max(from, 0);
  if (to - from < static_cast<int>(0.5 * fs)) return std::numeric_limits<double>::quiet_NaN();
  // Mixed down to 0 Hz, through a fourth-order Butterworth low-pass at 60 Hz (two biquads,
  // prewarped bilinear, in double: 50 dB down at 124 Hz), and kept at about 500 Hz.
  const double w = std::tan(kPi * 60.0 / fs);
  double b[3], a1[2], a2[2], state[2][2][4] = {};  // [section][re, im][x1, x2, y1, y2]
  const double q[2] = {0.54119610, 1.30656296};
  for (int k = 0; k < 2; ++k) {
    const double n = 1.0 / (1.0 + w / q[k] + w * w);
    // The two numerators differ only in scale, so using the last one for both sections multiplies
    // base by a constant, which cancels in moment / total.
    b[0] = w * w * n, b[1] = 2.0 * b[0], b[2] = b[0];
    a1[k] = 2.0 * (w * w - 1.0) * n, a2[k] = (1.0 - w / q[k] + w * w) * n;
  }
  const int step = std::max(1, static_cast<int>(std::lround(fs / 500.0)));
  // The true rate after rounding the step: 44100 Hz gives a step of 88 and about 501.1 Hz, so the
  // rotation below must use this and not 500.
  const double rate = fs / step;
  std::vector<std::complex<double>> base;
  const std::complex<double> turn = std::polar(1.0, -2.0 * kPi * hz / fs);
  std::complex<double> phasor = 1.0;
  for (int i = 0; i < to; ++i) {
    const std::complex<double> z = static_cast<double>(y[i]) * phasor;
    phasor *= turn;
    if ((i & 1023) == 1023) phasor /= std::abs(phasor);
    double v[2] = {z.real(), z.imag()};
    for (int k = 0; k < 2; ++k)
      for (int c = 0; c < 2; ++c) {
        double* st = state[k][c];
        const double o = b[0] * v[c] + b[1] * st[0] + b[2] * st[1] - a1[k] * st[2] - a2[k] * st[3];
        st[1] = st[0], st[0] = v[c], st[3] = st[2], st[2] = o;
        v[c] = o;
      }
    if (i >= from && (i - from) % step == 0) base.emplace_back(v[0], v[1]);
  }
  // Blackman-Harris readings a quarter hertz apart within 20 Hz of the tone.
  const size_t n = base.size();
  double moment = 0.0, total = 0.0;
  for (double d = -20.0; d <= 20.0; d += 0.25) {
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
      const double win = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
      acc += base[i] * win * std::polar(1.0, -2.0 * kPi * d * static_cast<double>(i) / rate);
    }
    const double p = std::norm(acc);
    moment += p * d * d;
    total += p;
  }
  return total > 0.0 ? std::sqrt(moment / total) : std::numeric_limits<double>::quiet_NaN();
}

// Root of the summed squares of the harmonics over the fundamental: 0.03 and 0.04 against 1 give
// 0.05. hz must be positive for the loop to end; a fundamental of 0 gives infinity.
double harmonicDistortion(const std::vector<float>& y, int from, int to, double hz, double fs, double maxHz) {
  const double fundamental = windowedAmplitude(y, from, to, hz, fs);
  double sum = 0.0;
  for (int k = 2; k * hz <= maxHz && k * hz < 0.5 * fs; ++k) {
    const double a = windowedAmplitude(y, from, to, k * hz, fs);
    sum += a * a;
  }
  return fundamental > 0.0 ? std::sqrt(sum) / fundamental : std::numeric_limits<double>::infinity();
}

Demodulated demodulate(const std::vector<float>& y, double carrierHz, double fs, double windowSeconds,
                       double hopSeconds) {
  Demodulated d;
  d.hop = hopSeconds;
  const int n = static_cast<int>(y.size());
  // A whole number of carrier periods, to the nearest sample.
  const double periods = std::max(1.0, std::round(windowSeconds * carrierHz));
  // Over whole periods the mixing product at twice the carrier nearly averages out. For 10 ms at
  // 440 Hz, 4.4 periods become 4, or 436 samples at 48 kHz.
  const int window = std::max(1, static_cast<int>(std::lround(periods * fs / carrierHz)));
  // Running sums of the mixed-down signal, so each reading costs two look-ups.
  std::vector<std::complex<double>> sum(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; ++i)
    sum[i + 1] = sum[i] + static_cast<double>(y[i]) * std::polar(1.0, -2.0 * kPi * carrierHz * i / fs);
  std::complex<double> previous;
  for (double t = 0.5 * windowSeconds;; t += hopSeconds) {
    const int centre = static_cast<int>(std::lround(t * fs));
    // A window of whole periods can be longer than windowSeconds: the first readings then
    // start at the signal's first sample.
    const int a = std::max(0, centre - window / 2), b = a + window;
    if (b > n) break;
    const std::complex<double> z = (sum[b] - sum[a]) * (2.0 / window);
    // Frequency from the phase turn between readings (unwrapped within one hop).
    double hz = carrierHz;
    // A quarter turn within a 5 ms hop reads as 50 Hz above the carrier. Deviations beyond half
    // the reading rate, here 100 Hz, wrap round.
    if (!d.amplitude.empty() && std::abs(z) > 0.0 && std::abs(previous) > 0.0)
      hz += std::arg(z * std::conj(previous)) / (2.0 * kPi * hopSeconds);
    d.amplitude.push_back(std::abs(z));
    d.hz.push_back(hz);
    previous = z;
  }
  // The first reading has no predecessor to turn from, so it takes its neighbour's frequency.
  if (d.hz.size() > 1) d.hz[0] = d.hz[1];
  return d;
}

// Area between the curve and its settled value, divided by the step's height; for an exponential
// this is its time constant. Falling from 1 to 0.5 with a 20 ms constant, the area is 0.01 and the
// result 0.02 s. Rises work too, as both signs flip. from is where the step begins and needs three
// points before it.
double stepTime(const std::vector<double>& curve, double hop, size_t from, size_t to, double minStep) {
  to = std::min(to, curve.size());
  if (from < 3 || to <= from + 10) return std::numeric_limits<double>::quiet_NaN();
  const size_t tail = std::max<size_t>(1, (to - from) / 10);
  double settled = 0.0;
  for (size_t i = to - tail; i < to; ++i) settled += curve[i];
  settled /= static_cast<double>(tail);
  const double before = (curve[from - 1] + curve[from - 2] + curve[from - 3]) / 3.0;
  const double step = before - settled;
  if (!(std::fabs(step) >= minStep)) return std::numeric_limits<double>::quiet_NaN();
  double area = 0.0;
  for (size_t i = from; i < to; ++i) area += (curve[i] - settled) * hop;
  return area / step;
}

double reverbTime(const std::vector<float>& y, double fs, double fromDb, double toDb) {
  std::vector<double> e(y.size() + 1, 0.0);
  // Energy remaining from each sample to the end, summed backwards; it never rises, so noisy
  // decays still cross a level once.
  for (size_t i = y.size(); i-- > 0;) e[i] = e[i + 1] + static_cast<double>(y[i]) * y[i];
  if (!(e[0] > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  // Crossings interpolated between samples, so the figure is not quantised by the rate.
  auto crossing = [&](double db) {
    double last = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
      const double level = 10.0 * std::log10(e[i] / e[0] + 1e-300);
      if (level < db) {
        // With -4.9 dB at sample 99 and -5.1 at 100, a level of -5 falls at 99.5.
        const double f = i > 0 && last != level ? (last - db) / (last - level) : 0.0;
        return (static_cast<double>(i) - 1.0 + f) / fs;
      }
      last = level;
    }
    return std::numeric_limits<double>::quiet_NaN();
  };
  // Extrapolates to 60 dB: -5 dB at 0.1 s and -35 dB at 0.7 s give 2 * 0.6 = 1.2 s. A level that
  // is not reached makes the result NaN.
  return 60.0 / (fromDb - toDb) * (crossing(toDb) - crossing(fromDb));
}

double energyCentreTime(const std::vector<float>& y, double fs) {
  double moment = 0.0, total = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    const double e = static_cast<double>(y[i]) * y[i];
    moment += e * static_cast<double>(i);
    total += e;
  }
  return total > 0.0 ? moment / total / fs : std::numeric_limits<double>::quiet_NaN();
}

double strongestRate(const std::vector<double>& x, double hop, double lo, double hi) {
  if (x.size() < 4) return std::numeric_limits<double>::quiet_NaN();
  double mean = 0.0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  const double span = hop * static_cast<double>(x.size());
  // A tenth of the resolution 1 / span, so the grid cannot step over a peak: 2 s of curve is
  // searched every 0.05 Hz.
  const double step = 0.1 / span;
  double best = lo, bestPower = -1.0;
  for (double f = lo; f <= hi; f += step) {
    const double p = power(x, f, hop, mean);
    if (p > bestPower) bestPower = p, best = f;
  }
  // Golden-section refinement around the best grid point.
  double a = std::max(lo, best - step), b = std::min(hi, best + step);
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  double c = b - g * (b - a), d = a + g * (b - a);
  double pc = power(x, c, hop, mean), pd = power(x, d, hop, mean);
  // Each round keeps 0.618 of the bracket and reuses one of the two readings, so it costs a single
  // new one.
  for (int i = 0; i < 40; ++i) {
    if (pc > pd) {
      b = d, d = c, pd = pc;
      c = b - g * (b - a), pc = power(x, c, hop, mean);
    } else {
      a = c, c = d, pc = pd;
      d = a + g * (b - a), pd = power(x, d, hop, mean);
    }
  }
  return 0.5 * (a + b);
}

// Interpolates between ranks: for 1, 2, 3, 10 and p = 0.5 the position is 1.5 and the result 2.5.
// Sorting works on the function's own copy.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  const double at = std::clamp(p, 0.0, 1.0) * static_cast<double>(values.size() - 1);
  const size_t i = static_cast<size_t>(at);
  const double f = at - static_cast<double>(i);
  return i + 1 < values.size() ? values[i] + f * (values[i + 1] - values[i]) : values[i];
}

}  // namespace testsupport
