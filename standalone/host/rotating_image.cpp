/*
 * Turns vertical drags into an angle and paints the image rotated by it. The mouse handlers share
 * the drag flag and last y position; each accepted motion repaints at once through OnPaint, which
 * rotates the untouched original afresh, so quality does not degrade.
 */
#include "standalone/host/rotating_image.h"

#include <wx/dcbuffer.h>

#include <algorithm>

namespace host {

wxBEGIN_EVENT_TABLE(RotatingImage, wxWindow)
  EVT_LEFT_DOWN(RotatingImage::OnLeftDown)
  EVT_LEFT_UP(RotatingImage::OnLeftUp)
  EVT_MOTION(RotatingImage::OnMotion)
  EVT_PAINT(RotatingImage::OnPaint)
  EVT_ERASE_BACKGROUND(RotatingImage::OnEraseBackground)
wxEND_EVENT_TABLE()

RotatingImage::RotatingImage(wxWindow* parent, const wxImage& image, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxWindow(parent, id, pos, size.IsFullySpecified() ? size : image.GetSize()), image_(image) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void RotatingImage::OnLeftDown(wxMouseEvent& e) {
  dragging_ = true;
  lastY_ = e.GetY();
}

void RotatingImage::OnLeftUp(wxMouseEvent&) { dragging_ = false; }

void RotatingImage::OnMotion(wxMouseEvent& e) {
  // The button is checked too, since a release outside the window may never reach OnLeftUp.
  if (!dragging_ || !e.LeftIsDown()) return;
  // One step per event, whatever the distance.
  if (e.GetY() < lastY_) angle_ -= kStep;
  else if (e.GetY() > lastY_) angle_ += kStep;
  // The limit is 2π: 360 steps one way reach about 6.2831851, and the next is cut to 6.2831853.
  angle_ = std::clamp(angle_, -kLimit, kLimit);
  lastY_ = e.GetY();
  Refresh();
  Update();
}

wxImage RotatingImage::renderedImage() const {
  if (!image_.IsOk()) return wxImage();
  const wxPoint centre(image_.GetWidth() / 2, image_.GetHeight() / 2);
  return image_.Rotate(angle_, centre, true);
}

void RotatingImage::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  dc.SetBackground(GetBackgroundColour());
  dc.Clear();
  const wxImage turned = renderedImage();
  if (turned.IsOk()) dc.DrawBitmap(wxBitmap(turned), 0, 0, true);
}

}  // namespace host
