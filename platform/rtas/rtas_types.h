#pragma once
// The plain types of our RTAS plug-in library: codes, results, geometry, ports, chunks
// and MIDI records, with the numeric values the plug-ins rely on.

#include <cstdint>
#include <cstring>

#include "platform/rtas/system/window_system.h"

using OSType = uint32_t;
using ComponentResult = int32_t;

// A four-character code, first character in the highest byte.
constexpr OSType rtasCode(const char (&text)[5]) {
  return (static_cast<OSType>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<OSType>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<OSType>(static_cast<uint8_t>(text[2])) << 8) | static_cast<OSType>(static_cast<uint8_t>(text[3]));
}

constexpr ComponentResult kRtasNoErr = 0;
constexpr ComponentResult kRtasErrParam = -50;
constexpr ComponentResult kRtasErrNoPlugInGroup = -8001;  // the group factory made nothing
constexpr ComponentResult kRtasErrBadChunk = -8002;
constexpr ComponentResult kRtasErrUnknownChunk = -8003;
constexpr ComponentResult kRtasErrBadControl = -8004;
constexpr ComponentResult kRtasErrUnimplemented = -9163;

constexpr uint32_t kRtasEffectCategoryEffect = 0x2000;

// Stem formats of effect types.
enum RtasStemFormat : int32_t { kRtasStemMono = 0, kRtasStemStereo = 1 };
constexpr int32_t rtasStemChannels(int32_t stem) { return stem == kRtasStemMono ? 1 : 2; }

// The library's string property that names an effect type.
constexpr int32_t kRtasTypeNameProperty = 63;

struct Point {
  int16_t v = 0;
  int16_t h = 0;
};

struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

// Where the host shows a plug-in's view: its native window and the view's origin in it.
struct GrafPort {
  rtas::sys::NativeWindow window = 0;
  Point origin;
};

// The head of every chunk: the size of the whole chunk including this head, the
// version, the ids and the chunk's name; the data follows directly.
struct SFicPlugInChunkHeader {
  int32_t fSize;
  int32_t fVersion;
  OSType fManufacturerID;
  OSType fProductID;
  OSType fPlugInID;
  OSType fChunkID;
  char fName[32];
};
static_assert(sizeof(SFicPlugInChunkHeader) == 56);
constexpr int32_t kRtasChunkHeaderSize = 56;

// A chunk: the head, then the data (as many bytes as the head's size says, less 56).
struct SFicPlugInChunk : SFicPlugInChunkHeader {
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + kRtasChunkHeaderSize; }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this) + kRtasChunkHeaderSize; }
};
static_assert(sizeof(SFicPlugInChunk) == 56);

// One buffered MIDI event of a MIDI node: the frame offset in the block (32-bit, byte
// 0), then at bytes 8, 9 and 10 the status and two data bytes.
struct RtasMidiEventRecord {
  uint8_t bytes[14] = {};

  static RtasMidiEventRecord make(int32_t frameOffset, uint8_t status, uint8_t data1, uint8_t data2) {
    RtasMidiEventRecord r;
    std::memcpy(r.bytes, &frameOffset, 4);
    r.bytes[8] = status;
    r.bytes[9] = data1;
    r.bytes[10] = data2;
    return r;
  }
  int32_t frameOffset() const {
    int32_t v = 0;
    std::memcpy(&v, bytes, 4);
    return v;
  }
  uint8_t status() const { return bytes[8]; }
  uint8_t data1() const { return bytes[9]; }
  uint8_t data2() const { return bytes[10]; }
};
static_assert(sizeof(RtasMidiEventRecord) == 14);

// The DAE's dispatch token: 40 bytes the host reads as it likes.
struct RtasDispatchToken {
  uint8_t bytes[40] = {};
  void put32(size_t offset, int32_t value) { std::memcpy(bytes + offset, &value, 4); }
  void put16(size_t offset, int16_t value) { std::memcpy(bytes + offset, &value, 2); }
  int32_t get32(size_t offset) const {
    int32_t v = 0;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  }
  int16_t get16(size_t offset) const {
    int16_t v = 0;
    std::memcpy(&v, bytes + offset, 2);
    return v;
  }
};
