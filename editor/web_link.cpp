/*
 * Turns a click on a link view into an opened address. A press is remembered, pointer moves update
 * the hover state and the cursor, and the release opens the address if both still hold. Each
 * address first gets a scheme if it has none; then mail addresses go to xdg-open and the others to
 * the editor.
 */
#include "editor/web_link.h"

#include <cctype>
#include <cstring>

#include "editor/editor_base.h"
#include "platform/vstgui/bitmap.h"
#include "platform/vstgui/draw_context.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {
namespace {

constexpr const char* kMailScheme = "mailto:";

// "scheme:" at the start, where the scheme is RFC 3986's letters, digits, "+", "-" and
// "." after a letter, and the address goes on with "//" (a web address) or is a mail
// address. "host:8080/path" thus counts as having none.
bool hasScheme(const std::string& url) {
  const size_t colon = url.find(':');
  // The cast matters: isalpha is undefined for negative char values, which bytes above 0x7F can
  // give.
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // When the colon is the last character, colon + 1 equals the length, which compare accepts as an
  // empty part. So "http:" yields false without throwing.
  return url.compare(colon + 1, 2, "//") == 0 || strncasecmp(url.c_str(), kMailScheme, 7) == 0;
}

// The 7 is the length of "mailto:", so a bare "mailto:" is refused. Spaces, control characters and
// DEL are refused too, while bytes above 0x7F pass.
bool isMailAddress(const std::string& url) {
  if (strncasecmp(url.c_str(), kMailScheme, 7) != 0 || url.size() <= 7) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

std::string withLinkScheme(const std::string& url) {
  if (url.empty() || hasScheme(url)) return url;
  return "https://" + url;
}

bool openWebAddress(EditorBase35* editor, const std::string& url) {
  const std::string address = withLinkScheme(url);
  if (address.empty()) return false;
  // The mail branch does not need an editor; a web address with a null editor returns false.
  if (isMailAddress(address)) return spawnDetached({"xdg-open", address});
  return editor && editor->shellOpen(address.c_str(), nullptr);
}

CMouseEventResult trackLinkPointer(CView& view, CPoint& where, const CButtonState& buttons, bool& hovering) {
  hovering = view.hitTest(where, buttons);
  if (CFrame* frame = view.getFrame()) frame->setCursor(hovering ? kCursorHand : kCursorDefault);
  return kMouseEventHandled;
}

// Uses the hover state from the last tracked move, not the position of the release. The press is
// cleared whether or not the address was opened.
CMouseEventResult releaseLink(CView& view, EditorBase35* editor, std::string& url, bool& pressed, bool hovering) {
  if (pressed && hovering) {
    url = withLinkScheme(url);
    CFrame* frame = view.getFrame();
    if (frame) frame->setCursor(kCursorDefault);
    openWebAddress(editor, url);
    if (frame) frame->setCursor(kCursorDefault);
  }
  pressed = false;
  return kMouseEventHandled;
}

// ---- CWebImage

CWebImage::CWebImage(const CRect& size, CBitmap* background, EditorBase35* editor, const char* url)
    : LinkClick(editor, url ? url : "", size, background, nullptr, 0) {}

// Builds a fresh image from the other's settings, then carries over the state that the constructor
// does not take, including a press in progress.
CWebImage::CWebImage(const CWebImage& other)
    : CWebImage(other.getViewSize(), other.getBackground(), other.editor_, other.url_.c_str()) {
  pressed_ = other.pressed_;
  hovering_ = other.hovering_;
  setTransparency(other.getTransparency());
  setMouseEnabled(other.getMouseEnabled());
}

bool CWebImage::isTypeOf(const char* type) const {
  return std::strcmp(type, "CWebImage") == 0 || std::strcmp(type, "CCursorImage") == 0 ||
         std::strcmp(type, "CControl") == 0 || std::strcmp(type, "CView") == 0;
}

void CWebImage::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getBackground()) {
    if (getTransparency())
      bitmap->drawTransparent(context, getViewSize(), CPoint(0, 0));
    else
      bitmap->draw(context, getViewSize(), CPoint(0, 0));
  }
  // Runs without a bitmap too, so an empty image does not stay marked for redrawing.
  setDirty(false);
}

// ---- CWebLink

CWebLink::CWebLink(const CRect& size, const char* text, EditorBase35* editor, const char* url, CHoriTxtAlign align,
                   CBitmap* background)
    : LinkClick(editor, url && *url ? url : text ? text : "", size, text, align, background) {}

}  // namespace VSTGUI
