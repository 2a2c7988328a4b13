/*
 * Generates test signals as float vectors and measures them, accumulating in double. Measurements
 * over a window first clip it through range, and the dB readings go through toDb, so silence reads
 * as minus infinity. Frequency responses are summed straight from the impulse response at each
 * requested frequency, so they are not tied to an FFT's bins.
 */
#include "tests/support/signals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace testsupport {

namespace {
// A negative `to` (the default -1) means the end of the signal. `from` is not capped, so a window
// starting past the end is empty and the callers' loops do not run.
void range(const std::vector<float>& x, int& from, int& to) {
  if (to < 0 || to > static_cast<int>(x.size())) to = static_cast<int>(x.size());
  if (from < 0) from = 0;
}
}  // namespace

std::vector<float> impulse(int length, float amplitude, int at) {
  std::vector<float> x(length, 0.0f);
  if (at >= 0 && at < length) x[at] = amplitude;
  return x;
}

std::vector<float> sine(int length, double hz, double fs, float amplitude, double phase) {
  std::vector<float> x(length);
  for (int i = 0; i < length; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / fs + phase));
  return x;
}

std::vector<float> noise(int length, float amplitude, uint32_t seed) {
  std::vector<float> x(length);
  uint32_t s = seed;
  for (int i = 0; i < length; ++i) {
    // A xorshift step: the state must start non-zero, because zero maps to itself.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The top 24 bits fit a float exactly: 0 gives -amplitude, 8388608 gives 0, and 16777215 stays
    // just under +amplitude.
    x[i] = amplitude * (static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f);
  }
  return x;
}

std::vector<float> constant(int length, float value) { return std::vector<float>(length, value); }

double peak(const std::vector<float>& x, int from, int to) {
  range(x, from, to);
  double p = 0.0;
  for (int i = from; i < to; ++i) p = std::max(p, static_cast<double>(std::fabs(x[i])));
  return p;
}

double rms(const std::vector<float>& x, int from, int to) {
  range(x, from, to);
  if (to <= from) return 0.0;
  double s = 0.0;
  for (int i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / (to - from));
}

double toDb(double v) { return v > 0.0 ? 20.0 * std::log10(v) : -std::numeric_limits<double>::infinity(); }
double peakDb(const std::vector<float>& x, int from, int to) { return toDb(peak(x, from, to)); }
double rmsDb(const std::vector<float>& x, int from, int to) { return toDb(rms(x, from, to)); }

std::complex<double> responseAt(const std::vector<float>& ir, double hz, double fs) {
  std::complex<double> h = 0.0;
  const double w = 2.0 * M_PI * hz / fs;
  for (size_t n = 0; n < ir.size(); ++n) h += static_cast<double>(ir[n]) * std::polar(1.0, -w * static_cast<double>(n));
  return h;
}

double magnitudeDbAt(const std::vector<float>& ir, double hz, double fs) { return toDb(std::abs(responseAt(ir, hz, fs))); }

std::vector<ResponsePoint> magnitudeResponse(const std::vector<float>& ir, double fs, double lo, double hi, int n) {
  std::vector<ResponsePoint> out;
  for (int i = 0; i < n; ++i) {
    // A single point sits at lo, which avoids dividing by zero. With lo 100, hi 10000 and n 3 the
    // points are 100, 1000 and 10000.
    double f = n > 1 ? lo * std::pow(hi / lo, static_cast<double>(i) / (n - 1)) : lo;
    out.push_back({f, magnitudeDbAt(ir, f, fs)});
  }
  return out;
}

int argMaxAbs(const std::vector<float>& x) {
  int best = 0;
  // The strict comparison keeps the earliest of equal peaks; an empty signal gives 0.
  for (int i = 1; i < static_cast<int>(x.size()); ++i)
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  return best;
}

double directConvolutionError(const std::vector<float>& out, const std::vector<float>& in,
                              const std::vector<float>& ir) {
  double errSq = 0, refSq = 0;
  const int len = static_cast<int>(ir.size());
  for (int i = 0; i < static_cast<int>(in.size()); ++i) {
    double ref = 0;
    // Starts where i - j is still inside ir: with len 3 and i 5, j runs from 3 to 5.
    for (int j = std::max(0, i - len + 1); j <= i; ++j) ref += double(in[j]) * ir[i - j];
    errSq += (out[i] - ref) * (out[i] - ref);
    refSq += ref * ref;
  }
  return std::sqrt(errSq / refSq);
}

}  // namespace testsupport
