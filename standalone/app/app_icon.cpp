/*
 * Paints a small image with an alpha channel and turns it into an icon on the first call; later
 * calls return the same static object.
 */
#include "standalone/app/app_icon.h"

#include <wx/bitmap.h>
#include <wx/image.h>

namespace velmor {

const wxIcon& appIcon() {
  static const wxIcon icon = [] {
    // A dark disc with a light ring on a clear ground, 32 x 32.
    constexpr int kSize = 32;
    wxImage image(kSize, kSize);
    image.InitAlpha();
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // The centre lies between pixels 15 and 16, which keeps the shape symmetric; r stays
        // squared, hence the squared radii.
        const double dx = x - 15.5, dy = y - 15.5;
        const double r = dx * dx + dy * dy;
        const bool ring = r >= 12.0 * 12.0 && r < 15.0 * 15.0;
        const bool disc = r < 12.0 * 12.0;
        image.SetRGB(x, y, ring ? 0xE0 : 0x30, ring ? 0xB0 : 0x30, ring ? 0x40 : 0x38);
        image.SetAlpha(x, y, ring || disc ? 255 : 0);
      }
    }
    wxIcon made;
    made.CopyFromBitmap(wxBitmap(image));
    return made;
  }();
  return icon;
}

}  // namespace velmor
