#pragma once

#include <array>

namespace rk {

// The eight state slots of skinned buttons: 0 off, 1 off and over, 2 off and pressed,
// 3 off and disabled, 4 to 7 the same toggled on.
// The slots a state's picture is looked for in, most specific first; -1 ends the list.
// A pressed button falls back to its mouse-over slot only when asked.
inline std::array<int, 3> buttonStateSlots(bool toggled, bool enabled, bool pressed, bool mouseOver,
                                           bool pressedFallsBackToOver) {
  const int base = toggled ? 4 : 0;
  if (!enabled) return {base + 3, base, -1};
  if (pressed) return pressedFallsBackToOver ? std::array<int, 3>{base + 2, base + 1, base} : std::array<int, 3>{base + 2, base, -1};
  if (mouseOver) return {base + 1, base, -1};
  return {base, -1, -1};
}

// The first slot of a state's list that present(slot) accepts, or -1.
template <typename Present>
int chooseButtonSlot(bool toggled, bool enabled, bool pressed, bool mouseOver, bool pressedFallsBackToOver,
                     Present present) {
  for (int slot : buttonStateSlots(toggled, enabled, pressed, mouseOver, pressedFallsBackToOver))
    if (slot >= 0 && present(slot)) return slot;
  return -1;
}

}  // namespace rk
