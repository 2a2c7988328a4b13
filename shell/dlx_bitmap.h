#pragma once
// The pack picture class is the editor's (editor/controls); the pack loader makes one
// per pack that has an "image2.png".
#include "editor/controls/dlx_bitmap.h"
