#pragma once
// The description of the product's AAX effects: one effect per channel layout, each with
// its names, category, page table, factories, identifiers, stems and the algorithm
// component (context fields, MIDI and transport nodes, properties, render callback).

#include <cstdint>

#include "platform/aax/description.h"

class AAX_CEffectParameters;
class AAX_CEffectGUI;

constexpr int kMaxAuxOutputStems = 16;

struct ComponentOptions {
  struct MidiNode {
    bool enabled;
    const char* name;
    uint32_t channelMask;
  };
  MidiNode globalMidi;
  MidiNode midiInput;
  int32_t extraMidiInputs;
  MidiNode midiOutput;
  bool transportEnabled;
  const char* transportName;
  int32_t meterCount;
  const AAX_CTypeID* meterIds;
  int32_t auxOutputStemCount;
  struct AuxStem {
    const char* name;
    int32_t format;
  } auxOutputStems[kMaxAuxOutputStems];
  int32_t inputStemFormat;
  int32_t outputStemFormat;
  bool option151;
  bool option60;
  AAX_CTypeID manufacturerId;
  AAX_CTypeID productId;
  AAX_CTypeID plugInId;
  // Names of the MIDI nodes this record names (the plug-in's effect name plus " out").
  char midiInputName[64];
  char midiOutputName[64];
  char auxStemNames[kMaxAuxOutputStems][64];
};

void initComponentOptions(ComponentOptions* options);
AAX_Result describeComponent(AAX_CEffectDescriptor* effect, const ComponentOptions& options);
AAX_Result GetEffectDescriptions(AAX_CCollection* collection);

AAX_CEffectParameters* createHRWAAX_Velmor();
AAX_CEffectGUI* createHRWAAX_GUI();
