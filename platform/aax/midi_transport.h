#pragma once
// The render side's MIDI and transport: packets in a node's buffer, a node that posts
// packets to the host, and the transport a transport node gives.

#include <cstdint>

#include "platform/aax/aax_types.h"

struct AAX_CMidiPacket {
  uint32_t mTimestamp;  // frames from the block's start
  uint32_t mLength;
  uint8_t mData[4];
  bool mIsImmediate;
};

struct AAX_CMidiStream {
  uint32_t mBufferSize;  // packets
  AAX_CMidiPacket* mBuffer;
};

// Every query answers kAaxSuccess and writes its values, or fails and writes nothing.
class AAX_ITransport {
 public:
  virtual ~AAX_ITransport() = default;
  virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
  virtual AAX_Result GetCurrentTempo(double* bpm) const = 0;
  virtual AAX_Result GetCurrentTicksPerBeat(int32_t* ticks) const = 0;
  virtual AAX_Result GetTicksPerQuarter(uint32_t* ticks) const = 0;
  virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* sample) const = 0;
  virtual AAX_Result GetCustomTickPosition(int64_t* ticks, int64_t sampleLocation) const = 0;
  virtual AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* startTick, int64_t* endTick) const = 0;
  virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const = 0;
  virtual AAX_Result GetBarBeatPosition(int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                        int64_t sampleLocation) const = 0;
};

class AAX_IMIDINode {
 public:
  virtual ~AAX_IMIDINode() = default;
  // The packets that arrived for this block (input nodes).
  virtual AAX_CMidiStream* GetNodeBuffer() = 0;
  // Sends a packet (output nodes); fails when the host takes no more.
  virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
  // The host's transport (transport nodes); none on other nodes.
  virtual AAX_ITransport* GetTransport() = 0;
};
