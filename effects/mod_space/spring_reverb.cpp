/*
 * Turns each input frame into a spring sound by convolution, echo taps and a plate, then mixes in
 * the dry input. The apply methods translate parameters into tap gains, shelf coefficients and
 * plate settings, and several of them depend on model, so a Model change reruns them. A new
 * response is loaded into the standby convolver while the active one still plays; process then
 * calls stepSwap once per frame to fade the wet part out, exchange the two and fade it back in.
 * The constructor must create the lines and convolvers before it calls setSampleRate, which uses
 * them.
 */
#include "effects/mod_space/spring_reverb.h"

#include <algorithm>
#include <cmath>

#include "dsp/section_pair.h"

// The two symbols bracket one block of response data defined outside this source; C linkage keeps
// their names plain for the linker.
extern "C" const unsigned char velmorSpringImpulses[];
extern "C" const unsigned char velmorSpringImpulsesEnd[];

// Out-of-range models are clamped to the nearest valid one. Responses lie end to end, so model 2
// starts at float 24576. The result points into the static data and must not be freed. The cast
// relies on the bytes being aligned, native floats.
const float* springImpulse(int model) noexcept {
  const int m = std::clamp(model, 0, kSpringIrModels - 1);
  return reinterpret_cast<const float*>(velmorSpringImpulses) + m * kSpringIrLength;
}

// With four-byte floats, intact data gives 4 * 12288 * 4 = 196608.
long springImpulseBytes() noexcept { return velmorSpringImpulsesEnd - velmorSpringImpulses; }

const DspParamDesc SpringReverbEffect::kParams[] = {
    {kScaleChoice, 0, 3, 0, "Model", nullptr},   {kScaleLog, 2, 6, 4, "Time", "Sec"},
    {kScaleLinear, 0, 100, 40, "Boingy", "%"},   {kScaleLinear, 0, 100, 50, "Bright", "%"},
    {kScaleLinear, 0, 100, 15, "Mix", "%"},      {kScaleLog, 0.8f, 1.25f, 1, "Tension", nullptr},
    {kScaleLinear, 0, 100, 0, "Drive", nullptr}, {kScaleLinear, -15, 15, 0, "Level", "dB"},
    {kScaleLinear, 0, 100, 100, "Dry", nullptr}, {kScaleLinear, 0, 0.5f, 0, "Predelay", nullptr},
};
static_assert(dspRowCountIs(SpringReverbEffect::kParams, SpringReverbEffect::kRowCount));

namespace {
// Echo tap times (s) per model.
constexpr float kEchoTimes[4][10] = {
    {0.0994f, 0.15585f, 0.18916f, 0.2323f, 0.3323f, 0.4323f, 0.5323f, 0.6223f, 0.7123f, 0.8023f},
    {0.1225f, 0.17234f, 0.1883f, 0.2822f, 0.3883f, 0.4883f, 0.5883f, 0.6583f, 0.7483f, 0.8283f},
    {0.1217f, 0.1627f, 0.2397f, 0.3156f, 0.4156f, 0.5156f, 0.6156f, 0.7023f, 0.7923f, 0.8723f},
    {0.18077f, 0.24941f, 0.36245f, 0.45837f, 0.54546f, 0.63541f, 0.72191f, 0.81232f, 0.0f, 0.0f}};
}  // namespace

// sampleRate starts at 0, so the setSampleRate call here passes its equality test and runs all the
// apply methods. loadModel comes after it, when both convolvers know their rate. Each plate is set
// up as mono, one per channel.
SpringReverbEffect::SpringReverbEffect(int32_t v)
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 4}), variant(v) {
  // The weight counts the two plates it runs.
  DspEffectInfo plate;
  plate.weight = kDspDefaultWeight;
  plates[0].getInfo(&plate);
  descriptor.weightAdd = 2 * plate.weight + kInfoWeight;
  for (auto& c : channels) c.echoTaps = std::make_unique<MultiTapDelay>(kEchoLength);
  active = std::make_unique<IrConvolver>();
  standby = std::make_unique<IrConvolver>();
  for (auto& c : channels) c.predelay = std::make_unique<DelayLine>(kEchoLength, false);
  drive.configure(1, 1.1f, -1.6f, 0.75f, -0.6f);
  for (auto& p : plates) p.setSampleRate(44100.0f, 1, 1);
  setSampleRate(44100.0f, 2, 2);
  loadModel(true);
  reset();
}

// A direct load fills both convolvers and starts no fade. Otherwise the standby alone takes the
// response and the state goes to kSwapOut. A further load during the fade-out simply replaces the
// standby's response, so the latest setting wins; one during the fade-in turns the fade round from
// its present level.
void SpringReverbEffect::loadModel(bool direct) noexcept {
  // At construction the standby convolver is laid out too, so that a later load only
  // replaces the impulse and allocates nothing.
  for (IrConvolver* target : {standby.get(), direct ? active.get() : nullptr}) {
    if (!target) continue;
    target->setImpulse(springImpulse(model), kSpringIrLength, tension, kConvolverLength);
    // The standby is not run while it waits, so its history is stale and must be cleared before it
    // is heard.
    target->reset();
  }
  if (!direct) swapState = kSwapOut;
}

// Builds the echo gains from Boingy through piecewise curves: r doubles its slope above 0.6, mm
// stays 0 up to 0.8 and then climbs to 1, and o2 runs from -1 to 1. At 0.4 these are r = 0.4, mm =
// 0 and o2 = -0.2, so u = -0.01 and the first shared gain is 0.32.
void SpringReverbEffect::applyEchoTaps() noexcept {
  const float o = boingy;
  const float r = o > 0.6f ? o + (o - 0.6f) : o;
  const float mm = o >= 0.8f ? 5.0f * (o - 0.8f) : 0.0f;
  const float o2 = 2.0f * (o - 0.5f);
  const float u = 0.05f * o2, v = 0.06f * o2, w = 0.05f * mm;
  const float shared[10] = {u + 0.33f, u + 0.3f, v + 0.22f, v + 0.15f, 0.14f * r,
                            0.11f * r, 0.07f * r, 0.06f * mm, w,        w};
  const float model1[10] = {u + 0.33f, u + 0.27f, v + 0.17f, u + 0.1f, 0.1f * r, 0.06f * r, 0.04f * r, 0.06f * mm, w, w};
  const float model3[8] = {u + 0.23f,
                           u + 0.23f,
                           -0.1f - 0.08f * o2,
                           0.05f * r + 0.06f,
                           0.042f * r + 0.054f,
                           0.035f * mm + 0.047f,
                           0.033f * mm + 0.04f,
                           0.028f * mm + 0.033f};
  // The eight gains of model 3 match its eight used times; echoCount keeps the loops off the two
  // padding zeros in its row.
  const float* gains = model == 1 ? model1 : model == 3 ? model3 : shared;
  echoCount = model == 3 ? 8 : 10;
  for (int j = 0; j < echoCount; ++j) {
    const double at = static_cast<double>(sampleRate) * kEchoTimes[model][j];
    // kMaxEchoOffset is one frame short of the line. At 192000 Hz it equals about 0.683 s, so
    // later taps are muted there rather than pulled in to a wrong time; at 44100 Hz they all fit.
    const bool fits = at <= kMaxEchoOffset;
    echoOffsets[j] = fits ? static_cast<int32_t>(at) : kMaxEchoOffset;
    echoGains[j] = fits ? gains[j] : 0.0f;
  }
  // A tap of gain 0 adds nothing (the sum is never -0): only the others run.
  int32_t liveOffsets[10], live = 0;
  float liveGains[10];
  for (int j = 0; j < echoCount; ++j) {
    // For model 0 at Boingy 0.4 the last three gains are exactly 0, leaving 7 of 10 taps to run.
    if (echoGains[j] == 0.0f) continue;
    liveOffsets[live] = echoOffsets[j];
    liveGains[live++] = echoGains[j];
  }
  for (auto& c : channels) c.echoTaps->setTaps(live, liveOffsets, liveGains);
  // Pairs of plate row and native value. Time and Wet are missing because applyPlateTime sets
  // them; Diffusion and RtHC are the two that vary with model.
  const float settings[][2] = {{PlateReverbEffect::kSize, 100},
                               {PlateReverbEffect::kDiffusion, model == 3 ? 0.5f : 0.0f},
                               {PlateReverbEffect::kShape, 77.8f},
                               {PlateReverbEffect::kHigh, 0.65f},
                               {PlateReverbEffect::kLow, 1.0f},
                               {PlateReverbEffect::kLowFreq, 120},
                               {PlateReverbEffect::kHighFreq, 3160},
                               {PlateReverbEffect::kMotion, 30},
                               {PlateReverbEffect::kRtHC, model == 3 ? 2600.0f : 3400.0f},
                               {PlateReverbEffect::kDry, 100},
                               {PlateReverbEffect::kPredelay, 0.001f},
                               {PlateReverbEffect::kRegen, 0},
                               {PlateReverbEffect::kPredelaySync, 0},
                               {PlateReverbEffect::kPredelayBpm, 0},
                               {PlateReverbEffect::kMixOffset, 0}};
  for (auto& p : plates)
    for (const auto& s : settings) p.setParameter(static_cast<int32_t>(s[0]), s[1], 0);
}

// Long times also raise the plate's level. For model 3, wet goes from 20 to 60 along the Time
// position and the plate's time is shortened, 4 s becoming 3.4 s. For the others, wet holds at 30
// up to position 0.7 and then rises without a jump to 39.
void SpringReverbEffect::applyPlateTime() noexcept {
  const float a = timePos;
  float wet, plateTime;
  if (model == 3) {
    wet = a >= 0.5f ? 40.0f * (a + 0.5f) : 40.0f * a + 20.0f;
    plateTime = 0.85f * time;
  } else {
    wet = a >= 0.7f ? 30.0f * (a + 0.3f) : 30.0f;
    plateTime = time;
  }
  for (auto& p : plates) {
    p.setParameter(PlateReverbEffect::kTime, plateTime, 0);
    p.setParameter(PlateReverbEffect::kWet, wet, 0);
  }
}

// The shelf gain runs from -9 to 8 for model 1 and from -7 to 6 for the rest; both give -0.5 at
// mid position. Leaving model 3 has to put the band filters back to identity, which is also what
// passBand tests for.
void SpringReverbEffect::applyBright() noexcept {
  Channel& c0 = channels[0];
  if (model == 1)
    c0.bright.setHighShelf(17.0f * bright - 9.0f, 2000.0f, 1.7f, 1.7f);
  else
    c0.bright.setHighShelf(13.0f * bright - 7.0f, 2800.0f, 1.8f, 1.8f);
  channels[1].bright.copyCoefficients(c0.bright);
  for (auto& c : channels) {
    if (model == 3) {
      c.lowpass.setLowpassMatched(2400.0f);
      c.highpass.setHighpass(220.0f);
    } else {
      c.lowpass.setIdentity();
      c.highpass.setIdentity();
    }
  }
}

void SpringReverbEffect::applyPredelay() noexcept {
  const int32_t n = reverbPredelaySamples(predelaySeconds, sampleRate);
  for (auto& c : channels) c.predelay->setDelay(n);
}

// Clears signal history and peaks. Parameters, gliding gains and a swap in progress carry on from
// where they are.
void SpringReverbEffect::reset() {
  active->reset();
  standby->reset();
  for (auto& c : channels) {
    c.echoTaps->reset();
    c.lowpass.clearState();
    c.highpass.clearState();
    c.bright.clearState();
    c.peak = 0.0f;
    c.predelay->clear();
  }
  for (auto& p : plates) p.reset();
  counter.recompute();
}

void SpringReverbEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  // Set ahead of the early return, so a new channel count is taken even when the rate is
  // unchanged. A rate that is zero, negative or NaN is ignored.
  channelCount = std::clamp(inChannels, 1, 2);
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  active->setSampleRate(fs);
  standby->setSampleRate(fs);
  for (auto& c : channels) {
    c.lowpass.sampleRate = c.highpass.sampleRate = fs;
    c.bright.sampleRate = fs;
  }
  for (auto& p : plates) p.setSampleRate(fs, 1, 1);
  applyEchoTaps();
  applyBright();
  applyPlateTime();
  applyPredelay();
  counter.setRate(fs, channelCount);
}

float SpringReverbEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    case kModel:
      // The limits matter beyond the row's range: model indexes kEchoTimes directly.
      model = std::clamp(static_cast<int32_t>(v), 0, 3);
      loadModel(false);
      applyEchoTaps();
      applyBright();
      applyPlateTime();
      break;
    case kTime: timePos = p; time = v; applyPlateTime(); break;
    case kBoingy: boingy = p; applyEchoTaps(); break;
    case kBright: bright = p; applyBright(); break;
    case kMix: mixGain.set(p); break;
    case kTension: tension = v; loadModel(false); break;
    // Runs from 1 to 10^0.7, about 5, so the square root and division in process have a positive
    // value to work on.
    case kDrive: driveGain.set(std::pow(10.0f, 0.7f * p)); break;
    case kLevel: levelGain.set(std::pow(10.0f, 0.05f * v)); break;
    case kDry: dryGain.set(p); break;
    default: predelaySeconds = v; applyPredelay(); break;
  }
  return p;
}

// Reading clears the peak, so each call reports the highest level since the previous one. The
// level is measured after the Drive gain and before the curve. Below 1e-4 (-80 dB) a fixed floor
// is returned, which also avoids the logarithm of 0.
float SpringReverbEffect::getValue(int32_t which) {
  Channel& c = channels[which == 0 ? 0 : 1];
  const float peak = c.peak;
  c.peak = 0.0f;
  return peak >= 1e-4f ? 20.0f * std::log10(peak) : -10000.0f;
}

void SpringReverbEffect::stepSwap() noexcept {
  // The step per frame shrinks as the rate grows, so the fade time stays the same: 0.01 at 44100
  // Hz is about 100 frames of 16 samples, or 36 ms each way.
  const float step = 441.0f / sampleRate;
  if (swapState == kSwapOut) {
    swapFade -= step;
    if (swapFade <= 0.0f) {
      swapState = kSwapIn;
      swapFade = 0.0f;
      // Exchanged at zero wet gain, so the change of response is not heard as a click. Swapping
      // the pointers copies no data and allocates nothing.
      std::swap(active, standby);
    }
  } else if (swapState == kSwapIn) {
    swapFade += step;
    if (swapFade >= 1.0f) {
      swapState = kSwapIdle;
      swapFade = 1.0f;
    }
  }
}

namespace {
// The band filters are identities except for one model: then the frame passes as it is
// (1 x + 0 x1 + 0 y1 is x) and only the state follows.
void passBand(OnePole& f, float* frame) noexcept {
  if (f.b0 == 1.0f && f.b1 == 0.0f && f.a1 == 0.0f) {
    f.x1 = frame[kFrameSize - 1];
    f.y1 = frame[kFrameSize - 1];
    return;
  }
  f.processInPlace(frame);
}
}  // namespace

void SpringReverbEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float m = mixGain.step();
  const float dr = driveGain.step();
  const float dy = dryGain.step();
  const float lv = levelGain.step();
  // Gives back half of the Drive gain in dB: with m = 0.5 and dr = 4, k is 0.075 / 2 = 0.0375.
  float k = 0.15f * m / std::sqrt(dr);
  stepSwap();
  if (swapState != kSwapIdle) k *= swapFade;
  // Members, not locals: a new frame clears itself, which is work here for nothing.
  AlignedBlock16* input = frameInput;
  AlignedBlock16* t = frameTank;
  AlignedBlock16* x = frameWet;
  for (int ch = 0; ch < channelCount; ++ch) {
    Channel& c = channels[ch];
    input[ch] = in[ch];  // out may alias in
    // The engine's tiny noise frame keeps the filters and lines out of subnormal values.
    frameScaleAdd(x[ch].data, denormalNoise.data, input[ch].data, dr);
    c.peak = std::max(c.peak, framePeak(x[ch].data));
    drive.process(x[ch]);
    c.predelay->readTap(t[ch].data, x[ch].data);
  }
  if (channelCount == 2)
    active->processPair(x[0].data, x[1].data, t[0].data, t[1].data);
  else
    active->process(x[0].data, t[0].data);
  const float dryScale = variant == 0 ? dy : variant == 2 ? 1.0f - m : 0.0f;
  for (int ch = 0; ch < channelCount; ++ch) {
    Channel& c = channels[ch];
    AlignedBlock16& tc = t[ch];
    AlignedBlock16& xc = x[ch];
    // The echoes go into tc and are band-filtered before the convolved frame is added, so the
    // filters shape the echoes alone. The plate then takes the sum and overwrites xc.
    c.echoTaps->process(tc, xc);
    passBand(c.lowpass, tc.data);
    passBand(c.highpass, tc.data);
    frameAccumulate(tc.data, xc.data);
    plates[ch].process(&xc, &tc, 0);
    frameScaleAdd(xc.data, denormalNoise.data, xc.data, k);
  }
  // The two Bright shelves side by side, so that their recursions overlap.
  if (channelCount == 2) {
    sectionFramePair(channels[0].bright, x[0].data, x[0].data, channels[1].bright, x[1].data, x[1].data);
  } else {
    channels[0].bright.processInPlace(x[0].data);
  }
  for (int ch = 0; ch < channelCount; ++ch) {
    // Uses the copy saved at the top, which holds the input before Drive; Level then scales dry
    // and wet together.
    frameScaleAdd(x[ch].data, x[ch].data, input[ch].data, dryScale);  // x + dry input
    frameScale(out[ch].data, x[ch].data, lv);
  }
  counter.injectPulse(out);
}

DspEffect* createSpringReverbEffect() { return new SpringReverbEffect(0); }
DspEffect* createSpringReverbEffectMixedDry() { return new SpringReverbEffect(2); }
