/*
 * Starts cores that are made to fail and checks what the host is given instead: a separate
 * processor that outputs silence, saves no state and paints a title and a hint. The resources mode
 * is process-wide, so it has to be chosen before a core is built. The painting tests render the
 * fallback's editor into an image and search its pixels by colour.
 */
#include <gtest/gtest.h>

#include "framework/plugin/core/tests/test_product.h"
#include "framework/plugin/presets/plugin_resources.h"

namespace {

using coretest::Resources;
using coretest::TestCore;

// The fallback a core hands the host when it did not start; the host owns it.
struct FailedCore {
  // The mode goes back to kWorking last, so that cores built later, in this test or the next,
  // start normally.
  explicit FailedCore(Resources mode, bool confirmLoad = true) {
    coretest::setResources(mode);
    core = new TestCore(rk::PluginCore::Settings(), confirmLoad);
    processor.reset(core->getProcessorForHost());
    coretest::setResources(Resources::kWorking);
  }
  // Not deleted here. Callers use it only while processor is alive, and expect the core's
  // resources to be gone once processor is destroyed.
  TestCore* core;
  std::unique_ptr<juce::AudioProcessor> processor;
};

TEST(FailedLoad, theHostGetsOneSilentStatelessFallbackWhateverFailed) {
  // The third case has working resources and fails only through confirmLoad, so both causes must
  // lead to the same fallback.
  struct Case {
    Resources mode;
    bool confirmLoad;
  } cases[] = {{Resources::kNone, true}, {Resources::kFailing, true}, {Resources::kWorking, false}};
  for (const auto& c : cases) {
    FailedCore failed(c.mode, c.confirmLoad);
    auto& fallback = *failed.processor;
    ASSERT_NE(&fallback, failed.core);
    EXPECT_EQ(failed.core->getProcessorForHost(), &fallback) << "created once";
    // With working resources the test makes no claim about the setup.
    if (c.mode != Resources::kWorking) {
      EXPECT_EQ(failed.core->getSetup(), nullptr);
    }
    EXPECT_EQ(fallback.getName(), "");
    EXPECT_EQ(fallback.getParameters().size(), 0);
    EXPECT_EQ(fallback.getNumPrograms(), 1);
    EXPECT_TRUE(fallback.acceptsMidi());
    EXPECT_FALSE(fallback.producesMidi());

    coretest::prepare(fallback, 48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    // The buffer is filled first, so a fallback that left its input untouched would be noticed.
    coretest::fillRamp(buffer);
    coretest::processBlock(fallback, buffer);
    EXPECT_TRUE(buffer.hasBeenCleared());
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 64; ++i) ASSERT_EQ(buffer.getSample(ch, i), 0.0f);

    juce::MemoryBlock state;
    fallback.getStateInformation(state);
    EXPECT_EQ(state.getSize(), 0u);
  }
  // Each pass destroyed its FailedCore, so no core is left to hold the resources.
  EXPECT_EQ(rk::PluginResources::getInstance(), nullptr);
}

// A start-up that failed does not stay the process's resources: the next core starts
// them afresh.
TEST(FailedLoad, aFailedStartUpDoesNotBlockTheNextCore) {
  { FailedCore failed(Resources::kFailing); }
  EXPECT_EQ(rk::PluginResources::getInstance(), nullptr);
  coretest::setResources(Resources::kFailing);
  auto* stale = new TestCore();  // leaves failed resources behind while it lives
  std::unique_ptr<juce::AudioProcessor> staleHost(stale->getProcessorForHost());
  coretest::setResources(Resources::kWorking);
  {
    // Built while the stale core still exists, so the failed resources have to be replaced and not
    // merely found missing.
    TestCore next;
    EXPECT_EQ(next.getProcessorForHost(), &next);
    EXPECT_TRUE(rk::PluginResources::isInstanceInitialised());
  }
  staleHost.reset();
  EXPECT_EQ(rk::PluginResources::getInstance(), nullptr);
}

// The default size and cursor are checked before resizing. The image starts fully transparent, so
// alpha 0 afterwards means that nothing was drawn there.
juce::Image paintEditor(juce::AudioProcessor& processor, int width, int height) {
  std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
  EXPECT_EQ(editor->getWidth(), 300);
  EXPECT_EQ(editor->getHeight(), 200);
  EXPECT_EQ(editor->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
  editor->setSize(width, height);
  juce::Image image(juce::Image::ARGB, width, height, true);
  juce::Graphics g(image);
  editor->paintEntireComponent(g, false);
  return image;
}

// Compares each colour channel separately and ignores alpha.
bool near(juce::Colour a, juce::uint32 argb, int tolerance) {
  const juce::Colour b(argb);
  return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
         std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Columns holding a pixel of the colour within the rows, as {count, first, last}.
struct Extent {
  // The count is of pixels, not columns: three matches in one column add 3. Without a match, first
  // and last stay -1.
  int pixels = 0, first = -1, last = -1;
};
Extent extentOf(const juce::Image& image, juce::uint32 argb, int top, int bottom) {
  Extent e;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.getWidth(); ++x)
      if (near(image.getPixelAt(x, y), argb, 6)) {
        ++e.pixels;
        // The -1 has to be replaced by the first match, since std::min would otherwise keep it.
        e.first = e.first < 0 ? x : std::min(e.first, x);
        e.last = std::max(e.last, x);
      }
  return e;
}

TEST(FailedLoad, theEditorShowsTheGradientTitleAndHint) {
  FailedCore failed(Resources::kNone);
  const int w = 300, h = 200;
  const juce::Image image = paintEditor(*failed.processor, w, h);

  // Red rises from 0x20 (32) to 0x8F (143), so halfway it is about 87, which is 0x57. Column 1
  // lies left of the texts, which start near column 15.
  EXPECT_TRUE(near(image.getPixelAt(1, 0), 0xFF202020, 2)) << image.getPixelAt(1, 0).toString();
  EXPECT_TRUE(near(image.getPixelAt(1, h - 1), 0xFF8F2020, 2)) << image.getPixelAt(1, h - 1).toString();
  EXPECT_TRUE(near(image.getPixelAt(1, h / 2), 0xFF572020, 2)) << image.getPixelAt(1, h / 2).toString();
  EXPECT_EQ(image.getPixelAt(1, 0).getAlpha(), 255);

  // The title sits at the bottom of the upper half and spans nine tenths of the width.
  const Extent title = extentOf(image, 0xFFF0F0F0, 0, h / 2);
  EXPECT_GT(title.pixels, 200);
  EXPECT_NEAR(title.first, w * 0.05, 8);
  EXPECT_NEAR(title.last, w * 0.95, 8);
  EXPECT_EQ(extentOf(image, 0xFFF0F0F0, 0, h / 4).pixels, 0) << "justified to the bottom";
  // 0x17 is 9 below the background's 0x20, more than extentOf's tolerance of 6, so plain
  // background is not counted as shadow.
  EXPECT_GT(extentOf(image, 0xFF171717, 0, h / 2).pixels, 50) << "the shadow";

  // The hint starts ten pixels below the middle.
  EXPECT_EQ(extentOf(image, 0xFFF0F0F0, h / 2, h / 2 + 10).pixels, 0);
  const Extent hint = extentOf(image, 0xFFF0F0F0, h / 2 + 10, h);
  EXPECT_GT(hint.pixels, 100);
  EXPECT_NEAR(hint.first, w * 0.05, 8);
  EXPECT_NEAR(hint.last, w * 0.95, 8);
}

TEST(FailedLoad, anEditorNarrowerThanTenPixelsDrawsNothing) {
  FailedCore failed(Resources::kNone);
  // The second size is wide but only 4 high, so the height matters as well.
  for (const auto& size : {std::pair{9, 200}, std::pair{300, 4}}) {
    const juce::Image image = paintEditor(*failed.processor, size.first, size.second);
    for (int y = 0; y < image.getHeight(); ++y)
      for (int x = 0; x < image.getWidth(); ++x) ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0);
  }
}

}  // namespace
