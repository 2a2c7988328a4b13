#pragma once
// What the DAE engine offers a plug-in process: its version and the host handle, the
// largest render quantum, MIDI registration and nodes, the transport, idle clients and
// the dispatch of tokens. The host implements it; a process gets it when it is attached.

#include <cstdint>
#include <string>

#include "platform/rtas/rtas_types.h"

class CEffectProcess;
class CFicIdleClient;

// The event buffer of a MIDI input node, filled by the DAE before each render call and
// emptied by the process; its room is fixed, so neither side allocates while audio runs.
class RtasMidiBuffer {
 public:
  static constexpr int kCapacity = 1024;
  bool push(const RtasMidiEventRecord& record) {
    if (count_ >= kCapacity) return false;
    records_[count_++] = record;
    return true;
  }
  int count() const { return count_; }
  const RtasMidiEventRecord& at(int i) const { return records_[i]; }
  void clear() { count_ = 0; }

 private:
  RtasMidiEventRecord records_[kCapacity];
  int count_ = 0;
};

class IDaeHost {
 public:
  virtual ~IDaeHost() = default;

  virtual int32_t daeVersion() = 0;
  // The host's handle of the process, as dispatch tokens carry it.
  virtual int32_t hostHandle() = 0;
  // The largest block the host renders; 0 when it reports none.
  virtual int32_t maximumRtasQuantum() = 0;

  // MIDI: the process registers as a MIDI instance of its group, then names its nodes.
  // A node answers its id (>= 0) or a negative error; an input node's events arrive in
  // `buffer`.
  virtual bool registerMidiInstance(CEffectProcess* process) = 0;
  virtual int32_t createMidiNode(bool output, const std::string& name, uint16_t channelMask, RtasMidiBuffer* buffer) = 0;
  virtual void deleteMidiNode(int32_t node) = 0;
  virtual void postMidiPacket(int32_t node, int32_t deltaFrames, const uint8_t bytes[3]) = 0;

  // Transport queries, each false when the DAE cannot answer. Positions in samples,
  // musical positions in ticks.
  virtual bool isTransportPlaying() = 0;
  virtual bool getTempo(double* bpm) = 0;
  virtual bool getCurrentSampleLocation(int64_t* sample) = 0;
  virtual bool getTickAtSample(int64_t sample, int64_t* tick) = 0;
  virtual bool getLoop(int64_t* startTick, int64_t* endTick, bool* looping) = 0;
  virtual bool getMeter(int32_t* numerator, int32_t* denominator) = 0;
  virtual bool getBarBeat(int64_t sample, int32_t* bar, int32_t* beat, int64_t* tickInBeat) = 0;

  virtual void installIdleClient(CFicIdleClient* client) = 0;
  virtual void removeIdleClient(CFicIdleClient* client) = 0;
  // The DAE's own idle pass (what a plug-in asks for while it waits).
  virtual void globalIdle() = 0;

  virtual int32_t dispatchToken(const RtasDispatchToken& token) = 0;
};
