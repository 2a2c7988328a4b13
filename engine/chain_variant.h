#pragma once
// A chain of effect slots like DspChain, with these differences: latencies count only
// switched-on effects, a switched-off slot passes its input undelayed, and a second
// processing form has a send/return point (type 95) and a level tap (type 96) inside the
// row, and can hold the effects of types 83 and 84 back for the caller.

#include <cstdint>

#include "engine/chain.h"
#include "dsp/small_blocks.h"

constexpr int kTypeSendReturnPoint = 95;
constexpr int kTypeLevelPoint = 96;

class DspChainVariant : public DspChain {
 public:
  DspChainVariant();
  void setSampleRate(float fs, int inChannels, int outChannels);
  void reset();

  int latency() const { return latencyFrom(0); }
  int latencyBefore(int n) const;
  int latencyFrom(int n) const;

  // One frame; switched-off slots pass the signal on as it is.
  void process(AlignedBlock16* out, AlignedBlock16* in, int sideCount, AlignedBlock16* side);
  // One frame with the row's insert points. sendOut, levelOut and returnIn are two frames
  // each (any may be null); points that are missing or switched off leave sendOut and
  // levelOut silent. With holdSpecial, slots of types 83 and 84 are not run and the first
  // of their effects is returned for the caller to process (else null).
  DspEffect* processWithInsertPoints(AlignedBlock16* out, AlignedBlock16* sendOut, AlignedBlock16* levelOut,
                                     AlignedBlock16* in, const AlignedBlock16* returnIn, bool holdSpecial);

  // First slot of that type code, -1 when none.
  int findSlot(int typeCode) const;
  void idle();

  const SampleCounter& sampleCounter() const { return counter_; }

 private:
  static int latencyOf(DspEffect* fx);

  int32_t reserved_ = 0;
  SampleCounter counter_;
};
