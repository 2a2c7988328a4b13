/*
 * Builds a stereo reverb from two half-loops that feed each other, each made of early lines,
 * all-passes, delays, a decay shelf and damping. setParameter and setSampleRate turn parameters
 * into line lengths, gains and filter coefficients through the apply methods, which the audio path
 * then only reads. For each frame, process leads to frame, which steps the crossfade, runs network
 * and hands the wet signal to outputStage. The output is not taken from the end of the loop: it is
 * a weighted sum of taps spread over the lines of both halves.
 */
#include "effects/mod_space/hall_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/control_rate.h"
#include "dsp/section_pair.h"
#include "effects/mod_space/reverb_lanes.h"

REVERB_LANES_IN_THIS_FILE

const DspParamDesc HallReverbEffect::kParams[] = {
    {kScaleLog, 0.6f, 20, 2, "Time", "Sec"},           {kScaleLinear, 0, 100, 50, "Size", "%"},
    {kScaleLinear, 0, 100, 50, "Diffusion", "%"},      {kScaleLinear, 0, 100, 50, "Shape", "%"},
    {kScaleLog, 0.25f, 4, 1, "High", "x"},             {kScaleLinear, 0, 100, 15, "Wet", "%"},
    {kScaleLinear, 0, 100, 50, "Spread", "%"},         {kScaleLinear, 0, 0.5f, 0, "Predelay", "S"},
    {kScaleLinear, 0, 100, 0, "FB Left", "%"},         {kScaleLinear, 0, 100, 0, "FB Right", "%"},
    {kScaleLog, 800, 18000, 18000, "Damping", "Hz"},   {kScaleLinear, 0, 100, 20, "Spin", "%"},
    {kScaleLinear, 0, 100, 5.882353f, "Wander", "%"},  {kScaleLog, 0.25f, 4, 1, "Low", "x"},
    {kScaleLog, 30, 960, 200, "Low Freq", "Hz"},       {kScaleLog, 1100, 18000, 5000, "High Freq", "Hz"},
    {kScaleLog, 20, 1000, 20, "Low Cut", "Hz"},        {kScaleLinear, 0, 100, 100, "Dry", "%"},
    {kScaleChoice, 0, 1, 0, "Predelay Sync", nullptr}, {kScaleChoice, 0, 8, 6, "Predelay BPM", nullptr},
    {kScaleLinear, -1, 1, 0, "Mix Offset", nullptr},
};
// This checks the number of rows but not their order, which must match the indices that
// setParameter switches on.
static_assert(dspRowCountIs(HallReverbEffect::kParams, HallReverbEffect::kRowCount));

namespace {
int32_t toInt(double v) { return static_cast<int32_t>(v); }
// Seconds to -60 dB (before the shelves) of a Time position.
float timeOfPosition(float q) { return std::pow(q, 0.4f) * 7.9f + 1.8f; }
}  // namespace

HallReverbEffect::HallReverbEffect(int32_t mix) : ReverbEffectBase(mix, kParams, kRows, kInfoWeight) {
  predelaySeconds = 0.002f;
  predelayL.feedback = predelayR.feedback = 0.0f;
  al1.feedback = al2.feedback = -0.56f;
  mal.feedback = 0.56f;
  ar1.feedback = ar2.feedback = 0.56f;
  mar.feedback = -0.56f;
  setSampleRate(44100.0f, 2, 2);
  fadeState = kIdle;
  fade = 1.0f;
  reset();
}

// Size scales the diffusers and loop lines by c, from 1 to 10 at 44100 Hz; Spread scales the early
// lines by b. At size 0.5, c is 5.5, so 38 becomes 209 samples. The added 0.01 keeps the early
// lines from collapsing at spread 0, where b is 0.16 and el1 is 81 samples long.
void HallReverbEffect::applyLengths() noexcept {
  const double r = sampleRate / 44100.0;
  const double c = (9.0 * sizePos + 1.0) * r;
  const double b = (spreadPos + 0.01) * r * 16.0;
  diffusers[0].setDelay(toInt(38 * c));
  diffusers[1].setDelay(toInt(89 * c));
  diffusers[2].setDelay(toInt(45 * c));
  diffusers[3].setDelay(toInt(74 * c));
  el2Tap = toInt(150 * b);
  er1Tap = toInt(55 * b);
  er2Tap = toInt(281 * b);
  el1.setDelay(std::min(toInt(4077 * b / 8), kEarlyLimit));
  el2.setDelay(std::min(el2Tap + toInt(7027 * b / 8), kEarlyLimit));
  er1.setDelay(std::min(er1Tap + toInt(6305 * b / 8), kEarlyLimit));
  er2.setDelay(std::min(er2Tap + toInt(8120 * b / 8), kEarlyLimit));
  al1.setDelay(toInt(428 * c));
  dl1.setDelay(toInt(423 * c));
  mal.setDelay(toInt(129 * c));
  dl2.setDelay(toInt(761 * c));
  al2.setDelay(toInt(228 * c));
  dl3.setDelay(2 + toInt(581 * c));
  ar1.setDelay(toInt(285 * c));
  dr1.setDelay(toInt(443 * c) - 1);
  mar.setDelay(toInt(269 * c));
  dr2.setDelay(toInt(837 * c));
  ar2.setDelay(toInt(226 * c));
  // dr3's output waits one 16-sample frame in t5 before the left half takes it, so the line is
  // shorter by that much and the path keeps its nominal length.
  dr3.setDelay(toInt(547 * c) - 16);

  // Shape picks one of 128 gain pairs; position 0.5 uses row 63. e weights the taps on the first
  // loop lines and ar1, d those on mal, dl2 and dr2, while the dl3 and dr3 taps keep fixed gains.
  const float* row = constantPowerTable[std::clamp(toInt(127 * shapePos), 0, 127)];
  const float e = row[0], d = row[1];
  auto n = [c](int k) { return toInt(k * c); };
  const Tap left[kLeftTaps] = {
      {&dl1, n(15), -0.172f * e},           {&mal, 0, 0.06f * d},
      {&dl2, n(160), 0.0182f * d},          {&dl2, n(160) + n(433), 0.016f * d},
      {&dl3, 2, 0.325f},                    {&dl3, 2 + n(431), -0.13f},
      {&ar1, n(25), 0.67f * e},             {&dr1, n(25) + n(183), -0.195f * e},
      {&dr1, n(25) + n(183) + n(175), -0.17f * e}, {&dr2, n(356), -0.0167f * d},
      {&dr2, n(356) + n(398), 0.0144f * d}, {&dr3, 0, -0.325f},
      {&dr3, n(431), 0.195f}};
  const Tap right[kRightTaps] = {
      {&dl1, n(4), -0.222f * e},            {&dl1, n(4) + n(279), 0.19092f * e},
      {&dl2, n(42), 0.0444f * d},           {&dl2, n(42) + n(432), -0.017094f * d},
      {&dl3, 2 + n(91), -0.396825f},        {&dl3, 2 + n(192), -0.238095f},
      {&dr1, n(61), 0.50616f * e},          {&dr1, n(61) + n(237), 0.18981f * e},
      {&dr2, n(166), -0.018537f * d},       {&dr2, n(166) + n(374), 0.015984f * d},
      {&dr3, n(126), -0.1443f},             {&dr3, n(265), 0.1443f}};
  std::copy(left, left + kLeftTaps, leftTaps);
  std::copy(right, right + kRightTaps, rightTaps);
}

void HallReverbEffect::applyPredelay() noexcept {
  const int32_t n = predelayLength();
  predelayL.setDelay(n);
  predelayR.setDelay(n);
}

// Each half multiplies by decayTime after its shelf and by loopGain after its second delay, so the
// product sets the decay. With timePos 0.5 and timeScale 1 that is about 7.79 * 0.088 = 0.69; at
// the top it is 9.7 * 0.101 = 0.98, still below 1. A timeScale of 0 clamps to the shortest time,
// and a negative one gives NaN, caught below.
void HallReverbEffect::applyDecay() noexcept {
  const float q = std::clamp(0.7f * std::log10(timeScale) + timePos, 0.0f, 1.0f);
  decayTime = timeOfPosition(std::isnan(q) ? 0.0f : q);
  const float t = std::pow(timePos, 0.2f);
  loopGain = 0.099f * t + 0.002f;
  earlyGain = 38.0f * loopGain + 1.0f;
  earlyTapGain = 3.2f * earlyGain;
  earlyDirect = 0.118f;
  earlyScale = 1.0f;
  applyShelves();
}

// Needs decayTime from applyDecay, since the shelf gains are ratios to it. A Low or High position
// of 0.5 gives ratio 1 and a flat shelf; with q 0.5, a Low position of 0.75 gives 8.84 / 7.79,
// about 1.14. The clamps hold each band's time to 9.7, so boosting a band cannot push the loop
// gain past the limit above.
void HallReverbEffect::applyShelves() noexcept {
  if (dampingHz >= 17999.0f) {
    dampL.setIdentity();
  } else {
    const float w = 6.283f * dampingHz;
    dampL.setAnalogMatched(0.0f, w, 1.0f, w);
  }
  dampR.copyCoefficients(dampL);
  float q = std::clamp(0.7f * std::log10(timeScale) + timePos, 0.0f, 1.0f);
  if (std::isnan(q)) q = 0.0f;
  const float lowQ = std::clamp(lowPos - 0.5f + q, 0.0f, 1.0f);
  const float highQ = std::clamp(highPos - 0.5f + q, 0.0f, 1.0f);
  const float lowGain = timeOfPosition(lowQ) / decayTime;
  const float highGain = timeOfPosition(highQ) / decayTime;
  shelfL.setTwoCornerShelf(reverbPrewarped(lowFreq, sampleRate), lowGain, reverbPrewarped(highFreq, sampleRate),
                           highGain);
  shelfR.copyCoefficients(shelfL);
}

void HallReverbEffect::applyModulation() noexcept {
  const float rate = reverbSpinRate(spinPos);
  // The depth is given in samples at 44.1 kHz; the same excursion in time at any rate.
  const float depth = static_cast<float>(reverbWanderDepth(wander, rate)) * (sampleRate / 44100.0f);
  // Rates 5% either side of the nominal one keep the two halves from staying in step.
  mal.configure(depth, 0.95f * rate);
  mar.configure(depth, 1.05f * rate);
}

void HallReverbEffect::applyDiffusion() noexcept {
  // Diffusion 0 to 1 maps to 0 to -0.8; a magnitude below 1 keeps these recursions stable.
  for (auto& d : diffusers) d.feedback = -0.8f * diffusion;
}

void HallReverbEffect::reset() {
  t5.clear();
  predelayL.clear();
  predelayR.clear();
  for (auto& d : diffusers) d.clear();
  for (DelayLine* l : {&el1, &el2, &er1, &er2, &dl1, &dl2, &dl3, &dr1, &dr2, &dr3}) l->clear();
  for (ReverbAllpassLine* a : {&al1, &al2, &ar1, &ar2}) a->clear();
  shelfL.clearState();
  shelfR.clearState();
  dampL.clearState();
  dampR.clearState();
  lowCutFilter[0].clearState();
  lowCutFilter[1].clearState();
  mal.reset(0.0f);
  mar.reset(0.0f);
}

void HallReverbEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  if (!storeRate(fs, inChannels, outChannels)) return;
  // The filters get the new rate first, because the coefficients designed below depend on it.
  for (OnePole* f : {&dampL, &dampR, &lowCutFilter[0], &lowCutFilter[1]}) f->sampleRate = fs;
  shelfL.sampleRate = shelfR.sampleRate = fs;
  mal.setSampleRate(fs);
  mar.setSampleRate(fs);
  applyLengths();
  applyDecay();
  applyModulation();
  applyPredelay();
  applyDiffusion();
  lowCutFilter[0].setHighpass(lowCut);
  lowCutFilter[1].setHighpass(lowCut);
}

float HallReverbEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = clampRow(index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    case kTime: timePos = p; applyDecay(); break;
    case kSize:
      // A size change moves all the loop lines at once, so it is scheduled instead of applied
      // here; repeating the same value schedules nothing.
      if (p != sizePos) {
        sizePos = p;
        scheduleLengths();
      }
      break;
    case kDiffusion: diffusion = p; applyDiffusion(); break;
    // Shape changes only tap gains, but those are built together with the lengths.
    case kShape: shapePos = p; applyLengths(); break;
    case kHigh: highPos = p; applyShelves(); break;
    case kSpread: spreadPos = p; applyLengths(); break;
    case kPredelay: predelaySeconds = v; applyPredelay(); break;
    case kFbLeft: predelayL.feedback = 0.85f * p; break;
    case kFbRight: predelayR.feedback = 0.85f * p; break;
    case kDamping: dampingHz = v; applyShelves(); break;
    case kSpin: spinPos = p; applyModulation(); break;
    // Maps 0 to 100% onto 0.15 to 1, so some wander always remains; the default of 5.88% gives
    // 0.2.
    case kWander: wander = 0.85f * p + 0.15f; applyModulation(); break;
    case kLow: lowPos = p; applyShelves(); break;
    case kLowFreq: lowFreq = v; applyShelves(); break;
    case kHighFreq: highFreq = v; applyShelves(); break;
    case kLowCut:
      lowCut = v;
      lowCutFilter[0].setHighpass(v);
      lowCutFilter[1].setHighpass(v);
      break;
    case kWet: setCommon(kCommonWet, p, v); break;
    case kDry: setCommon(kCommonDry, p, v); break;
    case kPredelaySync: setCommon(kCommonSync, p, v); break;
    case kPredelayBpm: setCommon(kCommonBeats, p, v); break;
    // Mix Offset is the one row left for this branch, so a new row without its own case would be
    // treated as a mix offset.
    default: setCommon(kCommonMixOffset, p, v); break;
  }
  return p;
}

// The scale shifts the Time position logarithmically and does not multiply the seconds: k = 2 adds
// about 0.21, taking position 0.5 from 7.79 to about 8.69.
void HallReverbEffect::setTimeScale(float k) noexcept {
  timeScale = k;
  applyDecay();
}

// The two halves run side by side: each step of one half beside the same step of the
// other, so that their filters' recursions overlap. The right half is fed by the left
// half's last line (dl3), whose frame for this pass lies in the line before the left half
// writes it; the left half by the right half's output of the previous frame (t5).
template <int W>
REVERB_INLINE void HallReverbEffect::network(AlignedBlock16* wet, const AlignedBlock16* in) noexcept {
  namespace rl = reverb_lanes;
  using L = rl::Lanes<W>;
  struct Half {
    DelayLine& early1;
    int32_t tap1;
    ReverbAllpassLine& allpass1;
    DelayLine& delay1;
    DelayLine& early2;
    int32_t tap2;
    Biquad& shelf;
    OnePole& damp;
    ReverbModulatedLine& modulated;
    DelayLine& delay2;
    ReverbAllpassLine& allpass2;
    DelayLine& delay3;
  } half[2] = {{el1, 0, al1, dl1, el2, el2Tap, shelfL, dampL, mal, dl2, al2, dl3},
               {er1, er1Tap, ar1, dr1, er2, er2Tap, shelfR, dampR, mar, dr2, ar2, dr3}};
  alignas(16) float x[2][kFrameSize], diffused[2][kFrameSize], loop[2][kFrameSize], early[2][kFrameSize];
  alignas(16) float spill[2][kFrameSize];
  const float* tap[2];

  // Diffused inputs.
  const AlignedBlock16* input[2] = {&in[0], &secondInput(in)};
  ReverbAllpassLine* diffuser[2][2] = {{&diffusers[0], &diffusers[1]}, {&diffusers[2], &diffusers[3]}};
  ReverbPredelayLine* predelay[2] = {&predelayL, &predelayR};
  for (int h = 0; h < 2; ++h) {
    for (int k = 0; k < kFrameSize; k += W) L::store(x[h] + k, L::load(input[h]->data + k) * fade);
    // The stages swap x and diffused as source and target, so the result ends in diffused, which
    // both early lines take as input below.
    rl::combFrame<W>(*predelay[h], diffused[h], x[h]);
    rl::allpassFrame<W>(*diffuser[h][0], x[h], diffused[h]);
    rl::allpassFrame<W>(*diffuser[h][1], diffused[h], x[h]);
  }

  // Each half's input: early line, all-pass, delay; the second early line and its tap.
  std::memcpy(loop[0], t5.data, sizeof(loop[0]));
  // Reading ahead of the write needs dl3 to be at least one frame long; at 44100 Hz its shortest
  // length is 583 samples.
  rl::lineOutput(dl3, loop[1]);
  for (int h = 0; h < 2; ++h) {
    Half& s = half[h];
    s.early1.readTap(early[h], diffused[h]);
    const float* direct = rl::tapFrame(s.early1, s.tap1, spill[h]);
    // The loop signal is subtracted in both halves, so a full trip round the loop inverts it
    // twice.
    for (int k = 0; k < kFrameSize; k += W)
      L::store(x[h] + k, L::load(early[h] + k) * earlyScale + earlyDirect * L::load(direct + k) - L::load(loop[h] + k));
    rl::allpassFrame<W>(s.allpass1, x[h], x[h]);
    rl::delayFrame(s.delay1, loop[h], x[h]);
    s.early2.readTap(early[h], diffused[h]);
    tap[h] = rl::tapFrame(s.early2, s.tap2, spill[h]);
  }
  // Decay shelf, the mix with the early sound, damping: both halves' recursions in one loop.
  {
    // The loop works on local copies of the filters, which must be stored back afterwards or their
    // state would be lost at each frame.
    Biquad shelf0 = shelfL, shelf1 = shelfR;
    OnePole damp0 = dampL, damp1 = dampR;
    const float* e0 = early[0];
    const float* e1 = early[1];
    for (int i = 0; i < kFrameSize; ++i) {
      const float l0 = shelf0.tick(loop[0][i]);
      const float l1 = shelf1.tick(loop[1][i]);
      x[0][i] = damp0.tick(e0[i] * earlyGain + earlyTapGain * tap[0][i] + l0 * decayTime);
      x[1][i] = damp1.tick(e1[i] * earlyGain + earlyTapGain * tap[1][i] + l1 * decayTime);
    }
    shelfL = shelf0;
    shelfR = shelf1;
    dampL = damp0;
    dampR = damp1;
  }
  // Modulated all-pass, delay, loop gain, all-pass, delay.
  rl::modulatedPair<W>(mal, diffused[0], x[0], mar, diffused[1], x[1]);
  for (int h = 0; h < 2; ++h) {
    Half& s = half[h];
    rl::delayFrame(s.delay2, loop[h], diffused[h]);
    // loopGain completes the decay gain begun with decayTime above. The added noise keeps a fading
    // tail from reaching denormal values, which are slow to compute.
    for (int k = 0; k < kFrameSize; k += W)
      L::store(loop[h] + k, L::load(loop[h] + k) * loopGain + L::load(denormalNoise.data + k));
    rl::allpassFrame<W>(s.allpass2, x[h], loop[h]);
  }
  dl3.writeFrame(x[0]);  // its output went to the right half above
  // Must come after t5 was copied into loop[0], since it overwrites the frame the left half has
  // just used.
  rl::delayFrame(dr3, t5.data, x[1]);

  // Every line is written once per frame, so all taps can be read now.
  const auto sum = [](float* y, const Tap* taps, int count) __attribute__((always_inline)) {
    rl::sumTaps<W>(y, count, rl::TapStart::kScaled, [taps](int j, float* spill, float& g) __attribute__((always_inline)) {
      g = taps[j].gain;
      return rl::tapFrame(*taps[j].line, taps[j].offset, spill);
    });
  };
  sum(wet[0].data, leftTaps, kLeftTaps);
  if (outputChannels > 1) {
    sum(wet[1].data, rightTaps, kRightTaps);
    sectionFramePair(lowCutFilter[0], wet[0].data, wet[0].data, lowCutFilter[1], wet[1].data, wet[1].data);
  } else {
    lowCutFilter[0].processInPlace(wet[0].data);
  }
}

template <int W>
REVERB_INLINE void HallReverbEffect::frame(AlignedBlock16* out, const AlignedBlock16* in) noexcept {
  firstFrame = false;
  stepCrossfade(1e-4f);
  AlignedBlock16 wet[2];
  // At fade 0 the whole network is skipped and its lines are neither read nor written, which saves
  // the work while the wet signal is silent.
  if (fade > 0.0f) {
    network<W>(wet, in);
  } else {
    wet[0].clear();
    wet[1].clear();
    // The low cut still runs on the silent wet signal, as it does after the network.
    lowCutFilter[0].processInPlace(wet[0].data);
    if (outputChannels > 1) lowCutFilter[1].processInPlace(wet[1].data);
  }
  outputStage<W>(out, in, wet, 0.5f);
}

void HallReverbEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  reverb_lanes::runFrame(*this, out, in);
}

DspEffect* createHallReverbEffect() { return new HallReverbEffect(1); }
