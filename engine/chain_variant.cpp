/*
 * Drives the shared slot loop with one of two row policies, whose takes() is asked about slots
 * planned as row points. Neither policy compensates, so a delay step in the plan runs or passes on
 * undelayed. The plain form leaves every slot to its power switch, while the other lets certain
 * types tap or change the running signal in place. The latency queries walk the slots on each
 * call, so they follow power changes at once, and the sample counter is set again after the base
 * class on a rate change or reset.
 */
#include "engine/chain_variant.h"

#include "engine/chain_slots.h"
#include "engine/effect_registry.h"

namespace {
// The slots of these types are the row's insertion points (and its held effects).
constexpr int32_t kRowPointTypes[] = {kTypeSendReturnPoint, kTypeLevelPoint, kTypeHeldBack, kTypeEngineText};
}  // namespace

DspChainVariant::DspChainVariant() { setRowPoints(kRowPointTypes, 4); }

// Power must be exactly 1 to count; with any other value the effect is not even asked for its
// info.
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

// A negative n starts at slot 0, and an n past the end gives 0. With latencies 64, 0 and 32,
// latencyBefore(2) is 64 and latencyFrom(2) is 32; the two add up to the whole row's latency for
// any n.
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

namespace {
// Plain processing: a switched-off slot passes its input undelayed.
struct UncompensatedRow {
  static constexpr bool kCompensates = false;
  template <class Writable>
  bool takes(DspSlot&, bool, int, const AlignedBlock16*, Writable&) {
    return false;
  }
};

// The insertion points of a row: a send/return point and a level point act on the
// running signal in place, and the effects of types 83 and 84 may be held back.
struct InsertPointRow {
  static constexpr bool kCompensates = false;
  AlignedBlock16* sendOut;
  AlignedBlock16* levelOut;
  const AlignedBlock16* returnIn;
  bool holdSpecial;
  DspEffect* held = nullptr;

  // Returning true makes the loop pass the slot over instead of running its effect. The pass-over
  // still copies left to right at the expansion point, so a mono signal changed here reaches both
  // channels.
  template <class Writable>
  bool takes(DspSlot& slot, bool on, int width, const AlignedBlock16* signal, Writable& writable) {
    const int n = width > 1 ? 2 : 1;
    if (slot.typeCode == kTypeSendReturnPoint) {
      if (on) {
        const float s = slot.effect->getValue(0), r = slot.effect->getValue(1), m = slot.effect->getValue(2);
        // The send is taken before the signal is scaled in place, so it carries the untouched
        // signal; a mono signal feeds both send channels. With s 0.5, m 0.25 and r 1, a sample of
        // 0.8 and a return of 0.1 send 0.4 and leave 0.8 × 0.75 + 0.1 = 0.7.
        for (int c = 0; c < 2; ++c)
          if (sendOut) frameScale(sendOut[c].data, signal[c < n ? c : 0].data, s);
        AlignedBlock16* x = writable();
        for (int c = 0; c < n; ++c) {
          frameScale(x[c].data, x[c].data, 1.0f - m);
          if (returnIn) frameAccumulateScaled(x[c].data, returnIn[c].data, r);
        }
      }
      return true;
    }
    if (slot.typeCode == kTypeLevelPoint) {
      if (on && levelOut) {
        const float g = slot.effect->getValue(0);
        for (int c = 0; c < 2; ++c) frameScale(levelOut[c].data, signal[c < n ? c : 0].data, g);
      }
      return true;
    }
    // Power is not checked here, so a switched-off effect is held too. Later ones are also
    // skipped, but the first stays the one reported.
    if (holdSpecial && (slot.typeCode == 83 || slot.typeCode == 84)) {
      if (!held) held = slot.effect;
      return true;
    }
    return false;
  }
};
}  // namespace

void DspChainVariant::process(AlignedBlock16* out, AlignedBlock16* in, int sideCount, AlignedBlock16* side) {
  UncompensatedRow row;
  runSlots(row, out, nullptr, nullptr, in, sideCount, side, -1, -1, false);
}

DspEffect* DspChainVariant::processWithInsertPoints(AlignedBlock16* out, AlignedBlock16* sendOut,
                                                    AlignedBlock16* levelOut, AlignedBlock16* in,
                                                    const AlignedBlock16* returnIn, bool holdSpecial) {
  // Cleared up front because a point writes its output only when switched on. As this comes before
  // the row reads anything, sendOut and levelOut must not share memory with in or returnIn.
  for (int c = 0; c < 2; ++c) {
    if (sendOut) sendOut[c].clear();
    if (levelOut) levelOut[c].clear();
  }
  InsertPointRow row{sendOut, levelOut, returnIn, holdSpecial};
  runSlots(row, out, nullptr, nullptr, in, 0, nullptr, -1, -1, false);
  return row.held;
}
