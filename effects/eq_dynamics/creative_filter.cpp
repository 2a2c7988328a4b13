/*
 * Once per 16-sample frame this code turns a modulation source into a shift in octaves, moves the
 * centre frequency by it, and redesigns a cascade of up to four filter sections. process() runs
 * the steps in a fixed order: the envelope first, because modulationOctaves() may read it, then
 * the centre glide, the modulation, design(), and finally the audio. design() works on channel 0
 * and copies the coefficients to channel 1, so both channels share one frequency while keeping
 * separate histories. Parameter setters store targets and switches that the next frame picks up;
 * values that depend on the sample rate are renewed through applyRate().
 */
#include "effects/eq_dynamics/creative_filter.h"

#include <algorithm>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

namespace {

// Both sync-speed rows index this table, so its order is part of the parameter's meaning. It is
// not sorted by length: 0.333333 (two thirds of 0.5) comes before 0.375 (one and a half times
// 0.25).
constexpr float kNoteLengths[19] = {4.0f,       3.0f,    2.0f,       1.0f,      0.75f,  0.5f,     0.333333f,
                                    0.375f,     0.25f,   0.166667f,  0.1875f,   0.125f, 0.0833333f, 0.09375f,
                                    0.0625f,    0.0416667f, 0.046875f, 0.03125f, 0.0208333f};

constexpr float kPattern1[] = {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1};
constexpr float kPattern2[] = {0, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f, 0, 0, 1, 1, 0.5f, 0.5f, 1, 1, 0, 0};
constexpr float kPattern3[] = {0.5f, 0, 0.5f, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 0, 1, 1, 0, 0, 0.5f};
constexpr float kPattern4[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0.125f};
constexpr float kPattern5[] = {1, 0, 1, 0, 1, 0.5f, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
constexpr float kPattern6[] = {1, 1, 0.5f, 0, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0, 0, 1, 0, 1};
constexpr float kPattern7[] = {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1};
constexpr float kPattern8[] = {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
constexpr float kPattern9[] = {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr float kPattern10[] = {1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0,
                                0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};

constexpr float kPi = 3.14159265f;
constexpr float kAngular = 6.283f;            // the designs' angular factor per Hz
constexpr float kMaxDesignFraction = 0.45f;   // keeps the prewarping tangent finite
constexpr float kDetectorHz = 400.0f;
constexpr float kShelfHz = 7000.0f;
constexpr float kShelfGain = 0.7f;

// The clamp bounds the table access to its 19 entries even if a row's range is changed later.
int32_t noteIndex(float v) { return std::clamp(choiceOf(v), 0, 18); }

}  // namespace

// Each count is one less than the length of its array, because valueAt() reads values[steps] while
// interpolating the last step. Repeating the first value there lets the pattern loop without a
// jump.
const CreativeFilterPattern kCreativeFilterPatterns[10] = {
    {16, kPattern1}, {16, kPattern2}, {16, kPattern3}, {16, kPattern4}, {16, kPattern5},
    {16, kPattern6}, {12, kPattern7}, {12, kPattern8}, {12, kPattern9}, {32, kPattern10}};

// Row order must follow the Row enum, since setParameter() selects its case by index.
const DspParamDesc CreativeFilterEffect::kParams[] = {
    {kScaleLog, 20, 20000, 1000, "Center Freq", "Hz"},
    {kScaleLog, 0.2f, 20, 1, "Resonance", "Q"},
    {kScaleChoice, 0, 3, 1, "Poles", nullptr},
    {kScaleChoice, 0, 3, 0, "Mode", nullptr},
    {kScaleChoice, 0, 1, 0, "Analog", nullptr},
    {kScaleChoice, 0, 5, 0, "Modulation Type", nullptr},
    {kScaleLinear, 0, 100, 0, "Modulation", "%"},
    {kScaleChoice, 0, 1, 0, "Polarity", nullptr},
    {kScaleLinearOff, -40, 12, 0, "Out Level", "dB"},
    {kScaleLog, 0.3f, 22.2f, 1, "LFO Speed", "Hz"},
    {kScaleChoice, 0, 4, 0, "LFO Waveform", nullptr},
    {kScaleChoice, 0, 18, 3, "LFO Sync Speed", nullptr},
    {kScaleLog, 0.06f, 1.5f, 1, "Envelope Release", "Sec"},
    {kScaleChoice, 0, 9, 3, "Sequence", nullptr},
    {kScaleLog, 0.3f, 9, 1, "Sequence Speed", "Sec"},
    {kScaleChoice, 0, 18, 3, "Sequence Sync Speed", nullptr},
};
static_assert(dspRowCountIs(CreativeFilterEffect::kParams, CreativeFilterEffect::kRowCount));

// ---------------------------------------------------------------------------------------

CreativeFilterSequencer::CreativeFilterSequencer() {
  freeClock.configure(Lfo::Sawtooth, 1.0f, 0.5f);
  syncedClock.configure(Lfo::Sawtooth, 1.0f, 0.5f);
  syncedClock.setNoteLength(1.0f);
  syncedClock.setTempo(120.0f);
  syncedClock.setSync(true);
}

// Maps v from [-1, 1] to a position in [0, steps] and interpolates linearly between neighbouring
// values. For kPattern1, v = -0.96875 gives position 16 * 0.03125 * 0.5 = 0.25, between the values
// 1 and 0, so the result is 0.75.
float CreativeFilterSequencer::valueAt(const CreativeFilterPattern& p, float v) {
  const float position = static_cast<float>(p.steps) * (v + 1.0f) * 0.5f;
  // The ramp can round up to exactly +1, which would place the position on the repeated
  // first value with nothing after it: the last step ends there instead.
  const int32_t i = std::clamp(static_cast<int32_t>(position), 0, p.steps - 1);
  const float a = p.values[i];
  return a + (p.values[i + 1] - a) * (position - static_cast<float>(i));
}

float CreativeFilterSequencer::next() {
  // Only the selected clock is ticked; the other one does not advance here.
  const float v = useSynced ? syncedClock.tick() : freeClock.tick();
  return valueAt(kCreativeFilterPatterns[std::clamp(pattern, 0, 9)], v);
}

// ---------------------------------------------------------------------------------------

CreativeFilterEffect::CreativeFilterEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 5}) {
  freeLfo.configure(Lfo::Triangle, 1.0f, 0.5f);
  syncedLfo.configure(Lfo::Triangle, 1.0f, 0.5f);
  syncedLfo.setNoteLength(1.0f);
  syncedLfo.setTempo(120.0f);
  syncedLfo.setSync(true);
  saturation.configure(1, 4.0f, -4.0f, 0.2f, -0.2f);
  // Needed here because setSampleRate() returns early when the host's rate equals the default
  // 44100, and would then leave the detector, shelves and LFOs unconfigured.
  applyRate();
}

// Renews what depends on the sample rate. The main sections only receive the rate, since process()
// redesigns them every frame anyway.
void CreativeFilterEffect::applyRate() {
  for (auto& channel : sections)
    for (auto& s : channel) s.sampleRate = sampleRate;
  detector.sampleRate = sampleRate;
  detector.setHighpass(kDetectorHz);
  // The envelope is updated once per 16 samples, so a release lasts release * sampleRate / 16
  // frames, and this factor brings it down to 1 % over that span. One second at 44100 Hz is about
  // 2756 frames, giving roughly 0.9983 per frame.
  releaseCoefficient = std::pow(0.01f, 16.0f / (release * sampleRate));
  for (Lfo* l : {&freeLfo, &syncedLfo, &sequencer.freeClock, &sequencer.syncedClock}) l->setFrameRate(sampleRate);
  reconfigureLfos();
  shelves[0].sampleRate = sampleRate;
  shelves[0].setHighShelf(kShelfHz, kShelfGain);
  shelves[1].copyCoefficients(shelves[0]);
}

void CreativeFilterEffect::reconfigureLfos() {
  freeLfo.configure(lfoWaveform, lfoSpeed, 0.5f);
  // The synced LFO takes only the waveform: its speed comes from the tempo and note length, which
  // must survive a change of the free speed.
  syncedLfo.waveform = lfoWaveform;
}

// Clears the filter histories and the envelope and restarts the free LFO from its start phase.
// Parameter values and smoothing targets are left alone.
void CreativeFilterEffect::reset() {
  envelope = 0.0f;
  for (auto& channel : sections)
    for (auto& s : channel) s.clearState();
  detector.clearState();
  shelves[0].clearState();
  shelves[1].clearState();
  freeLfo.setStartPhase(freeLfo.startPhase);
}

void CreativeFilterEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // The channel count is stored before this test, so it changes even when the rate does not. The
  // negated comparison also turns away NaN.
  if (fs == sampleRate || !(fs > 0.0f)) return;
  sampleRate = fs;
  applyRate();
}

float CreativeFilterEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value;
  switch (index) {
    case kCenterFreq:
      centre.set(v);  // the frequency glides there at 4 % per frame
      break;
    case kResonance:
      resonance.set(v);
      break;
    case kPoles:
      poles = choiceOf(v);
      break;
    case kMode:
      filterMode = choiceOf(v);
      break;
    case kAnalog: {
      const int32_t next = choiceOf(v);
      // The shelves do not run in digital mode, so their history is cleared on leaving analog
      // mode; otherwise stale samples would sound when it is switched on again.
      if (analog == 1 && next == 0) {
        shelves[0].clearState();
        shelves[1].clearState();
      }
      analog = next;
      break;
    }
    case kModulationType:
      source = choiceOf(v);
      // modulationOctaves() treats sources 3 and 5 alike, so the choice between the free and the
      // synced clock has to be made here.
      if (source == 3) sequencer.useSynced = false;
      if (source == 5) sequencer.useSynced = true;
      break;
    case kModulation:
      // Takes the normalised 0 to 1 value instead of the percentage, as modulationOctaves() uses
      // it as a plain factor.
      amount.set(p.normalised);
      break;
    case kPolarity:
      polarity = v >= 0.5f ? -1.0f : 1.0f;
      break;
    case kOutLevel:
      outputGain.set(dbToGain(v));
      break;
    case kLFOSpeed:
      lfoSpeed = v;
      reconfigureLfos();
      break;
    case kLFOWaveform:
      lfoWaveform = std::clamp(choiceOf(v), 0, 4);
      reconfigureLfos();
      break;
    case kLFOSyncSpeed:
      syncedLfo.setNoteLength(kNoteLengths[noteIndex(v)]);
      break;
    case kEnvelopeRelease:
      release = v;
      releaseCoefficient = std::pow(0.01f, 16.0f / (release * sampleRate));
      break;
    case kSequence:
      sequencer.pattern = std::clamp(choiceOf(v), 0, 9);
      break;
    case kSequenceSpeed:
      // The row is in seconds per pass through the pattern while the clock wants Hz. The row's
      // minimum of 0.3 keeps the division away from zero.
      sequencer.freeClock.setRate(1.0f / v);
      break;
    case kSequenceSyncSpeed:
      // The ramp spans the whole pattern and lasts twice the table entry: index 3 gives 2 * 1.0.
      sequencer.syncedClock.setNoteLength(2.0f * kNoteLengths[noteIndex(v)]);
      break;
    default:
      break;
  }
  return p.normalised;
}

void CreativeFilterEffect::setTempo(float bpm) {
  // A zero, negative or NaN tempo is ignored and the previous one stays in force.
  if (!(bpm > 0.0f)) return;
  syncedLfo.setTempo(bpm);
  sequencer.syncedClock.setTempo(bpm);
}

// Both synced clocks are positioned whichever source is selected, so a later switch of source
// finds them in step with the song.
void CreativeFilterEffect::setSongPosition(double wholeNotes) {
  syncedLfo.setSongPosition(wholeNotes);
  sequencer.syncedClock.setSongPosition(wholeNotes);
}

// Advances the amount glide and the chosen source by one frame, so it must be called once per
// frame; an extra call would speed up both. With source 0 neither moves.
float CreativeFilterEffect::modulationOctaves() {
  if (source == 0) return 0.0f;
  const float a = amount.step();
  switch (source) {
    case 1:
      // The LFO's -1 to 1 swing becomes 0 to 1, so the centre moves to one side only, by up to six
      // octaves. An LFO value of 0 at half amount gives 1.5 octaves, taking 1000 Hz to about 2828
      // Hz.
      return (freeLfo.tick() + 1.0f) * 0.5f * a * 6.0f * polarity;
    case 2:
      // The envelope is a small linear level, hence the large factor: 0.05 at full amount is 4
      // octaves. process() clamps the resulting frequency.
      return polarity * envelope * a * 80.0f;
    case 3:
    case 5:
      return sequencer.next() * a * 6.0f * polarity;
    case 4:
      return (syncedLfo.tick() + 1.0f) * 0.5f * a * 6.0f * polarity;
    default:
      return 0.0f;
  }
}

int32_t CreativeFilterEffect::design(float hz) {
  // Each design moves the resonance glide one step. The reciprocal turns Q into damping: a Q of 20
  // gives 0.05.
  const float h = 1.0f / resonance.step();
  const float f = std::min(hz, kMaxDesignFraction * sampleRate);
  // Prewarping: for low frequencies this is close to 6.283 * f, and it rises faster towards the
  // top. At 44100 Hz, 10000 Hz is designed as if it were about 12100 Hz.
  const float w = kAngular * std::tan(kPi * f / sampleRate) * sampleRate / kPi;
  const float ww = w * w;
  const float D = h * w;
  Biquad* s = sections[0];
  const int32_t p = std::clamp(poles, 0, 3);
  const int32_t m = std::clamp(filterMode, 0, 3);
  int32_t n = 0;
  // Shorthands for the section forms: band-pass k D s/(s^2 + e D s + g w^2), notch, etc.
  auto lowpass2 = [&](float k, float e, float g) { s[n++].setAnalog(0, 0, k * ww, 1, e * D, g * ww); };
  auto highpass2 = [&](float e, float g) { s[n++].setAnalog(1, 0, 0, 1, e * D, g * ww); };
  auto bandpass = [&](float k, float e) { s[n++].setAnalog(0, k * D, 0, 1, e * D, ww); };
  auto notch = [&](float e) { s[n++].setAnalog(1, 0, ww, 1, e * D, ww); };
  auto lowpass1 = [&](float k) { s[n++].setFirstOrder(0, k * w, 1, k * w); };
  auto highpass1 = [&](float k) { s[n++].setFirstOrder(1, 0, 1, k * w); };

  if (analog == 0) {
    switch (m) {
      case 0:  // LPF
        // The row value is one less than the pole count: 0 is a single first-order section, 1 a
        // pair, 2 a pair plus a first order, 3 two pairs.
        if (p == 0) lowpass1(1.0f);
        else lowpass2(1, 1, 1);
        if (p == 2) lowpass1(1.1f);
        if (p == 3) lowpass2(1, 1, 1);
        break;
      case 1:  // HPF
        if (p == 0) highpass1(1.0f);
        else highpass2(1, 1);
        if (p == 2) highpass1(0.9f);
        if (p == 3) highpass2(1, 1);
        break;
      case 2:  // BPF
        bandpass(1, 1);
        // A band-pass section has a gain of k / e at its centre, so each added one contributes
        // 1.2; four poles reach 1.2 cubed, about 1.73.
        for (int i = 0; i < p; ++i) bandpass(1.2f, 1);
        break;
      default:  // BRF
        for (int i = 0; i <= p; ++i) notch(1);
        break;
    }
  } else {
    switch (m) {
      case 0:
        if (p == 0) lowpass1(1.0f);
        if (p == 1) lowpass2(1, 1, 1);
        if (p == 2) {
          lowpass2(1, 1, 1);
          lowpass1(1.0f);
        }
        if (p == 3) {
          // With k equal to g the gain at DC stays 1, while the corner moves up by the square root
          // of 1.3, about 1.14. The two pairs are thereby staggered.
          lowpass2(1.3f, 1.2f, 1.3f);
          lowpass2(1, 1, 1);
        }
        break;
      case 1:
        if (p == 0) highpass1(1.0f);
        if (p == 1) highpass2(1, 1);
        if (p == 2) {
          highpass2(1, 1);
          highpass1(1.0f);
        }
        if (p == 3) {
          highpass2(1.2f, 1.3f);
          highpass2(1, 1);
        }
        break;
      case 2:
        if (p == 0) bandpass(1.05f, 1);
        if (p == 1) {
          // Raising k together with e widens this section but keeps its centre gain at 1. The
          // totals for two to four poles therefore match the digital branch: 1.2, 1.44 and 1.73.
          bandpass(1.1f, 1.1f);
          bandpass(1.2f, 1);
        }
        if (p == 2) {
          bandpass(1.3f, 1.3f);
          bandpass(1.32f, 1.1f);
          bandpass(1.2f, 1);
        }
        if (p == 3) {
          bandpass(1.3f, 1.3f);
          bandpass(1.56f, 1.3f);
          bandpass(1.2f, 1);
          bandpass(1.2f, 1);
        }
        break;
      default:
        if (p == 0) notch(1);
        if (p == 1) {
          notch(1.1f);
          notch(1);
        }
        if (p == 2) {
          notch(1.3f);
          notch(1.1f);
          notch(1);
        }
        if (p == 3) {
          notch(1.3f);
          notch(1.3f);
          notch(1);
          notch(1);
        }
        break;
    }
  }
  // Only coefficients are copied; channel 1 keeps its own history.
  for (int i = 0; i < n; ++i) sections[1][i].copyCoefficients(sections[0][i]);
  lastFrequency = hz;
  return n;
}

void CreativeFilterEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // 1. Envelope of channel 0's high-passed input (the output frame serves as scratch).
  detector.process(out[0], in[0]);
  const float r = std::sqrt(out[0].energy() / 16.0f);
  // One coefficient serves both directions, so a longer release also makes the envelope rise more
  // slowly.
  envelope = r * (1.0f - releaseCoefficient) + releaseCoefficient * envelope;
  flushTiny(envelope);
  flushTiny(detector);

  // 2.-5. Centre, modulation, design.
  const float centreHz = centre.step();
  const float octaves = modulationOctaves();
  // Strong modulation can ask for many octaves; the clamp brings the result back to the range of
  // the Center Freq row.
  const float hz = std::clamp(centreHz * std::exp2(octaves), 20.0f, 20000.0f);
  const int32_t n = design(hz);

  // 6.-7. Filtering per channel.
  const float gain = outputGain.step();
  const int32_t count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    // The output level is applied ahead of the filters, so in analog mode it also decides how hard
    // the saturation is driven.
    out[ch] = in[ch] * gain;
    for (int i = 0; i < n; ++i) {
      sections[ch][i].processInPlace(out[ch]);
      flushTiny(sections[ch][i]);
    }
    if (analog == 1) {
      saturation.process(out[ch]);
      shelves[ch].processInPlace(out[ch]);
      flushTiny(shelves[ch]);
    }
  }
}

DspEffect* createCreativeFilterEffect() { return new CreativeFilterEffect(); }
