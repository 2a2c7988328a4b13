/*
 * Works on frames of 16 samples in two passes over the channels, the first ending at the playback
 * gain and the second adding noise and tape filtering, with the wow delay last. setParameter
 * stores gains, switches and meter settings, and sends speed and bias through setUpTape, which
 * designs filters on channel 0 and copies them to channel 1. setSampleRate has to run before
 * process, since filter designs, hum rotation and oscillator steps depend on the rate. Both
 * channels share the smoothed gains and the wow delay time.
 */
#include "effects/amp_drive/tape_machine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/circuit_meters.h"
#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc TapeSimulator2Effect::kParams[] = {
    {kScaleLinear, -24, 24, 0, "Rec Level", "dB"},
    {kScaleLinear, -24, 24, 0, "Play Back Level", "dB"},
    {kScaleChoice, 0, 2, 0, "Tape Speed", nullptr},
    {kScaleChoice, 0, 1, 0, "Bias", nullptr},
    {kScaleLinear, 0, 10, 0, "Noise Level", nullptr},
    {kScaleChoice, 0, 1, 0, "VU/PPM", nullptr},
    {kScaleLinear, 0, 100, 0, "Wow/Flutter", nullptr},
    {kScaleLinear, -36, 0, -14, "Meter calibration", "dB"},
    {kScaleLinear, 0, 24, 6.0206f, "Fondo scala meter", "dB"},
    {kScaleChoice, 0, 1, 0, "Oversampling", nullptr}};
static_assert(dspRowCountIs(TapeSimulator2Effect::kParams, TapeSimulator2Effect::kRowCount));

namespace {
constexpr float kHumAmplitude[4] = {0.3f, 0.0525f, 0.021f, 0.015f};
constexpr float kWowWanderHz = 0.8f;
constexpr float kFlutterWanderHz = 3.5f;

void restart(Lfo& lfo) noexcept {
  lfo.phase = lfo_detail::kCycleStart;
  lfo.tick();
}
}  // namespace

TapeSimulator2Effect::TapeSimulator2Effect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 1}) {
  tapeShaper.configure(2, 2.0f, -1.9f, 0.0f, -0.2f);
  for (int k = 0; k < 4; ++k) hum[k].amplitude = kHumAmplitude[k];
  wowLfo.configure(Lfo::Sine, 0.8f, 0.5f);
  wowWander.configure(Lfo::Random, kWowWanderHz, 0.5f);
  flutterLfo.configure(Lfo::Sine, 11.0f, 0.5f);
  flutterWander.configure(Lfo::Random, kFlutterWanderHz, 0.5f);
  for (Oversampler& os : oversamplers) os.latency = 4;
  setSampleRate(1.0f, 2, 2);  // the engine sets the real rate before processing
  for (LevelDetector& m : meters) m.setFastRelease(0);
}

void TapeSimulator2Effect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    for (OnePole* p : {&preEmphasis[ch], &deEmphasis[ch], &tapeLowpass[ch], &tapeHighpass[ch]}) p->clearState();
    for (Biquad* b : {&humColour[ch], &headEq[ch], &antiAliasLowpass[ch]}) b->clearState();
    meters[ch].reset();
    wowDelay[ch].clear();
    wowPosition[ch] = 0;
    oversamplers[ch].reset();
  }
  for (HumOscillator& h : hum) {
    h.c = 1.0f;
    h.s = 0.0f;
    h.counter = 0;
  }
  for (Lfo* l : {&wowLfo, &wowWander, &flutterLfo, &flutterWander}) restart(*l);
  wowSmoother.clearState();
  flutterSmoother.clearState();
}

// A rate of zero or less keeps the previous one, and the channel count is held to 1 or 2. Both
// channels are prepared whatever the count, because the noise path in process runs both.
void TapeSimulator2Effect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  if (fs > 0.0f) sampleRate = fs;
  channels = std::clamp(inChannels, 1, 2);
  for (int ch = 0; ch < 2; ++ch) {
    for (OnePole* p : {&preEmphasis[ch], &deEmphasis[ch], &tapeLowpass[ch], &tapeHighpass[ch]})
      p->sampleRate = sampleRate;
    humColour[ch].sampleRate = headEq[ch].sampleRate = sampleRate;
    antiAliasLowpass[ch].sampleRate = 4.0f * sampleRate;
    antiAliasLowpass[ch].setLowpass(17000.0f, 1.3f);
    meters[ch].setSampleRate(sampleRate);
  }
  for (int k = 0; k < 4; ++k) {
    const double w = 2.0 * 3.141592653589793 * 60.0 * (k + 1) / sampleRate;
    hum[k].rc = static_cast<float>(std::cos(w));
    hum[k].rs = static_cast<float>(std::sin(w));
  }
  setUpTape();
  for (Lfo* l : {&wowLfo, &wowWander, &flutterLfo, &flutterWander}) {
    l->setFrameRate(sampleRate);
    l->setRate(l->rate);
  }
  wowSmoother.sampleRate = flutterSmoother.sampleRate = sampleRate / 16.0f;
  wowSmoother.setLowpass(1.7f, 1.2f);
  flutterSmoother.setLowpass(2.5f, 1.0f);
}

void TapeSimulator2Effect::setUpTape() noexcept {
  const bool over = bias == 1;
  if (over) {
    humColour[0].setPeak(8.0f, 96.0f, 0.35f);
    headEq[0].setPeak(-0.7f, 370.0f, 0.4f);
  } else {
    humColour[0].setPeak(8.0f, 96.0f, 0.3f);
    headEq[0].setPeak(-1.4f, 340.0f, 0.45f);
  }
  const float a = over ? 7.0f : 0.0f;
  float lowpassHz = 17500.0f, highpassHz = a + 24.0f, D = 17.0f, C = 2900.0f;
  if (speed == 1) {
    lowpassHz = 9500.0f, highpassHz = a + 19.0f, D = 20.0f, C = 2150.0f;
  } else if (speed == 2) {
    lowpassHz = 22000.0f, highpassHz = a / 2.0f + 36.0f, D = 16.0f, C = 3900.0f;
  }
  tapeLowpass[0].setLowpassMatched(lowpassHz);
  tapeHighpass[0].setHighpass(highpassHz);
  if (over) D -= 9.0f;
  // Speed 0 has D = 17 dB, so E = 7.08; with bias 1, D falls to 8 dB and E to 2.51. Scaling w by E
  // keeps w / E at 2 pi C, so the corner C stays put whatever the boost.
  const float E = std::pow(10.0f, D / 20.0f);
  const float w = 6.283f * C * E;
  // The two designs swap their coefficient pairs, which makes de-emphasis the inverse of
  // pre-emphasis, so a change to one must be made in the other.
  preEmphasis[0].setAnalogMatched(E, w, 1.0f, w);
  deEmphasis[0].setAnalogMatched(1.0f, w, E, w);
  humColour[1].copyCoefficients(humColour[0]);
  headEq[1].copyCoefficients(headEq[0]);
  for (OnePole* p : {preEmphasis, deEmphasis, tapeLowpass, tapeHighpass}) p[1].copyCoefficients(p[0]);
}

float TapeSimulator2Effect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value, n = p.normalised;
  switch (index) {
    case kRecLevel: recordGain.set(dbToGain(x)); break;
    case kPlayBackLevel: playGain.set(dbToGain(x)); break;
    case kTapeSpeed:
      speed = choiceOf(x);
      setUpTape();
      break;
    case kBias:
      bias = choiceOf(x);
      setUpTape();
      break;
    case kNoiseLevel:
      // Full scale gives 5e-4, about -66 dB. At 0.01 or below, process clears the noise at once
      // and does not wait for the gain to glide down.
      noiseLevel.set(5e-4f * n);
      noiseOn = x > 0.01f;
      break;
    case kVUPPM:
      for (LevelDetector& m : meters) m.setFastRelease(x >= 0.5f);
      break;
    case kWowFlutter: wowAmount = n * n; break;
    case kMeterCalibration:
      for (LevelDetector& m : meters) m.setThresholdDb(x);
      break;
    case kFondoScalaMeter:
      // getValue subtracts the same offset, so the two uses must change together.
      for (LevelDetector& m : meters) m.setOutputGainDb(x + kMeterOffsetDb);
      break;
    case kOversampling: oversample = x > 0.5f; break;
    default: break;
  }
  return p.normalised;
}

void TapeSimulator2Effect::fillHum(AlignedBlock16& frame) noexcept {
  frame.clear();
  for (HumOscillator& h : hum) {
    for (int i = 0; i < kFrameSize; ++i) {
      // Waits for c above 0.96, within about 16 degrees of the starting angle, so the jump in the
      // output is at most about 0.04 of the amplitude.
      if (h.counter > 999999 && h.c > 0.96f) {
        // Re-seat the phasor now and then so rounding never lets it drift off the circle.
        h.c = 1.0f;
        h.s = 0.0f;
        h.counter = 0;
      }
      frame[i] += h.amplitude * h.c;
      // The new c waits in a local because the line for s still needs the old one.
      const float c = h.c * h.rc - h.s * h.rs;
      h.s = h.s * h.rc + h.c * h.rs;
      h.c = c;
    }
    // Stops growing at 1000000, after 62500 frames, so it cannot overflow while waiting for the
    // angle.
    if (h.counter <= 999999) h.counter += kFrameSize;
  }
}

void TapeSimulator2Effect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // With power off the gains, tape filters, hum and wow delay stand still and resume from where
  // they were, while the meters keep falling.
  if (!power) {
    for (LevelDetector& m : meters) m.decayFrame();
    for (int ch = 0; ch < channels; ++ch) {
      if (oversample)
        oversamplers[ch].processBypassed(out[ch], in[ch]);
      else
        out[ch].copyFrom(in[ch]);
    }
    return;
  }
  const float R = recordGain.step();
  const float P = playGain.step();
  const float noiseGain = noiseLevel.step();
  const float rg = 1.162f * R;
  // Hot recording adds playback gain, starting from nothing at rg = 1. At +12 dB R is 3.98, rg
  // 4.63 and the factor 1 + 0.07 * 3.63 = 1.25.
  const float playback = rg > 1.0f ? P * (1.0f + 0.07f * (rg - 1.0f)) : P;
  for (int ch = 0; ch < channels; ++ch) {
    AlignedBlock16& y = out[ch];
    y = in[ch] * rg;
    meters[ch].processFrame(y);
    preEmphasis[ch].processInPlace(y);
    if (oversample) {
      Oversampler& os = oversamplers[ch];
      // Keeps the frame from sample 12 on, after pre-emphasis; this has to happen before the
      // decimator overwrites y.
      std::memcpy(os.bypassHistory, y.data + 12, sizeof os.bypassHistory);
      os.upsample4x(work, y);
      // One call covers 16 samples, and the four run in time order because the filter carries its
      // state from one to the next.
      antiAliasLowpass[ch].processInPlace(work);
      antiAliasLowpass[ch].processInPlace(work + 16);
      antiAliasLowpass[ch].processInPlace(work + 32);
      antiAliasLowpass[ch].processInPlace(work + 48);
      tapeShaper.process(work, 64);
      os.decimator.process(y, work);
      flushTiny(antiAliasLowpass[ch]);
    } else {
      tapeShaper.process(y);
    }
    deEmphasis[ch].processInPlace(y);
    y *= playback;
  }
  if (noiseOn) {
    fillHum(noise[0]);
    // Opposite hum in the two channels cancels in a mono sum; the hiss is drawn afresh for each
    // channel and does not.
    noise[1] = noise[0] * -1.0f;
    for (int ch = 0; ch < 2; ++ch) {
      fresh.fill(2);
      noise[ch] += fresh;
      humColour[ch].processInPlace(noise[ch]);
      noise[ch] *= noiseGain;
    }
  } else {
    noise[0].clear();
    noise[1].clear();
  }
  for (int ch = 0; ch < channels; ++ch) {
    AlignedBlock16& y = out[ch];
    // Noise joins after the playback gain, so its level ignores Play Back Level but still gets the
    // tape's bandwidth and head EQ.
    y += noise[ch];
    tapeLowpass[ch].processInPlace(y);
    tapeHighpass[ch].processInPlace(y);
    headEq[ch].processInPlace(y);
    for (OnePole* p : {&preEmphasis[ch], &deEmphasis[ch], &tapeLowpass[ch], &tapeHighpass[ch]}) flushTiny(*p);
    for (Biquad* b : {&humColour[ch], &headEq[ch]}) flushTiny(*b);
  }
  if (wowAmount > 0.0f) {
    const float V = wowSmoother.tick(wowWander.tick());
    wowLfo.setRate(0.2f * V + 0.8f);
    const float W = wowLfo.tick() + 1.02f;
    const float U = flutterSmoother.tick(flutterWander.tick());
    flutterLfo.setRate(1.6f * U + 11.0f);
    const float F = flutterLfo.tick();
    // With both oscillators at 0, full amount and 48 kHz, the delay is (0.00042 + 0.00714) * 48000
    // = 363 samples; the floor of 1 sample takes over at small amounts.
    const float d = std::max(1.0f, ((F + 1.05f) * 4e-4f + 0.007f * W) * wowAmount * sampleRate);
    for (int ch = 0; ch < channels; ++ch) {
      wowDelay[ch].writeFrame(out[ch]);
      wowPosition[ch] = wowDelay[ch].readModulated12(out[ch], wowPosition[ch], d, 1.0f);
    }
    flushTiny(wowSmoother);
    flushTiny(flutterSmoother);
  }
}

float TapeSimulator2Effect::getValue(int32_t which) {
  if (which != 0 && which != 1) return 0.0f;
  return readDb(meters[channels == 2 ? which : 0]) - kMeterOffsetDb;
}

void TapeSimulator2Effect::elapse(int32_t milliseconds) {
  for (LevelDetector& m : meters) m.releaseMs(static_cast<float>(milliseconds));
}

DspEffect* createTapeSimulator2Effect() { return new TapeSimulator2Effect(); }
