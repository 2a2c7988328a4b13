/*
 * Equalises up to two channels with four bands around a level-dependent drive stage. The signal
 * passes input gain, low and mid bands, drive, DC blocker, high band, an optional band-pass and
 * output level. A cue choice replaces everything between the two gains with one band's filter.
 * Knob changes redesign coefficients at once, whereas the two gains glide frame by frame.
 * Oversampling concerns only the drive term, whose stage delays the main signal to match.
 */
#include "effects/eq_dynamics/console_channel_eq.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc ConsoleChannelEqEffect::kParams[] = {
    {kScaleLinear, -15, 15, 0, "Gain", "dB"},         {kScaleLinear, -15, 15, 0, "Out Level", "dB"},
    {kScaleLinear, 0, 1, 0.5f, "High Freq", nullptr}, {kScaleLinear, 0, 1, 0.5f, "High Gain", nullptr},
    {kScaleChoice, 0, 1, 1, "High Mode", nullptr},    {kScaleChoice, 0, 1, 1, "High Power", nullptr},
    {kScaleLinear, 0, 1, 0.5f, "Mid1 Freq", nullptr}, {kScaleLinear, 0, 1, 0.5f, "Mid1 Gain", nullptr},
    {kScaleChoice, 0, 1, 1, "Mid1 Power", nullptr},   {kScaleLinear, 0, 1, 0.5f, "Mid2 Freq", nullptr},
    {kScaleLinear, 0, 1, 0.5f, "Mid2 Gain", nullptr}, {kScaleChoice, 0, 1, 1, "Mid2 Power", nullptr},
    {kScaleLinear, 0, 1, 0.5f, "Low Freq", nullptr},  {kScaleLinear, 0, 1, 0.5f, "Low Gain", nullptr},
    {kScaleChoice, 0, 1, 1, "Low Mode", nullptr},     {kScaleChoice, 0, 1, 1, "Low Power", nullptr},
    {kScaleChoice, 0, 1, 0, "BPF Power", nullptr},    {kScaleChoice, 0, 4, 0, "Cue", nullptr},
    {kScaleChoice, 0, 1, 0, "Oversampling", nullptr},
};
// setParameter switches on the row number, so the table and the Row enum must grow together.
static_assert(dspRowCountIs(ConsoleChannelEqEffect::kParams, ConsoleChannelEqEffect::kRowCount));

namespace console_channel {

// Knob position -1 to 1 to decibels, in two slopes that meet at 6 dB: 0.5 gives 5 dB, 0.8 gives 6
// + 15 * 0.2 = 9 dB. Beyond 1 the gain stays at 12 dB, and negative positions mirror this.
float gainDb(float x) {
  const float a = std::fabs(x);
  float g;
  if (a < 0.6f) g = 10.0f * a;
  else if (a <= 1.0f) g = 6.0f + 15.0f * (a - 0.6f);
  else g = 12.0f;
  return x < 0.0f ? -g : g;
}

// The knob range is cut into four equal segments with straight lines between their end
// frequencies. For the low band 0.625 gives x = 2.5, so i = 2, u = 0.5 and 250 Hz.
float bandHz(int band, float freqKnob) {
  const float x = std::clamp(freqKnob, 0.0f, 1.0f) * 4.0f;
  // i reaches 4 only at the knob's very end, where the default cases return the top frequency.
  const int i = std::min(static_cast<int>(x), 4);
  const float u = x - static_cast<float>(i);
  if (band == 0) {
    switch (i) {
      case 0: return 50.0f * (1.0f + u);
      case 1: return 100.0f * (1.0f + u);
      case 2: return 200.0f + 100.0f * u;
      case 3: return 300.0f + 100.0f * u;
      default: return 400.0f;
    }
  }
  if (band == 1) {
    switch (i) {
      case 0: return 400.0f + 390.0f * u;
      case 1: return 790.0f + 660.0f * u;
      case 2: return 1450.0f + 1480.0f * u;
      case 3: return 2930.0f + 1970.0f * u;
      default: return 4900.0f;
    }
  }
  switch (i) {
    case 0: return 4900.0f + 2100.0f * u;
    case 1: return 7000.0f + 2800.0f * u;
    case 2: return 9800.0f + 2200.0f * u;
    case 3: return 12000.0f + 3000.0f * u;
    default: return 15000.0f;
  }
}

AnalogSection peak(float hz, float x, bool cued) {
  const double G = gainDb(x);
  AnalogSection s;
  // Near zero gain the default section is returned, with no coefficients computed.
  if (std::fabs(G) < 0.01) return s;
  // The bandwidth shrinks as the knob leaves the centre: Q is about 0.58 at x = 0.5 and 1.13 at x
  // = 1.
  const double invQ = 1.0 / (0.92 * std::pow(std::fabs(static_cast<double>(x)), 1.3) + 0.21);
  const double w = 6.2831853071795862 * hz;
  const double k = std::pow(10.0, std::fabs(G) / 20.0);
  s.order = 2;
  // Numerator and denominator start out equal, a response of exactly 1; the branches below change
  // just what departs from it.
  s.d2 = 1.0, s.d1 = invQ * w, s.d0 = w * w;
  s.n2 = 1.0, s.n1 = invQ * w, s.n0 = w * w;
  if (cued) {
    // Cued, only the middle term of the numerator stays, which makes a band-pass with gain k at
    // the centre.
    s.n2 = 0.0, s.n1 = k * invQ * w, s.n0 = 0.0;
  } else if (G > 0.0) {
    // The gain at the centre is k. A cut puts the same factor in the denominator instead, so boost
    // and cut at equal knob distances are exact inverses.
    s.n1 = k * invQ * w;
  } else {
    s.d1 = k * invQ * w;
  }
  return s;
}

// The corner moves away from the knob frequency as the gain shrinks: at 100 Hz it is 110 Hz for 12
// dB and about 219 Hz for 6 dB. The sign of g has no influence.
float lowShelfCorner(float hz, float g) { return hz * 1.1f * std::pow(10.0f, (12.0f - std::fabs(g)) / 20.0f); }

// The mirror case, where less gain lowers the corner: at 10 kHz it is about 8.3 kHz for 12 dB and
// 4.2 kHz for 6 dB.
float highShelfCorner(float hz, float g) { return hz / (1.2f * std::pow(10.0f, (12.0f - std::fabs(g)) / 20.0f)); }

}  // namespace console_channel

ConsoleChannelEqEffect::ConsoleChannelEqEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = kGroup}) {
  shaper.configure(1, 1.4f, -1.4f, 0.7f, -0.7f);
  // Designs all filters once, so that process() has coefficients before the host sets a rate.
  setSampleRate(44100.0f, 2, 2);
}

// Clears both channels even when one is in use. Coefficients, knob values and gliding gains are
// kept.
void ConsoleChannelEqEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    for (Biquad& b : bands[ch]) b.clearState();
    bandpassLow[ch].clearState();
    bandpassHigh[ch].clearState();
    stages[ch].reset();
    dcBlock[ch].clearState();
  }
  driveMeter = 0.0f;
}

void ConsoleChannelEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels >= 2 ? 2 : 1;
  sampleRate = fs;
  for (int ch = 0; ch < 2; ++ch) {
    for (Biquad& b : bands[ch]) b.sampleRate = fs;
    bandpassLow[ch].sampleRate = bandpassHigh[ch].sampleRate = fs;
    dcBlock[ch].sampleRate = fs;
    dcBlock[ch].setHighpass(11.0f);
  }
  // The designs read sampleRate and the sections' own rates, so they must follow the assignments
  // above.
  for (int b = 0; b < 4; ++b) designBand(b);
  designStage();
}

// Cue choices run from the low band upwards, unlike the parameter rows, which start at the high
// band. -1 stands for no cue.
int32_t ConsoleChannelEqEffect::cuedBand(int32_t c) {
  switch (c) {
    case 1: return kLow;
    case 2: return kMid2;
    case 3: return kMid1;
    case 4: return kHigh;
    default: return -1;
  }
}

void ConsoleChannelEqEffect::designBand(int32_t band) {
  const bool cued = cuedBand(cue) == band;
  Biquad& s = bands[0][band];
  const bool outer = band == kLow || band == kHigh;
  // A cued band is designed even when its power is off, so it can still be auditioned.
  if (powerKnob[band] < 0.5f && !cued) {
    s.setIdentity();
  } else {
    // A cued band ignores its gain knob and uses 0.8, which is 9 dB. Otherwise knob 0.75 gives x =
    // 0.5 and 5 dB.
    const float x = cued ? 0.8f : (gainKnob[band] - 0.5f) * 2.0f;
    const float hz = console_channel::bandHz(band == kLow ? 0 : (band == kHigh ? 2 : 1), freqKnob[band]);
    if (outer && modeKnob[band] >= 0.5f) {
      // First-order shelf (cued: the matching first-order low- or high-pass).
      const float g = console_channel::gainDb(x);
      // A temporary filter used for its coefficients alone; the band's running state in the biquad
      // is not touched.
      OnePole p;
      p.sampleRate = sampleRate;
      if (band == kLow) {
        const float corner = console_channel::lowShelfCorner(hz, g);
        if (cued) p.setLowpass(corner);
        else p.setLowShelf(corner, dbToGain(g));
      } else {
        const float corner = console_channel::highShelfCorner(hz, g);
        if (cued) p.setHighpass(corner);
        else p.setHighShelf(corner, dbToGain(g));
      }
      s.b0 = p.b0, s.b1 = p.b1, s.a1 = p.a1;
      // The biquad may still hold second-order terms from an earlier peak design; zeroing them
      // makes it a first-order filter.
      s.b2 = s.a2 = 0.0f;
    } else {
      loadAnalogSection(s, console_channel::peak(hz, x, cued));
    }
  }
  // Both channels share one design but keep separate states.
  bands[1][band].copyCoefficients(s);
}

void ConsoleChannelEqEffect::designStage() {
  for (int ch = 0; ch < 2; ++ch) {
    // Critically damped band limits at 20 kHz and 30 Hz.
    bandpassLow[ch].setAnalogFactored(0.0f, 0.0f, 1.5790435e10f, 1.0f, 251320.0f, 1.5790435e10f);
    // Two equal real poles: 376.98 is twice 188.49 and 35528.48 its square. The response is
    // therefore 6 dB down at the corner.
    bandpassHigh[ch].setAnalogFactored(1.0f, 0.0f, 0.0f, 1.0f, 376.98f, 35528.48f);
    stages[ch].design(sampleRate, oversampling, kStageHz, kOversampledStageHz);
  }
}

int32_t ConsoleChannelEqEffect::getInfo(DspEffectInfo* info) {
  // The latency follows the oversampling; the descriptor itself is left alone, since
  // the engine may ask from another thread.
  DspDescriptor d = descriptor;
  d.latency = oversampling ? kOversampledLatency : 0;
  return dspFillInfo(info, d);
}

float ConsoleChannelEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value;
  switch (index) {
    // Only the target changes here; process() steps towards it, which avoids a jump in level.
    case kGain: inGain.target = dbToGain(v); break;
    case kOutLevel: outLevel.target = dbToGain(v); break;
    case kHighFreq: freqKnob[kHigh] = v; designBand(kHigh); break;
    case kHighGain: gainKnob[kHigh] = v; designBand(kHigh); break;
    case kHighMode: modeKnob[kHigh] = v; designBand(kHigh); break;
    case kHighPower: powerKnob[kHigh] = v; designBand(kHigh); break;
    case kMid1Freq: freqKnob[kMid1] = v; designBand(kMid1); break;
    case kMid1Gain: gainKnob[kMid1] = v; designBand(kMid1); break;
    case kMid1Power: powerKnob[kMid1] = v; designBand(kMid1); break;
    case kMid2Freq: freqKnob[kMid2] = v; designBand(kMid2); break;
    case kMid2Gain: gainKnob[kMid2] = v; designBand(kMid2); break;
    case kMid2Power: powerKnob[kMid2] = v; designBand(kMid2); break;
    case kLowFreq: freqKnob[kLow] = v; designBand(kLow); break;
    case kLowGain: gainKnob[kLow] = v; designBand(kLow); break;
    case kLowMode: modeKnob[kLow] = v; designBand(kLow); break;
    case kLowPower: powerKnob[kLow] = v; designBand(kLow); break;
    case kBPFPower:
      // The band-pass filters do not run while switched off. Clearing them on the way in keeps old
      // signal from sounding again; setting an already active switch leaves them alone.
      if (!bandpassOn && v > 0.5f) {
        for (int ch = 0; ch < 2; ++ch) bandpassLow[ch].clearState(), bandpassHigh[ch].clearState();
      }
      bandpassOn = v > 0.5f;
      break;
    case kCue:
      cue = choiceOf(v);
      // Both the band that loses the cue and the one that gains it need a new design, so all four
      // are redone.
      for (int b = 0; b < 4; ++b) designBand(b);
      break;
    case kOversampling:
      // Nothing happens unless the switch really changes; then both stages restart from silence at
      // the new rate.
      switchOversampling(oversampling, v, stages, 2, sampleRate, kStageHz, kOversampledStageHz);
      break;
    default: break;
  }
  return p.normalised;
}

float ConsoleChannelEqEffect::getValue(int32_t) {
  // The first 0.2 of the meter is hidden and the rest is expanded and squared: 0.4 becomes 0.6,
  // shown as 0.36. Full scale is reached at about 0.53.
  const float x = std::max(driveMeter - 0.2f, 0.0f) * 3.0f;
  const float y = std::min(x, 1.0f);
  return y * y;
}

// The drive term of the shaped stage low-pass v (its own polynomial at twice the rate);
// channel 0 feeds the meter with the frame's peak of v^2.
void ConsoleChannelEqEffect::drive(int ch, float* x) {
  float d[kFrameSize];
  float peak = 0.0f;
  const auto shaped = [&](float l) {
    const float v = shaper.shape(l);
    peak = std::max(peak, v * v);
    return v;
  };
  if (!oversampling) {
    stages[ch].term(x, d, false, [&](float l) {
      const float v = shaped(l);
      // Expands to 0.125 v^2 + 0.0375 v^3 + 0.0047 v^4. At v = 0.4, w is 0.02 and the term is 0.02
      // + 0.006 * 0.42 = 0.0225.
      const float w = 0.125f * v * v;
      return w + 0.3f * w * (v + w);
    });
  } else {
    stages[ch].term(x, d, true, [&](float l) {
      const float v = shaped(l);
      const float v2 = v * v;
      return 0.125f * v2 + 0.04f * v2 * v + 0.005f * v2 * v2;
    });
  }
  // With oversampling, term() has already delayed x in place, so the sum must come after it for
  // signal and term to line up.
  for (int i = 0; i < kFrameSize; ++i) x[i] += d[i];
  flushTiny(stages[ch].lowpass);
  // With the 0.99 decay per frame in process(), a steady peak p settles at 9.9 p.
  if (ch == 0) driveMeter += 0.1f * peak;
}

void ConsoleChannelEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Both gains step once per frame, outside the channel loop, so the channels stay matched.
  const float g = inGain.step();
  const float lv = outLevel.step();
  const int32_t cued = cuedBand(cue);
  for (int ch = 0; ch < channels; ++ch) {
    float* x = out[ch].data;
    if (!power) {
      std::memcpy(x, in[ch].data, sizeof(float) * kFrameSize);
      if (oversampling) stages[ch].delay.process(x, kFrameSize);  // equal-latency pass-through
      continue;
    }
    for (int i = 0; i < kFrameSize; ++i) x[i] = in[ch].data[i] * g;
    Biquad* b = bands[ch];
    if (cued >= 0) {
      // The drive stage is skipped here, so the meter just decays during a cue.
      b[cued].processInPlace(x);
      flushTiny(b[cued]);
    } else {
      b[kLow].processInPlace(x);
      b[kMid1].processInPlace(x);
      b[kMid2].processInPlace(x);
      // The low and mid bands come before the drive and so change how hard it works. The high band
      // follows it and does not.
      drive(ch, x);
      // The drive term's leading part is a square and never negative, so it adds an offset that
      // this high-pass removes.
      dcBlock[ch].processInPlace(x);
      b[kHigh].processInPlace(x);
      if (bandpassOn) {
        bandpassHigh[ch].processInPlace(x);
        bandpassLow[ch].processInPlace(x);
        flushTiny(bandpassHigh[ch]);
        flushTiny(bandpassLow[ch]);
      }
      for (int k = 0; k < 4; ++k) flushTiny(b[k]);
      flushTiny(dcBlock[ch]);
    }
    for (int i = 0; i < kFrameSize; ++i) x[i] *= lv;
  }
  // Without new drive the meter halves in about 69 frames. The cutoff below ends the decay at
  // exact zero, before it can reach denormal values.
  driveMeter *= 0.99f;
  if (driveMeter < 1e-8f) driveMeter = 0.0f;
}

DspEffect* createConsoleChannelEqEffect() { return new ConsoleChannelEqEffect(); }
