#pragma once
// The flat seam between the plug-in shell and the mix engine: an opaque engine handle
// and three functions, with the seam's numbers in model/engine_commands.h. The shell
// includes nothing else of the model.

#include "model/engine_commands.h"

class Core;

// A new engine object prepared for the sample rate, 2 inputs and 2 outputs. The first
// argument has no effect.
Core* createCore(int unused, float sampleRate);

// One block through the engine object, in place: channels[0 .. max(in, out) - 1] are
// inputs and outputs alike; numSideChainChannels pointers follow the inputs. The block
// plays within the layout last prepared; it never re-prepares on the audio thread.
void coreProcess(Core* core, float** channels, int numInputs, int numOutputs, int numSamples,
                 int numSideChainChannels);

// The channel layout and sample rate, from a host thread whenever the host announces
// them (speaker arrangement, resume, a new rate): the engine allocates here, never in
// coreProcess. Counts are kept within 0..8.
void corePrepare(Core* core, float sampleRate, int numInputs, int numOutputs);

// The folder of the engine's data files (UTF-8; null clears it), process-wide.
void engineSetDataFolder(const char* folder);

// Every other request, by the commands of model/engine_commands.h (bridge::kDestroy ...
// bridge::kSongPosition). Unknown commands answer 0.
float engineCommand(Core* core, int command, int index, float value, const char* text);

// Further flat functions for editors and tools (the shell calls none of them). Text
// outputs are copied as UTF-8, NUL-terminated, at most size bytes with the terminator.
class Preset;

Preset* presetFromFile(const char* path);  // null when missing or no readable preset
Preset* presetFromText(const char* text);  // null when no readable preset
void releasePreset(Preset* preset);        // null is ignored
float presetLoadFactor(const Preset* preset);
float coreLoadFactor(Core* core);
int coreEqDisplayData(Core* core, int request, float* buffer);
int coreSlotGraphData(Core* core, int channel, int slot, int request, float* buffer);
void coreSlotEffectId(Core* core, int channel, int slot, char* text, int size);
int presetTagCount(const Preset* preset, bool user);
int coreTagCount(Core* core, bool user);
void presetTag(const Preset* preset, bool user, int index, char* name, char* value, int size);
void coreTag(Core* core, bool user, int index, char* name, char* value, int size);
void presetInformation(const Preset* preset, char* text, int size);
void coreInformation(Core* core, char* text, int size);
int presetXfaderCount(const Preset* preset);
int coreXfaderCount(Core* core);
void presetXfaderLabel(const Preset* preset, int xfader, char* text, int size);
void coreXfaderLabel(Core* core, int xfader, char* text, int size);
void coreXfaderPositionLabel(Core* core, int xfader, int position, char* text, int size);
int presetXfaderTargetCount(const Preset* preset, int xfader);
int coreXfaderTargetCount(Core* core, int xfader);
int coreQueryPicker(Core* core);
int corePickerLatency(Core* core);
int coreCopyPickerCapture(Core* core, float** dst, int count);
