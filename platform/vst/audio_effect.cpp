/*
 * Connects the C-style AEffect record that a VST host holds to the virtual methods a plug-in
 * overrides. The AudioEffect constructor fills the record with free functions and a pointer back
 * to the object, so a host call runs from the record through a free function into a virtual
 * method. AudioEffectX::dispatcher handles its own opcodes and hands the rest to the base
 * dispatcher. Requests in the other direction, such as automation and time queries, go through
 * callHost. Bounded text helpers and heap-allocated speaker arrangements support both sides.
 */
#include "platform/vst/audio_effect.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The cast must name AudioEffect, because that is the pointer type the constructor stores in the
// untyped object field. A null record or an empty object field gives null.
AudioEffect* owner(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt) {
  AudioEffect* effect = owner(e);
  if (!effect) return 0;
  // Closing runs the virtual dispatcher first, so close() still sees a complete object. The record
  // is a member of that object, so e dangles after the delete and the host must drop it. The reply
  // is 1 whatever the dispatcher returned.
  if (opcode == effClose) {
    // The host's last word: the object goes away with it.
    effect->dispatcher(opcode, index, value, ptr, opt);
    delete effect;
    return 1;
  }
  return effect->dispatcher(opcode, index, value, ptr, opt);
}

void processClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  owner(e)->process(inputs, outputs, frames);
}

void processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  owner(e)->processReplacing(inputs, outputs, frames);
}

void setParameterClass(AEffect* e, VstInt32 index, float value) { owner(e)->setParameter(index, value); }

float getParameterClass(AEffect* e, VstInt32 index) { return owner(e)->getParameter(index); }

// Size of a block with a variable number of speakers: the bytes before the speakers array plus one
// entry per channel. A count of zero or less leaves just the leading fields.
size_t arrangementBytes(VstInt32 channels) {
  const size_t speakers = channels > 0 ? static_cast<size_t>(channels) : 0;
  return offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties);
}

}  // namespace

// Unlike std::strncpy, this terminates the text even when source is cut and does not pad the rest
// with zeros. A null source yields an empty string.
char* vst_strncpy(char* dst, const char* source, size_t maxLen) {
  size_t n = 0;
  if (source) {
    while (n < maxLen && source[n] != 0) {
      dst[n] = source[n];
      ++n;
    }
  }
  dst[n] = 0;
  return dst;
}

// maxLen limits the joined text, not the appended part. With "ab" in dst, "cdefg" and a limit of
// 5, used is 2, so three characters fit and the result is "abcde". Text already at the limit stays
// as it is.
char* vst_strncat(char* dst, const char* source, size_t maxLen) {
  const size_t used = std::strlen(dst);
  if (used < maxLen) vst_strncpy(dst + used, source, maxLen - used);
  return dst;
}

// ---- AudioEffect

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
  // Clearing comes first so that fields not assigned below, flags and initialDelay among them,
  // start at zero. The setters called later by a derived constructor build on these defaults.
  std::memset(&cEffect, 0, sizeof(cEffect));
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = dispatchEffectClass;
  cEffect.process = processClass;
  cEffect.setParameter = setParameterClass;
  cEffect.getParameter = getParameterClass;
  cEffect.numPrograms = programs;
  cEffect.numParams = params;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  // This back pointer ties the record to its object, which is why the class is not copyable: a
  // copied record would still point at the source object.
  cEffect.object = this;
  cEffect.uniqueID = vstFourCC("NoEf");
  cEffect.version = 1;
  cEffect.processReplacing = processReplacingClass;
}

// Runs after the derived plug-in's own destructor, so an editor's destructor must not touch
// members of the derived class.
AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setEditor(AEffEditor* newEditor) {
  // Setting the current editor again must stop here, or the delete below would destroy the object
  // about to be kept. Passing null removes the editor and clears the host-visible flag.
  if (newEditor == editor) return;
  delete editor;
  editor = newEditor;
  setFlag(effFlagsHasEditor, editor != nullptr);
}

// Passes the plug-in's own record so the host can tell who is calling. Without a callback the
// reply is 0, which lets an object be built and used with no host.
VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// Translates base opcodes into virtual calls. Text and data pointers are checked for null before
// use, and opcodes without a case return 0.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  (void)opt;
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 0;
    case effSetProgram:
      // Out-of-range program numbers are dropped, so an override of setProgram reached from here
      // gets an index from 0 to numPrograms - 1.
      if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (ptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      if (ptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
      if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<VstInt32>(value));
      return 0;
    case effMainsChanged:
      if (value) {
        resume();
      } else {
        suspend();
      }
      return 0;
    case effEditGetRect:
      if (editor && ptr) return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
      return 0;
    case effEditOpen:
      return editor ? (editor->open(ptr) ? 1 : 0) : 0;
    case effEditClose:
      if (editor) editor->close();
      return 0;
    case effEditIdle:
      if (editor) editor->idle();
      return 0;
    case effGetChunk:
      // A non-zero index selects a single preset instead of the whole bank. The return value is
      // the byte count, and the data pointer is written through ptr.
      return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
      return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
      return 0;
  }
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // The plug-in's own value changes before the host hears of it, so a host that reads the
  // parameter back during the callback gets the new value.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion() {
  const VstIntPtr version = callHost(audioMasterVersion);
  return version ? static_cast<VstInt32>(version) : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() { return static_cast<VstInt32>(callHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen) {
  // The logarithm has no finite result at or below zero, so silence is shown as minus infinity. A
  // gain of 0.1 becomes about -20 dB.
  if (value <= 0.0f) {
    vst_strncpy(text, "-oo", static_cast<size_t>(maxLen));
  } else {
    float2string(20.0f * std::log10(value), text, maxLen);
  }
}

// Treats samples as a period length: 100 samples at a rate of 44100 give 441 Hz. A zero period
// prints 0 instead of dividing by it.
void AudioEffect::Hz2string(float samples, float rate, char* text, VstInt32 maxLen) {
  if (samples == 0.0f) {
    float2string(0.0f, text, maxLen);
  } else {
    float2string(rate / samples, text, maxLen);
  }
}

void AudioEffect::ms2string(float samples, float rate, char* text, VstInt32 maxLen) {
  // For example, 441 samples at 44100 give 10 ms. A rate that is not positive prints 0.
  float2string(rate > 0.0f ? samples * 1000.0f / rate : 0.0f, text, maxLen);
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen) {
  // Fixed point with as many decimals as the width leaves room for, never more than 6.
  char buffer[64];
  // Infinity and NaN are handled first because the digit count below converts a logarithm to int,
  // which is undefined for them.
  if (!std::isfinite(value)) {
    vst_strncpy(text, std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"), static_cast<size_t>(maxLen));
    return;
  }
  const double magnitude = std::fabs(static_cast<double>(value));
  // Values below 1 count as one digit, which also keeps zero away from the logarithm. 1234.5 has
  // log10 of about 3.09, so it counts four, and a minus sign takes one more place.
  int integerDigits = magnitude < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
  if (value < 0) ++integerDigits;
  if (integerDigits > maxLen) {
    // Too wide for fixed point: cutting digits would show a wrong number.
    int precision = maxLen - 6 - (value < 0 ? 1 : 0);
    // The 6 covers the leading digit, the point, the "e", the exponent's sign and its two digits,
    // enough for a float. At width 8, 123456789 gets precision 2 and prints "1.23e+08"; its
    // negative gets 1 and prints "-1.2e+08".
    if (precision < 0) precision = 0;
    std::snprintf(buffer, sizeof(buffer), "%.*e", precision, static_cast<double>(value));
    vst_strncpy(text, buffer, static_cast<size_t>(maxLen));
    return;
  }
  // One place is kept for the decimal point. At width 8, 1234.5 leaves 8 - 4 - 1 = 3 decimals and
  // prints "1234.500". A number that fills the width gives -1, raised to 0 below, and prints
  // without a point.
  int decimals = maxLen - integerDigits - 1;
  if (decimals > 6) decimals = 6;
  if (decimals < 0) decimals = 0;
  std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, static_cast<double>(value));
  vst_strncpy(text, buffer, static_cast<size_t>(maxLen));
}

void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  vst_strncpy(text, buffer, static_cast<size_t>(maxLen));
}

// ---- AudioEffectX

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

// Answers the extended opcodes and falls back to the base class for the rest. An override in a
// plug-in has to forward what it does not handle in the same way, or open, close and the other
// base calls are lost.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effProcessEvents:
      return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
      return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
      return ptr ? (getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0)
                 : 0;
    case effGetInputProperties:
      return ptr ? (getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetOutputProperties:
      return ptr ? (getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetPlugCategory:
      return getPlugCategory();
    case effSetSpeakerArrangement:
      return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                   static_cast<VstSpeakerArrangement*>(ptr))
                 ? 1
                 : 0;
    case effGetSpeakerArrangement:
      // Both addresses are required because the default getSpeakerArrangement writes null through
      // each. The input side travels in value as an integer, the output side in ptr.
      if (!ptr || !value) return 0;
      return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                   static_cast<VstSpeakerArrangement**>(ptr))
                 ? 1
                 : 0;
    case effSetBypass:
      return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
      return ptr ? (getEffectName(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetVendorString:
      return ptr ? (getVendorString(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetProductString:
      return ptr ? (getProductString(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effVendorSpecific:
      return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
      return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
      return getGetTailSize();
    case effIdle:
      return fxIdle();
    case effGetVstVersion:
      return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
      if (editor) {
        // The three scalar arguments are packed into a local key, since the editor's handlers take
        // it by non-const reference.
        VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
      }
      return 0;
    case effSetEditKnobMode:
      return editor ? (editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0) : 0;
    case effStartProcess:
      return startProcess();
    case effStopProcess:
      return stopProcess();
    case effGetNumMidiInputChannels:
      return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
      return getNumMidiOutputChannels();
    default:
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

VstPlugCategory AudioEffectX::getPlugCategory() {
  return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
  // The host returns the address as an integer, and a reply of 0 becomes a null pointer, so
  // callers must check it before reading.
  return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }

bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  // Only a reply of exactly 1 counts as accepted; other non-zero values report false.
  return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return callHost(audioMasterVendorSpecific, index, value, ptr, opt);
}

bool AudioEffectX::getHostVendorString(char* text) {
  // Emptied beforehand so that text is a valid empty string when the host writes nothing.
  text[0] = 0;
  const bool ok = callHost(audioMasterGetVendorString, 0, 0, text) != 0;
  text[kVstMaxVendorStrLen] = 0;  // hosts that fill the whole buffer leave no terminator
  return ok;
}

bool AudioEffectX::getHostProductString(char* text) {
  text[0] = 0;
  const bool ok = callHost(audioMasterGetProductString, 0, 0, text) != 0;
  text[kVstMaxProductStrLen] = 0;
  return ok;
}

VstInt32 AudioEffectX::getHostVendorVersion() {
  return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstInt32 AudioEffectX::canHostDo(char* text) {
  return callHost(audioMasterCanDo, 0, 0, text) != 0 ? 1 : 0;
}

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels) {
  if (!arrangement) return false;
  // The old block is freed first, so the pointer passed in must be null or come from an earlier
  // allocation here. If the new allocation fails, it is left null.
  deallocateArrangement(arrangement);
  void* block = std::calloc(1, arrangementBytes(channels));
  if (!block) return false;
  auto* made = static_cast<VstSpeakerArrangement*>(block);
  made->numChannels = channels > 0 ? channels : 0;
  made->type = kSpeakerArrUserDefined;
  *arrangement = made;
  return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
  if (!arrangement) return false;
  std::free(*arrangement);
  *arrangement = nullptr;
  return true;
}

bool AudioEffectX::copySpeaker(VstSpeakerProperties* to, const VstSpeakerProperties* from) {
  if (!to || !from) return false;
  std::memcpy(to, from, sizeof(VstSpeakerProperties));
  // Ends the name even if the source filled the whole array.
  to->name[sizeof(to->name) - 1] = 0;
  return true;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from) {
  if (!to || !from) return false;
  if (!allocateArrangement(to, from->numChannels)) return false;
  (*to)->type = from->type;
  // Runs over the new block's count, which allocateArrangement has raised to 0 for a negative
  // source count. The type is copied after allocation because allocation sets it to user defined.
  for (VstInt32 i = 0; i < (*to)->numChannels; ++i) copySpeaker(&(*to)->speakers[i], &from->speakers[i]);
  return true;
}
