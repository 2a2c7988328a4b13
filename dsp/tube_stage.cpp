#include "dsp/tube_stage.h"

#include <algorithm>
#include <cmath>

#include "dsp/channel_pair.h"

#include "dsp/channel_pair.h"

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

// The table stage's loop over two channels at once; state is bias, previous output and
// coupling state per channel. The two channels' recursions overlap instead of running
// one after the other. Each channel's result is exactly that of the one-channel loop:
// the SSE2 form keeps the channels in lanes 0 and 1 (copied into 2 and 3) and does the
// scalar operations in the same order, with selects in place of the branches.
struct PairState {
  float bias[2], previous[2], state[2];
};

#if defined(__SSE2__)
void tablePair(const Shaper& sh, float upper, float lower, float rate, float decay, PairState& st, float* ch0,
               float* ch1, int count) noexcept {
  const __m128 vUpper = _mm_set1_ps(upper), vLower = _mm_set1_ps(lower);
  const __m128 vRate = _mm_set1_ps(rate), vDecay = _mm_set1_ps(decay);
  const __m128 two = _mm_set1_ps(2.0f), inverseRange = _mm_set1_ps(sh.inverseRange);
  const __m128 offset = _mm_set1_ps(7.36f), perSegment = _mm_set1_ps(8.695652f);
  const __m128 lowest = _mm_set1_ps(-1024.0f), highest = _mm_set1_ps(1024.0f);
  const __m128 belowValue = _mm_set1_ps(-sh.restOffset), aboveValue = _mm_set1_ps(1.0f - sh.restOffset);
  const __m128 scale = _mm_set1_ps(sh.outputScale), pole = _mm_set1_ps(sh.pole);
  const __m128i column = _mm_set1_epi32(sh.column), zero = _mm_setzero_si128(), last = _mm_set1_epi32(127);
  const auto pair = [](float a, float b) {
    const __m128 t = _mm_setr_ps(a, b, 0.0f, 0.0f);
    return _mm_movelh_ps(t, t);
  };
  __m128 b = pair(st.bias[0], st.bias[1]);
  __m128 previous = pair(st.previous[0], st.previous[1]);
  __m128 state = pair(st.state[0], st.state[1]);
  for (int i = 0; i < count; ++i) {
    const __m128 x01 = _mm_unpacklo_ps(_mm_load_ss(ch0 + i), _mm_load_ss(ch1 + i));
    const __m128 v = _mm_sub_ps(_mm_movelh_ps(x01, x01), b);
    const __m128 over = _mm_cmpgt_ps(v, vUpper), under = _mm_cmplt_ps(v, vLower);
    const __m128 excess = _mm_or_ps(_mm_and_ps(over, _mm_sub_ps(v, vUpper)),
                                    _mm_andnot_ps(over, _mm_and_ps(under, _mm_sub_ps(v, vLower))));
    b = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(excess, vRate), b), vDecay);
    // Shaper::curve
    const __m128 u = _mm_mul_ps(_mm_mul_ps(two, v), inverseRange);
    __m128 t = _mm_mul_ps(_mm_add_ps(u, offset), perSegment);
    t = _mm_and_ps(t, _mm_cmpord_ps(t, t));  // NaN to 0 first, then min and max clamp alike
    t = _mm_min_ps(_mm_max_ps(t, lowest), highest);
    const __m128i segment = _mm_add_epi32(column, _mm_cvttps_epi32(t));
    const int s0 = std::clamp(_mm_cvtsi128_si32(segment), 0, 127);
    const int s1 = std::clamp(_mm_cvtsi128_si32(_mm_shuffle_epi32(segment, 1)), 0, 127);
    const __m128 r0 = _mm_load_ps(sh.table[s0]), r1 = _mm_load_ps(sh.table[s1]);
    const __m128 c02 = _mm_unpacklo_ps(r0, r1), c13 = _mm_unpackhi_ps(r0, r1);
    const __m128 c0 = _mm_movelh_ps(c02, c02), c1 = _mm_movehl_ps(c02, c02);
    const __m128 c2 = _mm_movelh_ps(c13, c13), c3 = _mm_movehl_ps(c13, c13);
    const __m128 poly = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c0, u), c1), u), c2), u), c3);
    const __m128 below = _mm_castsi128_ps(_mm_cmplt_epi32(segment, zero));
    const __m128 above = _mm_castsi128_ps(_mm_cmpgt_epi32(segment, last));
    const __m128 inside = _mm_or_ps(_mm_and_ps(above, aboveValue), _mm_andnot_ps(above, poly));
    const __m128 y = _mm_mul_ps(_mm_or_ps(_mm_and_ps(below, belowValue), _mm_andnot_ps(below, inside)), scale);
    // Shaper::couple
    state = _mm_add_ps(_mm_mul_ps(state, pole), _mm_sub_ps(y, previous));
    previous = y;
    _mm_store_ss(ch0 + i, state);
    _mm_store_ss(ch1 + i, _mm_shuffle_ps(state, state, 1));
  }
  alignas(16) float lanes[3][4];
  _mm_store_ps(lanes[0], b);
  _mm_store_ps(lanes[1], previous);
  _mm_store_ps(lanes[2], state);
  for (int c = 0; c < 2; ++c) st.bias[c] = lanes[0][c], st.previous[c] = lanes[1][c], st.state[c] = lanes[2][c];
}
#else
void tablePair(const Shaper& sh, float upper, float lower, float rate, float decay, PairState& st, float* ch0,
               float* ch1, int count) noexcept {
  PairState s = st;  // a local, so the stores to the buffers cannot alias it
  const auto step = [&](float x, int c) {
    float& b = s.bias[c];
    const float v = x - b;
    const float excess = v > upper ? v - upper : (v < lower ? v - lower : 0.0f);
    b = (excess * rate + b) * decay;
    const float y = sh.curve(v) * sh.outputScale;
    return sh.couple(y, s.previous[c], s.state[c]);
  };
  channel_pair::run(ch0, ch1, count, [&](float x) { return step(x, 0); }, [&](float x) { return step(x, 1); });
  st = s;
}
#endif

}  // namespace

TubeStage::TubeStage() : sampleRate(44100.0f), channels(2), restOffset(0.0f) {}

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
  restOffset = placeCurve(kTriodeTransferCurve, column, segments);
}

void TubeStage::process(float* ch0, float* ch1, int count) noexcept {
  const Shaper shaper{segments, column, inverseRange, restOffset, outputScale, couplingPole};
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
    channel_pair::run(ch0, ch1, count, [&](float x) { return step(x, 0); }, [&](float x) { return step(x, 1); });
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

TubeTableStage::TubeTableStage() : restOffset(0.0f), bufferIndex(0), activeTable(tables[0]) {}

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
  restOffset = placeCurve(curve, column, tables[bufferIndex]);
  inverseRange = 1.0f / range;
  outputScale = -range;
  activeTable = tables[bufferIndex];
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
    tablePair(shaper, upperThreshold, lowerThreshold, chargeRate, biasDecay, st, ch0, ch1, count);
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
