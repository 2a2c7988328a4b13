/*
 * Runs tape-style echo loops in 16-sample frames, each loop with its own delay line, four read
 * heads, saturation, hiss and wow and flutter, and mixes the result with the dry signal. The
 * effect passes the input through the sustainer, steps core 0 for the first output and core 1 or 2
 * for the second, then applies tone, EQ, mix and level. Each core returns its feedback in a frame
 * that the effect owns, so the two channels can swap or blend repeats before the next step. Delay
 * times go through retime(), and the heads then glide to them inside step(). Core 0 must be
 * stepped before core 1, which borrows its wow and flutter.
 */
#include "effects/mod_space/multi_head_echo.h"

#include <algorithm>
#include <cmath>

#include "dsp/circuit_meters.h"
#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "effects/mod_space/tape_hiss_data.h"

// Rows must stay in the order of the Row enum, because setParameter switches on the row index. The
// assertion after the table checks only the number of rows, not their order.
const DspParamDesc MultiHeadEchoEffect::kParams[] = {
    {kScaleLinear, -15, 15, 0, "In Level", "dB"},
    {kScaleLinear, 0, 10, 2, "Mix", nullptr},
    {kScaleLinear, -15, 15, 0, "Out Level", "dB"},
    {kScaleLog, 0.07f, 1.3f, 0.301f, "Time", "s"},
    {kScaleChoice, 0, 10, 9, "sync_speed", nullptr},
    {kScaleChoice, 0, 1, 0, "sync_onoff", nullptr},
    {kScaleLinear, 0, 10, 0, "Feedback Top", nullptr},
    {kScaleChoice, 0, 2, 0, "Selector Top", nullptr},
    {kScaleChoice, 0, 1, 0, "Play 1 Top", nullptr},
    {kScaleChoice, 0, 1, 0, "Play 2 Top", nullptr},
    {kScaleChoice, 0, 1, 0, "Play 3 Top", nullptr},
    {kScaleChoice, 0, 1, 1, "Play 4 Top", nullptr},
    {kScaleChoice, 0, 1, 0, "Rec 1 Top", nullptr},
    {kScaleChoice, 0, 1, 0, "Rec 2 Top", nullptr},
    {kScaleChoice, 0, 1, 0, "Rec 3 Top", nullptr},
    {kScaleChoice, 0, 1, 1, "Rec 4 Top", nullptr},
    {kScaleLog, 0.5f, 2, 1, "2nd Time Mult", "x"},
    {kScaleLinear, 0, 10, 0, "Feedback Bot", nullptr},
    {kScaleChoice, 0, 2, 0, "Selector Bot", nullptr},
    {kScaleChoice, 0, 1, 0, "Play 1 Bot", nullptr},
    {kScaleChoice, 0, 1, 0, "Play 2 Bot", nullptr},
    {kScaleChoice, 0, 1, 0, "Play 3 Bot", nullptr},
    {kScaleChoice, 0, 1, 1, "Play 4 Bot", nullptr},
    {kScaleChoice, 0, 1, 0, "Rec 1 Bot", nullptr},
    {kScaleChoice, 0, 1, 0, "Rec 2 Bot", nullptr},
    {kScaleChoice, 0, 1, 0, "Rec 3 Bot", nullptr},
    {kScaleChoice, 0, 1, 1, "Rec 4 Bot", nullptr},
    {kScaleLinear, -10, 10, 0, "Tone", nullptr},
    {kScaleChoice, 0, 2, 0, "Stereo Mode", nullptr},
    {kScaleLinear, 0, 10, 0, "Wow", nullptr},
    {kScaleChoice, 0, 1, 0, "EQon", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ1 Gain", nullptr},
    {kScaleLog, 40, 5000, 400, "EQ1 Freq", nullptr},
    {kScaleLogEnds, 0.2f, 20, 1, "EQ1 Q", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ2 Gain", nullptr},
    {kScaleLog, 200, 20000, 2000, "EQ2 Freq", nullptr},
    {kScaleLogEnds, 0.2f, 20, 1, "EQ2 Q", nullptr},
    {kScaleChoice, 0, 1, 0, "Stereo hide/show", nullptr},
    {kScaleLinear, 0, 10, 0, "Noise", nullptr}};
static_assert(dspRowCountIs(MultiHeadEchoEffect::kParams, MultiHeadEchoEffect::kRowCount));

// Lengths in whole notes, which retime() turns into seconds. The row default of 9 picks 0.5, the
// same as the initial value of syncNote.
const float MultiHeadEchoEffect::kSyncNotes[11] = {0.0625f, 0.09375f, 0.083333f, 0.125f, 0.1875f, 0.166667f,
                                                   0.25f,   0.375f,   0.333333f, 0.5f,   0.75f};
const float TapeEchoCore::kReadGain[4] = {0.95f, 0.97f, 1.02f, 1.0f};
// Indexed by the 4-bit feedback mask, so the value depends on how many heads feed back: 1 for none
// or one, 0.55 for two, 0.4 for three and 0.3 for four. This keeps the summed feedback near the
// level of a single head, for example 4 x 0.3 = 1.2.
const float TapeEchoCore::kFeedbackCompensation[16] = {1, 1, 1, 0.55f, 1, 0.55f, 0.55f, 0.4f,
                                                       1, 0.55f, 0.55f, 0.4f, 0.55f, 0.4f, 0.4f, 0.3f};

namespace {
constexpr float kHeadFraction[4] = {0.261f, 0.503f, 0.745f, 1.0f};
constexpr float kFlutterDepth[4] = {0.006f, 0.0045f, 0.0038f, 0.003f};

void restart(Lfo& lfo) noexcept {
  lfo.phase = lfo_detail::kCycleStart;
  lfo.tick();
}
}  // namespace

// ---------------------------------------------------------------- tape core

TapeEchoCore::TapeEchoCore() {
  wowLfo.configure(Lfo::Sine, 0.92f, 0.5f);
  flutterLfo.configure(Lfo::Sine, 2.0f, 0.5f);
  saturation.configure(1, 0.85f, -0.8f, 0.5f, -0.35f);
  compressor.setFastRelease(1);
  compressor.setOutputGainDb(0.0f);
  setSampleRate(44100.0f);
  setTime(0.301f);
  // Puts the heads on their targets at once; otherwise step() would slide them up from 0 at its
  // limited speed.
  for (Head& h : heads) h.time = h.target;
}

void TapeEchoCore::setSampleRate(float fs) noexcept {
  // A zero, negative or NaN rate keeps the previous one, and everything below is then simply
  // designed again for that rate.
  if (fs > 0.0f) sampleRate = fs;
  for (OnePole* p : {&inputCut, &emphasis, &deEmphasis, &outputCut}) p->sampleRate = sampleRate;
  recordEq.sampleRate = sampleRate;
  recordEq.setFromTwoMatched(0.0f, 14450.9f, 1.0f, 14450.9f, 0.5f, 3141.5f, 1.0f, 3141.5f);
  inputCut.setHighpass(132.0f);
  // Emphasis and de-emphasis have reciprocal gains at the same corner, 2 before the saturation and
  // 0.5 after it. They cancel for a linear path, so mainly the distortion in between changes with
  // frequency. Change the two together.
  emphasis.setCenteredShelf(3000.0f, 2.0f);
  deEmphasis.setCenteredShelf(3000.0f, 0.5f);
  outputCut.setHighpass(170.0f);
  for (Head& h : heads) {
    // The smoother is ticked once per 16-sample frame, so it is designed for the frame rate,
    // 2756.25 Hz at 44.1 kHz.
    h.smoother.sampleRate = sampleRate / 16.0f;
    h.smoother.setLowpass(2.0f);
  }
  compressor.setSampleRate(sampleRate);
  frameSeconds = 16.0f / sampleRate;
  // Step through the stored hiss per output sample. At 88.2 kHz it is 0.5, so the loop keeps its
  // pitch at other sample rates.
  hissRatio = 44100.0f / sampleRate;
  wowLfo.setFrameRate(sampleRate);
  flutterLfo.setFrameRate(sampleRate);
  wowLfo.setRate(wowLfo.rate);
  flutterLfo.setRate(flutterLfo.rate);
}

// Empties the tape and puts the heads straight on their targets. Gains and settings are kept, and
// the feedback frame belongs to the effect, which clears it in its own reset().
void TapeEchoCore::reset() noexcept {
  recordEq.clearState();
  for (OnePole* p : {&inputCut, &emphasis, &deEmphasis, &outputCut}) p->clearState();
  upHistory[0] = upHistory[1] = upHistory[2] = 0.0f;
  decimator.reset();
  tape.clear();
  compressor.reset();
  hissPosition = 0.0;
  restart(wowLfo);
  restart(flutterLfo);
  for (Head& h : heads) {
    h.time = h.target;
    // The smoother starts on the head's time, so the first echoes land where they belong.
    h.smoother.x1 = h.smoother.y1 = h.target;
  }
}

// Changes only the targets; step() moves the heads towards them. Wow and flutter slow down with
// the square root of the time: at 1.204 s, four times 0.301 s, the rates halve to 0.46 and 1 Hz.
void TapeEchoCore::setTime(float seconds) noexcept {
  const float x = std::clamp(seconds, kMinTime, kMaxTime);
  for (int k = 0; k < 4; ++k) heads[k].target = kHeadFraction[k] * x;
  const float r = std::sqrt(0.301f / x);
  wowLfo.setRate(0.92f * r);
  flutterLfo.setRate(2.0f * r);
}

// Records one frame and then reads the heads. On entry fb holds the feedback collected by the
// previous step; on return it holds this frame's, so the caller must keep it between calls and
// route it in between.
void TapeEchoCore::step(float* out, const float* in, float* fb, bool powered, float wowOverride,
                        float flutterOverride) noexcept {
  AlignedBlock16 r;
  // The first 64 samples, four frames, record silence instead of input and feedback. The two gains
  // are not stepped during that time, and reset() does not start the count again.
  if (startCounter > 0) {
    startCounter -= kFrameSize;
    r.clear();
  } else {
    const float g = feedbackGain.step();
    const float gin = inputGain.step();
    // With the feedback control at 0 a little still returns: the factor runs from 0.15 to 1.65
    // with power on and from 0.05 to 0.55 with power off. Selector mode 0 is what silences
    // feedback, by leaving fb at zero.
    const float k = (g + 0.1f) * (powered ? 1.5f : 0.5f);
    for (int i = 0; i < kFrameSize; ++i) r[i] = fb[i] * k;
    // Only the feedback goes through recordEq; new input is added afterwards, so the filter
    // colours each further repeat but not the first recording.
    recordEq.processInPlace(r);
    for (int i = 0; i < kFrameSize; ++i) r[i] += in[i] * gin;
  }
  r += denormalNoise;  // keeps the tape path's recursive sections out of subnormal numbers
  inputCut.processInPlace(r);
  compressor.processFrame(r);
  if (powered && hissLevel > 0.0f) {
    const float scale = hissLevel / 32768.0f;
    for (int i = 0; i < kFrameSize; ++i) {
      // Linear interpolation between neighbouring table entries. The last entry blends into entry
      // 0, so the loop has no jump at its seam, and the position wraps by subtraction to keep its
      // fraction.
      const auto i0 = static_cast<int32_t>(hissPosition);
      const float t = static_cast<float>(hissPosition - i0);
      const int32_t i1 = i0 + 1 < kTapeHissLength ? i0 + 1 : 0;
      r[i] += (kTapeHiss[i0] + (kTapeHiss[i1] - kTapeHiss[i0]) * t) * scale;
      hissPosition += hissRatio;
      if (hissPosition >= kTapeHissLength) hissPosition -= kTapeHissLength;
    }
  }
  emphasis.processInPlace(r);
  // The nonlinear stages run at twice the sample rate so that fewer of the harmonics they create
  // fold back as aliases; the decimator then returns to 16 samples.
  float up[2 * kFrameSize];
  upsample2x(upHistory, up, r.data, kFrameSize);
  saturation.process(up, 2 * kFrameSize);
  for (float& x : up) {
    const float x2 = x * x;
    // The even powers make the curve asymmetric: 0.5 becomes about 0.573 but -0.5 about -0.447.
    // They also add a DC offset, which the outputCut high-pass below removes.
    x = x + 0.25f * x2 + 0.08f * x2 * x + 0.01f * x2 * x2;
  }
  decimator.filter(r.data, up);
  outputCut.processInPlace(r);
  deEmphasis.processInPlace(r);
  tape.writeFrame(r);
  // fb may be cleared only here, after its old content has been recorded above. Clearing it
  // earlier would wipe out the repeats.
  for (int i = 0; i < kFrameSize; ++i) out[i] = fb[i] = 0.0f;

  // Both LFOs advance even when overrides are passed, so their phases keep running and lastWow and
  // lastFlutter hold this core's own values.
  lastWow = wowLfo.tick();
  lastFlutter = flutterLfo.tick();
  const float w = wowOverride > kNoOverride ? wowOverride : lastWow;
  const float f = flutterOverride > kNoOverride ? flutterOverride : lastFlutter;
  // For an LFO value from -1 to 1, the squared half-wave less 0.25 runs from -0.25 to 0.75 and is
  // 0 at the centre. Wow therefore shifts the delay by -0.25% to +0.75% at full depth, alike for
  // all heads, while b is scaled per head by kFlutterDepth.
  const float a = (((w + 1.0f) * 0.5f) * ((w + 1.0f) * 0.5f) - 0.25f) * 0.01f;
  const float b = ((f + 1.0f) * 0.5f) * ((f + 1.0f) * 0.5f) - 0.25f;
  // Mode 0 plays the chosen heads without feedback, mode 1 uses both masks, and mode 2 plays all
  // four heads while still feeding back only the masked ones.
  const int32_t heard = mode == 2 ? 15 : playMask;
  const int32_t fed = mode == 0 ? 0 : feedbackMask;
  const float compensation = kFeedbackCompensation[feedbackMask & 15];
  const float maxDelay = static_cast<float>(tape.maxReadDelay());
  float head[kFrameSize];
  for (int k = 0; k < 4; ++k) {
    Head& h = heads[k];
    const float goal = h.target * (1.0f + (b * kFlutterDepth[k] + a) * wowDepth);
    // Limits how fast a head moves: its delay may grow by one second per second, which holds the
    // read point still on the tape, and shrink by three. Going from 0.301 to 0.602 s thus takes
    // about 0.3 s, and returning about 0.1 s.
    h.time = std::clamp(goal, h.time - 3.0f * frameSeconds, h.time + frameSeconds);
    const float smoothed = h.smoother.tick(h.time);
    const int32_t bit = 1 << k;
    // The skip comes after the time and smoother updates, so a silent head keeps following its
    // target and is on time when switched on.
    if (!((heard | fed) & bit)) continue;
    // The cap matters at high rates: 1.36 s at 192 kHz is 261120 samples, and full wow would push
    // that past the 262144-sample line.
    h.position = tape.readModulated12(head, h.position, std::min(smoothed * sampleRate, maxDelay), kReadGain[k]);
    if (heard & bit)
      for (int i = 0; i < kFrameSize; ++i) out[i] += head[i];
    if (fed & bit)
      for (int i = 0; i < kFrameSize; ++i) fb[i] += head[i] * compensation;
  }
  flushTiny(recordEq);
  for (OnePole* p : {&inputCut, &emphasis, &deEmphasis, &outputCut}) flushTiny(*p);
}

// ---------------------------------------------------------------- effect

MultiHeadEchoEffect::MultiHeadEchoEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6, .stereoCapable = 1}) {
  sustainer.setParameter(0, 9.0f, 0);
  sustainer.setParameter(1, 1.0f, 0);
  sustainer.setParameter(2, 2.5f, 0);
  sustainer.setParameter(3, 6.0f, 0);  // its row clamps this to 0 dB
  // Must come after the members have their defaults, since it also designs the tone and EQ filters
  // and sets the times of the cores from them.
  setSampleRate(44100.0f, 2, 2);
}

void MultiHeadEchoEffect::reset() {
  sustainer.reset();
  feedbackTop.clear();
  feedbackBot.clear();
  for (int ch = 0; ch < 2; ++ch) {
    toneFilter[ch].clearState();
    eq1[ch].clearState();
    eq2[ch].clearState();
  }
  for (TapeEchoCore& c : cores) c.reset();
}

void MultiHeadEchoEffect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  if (fs > 0.0f) sampleRate = fs;
  inChannels = std::clamp(inCount, 1, 2);
  // A negative output count means the same count as the inputs, while 0 is raised to 1.
  outChannels = outCount < 0 ? inChannels : std::clamp(outCount, 1, 2);
  sustainer.setSampleRate(sampleRate, inChannels, -1);
  for (TapeEchoCore& c : cores) c.setSampleRate(sampleRate);
  for (int ch = 0; ch < 2; ++ch) toneFilter[ch].sampleRate = eq1[ch].sampleRate = eq2[ch].sampleRate = sampleRate;
  designTone();
  retime();
  designEq();
}

void MultiHeadEchoEffect::retime() noexcept {
  // A whole note lasts 240 / tempo seconds, so 0.5 at 120 bpm gives 1 s. Without sync the stored
  // time is used.
  const float t = timeSync ? syncNote * 240.0f / tempo : time;
  cores[0].setTime(t);
  cores[1].setTime(t);
  // Only core 2 follows the second multiplier. Long results are cut here at 1.35 s, and setTime()
  // clamps the times of all cores to its own range.
  cores[2].setTime(std::min(t * secondTimeMult, 1.35f));
}

void MultiHeadEchoEffect::designTone() noexcept {
  // The control's 0 to 1 maps to -15 to -3 dB, with -9 dB in the middle. One design is shared by
  // both channels, so only the filter states differ.
  toneFilter[0].setCenteredShelf(700.0f, std::pow(10.0f, (12.0f * tone - 15.0f) / 20.0f));
  toneFilter[1].copyCoefficients(toneFilter[0]);
}

void MultiHeadEchoEffect::designEq() noexcept {
  if (!eqOn) {
    eq1[0].setIdentity();
    eq2[0].setIdentity();
  } else {
    // Keeps the corners below half the sample rate: at 44.1 kHz the limit is 19845 Hz, which cuts
    // the top of the EQ2 row.
    const float f1 = std::min(eq1Freq, 0.45f * sampleRate), f2 = std::min(eq2Freq, 0.45f * sampleRate);
    // The ends of the Q row select other shapes: the lowest value gives a shelf, the highest a cut
    // filter whose second argument follows the gain, about 0.224 at +15 dB and 2.24 at -15 dB. The
    // small margins absorb rounding in the clamped value.
    if (eq1Q < 0.20001f)
      eq1[0].setLowShelf(eq1Gain, f1, 0.7f, 0.7f);
    else if (eq1Q > 19.99999f)
      eq1[0].setHighpass(f1, 0.707f * std::pow(10.0f, -eq1Gain / 30.0f));
    else
      eq1[0].setPeak(eq1Gain, f1, eq1Q);
    if (eq2Q < 0.20001f)
      eq2[0].setHighShelf(eq2Gain, f2, 0.7f, 0.7f);
    else if (eq2Q > 19.99999f)
      eq2[0].setLowpass(f2, 0.707f * std::pow(10.0f, -eq2Gain / 30.0f));
    else
      eq2[0].setPeak(eq2Gain, f2, eq2Q);
  }
  eq1[1].copyCoefficients(eq1[0]);
  eq2[1].copyCoefficients(eq2[0]);
}

float MultiHeadEchoEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped cp = dspClampRow(kParams, kRows, index, native);
  // A row outside the table or a pure conversion leaves the state untouched and only returns the
  // normalised value.
  if (!cp.valid || convertOnly) return cp.normalised;
  const float v = cp.value, p = cp.normalised;
  auto setBit = [](int32_t& mask, int bit, bool on) { mask = on ? (mask | (1 << bit)) : (mask & ~(1 << bit)); };
  switch (index) {
    case kInLevel:
      for (TapeEchoCore& c : cores) c.inputGain.set(std::pow(10.0f, 0.05f * v));
      break;
    case kMix: mix.set(p); break;
    case kOutLevel: outLevel.set(std::pow(10.0f, 0.05f * v)); break;
    case kTime: time = v, retime(); break;
    case kSyncSpeed: syncNote = kSyncNotes[std::clamp(choiceOf(v), 0, 10)], retime(); break;
    case kSyncOnoff: timeSync = v > 0.5f, retime(); break;
    case kFeedbackTop: cores[0].feedbackGain.set(p), cores[1].feedbackGain.set(p); break;
    case kSelectorTop: cores[0].mode = cores[1].mode = choiceOf(v); break;
    case kPlay1Top: case kPlay2Top: case kPlay3Top: case kPlay4Top:
      // The literal 8 is kPlay1Top and the 12 below is kRec1Top, so both must follow if rows move.
      // Top settings go to cores 0 and 1 alike because core 1 is the second channel of the same
      // loop settings.
      setBit(cores[0].playMask, index - 8, v > 0.5f);
      setBit(cores[1].playMask, index - 8, v > 0.5f);
      break;
    case kRec1Top: case kRec2Top: case kRec3Top: case kRec4Top:
      setBit(cores[0].feedbackMask, index - 12, v > 0.5f);
      setBit(cores[1].feedbackMask, index - 12, v > 0.5f);
      break;
    case kAt2ndTimeMult: secondTimeMult = v, retime(); break;
    case kFeedbackBot: cores[2].feedbackGain.set(p); break;
    case kSelectorBot: cores[2].mode = choiceOf(v); break;
    case kPlay1Bot: case kPlay2Bot: case kPlay3Bot: case kPlay4Bot:
      setBit(cores[2].playMask, index - kPlay1Bot, v > 0.5f);
      break;
    case kRec1Bot: case kRec2Bot: case kRec3Bot: case kRec4Bot:
      setBit(cores[2].feedbackMask, index - kRec1Bot, v > 0.5f);
      break;
    case kTone: tone = p, designTone(); break;
    case kStereoMode: stereoMode = choiceOf(v); break;
    case kWow:
      // Squared for finer control at the low end, with a floor: 0 gives 0.1, the middle 0.325 and
      // the top 1, so some wow remains at 0.
      for (TapeEchoCore& c : cores) c.wowDepth = 0.9f * p * p + 0.1f;
      break;
    case kEQon: eqOn = v > 0.5f, designEq(); break;
    case kEQ1Gain: eq1Gain = v, designEq(); break;
    case kEQ1Freq: eq1Freq = v, designEq(); break;
    case kEQ1Q: eq1Q = v, designEq(); break;
    case kEQ2Gain: eq2Gain = v, designEq(); break;
    case kEQ2Freq: eq2Freq = v, designEq(); break;
    case kEQ2Q: eq2Q = v, designEq(); break;
    case kStereoHideShow:
      if (choiceOf(v) != botShown) {
        botShown = choiceOf(v);
        // Resets the core that goes out of use, so it holds no old echoes when it is chosen again.
        cores[botShown ? 1 : 2].reset();
      }
      break;
    case kNoise:
      // Runs from just above -64 dB up to -28 dB; exactly 0 gives a level of 0, which makes step()
      // skip the hiss.
      for (TapeEchoCore& c : cores) c.hissLevel = p != 0.0f ? std::pow(10.0f, (36.0f * p - 64.0f) / 20.0f) : 0.0f;
      break;
    default: break;
  }
  return cp.normalised;
}

void MultiHeadEchoEffect::setTempo(float bpm) {
  if (bpm > 0.0f) tempo = bpm;
  retime();
}

void MultiHeadEchoEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float m = mix.step();
  const float lv = outLevel.step();
  // The dry input, kept before the outputs are written (the host may process in place).
  AlignedBlock16 dryIn[2];
  dryIn[0] = in[0];
  dryIn[1] = in[inChannels < 2 ? 0 : 1];
  AlignedBlock16 s[2];
  const bool powered = power != 0;
  if (powered) {
    sustainer.process(s, in, 0);
    if (inChannels < 2) s[1] = s[0];
  } else {
    // With power off the cores get silence but are still stepped, so echoes already on the tape
    // play on while the dry signal passes.
    s[0].clear();
    s[1].clear();
  }
  if (outChannels < 2) {
    cores[0].step(out[0].data, s[0].data, feedbackTop.data, powered, TapeEchoCore::kNoOverride,
                  TapeEchoCore::kNoOverride);
  } else {
    if (stereoMode == 1) {
      // Swapping once per frame sends each channel's repeats into the other loop, so they
      // alternate between the sides.
      std::swap(feedbackTop, feedbackBot);
    } else if (stereoMode == 2) {
      // Both loops receive the same blend; two equal signals of 1 become 1.1 in each.
      for (int i = 0; i < kFrameSize; ++i) feedbackTop[i] = feedbackBot[i] = (feedbackTop[i] + feedbackBot[i]) * 0.55f;
    }
    cores[0].step(out[0].data, s[0].data, feedbackTop.data, powered, TapeEchoCore::kNoOverride,
                  TapeEchoCore::kNoOverride);
    if (botShown)
      cores[2].step(out[1].data, s[1].data, feedbackBot.data, powered, TapeEchoCore::kNoOverride,
                    TapeEchoCore::kNoOverride);
    else
      cores[1].step(out[1].data, s[1].data, feedbackBot.data, powered, cores[0].lastWow, cores[0].lastFlutter);
  }
  for (int ch = 0; ch < outChannels; ++ch) {
    const AlignedBlock16& dry = dryIn[ch];
    toneFilter[ch].processInPlace(out[ch]);
    eq1[ch].processInPlace(out[ch]);
    eq2[ch].processInPlace(out[ch]);
    // Linear crossfade in which only the wet part carries the extra 0.707; the dry part bypasses
    // tone and EQ.
    for (int i = 0; i < kFrameSize; ++i) out[ch][i] = out[ch][i] * 0.707f * m * lv + dry[i] * (1.0f - m) * lv;
    flushTiny(toneFilter[ch]);
    flushTiny(eq1[ch]);
    flushTiny(eq2[ch]);
  }
}

float MultiHeadEchoEffect::getValue(int32_t which) {
  if (which == 0) {
    // Core 1 counts only while it serves the second output. Levels below 1e-4, which is -80 dB,
    // report the floor value, and this also avoids the logarithm of zero.
    const float top = botShown ? cores[0].compressor.level
                               : std::max(cores[0].compressor.level, cores[1].compressor.level);
    return top >= 1e-4f ? 20.0f * std::log10(top) : kPeakFloorDb;
  }
  if (which == 1) return readDb(cores[2].compressor);
  return -1000.0f;
}

DspEffect* createMultiHeadEchoEffect() { return new MultiHeadEchoEffect(); }
