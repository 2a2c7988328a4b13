/*
 * Per-voice building blocks that advance in frames of kFrameSize samples: a click-free gain, a
 * low-frequency oscillator that fades in, a filter of selectable order, a shaper that darkens and
 * fades a note, and a pitch follower. They are independent, apart from the note shaper, which ends
 * in a RampedGain. Durations are counted in frames, so process and tick expect one call per frame,
 * with rates set beforehand. The pitch follower finds a rough pitch by spectrum, tunes band-passes
 * to it and times zero crossings for the exact value.
 */
#include "effects/amp_drive/voice_blocks.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/denormal_guard.h"
#include "dsp/lfo.h"

namespace {
constexpr float kTwoPi = 6.2831853f;
// 2^32 - 65536, so a nominal cycle falls about 0.0015 % short of a full wrap of the 32-bit phase.
constexpr float kPhaseSteps = 4294901760.0f;
}  // namespace

// ------------------------------------------------------------------------- RampedGain

void RampedGain::setTime(float fs, float seconds) noexcept {
  smoothing.sampleRate = fs;
  smoothing.setLowpass(1.0f / (kTwoPi * seconds));
}

void RampedGain::set(float x) noexcept {
  current = x;
  smoothing.clearState();
}

void RampedGain::process(AlignedBlock16& frame, float target) noexcept {
  const float step = (target - current) / kFrameSize;
  // Using i + 1 makes the last sample land on the target. From 1 to 0 the ramp runs 0.9375, 0.875
  // and so on down to 0.
  for (int i = 0; i < kFrameSize; ++i) ramp[i] = current + step * static_cast<float>(i + 1);
  current = target;
  smoothing.processInPlace(ramp);
  flushTiny(smoothing);
  frame *= ramp;
}

// --------------------------------------------------------------------------- VoiceLfo

void VoiceLfo::setFrameRate(float fs) noexcept {
  frameRate = fs / kFrameSize;
  framePeriod = kFrameSize / fs;
  increment = lfo_detail::truncateWrapped(framePeriod * kPhaseSteps * rate);
}

void VoiceLfo::set(int32_t wave, float rateHz, float fadeSeconds) noexcept {
  waveform = wave;
  rate = rateHz;
  increment = lfo_detail::truncateWrapped(framePeriod * kPhaseSteps * rate);
  fadeFrames = static_cast<int32_t>(frameRate * fadeSeconds);
  // Grows the starting depth of 0.01 to 1 in fadeFrames ticks, as 10^2 = 100; 100 frames need a
  // factor of about 1.047. A fade below one frame leaves the factor unused.
  if (fadeFrames >= 1) fadeFactor = std::pow(10.0f, 2.0f / static_cast<float>(fadeFrames));
}

void VoiceLfo::restart(float phaseCycles) noexcept {
  depth = 0.01f;
  remaining = fadeFrames;
  phase = lfo_detail::truncateWrapped((phaseCycles - 0.5f) * kPhaseSteps);
}

float VoiceLfo::tick() noexcept {
  const float x = static_cast<float>(phase) / 2147483648.0f;
  float v;
  switch (waveform) {
    case kTriangle: v = (std::fabs(x) - 0.5f) * 2.0f; break;
    case kSquare: v = phase < 0 ? -1.0f : 1.0f; break;
    case kSaw: v = x; break;
    default: v = std::sin(static_cast<float>(phase) * (kTwoPi / 4294967296.0f)); break;
  }
  // Unsigned addition wraps round at the end of a cycle, where signed overflow would be undefined.
  phase = static_cast<int32_t>(static_cast<uint32_t>(phase) + static_cast<uint32_t>(increment));
  if (remaining > 0) {
    --remaining;
    depth *= fadeFactor;
    return v * depth;
  }
  return v;
}

float semitoneRatio(float semitones, float* companion) noexcept {
  if (semitones == 0.0f && companion) *companion = 0.0f;
  return std::pow(2.0f, semitones / 12.0f);
}

void VoiceNoteState::reset() noexcept {
  notes[0] = notes[1] = -1.0f;
  counters[0] = 1e9f;
  counters[1] = 1e-9f;
}

// ------------------------------------------------------------------- MultiOrderFilter

void MultiOrderFilter::setSampleRate(float fs) noexcept {
  for (auto& s : sections) s.sampleRate = fs;
  firstOrder.sampleRate = fs;
}

void MultiOrderFilter::design(float hz, float q) noexcept {
  const float damping = 1.0f / q;
  // Both the second-order sections and the one-pole are designed whatever the order, so order can
  // change without a new design; a change of highpass needs one.
  if (highpass) {
    sections[0].setHighpass(hz, damping);
    firstOrder.setHighpass(hz);
  } else {
    sections[0].setLowpass(hz, damping);
    firstOrder.setLowpass(hz);
  }
  sections[1].copyCoefficients(sections[0]);
}

void MultiOrderFilter::reset() noexcept {
  for (auto& s : sections) s.clearState();
  firstOrder.clearState();
}

void MultiOrderFilter::process(AlignedBlock16& frame) noexcept {
  switch (order) {
    case 2: sections[0].processInPlace(frame); break;
    case 3:
      sections[0].processInPlace(frame);
      firstOrder.processInPlace(frame);
      break;
    case 4:
      sections[0].processInPlace(frame);
      sections[1].processInPlace(frame);
      break;
    default: firstOrder.processInPlace(frame); break;
  }
}

// --------------------------------------------------------------------- NoteBodyShaper

void NoteBodyShaper::setSampleRate(float fs) noexcept {
  sampleRate = fs;
  for (auto& l : lowpasses) l.sampleRate = fs;
  peak.sampleRate = fs;
  gain.setTime(fs, 0.001f);
}

void NoteBodyShaper::start(float v, int32_t m) noexcept {
  velocity = v;
  mode = m;
  frames = 0;
  corners[0] = 1000.0f;
  corners[1] = 10000.0f;
  corners[2] = 20000.0f;
  peakGainDb = 0.0f;
  peakQ = 8.0f;
  amplitude = 1.0f;
  for (auto& l : lowpasses) l.clearState();
  peak.clearState();
  gain.set(1.0f);
}

void NoteBodyShaper::process(AlignedBlock16& frame) noexcept {
  ++frames;
  const float v = velocity;
  // The glide speeds up with velocity: at 1 the first corner closes 9 % of its gap per frame and
  // the others 5 %, at 0 it is 2 % and 1 %.
  corners[0] += (kBodyHz - corners[0]) * (0.07f * v + 0.02f);
  for (int i = 1; i < 3; ++i) corners[i] += (0.9f * kBodyHz - corners[i]) * (0.04f * v + 0.01f);
  // Caps the corners at 19845 Hz for a 44100 Hz rate, which the 20000 Hz start exceeds; the stored
  // corner glides on uncapped.
  const float limit = 0.45f * sampleRate;
  for (int i = 0; i < 3; ++i) lowpasses[i].setLowpass(corners[i] < limit ? corners[i] : limit);
  if (frames == 5) {
    // Primed with the frame's last sample, so the filters start without a step.
    for (auto& l : lowpasses) l.x1 = l.y1 = frame[kFrameSize - 1];
  } else if (frames >= 6) {
    for (auto& l : lowpasses) {
      l.processInPlace(frame);
      flushTiny(l);
    }
  }
  // The boost enters at frame 41 from 0 dB, so it grows in without a step. In mode 0 at velocity 1
  // share is 0.02, and the first frame reaches 0.36 dB.
  if (frames >= 41 && (mode == 0 || mode == 1)) {
    const float share = (v + 1.0f) * 0.01f;
    peakGainDb += ((mode == 0 ? 18.0f : 8.0f) - peakGainDb) * share;
    peakQ += (1.3f - peakQ) * share;
    peak.setPeak(peakGainDb, kBodyHz, peakQ);
    peak.processInPlace(frame);
    flushTiny(peak);
  }
  // High velocities hold longer and then drop faster: at 1 the gain is multiplied by 0.94 per
  // frame after frame 70, at 0.5 by 0.9955 after frame 30.
  if (v > 0.9f) {
    if (frames > 70) amplitude *= 0.95f - 0.01f * v;
  } else if (frames > 30) {
    amplitude *= 0.999f - 0.007f * v;
  }
  if (amplitude < 1e-12f) amplitude = 0.0f;
  gain.process(frame, amplitude);
}

// -------------------------------------------------------------------- FftPitchTracker

namespace {
constexpr float kGateOpen = 0.005f;
constexpr float kGateClose = 0.0008f;
constexpr float kHighestHz = 600.0f;
// A crossing counts only after the signal has gone below this share of its peak.
constexpr float kArmShare = 0.3f;
}  // namespace

FftPitchTracker::FftPitchTracker() {
  gathered = static_cast<float*>(alignedAlloc(sizeof(float) * kFftSize, 16));
  if (!gathered) throw std::bad_alloc();
  setSampleRate(44100.0f);
  reset();
}

FftPitchTracker::~FftPitchTracker() { alignedFree(gathered); }

void FftPitchTracker::setSampleRate(float fs) noexcept {
  if (!(fs > 0.0f) || !(std::fabs(fs - sampleRate) > 0.1f)) return;
  sampleRate = fs;
  highpass.sampleRate = lowpass.sampleRate = fs;
  for (Biquad& b : bandpasses) b.sampleRate = fs;
  highpass.setHighpass(360.0f);
  lowpass.setLowpass(1000.0f, 1.5f);
  if (estimate > 0.0f)
    for (Biquad& b : bandpasses) b.setBandpass(estimate, 0.5f);
  const float frameRate = fs / kFrameSize;
  frameAttack = 1.0f - std::pow(2.7185f, -1.0f / (0.004f * frameRate));
  frameRelease = std::pow(2.7185f, -1.0f / (0.01f * frameRate));
  sampleAttack = 1.0f - std::pow(2.7185f, -1.0f / (0.004f * fs));
  sampleRelease = std::pow(2.7185f, -1.0f / (0.01f * fs));
  // Doubles until the reduced rate is below 12010 Hz: 44100 gives 4 (11025 Hz), and 48000 also
  // gives 4 (12000 Hz).
  decimation = 1;
  while (fs / static_cast<float>(decimation) >= 12010.0f) decimation *= 2;
}

void FftPitchTracker::reset() noexcept {
  highpass.clearState();
  lowpass.clearState();
  for (Biquad& b : bandpasses) b.clearState();
  level = peak = previousY = 0.0f;
  state = kIdle;
  gatheredCount = skip = crossings = 0;
  armed = false;
  estimate = frequency = 0.0f;
  holdFrames = 0;
  lastNote = -1.0f;
}

void FftPitchTracker::findEstimate() noexcept {
  float top = 0.0f;
  for (int k = 0; k < kBins; ++k) top = std::max(top, power[k]);
  // Takes the lowest clear peak rather than the strongest, so a louder overtone does not win: the
  // first bin with 5 % of the top power, then uphill to its local maximum.
  int bin = 3;
  while (bin < kBins - 1 && power[bin] < 0.05f * top) ++bin;
  while (bin < kBins - 1 && power[bin + 1] > power[bin]) ++bin;
  float f = sampleRate / static_cast<float>(decimation * kFftSize) * static_cast<float>(bin);
  // An octave jump up from the previous estimate is taken as the same note.
  if (estimate > 0.0f && std::fabs(2.0f * estimate - f) < 11.0f) f *= 0.5f;
  // No power at all or a pitch above 600 Hz clears the estimate, which also stops the crossing
  // timing in process.
  if (!(top > 0.0f) || f > kHighestHz) {
    estimate = 0.0f;  // start over
    state = kStart;
    return;
  }
  estimate = f;
  for (Biquad& b : bandpasses) b.setBandpass(f, 0.5f);
  state = kGather;
}

void FftPitchTracker::timeCrossings(const float* y) noexcept {
  for (int i = 0; i < kFrameSize; ++i, ++sampleClock) {
    const float v = y[i];
    const float a = std::fabs(v);
    peak = a > peak ? peak + sampleAttack * (a - peak) : peak * sampleRelease;
    if (v < -kArmShare * peak) armed = true;
    if (armed && previousY < 0.0f && v >= 0.0f) {
      armed = false;
      const int slot = crossings % kRing;
      crossingSample[slot] = sampleClock - 1;
      // Linear interpolation between samples: from -0.1 to 0.3 the crossing lies 0.25 of the way.
      crossingFraction[slot] = previousY / (previousY - v);
      ++crossings;
      if (crossings > 16) {
        // The newest crossing is number crossings - 1, so this one lies six periods back, which
        // averages out jitter. A span of 2405.45 samples at 44100 Hz gives 110 Hz.
        const int older = (crossings - 7) % kRing;
        const double span = static_cast<double>(crossingSample[slot] - crossingSample[older]) +
                            (crossingFraction[slot] - crossingFraction[older]);
        if (span > 0.0) {
          frequency = static_cast<float>(sampleRate * 6.0 / span);
          // 55 Hz gives 21 and 110 Hz gives 33, with fractions kept; results below 0 become -1,
          // the value for no note.
          const float note = 12.0f * std::log2(frequency / 55.0f) + 21.0f;
          lastNote = note < 0.0f ? -1.0f : note;
          holdFrames = 0;
        }
      }
    }
    previousY = v;
  }
}

float FftPitchTracker::process(const AlignedBlock16& input) noexcept {
  AlignedBlock16 y;
  highpass.process(y.data, input.data);
  const float now = std::sqrt(frameEnergy(y.data) / kFrameSize);
  level += now > level ? frameAttack * (now - level) : (1.0f - frameRelease) * (now - level);
  if (state == kIdle && level > kGateOpen) state = kStart;
  else if (state != kIdle && level < kGateClose) state = kIdle;

  lowpass.processInPlace(y.data);
  // Transform, power and peak search fall in separate frames, which spreads their cost.
  switch (state) {
    case kStart:
      for (Biquad& b : bandpasses) b.clearState();
      crossings = 0;
      armed = false;
      gatheredCount = skip = 0;
      state = kGather;
      [[fallthrough]];
    case kGather:
      for (int i = 0; i < kFrameSize && gatheredCount < kFftSize; ++i) {
        // With a decimation of 4 one sample is kept and three are passed over, and skip carries on
        // across frames. The 1000 Hz low-pass above limits aliasing.
        if (skip-- > 0) continue;
        gathered[gatheredCount++] = y[i];
        skip = decimation - 1;
      }
      if (gatheredCount == kFftSize) {
        fft.forward(gathered);
        state = kSpectrum;
      }
      break;
    case kSpectrum:
      power[0] = gathered[0] * gathered[0];
      for (int k = 1; k < kBins; ++k) power[k] = gathered[2 * k] * gathered[2 * k] + gathered[2 * k + 1] * gathered[2 * k + 1];
      state = kEstimate;
      break;
    case kEstimate:
      gatheredCount = skip = 0;
      findEstimate();
      break;
    default: break;
  }
  if (state != kIdle && estimate > 0.0f) {
    bandpasses[0].processInPlace(y.data);
    bandpasses[1].processInPlace(y.data);
    timeCrossings(y.data);
  } else {
    sampleClock += kFrameSize;
  }
  // The last note stays for about 0.1 s without a new measurement, 275 frames at 44100 Hz.
  if (++holdFrames > static_cast<int32_t>(0.1f * sampleRate / kFrameSize)) lastNote = -1.0f;
  return lastNote;
}
