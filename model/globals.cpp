/*
 * Computes the shell's fade constant once, about 13.8155, on first use.
 */
#include "model/globals.h"

#include <cmath>

namespace velmor {

float fadeConstant() {
  static const float k = static_cast<float>(std::log(10.0) * 120.0 / 20.0);
  return k;
}

}  // namespace velmor
