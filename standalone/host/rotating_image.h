#pragma once
// A window that draws an image turned about its centre; dragging with the left button
// turns it one degree per motion event (up: back, down: on), within two full turns
// either way.

#include <wx/image.h>
#include <wx/window.h>

namespace host {

class RotatingImage : public wxWindow {
 public:
  static constexpr double kStep = 0.017453292;  // one degree in radians
  static constexpr double kLimit = 6.283185307179586;

  RotatingImage(wxWindow* parent, const wxImage& image, wxWindowID id = wxID_ANY,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  double angle() const { return angle_; }
  bool dragging() const { return dragging_; }
  // The picture as it is painted: the image turned by the angle about its centre.
  wxImage renderedImage() const;

  void OnLeftDown(wxMouseEvent& e);
  void OnLeftUp(wxMouseEvent& e);
  void OnMotion(wxMouseEvent& e);
  void OnPaint(wxPaintEvent& e);
  void OnEraseBackground(wxEraseEvent&) {}

 private:
  wxImage image_;
  double angle_ = 0.0;
  bool dragging_ = false;
  int lastY_ = 0;
  wxDECLARE_EVENT_TABLE();
};

}  // namespace host
