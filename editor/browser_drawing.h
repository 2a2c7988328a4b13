#pragma once
// Drawing and hit-test helpers of the preset lists and filter columns.

#include "platform/vstgui/draw_context.h"
#include "platform/vstgui/geometry.h"

// Draws one line of text vertically centred in a cell: left aligned one pixel in (0),
// centred (1) or right aligned (2). A text wider than the cell switches to the narrow
// font, when there is one, and ends in an ellipsis for this drawing only.
void drawTextFitted(VSTGUI::CDrawContext* context, const char* text, const VSTGUI::CRect& cell, int alignment,
                    VSTGUI::CFontDesc* font, VSTGUI::CFontDesc* narrowFont, const VSTGUI::CColor& color);

// The selection-count badge at the right end of a filter column's header: the picture's
// size `badgeWidth` x `badgeHeight`, the header's right edge `headerRight`.
bool hitFilterCountBadge(const VSTGUI::CPoint& point, VSTGUI::CCoord headerRight, VSTGUI::CCoord badgeWidth,
                         VSTGUI::CCoord badgeHeight);
