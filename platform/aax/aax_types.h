#pragma once
// The values both sides of our AAX layer agree on: result codes, four-character ids,
// stem formats, categories, property ids, MIDI node types and the context's fields.

#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;

// The first character in the highest byte.
constexpr AAX_CTypeID aaxFourCC(const char (&c)[5]) {
  return (static_cast<AAX_CTypeID>(static_cast<uint8_t>(c[0])) << 24) |
         (static_cast<AAX_CTypeID>(static_cast<uint8_t>(c[1])) << 16) |
         (static_cast<AAX_CTypeID>(static_cast<uint8_t>(c[2])) << 8) | static_cast<AAX_CTypeID>(static_cast<uint8_t>(c[3]));
}

enum AaxResultCode : AAX_Result {
  kAaxSuccess = 0,
  kAaxErrInvalidParameterId = -20001,
  kAaxErrNullObject = -20004,
  kAaxErrInvalidChunkIndex = -20006,
  kAaxErrInvalidChunkId = -20007,
  // Our own: a call with an argument it cannot use (a missing out-pointer, an unknown
  // field), a chunk larger than the room the host made, an operation the layer lacks.
  kAaxErrInvalidArgument = -20100,
  kAaxErrChunkTooLarge = -20101,
  kAaxErrUnimplemented = -20102,
  kAaxErrRefused = -20103,
};

// Stem formats: the low 12 bits are the channel count.
enum AaxStemFormat : int32_t { kAaxStemMono = 1, kAaxStemStereo = 0x10002 };
constexpr int32_t aaxStemChannelCount(int32_t format) { return format & 0xFFF; }

enum AaxCategory : uint32_t { kAaxCategoryInstrument = 2048, kAaxCategoryEffect = 8192 };
enum AaxResourceType : int32_t { kAaxResourcePageTable = 1 };
// The procedure ids of an effect's factories.
enum AaxProcId : int32_t { kAaxProcEffectParameters = 0, kAaxProcEffectGUI = 1 };

// Property ids of a component's property map.
enum AaxProperty : int32_t {
  kAaxPropManufacturerId = 11,
  kAaxPropProductId = 12,
  kAaxPropPlugInId = 13,
  kAaxPropInputStemFormat = 51,
  kAaxPropOutputStemFormat = 52,
  kAaxPropOption60 = 60,
  kAaxPropOption151 = 151,
  kAaxPropOption301 = 301,
  kAaxPropOption308 = 308,
};

enum AaxMidiNodeType : int32_t {
  kAaxMidiNodeLocalInput = 0,
  kAaxMidiNodeLocalOutput = 1,
  kAaxMidiNodeGlobal = 2,
  kAaxMidiNodeTransport = 3,
};

// What a context field carries.
enum class AaxFieldKind : int32_t {
  kNone,         // not declared
  kAudioIn,      // float* const*: the input channels
  kAudioOut,     // float* const*: the output channels
  kBufferLength, // int32_t*: the block's frame count
  kClock,        // int64_t*: the host clock
  kMidiNode,     // AAX_IMIDINode*
  kPrivateData,  // a block of the declared size, filled by ResetFieldData
  kMeters,       // float*: one value per meter
  kPlaceholder,  // a reserved field of the declared size
};

constexpr int kAaxContextFieldCount = 25;
enum AaxContextField : int32_t {
  kAaxFieldAudioIn = 0,
  kAaxFieldAudioOut = 1,
  kAaxFieldBufferLength = 2,
  kAaxFieldClock = 3,
  kAaxFieldMidiInput = 4,
  kAaxFieldMidiOutput = 5,
  kAaxFieldGlobalMidi = 6,
  kAaxFieldTransport = 7,
  kAaxFieldFirstExtraMidiInput = 8,
  kAaxFieldLastExtraMidiInput = 22,
  kAaxFieldPrivateData = 23,
  kAaxFieldMeters = 24,
};

// One render call's context of one instance: a pointer per field.
struct AAX_Context {
  void* fields[kAaxContextFieldCount];
};
// The native render callback: the contexts of several instances, end pointer last.
using AAX_RenderProc = void (*)(AAX_Context* const instancesBegin[], const void* instancesEnd);
