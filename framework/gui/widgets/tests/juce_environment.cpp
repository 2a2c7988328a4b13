// Every widget test runs with JUCE's GUI system in place, as the plug-in does.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace {

class JuceEnvironment : public testing::Environment {
 public:
  void SetUp() override { juce_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
  void TearDown() override { juce_.reset(); }

 private:
  std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new JuceEnvironment);

}  // namespace
