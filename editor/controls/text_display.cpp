/*
 * Wraps a text into a column of labels inside a scrolling view, and cuts scroll bar pictures into
 * pieces that fill a track or thumb of another length. A new text, indent or width just raises
 * needsLayout_; the next draw, or a getter that depends on the lines, then runs layout. Layout
 * fills wrapped_ and lines_ in step, so entry i of one belongs to label i of the other, and
 * settles whether the view grows, scrolls or ends in dots. Labels are reused between layouts, with
 * the surplus hidden. The drawer is independent of this: its drawing calls get their pieces from
 * tile and copy them one by one.
 */
#include "editor/controls/text_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VSTGUI {

namespace {
// Limits how much text is measured or put on a line at once. Break positions stay one below it, at
// 254 or less.
constexpr int32_t kMaxPiece = 255;
bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isBreak(char c) { return c == '\0' || isSpace(c); }
// Zero is outside the range, so a backward search ends there, and a forward search that starts at
// 0 does not move at all. The layout has to handle that result itself.
bool inRange(int32_t p) { return p > 0 && p < kMaxPiece; }

// At most 255 characters, a trailing blank cut.
std::string piece(const char* text, int32_t count) {
  // The caller must make sure that count characters exist, since the copy does not stop at a
  // terminator.
  std::string s(text, static_cast<size_t>(std::min(count, kMaxPiece)));
  if (!s.empty() && isSpace(s.back())) s.pop_back();
  return s;
}
}  // namespace

// Skips blanks and then one word in the given direction and returns where that word ends. Going
// backward, 0 means there is no earlier break. Line feeds and carriage returns count as blanks
// here, so a result can lie beyond one.
int32_t CTextDisplay::breakPos(const char* text, int32_t p, int32_t direction) {
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  p = std::clamp(p, 0, length);
  // On the terminator the loops below would not start, so a backward search first steps onto the
  // last character.
  if (text[p] == '\0' && direction < 0 && p > 0) --p;
  while (inRange(p) && p < length && isSpace(text[p])) p += direction;
  while (inRange(p) && p < length && !isBreak(text[p])) p += direction;
  // The search has stopped on the blank before the word. Dropping the whole run of blanks gives
  // the end of the word before: in "one two  three", 9 goes to 8 and then to 7.
  if (direction < 0)
    while (p > 0 && isSpace(text[p - 1])) --p;
  return std::clamp(p, 0, std::min(length, kMaxPiece - 1));
}

CTextDisplay::CTextDisplay(const CRect& size, CViewContainer* parent, const LabelStyle& lineStyle, CCoord lineSpacing,
                           CCoord lineHeight, CCoord scrollbarWidth, CCoord gap, CBitmap* background)
    : CResizableScrollView(size, CRect(0, 0, size.width(), size.height()), parent ? parent->getFrame() : nullptr,
                           kVerticalScrollbar | kDontDrawFrame, scrollbarWidth, background),
      lineStyle_(lineStyle),
      lineSpacing_(lineSpacing),
      lineHeight_(std::max<CCoord>(1, lineHeight)),
      lineStep_(lineSpacing),
      textScrollbarWidth_(scrollbarWidth),
      gap_(gap),
      visibleLines_(size.height() / std::max<CCoord>(1, lineHeight)) {
  if (!background) setTransparency(true);
  setScrollStep(lineStep_);
  // The bar stays hidden until a layout finds more lines than fit.
  getVerticalScrollbar()->setVisible(false);
  // At least one label must exist even in a view lower than a line, because the layout takes its
  // font from lines_[0].
  for (int32_t i = 0; i < std::max(1, visibleLines_); ++i) addLine();
}

void CTextDisplay::addLine() {
  auto* line = new Label(CRect(0, 0, size.width(), lineHeight_), "", kLeftText);
  applyLabelStyle(lineStyle_, line);
  // Read before the label is appended, so it is the label's own position and picks the right
  // indent.
  const int32_t index = static_cast<int32_t>(lines_.size());
  line->setLeftInset(index < indentCount_ ? indent_ : 0);
  lines_.push_back(line);
  addView(line);
}

void CTextDisplay::setText(const char* text) {
  // A null text is treated as empty. Wrapping waits because it needs a drawing context to measure
  // with.
  text_ = text ? text : "";
  needsLayout_ = true;
  invalid();
}

void CTextDisplay::draw(CDrawContext* context) { drawRect(context, size); }

void CTextDisplay::drawRect(CDrawContext* context, const CRect& updateRect) {
  // Must come before the base class draws, since it sets the labels' texts, places and visibility.
  // It returns at once when nothing has changed.
  layout(context, false);
  CResizableScrollView::drawRect(context, updateRect);
}

void CTextDisplay::setViewSize(const CRect& rect, bool inval) {
  // The old size has to be saved first, because the base call replaces it and the comparisons
  // below would find no change.
  const CCoord oldW = size.width(), oldH = size.height();
  CResizableScrollView::setViewSize(rect, inval);
  if (rect.width() != oldW) {
    needsLayout_ = true;
    for (Label* line : lines_) {
      CRect r = line->getViewSize();
      r.setWidth(rect.width());
      line->setViewSize(r, false);
      line->setMouseableArea(r);
    }
  }
  // Without a scroll bar the labels limit how much text is shown, so a taller view needs more of
  // them and moves the place of the dots.
  if (textScrollbarWidth_ == 0 && rect.height() != oldH) {
    visibleLines_ = rect.height() / lineHeight_;
    while (static_cast<int32_t>(lines_.size()) < visibleLines_) addLine();
    needsLayout_ = true;
  }
}

void CTextDisplay::growToText() {
  COffscreenContext context(1, 1);
  // Invalidated before and after the layout, so that both the old and the new area are redrawn.
  // The tiny offscreen context serves for measuring alone.
  invalid();
  needsLayout_ = true;
  layout(&context, true);
  invalid();
}

int32_t CTextDisplay::getUsedLineCount() {
  if (needsLayout_) {
    COffscreenContext context(1, 1);
    layout(&context, false);
  }
  int32_t used = 0;
  // Labels beyond the wrapped lines may still hold old text, so both the visibility and the
  // wrapped count are checked.
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i]->isVisible() && i < wrapped_.size()) used = static_cast<int32_t>(i) + 1;
  return used;
}

CCoord CTextDisplay::getLineWidth(int32_t index) {
  COffscreenContext context(1, 1);
  if (needsLayout_) layout(&context, false);
  if (index < 0 || index >= static_cast<int32_t>(wrapped_.size()) || !lines_[static_cast<size_t>(index)]->isVisible())
    return 0;
  Label* line = lines_[static_cast<size_t>(index)];
  // A layout may not have run on this context, so the font is set again. The width includes any
  // dots, and the indent is added separately.
  context.setFont(line->getFont(), 0, line->getTxtFace());
  return context.getStringWidth(wrapped_[static_cast<size_t>(index)].c_str()) + (index < indentCount_ ? indent_ : 0);
}

void CTextDisplay::setLineStyle(const LabelStyle& style) {
  // Kept for the labels that addLine creates later.
  lineStyle_ = style;
  for (Label* line : lines_) {
    applyLabelStyle(style, line);
    line->setDirty();
  }
}

void CTextDisplay::setIndent(int32_t count, CCoord pixels) {
  indent_ = pixels;
  indentCount_ = count;
  for (size_t i = 0; i < lines_.size(); ++i) {
    lines_[i]->setLeftInset(static_cast<int32_t>(i) < count ? pixels : 0);
    lines_[i]->setDirty();
  }
  needsLayout_ = true;
}

// Measures with the font already set on the context and, for six characters or more, updates the
// running average width that gives layout its first guess. With 10 characters at an average of 6,
// another 10 that are 80 wide give (60 + 80) / 20 = 7.
CCoord CTextDisplay::measure(CDrawContext* context, const char* text, int32_t count) {
  const std::string s = piece(text, count);
  const CCoord w = context->getStringWidth(s.c_str());
  if (count >= 6) {
    const int32_t total = measuredChars_ + count;
    avgCharWidth_ = (static_cast<float>(measuredChars_) * avgCharWidth_ + static_cast<float>(w)) / static_cast<float>(total);
    measuredChars_ = total;
  }
  return w;
}

// Wraps the text, then sizes the container and places the labels. With grow the view takes the
// height of the text; otherwise overflow brings up the scroll bar if there is one, or dots if not.
void CTextDisplay::layout(CDrawContext* context, bool grow) {
  if (!needsLayout_) return;
  needsLayout_ = false;
  const CDrawMode savedMode = context->getDrawMode();
  context->setDrawMode(antialias_ ? kAntialias : kCopyMode);
  context->setFont(lines_[0]->getFont(), 0, lines_[0]->getTxtFace());
  CCoord width = size.width();
  bool reduced = false;
  int32_t n = 0;
  // Runs once, or a second time with a narrower width when the scroll bar turns out to be needed.
  for (;;) {
    wrapped_.clear();
    size_t pos = 0;
    int32_t i = 0;
    while (pos < text_.size() && i < static_cast<int32_t>(lines_.size())) {
      while (pos < text_.size() && (text_[pos] == ' ' || text_[pos] == '\t')) ++pos;  // no blank opens a line
      if (pos >= text_.size()) break;
      const char* rest = text_.c_str() + pos;
      const int32_t remaining = static_cast<int32_t>(text_.size() - pos);
      const CCoord lineWidth = width - (i < indentCount_ ? indent_ : 0);
      // Estimates how many characters fit: a line of 300 at an average of 6 starts at 50. The
      // search then moves to the end of a word and adjusts from there.
      int32_t h = static_cast<int32_t>(std::floor(static_cast<float>(lineWidth) / avgCharWidth_ + 0.5f));
      h = std::min({h, remaining, kMaxPiece});
      int32_t p = breakPos(rest, h, +1);
      // An estimate of 0 gives no break, so start with as much as allowed and walk back. This
      // keeps p at 1 or more, without which the outer loop would not advance.
      if (p == 0) p = std::min(remaining, kMaxPiece - 1);
      // Longest piece ending at a break that fits, stepping from the estimate.
      CCoord w = measure(context, rest, p);
      if (w > lineWidth) {
        for (;;) {
          const int32_t q = breakPos(rest, p, -1);
          if (q == p || q == 0) break;  // one word longer than the line: keep it whole
          p = q;
          if (measure(context, rest, p) <= lineWidth) break;
        }
      } else {
        bool first = true;
        for (;;) {
          // A line with 4 pixels or less to spare counts as full, but one further word is tried
          // before this test applies.
          if (!first && lineWidth - w <= 4) break;
          first = false;
          const int32_t q = breakPos(rest, p, +1);
          if (q == p || q == 0 || q > remaining) break;
          const CCoord wq = measure(context, rest, q);
          if (wq > lineWidth) break;
          p = q;
          w = wq;
        }
      }
      // A line feed or carriage return ends the piece (a CR LF or LF CR pair is one break).
      int32_t length = p, consumed = p;
      // The break search ran across line ends as if they were blanks, so the piece is cut at the
      // first one. In "one\r\ntwo" the length is 3 and 5 characters are consumed. Two equal
      // characters are two breaks, which keeps an empty line between them.
      for (int32_t k = 0; k < p; ++k) {
        if (rest[k] == '\n' || rest[k] == '\r') {
          length = k;
          consumed = k + 1;
          if ((rest[k + 1] == '\n' || rest[k + 1] == '\r') && rest[k + 1] != rest[k]) ++consumed;
          break;
        }
      }
      std::string line = piece(rest, length);
      bool more = pos + static_cast<size_t>(consumed) < text_.size();
      if (more) {
        // Trailing spaces and tabs do not count as more text, so they cause neither an extra label
        // nor dots.
        size_t after = pos + static_cast<size_t>(consumed);
        while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
        more = after < text_.size();
      }
      if (more && i == static_cast<int32_t>(lines_.size()) - 1) {
        if (textScrollbarWidth_ > 0 || grow) {
          // The loop tests the size of lines_ on each round, so the new label is used for the next
          // piece.
          addLine();
        } else {
          // Removes the last word to make room for the dots: "ee ff" is cut at 2 and becomes
          // "ee...". Cutting at 252 or less keeps the dots within 255 characters, and a lone word
          // is kept.
          int32_t cut = breakPos(line.c_str(), static_cast<int32_t>(line.size()), -1);
          while (cut > 252) cut = breakPos(line.c_str(), cut - 1, -1);
          if (cut == 0) cut = static_cast<int32_t>(line.size());
          line = line.substr(0, static_cast<size_t>(cut)) + "...";
          // Counting the rest as consumed ends the wrapping here.
          consumed = remaining;
        }
      }
      wrapped_.push_back(line);
      lines_[static_cast<size_t>(i)]->setText(line.c_str());
      // An earlier, shorter text may have hidden this label.
      lines_[static_cast<size_t>(i)]->setVisible(true);
      ++i;
      pos += static_cast<size_t>(consumed);
    }
    n = i;
    // Too many lines for the view: make room for the bar and wrap again, for example 300 - (1 + 1
    // + 8) = 290. The reduced flag prevents a third pass.
    if (textScrollbarWidth_ > 0 && n > visibleLines_ && !grow && !reduced) {
      width -= gap_ + 1 + textScrollbarWidth_;
      reduced = true;
      continue;
    }
    break;
  }
  getVerticalScrollbar()->setValue(0.0f);
  const CCoord w = size.width();
  if (grow) {
    lineStep_ = lineSpacing_;
    const CCoord height = n * lineSpacing_;
    // The base class version is called on purpose: the override in this class would mark the
    // layout as stale again while it is running.
    CResizableScrollView::setViewSize(CRect(size.left, size.top, size.right, size.top + height), true);
    setMouseableArea(size);
    visibleLines_ = height / lineHeight_;
    while (static_cast<int32_t>(lines_.size()) < visibleLines_) addLine();
    scrollbarShown_ = 0;
    setContainerSize(CRect(0, 0, w, height));
  } else if (n <= visibleLines_) {
    scrollbarShown_ = 0;
    setContainerSize(CRect(0, 0, w, size.height()));
    lineStep_ = lineSpacing_;
  } else {
    scrollbarShown_ = textScrollbarWidth_;
    const CCoord height = n * lineHeight_;
    setContainerSize(CRect(0, 0, w, height));
    // The step must not exceed the height of a line here, or the last labels would fall outside
    // the container: with a spacing of 12 and a height of 10, five lines step by 10 and end at 50.
    lineStep_ = std::min(lineSpacing_, height / std::max(1, n));
  }
  getVerticalScrollbar()->setVisible(scrollbarShown_ > 0);
  setScrollStep(lineStep_);
  const CPoint offset = getScrollOffset();
  for (size_t i = 0; i < lines_.size(); ++i) {
    Label* line = lines_[i];
    if (static_cast<int32_t>(i) < n) {
      // Labels are placed in scrolled coordinates, so the current offset is subtracted from both
      // corners.
      const CRect r(0 - offset.x, static_cast<CCoord>(i) * lineStep_ - offset.y, w, static_cast<CCoord>(i) * lineStep_ + lineHeight_ - offset.y);
      line->setViewSize(r, false);
      line->setMouseableArea(r);
    } else {
      // Spare labels are hidden rather than removed, ready for a longer text.
      line->setVisible(false);
    }
  }
  context->setDrawMode(savedMode);
}

// ---- scroll bar drawer

LSScrollbarDrawer::LSScrollbarDrawer(const CResourceDescription& background, const CResourceDescription& thumb,
                                     CCoord backgroundCap, CCoord thumbCap, CCoord thumbCentre)
    : background_(new CBitmap(background)),
      thumb_(new CBitmap(thumb)),
      backgroundCap_(backgroundCap),
      thumbCap_(thumbCap),
      thumbCentre_(thumbCentre) {}

// Shares the caller's bitmaps and holds its own reference to each, which the destructor gives
// back. The caller may drop its references afterwards.
LSScrollbarDrawer::LSScrollbarDrawer(CBitmap* background, CBitmap* thumb, CCoord backgroundCap, CCoord thumbCap,
                                     CCoord thumbCentre)
    : backgroundCap_(backgroundCap), thumbCap_(thumbCap), thumbCentre_(thumbCentre) {
  setCounted(background_, background);
  setCounted(thumb_, thumb);
}

LSScrollbarDrawer::~LSScrollbarDrawer() {
  if (background_) background_->forget();
  if (thumb_) thumb_->forget();
}

// Works along one axis, so it serves both directions. Each piece holds its position, its length
// and its start in the picture.
std::vector<LSScrollbarDrawer::Piece> LSScrollbarDrawer::tile(CCoord length, CCoord extent, CCoord cap, CCoord centre) {
  std::vector<Piece> pieces;
  // The caps and the centre must leave something to repeat. Otherwise the tile length could be 0
  // and the filling loop would never end.
  if (extent <= 0 || length <= 0 || 2 * cap + centre >= extent) return pieces;
  auto fill = [&](CCoord from, CCoord to, CCoord topLimit, bool withTop, bool withBottom) {
    CCoord pos = from;
    if (withTop) {
      // The top part gives way so that the bottom cap still fits: a length of 12 with a cap of 4
      // leaves it 8.
      const CCoord top = std::min(topLimit, to - pos - (withBottom ? cap : 0));
      if (top > 0) pieces.push_back({pos, top, 0});
      pos += std::max<CCoord>(0, top);
    }
    const CCoord tileLength = extent - 2 * cap;
    // Stops once what is left fits into the picture below its top cap. For 50 from a picture of 20
    // with caps of 4, 34 and 22 are left before the two tiles and 10 after them.
    while (to - pos > (withBottom ? extent - cap : 0) && (withBottom || pos < to)) {
      const CCoord l = withBottom ? tileLength : std::min(tileLength, to - pos);
      pieces.push_back({pos, l, cap});
      pos += l;
    }
    // Taken from the end of the picture, so the bottom cap comes out whole whatever length is
    // left.
    if (withBottom && to > pos) pieces.push_back({pos, to - pos, extent - (to - pos)});
  };
  if (centre <= 0 || length < 2 * cap + centre) {
    fill(0, length, extent > length ? length - cap : extent - cap, true, true);
    return pieces;
  }
  const CCoord sourceCentre = (extent - centre) / 2;
  const CCoord at = length / 2 - centre / 2;
  // Above the centre piece: the top part, then tiles up to it.
  CCoord pos = 0;
  const CCoord top = std::min(sourceCentre, at);
  pieces.push_back({0, top, 0});
  pos = top;
  while (pos < at) {
    const CCoord l = std::min(sourceCentre - cap, at - pos);
    // Rounding can leave no rows between the cap and the centre: an extent of 21, cap 8 and centre
    // 4 give 8 - 8 = 0. Without this exit the loop would not end.
    if (l <= 0) break;
    pieces.push_back({pos, l, cap});
    pos += l;
  }
  pieces.push_back({at, centre, sourceCentre});
  // Below it: tiles from the row after the centre piece, then the bottom part.
  const CCoord below = sourceCentre + centre;
  // Cut to the space under the centre piece when the bar is short; the piece is then read from the
  // picture's end.
  const CCoord bottom = std::min(extent - below, length - (at + centre));
  pos = at + centre;
  while (length - bottom - pos > 0) {
    const CCoord l = std::min(extent - cap - below, length - bottom - pos);
    if (l <= 0) break;
    pieces.push_back({pos, l, below});
    pos += l;
  }
  if (bottom > 0) pieces.push_back({length - bottom, bottom, extent - bottom});
  return pieces;
}

void LSScrollbarDrawer::drawTiledVertical(CDrawContext* context, const CRect& rect, CBitmap* bitmap, CCoord cap,
                                          CCoord centre) {
  if (!bitmap) return;
  for (const Piece& p : tile(rect.height(), bitmap->getHeight(), cap, centre))
    bitmap->draw(context, CRect(rect.left, rect.top + p.at, rect.left + bitmap->getWidth(), rect.top + p.at + p.length),
                 CPoint(0, p.source));
}

void LSScrollbarDrawer::drawTiledHorizontal(CDrawContext* context, const CRect& rect, CBitmap* bitmap, CCoord cap,
                                            CCoord centre) {
  if (!bitmap) return;
  for (const Piece& p : tile(rect.width(), bitmap->getWidth(), cap, centre))
    bitmap->draw(context, CRect(rect.left + p.at, rect.top, rect.left + p.at + p.length, rect.top + bitmap->getHeight()),
                 CPoint(p.source, 0));
}

void DropBoxScrollDrawer::drawTiledHorizontal(CDrawContext* context, const CRect& rect, CBitmap* bitmap, CCoord cap,
                                              CCoord centre) {
  CRect trimmed = rect;
  // The right edge never passes the left one, so a narrow bar gets a width of 0, for which tile
  // returns no pieces.
  trimmed.right = std::max(trimmed.left, trimmed.right - rightTrim_);
  LSScrollbarDrawer::drawTiledHorizontal(context, trimmed, bitmap, cap, centre);
}

void LSScrollbarDrawer::drawScrollbarBackground(CDrawContext* context, const CRect& size, int32_t direction,
                                                CScrollbar*) {
  if (direction == CScrollbar::kVertical)
    drawTiledVertical(context, size, background_, backgroundCap_, 0);
  else
    drawTiledHorizontal(context, size, background_, backgroundCap_, 0);
}

void LSScrollbarDrawer::drawScrollbarScroller(CDrawContext* context, const CRect& size, int32_t direction, CScrollbar*) {
  if (!thumb_) return;
  CRect r = size;
  if (direction == CScrollbar::kVertical) {
    // A thumb of another width is centred: 8 in a bar of 12 moves right by 2, plus thumbOffset_.
    // With equal widths the offset is not applied.
    if (thumb_->getWidth() != r.width()) r.offset((r.width() - thumb_->getWidth()) / 2 + thumbOffset_, 0);
    drawTiledVertical(context, r, thumb_, thumbCap_, thumbCentre_);
  } else {
    if (thumb_->getHeight() != r.height()) r.offset(0, (r.height() - thumb_->getHeight()) / 2 + thumbOffset_);
    drawTiledHorizontal(context, r, thumb_, thumbCap_, thumbCentre_);
  }
}

}  // namespace VSTGUI
