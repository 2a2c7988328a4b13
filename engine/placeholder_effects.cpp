#include "engine/placeholder_effects.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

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
constexpr DspParamDesc kOctaverRows[4] = {{kScaleLinear, -100, 100, "Tone", "%"},
                                          {kScaleLinear, -36, 12, "Oct1", "dB"},
                                          {kScaleLinear, -36, 12, "Oct2", "dB"},
                                          {kScaleLinear, -36, 12, "Dry", "dB"}};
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
    {23, 6, 2, 0, 1, 0, G(6)},
    {32, 10, 2, 0, 1, 0, G(10)},
    {40, 5, 2, 0, 1, 0, G(5)},
    {53, 5, 2, 0, 1, 0, G(5)},
    {60, 6, 3, 0, 1, 0, G(6)},
    {100, 10, 5, 0, 0, 0, G(10)},
    {126, 15, 4, 0, 1, 0x390000, kRoomRows.data(), 15},
    {127, 21, 4, 0, 1, 0x3C0000, kHallRows.data(), 21},
    {128, 14, 4, 0, 1, 0x290000, kInverseRows.data(), 14},
    {129, 10, 4, 0, 0, 0x660000, G(10)},
    {131, 19, 4, 0, 1, 0x200000, kTapeDelayRows.data(), 19},
    {133, 17, 4, 0, 1, 0x200000, kFilterDelayRows.data(), 17},
    {145, 4, 6, 0, 0, 0, kOctaverRows, 4},
    {196, 3, 1, 15, 0, 0, G(3)},
    {197, 6, 2, 0, 1, 0, G(6)},
    {285, 5, 6, 0, 0, 0, G(5)},
    {291, 17, 1, 0, 1, 0x20000, G(17)},
    {292, 5, 1, 0, 0, 0, G(5)},
    {294, 14, 4, 0, 1, 0x200000, G(14)},
    {295, 6, 4, 0, 1, 0x20000, G(6)},
    {318, 10, 6, 0, 0, 0, G(10)},
    {319, 4, 6, 0, 0, 0x80000, kReverbIrRows, 4},
    {321, 11, 0, 0, 0, 0, G(11)},
    {322, 11, 0, 0, 0, 0, G(11)},
    {323, 24, 0, 3, 0, 0, G(24)},
    {327, 4, 6, 0, 0, 0, G(4)},
    {328, 3, 6, 0, 0, 0, G(3)},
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
