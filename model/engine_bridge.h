#pragma once
// The flat seam between the plug-in shell and the mix engine: an opaque engine handle
// and three functions. The shell includes nothing else of the model.

class Core;

// A new engine object prepared for the sample rate, 2 inputs and 2 outputs. The first
// argument has no effect.
Core* createCore(int unused, float sampleRate);

// One block through the engine object, in place: channels[0 .. max(in, out) - 1] are
// inputs and outputs alike; numSideChainChannels pointers follow the inputs. A new
// channel layout re-prepares the engine object first.
void coreProcess(Core* core, float** channels, int numInputs, int numOutputs, int numSamples,
                 int numSideChainChannels);

// Every other request: 0 destroy, 1 reset, 6 get, 7 set, 12 load file, 13 load XML text,
// 14 save file, 15 tempo, 16 meter, 17 latency, 18 tuner on/off, 19 tuner pitch,
// 20 song position. Unknown commands answer 0.
float engineCommand(Core* core, int command, int index, float value, const char* text);
