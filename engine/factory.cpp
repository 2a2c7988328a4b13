/*
 * Looks a type code up in the registry on each call and keeps no state, so creation and
 * conversions follow the same row.
 */
#include "engine/factory.h"

namespace {
DspRowTable tableOf(int typeCode) {
  // An unknown code yields null params and count 0, so callers need not test the row itself.
  const DspEffectType* t = dspEffectType(typeCode);
  return t ? t->table : DspRowTable{};
}
}  // namespace

int dspTypeCodes(const int** codes) {
  const std::span<const int> created = dspCreatedTypeCodes();
  *codes = created.data();
  return static_cast<int>(created.size());
}

DspEffect* dspCreateEffect(int typeCode) {
  const DspEffectType* t = dspEffectType(typeCode);
  // A row may exist without a creator, so both are tested.
  return t && t->create ? t->create(typeCode) : nullptr;
}

const DspParamDesc* dspParamTable(int typeCode) { return tableOf(typeCode).params; }

int dspParamCount(int typeCode) { return tableOf(typeCode).count; }

float dspParamNativeToNormalised(int typeCode, int index, float native) {
  const DspRowTable t = tableOf(typeCode);
  // Tested before the index, otherwise a missing table would give 0, like a bad index.
  if (!t.params) return kNoParamTable;
  if (index < 0 || index >= t.count) return 0.0f;
  return DspParamDesc::clampToNormalised(t.params[index], native);
}

float dspParamNormalisedToNative(int typeCode, int index, float normalised) {
  const DspRowTable t = tableOf(typeCode);
  if (!t.params) return kNoParamTable;
  if (index < 0 || index >= t.count) return 0.0f;
  return DspParamDesc::toNative(t.params[index], normalised);
}
