#pragma once
// The audio engine of one mix preset: four chains (In, Aux 1, Aux 2, Out) with the
// sends, faders, mutes and solos between them, 48 global parameters, four LFOs that
// modulate slot parameters, the input gate, the tuner, latency compensation, peak
// meters, deferred deletion of replaced effects and the adapter from host blocks to
// 16-sample frames.

#include <atomic>
#include <cstdint>

#include "engine/chain.h"
#include "engine/channel_mixer.h"
#include "dsp/control_rate.h"
#include "dsp/lfo.h"
#include "dsp/noise_gate_block.h"
#include "engine/global_params.h"
#include "engine/tuner.h"

// Held linear peak, cleared when read: raised on the audio thread, read by a meter on
// another, so one atomic word.
struct HeldPeak {
  std::atomic<float> peak{0.0f};
  float update(const AlignedBlock16& frame) {
    const float p = frame.peak();
    hold(p);
    return p;
  }
  void hold(float p) {
    if (p > peak.load(std::memory_order_relaxed)) peak.store(p, std::memory_order_relaxed);
  }
  // dB of the held peak (-10000 below 1e-4), then cleared.
  float readPeakDb();
};

// The slot parameter an LFO modulates; row -1 = none.
struct LfoTarget {
  int32_t row = -1;
  int32_t column = 0;
  int32_t parameterIndex = 0;
};

class DspEngine : public DspEngineBase {
 public:
  DSP_ALIGNED_NEW
  static constexpr int kRows = 4;
  static constexpr int kRowIn = 0, kRowAux1 = 1, kRowAux2 = 2, kRowOut = 3;
  static constexpr int kFifoSize = 24576;
  static constexpr int kCaptureSize = 8192;  // longest piece of a host block
  static constexpr int kRetiredPerList = 128;
  static constexpr int kLfoCount = 4;
  static constexpr int kPeakCount = 8;
  static constexpr int kEngineTextSize = 512;
  static constexpr int kSendAfterFader = 1000;
  static constexpr float kSilentDb = -10000.0f;
  // A slot's own controls beside its effect's parameters: the kinds of setSlotControl
  // and getSlotControl, and as setParameter indices slotControlIndex(kind), past every
  // effect's descriptor rows (the catalog's "power" parameters carry that index).
  enum SlotControl : int { kSlotPower = 0, kSlotMode = 1, kSlotSideChainOn = 2, kSlotSideChainMix = 3 };
  static constexpr int kSlotControlFirst = 10000;
  static constexpr int kSlotControlCount = 4;
  static constexpr int slotControlIndex(int kind) { return kSlotControlFirst + kind; }
  static constexpr int kMaxGlides = 64;
  // A glide lasts as long as the host's last block, so a control the host moves once per
  // block moves piecewise linearly, reaching each value as the next one arrives; never
  // shorter than kMinGlideFrames, so a single jump is not a click either.
  static constexpr int kMinGlideFrames = 16;

  DspEngine();
  ~DspEngine() override;
  DspEngine(const DspEngine&) = delete;
  DspEngine& operator=(const DspEngine&) = delete;

  void setSampleRate(float fs, int inChannels, int outChannels);
  void reset();

  float setParameter(int row, int column, int index, float value, int convertOnly);
  float setParameterNormalised(int row, int column, int index, float x, int convertOnly);
  float setGlobalParameter(int index, float value, int convertOnly);
  float getParameter(int row, int column, int index);
  void setRawData(int row, int column, int index, const void* data, int count);
  void setEffectPower(int row, int column, int on);
  int getEffectPower(int row, int column);
  void setEffectMode(int row, int column, int mode);
  int getEffectMode(int row, int column);
  void setSlotControl(int row, int column, int kind, float value);
  // A slot parameter that moves to `value` over a host block, a step each frame on the
  // audio thread, instead of at once: a macro control the host moves once per block
  // then does not step the effect's coefficients block by block. Called, like every
  // change, where no block runs (under the owner's engine lock). A parameter without a
  // known current value, or already at the value, is set at once.
  void glideParameter(int row, int column, int index, float value);
  // Every glide lands on its value now: before the slots change, a reset or a new rate.
  void finishGlides();
  int activeGlides() const { return glideCount_; }
  float getSlotControl(int row, int column, int kind);
  void setEngineText(const char* text);

  DspEffect* insertEffect(int typeCode, int row, int column, char startOff, const char* kind);
  DspEffect* replaceEffect(int typeCode, int row, int column, char startOff, const char* kind);
  void removeEffect(int row, int column);
  void moveSlot(int row, int column, int row2, int column2);
  void swapSlots(int row, int column, int row2, int column2);

  void retireEffect(DspEffect* effect) override;
  void flushRetiredEffects();

  void setTempo(float bpm);
  void setSongPosition(double wholeNotes);

  float readMeter(int row, int column, int which);
  float getMeter(int row, int column, int kind, int a, int b, int c);
  void getDisplayData(int row, int column, int index, float* data);
  void forwardValue(int row, int column, float value);
  int getLatency() const;
  void setTrackingEnabled(int on);
  void readTuner(int* note, float* cents) const;
  int queryPicker();
  int getPickerLatency() const;
  int copyPickerCapture(float** dst, int count);

  void process(float** out, float** in, int count, int inChainOnly, float** side, int sideCount);
  void processInChainFrame(AlignedBlock16* out, AlignedBlock16* in);
  void updateLatencies();

  DspChain& chain(int row) { return chains_[row]; }
  DspEffect* effectAt(int row, int column) const;

  // Slot positions of the send taps In → Aux 1, In → Aux 2, Aux 1 → Aux 2 (1000 = after
  // the chain's fader); the owner sets one and then calls updateLatencies().
  int32_t sendPosition[3] = {kSendAfterFader, kSendAfterFader, kSendAfterFader};

  // Read-outs for tests and the owner.
  const SmoothedGain& gain(int i) const { return gains_[i]; }
  int32_t pathLatency(int i) const { return pathLatency_[i].load(std::memory_order_relaxed); }
  const ChannelMixer& mixer() const { return mixer_; }
  const LfoTarget& lfoTarget(int k) const { return lfoTarget_[k]; }
  const Lfo& lfo(int k) const { return lfo_[k]; }
  float sampleRate() const { return sampleRate_; }
  int inChannels() const { return inChannels_; }
  int outChannels() const { return outChannels_; }
  int retiredCapacity() const { return retiredCapacity_; }

 private:
  enum Gain { G0 = 0, G1, G2, G3, G4, G5, G6 };

  void processFrame(AlignedBlock16* o, AlignedBlock16* i, int sideCount);
  void processPiece(float* const* out, const float* const* src, const float* const* side, int count,
                    int inChainOnly, int sideCount, DspEffect* picker, int pickerChannels, bool lastPiece);
  void runFrame(int inChainOnly, int sideCount, bool lastOfBlock);
  void loadInputs(const float* const* src, const float* const* side, int offset);
  void capturePickerFrame(DspEffect* picker, float* left, float* right, int pickerChannels);
  void updateMuteSolo();
  void advanceGlides();
  void dropGlide(int row, int column, int index);
  void applyReverbOffset();
  void applyDelayOffset();
  void followUp(DspEffect* fx, int typeCode, int row, int column, const char* kind, bool replacing);
  bool validTarget(const LfoTarget& t) const;
  void updateLfosOn();
  bool validRow(int row) const { return row >= 0 && row < kRows; }
  int chainWidth(int row) const {
    int in, out;
    chains_[row].channels(&in, &out);
    return out;
  }
  float* fifo(int k) const { return fifo_ + static_cast<size_t>(k) * kFifoSize; }
  void shiftPicker(int row, int fromColumn, int delta);

  AlignedBlock16 work_[10];
  AlignedBlock16 silence_[2];  // never written: what a skipped Aux 1 sends on to Aux 2
  DspChain chains_[kRows];
  // Written on a host thread under the engine lock, read by any thread without it.
  std::atomic<int32_t> pathLatency_[4] = {0, 0, 0, 0};
  std::atomic<int32_t> totalLatency_{0};
  int32_t inChannels_ = 1, outChannels_ = 2;
  int32_t hostInChannels_ = 1, hostOutChannels_ = 2;  // as the host gave them
  float sampleRate_ = 1.0f;
  int32_t inputMode_ = 0;
  int32_t masterMono_ = 0;
  HeldPeak peaks_[kPeakCount];  // in L, R; Aux 1 L, R; Aux 2 L, R; out L, R
  SmoothedGain gains_[7];
  // Armed by construction and reset: the first frame after takes the gains set since at
  // once. The gains glide once a frame, so a freshly loaded preset gliding in from the
  // start values would step at the frame rate, a burst of high partials at its start.
  bool atStart_ = true;
  float railGain_ = 1.0f, aux1LevelGain_ = 0.0f, inPhase_ = 1.0f;
  float send1Gain_ = 0.0f, aux1Phase_ = 1.0f, send2Gain_ = 0.0f, aux2Phase_ = 1.0f, send3Gain_ = 0.0f;
  float inputBoost_ = 1.0f, inputLevelGain_ = 1.0f;
  int32_t gateOn_ = 0;
  NoiseGateBlock gate_;
  AlignedBlock16 gateGain_;
  float lowDb_ = 0.0f, highDb_ = 0.0f, reverbOffset_ = 0.0f, delayOffset_ = 0.0f;
  float globalValues_[64];
  ChannelMixer mixer_;
  PitchTracker tracker_;
  int32_t trackingOn_ = 0;
  std::atomic<float> trackedNote_{-1.0f};  // read by the tuner display on another thread
  float trackingCoeff_ = 0.0f;
  int32_t fifoFill_ = 16;
  int32_t pendingOut_ = 0;
  float* fifo_ = nullptr;  // 4 × kFifoSize: two main inputs, two side-chain inputs
  static constexpr int kIoInputs = 8;  // io_'s first input frame
  AlignedBlock16 io_[12];  // 0, 1 output L, R; from kIoInputs the main inputs, then the side-chain inputs
  uint32_t silentInputs_ = 0;  // bit k: input frame io_[8 + k] is known to hold silence
  int32_t blockAligned_ = 1;
  char engineText_[kEngineTextSize] = {};
  int32_t pickerRow_ = -1, pickerColumn_ = -1;
  float pickerCapture_[2][kCaptureSize];
  AlignedBlock16 pickerFrames_[2];
  DspEffect** retired_[2] = {nullptr, nullptr};
  int32_t retiredCount_[2] = {0, 0};
  int32_t retiredCapacity_ = kRetiredPerList;
  int32_t retiredCurrent_ = 0;
  Lfo lfo_[kLfoCount];
  float lfoDepth_[kLfoCount] = {0, 0, 0, 0};
  LfoTarget lfoTarget_[kLfoCount];
  bool lfosOn_ = false;  // some LFO has a target and a depth
  // Parameters on their way to a new value: the native target (set exactly on the last
  // step), the normalised step per frame and the frames left.
  struct Glide {
    int32_t row, column, index;
    float native, step;
    int32_t framesLeft;
  };
  Glide glides_[kMaxGlides];
  int32_t glideCount_ = 0;
  int32_t lastBlockFrames_ = kMinGlideFrames;  // frames of the last block (under the engine lock)
  int32_t mute_[3] = {0, 0, 0};
  int32_t solo_[3] = {0, 0, 0};
  float channelFactor_[3] = {1, 1, 1};
};
