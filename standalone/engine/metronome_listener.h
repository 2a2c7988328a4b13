#pragma once
// The metronome and transport operations the dialogs and the channel strip call on the
// host engine, in the order the engine's interface declares them.

#include <cstddef>
#include <cstdint>
#include <string>

// The engine outputs the audio host plays in a block, one bit per output (bit i: output i
// of 32).
using OutputMask = uint32_t;
inline constexpr OutputMask kFirstTwoOutputs = 0x3;

class MetronomeListener {
 public:
  virtual bool isMetronomeOn() = 0;
  virtual void setMetronomeOn(bool on) = 0;
  virtual void setBeatLength(float quarters) = 0;
  virtual float getBeatLength() = 0;
  virtual void setTimeSigNumerator(int numerator) = 0;
  virtual void setTimeSigDenominator(int denominator) = 0;
  virtual int getTimeSigNumerator() = 0;
  virtual int getTimeSigDenominator() = 0;
  virtual void setFirstBeatClick(size_t index) = 0;
  virtual void setOtherBeatClick(size_t index) = 0;
  virtual std::string getFirstBeatClickName() = 0;
  virtual std::string getOtherBeatClickName() = 0;
  virtual void setFirstBeatVolume(float volume) = 0;
  virtual void setOtherBeatVolume(float volume) = 0;
  virtual float getFirstBeatVolume() = 0;
  virtual float getOtherBeatVolume() = 0;
  virtual size_t getClickCount() = 0;
  virtual std::string getClickName(size_t index) = 0;
  virtual void setPreview(bool on) = 0;
  virtual bool isOnlyWhilePlaying() = 0;
  virtual void setOnlyWhilePlaying(bool on) = 0;
  virtual ~MetronomeListener() = default;
  // One block: `inputCount` device input channels (none when `deviceInputs` is null), and
  // the outputs the audio host plays, read once for the whole block.
  virtual void process(float** outputs, float** deviceInputs, int inputCount, int frames,
                       OutputMask enabledOutputs) = 0;
  virtual void setTimeSignature(int numerator, int denominator) = 0;
  virtual void setMetronomeVolume(float volume) = 0;
  virtual float getMetronomeVolume() = 0;
};
