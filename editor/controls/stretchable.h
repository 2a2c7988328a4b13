#pragma once
// Bitmaps drawn into rectangles of any size without scaling: corners and borders once,
// middle parts repeated (tiled) with the last tile cut. A stretchable control drawn that
// way (nine parts, or a start image, a fill tile and an end image) that hands its mouse
// events to a handler, its captioned variant, a nine-part bitmap holding several frames,
// plain tiling, and a cache of bitmaps by resource id and file name.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vstgui/control.h"

namespace VSTGUI {

struct Insets {
  CCoord left = 0, top = 0, right = 0, bottom = 0;
};

// One copy of a bitmap part: where it goes and where in the bitmap it comes from.
struct BitmapPiece {
  CRect dest;
  CPoint source;
  bool operator==(const BitmapPiece& o) const { return dest == o.dest && source == o.source; }
};

// The pieces of a nine-part drawing of a w by h bitmap into `rect`. Borders that do not
// fit shrink (keeping `rightMargin` free across) and take the inner part of the source
// border.
std::vector<BitmapPiece> nineSlicePieces(CCoord w, CCoord h, const CRect& rect, Insets insets, CCoord rightMargin = 0);
void drawNineSliceTiled(CBitmap* bitmap, CDrawContext* context, const CRect& rect, const Insets& insets);
// The whole bitmap repeated row by row over the rect, tiles cut at its right and bottom.
std::vector<BitmapPiece> tiledPieces(CCoord w, CCoord h, const CRect& rect);
void drawTiled(CBitmap* bitmap, CDrawContext* context, const CRect& rect, uint8_t alpha);
// Draws the pieces that meet the context's clip, alpha-blended below 255.
void drawPieces(CBitmap* bitmap, CDrawContext* context, const std::vector<BitmapPiece>& pieces, uint8_t alpha,
                bool blend);

class StretchableRectHandler {
 public:
  virtual ~StretchableRectHandler() = default;
  virtual void hoverChanged(bool hovering) = 0;
  virtual CMouseEventResult mouseDown(CButtonState buttons, const CRect& rect, const CPoint& where) = 0;
  virtual void mouseUp(CButtonState buttons, const CRect& rect, const CPoint& where) = 0;
  virtual void mouseMoved(const CPoint& where, const CRect& rect) = 0;
};

class StretchableRect : public CControl {
 public:
  // Three-piece mode is on when both `fill` and `end` are given.
  StretchableRect(const CRect& size, CBitmap* bitmap, CBitmap* fill = nullptr, CBitmap* end = nullptr,
                  CBitmap* overlay = nullptr);
  StretchableRect(const StretchableRect& other);
  ~StretchableRect() override;
  StretchableRect* newCopy() const override { return new StretchableRect(*this); }
  virtual void setShowOverlay(bool state);
  void setBitmaps(CBitmap* bitmap, CBitmap* fill, CBitmap* end, CBitmap* overlay);
  void setHandler(StretchableRectHandler* handler) { handler_ = handler; }
  void setBorders(const Insets& borders) { borders_ = borders; }
  void setRightMargin(CCoord margin) { rightMargin_ = margin; }
  void setAlpha(float alpha) { alpha_ = alpha; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;

  // The pieces of the three-piece drawing: start image, fill tiles, end image, overlay.
  struct ThreePiece {
    std::vector<BitmapPiece> start, fill, end, overlay;
  };
  ThreePiece threePieces() const;

 private:
  bool threePieceMode() const { return fill_ && end_; }
  CBitmap* bitmap_ = nullptr;
  CBitmap* fill_ = nullptr;
  CBitmap* end_ = nullptr;
  CBitmap* overlay_ = nullptr;
  StretchableRectHandler* handler_ = nullptr;
  bool showOverlay_ = false;
  Insets borders_{5, 5, 5, 5};
  CCoord rightMargin_ = 0;
  float alpha_ = 1.0f;
};

class StretchableRectWithText : public StretchableRect {
 public:
  StretchableRectWithText(const CRect& size, CBitmap* bitmap, CCoord anchorX, bool centred);
  ~StretchableRectWithText() override;
  void draw(CDrawContext* context) override;
  void setTextAndFit(const char* text);
  const std::string& getCaption() const { return caption_; }

 private:
  std::string caption_;
  CFontDesc* font_;
  CColor color_{0, 0, 0, 255};
  CHoriTxtAlign align_ = kCenterText;
  CCoord anchorX_;
  bool centred_;
};

// A nine-part bitmap of `frameCount` frames stacked vertically; drawing takes the frame
// that starts at the offset's y.
class CNinePartTiledBitmapV2 : public CBitmap {
 public:
  CNinePartTiledBitmapV2(const CResourceDescription& desc, const Insets& parts, int32_t frameCount);
  // A blank (transparent) one of the given size, to be painted by the caller.
  CNinePartTiledBitmapV2(CCoord width, CCoord height, const Insets& parts, int32_t frameCount);
  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
  void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
  void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, uint8_t alpha);
  std::vector<BitmapPiece> piecesFor(const CRect& rect, const CPoint& offset) const;
  CCoord getFrameHeight() const { return frameHeight_; }
  static const char* typeName() { return "CNinePartTiledBitmap"; }

 private:
  Insets parts_;
  CCoord frameHeight_;
};

// Bitmaps by resource id and by file name, each kept once.
class BitmapCache {
 public:
  BitmapCache();
  ~BitmapCache();
  BitmapCache(const BitmapCache&) = delete;
  BitmapCache& operator=(const BitmapCache&) = delete;
  CBitmap* getBitmap(int32_t id);
  CBitmap* getBitmap(const char* fileName);
  void releaseBitmap(CBitmap* bitmap);
  size_t size() const { return ids_.count + names_.count; }
  size_t bucketCount() const { return ids_.chains.size(); }
  static uint32_t nameHash(const char* name);

 private:
  template <class Key>
  struct Table {
    struct Entry {
      Key key;
      CBitmap* bitmap;
    };
    std::vector<std::vector<Entry>> chains;
    size_t count = 0;
  };
  template <class Key, class Hash>
  static CBitmap* find(Table<Key>& table, const Key& key, Hash hash);
  template <class Key, class Hash>
  static void insert(Table<Key>& table, const Key& key, CBitmap* bitmap, Hash hash);
  template <class Key>
  static bool erase(Table<Key>& table, CBitmap* bitmap);
  Table<int32_t> ids_;
  Table<std::string> names_;
};

}  // namespace VSTGUI
