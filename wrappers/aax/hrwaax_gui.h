#pragma once
// The GUI of the VST-in-AAX wrapper: the wrapped plug-in's own editor in the host's view
// container, its size reported to the host, the host's draw and timer calls passed on,
// and the plug-in's window-size requests passed to the container.

#include "platform/aax/effect_gui.h"
#include "wrappers/common/wrapped_plugin.h"

class HRWAAX;

class HRWAAX_GUI final : public AAX_CEffectGUI {
 public:
  HRWAAX_GUI() = default;
  ~HRWAAX_GUI() override;

  AAX_Result GetViewSize(AAX_Point* size) const override;
  AAX_Result Draw(AAX_Rect* area) override;
  AAX_Result TimerWakeup() override;

  // The plug-in's size request, while its editor is open.
  void requestViewSize(float vertical, float horizontal);
  // The bound effect goes: the editor closes and nothing of it is used any more.
  void unbind();

  void* nativeWindow() const { return window_; }
  HRWAAX* owner() const { return owner_; }

 protected:
  void CreateViewContents() override;
  void CreateViewContainer() override;
  void DeleteViewContainer() override;

 private:
  AEffEditor* openEditor() const;

  HRWAAX* owner_ = nullptr;
  wrappers::WrappedPlugin* plugin_ = nullptr;
  AEffect* effect_ = nullptr;
  void* window_ = nullptr;
};
