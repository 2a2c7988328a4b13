#pragma once

// Registers the skin's pictures and fonts that the build embeds in the library (the
// source is written by editor/embed_skin.cmake) with the view toolkit; idempotent.
void registerVelmorSkin();
