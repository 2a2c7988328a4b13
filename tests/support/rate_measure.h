#pragma once
// Measurements read in seconds and hertz, so that one continuous-time behaviour gives one
// figure at any sample rate: component levels and distortion of tones, envelopes and
// frequency of a signal around a carrier, step times, reverberation times and the rate
// of a modulation.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// A sum of `count` sines at log-spaced frequencies from lo to hi with fixed pseudo-random
// phases, scaled to an RMS of rmsDb dBFS: the same continuous signal at every rate (lo
// and hi below the lowest Nyquist frequency in use).
std::vector<float> multiSine(int length, double fs, double lo, double hi, int count, double rmsDb, uint32_t seed = 7);

// Amplitude of the component at hz over [from, to), through a four-term Blackman-Harris
// window (a component more than a few window bins away leaks under -90 dB).
double componentAmplitude(const std::vector<float>& y, int from, int to, double hz, double fs);

// The signal through two band-pass sections at hz (0 dB there, quality 1 / width each, by
// the bilinear transform prewarped at hz): what lies within hz * (1 +- width / 2), less
// 6 dB at those edges.
std::vector<float> bandPassed(const std::vector<float>& y, double hz, double fs, double width = 0.2);

// Amplitude of what lies within that band over [from, to), components that beat with
// one another included: the RMS of bandPassed times sqrt(2) (a lone sine at hz reads its
// amplitude).
double bandAmplitude(const std::vector<float>& y, int from, int to, double hz, double fs, double width = 0.2);

// How far a steady tone at hz has been spread in frequency (a reverb's modulated lines,
// a chorus), in hertz: the RMS distance from hz of the spectrum within 20 Hz of it over
// [from, to) (mixed down, low-passed and read a quarter hertz apart through a
// Blackman-Harris window; other components 124 Hz away or more do not count).
double toneSpread(const std::vector<float>& y, int from, int to, double hz, double fs);

// Harmonics 2, 3, ... up to maxHz against the fundamental hz, as an amplitude ratio.
double harmonicDistortion(const std::vector<float>& y, int from, int to, double hz, double fs, double maxHz);

// A signal around a carrier: mixed down by exp(-j 2 pi carrier t), averaged over a window
// of about windowSeconds centred on each reading (a whole number of carrier periods, which
// cancels the image at twice the carrier), read every hop seconds: the amplitude of the carrier and the signal's
// instantaneous frequency.
struct Demodulated {
  double hop = 0.0;
  std::vector<double> amplitude;
  std::vector<double> hz;
};
Demodulated demodulate(const std::vector<float>& y, double carrierHz, double fs, double windowSeconds = 0.01,
                       double hopSeconds = 0.001);

// The time a step takes, from a curve read every hop: the area between the curve and the
// value it settles at over [from, to), divided by the step from the value just before
// `from`. An exponential approach gives its time constant, a gate its hold plus that.
// NaN when the curve moves by less than minStep.
double stepTime(const std::vector<double>& curve, double hop, size_t from, size_t to, double minStep = 1.0);

// Reverberation time: the backward-integrated energy of an impulse response, the line
// through its fromDb and toDb crossings extrapolated to -60 dB, in seconds.
double reverbTime(const std::vector<float>& y, double fs, double fromDb = -5.0, double toDb = -25.0);

// Mean arrival time of an impulse response's energy, sum t y^2 / sum y^2, in seconds.
double energyCentreTime(const std::vector<float>& y, double fs);

// The frequency (Hz, between lo and hi) of the strongest periodic component of a curve
// read every hop seconds, its mean removed.
double strongestRate(const std::vector<double>& x, double hop, double lo, double hi);

// The value below which the fraction p of the values lie (0 <= p <= 1).
double percentile(std::vector<double> values, double p);

}  // namespace testsupport
