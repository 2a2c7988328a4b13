// Null tests: the effects whose inner loops were reworked for speed against their kept
// output from before that work (data/*.f32, rendered by the factory on the same signal
// and setting). Recursions that now run four samples at a time round differently, so
// the residual is bounded rather than zero; every other step is exact.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/factory.h"
#include "tests/support/null_reference.h"

namespace {

constexpr int kFrames = 256;

struct NullCase {
  const char* name;
  int code;
  std::vector<std::pair<int, float>> params;
  int frames = kFrames;  // longer for effects whose response outlasts the default
};

const std::vector<std::pair<int, float>> kParametric = {{0, 0}, {1, 6}, {2, 90}, {4, -4}, {5, 300}, {7, 5},
                                                        {8, 1500}, {10, -3}, {11, 6000}, {13, 1}, {14, 4}};

std::vector<std::pair<int, float>> parametricMs() {
  auto p = kParametric;
  for (const auto& [index, value] : kParametric) p.emplace_back(index + 18, index == 1 ? -value : value);
  return p;
}

const std::vector<NullCase>& cases() {
  static const std::vector<NullCase> all = {
      {"compressor", 182, {{0, -30.0f}, {1, 0.005f}, {2, 0.1f}, {3, 4.0f}}},
      {"compressor_mix", 182, {{0, -20.0f}, {1, 0.001f}, {2, 0.05f}, {3, 10.0f}, {6, 60.0f}, {7, -3.0f}}},
      {"compressor_ms", 311, {{0, -25.0f}, {6, -20.0f}, {12, 80.0f}}},
      {"multiband_compressor", 286,
       {{0, 100.0f}, {1, 800.0f}, {2, 5000.0f}, {5, 12.0f}, {10, 12.0f}, {15, 12.0f}, {20, 12.0f}}},
      {"multiband_compressor_threshold", 313, {}},
      {"bass_amp", 157, {}},
      {"rotary_speaker", 158, {}},
      {"rotary_speaker_2", 159, {}},
      {"spring", 129, {}},
      {"parametric_eq", 185, kParametric},
      {"parametric_eq_ms", 316, parametricMs()},
      {"plate", 125, {}},
      {"room", 126, {}},
      {"hall", 127, {}},
      // Dry off, wet at 0 dB, rendered past the impulse's end. Decay stays at its value from
      // construction: a new Decay is built on a worker thread, at a frame that timing decides.
      {"nonlinear_reverb", 295, {{0, -40.0f}, {1, 0.0f}, {4, -3.0f}}, 1000},
  };
  return all;
}

constexpr double kLimitDb = -90.0;

TEST(NullReference, EveryReworkedEffectKeepsItsOutput) {
  for (const NullCase& c : cases()) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(c.code));
    ASSERT_TRUE(fx) << c.name;
    const auto rendered = testsupport::renderStereoNoise(*fx, c.params, c.frames);
    const auto result = testsupport::compareWithKept(c.name, rendered, kLimitDb);
    EXPECT_TRUE(result.ok) << result.message;
    std::printf("%s\n", result.message.c_str());
  }
}

}  // namespace
