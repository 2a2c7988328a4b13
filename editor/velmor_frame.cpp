/*
 * Gives the keyboard focus back to the editor's active list when the focus is cleared, a modal
 * view closes or the focused view is removed. An editor that is not a FocusOwner leaves the base
 * frame's behaviour.
 */
#include "editor/velmor_frame.h"

#include "editor/controls/label.h"

namespace VSTGUI {

CVelmorFrame::CVelmorFrame(const CRect& size, void* parent, VSTGUIEditorInterface* editor)
    : CFrame(size, parent, editor) {}

bool CVelmorFrame::focusActiveBrowser() {
  auto* owner = dynamic_cast<FocusOwner*>(getEditor());
  return owner && owner->focusActiveBrowser();
}

void CVelmorFrame::setFocusView(CView* view) {
  if (!view) {
    if (focusActiveBrowser()) return;
    CFrame::setFocusView(nullptr);
    return;
  }
  // An option menu may take the focus even when it does not ask for it.
  if (!view->wantsFocus() && !view->isTypeOf("COptionMenu")) return;
  CFrame::setFocusView(view);
}

bool CVelmorFrame::setModalView(CView* view) {
  const bool result = CFrame::setModalView(view);
  if (!view) focusActiveBrowser();
  return result;
}

void CVelmorFrame::onViewRemoved(CView* view) {
  // Checked before the base call, against the focus as it stands at removal.
  if (view && view == getFocusView()) focusActiveBrowser();
  CFrame::onViewRemoved(view);
}

CView* CVelmorFrame::createTooltip(const char* text, const CPoint& where) { return createTooltipLabel(*this, text, where); }

}  // namespace VSTGUI
