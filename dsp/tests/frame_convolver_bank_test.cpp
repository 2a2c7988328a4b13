#include "dsp/frame_convolver_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/convolver.h"
#include "tests/support/signals.h"

namespace {

// Two impulses of one partition count (their sums share the input's loads), one of a
// single frame, and one of a ragged length.
constexpr int kImpulses = 4;
constexpr int kLengths[kImpulses] = {512, 500, 16, 100};

struct Bank {
  FrameConvolverBank bank;
  std::vector<std::vector<float>> irs;
  Bank() {
    bank.configure(kImpulses, kLengths);
    for (int k = 0; k < kImpulses; ++k) {
      irs.push_back(testsupport::noise(kLengths[k], 0.5f, 40u + k));
      bank.setImpulse(k, irs[k].data());
    }
  }
  // Every output over the input, frame by frame.
  std::vector<std::vector<float>> run(const std::vector<float>& in) {
    std::vector<std::vector<float>> y(kImpulses, std::vector<float>(in.size()));
    alignas(16) float x[kFrameSize], out[kImpulses][kFrameSize];
    float* const outs[kImpulses] = {out[0], out[1], out[2], out[3]};
    for (size_t i = 0; i + kFrameSize <= in.size(); i += kFrameSize) {
      std::memcpy(x, in.data() + i, sizeof x);
      bank.process(x, outs);
      for (int k = 0; k < kImpulses; ++k) std::memcpy(y[k].data() + i, out[k], sizeof out[k]);
    }
    return y;
  }
};

// The bank makes a one-frame stage's sums in the same order: the same bits.
TEST(FrameConvolverBank, equalsOneFrameStagesBitForBit) {
  Bank b;
  const auto in = testsupport::noise(4000 * kFrameSize / 16, 1.0f, 7u);
  const auto y = b.run(in);
  for (int k = 0; k < kImpulses; ++k) {
    ConvolverStage stage;
    stage.configure(kFrameSize, kLengths[k], kFrameSize);
    stage.loadImpulse(b.irs[k].data());
    alignas(16) float x[kFrameSize], out[kFrameSize];
    for (size_t i = 0; i + kFrameSize <= in.size(); i += kFrameSize) {
      std::memcpy(x, in.data() + i, sizeof x);
      stage.process(out, x);
      ASSERT_EQ(0, std::memcmp(out, y[k].data() + i, sizeof out)) << "impulse " << k << ", sample " << i;
    }
  }
}

TEST(FrameConvolverBank, matchesDirectConvolutionAndStartsClearAfterReset) {
  Bank b;
  const int n = 512 + 1024;
  const auto in = testsupport::noise(n, 1.0f, 9u);
  b.run(testsupport::noise(2048, 1.0f, 10u));  // a history that reset must clear
  b.bank.reset();
  const auto y = b.run(in);
  for (int k = 0; k < kImpulses; ++k)
    EXPECT_LT(testsupport::directConvolutionError(y[k], in, b.irs[k]), 1e-5) << "impulse " << k;
}

}  // namespace
