/*
 * Sets up a process once the base class has initialised: it adds the bypass and four linear
 * controls, then tells the plug-in its channel layout. Chunk comparison is answered here without
 * reading the chunk.
 */
#include "wrappers/rtas/velmor_process.h"

#include <memory>
#include <vector>

namespace {

std::vector<RtasPrefixEntry> metricPrefixes() {
  return {{1.0, ""}, {1e3, "k"}, {1e6, "M"}, {1e9, "G"}, {1e12, "T"}, {1e15, "P"}};
}

CPluginControl_Linear* linearControl(OSType id, const char* names) {
  return new CPluginControl_Linear(id, names, 0.0, 1.0, 0.05, 1.0, true, metricPrefixes(), kLinearDisplaySetting);
}

// A zero-filled arrangement of one (mono) or more (stereo) channels.
std::unique_ptr<VstSpeakerArrangement> arrangementOf(int32_t channels) {
  std::unique_ptr<VstSpeakerArrangement> a(new (std::nothrow) VstSpeakerArrangement{});
  if (!a) return a;
  a->type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
  a->numChannels = channels;
  return a;
}

}  // namespace

void CVelmorProcess::EffectInit() {
  CTemplateNoUIProcess::EffectInit();
  AddControl(new CPluginControl_OnOff(kBypassControlId, "Master Bypass\nBypass", false));
  // Controls are numbered by the order they are added, so bypass must come first to be 1; Shape to
  // Input follow as 2 to 5.
  DefineMasterBypassControlIndex(kMasterBypassControl);
  AddControl(linearControl(kShapeControlId, "Shape"));
  AddControl(linearControl(kBlendControlId, "Blend\nBlnd"));
  AddControl(linearControl(kLevelControlId, "Level\nLvl"));
  AddControl(linearControl(kInputControlId, "Input"));
  // Sent for every layout, stereo included, so the plug-in processes its type's channels.
  std::unique_ptr<VstSpeakerArrangement> in = arrangementOf(GetNumInputs());
  std::unique_ptr<VstSpeakerArrangement> out = arrangementOf(GetNumOutputs());
  // Input goes as an integer, output as a pointer. Both structures die when this method returns.
  // If either allocation failed, nothing is sent.
  if (in && out) dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in.get()), out.get());
}

// A null isEqual is accepted.
ComponentResult CVelmorProcess::CompareActiveChunk(OSType, const SFicPlugInChunk*, int32_t, bool* isEqual) {
  if (isEqual) *isEqual = true;
  return kRtasNoErr;
}
