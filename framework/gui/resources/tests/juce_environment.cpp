// Images, fonts and drawables need JUCE's GUI side set up; every test runs inside it,
// with the display density forced to 1 unless a test says otherwise (no window opens).

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/resources/scaled_image.h"

namespace {

class JuceEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    juce_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    rk::ScaledImage::setDisplayScaleFactor(1.0);
  }
  void TearDown() override { juce_.reset(); }

 private:
  std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new JuceEnvironment);

}  // namespace
