#include "engine/placeholder_effects.h"

#include <array>
#include <cstddef>

namespace {

constexpr DspParamDesc kGenericRow{kScaleLinear, 0, 1, "Param", nullptr};

template <size_t N>
constexpr std::array<DspParamDesc, N> generic() {
  std::array<DspParamDesc, N> t{};
  for (auto& r : t) r = kGenericRow;
  return t;
}

template <size_t N>
struct Generic {
  static constexpr auto rows = generic<N>();
};

#define G(n) Generic<n>::rows.data(), n

// code, infoRows, group, latency, stereo, weightAdd, table, tableRows
constexpr PlaceholderSpec kSpecs[] = {
    {321, 11, 0, 0, 0, 0, G(11)},
    {322, 11, 0, 0, 0, 0, G(11)},
    {323, 24, 0, 3, 0, 0, G(24)},
    {402, 10, 1, 0, 0, 0, G(10)},
    {403, 10, 1, 0, 0, 0, G(10)},
};
#undef G

}  // namespace

const PlaceholderSpec* findPlaceholderSpec(int32_t code) {
  for (const auto& s : kSpecs)
    if (s.code == code) return &s;
  return nullptr;
}

int32_t PlaceholderEffect::getInfo(DspEffectInfo* info) {
  info->params = spec_.table;
  info->paramCount = spec_.infoRows;
  info->group = spec_.group;
  info->stereoCapable = spec_.stereoCapable;
  info->latency = spec_.latency;
  info->weight += spec_.weightAdd;
  return 1;
}

float PlaceholderEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, spec_.table, spec_.infoRows, index, normalised, convertOnly);
}

float PlaceholderEffect::setParameter(int32_t index, float native, int32_t) {
  if (index < 0 || index >= spec_.infoRows) return 0.0f;
  float v = native;
  return DspParamDesc::clampToNormalised(spec_.table[index], v);
}

void PlaceholderEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  out[0].copyFrom(in[0]);
  if (outChannels_ > 1) out[1].copyFrom(inChannels_ > 1 ? in[1] : in[0]);
}
