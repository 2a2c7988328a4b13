/*
 * Fills rectangles of varying size from fixed bitmaps, and caches bitmaps by resource id or file
 * name. Free functions turn a size into a list of pieces, each a destination rectangle with a
 * source point, and drawPieces paints those that touch the clip. The control, its captioned
 * variant and the nine-part bitmap with frames share this piece geometry. The cache owns one
 * reference per stored bitmap and keeps its entries in two hash tables.
 */
#include "editor/controls/stretchable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "editor/controls/label.h"
#include "platform/vstgui/draw_context.h"

namespace VSTGUI {

namespace {

CCoord roundHalfUp(double v) { return static_cast<CCoord>(std::floor(v + 0.5)); }

// Clamped before the cast, as an alpha outside 0 to 1 would not fit the byte; 0.5 gives 127.5,
// rounded up to 128.
uint8_t alphaByte(float alpha) { return static_cast<uint8_t>(std::clamp(roundHalfUp(alpha * 255.0), 0, 255)); }

// Along one axis: {destination start, length, source start} of the leading border, the
// repeated middle parts (the last cut) and the trailing border.
using Span = std::array<CCoord, 3>;
// lead and trail are the border lengths to draw, srcLead and srcTrail those in the bitmap. A
// shortened border keeps the pixels next to the middle. With start 0, length 95, a 30 pixel bitmap
// and borders of 10, the result is {0, 10, 0}, seven middles of 10 from position 10 on, a cut one
// {80, 5, 10} and {85, 10, 20}.
std::vector<Span> spans(CCoord start, CCoord length, CCoord extent, CCoord lead, CCoord trail, CCoord srcLead,
                        CCoord srcTrail) {
  std::vector<Span> out;
  if (lead > 0) out.push_back({start, lead, srcLead - lead});
  const CCoord middle = extent - srcLead - srcTrail;
  const CCoord end = start + length - trail;
  // Without the test on middle, a bitmap that is all border would keep pos in place and the loop
  // would not end.
  for (CCoord pos = start + lead; middle > 0 && pos < end;) {
    const CCoord len = std::min(middle, end - pos);
    out.push_back({pos, len, srcLead});
    pos += len;
  }
  if (trail > 0) out.push_back({start + length - trail, trail, extent - srcTrail});
  return out;
}

// Runs of a tile `extent` long from `start` up to `end`, the last one cut.
std::vector<Span> repeats(CCoord start, CCoord end, CCoord extent) {
  std::vector<Span> out;
  for (CCoord pos = start; extent > 0 && pos < end; pos += extent) out.push_back({pos, std::min(extent, end - pos), 0});
  return out;
}

bool typeIs(const char* type, const char* name) { return type && std::strcmp(type, name) == 0; }

}  // namespace

std::vector<BitmapPiece> nineSlicePieces(CCoord w, CCoord h, const CRect& rect, Insets in, CCoord rightMargin) {
  std::vector<BitmapPiece> out;
  if (w <= 0 || h <= 0) return out;
  const CCoord width = rect.width(), height = rect.height();
  if (width == w && height == h) {
    out.push_back({rect, CPoint()});
    return out;
  }
  const Insets src = in;
  if (width < in.left + in.right) {
    // Borders that do not fit shrink in proportion, and the right one takes the remainder so that
    // rounding opens no gap. Borders of 10 and 20 in a width of 15 become 5 and 10. A rightMargin
    // of 3 makes them 4 and 8 and leaves 3 columns for the middle.
    in.left = roundHalfUp(static_cast<double>(width - rightMargin) * src.left / (src.left + src.right));
    in.right = width - rightMargin - in.left;
  }
  if (height < in.top + in.bottom) {
    in.top = roundHalfUp(static_cast<double>(src.top) * height / (src.top + src.bottom));
    in.bottom = height - in.top;
  }
  const auto rows = spans(rect.top, height, h, in.top, in.bottom, src.top, src.bottom);
  const auto cols = spans(rect.left, width, w, in.left, in.right, src.left, src.right);
  for (const Span& r : rows)
    for (const Span& c : cols) out.push_back({CRect(c[0], r[0], c[0] + c[1], r[0] + r[1]), CPoint(c[2], r[2])});
  return out;
}

std::vector<BitmapPiece> tiledPieces(CCoord w, CCoord h, const CRect& rect) {
  std::vector<BitmapPiece> out;
  if (w <= 0 || h <= 0) return out;
  for (const Span& r : repeats(rect.top, rect.bottom, h))
    for (const Span& c : repeats(rect.left, rect.right, w))
      out.push_back({CRect(c[0], r[0], c[0] + c[1], r[0] + r[1]), CPoint()});
  return out;
}

void drawPieces(CBitmap* bitmap, CDrawContext* context, const std::vector<BitmapPiece>& pieces, uint8_t alpha,
                bool blend) {
  if (!bitmap || !context) return;
  const CRect clip = context->getClipRect();
  for (const BitmapPiece& p : pieces) {
    if (!p.dest.rectOverlap(clip)) continue;
    if (blend) bitmap->drawAlphaBlend(context, p.dest, p.source, alpha);
    else bitmap->draw(context, p.dest, p.source);
  }
}

void drawNineSliceTiled(CBitmap* bitmap, CDrawContext* context, const CRect& rect, const Insets& insets) {
  if (!bitmap) return;
  drawPieces(bitmap, context, nineSlicePieces(bitmap->getWidth(), bitmap->getHeight(), rect, insets), 255, false);
}

void drawTiled(CBitmap* bitmap, CDrawContext* context, const CRect& rect, uint8_t alpha) {
  if (!bitmap) return;
  drawPieces(bitmap, context, tiledPieces(bitmap->getWidth(), bitmap->getHeight(), rect), alpha, true);
}

// ---- stretchable control

StretchableRect::StretchableRect(const CRect& size, CBitmap* bitmap, CBitmap* fill, CBitmap* end, CBitmap* overlay)
    : CControl(size, nullptr, 0, nullptr) {
  setBitmaps(bitmap, fill, end, overlay);
}

StretchableRect::StretchableRect(const StretchableRect& other)
    : CControl(other),
      handler_(other.handler_),
      showOverlay_(other.showOverlay_),
      rightMargin_(other.rightMargin_),
      alpha_(other.alpha_) {
  setBitmaps(other.bitmap_, other.fill_, other.end_, other.overlay_);
  // Copied after setBitmaps, which may clear the left and right values.
  borders_ = other.borders_;
}

StretchableRect::~StretchableRect() { setBitmaps(nullptr, nullptr, nullptr, nullptr); }

void StretchableRect::setBitmaps(CBitmap* bitmap, CBitmap* fill, CBitmap* end, CBitmap* overlay) {
  setCounted(bitmap_, bitmap);
  setCounted(fill_, fill);
  setCounted(end_, end);
  setCounted(overlay_, overlay);
  if (threePieceMode()) borders_.left = borders_.right = 0;
}

void StretchableRect::setShowOverlay(bool state) {
  showOverlay_ = state;
  invalid();
}

// Splits the control into a start, a repeated fill and an end; the lists stay empty outside
// three-piece mode or without a start bitmap. At a width of 100 with start 20, fill 10 and end 15,
// the start takes 0 to 20, the fill six whole tiles and one of 5 up to 85, and the end the rest.
// Heights come from the bitmaps, not from the control.
StretchableRect::ThreePiece StretchableRect::threePieces() const {
  ThreePiece t;
  if (!threePieceMode() || !bitmap_) return t;
  const CCoord endW = end_->getWidth();
  const CCoord startW = std::min(bitmap_->getWidth(), size.width() - endW);
  if (startW > 0) t.start.push_back({CRect(size.left, size.top, size.left + startW, size.top + bitmap_->getHeight()), {}});
  const CCoord gapEnd = size.right - endW;
  for (const Span& s : repeats(size.left + std::max<CCoord>(0, startW), gapEnd, fill_->getWidth()))
    t.fill.push_back({CRect(s[0], size.top, s[0] + s[1], size.top + fill_->getHeight()), {}});
  const CCoord endLeft = std::max(size.left, size.right - endW);
  t.end.push_back({CRect(endLeft, size.top, size.right, size.top + end_->getHeight()), {}});
  if (showOverlay_ && overlay_ && overlay_->getWidth() > 0) {
    const CCoord ow = overlay_->getWidth(), oh = overlay_->getHeight();
    CCoord x = size.left + 1;
    for (; x + ow <= size.left + size.width() - ow; x += ow) t.overlay.push_back({CRect(x, size.top, x + ow, size.top + oh), {}});
    if (x < size.right) t.overlay.push_back({CRect(x, size.top, size.right, size.top + oh), {}});
  }
  return t;
}

void StretchableRect::draw(CDrawContext* context) {
  // alpha_ takes effect only on a transparent control, as the other path draws the pieces
  // unblended.
  const bool blend = getTransparency();
  const uint8_t alpha = alphaByte(alpha_);
  if (threePieceMode()) {
    const ThreePiece t = threePieces();
    drawPieces(bitmap_, context, t.start, alpha, blend);
    drawPieces(fill_, context, t.fill, alpha, blend);
    drawPieces(end_, context, t.end, alpha, blend);
    drawPieces(overlay_, context, t.overlay, alpha, blend);
  } else if (bitmap_) {
    drawPieces(bitmap_, context,
               nineSlicePieces(bitmap_->getWidth(), bitmap_->getHeight(), size, borders_, rightMargin_), alpha, blend);
  }
  setDirty(false);
}

CMouseEventResult StretchableRect::onMouseDown(CPoint& where, const CButtonState& buttons) {
  return handler_ ? handler_->mouseDown(buttons, size, where) : kMouseEventHandled;
}

CMouseEventResult StretchableRect::onMouseUp(CPoint& where, const CButtonState& buttons) {
  if (handler_) handler_->mouseUp(buttons, size, where);
  return kMouseEventHandled;
}

CMouseEventResult StretchableRect::onMouseEntered(CPoint&, const CButtonState&) {
  if (handler_) handler_->hoverChanged(true);
  return kMouseEventHandled;
}

CMouseEventResult StretchableRect::onMouseExited(CPoint&, const CButtonState&) {
  if (handler_) handler_->hoverChanged(false);
  return kMouseEventHandled;
}

CMouseEventResult StretchableRect::onMouseMoved(CPoint& where, const CButtonState&) {
  if (handler_) {
    // Sent on each move, so a handler must accept hoverChanged(true) many times in a row.
    handler_->hoverChanged(true);
    handler_->mouseMoved(where, size);
  }
  return kMouseEventHandled;
}

bool StretchableRect::isTypeOf(const char* type) const {
  return typeIs(type, "StretchableRect") || CControl::isTypeOf(type);
}

StretchableRectWithText::StretchableRectWithText(const CRect& size, CBitmap* bitmap, CCoord anchorX, bool centred)
    : StretchableRect(size, bitmap), font_(editorFont(12)), anchorX_(anchorX), centred_(centred) {
  font_->remember();
  // An empty mouse area lets clicks pass to what lies beneath.
  setMouseableArea(CRect());
}

StretchableRectWithText::~StretchableRectWithText() { font_->forget(); }

void StretchableRectWithText::draw(CDrawContext* context) {
  context->setFont(font_, font_->getSize(), font_->getStyle());
  context->setFontColor(color_);
  StretchableRect::draw(context);
  context->drawString(caption_.c_str(), size, false, align_);
}

// Sizes the control to the caption plus 12 pixels and places it at the anchor, which is its centre
// or its left edge. Null counts as empty, text is cut to 255 bytes, and the fit is redone even for
// an unchanged caption. With an anchor of 100, centring and a text 48 wide, the box spans 70 to
// 130; a parent 120 wide moves its left edge to 60.
void StretchableRectWithText::setTextAndFit(const char* text) {
  const std::string next = text ? std::string(text).substr(0, 255) : std::string();
  if (next != caption_) caption_ = next;
  COffscreenContext measure(10, 10);
  measure.setFont(font_, font_->getSize(), font_->getStyle());
  const CCoord w = measure.getStringWidth(caption_.c_str());
  CCoord x = anchorX_;
  if (centred_) x -= (w + 12) / 2;
  if (x < 0) x = 0;
  else if (const CViewContainer* parent = getParentView()) x = std::min(x, parent->getWidth() - (w + 12));
  // Called on both sides of the resize so that the old area and the new one are redrawn.
  invalid();
  setViewSize(CRect(x, size.top, x + w + 12, size.bottom));
  invalid();
}

// ---- nine-part bitmap with frames

CNinePartTiledBitmapV2::CNinePartTiledBitmapV2(const CResourceDescription& desc, const Insets& parts, int32_t frameCount)
    : CBitmap(desc), parts_(parts), frameHeight_(getHeight() / std::max(1, frameCount)) {}

CNinePartTiledBitmapV2::CNinePartTiledBitmapV2(CCoord width, CCoord height, const Insets& parts, int32_t frameCount)
    : CBitmap(width, height), parts_(parts), frameHeight_(height / std::max(1, frameCount)) {}

// Slices one frame, then moves the sources down by offset.y to pick the frame; offset.x is not
// used. A bitmap 90 high with 3 frames has frames 30 high, and an offset.y of 30 selects the
// second.
std::vector<BitmapPiece> CNinePartTiledBitmapV2::piecesFor(const CRect& rect, const CPoint& offset) const {
  std::vector<BitmapPiece> pieces = nineSlicePieces(getWidth(), frameHeight_, rect, parts_);
  for (BitmapPiece& p : pieces) p.source.y += offset.y;
  return pieces;
}

void CNinePartTiledBitmapV2::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  // The CBitmap:: prefix is needed: a plain call would land in this method again and recurse.
  for (const BitmapPiece& p : piecesFor(rect, offset)) CBitmap::draw(context, p.dest, p.source);
}

void CNinePartTiledBitmapV2::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  for (const BitmapPiece& p : piecesFor(rect, offset)) CBitmap::drawTransparent(context, p.dest, p.source);
}

void CNinePartTiledBitmapV2::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                                            uint8_t alpha) {
  for (const BitmapPiece& p : piecesFor(rect, offset)) CBitmap::drawAlphaBlend(context, p.dest, p.source, alpha);
}

// ---- bitmap cache

namespace {
// The chain count must stay a power of two, since size - 1 serves as the bit mask; doubling keeps
// it so.
constexpr size_t kFirstBuckets = 16;
constexpr size_t kEntriesPerBucket = 4;
}  // namespace

BitmapCache::BitmapCache() {
  ids_.chains.resize(kFirstBuckets);
  names_.chains.resize(kFirstBuckets);
}

BitmapCache::~BitmapCache() {
  for (auto& chain : ids_.chains)
    for (auto& e : chain) e.bitmap->forget();
  for (auto& chain : names_.chains)
    for (auto& e : chain) e.bitmap->forget();
}

// Mixes only the first four bytes, so names with the same start share a chain and find must
// compare whole keys. For "ab", 97 + 16 * 98 = 1665, and xor with 195 gives 1602, which lands in
// chain 2 of 16.
uint32_t BitmapCache::nameHash(const char* name) {
  uint32_t c[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && name && name[i]; ++i) c[i] = static_cast<unsigned char>(name[i]);
  const uint32_t s1 = c[0] + 16 * c[1] + 256 * c[2] + 4096 * c[3];
  const uint32_t s2 = c[0] + c[1] + c[2] + c[3];
  return s1 ^ s2;
}

template <class Key, class Hash>
CBitmap* BitmapCache::find(Table<Key>& table, const Key& key, Hash hash) {
  const auto& chain = table.chains[hash(key) & (table.chains.size() - 1)];
  for (const auto& e : chain)
    if (e.key == key) return e.bitmap;
  return nullptr;
}

template <class Key, class Hash>
void BitmapCache::insert(Table<Key>& table, const Key& key, CBitmap* bitmap, Hash hash) {
  // Growth starts when the average would pass four entries per chain: the 65th entry turns 16
  // chains into 32. Entries are placed anew because the mask gains a bit.
  if (table.count + 1 > kEntriesPerBucket * table.chains.size()) {
    std::vector<std::vector<typename Table<Key>::Entry>> grown(table.chains.size() * 2);
    for (auto& chain : table.chains)
      for (auto& e : chain) grown[hash(e.key) & (grown.size() - 1)].push_back(e);
    for (auto& chain : grown)
      std::sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    table.chains = std::move(grown);
  }
  auto& chain = table.chains[hash(key) & (table.chains.size() - 1)];
  // lower_bound needs the chain in key order, and inserting at its result keeps that order.
  auto at = std::lower_bound(chain.begin(), chain.end(), key, [](const auto& e, const Key& k) { return e.key < k; });
  chain.insert(at, {key, bitmap});
  ++table.count;
}

template <class Key>
bool BitmapCache::erase(Table<Key>& table, CBitmap* bitmap) {
  for (auto& chain : table.chains)
    for (auto it = chain.begin(); it != chain.end(); ++it)
      if (it->bitmap == bitmap) {
        chain.erase(it);
        --table.count;
        return true;
      }
  return false;
}

// The new bitmap's first reference belongs to the cache and the caller gets none of its own, so
// code that keeps the pointer beyond releaseBitmap or the cache's lifetime must call remember().
CBitmap* BitmapCache::getBitmap(int32_t id) {
  auto hash = [](int32_t k) { return static_cast<uint32_t>(k); };
  if (CBitmap* b = find(ids_, id, hash)) return b;
  auto* b = new CBitmap(CResourceDescription(id));
  insert(ids_, id, b, hash);
  return b;
}

CBitmap* BitmapCache::getBitmap(const char* fileName) {
  const std::string key = fileName ? fileName : "";
  auto hash = [](const std::string& k) { return nameHash(k.c_str()); };
  if (CBitmap* b = find(names_, key, hash)) return b;
  auto* b = new CBitmap(CResourceDescription(key.c_str()));
  insert(names_, key, b, hash);
  return b;
}

// The cache holds one reference however often a bitmap was fetched, so a single call ends its
// entry and a later getBitmap builds a new one. A bitmap that is in neither table is left alone.
void BitmapCache::releaseBitmap(CBitmap* bitmap) {
  if (!bitmap) return;
  if (erase(ids_, bitmap) || erase(names_, bitmap)) bitmap->forget();
}

}  // namespace VSTGUI
