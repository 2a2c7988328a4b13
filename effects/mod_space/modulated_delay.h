#pragma once
// The modulated-delay core of the chorus, flanger and vibrato: one filtered glide-read
// line per channel, two frame-rate LFOs a settable phase apart, an input envelope that
// can push depth, rate or wet level, and four smoothed gains. The pieces the phaser and
// the pedal choruses share with it (note tables, LFO pair, envelope follower and its
// routing, the standard parameter entry points) live here too.

#include <cmath>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "dsp/lfo.h"
#include "effects/mod_space/smoothed_param.h"

// Note lengths in whole notes for the sync-speed rows: 4, 3, 2 and 1 bars, then dotted,
// straight and triplet halves down to thirty-seconds. The short table starts at 1 bar.
constexpr int kSyncNoteCount = 19;
constexpr int kShortSyncNoteCount = 16;
extern const float kSyncNoteLengths[kSyncNoteCount];
extern const float* const kShortSyncNoteLengths;  // kSyncNoteLengths + 3

// Entry (int)v of a note table; values outside the table (or NaN) take the nearest end.
float noteLengthAt(const float* table, int count, float v) noexcept;

// Two oscillators moved together by tempo, sync and song position.
struct LfoPair {
  Lfo a;
  Lfo b;

  void setFrameRate(float fs) noexcept {
    a.setFrameRate(fs);
    b.setFrameRate(fs);
  }
  void setWaveform(int32_t w) noexcept { a.waveform = b.waveform = w; }
  void setRate(float hz) noexcept {
    a.setRate(hz);
    b.setRate(hz);
  }
  void setNoteLength(float wholeNotes) noexcept {
    a.setNoteLength(wholeNotes);
    b.setNoteLength(wholeNotes);
  }
  void setSync(bool on) noexcept {
    a.setSync(on);
    b.setSync(on);
  }
  void setTempo(float bpm) noexcept {
    a.setTempo(bpm);
    b.setTempo(bpm);
  }
  void setSongPosition(double wholeNotes) noexcept {
    a.setSongPosition(wholeNotes);
    b.setSongPosition(wholeNotes);
  }
  // a restarts at the cycle start, b `cyclesAhead` later; each is ticked once.
  void restart(float cyclesAhead) noexcept {
    a.setStartPhase(0.0f);
    b.setStartPhase(cyclesAhead);
  }
};

// Energy of the high-passed input, smoothed per frame; never below 1e-6.
struct ModEnvelopeFollower {
  static constexpr float kFloor = 1e-6f;
  OnePole detector;
  float envelope = 0.0f;
  float coefficient = 0.0f;

  // Falls by 40 dB of energy in half a second; detector is a 240 Hz high-pass.
  void setSampleRate(float fs) noexcept;
  void reset() noexcept {
    detector.clearState();
    envelope = 0.0f;
  }
  // One frame; with two inputs the sum's energy is scaled by stereoScale.
  float process(const AlignedBlock16* in, int32_t inputChannels, float stereoScale) noexcept;
};

// Where the envelope goes: 0 depth (3 x amount), 1 rate (3 x amount), 2 wet (amount).
struct EnvelopeRouting {
  int32_t dest = 0;
  float amount = 0.0f;
  float toDepth = 0.0f;
  float toRate = 0.0f;
  float toWet = 0.0f;

  void update() noexcept;  // any other destination changes nothing
};

// True when a sample-rate call brings a usable rate other than the current one.
inline bool isNewSampleRate(float fs, float current) noexcept {
  return fs > 0.0f && std::isfinite(fs) && fs != current;
}

// Processed channels: the stored count limited to the two the effects hold state for.
inline int32_t processedChannels(int32_t channels) noexcept {
  return channels < 0 ? 0 : (channels > 2 ? 2 : channels);
}

// Outputs past the two processed ones repeat channel 0.
inline void copyChannelZeroToExtras(AlignedBlock16* out, int32_t channels) noexcept {
  for (int32_t c = 2; c < channels; ++c) out[c].copyFrom(out[0]);
}

// The table, info record and the two parameter entry points shared by the modulation
// effects; Derived::apply(index, native, normalised) takes a clamped value. An index
// outside the table changes nothing and answers 0.
template <class Derived, int32_t Group = 2, uint8_t Stereo = 1>
class ModulationEffectBase : public DspTableEffect {
 public:
  ModulationEffectBase()
      : DspTableEffect({.params = Derived::kParams, .rows = Derived::kRows, .group = Group, .stereoCapable = Stereo}) {}
  float setParameter(int32_t index, float v, int32_t convertOnly) override {
    const DspClamped c = clampRow(index, v);
    if (c.valid && !convertOnly) static_cast<Derived*>(this)->apply(index, c.value, c.normalised);
    return c.normalised;
  }
};

class ModDelayCore {
 public:
  static constexpr int32_t kLineLength = 16384;
  static constexpr int32_t kStartPosition = 6553600;  // 1600 samples in 1/4096 units
  // Lowest divisor of the base delay in mode 1: deep envelope-driven depth must not
  // stretch the delay towards infinity.
  static constexpr float kMinDivisor = 0.05f;

  ModDelayCore();

  void setSampleRate(float fs, int32_t inputChannels, int32_t channels) noexcept;
  void reset() noexcept;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t monoLfo) noexcept;

  void setNoteLength(float wholeNotes) noexcept { lfo.setNoteLength(wholeNotes); }
  void setSync(bool on) noexcept { lfo.setSync(on); }
  void setTempo(float bpm) noexcept { lfo.setTempo(bpm); }
  void setSongPosition(double wholeNotes) noexcept { lfo.setSongPosition(wholeNotes); }
  void setShape(int32_t sine, int32_t mode) noexcept;
  void setOutputGainDb(float dB) noexcept { outGain.set(std::pow(10.0f, dB * 0.05f)); }
  void updateEnvelopeRouting() noexcept { routing.update(); }

  void setDelaySeconds(float s) noexcept { delayMs.set(s * 1000.0f); }
  void setDepth(float d) noexcept { depth.set(d); }
  void setFeedback(float f) noexcept;
  void setWet(float w, float cut) noexcept {
    wet.set(w);
    dryCut = cut;
  }
  void setEnvelopeAmount(float a) noexcept {
    routing.amount = a;
    routing.update();
  }
  void setEnvelopeDest(int32_t d) noexcept {
    routing.dest = d;
    routing.update();
  }
  void setRate(float hz) noexcept { rate = hz; }
  void setFilterSweep(float octaves) noexcept {
    filterSweep = octaves;
    filterMode = 1;
  }
  void setFilter(float hz, float damping) noexcept {
    filterFreq = hz;
    filterDamping = damping;
    filterMode = 1;
  }
  // lfoB runs x cycles ahead of lfoA's current position.
  void setStereoPhase(float x) noexcept;

  // Delay in samples of the line for LFO value v, kept inside the line.
  float delaySamples(float D, float v, float periodFactor) const noexcept;

  ModEnvelopeFollower follower;
  FilteredGlideDelay line[2]{{kLineLength, false}, {kLineLength, false}};
  LfoPair lfo;
  SmoothedParam delayMs{4.0f};
  SmoothedParam depth{0.0f};
  SmoothedParam wet{1.0f};
  SmoothedParam outGain{1.0f};
  float sampleRate = 1.0f;  // so that the first real rate always applies
  float stereoPhase = 0.25f;
  int32_t inputChannels = 0;
  int32_t channels = 0;
  int32_t delayMode = 0;
  int32_t filterMode = 0;
  float rate = 1.0f;
  EnvelopeRouting routing;
  float dryCut = 0.0f;
  float feedback = 0.0f;
  float filterFreq = 10000.0f;
  float filterSweep = 0.0f;
  float filterDamping = 2.0f;
  float fixedLowCorner = 20.0f;
  float fixedHighCorner = 20000.0f;

 private:
  void designFixedFilter() noexcept;
  float designedFreq[2] = {-1.0f, -1.0f};  // the swept filter is redesigned only on change
};
