#include "effects/amp_drive/voice_blocks.h"

#include <cmath>

#include "effects/eq_dynamics/denormal_guard.h"
#include "engine/dsp/lfo.h"

namespace {
constexpr float kTwoPi = 6.2831853f;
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
  corners[0] += (kBodyHz - corners[0]) * (0.07f * v + 0.02f);
  for (int i = 1; i < 3; ++i) corners[i] += (0.9f * kBodyHz - corners[i]) * (0.04f * v + 0.01f);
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
  if (frames >= 41 && (mode == 0 || mode == 1)) {
    const float share = (v + 1.0f) * 0.01f;
    peakGainDb += ((mode == 0 ? 18.0f : 8.0f) - peakGainDb) * share;
    peakQ += (1.3f - peakQ) * share;
    peak.setPeak(peakGainDb, kBodyHz, peakQ);
    peak.processInPlace(frame);
    flushTiny(peak);
  }
  if (v > 0.9f) {
    if (frames > 70) amplitude *= 0.95f - 0.01f * v;
  } else if (frames > 30) {
    amplitude *= 0.999f - 0.007f * v;
  }
  if (amplitude < 1e-12f) amplitude = 0.0f;
  gain.process(frame, amplitude);
}
