#pragma once
// The engine framework's base of an engine object: it holds the channel layout, sample
// rate, tempo and song position and turns changes of them into calls of the engine
// object's virtual operations. A host processor, when there is one, supplies layout,
// transport and latency.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace rk::legacy {

// Optional transport object of an engine object; prepared on every layout update.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void prepare(int numOutputs, float sampleRate) = 0;
};

class CoreBase {
 public:
  static constexpr int kFollowPlayHead = 1;

  CoreBase(std::unique_ptr<Transport> transport, int mode);
  virtual ~CoreBase();
  CoreBase(const CoreBase&) = delete;
  CoreBase& operator=(const CoreBase&) = delete;

  virtual void configurationChanged(bool inputsChanged, int numInputs, bool outputsChanged, int numOutputs,
                                    bool sampleRateChanged, float sampleRate) = 0;
  virtual void tempoChanged(float) {}
  virtual void songPositionChanged(double) {}
  virtual int getLatencySamples(int) { return 0; }

  void setLayout(int numInputs, int numOutputs, float sampleRate);
  void setTempo(float tempo);
  float getSampleRate() const { return sampleRate_; }
  float getTempo() const { return tempo_.load(std::memory_order_relaxed); }
  int getNumInputs() const { return numInputs_; }
  int getNumOutputs() const { return numOutputs_; }
  double getSongPosition() const { return songPosition_.load(std::memory_order_relaxed); }

  void setLayoutFromProcessor(juce::AudioProcessor& processor);
  void updateFromPlayHead(juce::AudioProcessor& processor);
  void updateLatency(juce::AudioProcessor& processor, int blockSize);

 private:
  int numInputs_ = 2;
  int numOutputs_ = 2;
  float sampleRate_ = 44100.0f;
  std::unique_ptr<Transport> transport_;
  // Transport values may arrive on the audio thread while a host thread reads them.
  std::atomic<float> tempo_{120.0f};
  std::atomic<double> songPosition_{0.0};
  int mode_;
};

}  // namespace rk::legacy
