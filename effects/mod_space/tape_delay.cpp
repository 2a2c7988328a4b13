/*
 * Maps the parameter rows of two echo effects onto one shared echo core, which does the audio
 * work. setParameter() clamps a value, offers it to the common mapping and passes what that
 * declines to the effect's own apply(). The constructors give the core its fixed character, such
 * as distortion limits and low cut, and then apply the loop settings and reset it. Table order
 * matters throughout, because a row's position is the index the switches decode.
 */
#include "effects/mod_space/tape_delay.h"

#include <cmath>

const float kEchoTimeNotes[16] = {1.0f / 48, 1.0f / 32, 3.0f / 64, 1.0f / 24, 1.0f / 16, 3.0f / 32,
                                  1.0f / 12, 1.0f / 8,  3.0f / 16, 1.0f / 6,  1.0f / 4,  3.0f / 8,
                                  1.0f / 3,  1.0f / 2,  3.0f / 4,  1.0f};
const float kEchoSpreadNotes[12] = {1.0f / 64, 1.0f / 48, 1.0f / 32, 3.0f / 64, 1.0f / 24, 1.0f / 16,
                                    3.0f / 32, 1.0f / 12, 1.0f / 8,  3.0f / 16, 1.0f / 6,  1.0f / 4};

// Rows must follow enum Row. The assertion below checks their number, not their order. Of the two
// sync_speed rows the first picks the note length and the second switches sync on; the sync_spread
// pair works likewise.
const DspParamDesc TapeDelayEffect::kParams[] = {
    {kScaleLog, 0.05f, 2.7f, 0.5f, "Time", "S"},     {kScaleLinear, 0, 100, 25, "Regen", "%"},
    {kScaleLinear, 0, 0.5f, 0, "Spread", "S"},       {kScaleLinear, 0, 100, 0, "Wow/Flut", nullptr},
    {kScaleLinear, 0, 100, 30, "Dist", "%"},         {kScaleLinear, 0, 100, 0, "Mix", "%"},
    {kScaleChoice, 0, 2, 0, "Dest", nullptr},        {kScaleLinear, -100, 100, 0, "Amount", "%"},
    {kScaleLinearOff, -40, 12, 0, "OutLevel", "dB"}, {kScaleLinear, -1, 1, 0, "Mix Offset", nullptr},
    {kScaleChoice, 0, 15, 0, "sync_speed", nullptr}, {kScaleChoice, 0, 1, 0, "sync_speed", nullptr},
    {kScaleLinear, 0, 100, 0, "WetDry", "%"},        {kScaleChoice, 0, 11, 0, "sync_spread", nullptr},
    {kScaleChoice, 0, 1, 0, "sync_spread", nullptr}, {kScaleLinear, 0, 100, 30, "Wet", "%"},
    {kScaleLinear, 0, 100, 100, "Dry", "%"},         {kScaleChoice, 0, 1, 0, "Stereo Flip", nullptr},
    {kScaleChoice, 0, 1, 0, "Reverse", nullptr},
};
static_assert(dspRowCountIs(TapeDelayEffect::kParams, TapeDelayEffect::kRowCount));

const DspParamDesc FilterDelayEffect::kParams[] = {
    {kScaleLog, 0.05f, 2.7f, 0.5f, "Time", "S"},     {kScaleLinear, 0, 100, 25, "Regen", "%"},
    {kScaleLog, 0.1f, 10, 1, "Speed", "Hz"},         {kScaleLog, 400, 18000, 4000, "Center", "Hz"},
    {kScaleLinear, 0, 3, 1, "Depth", "Oct"},         {kScaleLinear, 0, 100, 0, "Mix", "%"},
    {kScaleChoice, 0, 2, 0, "Dest", nullptr},        {kScaleLinear, -100, 100, 0, "Amount", "%"},
    {kScaleLinearOff, -40, 12, 0, "OutLevel", "dB"}, {kScaleLinear, -1, 1, 0, "Mix Offset", nullptr},
    {kScaleChoice, 0, 15, 0, "sync_speed", nullptr}, {kScaleChoice, 0, 1, 0, "sync_speed", nullptr},
    {kScaleLinear, 0, 100, 0, "WetDry", "%"},        {kScaleLinear, 0, 100, 30, "Wet", "%"},
    {kScaleLinear, 0, 100, 100, "Dry", "%"},         {kScaleChoice, 0, 1, 0, "Stereo Flip", nullptr},
    {kScaleChoice, 0, 1, 0, "Reverse", nullptr},
};
static_assert(dspRowCountIs(FilterDelayEffect::kParams, FilterDelayEffect::kRowCount));

namespace {
// Table entry of a choice value; the descriptor has clamped it already.
template <int N>
float noteAt(const float (&table)[N], float v) {
  // Truncates rather than rounds, so 7.9 still picks entry 7.
  int i = static_cast<int>(v);
  if (i < 0) i = 0;
  if (i > N - 1) i = N - 1;
  return table[i];
}
}  // namespace

EchoDelayEffect::EchoDelayEffect(const DspParamDesc* table, int32_t rows)
    : DspTableEffect({.params = table, .rows = rows, .group = 4, .stereoCapable = 1, .weightAdd = 0x200000}) {
  core.setImmediateTime(true);
  core.setSampleRate(44100.0f, 2, 2);
}

void EchoDelayEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  core.setSampleRate(fs, inChannels, outChannels);
}

// Returns the normalised value, or 0 for a row that clampRow() rejects. A nonzero convertOnly
// stops before the core is touched, so a host can convert a value without changing the sound.
float EchoDelayEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = clampRow(index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  if (!applyCommon(index, v)) apply(index, v, p);
  return p;
}

// Rows 2 to 4 must fall through to false: there the effects differ, index 2 being Spread in one
// and Speed in the other.
bool EchoDelayEffect::applyCommon(int32_t index, float v) noexcept {
  switch (index) {
    case kTime: core.setTime(v); return true;
    case kRegen: core.setRegen(v * 0.01f); return true;
    case kMix: core.setMix(v * 0.01f, -1.0f); return true;
    case kDest: core.setEnvelopeDestination(static_cast<int32_t>(v)); return true;
    case kAmount: core.setEnvelopeAmount(v * 0.01f); return true;
    // Converts decibels to a linear factor: 0 dB gives 1 and 6 dB about 2.
    case kOutLevel: core.outGain.set(std::pow(10.0f, v * 0.05f)); return true;
    case kMixOffset: core.setMixOffset(v); return true;
    case kSyncSpeed: core.setNoteLength(noteAt(kEchoTimeNotes, v)); return true;
    case kSync: core.setSync(v > 0.5f); return true;
    // WetDry shares setMix() with the Mix row but spans 0 to 1.42 instead of 0 to 1, and passes 1
    // instead of -1 as second argument.
    case kWetDry: core.setMix(v * 1.42f * 0.01f, 1.0f); return true;
    default: return false;
  }
}

// The LFO rate is set here once, as this effect has no Speed row.
TapeDelayEffect::TapeDelayEffect() : EchoDelayEffect(kParams, kRows) {
  core.setDistortion(0.6f);  // limits +-0.6, knees +-0.2
  core.setEmphasis(0.0f);
  core.lfoWaveform = 0;
  core.setLfoRate(24.0f);
  core.setLowCut(60.0f);
  core.setFilter(3000.0f, 0.0f);
  core.setWow(0.0f);
  core.setEnvelopeDestination(0);
  core.setEnvelopeAmount(0.0f);
  core.setReverse(false);
  core.applyLoopSettings();
  core.reset();
}

void TapeDelayEffect::apply(int32_t index, float v, float p) noexcept {
  switch (index) {
    case kSpread: core.setSpread(v); break;
    case kWowFlutter:
      // One knob drives both the filter sweep and the time flutter: 50 % gives 0.04 and 0.004.
      // setFilter() takes centre and sweep together, so 3000 Hz must be repeated here and kept
      // equal to the constructor's value.
      core.setFilter(3000.0f, p * 0.08f);
      core.setWow(p * 0.008f);
      break;
    case kDist: core.setEmphasis(p * 36.0f); break;
    case kSyncSpread: core.setSpreadNoteLength(noteAt(kEchoSpreadNotes, v)); break;
    case kSpreadSync: core.setSpreadSync(v > 0.5f); break;
    case kWet: core.setWet(v * 0.01f); break;
    case kDry: core.setDry(v * 0.01f); break;
    case kStereoFlip: core.setStereoFlip(v > 0.5f); break;
    case kReverse: core.setReverse(v > 0.5f); break;
    default: break;
  }
}

FilterDelayEffect::FilterDelayEffect() : EchoDelayEffect(kParams, kRows) {
  core.setDistortion(1.2f);  // limits +-1.2, knees +-0.4
  core.setEmphasis(18.0f);
  core.lfoWaveform = 0;
  core.setLfoRate(1.0f);
  core.setLowCut(60.0f);
  // The member initialisers have already run, so this passes 3500 Hz and no sweep.
  core.setFilter(center, sweepDepth);
  core.setWow(0.0f);
  // No row of this effect sets the spread, so it is fixed here.
  core.setSpread(0.0f);
  core.setEnvelopeDestination(0);
  core.setEnvelopeAmount(0.0f);
  core.setReverse(false);
  core.applyLoopSettings();
  core.reset();
}

void FilterDelayEffect::apply(int32_t index, float v, float) noexcept {
  switch (index) {
    case kSpeed: core.setLfoRate(v); break;
    case kCenter:
      // Centre and depth arrive as separate rows but setFilter() needs both, so each case stores
      // its own value and resends the other's last one.
      center = v;
      core.setFilter(v, sweepDepth);
      break;
    case kDepth:
      sweepDepth = v;
      core.setFilter(center, v);
      break;
    case kWet: core.setWet(v * 0.01f); break;
    case kDry: core.setDry(v * 0.01f); break;
    case kStereoFlip: core.setStereoFlip(v > 0.5f); break;
    case kReverse: core.setReverse(v > 0.5f); break;
    default: break;
  }
}

DspEffect* createTapeDelayEffect() { return dspCreateOrNull<TapeDelayEffect>(); }
DspEffect* createFilterDelayEffect() { return dspCreateOrNull<FilterDelayEffect>(); }
