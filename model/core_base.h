#pragma once
// The engine framework's base of an engine object: it holds the channel layout, sample
// rate, tempo and song position and turns changes of them into calls of the engine
// object's virtual operations. A host processor, when there is one, supplies layout,
// transport and latency.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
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

  // Channel counts and rate as one value: a reader on another thread gets the counts and
  // the rate of one and the same layout, never a mix of an old and a new one.
  struct Layout {
    int numInputs = 2;
    int numOutputs = 2;
    float sampleRate = 44100.0f;
  };

  void setLayout(int numInputs, int numOutputs, float sampleRate);
  void setTempo(float tempo);
  Layout getLayout() const;
  float getSampleRate() const { return getLayout().sampleRate; }
  float getTempo() const { return tempo_.load(std::memory_order_relaxed); }
  int getNumInputs() const { return getLayout().numInputs; }
  int getNumOutputs() const { return getLayout().numOutputs; }
  double getSongPosition() const { return songPosition_.load(std::memory_order_relaxed); }

  void setLayoutFromProcessor(juce::AudioProcessor& processor);
  void updateFromPlayHead(juce::AudioProcessor& processor);
  void updateLatency(juce::AudioProcessor& processor, int blockSize);

 private:
  // The layout is written on the audio or a host thread and read on others: published as
  // one word (two 16-bit counts and the rate's bits).
  static uint64_t pack(const Layout& layout);
  std::atomic<uint64_t> layout_;
  std::unique_ptr<Transport> transport_;
  // Transport values may arrive on the audio thread while a host thread reads them.
  std::atomic<float> tempo_{120.0f};
  std::atomic<double> songPosition_{0.0};
  int mode_;
};

}  // namespace rk::legacy
