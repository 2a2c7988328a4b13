#include "engine/placeholder_effects.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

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

PlaceholderEffect::PlaceholderEffect(const PlaceholderSpec& spec)
    : spec_(spec), delay_(std::clamp(spec.latency, 0, kMaxDelay)) {}

void PlaceholderEffect::reset() { std::memset(tail_, 0, sizeof(tail_)); }

void PlaceholderEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Channel 1 first: a mono input feeds it from in[0], which channel 0 may overwrite in place.
  for (int ch = outChannels_ > 1 ? 1 : 0; ch >= 0; --ch) {
    const float* x = (ch == 1 && inChannels_ > 1 ? in[1] : in[0]).data;
    float* y = out[ch].data;
    float* tail = tail_[ch];
    if (delay_ == 0) {
      if (y != x) std::memmove(y, x, sizeof(float) * kFrameSize);
      continue;
    }
    // The frame may be processed in place: keep its last samples before writing.
    float next[kMaxDelay];
    std::memcpy(next, x + kFrameSize - delay_, sizeof(float) * static_cast<size_t>(delay_));
    std::memmove(y + delay_, x, sizeof(float) * static_cast<size_t>(kFrameSize - delay_));
    std::memcpy(y, tail, sizeof(float) * static_cast<size_t>(delay_));
    std::memcpy(tail, next, sizeof(float) * static_cast<size_t>(delay_));
  }
}
