#pragma once
// Placement of the program's windows on the display work area: centring, keeping a
// frame on screen and putting the tempo dialog beside the frame. The arithmetic is kept
// apart from the toolkit so it can be checked without a display.

class wxWindow;
class wxTopLevelWindow;
class wxFrame;

namespace host {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

struct Spot {
  int x = 0, y = 0;
  bool operator==(const Spot&) const = default;
};

// Centred in the area (integer division); pulled back left and up when the bottom-right
// pixel falls outside, then pushed to the left and top edges when the top-left does.
Spot centredInArea(const Box& area, int width, int height);
// The frame moved just enough to lie inside the area, axis by axis (a frame larger
// than the area is aligned to its left or top edge); none when the frame lies wholly
// outside the area on an axis.
bool keptInArea(const Box& area, const Box& frame, Spot& result);
// The frame moved into the area wherever it lies (one larger than the area on its left
// or top edge).
Spot broughtIntoArea(const Box& area, const Box& frame);
// The tempo dialog's place: 14 pixels left of a frame whose centre lies right of the
// area's centre, else 14 pixels right of it; at the frame's top.
Spot besideFrame(const Box& area, const Box& frame, int dialogWidth);

// The work area of the display that shows the window's parent (or the window itself),
// the primary display's when it lies on none.
Box getDisplayClientArea(const wxWindow* window);
void centreOnDisplay(wxTopLevelWindow* window);
// False, with the frame left where it is, when it lies wholly outside the work area.
bool keepOnScreen(wxFrame* frame);
// Puts the window at (x, y) moved just enough to lie in the work area of the display
// there; a place on no display (from a file, say) is brought into the work area of the
// display the window is on. The toolkit only ever sees the place it ends at.
void placeOnScreen(wxTopLevelWindow* window, int x, int y);

}  // namespace host
