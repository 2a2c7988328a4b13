// What a host hears in time: at every sequence of block lengths the engine's output is
// the input delayed by exactly the latency the plug-in reports, with no gap; and a bad
// input sample reaches no effect.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/tests/plug_test_host.h"
#include "tests/support/signals.h"

using namespace plugtest;

namespace {

[[maybe_unused]] TempHome* const gTempHome = tempHome();

// A preset with one effect on the output channel (slot 0), the other slots empty.
std::string outputEffectPreset(const std::string& effect) {
  std::string text = "<preset format_version=\"6\" information=\"\"><channels>";
  for (int c = 0; c < 4; ++c) {
    text += "<channel><slots>";
    for (int s = 0; s < 5; ++s)
      text += c == 3 && s == 0 ? effect : std::string("<effect id=\"TA_DUMMY\"><parameters/></effect>");
    text += "</slots></channel>";
  }
  return text + "</channels></preset>";
}

class AudioRoadTiming : public ::testing::Test {
 protected:
  AudioRoadTiming() { currentHost() = &host; }
  EngineModePlug& make(const std::string& preset) {
    plug = std::make_unique<EngineModePlug>(&callback);
    plug->setSampleRate(48000.0f);
    plug->setBlockSize(512);
    plug->resume();
    EXPECT_TRUE(plug->loadTestPreset(preset));
    plug->setReportLatency(true);
    return *plug;
  }
  // Plays `in` (both channels, R negated and halved) through the plug-in in blocks whose
  // lengths cycle through `blocks`; returns the left output, the right one in `right`.
  std::vector<float> play(const std::vector<float>& in, const std::vector<int>& blocks,
                          std::vector<float>* right = nullptr) {
    std::vector<float> l(in), r(in.size());
    for (size_t k = 0; k < in.size(); ++k) r[k] = -0.5f * in[k];
    size_t at = 0;
    for (size_t b = 0; at < in.size(); ++b) {
      const int n = std::min<int>(blocks[b % blocks.size()], static_cast<int>(in.size() - at));
      float* io[2] = {l.data() + at, r.data() + at};
      plug->processReplacing(io, io, n);
      at += static_cast<size_t>(n);
    }
    if (right) *right = r;
    return l;
  }
  Host host;
  std::unique_ptr<EngineModePlug> plug;
};

// Clicks of alternating sign at uneven spacing, so a wrong delay never lines up by chance.
std::vector<float> clickTrain(int frames, float amplitude) {
  std::vector<float> x(static_cast<size_t>(frames), 0.0f);
  int gap = 37;
  for (int k = 5, sign = 1; k < frames; k += gap, gap = 37 + (gap * 7) % 61, sign = -sign)
    x[static_cast<size_t>(k)] = amplitude * static_cast<float>(sign);
  return x;
}

const std::vector<std::vector<int>> kBlockSequences = {
    {512},     {1},       {7},      {17},           {1000},          {512, 17, 512},
    {512, 1, 512, 7}, {6, 762}, {333, 100}, {512, 1000, 1, 7, 17, 512}, {4096, 3, 8192, 13},
};

TEST_F(AudioRoadTiming, everyBlockSequenceDelaysByTheReportedLatencyWithoutGaps) {
  for (const auto& blocks : kBlockSequences) {
    std::ostringstream name;
    for (int b : blocks) name << b << ' ';
    make(emptyPresetText());
    const int latency = plug->getReportedLatency();
    EXPECT_EQ(latency, 16) << "an empty mix is one engine frame late, reported from its load";
    EXPECT_EQ(plug->getAeffect()->initialDelay, latency);
    // Silence first, odd blocks included, while the mix settles its level.
    std::vector<float> in = clickTrain(24000, 0.5f);
    std::fill(in.begin(), in.begin() + 12000, 0.0f);
    std::vector<float> right;
    const std::vector<float> out = play(in, blocks, &right);
    for (size_t k = 0; k < out.size(); ++k) {
      const float expected = k < static_cast<size_t>(latency) ? 0.0f : in[k - static_cast<size_t>(latency)];
      ASSERT_NEAR(out[k], expected, 1e-6f) << "blocks " << name.str() << "frame " << k;
      ASSERT_NEAR(right[k], -0.5f * expected, 1e-6f) << "blocks " << name.str() << "frame " << k;
    }
    EXPECT_EQ(plug->getReportedLatency(), latency) << "blocks " << name.str();
  }
}

TEST_F(AudioRoadTiming, aLookAheadLimiterIsReportedAndItsDelayIsExact) {
  // Far below its ceiling the limiter is a plain delay of its look-ahead (1 ms).
  make(outputEffectPreset(
      "<effect id=\"TA_MASTERLIMITER\"><parameters><parameter name=\"gain\" user_value=\"0\"/></parameters>"
      "</effect>"));
  const int latency = plug->getReportedLatency();
  EXPECT_EQ(latency, 48 + 16) << "the look-ahead at 48 kHz and the engine frame";
  for (const auto& blocks : {std::vector<int>{512}, std::vector<int>{17, 1000, 7}}) {
    make(outputEffectPreset(
        "<effect id=\"TA_MASTERLIMITER\"><parameters><parameter name=\"gain\" user_value=\"0\"/></parameters>"
        "</effect>"));
    std::vector<float> in = clickTrain(24000, 0.05f);
    std::fill(in.begin(), in.begin() + 12000, 0.0f);
    const std::vector<float> out = play(in, blocks);
    for (size_t k = 12000; k < out.size(); ++k)
      ASSERT_NEAR(out[k], in[k - static_cast<size_t>(latency)], 2e-3f) << "frame " << k << " after blocks of " << blocks[0];
  }
}

TEST_F(AudioRoadTiming, badInputSamplesReachNoEffectAndTheOutputStaysTheCleanOne) {
  const float inf = std::numeric_limits<float>::infinity();
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -3e38f};
  // An equaliser keeps any value in its state for good; with it the empty engine frame.
  const std::string eq = outputEffectPreset(
      "<effect id=\"TA_HARBECK_EQ2\"><parameters><parameter name=\"low_gain\" user_value=\"4\"/>"
      "<parameter name=\"high_gain\" user_value=\"3\"/></parameters></effect>");
  std::vector<float> in = testsupport::sine(48000, 220.0, 48000.0, 0.25f);
  make(eq);
  const std::vector<float> clean = play(in, {512, 17});
  for (float b : bad) {
    std::vector<float> dirty = in;
    dirty[10000] = b;
    make(eq);
    const std::vector<float> out = play(dirty, {512, 17});
    for (size_t k = 0; k < out.size(); ++k) ASSERT_TRUE(std::isfinite(out[k])) << b << " at frame " << k;
    // One sample replaced by a bounded one: the difference dies away with the filters.
    double diff = 0.0;
    for (size_t k = 20000; k < out.size(); ++k) diff = std::max(diff, std::fabs(static_cast<double>(out[k]) - clean[k]));
    EXPECT_LT(diff, 1e-4) << b;
  }
}

}  // namespace
