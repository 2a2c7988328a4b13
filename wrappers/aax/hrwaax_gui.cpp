/*
 * Shows the wrapped plug-in's editor inside the view container that the host supplies.
 * CreateViewContents binds to the effect and its plug-in, and CreateViewContainer then opens the
 * editor in the container's native window. Size, draw and timer calls reach the editor only while
 * it is open; otherwise they change nothing and still report success. The effect keeps a pointer
 * back to this object, so the side that goes first must cut the link: the destructor clears it in
 * the effect, and unbind() drops the pointers held here.
 */
#include "wrappers/aax/hrwaax_gui.h"

#include "wrappers/aax/hrwaax.h"

HRWAAX_GUI::~HRWAAX_GUI() {
  DeleteViewContainer();
  // Another GUI may have registered with the effect since, so the link is cleared only if it still
  // points here.
  if (owner_ && owner_->gui() == this) owner_->setGUI(nullptr);
  owner_ = nullptr;
}

AEffEditor* HRWAAX_GUI::openEditor() const {
  AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr;
  return editor && editor->isOpen() ? editor : nullptr;
}

AAX_Result HRWAAX_GUI::GetViewSize(AAX_Point* size) const {
  AEffEditor* editor = openEditor();
  ERect* rect = nullptr;
  if (size && editor && editor->getRect(&rect) && rect) {
    size->vert = static_cast<float>(rect->bottom - rect->top);
    size->horz = static_cast<float>(rect->right - rect->left);
  }
  return kAaxSuccess;
}

AAX_Result HRWAAX_GUI::Draw(AAX_Rect* area) {
  if (area && openEditor()) {
    ERect r{static_cast<VstInt16>(area->top), static_cast<VstInt16>(area->left),
            static_cast<VstInt16>(area->top + area->height), static_cast<VstInt16>(area->left + area->width)};
    plugin_->editorDraw(&r);
  }
  return kAaxSuccess;
}

AAX_Result HRWAAX_GUI::TimerWakeup() {
  if (AEffEditor* editor = openEditor()) editor->idle();
  return kAaxSuccess;
}

void HRWAAX_GUI::requestViewSize(float vertical, float horizontal) {
  if (AAX_IViewContainer* container = GetViewContainer()) container->SetViewSize(AAX_Point{vertical, horizontal});
}

void HRWAAX_GUI::CreateViewContents() {
  owner_ = dynamic_cast<HRWAAX*>(GetEffectParameters());
  if (!owner_) return;
  plugin_ = owner_->plugin();
  effect_ = owner_->effect();
  owner_->setGUI(this);
}

void HRWAAX_GUI::CreateViewContainer() {
  AAX_IViewContainer* container = GetViewContainer();
  if (!container || container->GetType() == kAaxViewContainerNull) return;
  // A second container replaces the first: the editor lives in one window at a time.
  if (window_) DeleteViewContainer();
  window_ = container->GetPtr();
  if (AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr) editor->open(window_);
}

void HRWAAX_GUI::DeleteViewContainer() {
  if (!window_) return;
  if (AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr) editor->close();
  window_ = nullptr;
}

void HRWAAX_GUI::unbind() {
  // This comes first because closing the editor needs plugin_, which is nulled below.
  DeleteViewContainer();
  owner_ = nullptr;
  plugin_ = nullptr;
  effect_ = nullptr;
}
