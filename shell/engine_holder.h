#pragma once
// The owner of one engine object made through the bridge. A holder is made for one
// sample rate and never re-prepared: a new rate means a new holder.

#include <atomic>
#include <cstdint>

#include "model/engine_bridge.h"

class EngineHolder {
 public:
  // Creates the engine for the rate with the character-type locale "C" on this thread
  // only, so creating an engine never changes the host's process-wide locale.
  explicit EngineHolder(float sampleRate);
  // bridge::kDestroy: the engine object is destroyed with the holder.
  ~EngineHolder();
  EngineHolder(const EngineHolder&) = delete;
  EngineHolder& operator=(const EngineHolder&) = delete;

  Core* core() const { return core_; }
  float sampleRate() const { return sampleRate_; }

  // Thin forwards of the engine commands the shell uses.
  float command(int command, int index = 0, float value = 0.0f, const char* text = nullptr) const {
    return engineCommand(core_, command, index, value, text);
  }
  void reset() const { command(bridge::kReset); }
  float getParameter(int index) const { return command(bridge::kGetValue, index); }
  void setParameter(int index, float value) const { command(bridge::kSetValue, index, value); }
  void setTempo(float bpm) const { command(bridge::kSetTempo, 0, bpm); }
  void setSongPosition(float wholeNotes) const { command(bridge::kSongPosition, 0, wholeNotes); }
  float meter(int index) const { return command(bridge::kReadMeter, index); }
  int latency() const { return static_cast<int>(command(bridge::kLatency) + 0.5f); }
  void setTuner(bool on) const { command(bridge::kSetTuner, 0, on ? 1.0f : 0.0f); }
  float tunerPitch() const { return command(bridge::kTunerPitch); }
  // The channel layout, from a host thread: blocks then play without re-preparing.
  void setLayout(int numInputs, int numOutputs) const { corePrepare(core_, sampleRate_, numInputs, numOutputs); }
  void process(float** channels, int numInputs, int numOutputs, int frames) const {
    coreProcess(core_, channels, numInputs, numOutputs, frames, 0);
  }

  // Set on a host thread, read by the audio thread: whether the road plays this engine
  // (it holds the selected preset), and the engine's latency when it was handed over,
  // the silence its output starts with.
  void setPlayable(bool on) { playable_.store(on); }
  bool playable() const { return playable_.load(); }
  void setStartLatency(int32_t samples) { startLatency_.store(samples); }
  int32_t startLatency() const { return startLatency_.load(); }

 private:
  Core* core_ = nullptr;
  float sampleRate_;
  std::atomic<bool> playable_{false};
  std::atomic<int32_t> startLatency_{0};
};
