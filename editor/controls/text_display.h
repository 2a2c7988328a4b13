#pragma once
// A longer text word-wrapped into a column of labels inside a resizable scroll view: the
// last visible line ends in "..." (no scroll bar), or a vertical scroll bar appears, or
// the view grows to the text. LSScrollbarDrawer draws scroll bars from pictures with
// fixed end caps and tiled middles.

#include <string>
#include <vector>

#include "editor/controls/label.h"
#include "editor/controls/resizable_scroll_view.h"

namespace VSTGUI {

class CTextDisplay : public CResizableScrollView {
 public:
  CTextDisplay(const CRect& size, CViewContainer* parent, const LabelStyle& lineStyle, CCoord lineSpacing,
               CCoord lineHeight, CCoord scrollbarWidth, CCoord gap, CBitmap* background = nullptr);

  void setText(const char* text);
  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  void growToText();
  int32_t getUsedLineCount();
  CCoord getLineWidth(int32_t index);
  void setLineStyle(const LabelStyle& style);
  void setIndent(int32_t count, CCoord pixels);

  const std::vector<std::string>& getWrappedLines() { return wrapped_; }
  CCoord getScrollbarShown() const { return scrollbarShown_; }
  CCoord getLineStep() const { return lineStep_; }
  Label* getLine(int32_t index) const { return lines_[static_cast<size_t>(index)]; }
  int32_t getLineCount() const { return static_cast<int32_t>(lines_.size()); }

  // The end of a word next to p in direction +1 or -1 (positions 0 < p < 255).
  static int32_t breakPos(const char* text, int32_t p, int32_t direction);

 private:
  void layout(CDrawContext* context, bool grow);
  void addLine();
  CCoord measure(CDrawContext* context, const char* text, int32_t count);

  bool antialias_ = false;
  LabelStyle lineStyle_;
  CCoord lineSpacing_, lineHeight_, lineStep_, textScrollbarWidth_, gap_;
  int32_t visibleLines_;
  bool needsLayout_ = false;
  std::vector<Label*> lines_;
  std::string text_;
  std::vector<std::string> wrapped_;
  CCoord indent_ = 0;
  int32_t indentCount_ = 0;
  float avgCharWidth_ = 5.5f;
  int32_t measuredChars_ = 0;
  CCoord scrollbarShown_ = 0;
};

class LSScrollbarDrawer : public IScrollbarDrawer {
 public:
  LSScrollbarDrawer(const CResourceDescription& background, const CResourceDescription& thumb, CCoord backgroundCap,
                    CCoord thumbCap, CCoord thumbCentre);
  LSScrollbarDrawer(CBitmap* background, CBitmap* thumb, CCoord backgroundCap, CCoord thumbCap, CCoord thumbCentre);
  ~LSScrollbarDrawer() override;

  void drawScrollbarBackground(CDrawContext* context, const CRect& size, int32_t direction, CScrollbar* bar) override;
  void drawScrollbarScroller(CDrawContext* context, const CRect& size, int32_t direction, CScrollbar* bar) override;
  virtual void drawTiledHorizontal(CDrawContext* context, const CRect& rect, CBitmap* bitmap, CCoord cap, CCoord centre);
  virtual void drawTiledVertical(CDrawContext* context, const CRect& rect, CBitmap* bitmap, CCoord cap, CCoord centre);
  void setThumbOffset(CCoord offset) { thumbOffset_ = offset; }

  // One copy of a tiled run: `length` pixels at `at` along the rect from `source` in the
  // picture.
  struct Piece {
    CCoord at, length, source;
    bool operator==(const Piece& o) const { return at == o.at && length == o.length && source == o.source; }
  };
  // The copies that fill `length` pixels from a picture `extent` long with caps and an
  // optional centre piece.
  static std::vector<Piece> tile(CCoord length, CCoord extent, CCoord cap, CCoord centre);

 private:
  CBitmap* background_ = nullptr;
  CBitmap* thumb_ = nullptr;
  CCoord backgroundCap_, thumbCap_, thumbCentre_;
  CCoord thumbOffset_ = 0;
};

// A scroll-bar drawer without background that trims `rightTrim` pixels from the right of
// every run it tiles horizontally (caps 4 and 8, no centre piece).
class DropBoxScrollDrawer : public LSScrollbarDrawer {
 public:
  DropBoxScrollDrawer(const CResourceDescription& background, const CResourceDescription& thumb, CCoord rightTrim)
      : LSScrollbarDrawer(background, thumb, 4, 8, 0), rightTrim_(rightTrim) {}
  DropBoxScrollDrawer(CBitmap* background, CBitmap* thumb, CCoord rightTrim)
      : LSScrollbarDrawer(background, thumb, 4, 8, 0), rightTrim_(rightTrim) {}
  void drawScrollbarBackground(CDrawContext*, const CRect&, int32_t, CScrollbar*) override {}
  void drawTiledHorizontal(CDrawContext* context, const CRect& rect, CBitmap* bitmap, CCoord cap, CCoord centre) override;

 private:
  CCoord rightTrim_;
};

}  // namespace VSTGUI
