#include "standalone/host/window_placement.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/toplevel.h>

namespace host {
namespace {

// One axis of keepOnScreen: false when the frame lies wholly outside.
bool keepAxis(int areaStart, int areaSize, int start, int size, int& out) {
  out = start;
  const int end = areaStart + areaSize;
  if (start + size > end) {
    if (start >= end) return false;
    out = end - size;
  }
  if (out < areaStart) {
    if (out + size <= areaStart) return false;
    out = areaStart;
  }
  return true;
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

bool keepOnScreen(wxFrame* frame) {
  if (!frame) return false;
  const wxRect r = frame->GetRect();
  Spot s;
  if (!keptInArea(getDisplayClientArea(frame), {r.x, r.y, r.width, r.height}, s)) return false;
  if (s.x != r.x || s.y != r.y) frame->Move(s.x, s.y);
  return true;
}

}  // namespace host
