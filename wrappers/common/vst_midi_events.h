#pragma once
// The MIDI events of a plug-in's event list, as the wrappers pass them to their hosts.

#include <cstdint>

#include "platform/vst/aeffect.h"

namespace wrappers {

// Calls post(deltaFrames, bytes) with the first three bytes of each MIDI event in order,
// skipping other event types, until post answers false.
template <typename Post>
void forEachMidiEvent(const VstEvents* events, Post&& post) {
  if (!events) return;
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = eventPointers(events)[i];
    if (!e || e->type != kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
    const uint8_t bytes[3] = {static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                              static_cast<uint8_t>(midi->midiData[2])};
    if (!post(midi->deltaFrames, bytes)) return;
  }
}

}  // namespace wrappers
