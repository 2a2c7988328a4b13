#pragma once
// The slot loop of DspChain, shared by every form that runs a row of slots (the
// engine's chains and DspChainVariant); included only by their sources.

#include <climits>

#include "engine/chain.h"
#include "engine/pass_through.h"

// The engine's row: bypassed slots are delayed by their latency, and it has no points of
// its own.
struct CompensatedRow {
  static constexpr bool kCompensates = true;
  template <class Writable>
  bool takes(DspSlot&, bool, int, const AlignedBlock16*, Writable&) {
    return false;
  }
};

template <class Row>
AlignedBlock16* DspChain::runSlots(Row& row, AlignedBlock16* out, AlignedBlock16* send1, AlignedBlock16* send2,
                                   AlignedBlock16* in, int sideCount, AlignedBlock16* side, int send1Position,
                                   int send2Position, bool leaveInPlace) {
  // The running signal is read from the caller's input until a slot writes a new frame;
  // writing slots then alternate between out and the scratch frames. The input itself is
  // never written (unless it is out, when it is copied first).
  AlignedBlock16* src = in;
  if (in == out) {
    for (int c = 0; c < inChannels_ && c < 2; ++c) scratch_[c].copyFrom(in[c]);
    src = scratch_;
  }
  int width = inChannels_;  // channels the running signal carries

  // Held in locals: the slots' own writes cannot move them, and the loop reads them for
  // every step.
  DspSlot* const slots = slots_;
  const int count = slotCount_, point = stereoPoint_, keep = pickerCapture_, steps = stepCount_;
  const bool keepEvery = keep == kEveryPicker;
  const PlannedSlot* const plan = steps_;

  // A send tapped before a slot takes the signal there: slots without a step leave it as
  // it is, so the tap happens before the first step at or after its slot (or after the
  // last step).
  static constexpr int kTapped = INT_MAX;
  const auto tapAt = [count](const AlignedBlock16* send, int position) {
    return send && static_cast<unsigned>(position) < static_cast<unsigned>(count) ? position : kTapped;
  };
  int tap1 = tapAt(send1, send1Position), tap2 = tapAt(send2, send2Position);
  // Inlined, as the loop is: the state they share then stays in registers.
#define VELMOR_INLINE __attribute__((always_inline))
  auto tap = [&](AlignedBlock16* send, int& at) VELMOR_INLINE {
    if (send) {  // always, when at names a slot; said for the compiler
      send[0].copyFrom(src[0]);
      if (outChannels_ > 1) send[1].copyFrom((inChannels_ > 1 || (point >= 0 && at > point)) ? src[1] : src[0]);
    }
    at = kTapped;
  };
  // The running signal, for a point the row changes in place: never the caller's input.
  auto writable = [&]() VELMOR_INLINE -> AlignedBlock16* {
    if (src == in) {
      for (int c = 0; c < width && c < 2; ++c) scratch_[c].copyFrom(in[c]);
      src = scratch_;
    }
    return src;
  };
  auto run = [&](DspSlot& slot, int i, bool delayed) VELMOR_INLINE {
    int cin, cout;
    channelsAt(i, &cin, &cout);
    if (delayed) slot.delayInput(src, (point >= 0 && i <= point) ? inChannels_ : cin);
    AlignedBlock16* dst = src == out ? scratch_ : out;
    slot.run(dst, src, cin, sideCount, side);
    width = cout;
    src = dst;
  };
  // Switched off: delayed by its latency, or only passed on (copied left to right at the
  // expansion point).
  auto passOver = [&](DspSlot& slot, int i, bool delayed) VELMOR_INLINE {
    if (delayed) {
      int cin, cout;
      channelsAt(i, &cin, &cout);
      AlignedBlock16* dst = src == out ? scratch_ : out;
      slot.delayThrough(dst, src, cin, cout);
      src = dst;
    } else if (i == point) {
      if (src == in) {
        scratch_[0].copyFrom(in[0]);
        src = scratch_;
      }
      src[1].copyFrom(src[0]);
    }
    if (i == point) width = outChannels_;
  };

  for (int k = 0; k < steps; ++k) {
    const int i = plan[k].slot;
    if (i >= tap1) tap(send1, tap1);
    if (i >= tap2) tap(send2, tap2);
    DspSlot& slot = slots[i];
    switch (plan[k].step) {
      case SlotStep::kForward:
        // A sample picker passes its input unchanged: the frame goes on where it is (and
        // the running width with it, away from the expansion point).
        if (keepEvery || keep == i) slot.picker->capture(src);
        if (slot.meterOn) {
          const float p = framePeak(src[0].data);
          if (p > slot.heldPeak) slot.heldPeak = p;
        }
        break;
      case SlotStep::kRun:
      case SlotStep::kRunDelayed:
        run(slot, i, Row::kCompensates && plan[k].step == SlotStep::kRunDelayed);
        break;
      case SlotStep::kDelayThrough:
      case SlotStep::kWiden:
        passOver(slot, i, Row::kCompensates && plan[k].step == SlotStep::kDelayThrough);
        break;
      case SlotStep::kRowPoint: {
        const bool on = slot.effect->power != 0;
        if (row.takes(slot, on, width, src, writable) || !on)
          passOver(slot, i, false);
        else
          run(slot, i, false);
        break;
      }
    }
  }
  if (tap1 != kTapped) tap(send1, tap1);
  if (tap2 != kTapped) tap(send2, tap2);
#undef VELMOR_INLINE

  const bool widens = width < outChannels_ && outChannels_ > 1;
  AlignedBlock16* result = out;
  if (leaveInPlace && !widens) {
    result = src;
  } else if (src == in) {
    for (int c = 0; c < width && c < 2; ++c) out[c].copyFrom(in[c]);
  } else if (src == scratch_) {
    for (int c = 0; c < outChannels_ && c < 2; ++c) out[c].copyFrom(scratch_[c]);
  }
  if (widens) out[1].copyFrom(out[0]);

  for (int s = 0; s < 2; ++s) {
    AlignedBlock16* send = s == 0 ? send1 : send2;
    int pos = s == 0 ? send1Position : send2Position;
    if (send && pos >= slotCount_)
      for (int c = 0; c < outChannels_ && c < 2; ++c) send[c].copyFrom(result[c]);
  }
  return result;
}
