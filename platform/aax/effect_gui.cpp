/*
 * Counts GUI objects as they come and go and turns the host's calls into the derived class's
 * hooks.
 */
#include "platform/aax/effect_gui.h"

#include "platform/aax/live_objects.h"

AAX_CEffectGUI::AAX_CEffectGUI() { aaxLiveObjects().fetch_add(1); }
AAX_CEffectGUI::~AAX_CEffectGUI() { aaxLiveObjects().fetch_sub(1); }

AAX_Result AAX_CEffectGUI::Initialize(AAX_CEffectParameters* effectParameters) {
  if (!effectParameters) return kAaxErrNullObject;
  effectParameters_ = effectParameters;
  CreateViewContents();
  return kAaxSuccess;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container) {
  if (container) {
    container_ = container;
    CreateViewContainer();
  } else {
    // The hook runs before the pointer is cleared, so GetViewContainer still answers inside it.
    DeleteViewContainer();
    container_ = nullptr;
  }
  return kAaxSuccess;
}
