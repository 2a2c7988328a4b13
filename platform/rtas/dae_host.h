#pragma once
// The host side of our RTAS layer: loading a plug-in library, calling its entry, and a
// DAE for one process with a transport the host sets, MIDI nodes it can feed and read,
// idle clients and the dispatch tokens it was sent. Used by the tests of the wrappers
// and by anything that wants to run an RTAS plug-in here.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtas/dae.h"
#include "platform/rtas/effect_group.h"
#include "platform/rtas/effect_process.h"

class RtasLibrary {
 public:
  // None when the library cannot be loaded or lacks the entry; `error` says why.
  static std::unique_ptr<RtasLibrary> load(const std::string& path, std::string* error = nullptr);
  ~RtasLibrary();
  RtasLibrary(const RtasLibrary&) = delete;
  RtasLibrary& operator=(const RtasLibrary&) = delete;
  RtasEntryProc entry() const { return entry_; }

 private:
  RtasLibrary(void* handle, RtasEntryProc entry) : handle_(handle), entry_(entry) {}
  void* handle_;
  RtasEntryProc entry_;
};

// The transport the DAE reports, each answer with its own success flag.
struct DaeTransport {
  bool playing = false;
  bool tempoOk = true;
  double tempo = 120.0;
  bool locationOk = true;
  int64_t location = 0;
  bool tickOk = true;
  int64_t tick = 0;  // the tick at any sample asked
  bool loopOk = true;
  int64_t loopStart = 0, loopEnd = 0;
  bool looping = false;
  bool meterOk = true;
  int32_t numerator = 4, denominator = 4;
  bool barBeatOk = true;
  int32_t bar = 1, beat = 1;
  int64_t tickInBeat = 0;
  // The sample positions the last tick and bar/beat queries named.
  int64_t tickQueriedAt = -1, barBeatQueriedAt = -1;
};

struct DaeMidiNode {
  int32_t id = -1;
  bool output = false;
  std::string name;
  uint16_t mask = 0;
  RtasMidiBuffer* buffer = nullptr;
  bool live = true;
};

struct DaeMidiPacket {
  int32_t node;
  int32_t deltaFrames;
  uint8_t bytes[3];
};

// One plug-in process in our DAE. The settings below are read when the process asks.
class DaeProcessHost : public IDaeHost {
 public:
  DaeProcessHost() = default;
  ~DaeProcessHost() override;
  DaeProcessHost(const DaeProcessHost&) = delete;
  DaeProcessHost& operator=(const DaeProcessHost&) = delete;

  // Creates the process of the group's type and attaches it (EffectInit runs). False
  // when the type makes no process.
  bool create(CEffectGroup* group, int32_t typeIndex);
  // Deletes the process (and with it the plug-in).
  void destroy();
  CEffectProcess* process() const { return process_; }
  CEffectProcessRTAS* rtas() const;
  CEffectProcessMIDI* midi() const;
  CEffectType* type() const { return type_; }

  // One idle pass: the process's idle, then each idle client's.
  void idle();
  // Queues an event on the named input node for the next render; false without one.
  bool queueMidi(const std::string& node, const RtasMidiEventRecord& record);

  // ---- settings
  int32_t version = 0x1100;
  int32_t handle = 0x1234;
  int32_t quantum = 1024;
  bool acceptMidiInstance = true;
  bool acceptMidiNodes = true;
  int32_t tokenAnswer = 0;
  DaeTransport transport;

  // ---- what the process did
  std::vector<DaeMidiNode> nodes;
  std::vector<DaeMidiPacket> packets;
  std::vector<RtasDispatchToken> tokens;
  std::vector<CFicIdleClient*> idleClients;
  int32_t idleClientInstalls = 0;
  int32_t globalIdles = 0;
  int32_t midiRegistrations = 0;

  // ---- IDaeHost
  int32_t daeVersion() override { return version; }
  int32_t hostHandle() override { return handle; }
  int32_t maximumRtasQuantum() override { return quantum; }
  bool registerMidiInstance(CEffectProcess* process) override;
  int32_t createMidiNode(bool output, const std::string& name, uint16_t channelMask, RtasMidiBuffer* buffer) override;
  void deleteMidiNode(int32_t node) override;
  void postMidiPacket(int32_t node, int32_t deltaFrames, const uint8_t bytes[3]) override;
  bool isTransportPlaying() override { return transport.playing; }
  bool getTempo(double* bpm) override;
  bool getCurrentSampleLocation(int64_t* sample) override;
  bool getTickAtSample(int64_t sample, int64_t* tick) override;
  bool getLoop(int64_t* startTick, int64_t* endTick, bool* looping) override;
  bool getMeter(int32_t* numerator, int32_t* denominator) override;
  bool getBarBeat(int64_t sample, int32_t* bar, int32_t* beat, int64_t* tickInBeat) override;
  void installIdleClient(CFicIdleClient* client) override;
  void removeIdleClient(CFicIdleClient* client) override;
  void globalIdle() override { ++globalIdles; }
  int32_t dispatchToken(const RtasDispatchToken& token) override;

 private:
  CEffectGroup* group_ = nullptr;
  CEffectType* type_ = nullptr;
  CEffectProcess* process_ = nullptr;
};

// A chunk as the host keeps it: the bytes of the whole chunk, head first.
std::vector<uint8_t> daeReadChunk(CEffectProcess& process, OSType chunkId, ComponentResult* result = nullptr);
ComponentResult daeWriteChunk(CEffectProcess& process, OSType chunkId, const std::vector<uint8_t>& bytes);
