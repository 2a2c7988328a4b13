#include "engine/chain_variant.h"

#include "engine/effect_registry.h"
#include "engine/pass_through.h"

namespace {
bool skipped(const DspSlot& slot) { return slot.effect->power == 0 || slot.typeCode == kTypeDummy; }
}  // namespace

int DspChainVariant::latencyOf(DspEffect* fx) {
  if (fx->power != 1) return 0;
  DspEffectInfo info;
  fx->getInfo(&info);
  return info.latency;
}

void DspChainVariant::setSampleRate(float fs, int inChannels, int outChannels) {
  DspChain::setSampleRate(fs, inChannels, outChannels);
  counter_.setRate(fs, outChannels);
  counter_.recompute();
}

void DspChainVariant::reset() {
  DspChain::reset();
  int in, out;
  channels(&in, &out);
  counter_.setRate(sampleRate(), out);
  counter_.recompute();
}

int DspChainVariant::latencyBefore(int n) const {
  int sum = 0;
  for (int i = 0; i < n && i < getSlotCount(); ++i) sum += latencyOf(effectAt(i));
  return sum;
}

int DspChainVariant::latencyFrom(int n) const {
  int sum = 0;
  for (int i = n < 0 ? 0 : n; i < getSlotCount(); ++i) sum += latencyOf(effectAt(i));
  return sum;
}

int DspChainVariant::findSlot(int typeCode) const {
  for (int i = 0; i < getSlotCount(); ++i)
    if (const_cast<DspChainVariant*>(this)->slotAt(i)->typeCode == typeCode) return i;
  return -1;
}

void DspChainVariant::idle() {
  for (int i = 0; i < getSlotCount(); ++i) effectAt(i)->idle();
}

void DspChainVariant::finish(AlignedBlock16* out, AlignedBlock16* src, int width) {
  int in, outCh;
  channels(&in, &outCh);
  if (src != out)
    for (int c = 0; c < outCh && c < 2; ++c) out[c].copyFrom(src[c]);
  if (width < outCh && outCh > 1) out[1].copyFrom(out[0]);
}

void DspChainVariant::process(AlignedBlock16* out, AlignedBlock16* in, int sideCount, AlignedBlock16* side) {
  int inCh, outCh;
  channels(&inCh, &outCh);
  for (int c = 0; c < inCh && c < 2; ++c) scratch_[c].copyFrom(in[c]);
  AlignedBlock16* src = scratch_;
  AlignedBlock16* dst = out;
  int width = inCh;
  for (int i = 0; i < getSlotCount(); ++i) {
    DspSlot& slot = *slotAt(i);
    int cin, cout;
    channelsAt(i, &cin, &cout);
    if (i == stereoPoint()) width = outCh;
    if (skipped(slot)) {
      if (i == stereoPoint()) src[1].copyFrom(src[0]);
      continue;
    }
    slot.run(dst, src, cin, sideCount, side);
    width = cout;
    AlignedBlock16* t = src;
    src = dst;
    dst = t;
  }
  finish(out, src, width);
}

DspEffect* DspChainVariant::processWithInsertPoints(AlignedBlock16* out, AlignedBlock16* sendOut,
                                                    AlignedBlock16* levelOut, AlignedBlock16* in,
                                                    const AlignedBlock16* returnIn, bool holdSpecial) {
  int inCh, outCh;
  channels(&inCh, &outCh);
  for (int c = 0; c < 2; ++c) {
    if (sendOut) sendOut[c].clear();
    if (levelOut) levelOut[c].clear();
  }
  for (int c = 0; c < inCh && c < 2; ++c) scratch_[c].copyFrom(in[c]);
  AlignedBlock16* src = scratch_;
  AlignedBlock16* dst = out;
  int width = inCh;
  DspEffect* held = nullptr;
  for (int i = 0; i < getSlotCount(); ++i) {
    DspSlot& slot = *slotAt(i);
    int cin, cout;
    channelsAt(i, &cin, &cout);
    const bool on = !skipped(slot);
    const int n = cin > 1 ? 2 : 1;  // channels the signal carries here
    if (slot.typeCode == kTypeSendReturnPoint) {
      if (on) {
        const float s = slot.effect->getValue(0), r = slot.effect->getValue(1), m = slot.effect->getValue(2);
        for (int c = 0; c < 2; ++c)
          if (sendOut) frameScale(sendOut[c].data, src[c < n ? c : 0].data, s);
        for (int c = 0; c < n; ++c) {
          frameScale(src[c].data, src[c].data, 1.0f - m);
          if (returnIn) frameAccumulateScaled(src[c].data, returnIn[c].data, r);
        }
      }
    } else if (slot.typeCode == kTypeLevelPoint) {
      if (on && levelOut) {
        const float g = slot.effect->getValue(0);
        for (int c = 0; c < 2; ++c) frameScale(levelOut[c].data, src[c < n ? c : 0].data, g);
      }
    } else if (holdSpecial && (slot.typeCode == kTypeHeldBack || slot.typeCode == kTypeEngineText)) {
      if (!held) held = slot.effect;
    } else if (on) {
      slot.run(dst, src, cin, 0, nullptr);
      width = cout;
      AlignedBlock16* t = src;
      src = dst;
      dst = t;
      continue;
    }
    if (i == stereoPoint()) {
      src[1].copyFrom(src[0]);
      width = outCh;
    }
  }
  finish(out, src, width);
  return held;
}
