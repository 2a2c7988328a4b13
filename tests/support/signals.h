#pragma once
// Test signals and measurements: generators, levels in dB, and frequency responses
// measured from impulse responses.

#include <complex>
#include <cstdint>
#include <vector>

namespace testsupport {

std::vector<float> impulse(int length, float amplitude = 1.0f, int at = 0);
std::vector<float> sine(int length, double frequencyHz, double sampleRate, float amplitude = 1.0f,
                        double phase = 0.0);
// Deterministic white noise in [-amplitude, amplitude) (its own generator, never the engine's).
std::vector<float> noise(int length, float amplitude = 1.0f, uint32_t seed = 12345);
std::vector<float> constant(int length, float value);

double peak(const std::vector<float>& x, int from = 0, int to = -1);
double rms(const std::vector<float>& x, int from = 0, int to = -1);
double toDb(double linear);  // -inf for 0
double peakDb(const std::vector<float>& x, int from = 0, int to = -1);
double rmsDb(const std::vector<float>& x, int from = 0, int to = -1);

// H(f) of an impulse response, by direct evaluation of its transform at f.
std::complex<double> responseAt(const std::vector<float>& ir, double frequencyHz, double sampleRate);
double magnitudeDbAt(const std::vector<float>& ir, double frequencyHz, double sampleRate);
// Magnitudes in dB at n log-spaced frequencies from lo to hi.
struct ResponsePoint {
  double hz;
  double db;
};
std::vector<ResponsePoint> magnitudeResponse(const std::vector<float>& ir, double sampleRate, double lo,
                                             double hi, int n);

// Index of the largest |x|.
int argMaxAbs(const std::vector<float>& x);

// Relative RMS error of out against the direct convolution of in with ir, over in's length
// (out as long as in at least).
double directConvolutionError(const std::vector<float>& out, const std::vector<float>& in,
                              const std::vector<float>& ir);

}  // namespace testsupport
