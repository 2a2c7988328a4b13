#pragma once
// A picture and a text that open a web or mail address in the user's browser when
// clicked (pressed and released inside). Addresses go through the editor's safe open
// forms: https pages open, other web schemes fall back to the products page, mail
// addresses go to the desktop's mail handler; all with an argument vector, no shell.

#include <string>
#include <utility>

#include "editor/controls/label.h"

class EditorBase35;

namespace VSTGUI {

// The address with "https://" in front when it names no scheme of its own (a bare host
// and path); an address with a scheme is kept as it is.
std::string withLinkScheme(const std::string& url);
// Opens the address (scheme added first) through the editor; false when nothing opened.
bool openWebAddress(EditorBase35* editor, const std::string& url);
// The pointer tracking and the release of a link view.
CMouseEventResult trackLinkPointer(CView& view, CPoint& where, const CButtonState& buttons, bool& hovering);
CMouseEventResult releaseLink(CView& view, EditorBase35* editor, std::string& url, bool& pressed, bool hovering);

// The click rule both link views share: the left button pressed inside and released
// inside opens the address (the stored address keeps an added scheme); the listener is
// not told, so a link never closes the page it sits on.
template <class Base>
class LinkClick : public Base {
 public:
  template <class... Args>
  LinkClick(EditorBase35* editor, std::string url, Args&&... args)
      : Base(std::forward<Args>(args)...), url_(std::move(url)), editor_(editor) {}

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
    pressed_ = (buttons & kLButton) != 0;
    return onMouseMoved(where, buttons);
  }
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override {
    return trackLinkPointer(*this, where, buttons, hovering_);
  }
  CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override {
    return releaseLink(*this, editor_, url_, pressed_, hovering_);
  }

  const std::string& getUrl() const { return url_; }

 protected:
  std::string url_;
  EditorBase35* editor_;
  bool pressed_ = false;
  bool hovering_ = false;
};

class CWebImage : public LinkClick<CCursorImage> {
 public:
  CWebImage(const CRect& size, CBitmap* background, EditorBase35* editor, const char* url);
  CWebImage(const CWebImage& other);
  CWebImage* newCopy() const override { return new CWebImage(*this); }
  bool isTypeOf(const char* type) const override;
  void draw(CDrawContext* context) override;
};

class CWebLink : public LinkClick<CCursorText> {
 public:
  // No url: the text is the address; neither: nothing is stored and a click opens nothing.
  CWebLink(const CRect& size, const char* text, EditorBase35* editor, const char* url = nullptr,
           CHoriTxtAlign align = kCenterText, CBitmap* background = nullptr);
};

}  // namespace VSTGUI
