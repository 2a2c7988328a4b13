/*
 * Checks the resampling stages around oversampled processing: cubic interpolation up to 2x or 4x,
 * and recursive half-band filters back down. Oversampler holds the upsampling history, a latency
 * ring and a Decimator2x, whose process runs the 3-coefficient stage (64 to 32) and then the
 * 5-coefficient stage (32 to 16). Each stage carries its state from frame to frame, so the tests
 * reset between independent signals. Filters are compared with their mathematical design, and
 * combined or paired forms with the simple calls they stand for.
 */
#include "dsp/oversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using Decimate = void (*)(float*, float*, const float*, int);

// Full-rate impulse response of a polyphase half-band decimator: an impulse on an even
// input sample shows branch A, one on an odd sample branch B one output later.
std::vector<float> halfbandImpulseResponse(Decimate d, int outputs) {
  std::vector<float> src(2 * outputs, 0.0f), even(outputs), odd(outputs), h(2 * outputs, 0.0f);
  float state[6];
  clearHistory3(state);
  src[0] = 1.0f;
  d(state, even.data(), src.data(), outputs);
  // The second run needs a clean state, or the tail of the even impulse would be added to branch
  // B.
  clearHistory3(state);
  src[0] = 0.0f;
  src[1] = 1.0f;
  d(state, odd.data(), src.data(), outputs);
  for (int m = 0; m < outputs; ++m) {
    h[2 * m] = even[m];
    // Output m lines up with input 2m, so an impulse at sample 1 shows h[2m - 1] there, and h[2m +
    // 1] is found at odd[m + 1]. For the last m no such output exists and the entry stays 0.
    if (m + 1 < outputs) h[2 * m + 1] = odd[m + 1];
  }
  return h;
}

// The design: H(z) = (A(z^2) + z^-1 B(z^2)) / 2 with first-order all-pass sections.
double designDb(const std::vector<double>& a, const std::vector<double>& b, double w) {
  using C = std::complex<double>;
  // w is in radians per sample. Each all-pass section has magnitude 1 and only turns the phase. At
  // w = 0 both branches are 1 and their mean is 1, and at w = pi the factor 1/z is -1 and they
  // cancel.
  const C z = std::polar(1.0, w), z2 = z * z;
  auto chain = [&](const std::vector<double>& cs) {
    C h = 1.0;
    for (double c : cs) h *= (c + 1.0 / z2) / (1.0 + c / z2);
    return h;
  };
  return 20.0 * std::log10(std::abs(0.5 * (chain(a) + chain(b) / z)));
}

// One decimator with the all-pass coefficients of its two branches, from which designDb computes
// the expected response.
struct HalfbandCase {
  const char* name;
  Decimate d;
  std::vector<double> a, b;
  double stopEdge;     // x pi: where the stopband starts
  double attenuation;  // dB: the design's equiripple stopband level
};

TEST(Halfband, measuredResponsesMeetTheirDesigns) {
  const std::vector<HalfbandCase> cases = {
      {"3-coefficient", halfbandDecimate3, {0.098861881, 0.74375463}, {0.36036366}, 0.65, 64.76},
      {"4-coefficient", halfbandDecimate4, {0.070765950, 0.51316756}, {0.25785309, 0.81731737}, 0.62, 76.07},
      {"5-coefficient", halfbandDecimate5, {0.074722983, 0.48801798, 0.89916646}, {0.26194635, 0.70238298}, 0.56,
       71.22},
  };
  for (const auto& c : cases) {
    // The slowest section shrinks by 0.899 per output, so after 2048 outputs nothing measurable is
    // cut off.
    const auto h = halfbandImpulseResponse(c.d, 2048);
    double passDev = 0.0, stopMax = -300.0;
    // Dividing by 401 keeps the grid strictly between 0 and pi, so the exact zero at pi is never
    // put through the logarithm.
    for (int i = 1; i <= 400; ++i) {
      const double w = M_PI * i / 401.0;
      const double got = testsupport::magnitudeDbAt(h, w / (2 * M_PI), 1.0);
      const double want = designDb(c.a, c.b, w);
      // The passband mirrors the stopband about pi / 2: a stopband from 0.65 pi means a passband
      // up to 0.35 pi.
      if (w <= (1.0 - c.stopEdge) * M_PI) passDev = std::max(passDev, std::fabs(got));
      if (w >= c.stopEdge * M_PI) stopMax = std::max(stopMax, got);
      // At lower levels the two branches nearly cancel, and float rounding weighs heavily when
      // expressed in decibels. There, from the stopband edge on, only the peak level is checked.
      if (want > -40) {
        EXPECT_NEAR(got, want, 1e-3) << c.name << " at " << w / M_PI << " pi";
      }
    }
    // Power-complementary design: passband flat to 1e-5 dB; float coefficients keep the
    // stopband within 0.5 dB of its design level.
    EXPECT_LT(passDev, 1e-3) << c.name;
    EXPECT_LT(stopMax, -c.attenuation + 0.5) << c.name;
    // At w = pi / 2, z^2 is -1 and every section becomes (c - 1) / (1 - c) = -1, whatever its
    // coefficient. The two branches are then 90 degrees apart, so their mean has magnitude 0.7071,
    // or -3.01 dB.
    EXPECT_NEAR(testsupport::magnitudeDbAt(h, 0.25, 1.0), -3.0103, 1e-3) << c.name;  // half-band point
  }
}

TEST(Halfband, constantSettlesToOneAndAlternatingToZero) {
  for (Decimate d : {halfbandDecimate3, halfbandDecimate4, halfbandDecimate5}) {
    std::vector<float> ones(512, 1.0f), alt(512), out(256);
    // This is the highest frequency the input can hold. Merely dropping every second sample would
    // turn it into a constant 1.
    for (size_t i = 0; i < alt.size(); ++i) alt[i] = (i & 1) ? -1.0f : 1.0f;
    float s[6];
    clearHistory3(s);
    d(s, out.data(), ones.data(), 256);
    EXPECT_NEAR(out[255], 1.0f, 1e-5f);
    clearHistory3(s);
    d(s, out.data(), alt.data(), 256);
    EXPECT_NEAR(out[255], 0.0f, 1e-3f);
  }
}

TEST(Upsample, twoTimesInterpolatorImpulseResponseIsTheHalfSampleKernel) {
  // Zero-stuffed equivalent: [-1/16, 0, 9/16, 1, 9/16, 0, -1/16], one input sample late.
  float h[3] = {0, 0, 0};
  std::vector<float> in(16, 0.0f), out(32);
  in[2] = 1.0f;
  // Odd outputs repeat an input sample, and even ones are midpoints weighted -1/16, 9/16, 9/16,
  // -1/16. A midpoint needs four inputs in a row, which is why three are kept in h between calls.
  upsample2x(h, out.data(), in.data(), 16);
  std::vector<float> want(32, 0.0f);
  const float k[] = {-0.0625f, 0.0f, 0.5625f, 1.0f, 0.5625f, 0.0f, -0.0625f};
  // The input at 2 reappears as output 2 x (2 + 1) + 1 = 7, the kernel's centre.
  for (int i = 0; i < 7; ++i) want[7 - 3 + i] = k[i];
  for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
  // Constant in, constant out (9/16 + 9/16 - 1/16 - 1/16 = 1).
  std::vector<float> c(16, 0.3f);
  // In the first pass the history still holds zeros from the impulse run. Only the second pass
  // sees 0.3 in all four taps.
  for (int rep = 0; rep < 2; ++rep) upsample2x(h, out.data(), c.data(), 16);
  for (float v : out) EXPECT_FLOAT_EQ(v, 0.3f);
}

TEST(Upsample, fourTimesInterpolatorImpulseResponseIsCatmullRom) {
  Oversampler os;
  std::vector<float> in(16, 0.0f), out(64);
  in[4] = 1.0f;
  os.upsample4x(out.data(), in.data());
  // The Catmull-Rom kernel at quarter steps, centred where the input reappears (two late).
  auto kernel = [](double t) {
    t = std::fabs(t);
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0.0;
  };
  // Output n stands for the input time n / 4 - 2, so the impulse at 4 is centred on output 4 x (4
  // + 2) = 24. The delay lets the interpolator see one sample beyond the interval it fills.
  for (int n = 0; n < 64; ++n) EXPECT_NEAR(out[n], kernel((n - 4 * (4 + 2)) / 4.0), 1e-6) << n;
  EXPECT_EQ(os.upHistory[2], in[15]);
  std::vector<float> lin(64);
  float last = 2.0f;
  std::vector<float> ramp(16);
  for (int i = 0; i < 16; ++i) ramp[i] = 3.0f + i;
  // The linear form interpolates from the last sample of the previous frame, passed in as last,
  // and then replaces it. The first interval runs from 2 to 3, so lin[2] is 2.5. The final one
  // runs from 17 to 18 and stops at 17.75.
  upsample4xLinear(last, lin.data(), ramp.data());
  EXPECT_FLOAT_EQ(lin[0], 2.0f);
  EXPECT_FLOAT_EQ(lin[2], 2.5f);
  EXPECT_FLOAT_EQ(lin[63], 17.75f);
  EXPECT_EQ(last, 18.0f);
}

TEST(Oversampler, fourTimesRoundTripPassesTheBandWithUnitGain) {
  Oversampler os;
  Decimator2x& dec = os.decimator;
  const double fs = 44100.0;
  for (double hz : {100.0, 1000.0, 5000.0}) {
    // Clears the filter states, so the tail of one test tone does not reach the next.
    os.reset();
    const auto x = testsupport::sine(16 * 400, hz, fs);
    std::vector<float> y(x.size());
    float up[64];
    for (size_t f = 0; f < x.size() / 16; ++f) {
      os.upsample4x(up, &x[f * 16]);
      dec.process(&y[f * 16], up);
    }
    // Catmull-Rom rolls off slightly: 5 kHz at 4x stays within 0.05 dB.
    EXPECT_NEAR(testsupport::rmsDb(y, 2000), testsupport::rmsDb(x, 2000), 0.05) << hz;
  }
  std::vector<float> ones(16, 1.0f);
  float up[64], out[16];
  os.reset();
  for (int f = 0; f < 100; ++f) {
    os.upsample4x(up, ones.data());
    dec.process(out, up);
  }
  EXPECT_NEAR(out[15], 1.0f, 1e-5f);
}

TEST(Oversampler, bypassDelaysByLatencyAndClearsTheWetPath) {
  for (int lat : {3, 4}) {
    Oversampler os;
    os.latency = lat;
    std::vector<float> a(16), b(16), out(16);
    for (int i = 0; i < 16; ++i) a[i] = float(i + 1), b[i] = float(101 + i);
    // The three non-zero values stand for leftovers of earlier wet processing, which a bypassed
    // frame has to clear.
    os.upHistory[1] = 5.0f;
    os.decimator.stage2[0] = 1.0f;
    os.latencyRing[2] = 1.0f;
    os.processBypassed(out.data(), a.data());
    os.processBypassed(out.data(), b.data());
    // The first outputs of the second frame are the end of the first one: with latency 3 they are
    // 14, 15 and 16.
    for (int i = 0; i < lat; ++i) EXPECT_EQ(out[i], a[16 - lat + i]) << "latency " << lat << " i " << i;
    for (int i = lat; i < 16; ++i) EXPECT_EQ(out[i], b[i - lat]) << "latency " << lat << " i " << i;
    EXPECT_EQ(os.upHistory[1], 0.0f);
    EXPECT_EQ(os.decimator.stage2[0], 0.0f);
    EXPECT_EQ(os.latencyRing[2], 0.0f);
  }
}

TEST(Oversampler, ringDelaysFrameByLatency) {
  for (int lat : {3, 4}) {
    Oversampler os;
    os.latency = lat;
    std::vector<float> stream(64), got;
    // The stream starts at 1, so the zeros that come out first cannot be mistaken for samples.
    for (int i = 0; i < 64; ++i) stream[i] = float(i + 1);
    for (int f = 0; f < 4; ++f) {
      AlignedBlock16 b;
      b.load(&stream[f * 16]);
      // Works in place: b goes in as the new frame and comes back delayed by os.latency samples.
      interpolate4(os, b);
      for (int i = 0; i < 16; ++i) got.push_back(b[i]);
    }
    for (int n = 0; n < 64; ++n) EXPECT_EQ(got[n], n < lat ? 0.0f : stream[n - lat]) << lat << " " << n;
  }
}

TEST(Oversampler, fourToOneIsTheTwoHalfbandStagesInSeries) {
  Decimator2x fused;
  float s1[6], s2[6], mid[32], want[16];
  clearHistory3(s1);
  clearHistory3(s2);
  const auto x = testsupport::noise(64 * 8, 1.0f, 99);
  for (int f = 0; f < 8; ++f) {
    AlignedBlock16 got;
    fused.process(got, &x[64 * f]);
    // The last argument counts outputs, so this reads 64 samples and writes 32, and the next call
    // halves them again. The results must match exactly, as both ways should do the same float
    // operations.
    halfbandDecimate3(s1, mid, &x[64 * f], 32);
    halfbandDecimate5(s2, want, mid, 16);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(got[i], want[i]) << "frame " << f << " i " << i;
    // process leaves the output of its first stage in scratch, and the next call overwrites it.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(fused.scratch[i], mid[i]) << "frame " << f << " i " << i;
  }
}

// The pair forms against one channel at a time: 32 to 16 (filterPair) and 64 to 16
// through both stages (processPair), the same outputs and states.
TEST(Oversampler, pairDecimationEqualsOneChannelAtATime) {
  for (int in : {32, 64}) {
    Decimator2x pair[2], alone[2];
    // The two channels differ in seed and level, so a swap or a leak between them would show.
    const auto left = testsupport::noise(in * 8, 1.0f, 7), right = testsupport::noise(in * 8, 0.3f, 8);
    for (int f = 0; f < 8; ++f) {
      float got[2][16], want[2][16];
      const float *l = &left[in * f], *r = &right[in * f];
      if (in == 32) {
        Decimator2x::filterPair(pair[0], got[0], l, pair[1], got[1], r);
        alone[0].filter(want[0], l);
        alone[1].filter(want[1], r);
      } else {
        Decimator2x::processPair(pair[0], got[0], l, pair[1], got[1], r);
        alone[0].process(want[0], l);
        alone[1].process(want[1], r);
      }
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
          ASSERT_EQ(got[c][i], want[c][i]) << in << " in, frame " << f << " channel " << c << " i " << i;
    }
    // Equal outputs alone could hide a difference in state that appears only in later frames.
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pair[c].stage1[k], alone[c].stage1[k]) << in << " in, " << c << " " << k;
        EXPECT_EQ(pair[c].stage2[k], alone[c].stage2[k]) << in << " in, " << c << " " << k;
      }
  }
}

TEST(Oversampler, resetDecimatorKeepsNoState) {
  Decimator2x d;
  std::vector<float> src(64, 1.0f);
  float out[16];
  d.process(out, src.data());
  d.reset();
  std::vector<float> zeros(64, 0.0f);
  d.process(out, zeros.data());
  // The input is zero, so anything other than an exact 0 must come from history that survived the
  // reset.
  for (float v : out) EXPECT_EQ(v, 0.0f);
  // 16 to 8 and 32 to 16 share the 5-coefficient stage.
  d.reset();
  float eight[8];
  AlignedBlock16 in;
  in.fill(1);
  for (int i = 0; i < 100; ++i) d.downsampleHalf(eight, in);
  EXPECT_NEAR(eight[7], 1.0f, 1e-5f);
}

TEST(Oversampler, roundTripAllocatesNothing) {
  Oversampler os;
  AlignedBlock16 in, out;
  in.fill(2);
  float up[64];
  // Opened only after the buffers and the oversampler exist. The calls below reuse the same arrays
  // freely, since only the number of allocations matters and not the audio.
  testsupport::AllocationScope scope;
  os.upsample4x(up, in);
  os.decimator.process(out, up);
  upsample2x(os.upHistory, up, in.data, 16);
  os.decimator.filter(out, up);
  os.processBypassed(out, in);
  interpolate4(os, out);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
