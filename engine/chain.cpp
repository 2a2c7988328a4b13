/*
 * Runs frames through a row of effect slots by walking a prepared list of steps instead of
 * examining every slot each frame. Edits to the slots, their power, side chain, metering or rate
 * end in refreshPlan(), which rebuilds the list, and selectSteps() then points the slot loop at
 * one of its three forms. The chain owns its effects through plain pointers in copyable records: a
 * removed effect goes to the sink, while takeSlot() passes it to the caller. Each slot also keeps
 * a short delay ring, so that switching an effect off leaves the row's timing unchanged.
 */
#include "engine/chain.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/chain_slots.h"
#include "engine/factory.h"
#include "engine/pass_through.h"

namespace {
constexpr int kGrowBy = 32;
}

DspSlot::DspSlot(int32_t code) : typeCode(code) {}

// Copies the effect pointer, not the effect, so two records may briefly name the same one and
// neither deletes it. Since inserting and removing shift records by assignment, every shifted slot
// loses its delay history, and a bypassed one then gives `latency` samples of silence first.
DspSlot& DspSlot::operator=(const DspSlot& o) {
  effect = o.effect;
  picker = o.picker;
  heldPeak = o.heldPeak;
  meterOn = o.meterOn;
  typeCode = o.typeCode;
  sideChainOn = o.sideChainOn;
  sideChainMix = o.sideChainMix;
  latency = o.latency;
  delayWrite = o.delayWrite;
  clearHistory();
  return *this;
}

void DspSlot::clearHistory() { std::memset(history, 0, sizeof(history)); }

// delayWrite is the position the current frame is read from, and the input lands `latency` samples
// ahead of it. delayThrough() uses the same layout, so a slot can change between running and
// bypass at any frame.
void DspSlot::delayInput(const AlignedBlock16* in, int channels) {
  const int w = delayWrite, L = latency;
  // The frame lands in at most two runs of the ring: up to its end, then from its start.
  const int at = (w + L) & (kSlotHistory - 1);
  // With 16-sample frames, position 16 and latency 5 give at = 21: 11 samples fill 21 to 31 and
  // the other 5 go to 0 to 4.
  const int first = kSlotHistory - at < kFrameSize ? kSlotHistory - at : kFrameSize;
  for (int c = 0; c < channels && c < 2; ++c) {
    std::memcpy(history[c] + at, in[c].data, sizeof(float) * first);
    std::memcpy(history[c], in[c].data + first, sizeof(float) * (kFrameSize - first));
  }
  delayWrite = (w + kFrameSize) & (kSlotHistory - 1);
}

void DspSlot::delayThrough(AlignedBlock16* out, const AlignedBlock16* in, int inCh, int outCh) {
  const int w = delayWrite, L = latency;
  if (inCh == outCh) {
    for (int c = 0; c < inCh && c < 2; ++c)
      for (int k = 0; k < kFrameSize; ++k) {
        // The input is stored before the output is written, so out and in may be the same frame.
        // With latency 3, the sample stored at k = 0 is read back at k = 3. Latencies up to 31
        // never overwrite a sample still to be read in the 32-entry ring.
        history[c][(w + L + k) & (kSlotHistory - 1)] = in[c][k];
        out[c][k] = history[c][(w + k) & (kSlotHistory - 1)];
      }
  } else {
    // Channel 0 is delayed and written to both outputs.
    for (int k = 0; k < kFrameSize; ++k) {
      history[0][(w + L + k) & (kSlotHistory - 1)] = in[0][k];
      float y = history[0][(w + k) & (kSlotHistory - 1)];
      for (int c = 0; c < outCh && c < 2; ++c) out[c][k] = y;
    }
  }
  delayWrite = (w + kFrameSize) & (kSlotHistory - 1);
}

// The effect takes a single input pointer, so the main channels and the side channels behind them
// are gathered in one array: stereo with a mono side chain becomes left, right, side. Afterwards
// the side signal itself is added to the output by sideChainMix, a mono one to both channels.
void DspSlot::runWithSideChain(AlignedBlock16* dst, AlignedBlock16* src, int cin, int sideCount,
                               AlignedBlock16* side) {
  AlignedBlock16 set[4];
  int n = 0;
  set[n++].copyFrom(src[0]);
  if (cin > 1) set[n++].copyFrom(src[1]);
  for (int s = 0; s < sideCount && s < 2; ++s) set[n++].copyFrom(side[s]);
  effect->process(dst, set, sideCount);
  if (sideChainMix > 0.0f) {
    frameAccumulateScaled(dst[0].data, side[0].data, sideChainMix);
    if (cin > 1) frameAccumulateScaled(dst[1].data, side[sideCount > 1 ? 1 : 0].data, sideChainMix);
  }
}

DspChain::DspChain()
    : slots_(new DspSlot[kGrowBy]), plan_(new PlannedSlot[3 * kGrowBy]), steps_(plan_), slotCapacity_(kGrowBy) {}

// Effects still in their slots are deleted here directly, not through the sink, so no audio call
// may be running on the chain.
DspChain::~DspChain() {
  for (int i = 0; i < slotCount_; ++i) delete slots_[i].effect;
  delete[] slots_;
  delete[] plan_;
}

int DspChain::latencyOf(DspEffect* fx) {
  DspEffectInfo info;
  fx->getInfo(&info);
  return info.latency;
}

// With differing widths, the first stereo-capable slot in mode 0 does the widening. For 1 in and 2
// out with that slot at column 2, columns 0 and 1 run mono, column 2 goes from mono to stereo and
// later ones run stereo. The point is worked out only here; inserting or removing slots does not
// move it.
void DspChain::setSampleRate(float fs, int inChannels, int outChannels) {
  sampleRate_ = fs;
  inChannels_ = inChannels;
  outChannels_ = outChannels;
  if (inChannels == outChannels) {
    for (int i = 0; i < slotCount_; ++i) slots_[i].effect->setSampleRate(fs, inChannels, outChannels);
    stereoPoint_ = -1;
    refreshLatencies();
    return;
  }
  int point = -1;
  for (int i = 0; i < slotCount_; ++i) {
    DspEffectInfo info;
    slots_[i].effect->getInfo(&info);
    if (info.stereoCapable && slots_[i].effect->mode == 0) {
      point = i;
      break;
    }
  }
  // Without a capable slot the whole chain runs at the input width and the end of
  // the chain copies left to right (a stale expansion point would be wrong here).
  stereoPoint_ = point;
  for (int i = 0; i < slotCount_; ++i) {
    if (point < 0 || i < point)
      slots_[i].effect->setSampleRate(fs, inChannels, inChannels);
    else if (i == point)
      slots_[i].effect->setSampleRate(fs, inChannels, outChannels);
    else
      slots_[i].effect->setSampleRate(fs, outChannels, outChannels);
  }
  // Comes after every effect has its new rate, since latencies may depend on it, and also rebuilds
  // the plan for the new expansion point.
  refreshLatencies();
}

bool DspChain::hasStereoExpansion() const {
  for (int i = 0; i < slotCount_; ++i) {
    DspEffectInfo info;
    slots_[i].effect->getInfo(&info);
    if (info.stereoCapable && slots_[i].effect->mode == 0) return true;
  }
  return false;
}

void DspChain::reset() {
  for (int i = 0; i < slotCount_; ++i) slots_[i].effect->reset();
}

void DspChain::setTempo(float bpm) {
  for (int i = 0; i < slotCount_; ++i) slots_[i].effect->setTempo(bpm);
}

void DspChain::setSongPosition(double wholeNotes) {
  for (int i = 0; i < slotCount_; ++i) slots_[i].effect->setSongPosition(wholeNotes);
}

// Lists the slots that need work, in order. For a switched-off effect without latency, a running
// plain picker and another running effect, the plan holds the last two, and the lean list behind
// it only the last.
void DspChain::refreshPlan() {
  bool silent = true;
  int n = 0;
  for (int i = 0; i < slotCount_; ++i) {
    const DspSlot& slot = slots_[i];
    const bool on = slot.effect->power != 0 && slot.typeCode != kTypeDummy;
    const bool delays = slot.compensates();
    if (on || delays) silent = false;
    bool rowPoint = false;
    for (int k = 0; k < rowPointCount_; ++k) rowPoint = rowPoint || slot.typeCode == rowPoints_[k];
    SlotStep step;
    if (rowPoint) {
      step = SlotStep::kRowPoint;
    } else if (on) {
      // A picker with its side-chain switch on runs: fed a side chain, it mixes it in.
      if (slot.picker && i != stereoPoint_ && !delays && !slot.sideChainOn)
        step = SlotStep::kForward;
      else
        step = delays ? SlotStep::kRunDelayed : SlotStep::kRun;
    } else if (delays) {
      step = SlotStep::kDelayThrough;
    } else if (i == stereoPoint_) {
      step = SlotStep::kWiden;
    } else {
      continue;  // passes its input on
    }
    plan_[n++] = {i, step};
  }
  planCount_ = n;
  // A picker that forwards and does not meter does nothing in a frame in which it keeps
  // nothing.
  PlannedSlot* lean = plan_ + slotCapacity_;
  int m = 0;
  for (int k = 0; k < n; ++k)
    if (plan_[k].step != SlotStep::kForward || slots_[plan_[k].slot].meterOn) lean[m++] = plan_[k];
  leanCount_ = m;
  // The list for a single keeping picker came from the old plan; this value matches no column, so
  // selectSteps() builds it anew when needed.
  keepBuiltFor_ = kNoPicker;
  passesSilence_ = silent;
  selectSteps();
}

// Chooses by pickerCapture_: the full plan for every picker, the lean list for none, or the list
// for one column. The last is cached, so an owner can alternate between none and one column while
// only a pointer and a count change.
void DspChain::selectSteps() {
  const int keep = pickerCapture_;
  if (keep == kEveryPicker) {
    steps_ = plan_;
    stepCount_ = planCount_;
    return;
  }
  const PlannedSlot* lean = plan_ + slotCapacity_;
  steps_ = lean;
  stepCount_ = leanCount_;
  if (keep < 0) return;
  PlannedSlot* kept = plan_ + 2 * slotCapacity_;
  if (keepBuiltFor_ != keep) {
    // The lean steps with the keeping picker's own in its place.
    int n = 0;
    // Filtering the full plan rather than adding to the lean list keeps the steps in slot order.
    for (int k = 0; k < planCount_; ++k) {
      const PlannedSlot& p = plan_[k];
      if (p.step != SlotStep::kForward || p.slot == keep || slots_[p.slot].meterOn) kept[n++] = p;
    }
    keepCount_ = n;
    keepBuiltFor_ = keep;
  }
  steps_ = kept;
  stepCount_ = keepCount_;
}

// Only the pointer is stored, so the array must outlive its use by the chain.
void DspChain::setRowPoints(const int32_t* typeCodes, int count) {
  rowPoints_ = typeCodes;
  rowPointCount_ = count;
  refreshPlan();
}

void DspChain::setSlotPower(int column, int32_t on) {
  if (column < 0 || column >= slotCount_) return;
  slots_[column].effect->setPower(on);
  refreshPlan();
}

void DspChain::setSlotSideChain(int column, bool on) {
  if (column < 0 || column >= slotCount_) return;
  slots_[column].sideChainOn = on ? 1 : 0;
  refreshPlan();
}

void DspChain::process(AlignedBlock16* out, AlignedBlock16* in, int sideCount, AlignedBlock16* side) {
  CompensatedRow row;
  runSlots(row, out, nullptr, nullptr, in, sideCount, side, -1, -1, false);
}

void DspChain::processWithSends(AlignedBlock16* out, AlignedBlock16* send1, AlignedBlock16* send2,
                                AlignedBlock16* in, int sideCount, AlignedBlock16* side, int send1Position,
                                int send2Position) {
  CompensatedRow row;
  runSlots(row, out, send1, send2, in, sideCount, side, send1Position, send2Position, false);
}

const AlignedBlock16* DspChain::runInPlace(AlignedBlock16* out, AlignedBlock16* send1, AlignedBlock16* send2,
                                           AlignedBlock16* in, int sideCount, AlignedBlock16* side,
                                           int send1Position, int send2Position) {
  CompensatedRow row;
  return runSlots(row, out, send1, send2, in, sideCount, side, send1Position, send2Position, true);
}

// On an unknown type it returns false and leaves the record untouched. On success the record holds
// the only pointer to the new effect, so the caller must place it in the chain.
bool DspChain::buildSlot(int typeCode, char startOff, DspSlot* slot) {
  DspEffect* fx = dspCreateEffect(typeCode);
  if (!fx) return false;
  fx->prepareInfo();
  fx->reset();
  fx->setPower(startOff == 0 ? 1 : 0);
  fx->setSampleRate(sampleRate_, inChannels_, inChannels_);
  *slot = DspSlot(typeCode);
  slot->effect = fx;
  slot->picker = dynamic_cast<SamplePickerEffect*>(fx);
  // Read at the chain's rate: an effect's latency may depend on it (a look-ahead in ms).
  const int lat = latencyOf(fx);
  slot->latency = lat;
  // The mask keeps the position inside the ring even for a latency of 40, which gives 8, although
  // compensates() rejects latencies above 31.
  slot->delayWrite = lat & (kSlotHistory - 1);
  return true;
}

void DspChain::refreshLatencies() {
  for (int i = 0; i < slotCount_; ++i) {
    DspSlot& slot = slots_[i];
    const int lat = latencyOf(slot.effect);
    // An unchanged latency keeps its history, so the bypass continues without a gap. After a
    // change the stored samples lie at the wrong distance and are cleared.
    if (lat == slot.latency) continue;
    slot.latency = lat;
    slot.delayWrite = lat & (kSlotHistory - 1);
    slot.clearHistory();
  }
  refreshPlan();
}

void DspChain::insertRecord(const DspSlot& slot, int index) {
  if (index < 0) index = 0;
  if (index > slotCount_) index = slotCount_;
  if (slotCount_ == slotCapacity_) {
    // Held by a smart pointer until the slot array is allocated too: if that allocation throws,
    // the new plan is freed and the chain is unchanged. The old plan is not copied, because
    // refreshPlan() below refills it and points steps_ away from the deleted array.
    std::unique_ptr<PlannedSlot[]> grownPlan(new PlannedSlot[3 * (slotCapacity_ + kGrowBy)]);
    auto* grown = new DspSlot[slotCapacity_ + kGrowBy];
    for (int i = 0; i < slotCount_; ++i) grown[i] = slots_[i];
    delete[] slots_;
    delete[] plan_;
    slots_ = grown;
    plan_ = grownPlan.release();
    slotCapacity_ += kGrowBy;
  }
  // Moves from the end backwards so that no record is overwritten before it is copied.
  for (int i = slotCount_; i > index; --i) slots_[i] = slots_[i - 1];
  slots_[index] = slot;
  ++slotCount_;
  refreshPlan();
}

// Does not free the effect: callers have already retired it or taken the record, and have checked
// the index.
void DspChain::removeRecord(int index) {
  for (int i = index; i + 1 < slotCount_; ++i) slots_[i] = slots_[i + 1];
  --slotCount_;
  slots_[slotCount_] = DspSlot();
  refreshPlan();
}

// The index is checked before building, so a refused call creates no effect that would need
// freeing.
DspEffect* DspChain::insertSlot(int typeCode, int index, char startOff) {
  if (index < 0 || index > slotCount_) return nullptr;
  DspSlot slot;
  if (!buildSlot(typeCode, startOff, &slot)) return nullptr;
  insertRecord(slot, index);
  return slot.effect;
}

DspEffect* DspChain::replaceSlot(DspEngineBase* sink, int typeCode, int column, char startOff) {
  DspSlot slot;
  // A type that cannot be built still empties the column, and the slots behind it move down by
  // one.
  if (!buildSlot(typeCode, startOff, &slot)) {
    removeSlot(sink, column);
    return nullptr;
  }
  if (column >= 0 && column < slotCount_) {
    sink->retireEffect(slots_[column].effect);
    slots_[column] = slot;
    refreshPlan();
  } else {
    insertRecord(slot, slotCount_);  // past the end: appended, nothing is lost
  }
  return slot.effect;
}

void DspChain::removeSlot(DspEngineBase* sink, int column) {
  if (column < 0 || column >= slotCount_) return;
  sink->retireEffect(slots_[column].effect);
  removeRecord(column);
}

void DspChain::clear(DspEngineBase* sink) {
  for (int i = 0; i < slotCount_; ++i) {
    sink->retireEffect(slots_[i].effect);
    slots_[i] = DspSlot();
  }
  slotCount_ = 0;
  refreshPlan();
}

// The caller now owns the effect, which is not retired. An index for putSlot() counts the row
// after removal: taking column 1 from A B C D leaves A C D, and putting it at 2 gives A C B D. An
// invalid column gives a record without an effect, which putSlot() ignores.
DspSlot DspChain::takeSlot(int column) {
  if (column < 0 || column >= slotCount_) return DspSlot();
  DspSlot s = slots_[column];
  removeRecord(column);
  return s;
}

void DspChain::putSlot(const DspSlot& slot, int index) {
  if (!slot.effect) return;
  insertRecord(slot, index);
}

// Switches the slot's metering, not its effect. Only a change from off to on clears the held peak,
// and the plan is rebuilt because a metered picker must stay in the lean list.
void DspChain::setSlotEnabled(int column, bool on) {
  if (column < 0 || column >= slotCount_) return;
  if (on && !slots_[column].meterOn) slots_[column].heldPeak = 0.0f;
  slots_[column].meterOn = on ? 1 : 0;
  refreshPlan();
}

// Reading also restarts the hold, so each call reports the peak since the previous one: 0.5 gives
// about -6 dB. Without a meter the result is -1000, and a peak below 1e-4 (-80 dB) gives -10000.
float DspChain::readSlotPeakDb(int column) {
  if (column < 0 || column >= slotCount_ || !slots_[column].meterOn) return -1000.0f;
  float p = slots_[column].heldPeak;
  slots_[column].heldPeak = 0.0f;
  if (!(p >= 1e-4f)) return -10000.0f;
  return 20.0f * std::log10(p);
}

float DspChain::forwardValue(int index, double value) {
  if (index < 0 || index >= slotCount_) return 0.0f;
  return slots_[index].effect->reservedB(value);
}

int DspChain::latency() const { return latencyFrom(0); }

// Switched-off slots count too, matching the delay their bypass adds for latencies of 1 to 31. For
// the same n, this and latencyFrom() add up to latency().
int DspChain::latencyBefore(int n) const {
  int sum = 0;
  for (int i = 0; i < n && i < slotCount_; ++i) sum += latencyOf(slots_[i].effect);
  return sum;
}

int DspChain::latencyFrom(int n) const {
  int sum = 0;
  for (int i = n < 0 ? 0 : n; i < slotCount_; ++i) sum += latencyOf(slots_[i].effect);
  return sum;
}
