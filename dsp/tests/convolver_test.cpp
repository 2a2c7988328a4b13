/*
 * Tests a convolver that splits its impulse into stages of growing partition size, and the single
 * stage it is built from. Most convolver tests follow one path: configure with a call size and
 * layout, load an impulse, stream noise through `run`, then compare with a delayed copy of the
 * input or with direct convolution. The remaining ones read the stage boundaries, swap an impulse
 * between two calls, or walk a stage's work schedule without processing audio. A layout has to be
 * configured before its impulse is set, and input history carries over from call to call.
 */
#include "dsp/convolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/signals.h"

namespace {

struct Layout {
  const char* name;
  int length;
  // Growth factors between stages: each partition is the previous one times its factor, and a
  // stage starts at twice its own partition. With c = 16, {4, 4, 2} gives partitions 16, 64, 256
  // and starts 0, 128, 512; the last factor opens no further stage.
  std::vector<int> q;
};

// Every layout the engine uses, at c = 16 (partitions halve at c = 8).
const Layout kLayouts[] = {
    {"512", 512, {2, 2}},
    {"1024", 1024, {4, 2}},
    {"2048", 2048, {4, 4}},
    {"4096", 4096, {4, 4, 2}},
    {"8192", 8192, {4, 4, 4}},
    {"16384 cabinet", 16384, {4, 4, 4}},
    {"long up to 1536", 1536, {4, 2}},
    {"long up to 12288", 12288, {8, 8}},
    {"long up to 24576", 24576, {16, 8}},
    {"long up to 98304", 98304, {8, 8, 8}},
    {"long up to 196608", 196608, {8, 16, 8}},
    {"long up to 393216", 393216, {16, 16, 8}},
    {"long above 393216", 400000, {8, 16, 8, 8}},
};

// Feeds whole blocks through aligned scratch buffers, so neither vector has to be aligned. A
// remainder shorter than c is not processed and its output stays zero, so callers pass a multiple
// of c.
std::vector<float> run(PartitionedConvolver& conv, const std::vector<float>& in) {
  const int c = conv.blockSize();
  std::vector<float> out(in.size());
  alignas(16) float a[16], b[16];
  for (size_t i = 0; i + c <= in.size(); i += c) {
    std::copy(in.begin() + i, in.begin() + i + c, a);
    conv.process(b, a);
    std::copy(b, b + c, out.begin() + i);
  }
  return out;
}

// Gives the same number as `q.size()` for every row of `kLayouts`; a new row has to keep to that,
// or `configure` would be told a wrong count for `q`.
int stagesOf(const Layout& l) { return l.length > 393216 ? 4 : int(l.q.size()) == 2 ? 2 : 3; }

TEST(PartitionedConvolver, layoutsMatchTheirStageTables) {
  struct Expect {
    int length;
    std::vector<int> q;
    int stages;
    std::vector<int> partition, start;
  };
  // The last two rows offer four factors but a short impulse: a stage whose start lies at or past
  // the end is dropped. For 1000 the third would start at 4096, so two remain.
  const Expect cases[] = {
      {512, {2, 2}, 2, {16, 32}, {0, 64}},
      {1024, {4, 2}, 2, {16, 64}, {0, 128}},
      {4096, {4, 4, 2}, 3, {16, 64, 256}, {0, 128, 512}},
      {16384, {4, 4, 4}, 3, {16, 64, 256}, {0, 128, 512}},
      {400000, {8, 16, 8, 8}, 4, {16, 128, 2048, 16384}, {0, 256, 4096, 32768}},
      {100, {8, 16, 8, 8}, 1, {16}, {0}},      // shorter than the first stage's span
      {1000, {8, 16, 8, 8}, 2, {16, 128}, {0, 256}},  // ends inside the second stage
  };
  for (const auto& e : cases) {
    PartitionedConvolver conv;
    conv.configure(16, int(e.q.size()), e.q.data(), e.length, 16);
    // Asserted, not just expected, because the loop below asks for stages by index up to this
    // count.
    ASSERT_EQ(conv.stageCount(), e.stages) << "L = " << e.length;
    for (int i = 0; i < e.stages; ++i) {
      EXPECT_EQ(conv.partitionSize(i), e.partition[i]) << "L = " << e.length << " stage " << i;
      EXPECT_EQ(conv.stageStart(i), e.start[i]) << "L = " << e.length << " stage " << i;
    }
    EXPECT_EQ(conv.stageEnd(e.stages - 1), e.length);
  }
}

TEST(PartitionedConvolver, unitImpulseIsTransparentAndDeltasDelayExactly) {
  for (const auto& l : kLayouts) {
    for (int c : {16, 8}) {
      PartitionedConvolver conv;
      conv.configure(c, stagesOf(l), l.q.data(), l.length, c);
      // Deltas at 0, in the middle of every stage, and at the very end of the last.
      std::vector<int> taps = {0};
      // For length 512 at c = 16 the last stage spans 64 to 512, so its delta sits at 288.
      for (int s = 0; s < conv.stageCount(); ++s) taps.push_back((conv.stageStart(s) + conv.stageEnd(s)) / 2);
      taps.push_back(l.length - 1);
      for (int k : taps) {
        std::vector<float> ir(l.length, 0.0f);
        ir[k] = 1.0f;
        // One convolver serves all taps. Input left from the previous run would be replayed by the
        // new delta in the first k outputs, where zero is expected.
        conv.reset();
        conv.setImpulse(ir.data());
        // Rounds up to whole blocks past k + 600, so the delayed signal is seen for about 600
        // samples. With k = 511 and c = 16: 1111 / 16 = 69, plus 1, times 16 = 1120.
        const int n = ((k + 600) / c + 1) * c;
        const auto in = testsupport::noise(n, 1.0f, 21u);
        const auto out = run(conv, in);
        double err = 0;
        for (int i = 0; i < n; ++i) err = std::max(err, std::abs(double(out[i]) - (i >= k ? in[i - k] : 0.0)));
        EXPECT_LT(err, 2e-6) << l.name << " c = " << c << " delta at " << k;
      }
    }
  }
}

TEST(PartitionedConvolver, noiseImpulseMatchesDirectConvolution) {
  const int lengths[] = {512, 4096, 16384};
  const std::vector<int> q[] = {{2, 2}, {4, 4, 2}, {4, 4, 4}};
  for (int t = 0; t < 3; ++t) {
    for (int c : {16, 8}) {
      const int len = lengths[t];
      const auto ir = testsupport::noise(len, 0.5f, 31u);
      PartitionedConvolver conv;
      conv.configure(c, int(q[t].size()), q[t].data(), len, c);
      conv.setImpulse(ir.data());
      // The extra 1024 samples run past the impulse's length, so those outputs draw on every tap,
      // including the last.
      const int n = len + 1024;
      const auto in = testsupport::noise(n, 1.0f, 32u);
      const auto out = run(conv, in);
      EXPECT_LT(testsupport::directConvolutionError(out, in, ir), 1e-5) << "L = " << len << " c = " << c;
    }
  }
}

// Short calls give stages whose spectra do not split into blocks of four bins (c = 1, 2)
// and bin ranges per call that start inside a block (c = 2 at the second stage).
TEST(PartitionedConvolver, shortCallsMatchDirectConvolution) {
  const int q[] = {4, 2};
  const int len = 1024;
  const auto ir = testsupport::noise(len, 0.5f, 41u);
  for (int c : {1, 2, 4}) {
    PartitionedConvolver conv;
    // Partitions scale with the call size: c = 2 gives 2 and 8, the second stage starting at 16.
    conv.configure(c, 2, q, len, c);
    conv.setImpulse(ir.data());
    const int n = len + 512;
    const auto in = testsupport::noise(n, 1.0f, 42u);
    const auto out = run(conv, in);
    EXPECT_LT(testsupport::directConvolutionError(out, in, ir), 1e-5) << "c = " << c;
  }
}

// Two identical convolvers get the same input and only `b` changes impulse, so `a` shows what the
// output would have been without the load.
TEST(PartitionedConvolver, impulseLoadedMidPeriodAppliesFromTheNextCall) {
  const int q[] = {4, 4, 4};
  PartitionedConvolver a, b;
  a.configure(16, 3, q, 8192, 16);
  b.configure(16, 3, q, 8192, 16);
  const auto ir1 = testsupport::noise(8192, 0.1f, 1u), ir2 = testsupport::noise(8192, 0.1f, 2u);
  a.setImpulse(ir1.data());
  b.setImpulse(ir1.data());
  const auto in = testsupport::noise(16 * 200, 1.0f, 3u);
  alignas(16) float oa[16], ob[16];
  // Frame 37 begins at sample 592, which is 80 samples into the period that starts at 512.
  const int swapAt = 37;  // inside a 256-sample period
  double maxStep = 0, maxOut = 0;
  float last = 0;
  for (int f = 0; f < 200; ++f) {
    if (f == swapAt) b.setImpulse(ir2.data());
    a.process(oa, in.data() + 16 * f);
    b.process(ob, in.data() + 16 * f);
    for (int i = 0; i < 16; ++i) {
      if (f < swapAt) {
        ASSERT_EQ(oa[i], ob[i]) << "frame " << f;
      }
      maxStep = std::max(maxStep, double(std::abs(ob[i] - last)));
      maxOut = std::max(maxOut, double(std::abs(ob[i])));
      // Kept across frames so that steps over a block boundary are measured too.
      last = ob[i];
    }
    if (f == swapAt) {
      // One differing sample is enough; the load happened before this frame's `process`, so the
      // change must already show here.
      bool differs = false;
      for (int i = 0; i < 16; ++i) differs |= oa[i] != ob[i];
      EXPECT_TRUE(differs) << "the new impulse applies from the call after the load";
    }
  }
  EXPECT_LT(maxStep, 2.0 * maxOut) << "a step no larger than the signal swings itself";
}

// Walks one period's schedule: forward transform steps first, backward steps last, and spectrum
// products spread over the sub-blocks between them.
TEST(ConvolverStage, spreadScheduleCoversEveryBinOnceInBoundedChunks) {
  struct Case {
    int n, c, l;
  };
  const Case cases[] = {{2048, 16, 2048 * 20}, {2048, 8, 2048 * 3}, {4096, 16, 4096 * 60},
                        {16384, 16, 16384 * 23}, {2048, 16, 2048 * 400}, {8192, 8, 8192 * 10}};
  for (const auto& c : cases) {
    ConvolverStage st;
    st.configure(c.n, c.l, c.c);
    ASSERT_TRUE(st.spread());
    // Built just to ask how many steps a transform of twice the partition size takes in each
    // direction.
    RealFft fft(2 * c.n);
    const int s = st.subBlocksPerPeriod(), uf = fft.unitCount(false), ub = fft.unitCount(true);
    int64_t bins = 0;
    int maxChunk = 0, chunks = 0;
    int partitions = 0;
    for (int i = 0; i < s; ++i) {
      const auto k = st.workKind(i);
      if (i < uf) {
        EXPECT_EQ(k, ConvolverStage::kForwardStep);
        EXPECT_EQ(st.workArg(i), i);
      } else if (i >= s - ub) {
        EXPECT_EQ(k, ConvolverStage::kBackwardStep);
        EXPECT_EQ(st.workArg(i), i - (s - ub));
      } else if (k == ConvolverStage::kNewPartition || k == ConvolverStage::kSpan) {
        partitions += k == ConvolverStage::kNewPartition;
        // `bins` is the running total, so its remainder is where the next chunk must begin: after
        // 2048 + 300 bins with N = 2048, a span must have offset 300. This rules out gaps and
        // overlaps.
        EXPECT_EQ(bins % c.n, k == ConvolverStage::kNewPartition ? 0 : st.workOffset(i));
        EXPECT_LE(st.workOffset(i) + st.workArg(i), c.n) << "chunk crosses a partition";
        bins += st.workArg(i);
        maxChunk = std::max(maxChunk, st.workArg(i));
        ++chunks;
      }
    }
    const int64_t total = int64_t(st.partitionCount()) * c.n;
    // Together with the offset check, the exact total proves that each bin of each partition is
    // covered once.
    EXPECT_EQ(bins, total) << "N = " << c.n;
    EXPECT_EQ(partitions, st.partitionCount());
    // The largest chunk is at most twice the even share of the middle sub-blocks.
    EXPECT_LE(maxChunk, 2.0 * double(total) / (s - uf - ub)) << "N = " << c.n << " L = " << c.l;
    EXPECT_LE(st.impulseLength(), c.l);
  }
}

}  // namespace
