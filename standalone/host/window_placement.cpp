#include "standalone/host/window_placement.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace host {
namespace {

// One axis of keepOnScreen: false when the frame lies wholly outside. In 64 bits: a
// position from a file may lie anywhere an int reaches, and its far edge beyond that.
bool keepAxis(int areaStart, int areaSize, int start, int size, int& out) {
  const int64_t end = int64_t{areaStart} + areaSize;
  int64_t at = start;
  if (at + size > end) {
    if (at >= end) return false;
    at = end - size;
  }
  if (at < areaStart) {
    if (at + size <= areaStart) return false;
    at = areaStart;
  }
  out = static_cast<int>(at);
  return true;
}

// One axis moved into the area wherever it was: the far edge on the area's far edge,
// or the near edge on its near edge when the window is larger.
int intoAxis(int areaStart, int areaSize, int start, int size) {
  int64_t at = start;
  if (at + size > int64_t{areaStart} + areaSize) at = int64_t{areaStart} + areaSize - size;
  if (at < areaStart) at = areaStart;
  return static_cast<int>(at);
}

int clampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

Spot centredInArea(const Box& area, int width, int height) {
  Spot s{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
  const int overX = (s.x + width - 1) - (area.x + area.width - 1);
  const int overY = (s.y + height - 1) - (area.y + area.height - 1);
  if (overX > 0) s.x -= overX;
  if (overY > 0) s.y -= overY;
  if (s.x < area.x) s.x = area.x;
  if (s.y < area.y) s.y = area.y;
  return s;
}

bool keptInArea(const Box& area, const Box& frame, Spot& result) {
  return keepAxis(area.x, area.width, frame.x, frame.width, result.x) &&
         keepAxis(area.y, area.height, frame.y, frame.height, result.y);
}

Spot broughtIntoArea(const Box& area, const Box& frame) {
  return {intoAxis(area.x, area.width, frame.x, frame.width), intoAxis(area.y, area.height, frame.y, frame.height)};
}

Spot besideFrame(const Box& area, const Box& frame, int dialogWidth) {
  constexpr int kGap = 14;
  const bool frameOnRight = frame.x + frame.width / 2 > area.x + area.width / 2;
  return {frameOnRight ? frame.x - dialogWidth - kGap : frame.x + frame.width + kGap, frame.y};
}

Box getDisplayClientArea(const wxWindow* window) {
  const wxWindow* shown = window && window->GetParent() ? window->GetParent() : window;
  int index = shown ? wxDisplay::GetFromWindow(shown) : wxNOT_FOUND;
  wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
  const wxRect r = display.GetClientArea();
  return {r.x, r.y, r.width, r.height};
}

void centreOnDisplay(wxTopLevelWindow* window) {
  if (!window) return;
  const wxSize size = window->GetSize();
  const Spot s = centredInArea(getDisplayClientArea(window), size.x, size.y);
  window->SetSize(s.x, s.y, size.x, size.y);
}

void placeOnScreen(wxTopLevelWindow* window, int x, int y) {
  if (!window) return;
  const wxSize size = window->GetSize();
  const Box wanted{x, y, size.x, size.y};
  // The display under the window's middle there, else the one it is on now.
  const int index = wxDisplay::GetFromPoint(
      wxPoint(clampToInt(int64_t{x} + size.x / 2), clampToInt(int64_t{y} + size.y / 2)));
  Box area;
  if (index == wxNOT_FOUND) {
    area = getDisplayClientArea(window);
  } else {
    const wxRect r = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    area = {r.x, r.y, r.width, r.height};
  }
  Spot s;
  if (!keptInArea(area, wanted, s)) s = broughtIntoArea(area, wanted);
  window->Move(s.x, s.y);
}

bool keepOnScreen(wxFrame* frame) {
  if (!frame) return false;
  const wxRect r = frame->GetRect();
  Spot s;
  if (!keptInArea(getDisplayClientArea(frame), {r.x, r.y, r.width, r.height}, s)) return false;
  if (s.x != r.x || s.y != r.y) frame->Move(s.x, s.y);
  return true;
}

}  // namespace host
