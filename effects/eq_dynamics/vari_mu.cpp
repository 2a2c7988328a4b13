/*
 * Models a compressor whose gain falls as a control voltage rises, followed by a fixed chain of
 * filters and curves. In each channel the detector signal is scaled by the present gain before it
 * is rectified, so gain and control voltage form a feedback loop that runs sample by sample; the
 * colouring then runs over the whole frame, outside that loop. The effect feeds its two channels
 * with left and right or with sum and difference, and mixes the result with the dry input.
 * Parameters go to one channel or to the shared mix and level.
 */
#include "effects/eq_dynamics/vari_mu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "dsp/compression_curve.h"
#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc Fairchild670Effect::kParams[] = {
    {0, -6.0f, 14.0f, 0, "Vert Gain", "dB"},
    {0, 0.0f, 10.0f, 5, "Vert Threshold", nullptr},
    {0, 0.0f, 10.0f, 5, "Vert DC Threshold", nullptr},
    {2, 0.0f, 5.0f, 5, "Vert Mode", nullptr},
    {0, -6.0f, 14.0f, 0, "Lat Gain", "dB"},
    {0, 0.0f, 10.0f, 5, "Lat Threshold", nullptr},
    {0, 0.0f, 10.0f, 5, "Lat DC Threshold", nullptr},
    {2, 0.0f, 5.0f, 5, "Lat Mode", nullptr},
    {0, 0.0f, 100.0f, 100, "Parallel Mix", "%"},
    {0, -15.0f, 15.0f, 0, "Level", nullptr},
    {2, 0.0f, 1.0f, 1, "Lat-Vert On/Off", nullptr},
    {0, 0.0f, 480.0f, 40, "Sidechain Vert", "Hz"},
    {0, 0.0f, 480.0f, 40, "Sidechain Lat", "Hz"},
};
static_assert(dspRowCountIs(Fairchild670Effect::kParams, Fairchild670Effect::kRowCount));

namespace {
// Modes 0 to 3 have a single capacitor, mode 4 adds a second node and mode 5 a third.
struct NetworkRow {
  double c1, c2, c3;
  float g12, g13, gleak;
};
// Capacitors (farads), node couplings and leak conductance of the six positions.
constexpr NetworkRow kNetwork[6] = {
    {2e-6, 0.0, 0.0, 0.0f, 0.0f, 1.6143613e-5f}, {2e-6, 0.0, 0.0, 0.0f, 0.0f, 6.673117e-6f},
    {4e-6, 0.0, 0.0, 0.0f, 0.0f, 6.6666666e-6f}, {4e-6, 0.0, 0.0, 0.0f, 0.0f, 4.5454545e-6f},
    {4e-6, 8e-6, 0.0, 1e-5f, 0.0f, 4.5454545e-6f}, {2e-6, 8e-6, 2e-5, 1e-5f, 1e-5f, 4.5454545e-6f},
};
constexpr float kChargeConductance = 0.00125f;
constexpr float kDcBlockHz = 7.23f;
// The two factors multiply to 0.5, so the difference returns to its normal level after processing
// but meets its channel three times as strong as a plain half difference.
constexpr float kSumDifferenceScale = 1.5f;
constexpr float kSumDifferenceInverse = 0.33333334f;

// 1/(fs'·C) with fs' = 1.1·fs; a missing capacitor leaves its node unconnected.
float integrationFactor(double c, float fs) { return c > 0.0 ? static_cast<float>(1.0 / (1.1 * fs * c)) : 0.0f; }
}  // namespace

VariMuNetwork variMuNetwork(int32_t mode, float fs, const VariMuNetwork& previous) {
  VariMuNetwork n = previous;
  n.gc = kChargeConductance;
  if (mode < 0 || mode > 5) return n;
  const NetworkRow& r = kNetwork[mode];
  // At 44100 Hz and 2e-6 farads this is about 10.3; times gc, v1 takes up about 1.3 % of the
  // rectifier's output per sample.
  n.k1 = integrationFactor(r.c1, fs);
  n.k2 = integrationFactor(r.c2, fs);
  n.k3 = integrationFactor(r.c3, fs);
  n.g12 = r.g12;
  n.g13 = r.g13;
  n.gleak = r.gleak;
  return n;
}

Fairchild670Channel::Fairchild670Channel() {
  softClip.configure(1, 1.25f, -1.25f, 0.75f, -0.75f);
  rectifier.configure(3, 0.0f, 0.0f, -0.06f, 0.0f);
  setSampleRate(44100.0f);
}

void Fairchild670Channel::setSampleRate(float fs) {
  sampleRate = fs;
  net = variMuNetwork(mode, fs, net);
  // The rate must be in the filters first, because the design calls below take just frequencies,
  // gains and widths.
  for (Biquad* b : {&highShelf, &lowBoost, &lowCut}) b->sampleRate = fs;
  dcBlocker.sampleRate = sideChainFilter.sampleRate = fs;
  dcBlocker.setHighpass(kDcBlockHz);
  sideChainFilter.setHighpass(sideChainHz);
  // Keeps the shelf below half the sample rate: at 16000 Hz it sits at 7200 Hz.
  highShelf.setHighShelf(0.8f, std::min(8000.0f, 0.45f * fs), 1.42f, 1.42f);
  lowBoost.setPeak(3.0f, 45.0f, 1.0f);
  lowCut.setPeak(-2.5f, 45.0f, 1.0f);
}

void Fairchild670Channel::setMode(int32_t m) {
  mode = m;
  // The voltages v1 to v3 are left as they are, so the gain does not jump when the mode changes.
  net = variMuNetwork(m, sampleRate, net);
}

void Fairchild670Channel::setSideChainFrequency(float hz) {
  // Remembered so that setSampleRate can design the filter again for a new rate.
  sideChainHz = hz;
  sideChainFilter.setHighpass(hz);
}

void Fairchild670Channel::reset() {
  v1 = v2 = v3 = 0.0f;
  highShelf.clearState();
  lowBoost.clearState();
  lowCut.clearState();
  dcBlocker.clearState();
  sideChainFilter.clearState();
}

float Fairchild670Channel::gainReductionDb() const {
  // Leaves out the make-up gain: v1 = 0.05 gives a share of 0.5, about -6 dB.
  return 20.0f * std::log10(std::max(1.0f - 10.0f * v1, 0.001f));
}

void Fairchild670Channel::process(float* out, const float* in, const float* detector) {
  const VariMuNetwork n = net;
  for (int i = 0; i < kFrameSize; ++i) {
    // Both inputs are read before out is written, so all three pointers may name the same block,
    // as in the sum/difference path.
    const float x = in[i], d = detector[i];
    // The floor keeps the gain positive once v1 reaches 0.1.
    const float a = std::max((1.0f - 10.0f * v1) * gain, 0.001f);
    out[i] = a * x;
    const float h = sideChainFilter.tick(d);
    // Taking v1 off the drive makes the charging weaken as the capacitor fills. A higher threshold
    // setting scales the signal up and so compresses more.
    const float r = rectifier.shape(std::fabs(h) * a * threshold - bias - v1);
    // The old voltages are copied so that all three updates start from the same instant, whatever
    // their order.
    const float o1 = v1, o2 = v2, o3 = v3;
    v3 = o3 + (o1 - o3) * n.g13 * n.k3;
    // With no drive, mode 2 decays in about 1.1 x 4e-6 / 6.6666666e-6 = 0.66 s. In modes 0 to 3
    // the couplings are 0, so v2 and v3 keep their charge until a mode connects them again.
    v1 = o1 + ((o2 - o1) * n.g12 + r * n.gc + (o3 - o1) * n.g13 - o1 * n.gleak) * n.k1;
    v2 = o2 + (o1 - o2) * n.g12 * n.k2;
  }
  flushTiny(v1);
  flushTiny(v2);
  flushTiny(v3);
  highShelf.processInPlace(out);
  softClip.process(out, kFrameSize);
  lowBoost.processInPlace(out);
  // Bends the wave unevenly, 0.5 to 0.5625 and -0.5 to -0.4375. This adds an offset, which the DC
  // blocker after it removes.
  for (int i = 0; i < kFrameSize; ++i) out[i] += 0.25f * out[i] * out[i];
  dcBlocker.processInPlace(out);
  lowCut.processInPlace(out);
  flushTiny(highShelf);
  flushTiny(lowBoost);
  flushTiny(lowCut);
  flushTiny(dcBlocker);
  flushTiny(sideChainFilter);
}

Fairchild670Effect::Fairchild670Effect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  setSampleRate(44100.0f, 2, 2);
}

void Fairchild670Effect::reset() {
  channel1.reset();
  channel2.reset();
}

void Fairchild670Effect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  channels = std::clamp(inCount, 1, 2);
  // Without a usable output count the effect assumes as many outputs as inputs.
  outChannels = outCount <= 0 ? channels : outCount;
  channel1.setSampleRate(fs);
  channel2.setSampleRate(fs);
}

float Fairchild670Effect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value, n = p.normalised;
  // Rows 4 to 7 and 12 belong to channel2. The shared rows also land on channel1 here but never
  // use ch.
  Fairchild670Channel& ch = (index >= 4 && index <= 7) || index == 12 ? channel2 : channel1;
  switch (index) {
    case kVertGain:
    case kLatGain:
      ch.setGain(dbToGain(x));
      break;
    case kVertThreshold:
    case kLatThreshold:
      // Threshold and bias take the normalised value: 0.5 gives a threshold of 1.75 and a bias of
      // 0.25.
      ch.setThreshold(n);
      break;
    case kVertDCThreshold:
    case kLatDCThreshold:
      ch.setBias(n);
      break;
    case kVertMode:
    case kLatMode:
      ch.setMode(choiceOf(x));
      break;
    case kParallelMix:
      wet.set(n);
      break;
    case kLevel:
      outputGain.set(dbToGain(x));
      break;
    case kLatVertOnOff:
      lateralVertical = x > 0.5f;
      break;
    case kSidechainVert:
    case kSidechainLat:
      ch.setSideChainFrequency(x);
      break;
    default:
      break;
  }
  return n;
}

void Fairchild670Effect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Both smoothers advance once per frame, outside the channel loops, so the channels share the
  // same gains.
  const float o = outputGain.step();
  const float w = wet.step();
  AlignedBlock16 res[2];
  if (channels < 2) {
    channel1.process(res[0].data, in[0].data, in[0].data);
  } else if (lateralVertical) {
    AlignedBlock16 a, b;
    for (int i = 0; i < kFrameSize; ++i) {
      // With left 1 and right 0.5, a and b are both 0.75; unprocessed, they would decode to 0.75 +
      // 0.25 = 1 and 0.75 - 0.25 = 0.5.
      a[i] = (in[0][i] + in[1][i]) * 0.5f;
      b[i] = (in[0][i] - in[1][i]) * kSumDifferenceScale;
    }
    channel1.process(a.data, a.data, a.data);
    channel2.process(b.data, b.data, b.data);
    for (int i = 0; i < kFrameSize; ++i) {
      res[0][i] = a[i] + b[i] * kSumDifferenceInverse;
      res[1][i] = a[i] - b[i] * kSumDifferenceInverse;
    }
  } else {
    channel1.process(res[0].data, in[0].data, in[0].data);
    channel2.process(res[1].data, in[1].data, in[1].data);
  }
  // The output gain is folded into both shares: w = 0.25 and o = 2 give 1.5 dry and 0.5 wet.
  const float dry = (1.0f - w) * o, wo = w * o;
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = dry * in[c][i] + wo * res[c][i];
  if (outChannels >= 2 && channels < 2) out[1] = out[0];
}

float Fairchild670Effect::getValue(int32_t which) {
  if (which == 0) return channel1.gainReductionDb();
  if (which == 1) return channel2.gainReductionDb();
  return 0.0f;
}

float Fairchild670Effect::getMeter(int32_t kind, int32_t, int32_t index, int32_t) {
  return kind == 3 ? getValue(index) : 0.0f;
}

bool Fairchild670Effect::writeLevelResponse(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  if (!file) return false;
  reset();
  AlignedBlock16 in[2], out[2];
  bool written = true;
  for (int32_t start = 0; start + kFrameSize <= kMeasureLength; start += kFrameSize) {
    // The level is constant within a frame and rises about 0.0026 dB from one to the next.
    const double inDb = -60.0 + 72.0 * start / kMeasureLength;
    const float amplitude = static_cast<float>(std::pow(10.0, inDb / 20.0));
    for (int i = 0; i < kFrameSize; ++i) {
      // Gives the pattern + + - -, so the last four samples averaged below hold one full period.
      const float x = ((start + i) / 2) % 2 == 0 ? amplitude : -amplitude;
      in[0][i] = x;
      in[1][i] = x;
    }
    process(out, in, 0);
    double magnitude = 0.0;
    for (int i = kFrameSize - 4; i < kFrameSize; ++i) magnitude += std::fabs(out[0][i]) / 4.0;
    const double outDb = magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -1000.0;
    written = written && std::fprintf(file.get(), "%f, %f\n", inDb, outDb) > 0;
  }
  // release() hands the file over, so it is closed just once and a failure while closing still
  // counts.
  return std::fclose(file.release()) == 0 && written;
}

DspEffect* createFairchild670Effect() { return new Fairchild670Effect(); }
