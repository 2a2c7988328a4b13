#pragma once
// One row of effect slots: runs a frame through its slots in order, compensates the
// latency of bypassed effects, feeds side-chains, meters slots and taps sends.

#include <cstdint>

#include "dsp/effect.h"

// What the engine offers its chains: effects taken out of a slot are handed here
// and deleted later, never while audio may still use them.
class DspEngineBase {
 public:
  virtual ~DspEngineBase() = default;
  virtual void retireEffect(DspEffect* effect) = 0;
};

constexpr int kSlotHistory = 32;  // bypass delay ring per channel: latencies up to 31

class SamplePickerEffect;

struct DspSlot {
  DspEffect* effect = nullptr;
  // Set when the effect is a sample picker: the chain forwards the frame through it
  // and only lets it keep its copy, rather than running it.
  SamplePickerEffect* picker = nullptr;
  float heldPeak = 0.0f;
  uint8_t meterOn = 0;
  int32_t typeCode = 94;
  uint8_t sideChainOn = 0;
  float sideChainMix = 0.0f;
  int32_t latency = 0;
  int32_t delayWrite = 0;
  float history[2][kSlotHistory] = {};

  DspSlot() = default;
  explicit DspSlot(int32_t code);  // the record of a freshly built slot, no effect yet
  // A moved or copied record starts with cleared histories.
  DspSlot(const DspSlot& o) { *this = o; }
  DspSlot& operator=(const DspSlot& o);

  void clearHistory();
  bool compensates() const { return latency >= 1 && latency < kSlotHistory; }
  // Writes the input into the history so a later bypass continues seamlessly.
  void delayInput(const AlignedBlock16* in, int channels);
  // Bypass: output is the input delayed by exactly `latency` samples.
  void delayThrough(AlignedBlock16* out, const AlignedBlock16* in, int inChannels, int outChannels);
  // Runs the effect from src (inChannels wide) into dst with the slot's side-chain feed,
  // and holds the peak of the left output while metering is on.
  // Inline: the chain runs it for every slot of every frame.
  void run(AlignedBlock16* dst, AlignedBlock16* src, int inChannels, int sideCount, AlignedBlock16* side) {
    if (sideChainOn && sideCount > 0)
      runWithSideChain(dst, src, inChannels, sideCount, side);
    else
      effect->process(dst, src, 0);
    if (meterOn) {
      const float p = framePeak(dst[0].data);
      if (p > heldPeak) heldPeak = p;
    }
  }

 private:
  void runWithSideChain(AlignedBlock16* dst, AlignedBlock16* src, int inChannels, int sideCount,
                        AlignedBlock16* side);
};

class DspChain {
 public:
  DspChain();
  ~DspChain();
  DspChain(const DspChain&) = delete;
  DspChain& operator=(const DspChain&) = delete;

  void setSampleRate(float fs, int inChannels, int outChannels);
  void channelsAt(int i, int* in, int* out) const {
    if (inChannels_ == outChannels_ || stereoPoint_ < 0 || i < stereoPoint_) {
      *in = *out = inChannels_;
    } else if (i == stereoPoint_) {
      *in = inChannels_;
      *out = outChannels_;
    } else {
      *in = *out = outChannels_;
    }
  }
  void channels(int* in, int* out) const {
    *in = inChannels_;
    *out = outChannels_;
  }
  bool hasStereoExpansion() const;
  // Every slot only passes its input on (switched off or empty, with no compensation
  // delay and no picker keeping frames): silence in gives silence out, and nothing in
  // the chain changes for it. Kept as a flag, since the engine asks every frame.
  bool passesSilence() const { return passesSilence_; }

  // The chain works out once what each slot needs (the plan below and the flag above)
  // whenever the slots, their power, their side-chain switch, their latency at the rate
  // or the expansion point change. A slot's power and side-chain switch are therefore
  // changed through the chain:
  void setSlotPower(int column, int32_t on);
  void setSlotSideChain(int column, bool on);
  // and an effect may switch itself through a parameter of its own (the console
  // emulator's Power row): whoever sets an effect's parameters calls this with the power
  // it had before, so the chain follows.
  void followPower(const DspEffect* fx, int32_t powerBefore) {
    if (fx->power != powerBefore) refreshPlan();
  }

  void reset();
  void setTempo(float bpm);
  void setSongPosition(double wholeNotes);

  void process(AlignedBlock16* out, AlignedBlock16* in, int sideCount, AlignedBlock16* side);
  void processWithSends(AlignedBlock16* out, AlignedBlock16* send1, AlignedBlock16* send2,
                        AlignedBlock16* in, int sideCount, AlignedBlock16* side, int send1Position,
                        int send2Position);
  // As processWithSends, but the result may be left where the last writing slot put it
  // (out, the chain's own scratch frames, or in itself when no slot wrote): returns where
  // it is, valid until the chain runs again. Saves the final copy for an owner that reads
  // the result once.
  const AlignedBlock16* processInPlace(AlignedBlock16* out, AlignedBlock16* send1, AlignedBlock16* send2,
                                       AlignedBlock16* in, int sideCount, AlignedBlock16* side,
                                       int send1Position, int send2Position) {
    // No step this frame, no send and no widening: the result is the input where it lies.
    if (stepCount_ == 0 && !send1 && !send2 && !(inChannels_ < outChannels_ && outChannels_ > 1)) return in;
    return runInPlace(out, send1, send2, in, sideCount, side, send1Position, send2Position);
  }

  DspEffect* insertSlot(int typeCode, int index, char startOff);
  DspEffect* replaceSlot(DspEngineBase* sink, int typeCode, int column, char startOff);
  void removeSlot(DspEngineBase* sink, int column);
  void clear(DspEngineBase* sink);
  DspSlot takeSlot(int column);
  void putSlot(const DspSlot& slot, int index);

  // Which sample pickers keep the frame they pass: every one (the default), only the one
  // at a column, or none (a column where no picker sits). An owner that reads the kept
  // frames only between its blocks lets the frames before a block's last one go unkept.
  static constexpr int kEveryPicker = -1;
  static constexpr int kNoPicker = -2;
  void setPickerCapture(int column) {
    pickerCapture_ = column;
    selectSteps();
  }

  void setSlotEnabled(int column, bool on);
  float readSlotPeakDb(int column);

  int getSlotCount() const { return slotCount_; }
  DspEffect* effectAt(int index) const { return slots_[index].effect; }
  DspSlot* slotAt(int index) { return (index >= 0 && index < slotCount_) ? &slots_[index] : nullptr; }
  float forwardValue(int index, double value);

  int latency() const;
  int latencyBefore(int n) const;
  int latencyFrom(int n) const;

  float sampleRate() const { return sampleRate_; }
  int stereoPoint() const { return stereoPoint_; }

 protected:
  // What the slot loop does with a slot; a slot that only passes its input on has no step.
  enum class SlotStep : uint8_t {
    kForward,       // a running sample picker: the frame goes on where it is
    kRun,           // a running effect
    kRunDelayed,    // a running effect whose input also feeds its bypass delay
    kDelayThrough,  // switched off: its bypass delay
    kWiden,         // switched off at the expansion point: left is copied to right
    kRowPoint,      // of a type the row treats itself (setRowPoints), decided each frame
  };
  struct PlannedSlot {
    int32_t slot;
    SlotStep step;
  };

  // Type codes whose slots the row treats itself (the chain variant's insertion points).
  void setRowPoints(const int32_t* typeCodes, int count);

  // The slot loop every processing form shares (engine/chain_slots.h), over the plan. Row
  // says whether switched-off slots are compensated (Row::kCompensates) and takes the
  // row points it treats itself (Row::takes), which are then passed over as switched-off
  // slots are.
  template <class Row>
  AlignedBlock16* runSlots(Row& row, AlignedBlock16* out, AlignedBlock16* send1, AlignedBlock16* send2,
                           AlignedBlock16* in, int sideCount, AlignedBlock16* side, int send1Position,
                           int send2Position, bool leaveInPlace);

 private:
  bool buildSlot(int typeCode, char startOff, DspSlot* slot);
  void insertRecord(const DspSlot& slot, int index);
  void removeRecord(int index);
  static int latencyOf(DspEffect* fx);
  // After a rate change: each slot's compensation follows its effect's latency at the rate.
  void refreshLatencies();
  void refreshPlan();
  // The steps of the frames to come, for the pickers that keep their frame in them.
  void selectSteps();
  const AlignedBlock16* runInPlace(AlignedBlock16* out, AlignedBlock16* send1, AlignedBlock16* send2,
                                   AlignedBlock16* in, int sideCount, AlignedBlock16* side, int send1Position,
                                   int send2Position);

  AlignedBlock16 scratch_[2];
  DspSlot* slots_ = nullptr;
  // Three times as many entries as slots_ has room for: the plan; the same without the
  // pickers that only forward (for frames in which no picker keeps its frame); and that
  // with the one picker that keeps (built for its column).
  PlannedSlot* plan_ = nullptr;
  int planCount_ = 0;
  int leanCount_ = 0;
  int keepCount_ = 0;
  int keepBuiltFor_ = kNoPicker;
  const PlannedSlot* steps_ = nullptr;  // one of the three, as selectSteps chose
  int stepCount_ = 0;
  const int32_t* rowPoints_ = nullptr;
  int rowPointCount_ = 0;
  int slotCount_ = 0;
  int slotCapacity_ = 0;
  float sampleRate_ = 44100.0f;
  int inChannels_ = 2;
  int outChannels_ = 2;
  int stereoPoint_ = -1;
  int pickerCapture_ = kEveryPicker;
  bool passesSilence_ = true;
};
