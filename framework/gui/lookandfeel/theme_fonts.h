#pragma once
// The dialog theme's three typefaces, embedded at build time from fonts/ (serialised by
// tools/gen_theme_fonts from Open Sans).

#include <cstddef>

namespace rk {

struct EmbeddedBytes {
  const unsigned char* data;
  size_t size;
};

EmbeddedBytes themeFontRegular();
EmbeddedBytes themeFontSemibold();
EmbeddedBytes themeFontBold();

}  // namespace rk
