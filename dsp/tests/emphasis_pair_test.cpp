/*
 * Sends an impulse through the input stage and then the output stage of an emphasis pair and
 * examines what is left. Equal modes on both sides must cancel to a bare impulse; with the output
 * voicing off, the input's curve must match its analog formula. Modes and sample rate are set
 * before configure.
 */
#include "dsp/emphasis_pair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tests/support/signals.h"

namespace {

// Both stages run on channel 0 of the same frame, and the filters keep their state between frames,
// so the later, silent frames collect the tail.
std::vector<float> impulseThrough(EmphasisPair& e, int frames) {
  std::vector<float> out(frames * 16);
  for (int f = 0; f < frames; ++f) {
    float frame[16] = {};
    if (f == 0) frame[0] = 1.0f;
    e.processIn(0, frame);
    e.processOut(0, frame);
    std::copy(frame, frame + 16, out.begin() + f * 16);
  }
  return out;
}

TEST(EmphasisPair, equalModesCancel) {
  struct Case {
    int transformer, voicing;
  } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {3, 4}};
  for (const Case& c : cases) {
    EmphasisPair e;
    e.inTransformerMode = e.outTransformerMode = c.transformer;
    e.inVoicingMode = e.outVoicingMode = c.voicing;
    e.drive = 2.5f;
    e.setSampleRate(48000.0f);
    e.configure();
    const std::vector<float> h = impulseThrough(e, 8);
    EXPECT_NEAR(h[0], 1.0f, 1e-6f) << "transformer " << c.transformer << " voicing " << c.voicing;
    // The tail must be exactly zero, not merely small.
    for (size_t i = 1; i < h.size(); ++i) EXPECT_EQ(h[i], 0.0f);
  }
}

TEST(EmphasisPair, inputVoicingAloneShapesTheResponse) {
  EmphasisPair e;
  e.inVoicingMode = 1;
  e.outVoicingMode = 6;  // off
  e.setSampleRate(48000.0f);
  e.configure();
  EXPECT_FLOAT_EQ(e.outputFactor, 0.85f);
  const std::vector<float> h = impulseThrough(e, 2048);
  // Peak -2.5 dB at 800 Hz, the first-order shelf (10^0.1 above 2.5 kHz) and the output
  // factor 0.85, evaluated from the analog prototypes at 800 Hz.
  const double w = 2 * 3.14159265358979 * 800.0, wc = 15707.964;
  // First-order shelf with its corner at 2500 Hz: at 800 Hz it adds about 0.23 dB, for a total
  // near -3.68 dB.
  const double shelf = std::abs(std::complex<double>(wc, std::pow(10.0, 0.1) * w) / std::complex<double>(wc, w));
  const double expected = -2.5 + 20 * std::log10(0.85) + 20 * std::log10(shelf);
  EXPECT_NEAR(testsupport::magnitudeDbAt(h, 800.0, 48000.0), expected, 0.1);
  // At 20 Hz the peak and shelf have faded out, leaving only the factor's -1.41 dB.
  EXPECT_NEAR(testsupport::magnitudeDbAt(h, 20.0, 48000.0), 20 * std::log10(0.85), 0.05);
}

}  // namespace
