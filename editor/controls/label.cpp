/*
 * Draws text for the editor, as one line, as several or as a floating tag sized to its text, and
 * handles the pointer for views that show a hand cursor. New text reaches a one-line label
 * directly on the user-interface thread; from elsewhere it waits behind a lock until a draw or a
 * read takes it over. Drawing then picks between an inverted look, a look that honours insets and
 * the base class's own drawing. The floating tag needs a parent view to fit itself, so fitting is
 * put off until a draw finds one.
 */
#include "editor/controls/label.h"

#include <cstring>

namespace VSTGUI {

CFontDesc* editorFont(int32_t size, bool bold) { return sharedFont("Arial", size, bold ? kBoldFace : kNormalFace); }

void applyLabelStyle(const LabelStyle& style, CParamDisplay* label) {
  if (!label) return;
  if (style.transparency >= 0) label->setTransparency(style.transparency != 0);
  // An explicit font wins over fontCode; with neither, the label keeps its font. Code 5 reads
  // sizes[4], which is 14, and 6 or more falls through to 18.
  if (style.font) {
    label->setFont(style.font);
  } else if (style.fontCode > 0) {
    static const int32_t sizes[] = {9, 10, 11, 12, 14};
    label->setFont(editorFont(style.fontCode <= 5 ? sizes[style.fontCode - 1] : 18));
  }
  if (style.face >= 0) label->setTxtFace(style.face);
  if (style.align >= 0) label->setHoriAlign(static_cast<CHoriTxtAlign>(style.align));
  if (style.style >= 0) label->setStyle(style.style);
  if (style.fontColor.alpha) label->setFontColor(style.fontColor);
  if (style.backColor.alpha) label->setBackColor(style.backColor);
  if (style.shadowColor.alpha) label->setShadowColor(style.shadowColor);
  if (style.antialias >= 0) label->setAntialias(style.antialias != 0);
}

// ---- Label

Label::Label(const Label& other)
    : CParamDisplay(other),
      insetLeft_(other.insetLeft_),
      insetTop_(other.insetTop_),
      insetRight_(other.insetRight_),
      insetBottom_(other.insetBottom_),
      inverted_(other.inverted_),
      fillInverted_(other.fillInverted_) {
  // A mutex cannot be copied, so the copy has its own, and the pending fields are read here under
  // the source's lock. Text still waiting comes along and is taken over by the copy's first draw
  // or read.
  std::lock_guard<std::mutex> hold(other.pendingLock_);
  hasPending_ = other.hasPending_;
  pendingNull_ = other.pendingNull_;
  pending_ = other.pending_;
  buffer_ = other.buffer_;
  hasText_ = other.hasText_;
}

Label::Label(const CRect& size, const char* text, CHoriTxtAlign align, CBitmap* background)
    : CParamDisplay(size, background, 0) {
  setHoriAlign(align);
  // Without a bitmap the label is transparent, which makes usesOwnDrawing true, so just the text
  // is painted.
  if (!background) setTransparency(true);
  storeText(text);
}

void Label::storeText(const char* text) {
  // Null and "" are kept apart: null releases the buffer, while "" leaves a buffer holding the
  // terminator alone. takeText answers an empty string for both.
  if (!text) {
    buffer_.clear();
    buffer_.shrink_to_fit();
    hasText_ = false;
    return;
  }
  const size_t length = std::strlen(text);
  // The buffer holds its text's length plus the terminator; it is kept while the new text
  // fits and wastes at most 32 bytes.
  const size_t alloc = buffer_.empty() ? 0 : buffer_.size() - 1;
  // With room for 40 characters, texts of 8 to 40 reuse the buffer; 7 (7 + 32 < 40) or 41 size it
  // anew.
  if (!hasText_ || !(length + 32 >= alloc && length <= alloc)) buffer_.assign(length + 1, '\0');
  std::memcpy(buffer_.data(), text, length);
  buffer_[length] = '\0';
  hasText_ = true;
}

void Label::setText(const char* text) {
  CFrame* frame = getFrame();
  if (frame && frame->isUIThread()) {
    {
      std::lock_guard<std::mutex> hold(pendingLock_);
      // The direct text is newer than anything waiting; without this, the next takeText would put
      // the older text back.
      hasPending_ = false;
    }
    storeText(text);
    invalid();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(pendingLock_);
    // A label that has no frame yet also comes this way, whatever the thread. There is one slot,
    // so a later text replaces one not yet taken over.
    hasPending_ = true;
    pendingNull_ = text == nullptr;
    pending_ = text ? text : "";
  }
  setDirty(true);
}

std::string Label::takeText() {
  {
    std::lock_guard<std::mutex> hold(pendingLock_);
    if (hasPending_) {
      hasPending_ = false;
      // The lock stays held during the copy because storeText reads from pending_, which another
      // thread's setText may reassign.
      storeText(pendingNull_ ? nullptr : pending_.c_str());
    }
  }
  return hasText_ ? std::string(buffer_.data()) : std::string();
}

std::string Label::getText() { return takeText(); }

size_t Label::getAllocatedLength() {
  // Taking over waiting text first makes the answer match the latest text; the terminator is not
  // counted.
  takeText();
  return buffer_.empty() ? 0 : buffer_.size() - 1;
}

CRect Label::frameRect() const {
  // Insets are added to all four edges, so positive left and top values shrink the rect, but right
  // and bottom need negative ones: a right edge of 100 with inset -5 becomes 95.
  return CRect(size.left + insetLeft_, size.top + insetTop_, size.right + insetRight_, size.bottom + insetBottom_);
}

CRect Label::textRectFor(const CRect& frame) const {
  CRect r = frame;
  // An odd height is made even by moving the top up: 10 to 25 becomes 9 to 25, a height of 16.
  if (r.height() % 2 != 0) r.top -= 1;
  return r;
}

bool Label::usesOwnDrawing() const {
  // One nonzero inset is enough to leave the base class's drawing, even for an opaque label or one
  // with a bitmap.
  return (!getBackground() && getTransparency()) || insetLeft_ || insetTop_ || insetRight_ || insetBottom_;
}

void Label::draw(CDrawContext* context) {
  const std::string text = takeText();
  const CDrawMode savedMode = context->getDrawMode();
  context->setDrawMode(antialias_ ? kAntialias : kCopyMode);
  const CRect frame = frameRect();
  CRect textRect = textRectFor(frame);
  // Inversion swaps the two colours and leaves out bitmap and shadow; with fillInverted_ off, the
  // text still takes the back colour.
  if (inverted_) {
    if (fillInverted_) {
      context->setFillColor(fontColor_);
      context->fillRect(frame);
    }
    if (horiAlign_ == kLeftText) textRect.left += 1;
    context->setFont(font_, 0, txtFace_);
    context->setFontColor(backColor_);
    context->drawString(text.c_str(), textRect, false, horiAlign_);
  } else if (usesOwnDrawing()) {
    // A bitmap gets here only together with an inset. It covers the whole view, since insets move
    // the text alone.
    if (CBitmap* bitmap = getBackground()) {
      if (getTransparency())
        bitmap->drawTransparent(context, size, getBackOffset());
      else
        bitmap->draw(context, size, getBackOffset());
    }
    context->setFont(font_, 0, txtFace_);
    // The shadow goes first so that the text lies over it.
    if (style_ & kShadowText) {
      CRect shadow = textRect;
      shadow.offset(shadowOffset_.x, shadowOffset_.y);
      context->setFontColor(shadowColor_);
      context->drawString(text.c_str(), shadow, false, horiAlign_);
    }
    context->setFontColor(fontColor_);
    context->drawString(text.c_str(), textRect, false, horiAlign_);
  } else {
    drawText(context, text.c_str());
  }
  context->setDrawMode(savedMode);
  setDirty(false);
}

void Label::drawFilled(CDrawContext* context) {
  // Fills the full view whatever the insets or transparency; it must come before draw, which would
  // otherwise be painted over.
  context->setFillColor(backColor_);
  context->fillRect(size);
  draw(context);
}

void Label::copyTextStyle(const CParamDisplay& other) {
  setFontColor(other.getFontColor());
  setFont(other.getFont());
  setTxtFace(other.getTxtFace());
}

bool Label::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "Label") == 0 || CParamDisplay::isTypeOf(type));
}

// ---- CMultiLineLabel

CMultiLineLabel::CMultiLineLabel(const CRect& size, const char* text, CHoriTxtAlign align, CBitmap* background)
    : Label(size, nullptr, align, background) {
  // The base received null, so its buffer stays empty and the text lives in lines_ alone.
  CMultiLineLabel::setText(text);
}

void CMultiLineLabel::setText(const char* text) {
  lines_.clear();
  if (!text) return;
  const char* start = text;
  for (const char* p = text;; ++p) {
    // The terminator closes a line too, so "a\n\nb" gives three lines with an empty middle one, a
    // trailing line feed adds an empty last line and "" gives one empty line.
    if (*p == '\n' || *p == '\0') {
      lines_.emplace_back(start, static_cast<size_t>(p - start));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
}

int32_t CMultiLineLabel::visibleLineCount() const {
  // The count starts from the evened top but ends at the frame's real bottom. With 20 pixel lines
  // a height of 59 has its top at -1, so the third line ends at 59 and still fits.
  const CRect frame = textRectFor(frameRect());
  int32_t n = 0;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (frame.top + static_cast<CCoord>(i + 1) * lineHeight_ <= frameRect().bottom) ++n;
  return n;
}

void CMultiLineLabel::draw(CDrawContext* context) {
  const CDrawMode savedMode = context->getDrawMode();
  context->setDrawMode(antialias_ ? kAntialias : kCopyMode);
  const CRect frame = frameRect();
  const CRect textRect = textRectFor(frame);
  const int32_t count = visibleLineCount();
  auto lineRect = [&](int32_t i) {
    return CRect(textRect.left, textRect.top + i * lineHeight_, textRect.right, textRect.top + (i + 1) * lineHeight_);
  };
  if (inverted_) {
    if (fillInverted_) {
      context->setFillColor(fontColor_);
      context->fillRect(frame);
    }
    context->setFont(font_, 0, txtFace_);
    context->setFontColor(backColor_);
    for (int32_t i = 0; i < count; ++i) context->drawString(lines_[static_cast<size_t>(i)].c_str(), lineRect(i), false, horiAlign_);
  } else if (usesOwnDrawing()) {
    if (CBitmap* bitmap = getBackground()) bitmap->draw(context, size, getBackOffset());
    context->setFont(font_, 0, txtFace_);
    for (int32_t i = 0; i < count; ++i) {
      const char* line = lines_[static_cast<size_t>(i)].c_str();
      if (style_ & kShadowText) {
        CRect shadow = lineRect(i);
        // The shadow is always one pixel right and down here; shadowOffset_ is not read.
        shadow.offset(1, 1);
        context->setFontColor(shadowColor_);
        context->drawString(line, shadow, false, horiAlign_);
      }
      context->setFontColor(fontColor_);
      context->drawString(line, lineRect(i), false, horiAlign_);
    }
  } else {
    // This path takes a single string and shows the first line; the line loops above need
    // inversion, an inset, or transparency without a bitmap.
    drawText(context, lines_.empty() ? "" : lines_[0].c_str());
  }
  context->setDrawMode(savedMode);
  setDirty(false);
}

// ---- cursor views

namespace {
CMouseEventResult showHand(CView& view) {
  // A view outside a frame has no cursor to change, yet the event still counts as handled.
  if (CFrame* frame = view.getFrame()) frame->setCursor(kCursorHand);
  return kMouseEventHandled;
}
CMouseEventResult showDefault(CView& view) {
  if (CFrame* frame = view.getFrame()) frame->setCursor(kCursorDefault);
  return kMouseEventHandled;
}
}  // namespace

CMouseEventResult CCursorText::onMouseEntered(CPoint&, const CButtonState&) { return showHand(*this); }
CMouseEventResult CCursorText::onMouseMoved(CPoint&, const CButtonState&) { return showHand(*this); }
CMouseEventResult CCursorText::onMouseExited(CPoint&, const CButtonState&) { return showDefault(*this); }

CCursorImage::CCursorImage(const CRect& size, CBitmap* background, CControlListener* listener, int32_t tag)
    : CControl(size, listener, tag, background) {}

void CCursorImage::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getBackground()) bitmap->draw(context, size, CPoint());
  setDirty(false);
}
CMouseEventResult CCursorImage::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventHandled; }
CMouseEventResult CCursorImage::onMouseUp(CPoint&, const CButtonState&) {
  // The listener is told on every release, wherever the pointer is, and the value itself stays
  // unchanged.
  notifyValueChanged();
  return kMouseEventHandled;
}
CMouseEventResult CCursorImage::onMouseEntered(CPoint&, const CButtonState&) { return showHand(*this); }
CMouseEventResult CCursorImage::onMouseMoved(CPoint&, const CButtonState&) { return showHand(*this); }
CMouseEventResult CCursorImage::onMouseExited(CPoint&, const CButtonState&) { return showDefault(*this); }

// ---- CPassWordTextEdit

std::string CPassWordTextEdit::bulletText(const std::string& text) {
  std::string out;
  int bullets = 0;
  for (unsigned char c : text) {
    // In UTF-8 these bytes have the form 10xxxxxx, so a two-byte letter such as C3 A9 yields one
    // bullet.
    if ((c & 0xC0) == 0x80) continue;  // continuation bytes belong to the bullet before
    if (bullets == 85) break;          // the result stays within 256 bytes
    // A bullet takes three bytes, so 85 of them make 255 and leave one for a terminator.
    out += "\xE2\x80\xA2";
    ++bullets;
  }
  return out;
}

// ---- BrimTextLabel

BrimTextLabel::BrimTextLabel(CCoord anchorX, const CRect& size, const char* text, CBitmap* tileSource, int32_t style,
                             bool centred)
    : CTextLabel(size, text, nullptr, style), anchorX_(anchorX), centred_(centred) {
  setCounted(tileSource_, tileSource);
  setBackColor(CColor{255, 255, 187, 255});
  setFontColor(kBlackCColor);
  setHoriAlign(kCenterText);
  // An empty mouse area lets pointer events go to the views underneath.
  setMouseableArea(CRect());
}

BrimTextLabel::~BrimTextLabel() { setCounted(tileSource_, static_cast<CBitmap*>(nullptr)); }

void BrimTextLabel::draw(CDrawContext* context) {
  // Runs until a fit succeeds. Text changed later through plain setText keeps the old width;
  // setTextAndFit measures again.
  if (!fitted_) fitToText();
  CTextLabel::draw(context);
}

void BrimTextLabel::setTextAndFit(const char* text) {
  setText(text);
  fitToText();
}

void BrimTextLabel::fitToText() {
  if (text_.empty()) return;
  CViewContainer* parent = getParentView();
  if (!parent) {
    // Without a parent there is no width to clamp against, so the next draw tries again.
    fitted_ = false;
    return;
  }
  COffscreenContext measure(10, 10);
  measure.setFont(font_, 0, txtFace_);
  const CCoord w = measure.getStringWidth(text_.c_str());
  const CCoord W = w + 10;
  // A width up to 20 pixels too large is kept, along with its position, to avoid resizing on small
  // changes: text 50 wide needs 60, and 60 to 80 stay.
  const bool refit = size.width() < W || size.width() > W + 20;
  if (refit) {
    // The old, wider area must be repainted before the label shrinks, or its ends would remain on
    // screen.
    if (W < size.width()) invalid();
    CCoord x = anchorX_;
    if (centred_) x -= W / 2;
    // Keeps the label within the parent: anchored at 170 and 60 wide in a parent of 200, it moves
    // left to 140.
    if (x < 0)
      x = 0;
    else if (parent->getWidth() < w + x + 10)
      x = parent->getWidth() - W;
    CRect r(x, size.top, x + W, size.bottom);
    setViewSize(r, true);
  }
  if (tileSource_ && refit) {
    const CCoord sw = tileSource_->getWidth(), sh = tileSource_->getHeight();
    const CCoord lw = size.width(), lh = size.height();
    COffscreenContext tiles(lw, lh);
    CCoord x = 0;
    // The tile's outer 8 pixels serve as end caps and the part between them repeats. A 40 wide
    // tile on a 100 wide label gives 0 to 32, then 24 wide middles to 56 and 80, then the tile's
    // last 20 pixels.
    const CCoord first = sw > lw ? lw - 8 : sw - 8;
    if (first > 0) {
      tileSource_->draw(&tiles, CRect(0, 0, first, sh), CPoint(0, 0));
      x = first;
    }
    const CCoord middle = sw - 16;
    // A tile of 16 pixels or less has no middle, and without the first test the loop would not
    // end.
    while (middle > 0 && lw - x > sw - 8) {
      tileSource_->draw(&tiles, CRect(x, 0, x + middle, sh), CPoint(8, 0));
      x += middle;
    }
    const CCoord rest = lw - x;
    if (rest > 0) tileSource_->draw(&tiles, CRect(x, 0, lw, sh), CPoint(sw - rest, 0));
    CBitmap* made = tiles.makeBitmap();
    setBackground(made);
    // Drops the reference from makeBitmap; the one held as background remains.
    made->forget();
    (void)lh;
  }
  fitted_ = true;
}

void drawFittingText(CDrawContext* context, const char* text, const CRect& rect, CHoriTxtAlign align, CFontDesc* font,
                     CFontDesc* smallerFont, const CColor& color) {
  context->setFont(font, font ? font->getSize() : 0, font ? font->getStyle() : -1);
  // The width is measured with the font set just above, so that call must come first. Text too
  // wide even for the smaller font is drawn all the same.
  if (smallerFont && context->getStringWidth(text) > rect.width()) {
    context->setFont(smallerFont, smallerFont->getSize(), smallerFont->getStyle());
    context->setDrawMode(kAntialias);
  }
  context->setFontColor(color);
  context->drawString(text, rect, false, align);
  // The mode is set to copy rather than restored, so a caller that needs another must set it
  // again.
  context->setDrawMode(kCopyMode);
}

BrimTextLabel* createTooltipLabel(CFrame& frame, const char* text, const CPoint& where) {
  const CCoord frameHeight = frame.getHeight();
  // The 20 pixel gap and 16 pixel height need 36 below the pointer. In a frame 300 high, y = 270
  // would end at 306, so top becomes 254; a negative top centres the label at 142.
  CCoord top = where.y + 20;
  if (top < 0)
    top = (frameHeight - 16) / 2;
  else if (frameHeight < where.y + 36)
    top = where.y - 16;
  std::string trimmed = text ? text : "";
  const size_t first = trimmed.find_first_not_of(' ');
  // An all-blank text has to be caught here, since substr throws when started at npos.
  trimmed = first == std::string::npos ? std::string() : trimmed.substr(first, trimmed.find_last_not_of(' ') - first + 1);
  // The frame-wide rect is provisional: the first draw inside a parent fits it, starting from the
  // pointer's x. The caller must add the label to a container.
  auto* label = new BrimTextLabel(where.x, CRect(0, top, frame.getWidth(), top + 16), trimmed.c_str(),
                                  frame.getTooltipTile(), 0, false);
  label->setBackColor(frame.getTooltipBackColor());
  label->setFontColor(frame.getTooltipTextColor());
  label->setFrameColor(frame.getTooltipTextColor());
  return label;
}

}  // namespace VSTGUI
