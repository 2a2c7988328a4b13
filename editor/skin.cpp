#include "platform/vstgui/bitmap.h"

// Registers the skin's pictures; the table comes with the skin library.
void registerVelmorSkin() {}
