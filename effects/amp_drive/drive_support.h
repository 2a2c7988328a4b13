#pragma once
// Pieces shared by the drive pedals, bass drives, preamp and tube distortion: the
// position-based parameter entries, once-per-frame denormal guards of the resampling paths (up-sampler
// histories, decimator states and output frames that decayed below 1e-15, 300 dB under
// full scale, become exact zeros) and the two channels' cascades in one pass.

#include <cmath>
#include <cstdint>
#include <new>

#include "dsp/denormal_guard.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/oversampler.h"
#include "effects/amp_drive/amp_taper.h"

namespace amp {

// A knob position for a row: valid only for an index inside the table; NaN counts as 0.
struct Position {
  bool valid = false;
  float x = 0.0f;       // clamped into 0..1
  float native = 0.0f;  // the row's value at x
};

inline Position position(const DspParamDesc* table, int32_t rows, int32_t index, float normalised) {
  Position p;
  if (index < 0 || index >= rows) return p;
  float x = std::isnan(normalised) ? 0.0f : normalised;
  p.x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  p.native = DspParamDesc::toNative(table[index], p.x);
  p.valid = true;
  return p;
}

// The native entry of effects that apply positions: clamps and normalises through the
// row and, unless convertOnly, applies through setParameterNormalised. Out of range: 0.
inline float nativeThroughPosition(DspEffect& fx, const DspParamDesc* table, int32_t rows, int32_t index,
                                   float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(table, rows, index, native);
  if (!c.valid) return 0.0f;
  if (!convertOnly) fx.setParameterNormalised(index, c.normalised, 0);
  return c.normalised;
}

inline void flushTinyValues(float* v, int n) noexcept {
  for (int i = 0; i < n; ++i) ::flushTiny(v[i]);
}

inline void flushTiny(Decimator2x& d) noexcept {
  flushTinyValues(d.stage1, 6);
  flushTinyValues(d.stage2, 6);
  flushTinyValues(d.scratch, 32);
}

inline void flushTinyFrame(float* frame) noexcept { flushTinyValues(frame, kFrameSize); }

// Each channel's frame through its own cascade, exactly as process() gives it; two
// channels run in one loop, their recursions overlapping.
inline void processCascades(BiquadCascade4* c, AlignedBlock16* frames, int count) noexcept {
  BiquadCascade4::processChannels(c, frames[0].data, count == 2 ? frames[1].data : nullptr);
}

}  // namespace amp
