// The plug-in's answers to the host's questions (what it can do, its name and version,
// its pins) and the maker's vendor messages between the plug-in and its own host program.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "shell/editor_seam.h"
#include "shell/support/trace_log.h"
#include "shell/velmor_plug.h"

// ---------------------------------------------------------------------------- host queries

VstInt32 VelmorPlug::canDo(char* text) {
  debugTrace("canDo '%s'\n", text);
  // The three answers differ: -1 is a definite no, 1 a yes, and 0, for text in neither list, means
  // "don't know". Matching is exact and case-sensitive.
  static const char* const kNo[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvent",
                                    "sendVstMidiEvent", "offline",             "midiProgramNames"};
  static const char* const kYes[] = {"receiveVstTimeInfo", "bypass"};
  for (const char* no : kNo)
    if (std::strcmp(text, no) == 0) return -1;
  for (const char* yes : kYes)
    if (std::strcmp(text, yes) == 0) return 1;
  return 0;
}

bool VelmorPlug::getEffectName(char* text) {
  vst_strncpy(text, kEffectName, kVstMaxEffectNameLen);
  return true;
}

VstInt32 VelmorPlug::getVendorVersion() { return vendorVersionFromText(kVersionText); }

VstInt32 VelmorPlug::processEvents(VstEvents*) { return 0; }

VstInt32 VelmorPlug::getNumInputChannels() { return inputChannels.load(); }

VstInt32 VelmorPlug::getNumOutputChannels() { return outputChannels.load(); }

namespace {

// Shared by inputs and outputs, which differ in channel count and label format. An index outside
// 0..channels-1 returns false with the record untouched.
bool pinProperties(VstInt32 index, VstInt32 channels, const char* format, VstPinProperties* properties) {
  if (index < 0 || index >= channels) return false;
  // Labels count from 1, so index 0 with "In %1d" gives "In 1".
  std::snprintf(properties->label, sizeof(properties->label), format, static_cast<int>(index + 1));
  // The length leaves out the last byte because vst_strncpy writes its terminator at that
  // position.
  vst_strncpy(properties->shortLabel, properties->label, sizeof(properties->shortLabel) - 1);
  properties->flags = kVstPinIsActive;
  // With more than two channels arrangementType keeps whatever the host put there.
  if (channels == 1) properties->arrangementType = kSpeakerArrMono;
  if (channels == 2) {
    properties->arrangementType = kSpeakerArrStereo;
    // The stereo flag goes on the first pin of the pair only; the second is just active.
    if (index == 0) properties->flags = kVstPinIsActive | kVstPinIsStereo;
  }
  return true;
}

}  // namespace

bool VelmorPlug::getInputProperties(VstInt32 index, VstPinProperties* properties) {
  return pinProperties(index, getNumInputChannels(), "In %1d", properties);
}

bool VelmorPlug::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  return pinProperties(index, getNumOutputChannels(), "Out %1d", properties);
}


// ---------------------------------------------------------------------------- vendor messages

VstIntPtr VelmorPlug::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (index == vstFourCC("harb")) {
    if (value == vstFourCC("vers") || value == vstFourCC("bldn")) {
      // The host's text is copied before the lock is taken, so the lock covers only the move.
      std::string text = copyHostText(ptr);
      std::lock_guard<std::mutex> hold(hostTextLock);
      (value == vstFourCC("vers") ? hostVersionText : hostBuildText) = std::move(text);
      return 1;
    }
  }
  // Also reached by a "harb" message whose value is neither "vers" nor "bldn".
  return Dkh::vendorSpecific(index, value, ptr, opt);
}

// Returns a copy made under the lock, since vendorSpecific may replace the string while the caller
// still uses it.
std::string VelmorPlug::getHostVersionText() const {
  std::lock_guard<std::mutex> hold(hostTextLock);
  return hostVersionText;
}

std::string VelmorPlug::getHostBuildText() const {
  std::lock_guard<std::mutex> hold(hostTextLock);
  return hostBuildText;
}

void VelmorPlug::sendKnobModeToHost() {
  VelmorEditorSeam* e = editorSeam();
  // The message is private to the maker's host, and the knob mode comes from the editor, so both
  // must be there.
  if (!hostIsVelmor || !e) return;
  hostVendorSpecific(vstFourCC("harb"), vstFourCC("knob"), nullptr, static_cast<float>(e->getKnobMode()));
}
