/*
 * Reduces an effect's response to a few measured figures: level and harmonic distortion of a tone,
 * size and timing of a gain step, depth and rate of modulation. The figure functions drive the
 * effect on one channel with a generated signal and analyse the output afterwards. They run the
 * caller's instance, so its state carries from one measurement into the next.
 */
#include "effects/amp_drive/tests/rate_rule.h"

#include <complex>

namespace raterule {

// Correlates the range with a rotating phasor under a four-term Blackman-Harris window, whose low
// side lobes keep a strong fundamental out of weak harmonics. Dividing by the window's sum and
// doubling for the negative-frequency half makes a sine of amplitude 0.25 read 0.25.
double lineAmplitude(const std::vector<float>& y, size_t from, size_t to, double hz, double fs) {
  const size_t n = to - from;
  std::complex<double> sum = 0.0;
  double weights = 0.0;
  const std::complex<double> step = std::polar(1.0, -2 * kPi * hz / fs);
  std::complex<double> rot = 1.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = 2 * kPi * i / n;
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    sum += w * double(y[from + i]) * rot;
    weights += w;
    rot *= step;
    // Repeated multiplication lets the phasor's length drift, so it is pulled back to 1 every 1024
    // samples.
    if ((i & 1023) == 1023) rot /= std::abs(rot);
  }
  return 2.0 * std::abs(sum) / weights;
}

ToneFigures toneFigures(DspEffect& fx, double fs, double hz, double amplitude, double settle, double span) {
  const std::vector<float> y = testsupport::effectrun::run(fx, 1, tone(settle + span, fs, hz, amplitude));
  const size_t from = static_cast<size_t>(settle * fs), to = y.size();
  double power = 0.0;
  for (size_t i = from; i < to; ++i) power += double(y[i]) * y[i];
  const double fundamental = lineAmplitude(y, from, to, hz, fs);
  double harmonics = 0.0;
  // At 1 kHz harmonics 2 to 9 count; at 5 kHz just 2 and 3, since the fourth is not below 20 kHz.
  for (int k = 2; k <= 9 && k * hz < 20000.0; ++k) harmonics += std::pow(lineAmplitude(y, from, to, k * hz, fs), 2);
  return {10 * std::log10(power / double(to - from) + 1e-30),
          fundamental > 0.0 ? std::sqrt(harmonics) / fundamental : 0.0};
}

// Entry k looks back over the window ending at k hops. Early windows are shorter, and the empty
// one at k = 0 reads 0 dB. x must be at least as long as y.
std::vector<double> gainTrack(const std::vector<float>& x, const std::vector<float>& y, double fs) {
  const size_t w = static_cast<size_t>(std::lround(kGainWindow * fs));
  std::vector<double> g;
  for (int k = 0;; ++k) {
    const size_t end = static_cast<size_t>(std::lround(k * kGainHop * fs));
    if (end > y.size()) break;
    double a = 0.0, b = 0.0;
    for (size_t i = end >= w ? end - w : 0; i < end; ++i) {
      a += double(x[i]) * x[i];
      b += double(y[i]) * y[i];
    }
    g.push_back(10 * std::log10((b + 1e-30) / (a + 1e-30)));
  }
  return g;
}

StepFigures stepFigures(DspEffect& fx, double fs, bool up, double quiet, double loud, double start) {
  testsupport::renderSilence(fx, static_cast<int>(0.5 * fs / kFrameSize));
  std::vector<float> x(static_cast<size_t>(6.0 * fs));
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = i / fs;
    x[i] = static_cast<float>(std::pow(10.0, (t >= 1.0 && t < 3.0 ? loud : quiet) / 20.0) *
                              std::sin(2 * kPi * 1000.0 * t));
  }
  const std::vector<double> g = gainTrack(x, testsupport::effectrun::run(fx, 1, x), fs);
  const double stepAt = up ? 1.0 : 3.0, endAt = up ? 3.0 : 6.0;
  // Entries before `start` are skipped, but the returned time still counts from the step itself.
  const size_t first = static_cast<size_t>(std::lround((stepAt + start) / kGainHop));
  const size_t last = static_cast<size_t>(std::lround(endAt / kGainHop)) - 1;
  const size_t tail = static_cast<size_t>(std::lround(0.2 / kGainHop));
  double settled = 0.0;
  for (size_t i = last - tail; i < last; ++i) settled += g[i];
  settled /= double(tail);
  const double from = g[first], middle = 0.5 * (from + settled);
  // Halfway is taken in dB: from 0 to -12 dB, the first entry at or below -6 dB ends the search.
  // With no gain change the first entry already qualifies.
  for (size_t i = first; i < last; ++i)
    if (settled > from ? g[i] >= middle : g[i] <= middle) return {settled - from, i * kGainHop - stepAt};
  return {settled - from, -1.0};
}

namespace {
// Sorts its own copy, so the caller's series stays in time order; v must not be empty.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1))];
}
// The strongest line of v (sampled every `period` seconds) from 0.2 to 20 Hz.
double strongestLine(const std::vector<double>& v, double period) {
  // Without removing the mean, a steady offset would leak into the lowest frequencies and win the
  // search.
  double mean = 0.0;
  for (double e : v) mean += e;
  mean /= double(v.size());
  double best = 0.0, bestHz = 0.0;
  for (double hz = 0.2; hz < 20.0; hz *= 1.002) {
    std::complex<double> c = 0.0, rot = 1.0;
    const std::complex<double> step = std::polar(1.0, -2 * kPi * hz * period);
    for (double e : v) {
      c += (e - mean) * rot;
      rot *= step;
    }
    if (std::abs(c) > best) {
      best = std::abs(c);
      bestHz = hz;
    }
  }
  return bestHz;
}
}  // namespace

ModulationFigures modulationFigures(DspEffect& fx, double fs, double hz, double settle, double span) {
  const std::vector<float> y = testsupport::effectrun::run(fx, 1, tone(settle + span, fs, hz, 0.25));
  const size_t from = static_cast<size_t>(settle * fs), n = y.size() - from;
  const size_t w = static_cast<size_t>(std::lround(0.004 * fs)), d = static_cast<size_t>(std::lround(0.001 * fs));
  std::vector<std::complex<double>> z(n);
  double power = 0.0;
  for (size_t i = 0; i < n; ++i) {
    // Shifts the tone to 0 Hz, so magnitude follows its envelope and phase its pitch. The moving
    // average below suppresses the image at twice the tone's frequency.
    z[i] = double(y[from + i]) * std::polar(1.0, -2 * kPi * hz * double(from + i) / fs);
    power += double(y[from + i]) * y[from + i];
  }
  std::vector<std::complex<double>> base;
  std::complex<double> sum = 0.0;
  for (size_t i = 0; i < w; ++i) sum += z[i];
  for (size_t i = 0; i + w < n; ++i) {
    if (i % d == 0) base.push_back(sum / double(w));
    sum += z[i + w] - z[i];
  }
  std::vector<double> envelope, pitch, cents;
  for (const auto& b : base) envelope.push_back(std::abs(b));
  const double median = percentile(envelope, 0.5);
  for (size_t i = 1; i < base.size(); ++i) {
    // Phase advance per millisecond gives the deviation in Hz: 0.0628 rad is about 10 Hz, or 17
    // cents at 1 kHz. Beyond 500 Hz either way it wraps.
    const double dev = std::arg(base[i] / base[i - 1]) / (2 * kPi * 0.001);
    pitch.push_back(dev);
    // Phase is unreliable where the envelope nearly vanishes, so those points stay out of the
    // cents; pitch keeps them to preserve even spacing for the line search.
    if (envelope[i] > 0.3 * median && envelope[i - 1] > 0.3 * median)
      cents.push_back(1200 * std::log2((hz + dev) / hz));
  }
  return {10 * std::log10(power / double(n) + 1e-30),
          20 * std::log10(percentile(envelope, 0.99) / percentile(envelope, 0.01)),
          0.5 * (percentile(cents, 0.99) - percentile(cents, 0.01)),
          strongestLine(envelope, 0.001), strongestLine(pitch, 0.001)};
}

}  // namespace raterule
