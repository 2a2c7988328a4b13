/*
 * Sweeps a chain of all-pass sections with an LFO and mixes the result with the dry signal. Each
 * frame the core steps its smoothed gains, ticks both LFOs and hands one sweep value to each
 * channel's stage. The stage turns it into corner times, runs the resonant pair, the remaining
 * pairs and the DC block, and leaves the wet frame in out, where the core filters it and adds the
 * dry part. Coefficients depend on the rate, so setSampleRate comes before the first process call.
 */
#include "effects/mod_space/phaser.h"

#include <algorithm>
#include <cmath>
#include <iterator>

const DspParamDesc Phase90Effect::kParams[] = {
    {kScaleLog, 0.15f, 10.0f, 1, "Speed", "Hz"}, {kScaleLinear, 0, 100, 50, "Resonance", "%"},
    {kScaleLinear, 0, 100, 60, "Level", "%"},    {kScaleChoice, 0, 18, 3, "sync_speed", nullptr},
    {kScaleChoice, 0, 1, 0, "sync_enable", nullptr}};
static_assert(dspRowCountIs(Phase90Effect::kParams, Phase90Effect::kRowCount));

void PhaserStage::setSampleRate(float fs) noexcept {
  sampleRate = fs;
  dcBlock.sampleRate = fs;
  dcBlock.setHighpass(35.0f);
  pair.sampleRate = fs;
}

void PhaserStage::reset() noexcept {
  dcBlock.clearState();
  pair.clearState();
  lastOut = 0.0f;
  std::fill(std::begin(apIn), std::end(apIn), 0.0f);
  std::fill(std::begin(apOut), std::end(apOut), 0.0f);
}

float PhaserStage::cornerMultiplier(float x) const noexcept {
  switch (curve) {
    case 0: {
      const float y = std::exp(x - 2.0f);
      return (y + 1.0f) / (curveRef * y);
    }
    // The fraction gives 1 at b = 0 and about 9.749 at b = 0.95, where the straight line takes
    // over at the same value and ends near 11.07. The result multiplies a time constant, so with
    // kCornerTime the corner falls from 2400 Hz to about 217 Hz as x goes from -1 to 1.
    case 1: {
      const float b = (x + 1.0f) * 0.5f;
      if (b > 0.95f) return (b - 0.95f) * 26.5f + 9.749f;
      return ((0.8191f * b - 1.098f) * b + 1.153f) / ((b - 2.072f) * b + 1.153f);
    }
    default: {
      const float b = (x + 1.0f) * 0.5f;
      return (((13.938f * b - 7.025f) * b + 8.72f) * b + 0.3383f) * b + 1.0468f;
    }
  }
}

void PhaserStage::process(float* out, const float* in, float x) noexcept {
  const float c = cornerMultiplier(x);
  const float e1 = c * tc1, e2 = c * tc2;
  const float r = resonance;
  const float e1sq = (1.0f + r) * e1 * e1;
  // With r = 0 this is the square of the first-order all-pass (1 - e1 s) / (1 + e1 s). Resonance
  // shrinks the middle denominator term, which is the damping, so r has to stay below 1.
  pair.setAnalog(e1sq, -(2.0f + r) * e1, 1.0f, e1sq, 2.0f * (1.0f - r) * e1, 1.0f + r);
  pair.process(out, in);
  const float k2 = 2.0f * sampleRate;
  const float a1 = (k2 * e1 - 1.0f) / (k2 * e1 + 1.0f);
  const float a2 = (k2 * e2 - 1.0f) / (k2 * e2 + 1.0f);
  const float k = distortion;
  // The signal is negated once before the loop and once per pass. Four sections give two flips,
  // which cancel; six give three, so this bit asks for one more.
  const bool invert = (sections & 2) != 0;
  for (int n = 0; n < kFrameSize; ++n) {
    float s = -out[n];
    for (int j = 2; j < sections; j += 2) {
      const float u = a1 * (apOut[j] - s) + apIn[j];
      apIn[j] = s;
      apOut[j] = u;
      const float w = a2 * (apOut[j + 1] - u) + apIn[j + 1];
      apIn[j + 1] = u;
      apOut[j + 1] = w;
      // The squared term is never negative, so it adds an offset that the DC block removes below.
      s = -w - k * w * w;
    }
    if (invert) s = -s;
    lastOut = dcBlock.tick(s);
    out[n] = lastOut;
  }
}

void PhaserCore::setSampleRate(float fs, int32_t inCh, int32_t ch) noexcept {
  inputChannels = inCh;
  channels = ch;
  // The channel counts are stored before this return, so they change even when the rate does not.
  if (!isNewSampleRate(fs, sampleRate)) return;
  sampleRate = fs;
  lfo.setFrameRate(fs);
  for (auto& s : stage) s.setSampleRate(fs);
  follower.setSampleRate(fs);
  for (auto& p : postFilter) p.sampleRate = fs;
  setPostFilter(postFilterFreq);
}

void PhaserCore::setPostFilter(float hz) noexcept {
  postFilterFreq = hz;
  const float w = hz * 6.283f;
  postFilter[0].setAnalogMatched(0.0f, w, 1.0f, w);
  postFilter[1].copyCoefficients(postFilter[0]);
}

void PhaserCore::setShape(int32_t sine, int32_t curve) noexcept {
  stage[0].curve = stage[1].curve = curve;
  lfo.setWaveform(sine ? Lfo::Sine : Lfo::Triangle);
}

void PhaserCore::setCorners(float hz1, float hz2) noexcept {
  for (auto& s : stage) {
    s.tc1 = 1.0f / (hz1 * 6.283f);
    s.tc2 = 1.0f / (hz2 * 6.283f);
  }
}

void PhaserCore::reset() noexcept {
  lfo.restart(stereoPhase);
  for (auto& s : stage) s.reset();
  for (auto& p : postFilter) p.clearState();
  follower.reset();
}

void PhaserCore::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t monoLfo) noexcept {
  const float env = follower.process(in, inputChannels, 0.5f);
  wet.step();
  outGain.step();
  depth.step();
  const float D = std::min(env * routing.toDepth + depth.current, 1.0f);
  lfo.setRate((env * routing.toRate + 1.0f) * rate);
  const float vA = lfo.a.tick();
  const float vB = lfo.b.tick();
  const float wetGain = (env * routing.toWet + wet.current) * outGain.current;
  const float dryGain = (1.0f - wet.current * dryCut) * outGain.current;

  const int32_t n = processedChannels(channels);
  for (int32_t i = 0; i < n; ++i) {
    const AlignedBlock16 input = i < inputChannels ? in[i] : in[0];  // a copy: out may be in
    const float v = (monoLfo || i == 0) ? vA : vB;
    // The all-pass chain is recursive: it gets the engine's denormal noise.
    AlignedBlock16 x;
    frameAdd(x.data, input.data, denormalNoise.data);
    stage[i].process(out[i].data, x.data, D * v);
    postFilter[i].processInPlace(out[i].data);
    for (int k = 0; k < kFrameSize; ++k) out[i][k] = out[i][k] * wetGain + input[k] * dryGain;
  }
}

Phase90Effect::Phase90Effect() {
  core.setShape(0, 1);
  core.routing = EnvelopeRouting{};
  core.routing.update();
  core.setSections(4);
  for (auto& s : core.stage) {
    s.distortion = 0.02f;
    s.tc1 = s.tc2 = kCornerTime;
  }
  core.depth.set(1.0f);  // the sweep opens over the first frames
}

void Phase90Effect::apply(int32_t index, float v, float n) noexcept {
  switch (index) {
    case kSpeed: core.rate = v; break;
    // A normalised 0 to 1 becomes 0.2 to 0.9, which keeps the damping factor 2 (1 - r) of the
    // resonant pair above zero.
    case kResonance: core.setResonance(n * 0.7f + 0.2f); break;
    case kLevel:
      core.wet.set(v * 0.01f);
      core.dryCut = 0.15f;
      break;
    case kSyncSpeed: core.lfo.setNoteLength(noteLengthAt(kSyncNoteLengths, kSyncNoteCount, v)); break;
    case kSync: core.lfo.setSync(v > 0.5f); break;
    default: break;
  }
}

DspEffect* createPhase90Effect() { return new Phase90Effect(); }
