/*
 * Converts parameter values between a 0..1 position and native units, one table row per parameter,
 * and gives the effect base class its mostly empty default behaviour. toNative and
 * clampToNormalised are a pair: apart from rounding and special positions, each scale's formula in
 * one inverts the other's, so they must change together. dspClampRow and dspRowToNative shield
 * them from bad indexes and NaN. dspStandardSetNormalised adds the call to setParameter, and the
 * table-driven effect forwards to it with its own descriptor.
 */
#include "dsp/effect.h"

#include <cmath>
#include <cstdlib>

namespace {
// Truncation toward zero after adding or subtracting a half: halves round away from zero.
float roundHalfAway(float t) {
  return t >= 0.0f ? static_cast<float>(static_cast<int64_t>(t + 0.5f))
                   : static_cast<float>(static_cast<int64_t>(t - 0.5f));
}
}  // namespace

// x is not clamped here, and the special positions are matched by exact comparison. The
// logarithmic kinds divide by min, so their rows need a non-zero one.
float DspParamDesc::toNative(const DspParamDesc& row, float x) {
  const float mn = row.min, mx = row.max, r = mx - mn;
  switch (row.kind) {
    case kScaleLog:
      return std::pow(mx / mn, x) * mn;
    case kScaleChoice:
      return roundHalfAway(r * x + mn);
    case kScaleLinearOff:
      if (x == 0.0f) return kDspOffValue;
      return r * x + mn;
    case kScaleLogEnds:
      // Both ends leave the curve for fixed values that ignore the row's range.
      if (x == 0.0f) return 0.0f;
      if (x == 1.0f) return 1000.0f;
      return std::pow(mx / mn, x) * mn;
    case kScaleBipolarLog:
      // Each half is a log sweep away from the centre. With 1..100, x = 0.75 gives 10 and x = 0.25
      // gives -10; magnitudes between 0 and min are skipped.
      if (x == 0.5f) return 0.0f;
      if (x > 0.5f) return std::pow(mx / mn, (x - 0.5f) * 2.0f) * mn;
      return -(std::pow(mx / mn, (0.5f - x) * 2.0f) * mn);
    case kScaleReversedLog:
      // The log curve is mirrored, so x = 0 still gives min and x = 1 max, but the finest steps
      // lie near max.
      return (mn + mx) - std::pow(mx / mn, 1.0f - x) * mn;
    case kScaleRatio:
      // Unity sits at the centre whatever the limits: with 0.25..4, x = 0.25 gives 0.5 and x =
      // 0.75 gives 2.
      if (x == 0.5f) return 1.0f;
      if (x > 0.5f) return std::pow(mx, (x - 0.5f) * 2.0f);
      return std::pow(1.0f / mn, 2.0f * x) * mn;
    case kScaleFader:
      if (x == 0.0f) return kDspOffValue;
      // The lower half of the travel covers two thirds of the range. With -60..0, x = 0.25 gives
      // -40, 0.5 gives -20 and 0.75 gives -10.
      if (x > 0.5f) return r * ((x + 0.5f) * 2.0f) * 0.33333334f + mn;
      return r * (4.0f * x) * 0.33333334f + mn;
    default:
      return r * x + mn;
  }
}

// v is both input and output: the caller gets the clamped native value back in it, and the
// position as the result.
float DspParamDesc::clampToNormalised(const DspParamDesc& row, float& v) {
  const float mn = row.min, mx = row.max, r = mx - mn;
  // Step 1: clamp in place.
  switch (row.kind) {
    case kScaleLinear:
      if (mn <= mx) {
        if (v < mn) v = mn;
        if (v > mx) v = mx;
      } else {
        // A row may run downwards, with min above max. The normalising division still works
        // because r is negative too: for 10..0, v = 4 gives -6 / -10 = 0.6.
        if (v < mx) v = mx;
        if (v > mn) v = mn;
      }
      break;
    case kScaleLinearOff:
    case kScaleFader:
      if (v > mx) v = mx;  // below min means off and stays
      break;
    case kScaleBipolarLog:
      if (v > mx) v = mx;
      if (v < -mx) v = -mx;
      break;
    default:
      if (v < mn)
        v = mn;
      else if (v > mx)
        v = mx;
      break;
  }
  // Step 2: normalise.
  switch (row.kind) {
    case kScaleLog:
    case kScaleLogEnds: {
      const float rr = 1.0f / mn;
      return std::log(rr * v) / std::log(rr * mx);
    }
    case kScaleLinearOff:
      // Values below min share position 0, which toNative turns into the off value.
      return v >= mn ? (v - mn) / r : 0.0f;
    case kScaleBipolarLog: {
      const float rr = 1.0f / mn;
      if (-mn < v && v < mn) return 0.5f;
      if (v > 0.0f) return (std::log(rr * v) / std::log(rr * mx) + 1.0f) * 0.5f;
      return (1.0f - std::log(-(rr * v)) / std::log(rr * mx)) * 0.5f;
    }
    case kScaleReversedLog: {
      const float rr = 1.0f / mn;
      return 1.0f - std::log((mn + mx - v) * rr) / std::log(rr * mx);
    }
    case kScaleRatio: {
      if (v == 1.0f) return 0.5f;
      if (v > 1.0f) return std::log(v) * 0.5f / std::log(mx) + 0.5f;
      const float rr = 1.0f / mn;
      return std::log(rr * v) * 0.5f / std::log(rr);
    }
    case kScaleFader: {
      if (v < mn) return 0.0f;
      // t is the native value at mid-travel, where the two slopes meet.
      const float t = (2.0f * r) * 0.33333334f + mn;
      if (v > t) return (v - mn) * 3.0f / (2.0f * r) - 0.5f;
      return (v - mn) * 3.0f / (4.0f * r);
    }
    default:
      return (v - mn) / r;
  }
}

DspEffect::~DspEffect() { std::free(valueCache); }

void DspEffect::setSampleRate(float, int32_t, int32_t) {}
int32_t DspEffect::getInfo(DspEffectInfo*) { return 0; }
void DspEffect::reservedA() {}
void DspEffect::setRawData(int32_t, const void*, int32_t) {}
void DspEffect::setSongPosition(double) {}
void DspEffect::setTempo(float) {}
void DspEffect::idle() {}
void DspEffect::getDisplayData(int32_t, int32_t, float*) {}
float DspEffect::getValue(int32_t) { return 0.0f; }
float DspEffect::getMeter(int32_t, int32_t, int32_t, int32_t) { return 0.0f; }

void DspEffect::setPower(int32_t on) {
  // Repeating the present state does nothing, so reset runs only on a change to 1.
  if (on == power) return;
  power = on;
  if (on == 1) reset();
}

void DspEffect::setMode(int32_t m) { mode = m; }
float DspEffect::reservedB(double) { return 0.0f; }
void DspEffect::reservedC() {}
void DspEffect::reservedD() {}
void DspEffect::elapse(int32_t) {}

void DspEffect::prepareInfo() {
  DspEffectInfo info;
  if (!getInfo(&info)) return;
  paramCount = info.paramCount;
  // The cache is allocated once; later calls keep the block and its contents.
  if (paramCount >= 1 && !valueCache) {
    valueCache = static_cast<float*>(std::malloc(sizeof(float) * (paramCount + 2)));
    if (!valueCache) {
      // A zero count keeps loops over the parameters away from the null cache.
      paramCount = 0;
      return;
    }
    for (int i = 0; i < paramCount; ++i) valueCache[i] = -1.0f;
    valueCache[paramCount] = valueCache[paramCount + 1] = 0.0f;
  }
}

int32_t dspFillInfo(DspEffectInfo* info, const DspDescriptor& d) {
  info->params = d.params;
  info->paramCount = d.rows;
  if (d.group != kDspLeaveAsPreset) info->group = d.group;
  info->stereoCapable = d.stereoCapable;
  if (d.latency != kDspLeaveAsPreset) info->latency = d.latency;
  if (d.furtherCount != kDspLeaveAsPreset) info->furtherCount = d.furtherCount;
  // Weight accumulates, so filling the same info twice adds it twice.
  info->weight += d.weightAdd;
  return 1;
}

DspClamped dspClampRow(const DspParamDesc* table, int32_t rows, int32_t index, float native) {
  DspClamped c;
  if (index < 0 || index >= rows) return c;
  // NaN fails every comparison and would pass through the clamp unchanged.
  if (std::isnan(native)) native = table[index].min;
  c.valid = true;
  c.value = native;
  c.normalised = DspParamDesc::clampToNormalised(table[index], c.value);
  return c;
}

float dspRowToNative(const DspParamDesc* table, int32_t rows, int32_t index, float normalised) {
  if (index < 0 || index >= rows) return 0.0f;
  if (std::isnan(normalised)) normalised = 0.0f;
  return DspParamDesc::toNative(table[index], normalised);
}

float dspStandardSetNormalised(DspEffect& fx, const DspParamDesc* table, int32_t rows, int32_t index,
                               float normalised, int32_t convertOnly) {
  // Checked here as well, because dspRowToNative's 0 for a bad index would otherwise be handed to
  // setParameter.
  if (index < 0 || index >= rows) return 0.0f;
  const float native = dspRowToNative(table, rows, index, normalised);
  if (!convertOnly) fx.setParameter(index, native, 0);
  return native;
}

int32_t DspTableEffect::getInfo(DspEffectInfo* info) { return dspFillInfo(info, descriptor); }

float DspTableEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, descriptor.params, descriptor.rows, index, normalised, convertOnly);
}
