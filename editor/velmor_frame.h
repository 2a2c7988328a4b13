#pragma once
// The editor window's frame: keeps the keyboard focus on the active preset list whenever
// no text field or page needs it, and makes the tooltip labels.

#include "platform/vstgui/frame.h"

namespace VSTGUI {

class CVelmorFrame : public CFrame {
 public:
  // What the frame asks of its editor: put the focus on the active list (true when done).
  class FocusOwner {
   public:
    virtual ~FocusOwner() = default;
    virtual bool focusActiveBrowser() = 0;
  };

  CVelmorFrame(const CRect& size, void* parent, VSTGUIEditorInterface* editor);

  bool setModalView(CView* view) override;
  void setFocusView(CView* view) override;
  void onViewRemoved(CView* view) override;
  CView* createTooltip(const char* text, const CPoint& where) override;

 private:
  bool focusActiveBrowser();
};

}  // namespace VSTGUI
