#include "engine/placeholder_effects.h"

#include <array>
#include <cstddef>

namespace {

constexpr DspParamDesc kGenericRow{kScaleLinear, 0, 1, "Param", nullptr};
constexpr DspParamDesc kMixOffsetRow{kScaleLinear, -1, 1, "Mix Offset", nullptr};

template <size_t N>
constexpr std::array<DspParamDesc, N> generic() {
  std::array<DspParamDesc, N> t{};
  for (auto& r : t) r = kGenericRow;
  return t;
}

// The reverbs and delays carry a "Mix Offset" row that the engine sets directly.
template <size_t N, size_t OffsetRow>
constexpr std::array<DspParamDesc, N> withMixOffset() {
  auto t = generic<N>();
  t[OffsetRow] = kMixOffsetRow;
  return t;
}

template <size_t N>
struct Generic {
  static constexpr auto rows = generic<N>();
};

// Rows the neighbouring families already fix.
constexpr DspParamDesc kDrivePedalRows[5] = {
    {kScaleLinear, 0, 10, "Drive", nullptr}, {kScaleLinear, 0, 10, "Low", nullptr},
    {kScaleLinear, 0, 10, "Level", nullptr}, {kScaleLinear, 0, 10, "High", nullptr},
    {kScaleLinear, 0, 10, "Mid", nullptr}};
constexpr DspParamDesc kReverbIrRows[4] = {{kScaleFader, -48, 6, "Level", "dB"},
                                           {kScaleLinear, 0, 100, "Mix", "%"},
                                           {kScaleLinear, 0, 1, "Length", nullptr},
                                           {kScaleLinear, 0, 1, "Predelay", nullptr}};
constexpr auto kRoomRows = withMixOffset<15, 14>();
constexpr auto kHallRows = withMixOffset<21, 20>();
constexpr auto kInverseRows = withMixOffset<14, 11>();
constexpr auto kTapeDelayRows = withMixOffset<19, 9>();
constexpr auto kFilterDelayRows = withMixOffset<17, 9>();

#define G(n) Generic<n>::rows.data(), n

// code, infoRows, group, latency, stereo, weightAdd, table, tableRows
constexpr PlaceholderSpec kSpecs[] = {
    {0, 3, 1, 12, 0, 0, kDrivePedalRows, 5},
    {4, 5, 1, 12, 0, 0, kDrivePedalRows, 5},
    {6, 3, 1, 12, 0, 0, kDrivePedalRows, 5},
    {9, 3, 1, 12, 0, 0, kDrivePedalRows, 5},
    {126, 15, 4, 0, 1, 0x390000, kRoomRows.data(), 15},
    {127, 21, 4, 0, 1, 0x3C0000, kHallRows.data(), 21},
    {128, 14, 4, 0, 1, 0x290000, kInverseRows.data(), 14},
    {129, 10, 4, 0, 0, 0x660000, G(10)},
    {131, 19, 4, 0, 1, 0x200000, kTapeDelayRows.data(), 19},
    {133, 17, 4, 0, 1, 0x200000, kFilterDelayRows.data(), 17},
    {196, 3, 1, 15, 0, 0, G(3)},
    {285, 5, 6, 0, 0, 0, G(5)},
    {291, 17, 1, 0, 1, 0x20000, G(17)},
    {292, 5, 1, 0, 0, 0, G(5)},
    {294, 14, 4, 0, 1, 0x200000, G(14)},
    {295, 6, 4, 0, 1, 0x20000, G(6)},
    {319, 4, 6, 0, 0, 0x80000, kReverbIrRows, 4},
    {321, 11, 0, 0, 0, 0, G(11)},
    {322, 11, 0, 0, 0, 0, G(11)},
    {323, 24, 0, 3, 0, 0, G(24)},
    {329, 11, 6, 4, 0, 0, G(11)},
    {402, 10, 1, 0, 0, 0, G(10)},
    {403, 10, 1, 0, 0, 0, G(10)},
    {506, 9, 1, 3, 0, 0, G(9)},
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
