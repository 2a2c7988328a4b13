/*
 * Checks delay lines sample by sample: whole, interpolated and gliding reads, comb and all-pass
 * loops, reverse echo, and the modulated and gliding variants. Signals mostly go through in
 * 16-sample frames by way of runFrames, and the collected output is compared with a shifted input
 * or a formula. An impulse shows where echoes land and how loud they are; a ramp shows the delay
 * itself, because input minus output is the number of samples read back. The order of setup calls
 * matters: before clear, setDelay stores only the value and clear places the write index from it,
 * while afterwards setDelay moves the read index.
 */
#include "dsp/delay_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

// Only turns hertz into phase per sample in the response checks; the delays there are set in
// samples.
constexpr double kFs = 44100.0;

// Runs a frame operation over a whole signal.
template <typename F>
std::vector<float> runFrames(const std::vector<float>& x, F&& op) {
  // Has the input's length and starts at zero. A tail shorter than a frame is not processed and
  // stays 0, so callers pass multiples of 16.
  std::vector<float> y(x.size());
  for (size_t f = 0; f + kFrameSize <= x.size(); f += kFrameSize) {
    AlignedBlock16 in, out;
    in.load(&x[f]);
    op(out, in);
    for (int i = 0; i < kFrameSize; ++i) y[f + i] = out[i];
  }
  return y;
}

// By default x[n] = n + 1, so the first real sample differs from silence. Floats hold whole
// numbers exactly up to 2^24, far above the 32000 reached here, so shifted copies can be compared
// exactly.
std::vector<float> ramp(int n, float from = 1.0f) {
  std::vector<float> r(n);
  for (int i = 0; i < n; ++i) r[i] = from + float(i);
  return r;
}

TEST(DelayLine, capacityAndInitialDelay) {
  struct Case {
    int32_t maxDelay;
    int32_t capacity;
  };
  // Sizes round up to a power of two so that an index wraps with a bitwise and: 1025 gives 2048
  // and mask 2047. Zero and negative requests still give one sample, with mask 0.
  for (auto c : std::vector<Case>{{1000, 1024}, {1024, 1024}, {1025, 2048}, {1, 1}, {0, 1}, {-5, 1}, {3, 4}}) {
    DelayLine d(c.maxDelay, false);
    EXPECT_EQ(d.capacity, c.capacity) << c.maxDelay;
    EXPECT_EQ(d.mask, c.capacity - 1) << c.maxDelay;
    EXPECT_EQ(d.delay, c.capacity / 2) << c.maxDelay;  // half the capacity, not maxDelay
    EXPECT_EQ(d.writeIndex, d.delay);
    EXPECT_EQ(d.readIndex, 0);
    EXPECT_EQ(d.feedback, 0.5f);
    EXPECT_EQ(d.tracksReadIndex, 0);
  }
  EXPECT_EQ(nextPowerOfTwo(0), 1);
  EXPECT_EQ(nextPowerOfTwo(17), 32);
  DelayLine r(100, true);
  EXPECT_NE(r.reverseBuffer, nullptr);
}

TEST(DelayLine, setDelayClampsAndTracksReadIndexOnlyAfterClear) {
  DelayLine d(4096, false);
  d.setDelay(5000);
  // The longest whole delay is capacity - 1: a request of 5000 in 4096 samples becomes 4095, and a
  // negative one becomes 0.
  EXPECT_EQ(d.delay, 4095);
  EXPECT_EQ(d.readIndex, 0);  // not cleared yet: only the value is stored
  d.setDelay(-7);
  EXPECT_EQ(d.delay, 0);
  d.setDelay(300);
  d.clear();
  // clear starts writing at the stored delay, which puts the matching read at index 0.
  EXPECT_EQ(d.writeIndex, 300);
  d.setDelay(100);
  // From here the read index trails the write index by the delay: 300 - 100 = 200.
  EXPECT_EQ(d.readIndex, 200);
  d.setDelay(250);
  EXPECT_EQ(d.readIndex, (300 - 250) & d.mask);
}

TEST(DelayLine, lengtheningExposesSilence) {
  DelayLine d(1024, false);
  d.clear();
  d.setDelay(100);
  std::vector<float> ones(16 * 40, 1.0f);
  AlignedBlock16 in, out;
  in.fill(1);
  for (int f = 0; f < 20; ++f) d.readTap(out, in);  // buffer now full of ones
  EXPECT_EQ(out[15], 1.0f);
  // Moves the read 100 samples further back. 320 ones have been written by now, so the samples 200
  // back hold ones too unless lengthening the delay silences them.
  d.setDelay(200);
  std::vector<float> got;
  for (int f = 0; f < 10; ++f) {
    d.readTap(out, in);
    for (int i = 0; i < 16; ++i) got.push_back(out[i]);
  }
  // Exactly the 100 samples between the new and the old read position come out silent; after them
  // the ones that were still waiting at the old position follow.
  for (int n = 0; n < 100; ++n) EXPECT_EQ(got[n], 0.0f) << n;
  for (int n = 100; n < 160; ++n) EXPECT_EQ(got[n], 1.0f) << n;
}

TEST(DelayLine, fixedReadsAndTapsAcrossTheWrap) {
  DelayLine d(64, false);
  d.clear();
  // clear left the write index at 32, half of 64, so delay 37 puts the read index at (32 - 37) &
  // 63 = 59. Every fourth frame then reads five samples up to the buffer's end and continues at
  // index 0.
  d.setDelay(37);
  const auto x = ramp(16 * 20);
  std::vector<float> tap = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { d.readTap(o, i); });
  for (size_t n = 0; n < x.size(); ++n) EXPECT_EQ(tap[n], n >= 37 ? x[n - 37] : 0.0f) << n;
  // After the last frame: delay 0 is that frame, delay 5 five samples earlier.
  AlignedBlock16 f;
  const size_t end = x.size();
  d.readFrame(f, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], x[end - 16 + i]);
  d.readFrameScaled(f, 5, 2.0f);
  // The newest frame starts at end - 16, and five samples earlier is end - 21.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], 2.0f * x[end - 21 + i]);
  // Starting from 1 shows that the next read adds to the block, while readFrameScaled replaced
  // what was there.
  f.fill(1);
  d.readFrameInterpolated(f, 5, 0.5f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], 1.0f + 0.5f * x[end - 21 + i]);
}

TEST(DelayLine, combAndAllpassResponses) {
  const int D = 50;
  const float g = 0.6f;
  DelayLine comb(4096, false), ap(4096, false), ap2(4096, false);
  for (DelayLine* l : {&comb, &ap, &ap2}) {
    l->clear();
    l->setDelay(D);
    l->feedback = g;
  }
  // 8192 samples hold about 163 trips round the 50-sample loop. At 0.6 per trip the cut-off tail
  // is negligible, so the measured response can stand for the endless one.
  const auto imp = testsupport::impulse(16 * 512);
  const auto hc = runFrames(imp, [&](AlignedBlock16& o, const AlignedBlock16& i) { comb.writeFrameCrossfade(o, i); });
  const auto ha = runFrames(imp, [&](AlignedBlock16& o, const AlignedBlock16& i) { ap.writeFrameMix(o, i); });
  const auto hf = runFrames(imp, [&](AlignedBlock16& o, const AlignedBlock16& i) {
    delayAllpassFrame(ap2, o.data, i.data);
  });
  // The comb gives out only what comes back from the line: the impulse at full level after 50
  // samples, then 0.6 and 0.36 after each further trip.
  EXPECT_EQ(hc[D], 1.0f);
  EXPECT_NEAR(hc[2 * D], g, 1e-7f);
  EXPECT_NEAR(hc[3 * D], g * g, 1e-7f);
  // The direct path has gain -g. At D the delayed impulse meets the fed-back -g, giving 1 - g * g
  // = 0.64.
  EXPECT_NEAR(ha[0], -g, 1e-7f);
  EXPECT_NEAR(ha[D], 1 - g * g, 1e-7f);
  // Exact comparison: the member and the free function must agree bit for bit, not just within a
  // tolerance.
  EXPECT_EQ(ha, hf);
  // H = z^-D / (1 - g z^-D) and (z^-D - g) / (1 - g z^-D): measured against the formulas.
  using C = std::complex<double>;
  for (double hz : {100.0, 441.0, 1234.5, 8000.0}) {
    // One trip through the line as a unit phasor: a delay of D samples only turns the phase.
    const C zD = std::polar(1.0, -2 * M_PI * hz / kFs * D);
    EXPECT_NEAR(std::abs(testsupport::responseAt(hc, hz, kFs)), std::abs(zD / (1.0 - double(g) * zD)), 1e-4) << hz;
    EXPECT_NEAR(testsupport::magnitudeDbAt(ha, hz, kFs), 0.0, 1e-3) << hz;
  }
  // The edge case of the all-pass at feedback 0.5.
  DelayLine half(256, false);
  half.clear();
  half.setDelay(20);
  const auto h5 = runFrames(testsupport::impulse(64), [&](AlignedBlock16& o, const AlignedBlock16& i) {
    half.writeFrameMix(o, i);
  });
  // With g = 0.5 both -g and 1 - g * g = 0.75 are exact in binary, so no tolerance is needed.
  EXPECT_EQ(h5[0], -0.5f);
  EXPECT_EQ(h5[20], 0.75f);
}

TEST(DelayLine, glidingReadsFollowTheirPositions) {
  // On a ramp, linear and cubic interpolation are exact, so the value read shows the
  // position: value = newest-frame sample k minus the delay.
  DelayLine d(1024, false);
  d.clear();
  const auto x = ramp(16 * 40);
  runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { d.readTap(o, i); });
  const float last = x.back();  // sample k of the newest frame is last - 15 + k
  struct Case {
    const char* name;
    int shift;
    bool cubic;
    float startDelay, targetDelay;
  };
  const std::vector<Case> cases = {
      {"linear fixed", 16, false, 40.0f, 40.0f},   {"linear fractional", 16, false, 40.5f, 40.5f},
      {"linear glide", 16, false, 40.0f, 72.25f},  {"cubic12 glide", 12, true, 10.0f, 3.75f},
      {"cubic16 glide", 16, true, 100.25f, 90.0f},
  };
  for (const auto& c : cases) {
    const int32_t unit = 1 << c.shift;
    // Positions are fixed point with 12 or 16 fraction bits: 40.5 samples at shift 16 is 2654208.
    const int32_t start = static_cast<int32_t>(c.startDelay * unit);
    AlignedBlock16 out;
    // Starting from zero, a read that adds to the block and one that overwrites it give the same
    // result.
    out.clear();
    int32_t end;
    if (c.shift == 12)
      end = d.readModulated12(out, start, c.targetDelay, 1.0f);
    else if (c.cubic)
      end = d.readModulated16(out, start, c.targetDelay, 1.0f);
    else
      end = d.readFrameGliding(out, start, c.targetDelay, 1.0f);
    // The glide covers a sixteenth of the way per sample: from 10 to 3.75 at shift 12 the step is
    // (15360 - 40960) / 16 = -1600. The returned end is the position after the sixteenth step,
    // where a following frame can take over.
    const int32_t step = (static_cast<int32_t>(c.targetDelay * unit) - start) / 16;
    EXPECT_EQ(end, start + 16 * step) << c.name;
    for (int k = 0; k < 16; ++k) {
      // The cubic reads lie three samples further back than their position says: position 10 reads
      // 13 samples behind.
      const double pos = double(start + k * step) / unit + (c.cubic ? 3.0 : 0.0);
      EXPECT_NEAR(out[k], last - 15 + k - pos, 2e-3) << c.name << " k " << k;
    }
  }
  // Adding forms add gain times the read.
  AlignedBlock16 a, b;
  a.fill(1);
  b.clear();
  d.addFrameGliding(a, 40 << 16, 40.0f, 0.5f);
  d.readFrameGliding(b, 40 << 16, 40.0f, 0.5f);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(a[k], 1.0f + b[k]);
}

TEST(DelayLine, parameterDelaysBeyondTheBufferAreClamped) {
  DelayLine d(256, false);
  d.clear();
  const auto x = ramp(16 * 40);
  runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { d.readTap(o, i); });
  AlignedBlock16 out;
  // 1e9 samples at 16 fraction bits does not fit in an int32, and converting a NaN to an integer
  // is undefined, so the limit has to be applied before the conversion.
  for (float target : {1e9f, 5000.0f, -300.0f, std::nanf("")}) {
    out.clear();
    const int32_t end = d.readFrameGliding(out, 0, target, 1.0f);
    EXPECT_GE(end, 0) << target;
    EXPECT_LE(end, (256 - 24) << 16) << target;
    for (int k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(out[k])) << target;
    d.readModulated12(out, 0, target, 1.0f);
    d.readModulated16(out, 0, target, 1.0f);
    for (int k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(out[k])) << target;
  }
  // The clamped read still reads only written history (the ramp), never wrapped-around
  // newer samples: the value is at most the newest sample minus the clamp.
  out.clear();
  // Start and target both sit at the limit of 232 samples, so nothing glides and the last output
  // is 640 - 232 = 408.
  d.readFrameGliding(out, (256 - 24) << 16, 1e9f, 1.0f);
  EXPECT_FLOAT_EQ(out[15], x.back() - (256 - 24));
}

TEST(DelayLine, variableDelaysInterpolateAndFeedBack) {
  DelayLine d(512, false);
  d.clear();
  d.feedback = 0.0f;
  const auto x = ramp(16 * 8);
  // One delay per sample of the frame, in samples; the same sixteen values serve each frame here.
  std::vector<float> delays(16, 10.25f);
  const auto y = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { d.processVariable(o, i, delays.data()); });
  // Read before write at writeIndex - 10.25: x[n - 10.25] on the ramp.
  for (size_t n = 20; n < y.size(); ++n) EXPECT_NEAR(y[n], x[n] - 10.25f, 1e-4f) << n;
  DelayLine fb(512, false);
  fb.clear();
  fb.feedback = 0.5f;
  std::vector<float> whole(16, 20.0f);
  const auto h = runFrames(testsupport::impulse(96), [&](AlignedBlock16& o, const AlignedBlock16& i) {
    fb.processVariable(o, i, whole.data());
  });
  // With whole delays interpolation leaves the impulse intact, so the 20-sample loop gives 1 and
  // then exactly one half.
  EXPECT_EQ(h[20], 1.0f);
  EXPECT_EQ(h[40], 0.5f);
  std::vector<float> huge(16, 1e12f);
  AlignedBlock16 o, i;
  i.fill(1);
  fb.processVariable(o, i, huge.data());
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(o[k]));
}

// Fade gain of sample n in a segment of L samples with fades of F.
float fade(int n, int L, int F) {
  // With L = 32 and F = 2 the gains run 0, 0.5, 1, ..., 1, 0.5. The two ends differ: the first
  // sample is silent, but the last, n = 31, still has 1 / F.
  if (n < F) return float(n) / F;
  if (n > L - F) return float(L - n) / F;
  return 1.0f;
}

TEST(DelayLine, reverseEchoPlaysSegmentsBackwardsWithFades) {
  DelayLine d(64, true);
  // The segment is made of whole 16-sample frames, so 33 is rounded down to 32. Here setDelay
  // comes before clear.
  d.setDelay(33);  // segment 32, fades 2
  d.clear();
  Biquad identity;
  const auto x = ramp(16 * 8);
  const auto y = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) {
    d.processReverseFrame(o, i, identity, 0.0f);
  });
  for (int n = 0; n < 32; ++n) EXPECT_EQ(y[n], 0.0f) << n;  // the empty buffer first
  for (int seg = 1; seg < 4; ++seg)
    for (int n = 0; n < 32; ++n)
      EXPECT_FLOAT_EQ(y[32 * seg + n], fade(n, 32, 2) * x[32 * seg - 1 - n]) << "segment " << seg << " n " << n;
  // Feedback goes through the filter: with gain 1 and a 0.5 filter the echo repeats
  // reversed again, at half level.
  DelayLine e(64, true);
  e.setDelay(32);
  e.clear();
  Biquad half;
  // Changing b0 alone makes the filter a plain gain of one half. It acts on the input as well as
  // the feedback, so even the first echo returns at 0.5.
  half.b0 = 0.5f;
  auto imp = testsupport::impulse(16 * 8, 1.0f, 5);
  const auto r = runFrames(imp, [&](AlignedBlock16& o, const AlignedBlock16& i) { e.processReverseFrame(o, i, half, 1.0f); });
  EXPECT_FLOAT_EQ(r[32 + 26], 0.5f);  // stored at 31 - 5 = 26, played in the next segment
  EXPECT_FLOAT_EQ(r[64 + 5], 0.25f);  // reversed back, halved again
}

TEST(DelayLine, reverseEchoFadeLengthsAndShortDelays) {
  struct Case {
    int32_t capacity, delay;
    int segment, fadeLen;
  };
  // Segments of 32 and 1600 fade over a sixteenth of their length, 2 and 100 samples; at 100000
  // the fade is 896 rather than 6250.
  for (auto c : std::vector<Case>{{64, 33, 32, 2}, {131072, 100000, 100000, 896}, {4096, 1600, 1600, 100}}) {
    DelayLine d(c.capacity, true);
    d.setDelay(c.delay);
    d.clear();
    Biquad id;
    AlignedBlock16 in, out;
    in.fill(1);
    std::vector<float> y;
    // Two full segments, the silent first and the audible second, plus two spare frames.
    const int frames = (2 * c.segment) / 16 + 2;
    for (int f = 0; f < frames; ++f) {
      d.processReverseFrame(out, in, id, 0.0f);
      for (int i = 0; i < 16; ++i) y.push_back(out[i]);
    }
    // The second segment plays a constant 1 through the fades.
    for (int n : {0, 1, c.fadeLen / 2, c.fadeLen, c.segment / 2, c.segment - c.fadeLen / 2, c.segment - 1})
      EXPECT_FLOAT_EQ(y[c.segment + n], fade(n, c.segment, c.fadeLen)) << "delay " << c.delay << " n " << n;
  }
  // Delays 0 and 1 and a line without the second buffer stay inside their buffers.
  for (int32_t delay : {0, 1}) {
    DelayLine d(64, true);
    d.setDelay(delay);
    d.clear();
    Biquad id;
    AlignedBlock16 in, out;
    in.fill(1);
    for (int f = 0; f < 4; ++f) d.processReverseFrame(out, in, id, 0.5f);
    // Only finite output is asked for: these delays are shorter than one frame, so there is no
    // reversed segment to compare.
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(out[i]));
  }
  DelayLine none(64, false);
  none.clear();
  Biquad id;
  AlignedBlock16 in, out;
  in.fill(1);
  none.processReverseFrame(out, in, id, 0.5f);
  // Without the second buffer the result is silence, even for an input of ones.
  EXPECT_EQ(out.peak(), 0.0f);
}

TEST(DelayLine, filteredReverseEchoRunsTheFeedbackChain) {
  DelayLine d(64, true);
  d.setDelay(32);
  d.clear();
  OnePole tone;             // identity
  Waveshaper shaper;        // hard clip at +-1000: transparent for this ramp
  shaper.configure(0, 1000, -1000, 0, 0);
  OnePoleCascade4 cascade;  // identity lanes: three samples of pipeline delay
  const auto x = ramp(16 * 8);
  const auto y = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) {
    d.processReverseFrameFiltered(o, i, tone, shaper, cascade, 0.0f);
  });
  for (int n = 0; n < 32; ++n) EXPECT_EQ(y[n], 0.0f) << n;
  // Stored reversed after the 3-sample cascade delay: segment s plays x[32 s - 4 - n].
  for (int seg = 1; seg < 4; ++seg)
    for (int n = 0; n < 32; ++n) {
      // In the first audible segment n = 29 to 31 gives -1 to -3, samples from before the input
      // began, which are expected as 0.
      const int src = 32 * seg - 4 - n;
      EXPECT_FLOAT_EQ(y[32 * seg + n], fade(n, 32, 2) * (src >= 0 ? x[src] : 0.0f)) << seg << " " << n;
    }
}

TEST(ModulatedDelay, withoutDepthIsAPlainCombOrAllpass) {
  ModulatedDelay m(2048), a(2048);
  DelayLine comb(2048, false), ap(2048, false);
  m.configure(0.0f, 1.0f);
  a.configure(0.0f, 1.0f);
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (DelayLine* l : {static_cast<DelayLine*>(&m), static_cast<DelayLine*>(&a), &comb, &ap}) {
    l->clear();
    l->setDelay(300);
    l->feedback = 0.4f;
  }
  const auto x = testsupport::noise(16 * 100, 1.0f, 5);
  const auto ym = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { m.processComb(o, i); });
  const auto yc = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { comb.writeFrameCrossfade(o, i); });
  const auto ya = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { a.processModulated(o, i); });
  const auto yp = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { ap.writeFrameMix(o, i); });
  // Exact equality on noise: at zero depth the modulated read has to fall on whole samples and add
  // no rounding of its own.
  EXPECT_EQ(ym, yc);
  EXPECT_EQ(ya, yp);
}

TEST(ModulatedDelay, readPositionSwingsByTheDepth) {
  ModulatedDelay m(4096);
  m.setSampleRate(44100.0f);
  m.configure(8.0f, 5.0f);
  m.setDelay(200);
  m.reset(0.0f);
  // The triangle's first value at the cycle start, 2 (0.99998474 - 0.5), times the depth.
  const float first = 2.0f * (2147450880.0f / 2147483648.0f - 0.5f);
  EXPECT_EQ(m.offset, static_cast<int32_t>(first * 8.0f * 65536.0f));
  m.feedback = 0.0f;
  const auto x = ramp(16 * 2000);
  const auto y = runFrames(x, [&](AlignedBlock16& o, const AlignedBlock16& i) { m.processComb(o, i); });
  // On a ramp the output shows the delay read: x[n] - y[n] = 200 + offset / 65536.
  double lo = 1e9, hi = -1e9;
  // Skips the start, where reads up to 208 samples back would still meet the silence before the
  // ramp and distort the extremes.
  for (size_t n = 1000; n < y.size(); ++n) {
    const double delayRead = x[n] - y[n];
    lo = std::min(lo, delayRead);
    hi = std::max(hi, delayRead);
  }
  EXPECT_NEAR(lo, 192.0, 0.05);
  EXPECT_NEAR(hi, 208.0, 0.05);
  // A depth larger than the line holds is clamped: the read never leaves the history.
  ModulatedDelay big(256);
  big.configure(10000.0f, 3.0f);
  big.setDelay(100);
  big.reset(0.3f);
  big.feedback = 0.0f;
  const auto z = runFrames(ramp(16 * 500), [&](AlignedBlock16& o, const AlignedBlock16& i) { big.processModulated(o, i); });
  // 300 lies beyond the longest clamped delay of 232, so each read falls on the ramp, where the
  // input is n + 1.
  for (size_t n = 300; n < z.size(); ++n) {
    const double r = double(n + 1) - z[n];
    ASSERT_GE(r, 2.99) << n;
    ASSERT_LE(r, 256 - 24 + 0.01) << n;
  }
}

TEST(GlideDelay, glidesToTargetAndFeedsBack) {
  GlideDelay g;
  EXPECT_EQ(g.capacity, 16384);
  // Positions count 1/4096 of a sample, so the starting point is 1600 samples.
  EXPECT_EQ(g.position, 6553600);
  g.feedback = 0.0f;
  // Constant 1600 samples: an impulse comes back 1600 samples later.
  const auto h = runFrames(testsupport::impulse(16 * 120), [&](AlignedBlock16& o, const AlignedBlock16& i) {
    g.process(o, i, 1600.0f);
  });
  EXPECT_EQ(testsupport::argMaxAbs(h), 1600);
  EXPECT_EQ(h[1600], 1.0f);
  // Gliding to 1000: the position steps by (1000 x 4096 - 6553600) / 16 per sample.
  g.reset();
  AlignedBlock16 in, out;
  in.clear();
  g.process(out, in, 1000.0f);
  // The step is (4096000 - 6553600) / 16 = -153600, which divides evenly, so a single frame lands
  // exactly on 1000 samples.
  EXPECT_EQ(g.position, 6553600 + 16 * ((1000 * 4096 - 6553600) / 16));
  // Feedback: a 0.5 loop at 100 samples repeats at half level.
  GlideDelay fb(4096, false);
  // Starting on the target avoids an opening glide from 1600 samples, which would move the echoes.
  fb.position = 100 * 4096;
  fb.feedback = 0.5f;
  const auto r = runFrames(testsupport::impulse(16 * 20), [&](AlignedBlock16& o, const AlignedBlock16& i) {
    fb.process(o, i, 100.0f);
  });
  EXPECT_EQ(r[100], 1.0f);
  EXPECT_EQ(r[200], 0.5f);
  // Parameter delays beyond the buffer are clamped.
  GlideDelay c(256, false);
  AlignedBlock16 ones;
  ones.fill(1);
  for (int f = 0; f < 50; ++f) c.process(out, ones, 1e7f);
  EXPECT_LE(c.position, (256 - 24) * 4096);
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(out[k]));
}

TEST(FilteredGlideDelay, filtersTheDelayedSignal) {
  FilteredGlideDelay f(4096, false);
  f.position = 64 * 4096;
  f.feedback = 0.0f;
  f.feedbackFilter.setLowpass(2000, 1.0f);
  // Copied before any processing, so the reference has the same coefficients and the same
  // untouched state.
  Biquad ref = f.feedbackFilter;
  const auto h = runFrames(testsupport::impulse(16 * 40), [&](AlignedBlock16& o, const AlignedBlock16& i) {
    f.process(o, i, 64.0f);
  });
  const auto want = runFrames(testsupport::impulse(16 * 40), [&](AlignedBlock16& o, const AlignedBlock16& i) {
    ref.process(o, i);
  });
  for (size_t n = 64; n < h.size(); ++n) ASSERT_NEAR(h[n], want[n - 64], 1e-7f) << n;
  f.reset();
  // reset returns to the default 1600 samples, not to the 64 set above, and empties the filter's
  // memory.
  EXPECT_EQ(f.position, 6553600);
  EXPECT_EQ(f.feedbackFilter.y1, 0.0f);
}

TEST(DelayLine, processingAllocatesNothing) {
  DelayLine d(4096, true);
  ModulatedDelay m(4096);
  GlideDelay g;
  d.clear();
  m.reset(0.0f);
  AlignedBlock16 in, out;
  in.fill(2);
  Biquad bq;
  OnePole op;
  Waveshaper ws;
  OnePoleCascade4 oc;
  float delays[16] = {};
  // Counting starts only here, after the lines have been constructed, so just the processing calls
  // and setDelay are measured.
  testsupport::AllocationScope scope;
  d.readTap(out, in);
  d.writeFrameCrossfade(out, in);
  d.writeFrameMix(out, in);
  d.readModulated12(out, 0, 30.0f, 1.0f);
  d.processVariable(out, in, delays);
  d.processReverseFrame(out, in, bq, 0.5f);
  d.processReverseFrameFiltered(out, in, op, ws, oc, 0.5f);
  d.setDelay(1000);
  m.processComb(out, in);
  m.processModulated(out, in);
  g.process(out, in, 500.0f);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
