#include "engine/placeholder_effects.h"

#include <array>
#include <cstddef>

namespace {

constexpr DspParamDesc kGenericRow{kScaleLinear, 0, 1, "Param", nullptr};

template <size_t N>
constexpr std::array<DspParamDesc, N> generic() {
  // Value-initialised first, since a constexpr function could not leave it uninitialised before
  // C++20.
  std::array<DspParamDesc, N> t{};
  for (auto& r : t) r = kGenericRow;
  return t;
}

template <size_t N>
struct Generic {
  // One static array per row count, so the pointers kept in kSpecs stay valid for the whole run.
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

// Fills the last two fields of an entry, table and tableRows, so that the row count cannot differ
// from the array size.
#define G(n) Generic<n>::rows.data(), n

// code, infoRows, group, latency, stereo, weightAdd, table, tableRows
constexpr PlaceholderSpec kSpecs[] = {
    {0, 3, 1, 12, 0, 0, kDrivePedalRows, 5},
    {4, 5, 1, 12, 0, 0, kDrivePedalRows, 5},
    {6, 3, 1, 12, 0, 0, kDrivePedalRows, 5},
    {9, 3, 1, 12, 0, 0, kDrivePedalRows, 5},
    {100, 10, 5, 0, 0, 0, G(10)},
    {145, 4, 6, 0, 0, 0, kOctaverRows, 4},
    {196, 3, 1, 15, 0, 0, G(3)},
    {292, 5, 1, 0, 0, 0, G(5)},
    {318, 10, 6, 0, 0, 0, G(10)},
    {327, 4, 6, 0, 0, 0, G(4)},
    {328, 3, 6, 0, 0, 0, G(3)},
    {329, 11, 6, 4, 0, 0, G(11)},
    {506, 9, 1, 3, 0, 0, G(9)},
};
#undef G

}  // namespace

// Returns a pointer into the static table, or null when the code has no entry.
const PlaceholderSpec* findPlaceholderSpec(int32_t code) {
  for (const auto& s : kSpecs)
    if (s.code == code) return &s;
  return nullptr;
}

int32_t PlaceholderEffect::getInfo(DspEffectInfo* info) {
  info->params = spec_.table;
  // May be fewer than the table holds: code 0 reports 3 of its 5 rows, code 4 all 5.
  info->paramCount = spec_.infoRows;
  info->group = spec_.group;
  info->stereoCapable = spec_.stereoCapable;
  info->latency = spec_.latency;
  // Added to what the caller already has, unlike the plain assignments above, so info->weight must
  // hold a value before the call.
  info->weight += spec_.weightAdd;
  return 1;
}

float PlaceholderEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, spec_.table, spec_.infoRows, index, normalised, convertOnly);
}

float PlaceholderEffect::setParameter(int32_t index, float native, int32_t) {
  // The limit is the reported row count, not tableRows: for code 0, index 3 returns 0 although the
  // table has that row.
  if (index < 0 || index >= spec_.infoRows) return 0.0f;
  float v = native;
  return DspParamDesc::clampToNormalised(spec_.table[index], v);
}

void PlaceholderEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  out[0].copyFrom(in[0]);
  if (outChannels_ > 1) out[1].copyFrom(inChannels_ > 1 ? in[1] : in[0]);
}
