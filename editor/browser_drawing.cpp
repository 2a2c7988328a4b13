/*
 * Draws a single line of list text so that it fits its cell, and tests whether a point lies on a
 * header's count badge.
 */
#include "editor/browser_drawing.h"

using namespace VSTGUI;

void drawTextFitted(CDrawContext* context, const char* text, const CRect& cell, int alignment, CFontDesc* font,
                    CFontDesc* narrowFont, const CColor& color) {
  if (!context || !text) return;
  context->setFont(font);
  context->setFontColor(color);
  // Measured in the normal font, so that font must be set first.
  const bool tooWide = context->getStringWidth(text) > cell.getWidth();
  if (tooWide) {
    if (narrowFont) context->setFont(narrowFont);
    context->setEndEllipsis(true);
  }
  CRect box = cell;
  CHoriTxtAlign align = kCenterText;
  if (alignment == 0) {
    box.left += 1;
    align = kLeftText;
  } else if (alignment == 2) {
    align = kRightText;
  }
  context->drawString(text, box, false, align);
  // The ellipsis setting stays on the context, so it is cleared for later drawing.
  context->setEndEllipsis(false);
}

bool hitFilterCountBadge(const CPoint& point, CCoord headerRight, CCoord badgeWidth, CCoord badgeHeight) {
  // For a right edge of 200 and a 20 x 12 badge, the box spans x 179 to 199 and y 2 to 14.
  return CRect(headerRight - badgeWidth - 1, 2, headerRight - 1, badgeHeight + 2).pointInside(point);
}
