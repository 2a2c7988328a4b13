#pragma once
// The program's window icon ("sample"), drawn once in code so no file has to ship.

#include <wx/icon.h>

namespace velmor {

const wxIcon& appIcon();

}  // namespace velmor
