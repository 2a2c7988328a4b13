#pragma once
// Amplitude of one sinusoidal component of a signal segment (Hann-windowed DFT bin).

#include <cmath>
#include <complex>
#include <vector>

namespace modtest {

inline double toneAmplitude(const std::vector<float>& y, int from, int to, double hz, double fs) {
  std::complex<double> acc = 0.0;
  const int n = to - from;
  const double w = 2.0 * M_PI * hz / fs;
  for (int i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
    acc += static_cast<double>(y[from + i]) * hann * std::polar(1.0, -w * i);
  }
  return 4.0 * std::abs(acc) / n;  // the window's mean is 0.5
}

}  // namespace modtest
