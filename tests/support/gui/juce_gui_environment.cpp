// Linked into the test programs whose code needs JUCE's GUI and message system in place
// for every test, as the plug-in has it (database broadcasts, widgets, the core).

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
