/*
 * Works out a level meter's next reading and the tooltips of the effect-group images. Both
 * functions keep no state: the caller holds the meter's level and last tick and passes them in.
 */
#include "editor/editor_displays.h"

#include <cmath>

#include "shell/preset_document_reader.h"

MeterStep nextMeterLevel(float peak, float current, bool hasPrevious, uint32_t previous, uint32_t now) {
  // A peak of 0.1 gives -20 dB; above 1.0 the level is positive and the lamp lights.
  if (peak > meter::kFloorPeak) {
    const float level = 20.0f * std::log10(peak);
    return {level, level > 0.0f};
  }
  if (!hasPrevious) return {meter::kSilent, false};
  // The tick count may wrap; a difference of ticks is what passed.
  const int32_t elapsed = static_cast<int32_t>(now - previous);
  if (elapsed <= 0) return {current, false};
  if (current <= meter::kSilent) return {meter::kSilent, false};
  // From -20 dB, 50 ms of silence gives -26 dB.
  const float level = current - meter::kFallPerMs * static_cast<float>(elapsed);
  return {level < meter::kSilent ? meter::kSilent : level, false};
}

std::array<EffectGroupImage, kEffectGroupImages> effectGroupImages(const std::vector<int>& effectTypes) {
  std::array<EffectGroupImage, kEffectGroupImages> images;
  for (size_t i = 0; i < effectTypes.size(); ++i) {
    const int group = getCategoryGroup(effectTypes[i]);
    // A group's first effect gathers the whole tooltip in the inner loop, so its later effects are
    // skipped here.
    if (group < 0 || group >= kEffectGroupImages || images[static_cast<size_t>(group)].used) continue;
    EffectGroupImage& image = images[static_cast<size_t>(group)];
    image.used = true;
    image.tooltip = getEffectTypeName(effectTypes[i]);
    for (size_t j = i + 1; j < effectTypes.size(); ++j) {
      if (getCategoryGroup(effectTypes[j]) != group) continue;
      const std::string name = getEffectTypeName(effectTypes[j]);
      if (!name.empty() && image.tooltip.find(name) == std::string::npos) (image.tooltip += ", ") += name;
    }
  }
  return images;
}
