/*
 * Supplies plain value types for layout and colour and the integer codes for input and drawing.
 * The methods that change a rectangle work in place and return it, so calls can be chained. An
 * empty rectangle stands for no area: bound yields one when two rectangles do not meet, and unite
 * and rectOverlap disregard it. That lets a default CRect be the start of an area gathered piece
 * by piece, as the frame does with its invalid area.
 */
#pragma once
// Points, rectangles, colours and the binding constants of the view toolkit. Rectangles
// span left/top inclusive to right/bottom exclusive; sizes of views are in their parent
// container's coordinates.

#include <algorithm>
#include <cstdint>

namespace VSTGUI {

using CCoord = int32_t;

struct CPoint {
  CCoord x = 0;
  CCoord y = 0;
  CPoint() = default;
  CPoint(CCoord ax, CCoord ay) : x(ax), y(ay) {}
  CPoint& offset(CCoord dx, CCoord dy) {
    x += dx;
    y += dy;
    return *this;
  }
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
  CCoord left = 0;
  CCoord top = 0;
  CCoord right = 0;
  CCoord bottom = 0;
  CRect() = default;
  CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
  CCoord width() const { return right - left; }
  CCoord height() const { return bottom - top; }
  CCoord getWidth() const { return width(); }
  CCoord getHeight() const { return height(); }
  CRect& offset(CCoord dx, CCoord dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  // Keeps the size: 10, 10, 30, 20 moved to 0, 5 becomes 0, 5, 20, 15.
  CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
  // Moves all four edges, so the width shrinks by twice dx. Negative values grow the rectangle.
  // Nothing is clamped: too large an inset crosses the edges, which isEmpty reports.
  CRect& inset(CCoord dx, CCoord dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  CRect& setWidth(CCoord w) {
    right = left + w;
    return *this;
  }
  CRect& setHeight(CCoord h) {
    bottom = top + h;
    return *this;
  }
  // Of two rectangles that share an edge at x = 10, only the right one contains a point there.
  bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  // Rectangles that merely touch do not overlap.
  bool rectOverlap(const CRect& o) const {
    return !isEmpty() && !o.isEmpty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  CRect& bound(const CRect& o) {
    left = std::max(left, o.left);
    top = std::max(top, o.top);
    right = std::min(right, o.right);
    bottom = std::min(bottom, o.bottom);
    // Without a common part the edges would cross. Bounding 0, 0, 10, 10 by 20, 0, 30, 10 gives
    // left 20 and right 10; right is then set to 20, for width 0.
    if (right < left) right = left;
    if (bottom < top) bottom = top;
    return *this;
  }
  CRect& unite(const CRect& o) {
    if (o.isEmpty()) return *this;
    // Without this, a default rectangle would pull the result to the origin: uniting it with 50,
    // 50, 60, 60 must not give 0, 0, 60, 60.
    if (isEmpty()) return *this = o;
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
    return *this;
  }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CRect& o) const { return !(*this == o); }
};

// Colours are red, green, blue, alpha bytes.
struct CColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const CColor& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  bool operator!=(const CColor& o) const { return !(*this == o); }
};
constexpr CColor MakeCColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return CColor{r, g, b, a}; }
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
// White with zero alpha, so it compares unequal to kWhiteCColor.
inline constexpr CColor kTransparentCColor{255, 255, 255, 0};

// Mouse buttons and modifiers as the editor's code combines them (130 = left + command,
// 1032 = double click + right, 1154 = double click + left + command + wheel-extra).
using CButtonState = int32_t;
// Each value is a bit of its own, so test with & and not with ==, as modifiers may be set too.
enum : int32_t {
  kLButton = 0x2,
  kMButton = 0x4,
  kRButton = 0x8,
  kShift = 0x10,
  kControl = 0x20,
  kAlt = 0x40,
  kApple = 0x80,
  kDoubleClick = 0x400,
  kWheelReverse = 0x800,
  kWheelExtra = 0x1000,
};

// The third value tells the caller that the press was used but starts no drag; the knobs return it
// after a reset to the default value.
enum CMouseEventResult : int32_t {
  kMouseEventHandled = 1,
  kMouseEventNotHandled = 2,
  kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

enum CMouseWheelAxis : int32_t { kMouseWheelAxisX = 0, kMouseWheelAxisY = 1 };

enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

// The values are bits and can be combined: bold and italic give 3.
enum CTxtFace : int32_t { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };

enum CCursorType : int32_t {
  kCursorDefault = 0,
  kCursorWait = 1,
  kCursorHSize = 2,
  kCursorVSize = 3,
  kCursorHand = 9,
};

enum CDrawMode : int32_t { kCopyMode = 0, kAntialias = 1 };

enum CLineStyle : int32_t { kLineSolid = 0, kLineOnOffDash = 1 };

// Virtual key codes of the host's key entries (VST VKEY values).
enum : int32_t { VKEY_LEFT = 11, VKEY_UP = 12, VKEY_RIGHT = 13, VKEY_DOWN = 14, VKEY_RETURN = 19, VKEY_ESCAPE = 23 };

}  // namespace VSTGUI
