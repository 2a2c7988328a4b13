#include "dsp/tube_stage.h"

#include <algorithm>
#include <cmath>

#include "dsp/channel_pair.h"
#include "dsp/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const int32_t kTriodeBiasColumns[32] = {47, 53, 55, 57, 58, 59, 59, 60, 61, 61, 62, 62, 63, 63, 64, 65,
                                        65, 66, 66, 67, 67, 68, 69, 69, 70, 71, 71, 72, 73, 74, 76, 76};
const int32_t kPentodeBiasColumns[32] = {31, 45, 53, 56, 57, 58, 59, 60, 61, 61, 62, 62, 63, 63, 64, 64,
                                         65, 66, 66, 67, 67, 68, 68, 69, 70, 71, 72, 73, 76, 84, 98, 98};

namespace {

// The bias column for an operating point; knob-driven circuits can put the point
// outside [min, max), so the index is clamped to the table.
int32_t biasColumn(const int32_t* columns, float position) noexcept {
  const float scaled = position * 32.0f;
  int index = 0;
  if (scaled >= 31.0f)
    index = 31;
  else if (scaled > 0.0f)
    index = static_cast<int>(scaled);
  return columns[index] - 65;
}

// Writes the curve shifted by e segments (Taylor shift P(u + 0.115 e)) with the value
// at u = 0 removed; returns that value.
float placeCurve(const float* curve, int32_t e, float (*out)[4]) noexcept {
  const float f = 0.115f * static_cast<float>(e);
  for (int k = 0; k < 128; ++k) {
    const float c3 = curve[4 * k], c2 = curve[4 * k + 1], c1 = curve[4 * k + 2], c0 = curve[4 * k + 3];
    out[k][0] = c3;
    out[k][1] = 3.0f * f * c3 + c2;
    out[k][2] = 3.0f * f * f * c3 + 2.0f * f * c2 + c1;
    out[k][3] = f * f * f * c3 + f * f * c2 + f * c1 + c0;
  }
  const float rest = out[std::clamp(e + 64, 0, 127)][3];
  for (int k = 0; k < 128; ++k) out[k][3] -= rest;
  return rest;
}

float couplingPoleFor(float rate, double rc) noexcept {
  if (rc == 0.0) return 0.0f;
  const double h = 2.0 * rate * rc;
  return static_cast<float>((h - 1.0) / (h + 1.0));
}

// One stage sample after the bias: curve lookup, output scale, coupling high-pass.
struct Shaper {
  const float (*table)[4];
  int32_t column;
  float inverseRange;
  float restOffset;
  float outputScale;
  float pole;

  float curve(float v) const noexcept {
    const float u = 2.0f * v * inverseRange;
    const float t = std::clamp((u + 7.36f) * 8.695652f, -1024.0f, 1024.0f);  // NaN-safe below
    const int s = column + static_cast<int>(t == t ? t : 0.0f);
    if (s < 0) return -restOffset;
    if (s > 127) return 1.0f - restOffset;
    const float* c = table[s];
    return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
  }
  float couple(float y, float& previous, float& state) const noexcept {
    state = state * pole + (y - previous);
    previous = y;
    return state;
  }
};

float flushBias(float b) noexcept { return std::fabs(b) < 1e-8f ? 0.0f : b; }

// Both channels of a stage in one loop: state is bias, previous output and coupling state
// per channel. The two channels' recursions overlap instead of running one after the
// other. Each channel's result is exactly that of the one-channel loop: the SSE2 form
// keeps the channels in lanes 0 and 1 and does the scalar operations in the same order,
// with selects in place of the branches (what lanes 2 and 3 hold is never read).
struct PairState {
  float bias[2], previous[2], state[2];
};

// The bias law: the table stage's (charges above upper, discharges below lower) or the
// one-curve stage's (charges above 150 V, as std::max(v - 150, 0) has it).
struct BiasLaw {
  float upper, lower, rate, decay;
};

#if defined(__SSE2__)
// The curve as the lanes read it: rows[0] and rows[129] are guard rows around the 128
// segments, so that the segment index, clamped to -1..128 in the float domain (where
// NaN becomes segment 0 first, as in Shaper::curve), needs no clamp of its own; the
// guard rows' results are replaced by the values off the ends.
struct LaneCurve {
  const float (*rows)[4];
  int32_t firstRow;  // column + 1: the row of segment 0 is rows[1]
  float lowest, highest;  // t clamped so that the segment stays within -1..128
  float inverseRange, below, above, scale, pole;
};

LaneCurve laneCurve(const Shaper& sh) noexcept {
  return {sh.table - 1,
          sh.column + 1,
          static_cast<float>(-1 - sh.column),
          static_cast<float>(128 - sh.column),
          sh.inverseRange,
          -sh.restOffset,
          1.0f - sh.restOffset,
          sh.outputScale,
          sh.pole};
}

template <bool kOneCurve>
__attribute__((always_inline)) inline void pairLoop(const LaneCurve& lc, const BiasLaw& law, PairState& st,
                                                    float* ch0, float* ch1, int count) noexcept {
  const __m128 vUpper = _mm_set1_ps(law.upper), vLower = _mm_set1_ps(law.lower);
  const __m128 vRate = _mm_set1_ps(law.rate), vDecay = _mm_set1_ps(law.decay);
  const __m128 two = _mm_set1_ps(2.0f), inverseRange = _mm_set1_ps(lc.inverseRange);
  const __m128 offset = _mm_set1_ps(7.36f), perSegment = _mm_set1_ps(8.695652f);
  const __m128 lowest = _mm_set1_ps(lc.lowest), highest = _mm_set1_ps(lc.highest);
  const __m128 belowValue = _mm_set1_ps(lc.below), aboveValue = _mm_set1_ps(lc.above);
  const __m128 scale = _mm_set1_ps(lc.scale), pole = _mm_set1_ps(lc.pole), zero = _mm_setzero_ps();
  const __m128i firstRow = _mm_set1_epi32(lc.firstRow), one = _mm_set1_epi32(1), lastRow = _mm_set1_epi32(128);
  const char* rows = reinterpret_cast<const char*>(lc.rows);
  __m128 b = _mm_setr_ps(st.bias[0], st.bias[1], 0.0f, 0.0f);
  __m128 previous = _mm_setr_ps(st.previous[0], st.previous[1], 0.0f, 0.0f);
  __m128 state = _mm_setr_ps(st.state[0], st.state[1], 0.0f, 0.0f);
  // One sample of both channels (lanes 0 and 1 of x01); returns the coupled output.
  // Inlined, so that the state stays in registers.
  const auto step = [&](__m128 x01) __attribute__((always_inline)) {
    const __m128 v = _mm_sub_ps(x01, b);
    __m128 excess;
    if constexpr (kOneCurve) {
      excess = _mm_max_ps(zero, _mm_sub_ps(v, vUpper));  // std::max(v - 150, 0), NaN kept
    } else {
      const __m128 over = _mm_cmpgt_ps(v, vUpper), under = _mm_cmplt_ps(v, vLower);
      excess = _mm_or_ps(_mm_and_ps(over, _mm_sub_ps(v, vUpper)),
                         _mm_andnot_ps(over, _mm_and_ps(under, _mm_sub_ps(v, vLower))));
    }
    b = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(excess, vRate), b), vDecay);
    // Shaper::curve
    const __m128 u = _mm_mul_ps(_mm_mul_ps(two, v), inverseRange);
    __m128 t = _mm_mul_ps(_mm_add_ps(u, offset), perSegment);
    t = _mm_and_ps(t, _mm_cmpord_ps(t, t));
    t = _mm_min_ps(_mm_max_ps(t, lowest), highest);
    const __m128i row = _mm_add_epi32(firstRow, _mm_cvttps_epi32(t));
    const __m128i at = _mm_slli_epi32(row, 4);
    const __m128 r0 = _mm_load_ps(reinterpret_cast<const float*>(rows + _mm_cvtsi128_si32(at)));
    const __m128 r1 =
        _mm_load_ps(reinterpret_cast<const float*>(rows + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1))));
    const __m128 c02 = _mm_unpacklo_ps(r0, r1), c13 = _mm_unpackhi_ps(r0, r1);
    const __m128 c1 = _mm_movehl_ps(c02, c02), c3 = _mm_movehl_ps(c13, c13);
    const __m128 poly = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c02, u), c1), u), c13), u), c3);
    const __m128 below = _mm_castsi128_ps(_mm_cmplt_epi32(row, one));
    const __m128 above = _mm_castsi128_ps(_mm_cmpgt_epi32(row, lastRow));
    const __m128 inside = _mm_or_ps(_mm_and_ps(above, aboveValue), _mm_andnot_ps(above, poly));
    const __m128 y = _mm_mul_ps(_mm_or_ps(_mm_and_ps(below, belowValue), _mm_andnot_ps(below, inside)), scale);
    // Shaper::couple
    state = _mm_add_ps(_mm_mul_ps(state, pole), _mm_sub_ps(y, previous));
    previous = y;
    return state;
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 a = _mm_loadu_ps(ch0 + i), c = _mm_loadu_ps(ch1 + i);
    const __m128 lo = _mm_unpacklo_ps(a, c), hi = _mm_unpackhi_ps(a, c);  // (left, right) by sample
    const __m128 y0 = step(lo);
    const __m128 y1 = step(_mm_movehl_ps(lo, lo));
    const __m128 y2 = step(hi);
    const __m128 y3 = step(_mm_movehl_ps(hi, hi));
    const __m128 first = _mm_movelh_ps(y0, y1), second = _mm_movelh_ps(y2, y3);
    _mm_storeu_ps(ch0 + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(ch1 + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  for (; i < count; ++i) {
    const __m128 y = step(_mm_unpacklo_ps(_mm_load_ss(ch0 + i), _mm_load_ss(ch1 + i)));
    _mm_store_ss(ch0 + i, y);
    _mm_store_ss(ch1 + i, _mm_shuffle_ps(y, y, 1));
  }
  alignas(16) float lanes[3][4];
  _mm_store_ps(lanes[0], b);
  _mm_store_ps(lanes[1], previous);
  _mm_store_ps(lanes[2], state);
  for (int c = 0; c < 2; ++c) st.bias[c] = lanes[0][c], st.previous[c] = lanes[1][c], st.state[c] = lanes[2][c];
}

// The same loop in two encodings: the AVX one (three-operand forms, fewer register
// copies) where the processor has it, chosen once by the stage's owner; the same result.
template <bool kOneCurve>
void pairBaseline(const Shaper& sh, const BiasLaw& law, PairState& st, float* ch0, float* ch1, int count) noexcept {
  pairLoop<kOneCurve>(laneCurve(sh), law, st, ch0, ch1, count);
}
template <bool kOneCurve>
__attribute__((target("avx2"))) void pairWide(const Shaper& sh, const BiasLaw& law, PairState& st, float* ch0,
                                              float* ch1, int count) noexcept {
  pairLoop<kOneCurve>(laneCurve(sh), law, st, ch0, ch1, count);
}

template <bool kOneCurve>
void runPair(bool wide, const Shaper& sh, const BiasLaw& law, PairState& st, float* ch0, float* ch1,
             int count) noexcept {
  if (wide)
    pairWide<kOneCurve>(sh, law, st, ch0, ch1, count);
  else
    pairBaseline<kOneCurve>(sh, law, st, ch0, ch1, count);
}
#else
template <bool kOneCurve>
void runPair(bool, const Shaper& sh, const BiasLaw& law, PairState& st, float* ch0, float* ch1, int count) noexcept {
  PairState s = st;  // a local, so the stores to the buffers cannot alias it
  const auto step = [&](float x, int c) {
    float& b = s.bias[c];
    const float v = x - b;
    const float excess = kOneCurve ? std::max(v - law.upper, 0.0f)
                                   : (v > law.upper ? v - law.upper : (v < law.lower ? v - law.lower : 0.0f));
    b = (excess * law.rate + b) * law.decay;
    const float y = sh.curve(v) * sh.outputScale;
    return sh.couple(y, s.previous[c], s.state[c]);
  };
  channel_pair::run(ch0, ch1, count, [&](float x) { return step(x, 0); }, [&](float x) { return step(x, 1); });
  st = s;
}
#endif

}  // namespace

TubeStage::TubeStage() : sampleRate(44100.0f), channels(2), restOffset(0.0f), wide(cpu::hasAvx2Fma()) {}

void TubeStage::setFormat(float fs, int channelCount) noexcept {
  sampleRate = fs;
  channels = std::clamp(channelCount, 1, 2);
}

void TubeStage::reset() noexcept {
  for (int c = 0; c < 2; ++c) bias[c] = previousOutput[c] = couplingState[c] = 0.0f;
}

void TubeStage::setCircuit(float, float, float, float Rsrc, float g, float Cc, float Rc) noexcept {
  gain = g;
  chargeRate = 1.0f / ((Rsrc * 4.5454544e-6f + 1.0f) * 0.001f * sampleRate * g);
  biasDecay = std::pow(0.01f, 1.0f / (0.01f * sampleRate));
  couplingPole = couplingPoleFor(sampleRate, static_cast<double>(Cc) * Rc);
}

void TubeStage::selectCurve(float min, float op, float max) noexcept {
  float range = max - min;
  if (!(range > 1e-6f)) range = 1e-6f;  // degenerate range: an almost silent stage
  inverseRange = 1.0f / range;
  outputScale = -range;
  column = biasColumn(kTriodeBiasColumns, (op - min) / range);
  restOffset = placeCurve(kTriodeTransferCurve, column, segments + 1);
}

void TubeStage::process(float* ch0, float* ch1, int count) noexcept {
  const Shaper shaper{segments + 1, column, inverseRange, restOffset, outputScale, couplingPole};
  // State in locals (a store to the buffer could otherwise alias it); two channels side
  // by side, so that their recursions overlap.
  float b[2] = {bias[0], bias[1]}, previous[2] = {previousOutput[0], previousOutput[1]};
  float state[2] = {couplingState[0], couplingState[1]};
  const auto step = [&](float x, int c) {
    const float v = x - b[c];
    b[c] = (std::max(v - 150.0f, 0.0f) * chargeRate + b[c]) * biasDecay;
    const float y = shaper.curve(v) * outputScale;
    return shaper.couple(y, previous[c], state[c]);
  };
  float* data[2] = {ch0, ch1};
  if (channels >= 2 && ch0 != nullptr && ch1 != nullptr) {
    PairState st{{b[0], b[1]}, {previous[0], previous[1]}, {state[0], state[1]}};
    runPair<true>(wide, shaper, {150.0f, 0.0f, chargeRate, biasDecay}, st, ch0, ch1, count);
    for (int c = 0; c < 2; ++c) b[c] = st.bias[c], previous[c] = st.previous[c], state[c] = st.state[c];
  } else {
    for (int c = 0; c < channels; ++c) {
      float* x = data[c];
      if (x == nullptr) continue;
      for (int i = 0; i < count; ++i) x[i] = step(x[i], c);
    }
  }
  for (int c = 0; c < 2; ++c) {
    if (c >= channels || data[c] == nullptr) continue;
    bias[c] = flushBias(b[c]);
    previousOutput[c] = previous[c];
    couplingState[c] = state[c];
  }
}

TubeTableStage::TubeTableStage()
    : restOffset(0.0f), bufferIndex(0), wide(cpu::hasAvx2Fma()), activeTable(tables[0] + 1) {}

void TubeTableStage::reset() noexcept {
  for (int c = 0; c < 2; ++c) bias[c] = previousOutput[c] = couplingState[c] = 0.0f;
}

void TubeTableStage::setTubeRange(int s, float min, float op, float max) noexcept {
  s = std::clamp(s, 0, 1);
  lnMax[s] = std::log(max);
  lnRange[s] = std::log(max - min);
  lnGap[s] = std::log(max - op);
}

void TubeTableStage::setTriode(int s, const float* c, float, float, float, float Rsrc, float Cc, float Rc) noexcept {
  s = std::clamp(s, 0, 1);
  settingCurve[s] = c;
  settingColumns[s] = c == kTriodeTransferCurve ? kTriodeBiasColumns : kPentodeBiasColumns;
  settingChargeRate[s] = 1.0f / ((Rsrc / 220000.0f + 1.0f) * 0.003f * rate);
  settingLower[s] = -10000.0f;
  settingUpper[s] = std::exp(lnMax[s]);
  settingRc[s] = Cc * Rc;
}

void TubeTableStage::setPentode(int s, const float* c, float Rgrid, float Cgrid, float, float Cc, float Rc) noexcept {
  s = std::clamp(s, 0, 1);
  settingCurve[s] = c;
  settingColumns[s] = kPentodeBiasColumns;
  const float max = std::exp(lnMax[s]);
  settingUpper[s] = max;
  settingLower[s] = max - std::exp(lnRange[s]);
  settingRc[s] = Cc * Rc;
  settingChargeRate[s] = 1.0f / (Rgrid * Cgrid * rate);
}

void TubeTableStage::setMorph(float x) noexcept {
  const int pick = x >= 0.5f ? 1 : 0;
  curve = settingCurve[pick];
  columns = settingColumns[pick];
  const auto mixLog = [x](const float* v) { return std::exp((1.0f - x) * v[0] + x * v[1]); };
  const auto mix = [x](const float* v) { return (1.0f - x) * v[0] + x * v[1]; };
  const float max = mixLog(lnMax);
  float range = mixLog(lnRange);
  const float gap = mixLog(lnGap);
  if (!(range > 1e-6f)) range = 1e-6f;
  const float min = max - range;
  column = biasColumn(columns, (max - gap - min) / range);
  restOffset = placeCurve(curve, column, tables[bufferIndex] + 1);
  inverseRange = 1.0f / range;
  outputScale = -range;
  activeTable = tables[bufferIndex] + 1;
  bufferIndex = 1 - bufferIndex;
  chargeRate = mix(settingChargeRate);
  lowerThreshold = mix(settingLower);
  upperThreshold = mix(settingUpper);
  biasDecay = std::pow(0.01f, 1.0f / (0.05f * rate));
  couplingPole = couplingPoleFor(rate, mix(settingRc));
}

void TubeTableStage::process(float* ch0, float* ch1, int count) noexcept {
  const Shaper shaper{activeTable, column, inverseRange, restOffset, outputScale, couplingPole};
  const int n = std::clamp(channels, 1, 2);
  if (n == 2 && ch0 != nullptr && ch1 != nullptr) {
    PairState st{{bias[0], bias[1]}, {previousOutput[0], previousOutput[1]}, {couplingState[0], couplingState[1]}};
    runPair<false>(wide, shaper, {upperThreshold, lowerThreshold, chargeRate, biasDecay}, st, ch0, ch1, count);
    for (int c = 0; c < 2; ++c) {
      bias[c] = flushBias(st.bias[c]);
      previousOutput[c] = st.previous[c];
      couplingState[c] = st.state[c];
    }
    return;
  }
  float* data[2] = {ch0, ch1};
  for (int c = 0; c < n; ++c) {
    float* x = data[c];
    if (x == nullptr) continue;
    float b = bias[c];
    for (int i = 0; i < count; ++i) {
      const float v = x[i] - b;
      const float excess = v > upperThreshold ? v - upperThreshold : (v < lowerThreshold ? v - lowerThreshold : 0.0f);
      b = (excess * chargeRate + b) * biasDecay;
      const float y = shaper.curve(v) * outputScale;
      x[i] = shaper.couple(y, previousOutput[c], couplingState[c]);
    }
    bias[c] = flushBias(b);
  }
}

void ClipperStage::setCircuit(float R, float C, float Rg) noexcept {
  seriesR = R;
  step = 0.5f / (C * sampleRate);
  divider = Rg / (R + Rg);
}

void ClipperStage::process(float* buf, int count) noexcept {
  float vc = capacitorVoltage;
  for (int i = 0; i < count; ++i) {
    const float v = buf[i] - vc;
    const float w = v * divider;
    float y;
    if (w >= upperClip)
      y = upperLevel;
    else if (w > upperKnee)
      y = (upperA2 * w + upperA1) * w + upperA0;
    else if (w >= lowerKnee)
      y = w;
    else if (w > lowerClip)
      y = (lowerA2 * w + lowerA1) * w + lowerA0;
    else
      y = lowerLevel;
    const float current = (v - y) / seriesR;
    vc += (current + previousCurrent) * step;
    previousCurrent = current;
    buf[i] = y;
  }
  capacitorVoltage = vc;
}
