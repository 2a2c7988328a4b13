#pragma once
// One complete sound of a plug-in: its parameters (by address), the preset it came
// from, its tempo, bus layout and sample rate, and the engine that renders it. A product
// derives from it and supplies the parameter lookup, the XML form and the engine.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "framework/gui/editor/parameter_address.h"

namespace rk {

class Parameter;

class PluginSetup {
 public:
  using BusesLayout = juce::AudioProcessor::BusesLayout;

  // The rendering engine a setup owns.
  class Engine {
   public:
    virtual ~Engine() = default;
    virtual void process(float** outputs, float** inputs, int numSamples) = 0;
    virtual void configure(float sampleRate, int mainInputChannels, int mainOutputChannels) = 0;
    virtual void setSidechainChannels(int numChannels) = 0;
    virtual void setTempo(double bpm) = 0;
    virtual void setPosition(double wholeNotes) = 0;
    virtual int getLatencySamples(int blockSize) = 0;
    virtual void setParameter(const ParameterAddress& address, int engineIndex, double value) = 0;
  };

  PluginSetup() = default;
  virtual ~PluginSetup() = default;
  PluginSetup(const PluginSetup&) = delete;
  PluginSetup& operator=(const PluginSetup&) = delete;

  // Asked by the dismisser; a setup with a ringing tail answers false until it is quiet.
  virtual bool isReadyToBeDeleted() { return true; }
  virtual void dismissalStarted() {}

  // Each setter sets the parameter, forwards it to the engine whether or not it changed,
  // and answers whether it changed.
  virtual bool setParameterValue(const ParameterAddress& address, float plainValue);
  virtual bool setParameterNormalisedValue(const ParameterAddress& address, float value0to1);
  virtual bool setParameterBoolValue(const ParameterAddress& address, bool value);
  virtual bool setParameterSynced(const ParameterAddress& address, bool synced);
  virtual bool setParameterIndex(const ParameterAddress& address, int index);
  virtual bool setParameterString(const ParameterAddress& address, const juce::String& text);

  // Must answer a valid parameter for every address the core passes.
  virtual Parameter* getParameter(const ParameterAddress& address) = 0;
  virtual void parameterChanged(const ParameterAddress& address);
  // A new element describing the setup.
  virtual std::unique_ptr<juce::XmlElement> createXml(int kind) = 0;
  // The empty text when fine, else what went wrong.
  virtual juce::String loadFromXml(const juce::XmlElement& element, bool keepRetainable) = 0;
  virtual Engine* getEngine() = 0;

  int getParameterKind(const ParameterAddress& address);
  bool isParameterRetainable(const ParameterAddress& address);
  juce::String getParameterLabel(const ParameterAddress& address);
  float getParameterNormalisedValue(const ParameterAddress& address);
  float getParameterDefaultNormalisedValue(const ParameterAddress& address);
  bool getParameterBoolValue(const ParameterAddress& address);
  juce::String getParameterText(const ParameterAddress& address);
  juce::String getParameterValueText(const ParameterAddress& address, bool withUnit);
  juce::String getParameterUnit(const ParameterAddress& address);
  int getParameterNumSteps(const ParameterAddress& address);
  int getParameterIndex(const ParameterAddress& address);
  bool isParameterSynced(const ParameterAddress& address);

  bool setSourcePresetName(const juce::String& name);
  bool setSourcePresetId(const juce::String& id);
  const juce::String& getSourcePresetName() const { return sourcePresetName_; }
  const juce::String& getSourcePresetId() const { return sourcePresetId_; }

  bool setBpm(float bpm);
  float getBpm() const { return bpm_; }

  void setBusesLayout(const BusesLayout& layout);
  const BusesLayout& getBusesLayout() const { return busesLayout_; }
  void setSampleRate(float rate);
  float getSampleRate() const { return sampleRate_; }

  void sendTempo(double bpm);
  void sendPosition(double wholeNotes);
  int getLatencySamples(int blockSize);
  void process(float** outputs, float** inputs, int numSamples);

  void beginDismissal();
  bool isDismissed() const { return dismissed_; }

 private:
  void updateEngineFormat();

  juce::String sourcePresetName_;
  juce::String sourcePresetId_;
  float bpm_ = 120.0f;
  BusesLayout busesLayout_;
  float sampleRate_ = 0.0f;  // 0: no rate given yet
  bool dismissed_ = false;
};

}  // namespace rk
