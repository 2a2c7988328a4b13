#pragma once
// The product's RTAS process: the master bypass and the four controls, the speaker
// arrangement of its effect type, and a chunk comparison that never reports a change.

#include "wrappers/rtas/template_process.h"

// Controls in creation order; the library numbers them from 1.
constexpr int32_t kMasterBypassControl = 1;
constexpr OSType kBypassControlId = rtasCode("bypa");
constexpr OSType kShapeControlId = rtasCode("sld3");
constexpr OSType kBlendControlId = rtasCode("sld2");
constexpr OSType kLevelControlId = rtasCode("sld1");
constexpr OSType kInputControlId = rtasCode("sld4");
// The linear controls' display setting of the library.
constexpr int32_t kLinearDisplaySetting = 2;

class CVelmorProcess : public CTemplateNoUIProcess {
 public:
  explicit CVelmorProcess(int32_t creationFlag = 0) : CTemplateNoUIProcess(creationFlag) {}
  void EffectInit() override;
  int32_t GetDelaySamplesLatency() override { return CTemplateNoUIProcess::GetDelaySamplesLatency(); }
  ComponentResult CompareActiveChunk(OSType chunkId, const SFicPlugInChunk* chunk, int32_t available,
                                     bool* isEqual) override;
};
