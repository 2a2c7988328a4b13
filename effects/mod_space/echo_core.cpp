/*
 * Runs the echo one 16-sample frame at a time: process follows the input envelope, sweeps the loop
 * low-pass, moves both read heads, runs the lines through the loop chain and mixes wet with dry.
 * Setters only store values: time changes start a wet fade through updateTimes, and loop changes
 * raise a flag that process answers with applyLoopSettings. The echo frames carry over between
 * calls as feedback. The one design filter is a shared workbench, so loadStage must follow each
 * design before the next overwrites it.
 */
#include "effects/mod_space/echo_core.h"

#include <algorithm>
#include <cmath>
#include <new>

// Both cascades live in one raw aligned block, so they are constructed in place and need explicit
// destructor calls before alignedFree. sampleRate starts at 0, which lets the closing
// setSampleRate past its equal-rate test.
EchoCore::EchoCore() {
  void* block = alignedAlloc(2 * sizeof(OnePoleCascade4), 16);
  if (!block) throw std::bad_alloc();
  loopFilter = static_cast<OnePoleCascade4*>(block);
  new (&loopFilter[0]) OnePoleCascade4();
  new (&loopFilter[1]) OnePoleCascade4();
  line[0] = new GlideDelay(kLineLength, true);
  line[1] = new GlideDelay(kLineLength, true);
  for (GlideDelay* l : line) l->feedback = 0.0f;
  design.setIdentity();
  loadStage(3);
  lfo.configure(lfoWaveform, lfoRate, 0.5f);
  for (auto& e : echo) e.clear();
  setSampleRate(44100.0f, 2, 2);
}

EchoCore::~EchoCore() {
  delete line[0];
  delete line[1];
  loopFilter[0].~OnePoleCascade4();
  loopFilter[1].~OnePoleCascade4();
  alignedFree(loopFilter);
}

void EchoCore::loadStage(int stage) noexcept {
  loopFilter[0].setStage(stage, design);
  loopFilter[1].setStage(stage, design);
}

float EchoCore::clampHead(double samples, float upper) noexcept {
  if (!(samples >= kMinHead)) return static_cast<float>(kMinHead);  // also NaN
  return samples > upper ? upper : static_cast<float>(samples);
}

void EchoCore::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) noexcept {
  inputChannels = inChannels;
  channels = outChannels;
  // The channel counts are stored before this exit, so a new layout at the same rate still takes
  // effect. Zero, negative and NaN rates are refused.
  if (fs == sampleRate || !(fs > 0.0f)) return;
  sampleRate = fs;
  design.sampleRate = fs;
  lfo.setFrameRate(fs);
  emphasis[0].sampleRate = emphasis[1].sampleRate = fs;
  design.setHighpass(lowCut);
  loadStage(0);
  detector.sampleRate = fs;
  detector.setHighpass(240.0f);
  // One step per frame, falling to 1% in half a second: at 44100 Hz, 0.01^(16/22050) is about
  // 0.9967.
  envelopeCoef = static_cast<float>(std::pow(0.01, 16.0 / (fs * 0.5)));
  for (OnePole& s : delaySmoother) {
    s.sampleRate = fs / 16.0f;
    s.setLowpass(2.0f);
  }
}

// A whole note lasts 240 / tempo seconds, so length 0.25 at 120 bpm gives 0.5 s. Only the targets
// change here; outside immediate mode, process adopts them once the wet has faded out. A call
// during the fade-in turns it back down from its present level.
void EchoCore::updateTimes() noexcept {
  newTime = sync ? noteLength * 240.0f / tempo : freeTime;
  newSpread = spreadSync ? spreadNoteLength * 240.0f / tempo : freeSpread;
  fadeState = 1;
}

void EchoCore::setTempo(float bpm) noexcept {
  if (!(bpm > 0.0f)) return;  // no tempo: keep the last
  tempo = bpm;
  updateTimes();
}
void EchoCore::setNoteLength(float w) noexcept { noteLength = w, updateTimes(); }
void EchoCore::setSync(bool on) noexcept { sync = on, updateTimes(); }
void EchoCore::setSpreadNoteLength(float w) noexcept { spreadNoteLength = w, updateTimes(); }
void EchoCore::setSpreadSync(bool on) noexcept { spreadSync = on, updateTimes(); }
void EchoCore::setTime(float s) noexcept { freeTime = s, updateTimes(); }
void EchoCore::setSpread(float s) noexcept { freeSpread = s, updateTimes(); }

void EchoCore::updateWet() noexcept { wet.set(std::max(0.0f, mix + mixOffset)); }

void EchoCore::setMix(float mixValue, float dryValue) noexcept {
  mix = mixValue;
  updateWet();
  // A negative dryValue asks for the complement: mix 0.3 gives dry 0.7. mixOffset shifts only the
  // wet.
  dry.set(dryValue < 0.0f ? std::max(0.0f, 1.0f - mix) : dryValue);
}
void EchoCore::setWet(float m) noexcept { mix = m, updateWet(); }
void EchoCore::setMixOffset(float offset) noexcept { mixOffset = offset, updateWet(); }
void EchoCore::setOutputGainDb(float dB) noexcept { outGain.set(std::pow(10.0f, dB * 0.05f)); }

void EchoCore::setEmphasis(float dB) noexcept {
  emphasisDb = dB;
  markLoopChanged();
}

void EchoCore::applyLoopSettings() noexcept {
  // Cleared before the redesign, because clearing afterwards would drop a request raised while it
  // runs.
  loopChanged.store(false, std::memory_order_relaxed);
  lfo.configure(lfoWaveform, lfoRate, 0.5f);
  shaper.configure(1, distortion, -distortion, distortion / 3.0f, -distortion / 3.0f);
  design.setHighpass(lowCut);
  loadStage(0);
  const float dB = emphasisDb;
  if (dB == 0.0f) {
    emphasis[0].setIdentity();
    emphasis[1].setIdentity();
    design.setIdentity();
  } else {
    const float g = std::pow(10.0f, dB * 0.05f);
    emphasis[0].setHighShelf(18000.0f, g);
    emphasis[1].copyCoefficients(emphasis[0]);
    // The inverse shelf follows the saturator: +6 dB gives about 2.0 before it and 0.5 after, so
    // the boost mainly changes how hard the highs saturate.
    design.setHighShelf(18000.0f, 1.0f / g);
  }
  loadStage(1);
}

void EchoCore::setLowCut(float hz) noexcept {
  lowCut = hz;
  markLoopChanged();
}

void EchoCore::setLfoRate(float hz) noexcept {
  lfoRate = hz;
  markLoopChanged();
}

void EchoCore::setDistortion(float x) noexcept {
  distortion = x;
  markLoopChanged();
}

void EchoCore::setEnvelopeAmount(float amount) noexcept { envAmount = amount, updateEnvelopeRouting(); }
void EchoCore::setEnvelopeDestination(int32_t dest) noexcept { envDest = dest, updateEnvelopeRouting(); }

// At most one destination gets the amount: 0 wet, 1 time, 2 filter. Any other value leaves all
// three at zero and turns the envelope off.
void EchoCore::updateEnvelopeRouting() noexcept {
  envToWet = envDest == 0 ? envAmount : 0.0f;
  envToTime = envDest == 1 ? envAmount * 0.05f : 0.0f;
  envToFilter = envDest == 2 ? envAmount : 0.0f;
}

void EchoCore::reset() noexcept {
  lfo.positionOffset = 0.0f;
  lfo.phase = lfo_detail::kCycleStart;
  lfo.tick();
  for (OnePole& e : emphasis) e.clearState();
  detector.clearState();
  loopFilter[0].reset();
  loopFilter[1].reset();
  for (GlideDelay* l : line) l->reset();
  currentSpread = newSpread;
  currentTime = newTime;
  // Reset starts the heads at least 1024 samples back, as the transport does.
  baseDelay = std::max(1024.0f, clampHead(static_cast<double>(newTime) * sampleRate));
  delaySmoother[0].x1 = delaySmoother[0].y1 = baseDelay;
  const float spread = std::max(1024.0f, clampHead(static_cast<double>(newSpread) * sampleRate + baseDelay));
  delaySmoother[1].x1 = delaySmoother[1].y1 = spread;
  envelope = 0.0f;
  echo[0].clear();
  echo[1].clear();
  fadeState = 0;
  fade = 1.0f;
  // Reverse mode's time head is at least 16 samples, so zero here forces setDelay on its next
  // frame.
  lastTimeSamples = lastSpreadSamples = 0;
}

void EchoCore::process(AlignedBlock16* out, const AlignedBlock16* in) noexcept {
  const float fs = sampleRate;
  const int32_t ins = inputChannels < 1 ? 1 : inputChannels;
  if (loopChanged.load(std::memory_order_acquire)) applyLoopSettings();
  // 1. Envelope of the high-passed input.
  if (ins >= 2) {
    scratch = in[0] + in[1];
  } else {
    scratch = in[0];
  }
  detector.processInPlace(scratch.data);
  float energy = scratch.energy();
  if (ins >= 2) energy *= 0.5f;
  envelope = (1.0f - envelopeCoef) * energy + envelopeCoef * envelope;
  if (!(envelope >= 1e-6f)) envelope = 1e-6f;
  if (envelope > 1e6f) envelope = 1e6f;  // keeps the exponents below finite

  // 2, 3. LFO and the swept loop low-pass, kept below 0.45 fs.
  const float l = lfo.tick();
  // The exponent is in octaves. The envelope's share is zero at 0.2; with amount 1, an envelope of
  // 0.5 raises the cutoff by 0.9 octave, and the LFO adds up to its depth.
  float f = filterFreq * std::exp2(envToFilter * 3.0f * (envelope - 0.2f) + l * filterDepth);
  if (!(f >= 100.0f)) f = 100.0f;
  f = std::min(f, kMaxFilterFraction * fs);
  const float w = f * 6.283f;
  design.setAnalogMatched(0.0f, w, 1.0f, w);
  loadStage(2);

  // 4. Time changes.
  if (immediateTime) {
    currentTime = newTime;
    currentSpread = newSpread;
  } else if (fadeState == 1) {
    fade -= 0.012f;
    if (fade <= 0.0f) {
      fadeState = 2;
      fade = 0.0f;
      currentTime = newTime;
      baseDelay = clampHead(static_cast<double>(newTime) * fs);
      delaySmoother[0].x1 = delaySmoother[0].y1 = baseDelay;
      currentSpread = newSpread;
      const float s = std::max(1024.0f, clampHead(static_cast<double>(newSpread) * fs + baseDelay));
      delaySmoother[1].x1 = delaySmoother[1].y1 = s;
    }
  } else if (fadeState == 2) {
    fade += 0.012f;
    if (fade >= 1.0f) {
      fadeState = 0;
      fade = 1.0f;
    }
  }

  // 5. Time head target, slewed by at most 16 samples later or 48 earlier per frame. The
  // head reads one frame short for the fed-back frame's lag, and short again by the loop
  // cascade's own delay, so that each echo lands on the time and not a little after it.
  const double factor = std::pow(10.0, -3.0 * envToTime * envelope) + static_cast<double>(l) * wow;
  const float target = clampHead(std::floor(factor * currentTime * fs) - 16.0 - kLoopCascadeLag);
  // Before smoothing, a delay growing by 16 per frame holds the read point still, and one
  // shrinking by 48 reads at four times speed. Going from 10000 to 22031 samples (0.5 s at 44100
  // Hz, less 19) takes 752 frames.
  baseDelay = std::clamp(target, baseDelay - 48.0f, baseDelay + 16.0f);

  // 6. Gains.
  const float wetNow = wet.step();
  const float dryNow = dry.step();
  const float gainNow = outGain.step();
  // A positive amount ducks the wet: with amount 1 and wet 0.5, an envelope of 0 gives 1.0, 0.3
  // gives 0.1, and 1/3 or more gives silence. The fade scales this gain only, so the lines keep
  // running.
  const float effWet = std::max(0.0f, (envToWet * 0.5f + wetNow - envToWet * 3.0f * envelope) * fade);

  // 7, 8. Spread head; reverse mode re-sets the integer delays only when they change.
  const float spreadSamples = currentSpread * fs;
  if (reverse) {
    const int32_t t = static_cast<int32_t>(clampHead(std::floor(static_cast<double>(fs) * currentTime)));
    const int32_t s = static_cast<int32_t>(std::clamp(spreadSamples, 0.0f, static_cast<float>(kMaxHead)));
    if (t != lastTimeSamples || s != lastSpreadSamples) {
      lastTimeSamples = t;
      lastSpreadSamples = s;
      line[0]->setDelay(t);
      line[1]->setDelay(static_cast<int32_t>(clampHead(static_cast<double>(s) + t)));
    }
  }

  // 9. The two lines.
  const int32_t inCh[2] = {0, ins > 1 ? 1 : 0};
  const float spreadUpper = channels < 2 ? static_cast<float>(kMaxHead - 2) : static_cast<float>(kMaxHead);
  for (int k = 0; k < 2; ++k) {
    const AlignedBlock16& x = in[inCh[k]];
    // Both smoothers tick in reverse mode too, although its reads use the integer delays, so the
    // heads are up to date when reverse is switched off.
    const float d = k == 0 ? delaySmoother[0].tick(baseDelay)
                           : delaySmoother[1].tick(clampHead(static_cast<double>(spreadSamples) + baseDelay,
                                                             spreadUpper));
    if (!reverse) {
      // echo[k] still holds the previous frame's fully filtered output, which is why step 5 takes
      // off 16 samples. The stages below rewrite it in place, so the same signal is both heard and
      // fed back.
      frameScaleAdd(scratch.data, x.data, echo[k].data, regen);
      frameAccumulate(scratch.data, denormalNoise.data);
      line[k]->process(echo[k], scratch, d);
      emphasis[k].processInPlace(echo[k].data);
      shaper.process(echo[k]);
      loopFilter[k].process(echo[k]);
    } else {
      scratch = x;
      frameAccumulate(scratch.data, denormalNoise.data);
      line[k]->processReverseFrameFiltered(echo[k], scratch, emphasis[k], shaper, loopFilter[k], regen);
    }
  }

  // 10. Mixing.
  const float gW = gainNow * effWet;
  const float gD = gainNow * dryNow;
  if (channels < 2) {
    for (int i = 0; i < kFrameSize; ++i)
      out[0][i] = 0.5f * (gW * (echo[0][i] + echo[1][i]) + gD * (in[inCh[0]][i] + in[inCh[1]][i]));
    return;
  }
  // Flipping crosses the wet sides and leaves the dry in place. The wet overwrites out before in
  // is read again, so the two must be separate buffers.
  for (int k = 0; k < 2; ++k) frameScale(out[stereoFlip ? 1 - k : k].data, echo[k].data, gW);
  for (int k = 0; k < 2; ++k) frameAccumulateScaled(out[k].data, in[inCh[k]].data, gD);
}
