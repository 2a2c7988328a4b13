#pragma once
// The framework's processors all answer the host's program queries alike: one program
// with no name, which cannot be switched or renamed.

#include <juce_audio_processors/juce_audio_processors.h>

namespace rk {

class SingleProgramProcessor : public juce::AudioProcessor {
 public:
  using juce::AudioProcessor::AudioProcessor;

  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  bool hasEditor() const override { return true; }
  double getTailLengthSeconds() const override { return 0.0; }
};

}  // namespace rk
