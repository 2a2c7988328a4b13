#pragma once
// The arithmetic behind the editor's live displays, apart from the views: how a level
// meter moves from one periodic update to the next, and the tooltips of the effect-group
// images.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class PresetEntry;

namespace meter {
constexpr float kSilent = -10000.0f;     // what a meter shows with no level at all
constexpr float kFloorPeak = 0.00001f;   // peaks up to this are silence
constexpr float kFallPerMs = 0.12f;      // dB a silent meter falls per millisecond
}  // namespace meter

struct MeterStep {
  float level;   // dB
  bool clipped;  // the peak went above full scale: the meter's lamp lights
};

// A meter's next level from the peak consumed at `now` (ms): a peak shows at once; in
// silence the meter falls from `current` at 120 dB per second down to silence. Without
// a previous update (`hasPrevious` false) silence shows as silence.
MeterStep nextMeterLevel(float peak, float current, bool hasPrevious, uint32_t previous, uint32_t now);

// The effect-group images: 23, one per effect category group.
constexpr int kEffectGroupImages = 23;
struct EffectGroupImage {
  bool used = false;  // lit, mouse-enabled and with a tooltip
  std::string tooltip;
};
// Each group's image for a preset's effect types in order: the tooltip is the first
// effect's type name, then ", " and each later effect's name of that group that is not
// in the text yet.
std::array<EffectGroupImage, kEffectGroupImages> effectGroupImages(const std::vector<int>& effectTypes);
