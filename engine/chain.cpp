#include "engine/chain.h"

#include <cmath>
#include <cstring>

#include "engine/chain_slots.h"
#include "engine/factory.h"
#include "engine/pass_through.h"

namespace {
constexpr int kGrowBy = 32;
}

DspSlot::DspSlot(int32_t code) : typeCode(code) {}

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

void DspSlot::delayInput(const AlignedBlock16* in, int channels) {
  const int w = delayWrite, L = latency;
  // The frame lands in at most two runs of the ring: up to its end, then from its start.
  const int at = (w + L) & (kSlotHistory - 1);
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

DspChain::DspChain() : slots_(new DspSlot[kGrowBy]), slotCapacity_(kGrowBy) {}

DspChain::~DspChain() {
  for (int i = 0; i < slotCount_; ++i) delete slots_[i].effect;
  delete[] slots_;
}

int DspChain::latencyOf(DspEffect* fx) {
  DspEffectInfo info;
  fx->getInfo(&info);
  return info.latency;
}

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

void DspChain::refreshSilence() {
  bool silent = true;
  for (int i = 0; i < slotCount_ && silent; ++i) {
    const DspSlot& slot = slots_[i];
    if ((slot.effect->power != 0 && slot.typeCode != kTypeDummy) || slot.compensates()) silent = false;
  }
  passesSilence_ = silent;
}

void DspChain::setSlotPower(int column, int32_t on) {
  if (column < 0 || column >= slotCount_) return;
  slots_[column].effect->setPower(on);
  refreshSilence();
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

const AlignedBlock16* DspChain::processInPlace(AlignedBlock16* out, AlignedBlock16* send1, AlignedBlock16* send2,
                                               AlignedBlock16* in, int sideCount, AlignedBlock16* side,
                                               int send1Position, int send2Position) {
  CompensatedRow row;
  return runSlots(row, out, send1, send2, in, sideCount, side, send1Position, send2Position, true);
}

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
  slot->delayWrite = lat & (kSlotHistory - 1);
  return true;
}

void DspChain::refreshLatencies() {
  for (int i = 0; i < slotCount_; ++i) {
    DspSlot& slot = slots_[i];
    const int lat = latencyOf(slot.effect);
    if (lat == slot.latency) continue;
    slot.latency = lat;
    slot.delayWrite = lat & (kSlotHistory - 1);
    slot.clearHistory();
  }
  refreshSilence();
}

void DspChain::insertRecord(const DspSlot& slot, int index) {
  if (index < 0) index = 0;
  if (index > slotCount_) index = slotCount_;
  if (slotCount_ == slotCapacity_) {
    auto* grown = new DspSlot[slotCapacity_ + kGrowBy];
    for (int i = 0; i < slotCount_; ++i) grown[i] = slots_[i];
    delete[] slots_;
    slots_ = grown;
    slotCapacity_ += kGrowBy;
  }
  for (int i = slotCount_; i > index; --i) slots_[i] = slots_[i - 1];
  slots_[index] = slot;
  ++slotCount_;
  refreshSilence();
}

void DspChain::removeRecord(int index) {
  for (int i = index; i + 1 < slotCount_; ++i) slots_[i] = slots_[i + 1];
  --slotCount_;
  slots_[slotCount_] = DspSlot();
  refreshSilence();
}

DspEffect* DspChain::insertSlot(int typeCode, int index, char startOff) {
  if (index < 0 || index > slotCount_) return nullptr;
  DspSlot slot;
  if (!buildSlot(typeCode, startOff, &slot)) return nullptr;
  insertRecord(slot, index);
  return slot.effect;
}

DspEffect* DspChain::replaceSlot(DspEngineBase* sink, int typeCode, int column, char startOff) {
  DspSlot slot;
  if (!buildSlot(typeCode, startOff, &slot)) {
    removeSlot(sink, column);
    return nullptr;
  }
  if (column >= 0 && column < slotCount_) {
    sink->retireEffect(slots_[column].effect);
    slots_[column] = slot;
    refreshSilence();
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
  passesSilence_ = true;
}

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

void DspChain::setSlotEnabled(int column, bool on) {
  if (column < 0 || column >= slotCount_) return;
  if (on && !slots_[column].meterOn) slots_[column].heldPeak = 0.0f;
  slots_[column].meterOn = on ? 1 : 0;
}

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
