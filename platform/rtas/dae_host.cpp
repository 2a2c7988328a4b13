/*
 * Loads a plug-in library and plays the DAE towards one process created from its effect group. The
 * host answers the process out of its own fields and records what the process asks for: nodes,
 * packets, tokens and idle clients. A process exists from a successful create() until destroy(),
 * and it is attached to this host, which must outlive it. The two chunk functions at the end need
 * no host; they carry a process's saved state to and from plain bytes.
 */
#include "platform/rtas/dae_host.h"

#include <dlfcn.h>

#include <algorithm>

// ---------------------------------------------------------------------------- library

std::unique_ptr<RtasLibrary> RtasLibrary::load(const std::string& path, std::string* error) {
  // RTLD_NOW makes a library with unresolved functions fail here and not at its first call into
  // one; RTLD_LOCAL keeps its symbols from libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = dlerror();
    return nullptr;
  }
  auto entry = reinterpret_cast<RtasEntryProc>(dlsym(handle, kRtasEntryName));
  if (!entry) {
    if (error) *error = std::string("no entry ") + kRtasEntryName + " in " + path;
    dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<RtasLibrary>(new RtasLibrary(handle, entry));
}

// Closing may unmap the library's code, so processes and other objects that came from it must be
// gone before.
RtasLibrary::~RtasLibrary() { dlclose(handle_); }

// ---------------------------------------------------------------------------- process host

DaeProcessHost::~DaeProcessHost() { destroy(); }

// Replaces the process there was, even if making the new one then fails. After a false answer
// there is no process, and rtas() and midi() answer null.
bool DaeProcessHost::create(CEffectGroup* group, int32_t typeIndex) {
  destroy();
  group_ = group;
  type_ = group ? group->GetEffectType(typeIndex) : nullptr;
  if (!type_) return false;
  process_ = type_->CreateProcess();
  if (!process_) return false;
  process_->Attach(this, group_, type_);
  return true;
}

void DaeProcessHost::destroy() {
  // The host's destructor gets here while its lists still exist, so a process can still remove its
  // nodes and idle clients as it goes. The group and type are not deleted.
  delete process_;
  process_ = nullptr;
}

CEffectProcessRTAS* DaeProcessHost::rtas() const { return process_ ? process_->AsRTAS() : nullptr; }
CEffectProcessMIDI* DaeProcessHost::midi() const { return process_ ? process_->AsMIDI() : nullptr; }

void DaeProcessHost::idle() {
  if (!process_) return;
  process_->DoIdle();
  // The list must not change during this loop, so a client may not install or remove one from its
  // Idle(). DoIdle() may, as it has returned by then.
  for (CFicIdleClient* client : idleClients) client->Idle();
}

bool DaeProcessHost::queueMidi(const std::string& node, const RtasMidiEventRecord& record) {
  for (DaeMidiNode& n : nodes)
    if (n.live && !n.output && n.name == node && n.buffer) return n.buffer->push(record);
  return false;
}

bool DaeProcessHost::registerMidiInstance(CEffectProcess*) {
  ++midiRegistrations;
  return acceptMidiInstance;
}

int32_t DaeProcessHost::createMidiNode(bool output, const std::string& name, uint16_t channelMask,
                                       RtasMidiBuffer* buffer) {
  if (!acceptMidiNodes) return -1;
  DaeMidiNode node;
  // The id is the index in the list. Deleting only marks a node, so ids are not used again: after
  // nodes 0, 1 and 2, deleting 1 makes the next one 3.
  node.id = static_cast<int32_t>(nodes.size());
  node.output = output;
  node.name = name;
  node.mask = channelMask;
  // Only the pointer is kept, so the buffer must live until the node is deleted.
  node.buffer = buffer;
  nodes.push_back(node);
  return node.id;
}

void DaeProcessHost::deleteMidiNode(int32_t node) {
  if (node >= 0 && node < static_cast<int32_t>(nodes.size())) nodes[static_cast<size_t>(node)].live = false;
}

void DaeProcessHost::postMidiPacket(int32_t node, int32_t deltaFrames, const uint8_t bytes[3]) {
  packets.push_back(DaeMidiPacket{node, deltaFrames, {bytes[0], bytes[1], bytes[2]}});
}

bool DaeProcessHost::getTempo(double* bpm) {
  // In these queries a refusal leaves the caller's variables untouched.
  if (!transport.tempoOk) return false;
  *bpm = transport.tempo;
  return true;
}

bool DaeProcessHost::getCurrentSampleLocation(int64_t* sample) {
  if (!transport.locationOk) return false;
  *sample = transport.location;
  return true;
}

bool DaeProcessHost::getTickAtSample(int64_t sample, int64_t* tick) {
  // The position asked for is noted even when the answer is refused. The tick returned does not
  // depend on it; getBarBeat works the same way.
  transport.tickQueriedAt = sample;
  if (!transport.tickOk) return false;
  *tick = transport.tick;
  return true;
}

bool DaeProcessHost::getLoop(int64_t* startTick, int64_t* endTick, bool* looping) {
  if (!transport.loopOk) return false;
  *startTick = transport.loopStart;
  *endTick = transport.loopEnd;
  *looping = transport.looping;
  return true;
}

bool DaeProcessHost::getMeter(int32_t* numerator, int32_t* denominator) {
  if (!transport.meterOk) return false;
  *numerator = transport.numerator;
  *denominator = transport.denominator;
  return true;
}

bool DaeProcessHost::getBarBeat(int64_t sample, int32_t* bar, int32_t* beat, int64_t* tickInBeat) {
  transport.barBeatQueriedAt = sample;
  if (!transport.barBeatOk) return false;
  *bar = transport.bar;
  *beat = transport.beat;
  *tickInBeat = transport.tickInBeat;
  return true;
}

void DaeProcessHost::installIdleClient(CFicIdleClient* client) {
  ++idleClientInstalls;
  // A client installed twice is counted twice but listed once, so one idle pass calls it once and
  // one removal is enough.
  if (std::find(idleClients.begin(), idleClients.end(), client) == idleClients.end()) idleClients.push_back(client);
}

void DaeProcessHost::removeIdleClient(CFicIdleClient* client) {
  idleClients.erase(std::remove(idleClients.begin(), idleClients.end(), client), idleClients.end());
}

int32_t DaeProcessHost::dispatchToken(const RtasDispatchToken& token) {
  tokens.push_back(token);
  return tokenAnswer;
}

// ---------------------------------------------------------------------------- chunks

std::vector<uint8_t> daeReadChunk(CEffectProcess& process, OSType chunkId, ComponentResult* result) {
  int32_t size = 0;
  ComponentResult r = process.GetChunkSize(chunkId, &size);
  std::vector<uint8_t> bytes;
  // The reported size includes the head. A smaller one becomes kRtasErrBadChunk without the chunk
  // being asked for, and on each failure the bytes returned are empty.
  if (r == kRtasNoErr && size >= kRtasChunkHeaderSize) {
    // The chunk head needs its alignment; the vector's storage has it.
    bytes.assign(static_cast<size_t>(size), 0);
    r = process.HostGetChunk(chunkId, reinterpret_cast<SFicPlugInChunk*>(bytes.data()), size);
    if (r != kRtasNoErr) bytes.clear();
  } else if (r == kRtasNoErr) {
    r = kRtasErrBadChunk;
  }
  if (result) *result = r;
  return bytes;
}

ComponentResult daeWriteChunk(CEffectProcess& process, OSType chunkId, const std::vector<uint8_t>& bytes) {
  // A copy with room for the head however short the bytes are, so a short chunk is the
  // plug-in's to refuse and never read past.
  std::vector<uint8_t> copy(std::max<size_t>(bytes.size(), kRtasChunkHeaderSize), 0);
  std::copy(bytes.begin(), bytes.end(), copy.begin());
  // The size passed is the real one, not that of the padded copy: 3 bytes are announced as 3,
  // though the memory behind them holds a whole head.
  return process.SetChunk(chunkId, reinterpret_cast<const SFicPlugInChunk*>(copy.data()),
                          static_cast<int32_t>(bytes.size()));
}
