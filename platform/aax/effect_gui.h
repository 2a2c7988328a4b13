#pragma once
// The GUI object of one effect instance and the host's view container it lives in. The
// host calls Initialize with the instance's effect-parameters object (CreateViewContents
// follows), SetViewContainer with a container (CreateViewContainer) or none
// (DeleteViewContainer), then GetViewSize, Draw and TimerWakeup while it shows the view.

#include <cstdint>

#include "platform/aax/aax_types.h"

class AAX_CEffectParameters;

struct AAX_Point {
  float vert;
  float horz;
};
// Top and left corner, then the extents down and across.
struct AAX_Rect {
  float top;
  float left;
  float height;
  float width;
};

enum AaxViewContainerType : int32_t {
  kAaxViewContainerNull = 0,
  kAaxViewContainerX11Window = 1,  // the native window is an X11 Window id
};

class AAX_IViewContainer {
 public:
  virtual ~AAX_IViewContainer() = default;
  virtual int32_t GetType() const = 0;
  virtual void* GetPtr() const = 0;
  // The plug-in asks for a new view size.
  virtual AAX_Result SetViewSize(const AAX_Point& size) = 0;
};

class AAX_CEffectGUI {
 public:
  AAX_CEffectGUI();
  virtual ~AAX_CEffectGUI();
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  AAX_Result Initialize(AAX_CEffectParameters* effectParameters);
  // A container creates the view contents' window; none deletes it.
  AAX_Result SetViewContainer(AAX_IViewContainer* container);
  virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
  virtual AAX_Result Draw(AAX_Rect* area) = 0;
  virtual AAX_Result TimerWakeup() = 0;

  AAX_IViewContainer* GetViewContainer() const { return container_; }
  AAX_CEffectParameters* GetEffectParameters() const { return effectParameters_; }

 protected:
  virtual void CreateViewContents() = 0;
  virtual void CreateViewContainer() = 0;
  virtual void DeleteViewContainer() = 0;

 private:
  AAX_CEffectParameters* effectParameters_ = nullptr;
  AAX_IViewContainer* container_ = nullptr;
};
