#pragma once
// What a mixing engineer's meters read on programme material, at any sample rate:
// integrated loudness (ITU-R BS.1770-4: K-weighting, 400 ms blocks every 100 ms, the
// -70 LUFS absolute and -10 LU relative gates), true peak from 4-times oversampling, and
// the stereo width as side against mid and the correlation of the two channels.

#include <vector>

namespace testsupport {

struct BiquadCoefficients {
  double b0, b1, b2, a1, a2;  // a0 = 1
};

// The two stages of the K-weighting, designed at fs from their analogue corners and
// quality (at 48 kHz they are the recommendation's coefficients): the head's high shelf
// (+4 dB above about 1.7 kHz) and the high-pass at about 38 Hz.
BiquadCoefficients kWeightingShelf(double fs);
BiquadCoefficients kWeightingHighPass(double fs);

// Gated integrated loudness in LUFS of the channels (all weighted 1, as left and right
// are); -inf when every block lies under the absolute gate or the signal is shorter than
// one block.
double integratedLoudness(const std::vector<std::vector<float>>& channels, double fs);

// The highest absolute value of the signal between its samples as well as at them:
// 4-times oversampled by a windowed sinc of 32 taps per phase (linear).
double truePeak(const std::vector<float>& x);
// 20 log10 of the larger true peak of the two channels, dBTP.
double truePeakDb(const std::vector<float>& l, const std::vector<float>& r);

// Power of the side (L - R) / 2 against the mid (L + R) / 2, in dB; -300 when the side
// is silent.
double sideToMidDb(const std::vector<float>& l, const std::vector<float>& r);

// Correlation of the two channels, -1 to 1 (0 when either is silent).
double correlation(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace testsupport
