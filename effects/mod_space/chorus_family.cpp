/*
 * Configures one shared delay core in three ways and translates parameter rows into its settings.
 * Each constructor fixes what no row controls, such as the LFO shape and the filter, and each
 * apply() scales a row's value and hands it to the core. The audio does not pass through this
 * code: the process() inherited from ModDelayEffect goes straight to the core.
 */
#include "effects/mod_space/chorus_family.h"

#include <cmath>

// Row order must follow the Row enum, because apply() switches on those indices. The two rows
// named sync_speed differ: the first picks a note length, the second turns sync on.
const DspParamDesc ChorusEffect::kParams[] = {
    {kScaleLog, 0.4f, 4.0f, 0.5f, "Speed", "Hz"},   {kScaleLinear, 0, 100, 50, "Depth", nullptr},
    {kScaleLinear, 0, 100, 65, "Mix", nullptr},     {kScaleChoice, 0, 18, 3, "sync_speed", nullptr},
    {kScaleChoice, 0, 1, 0, "sync_speed", nullptr}, {kScaleLinear, 0, 100, 50, "Stereo", nullptr}};
static_assert(dspRowCountIs(ChorusEffect::kParams, ChorusEffect::kRowCount));

// Delay's native value is in seconds, 0.001 to 0.007, and reaches setDelaySeconds() unscaled.
const DspParamDesc FlangerEffect::kParams[] = {
    {kScaleLog, 0.1f, 10.0f, 1, "Speed", "Hz"},         {kScaleLinear, 0, 100, 50, "Depth", "%"},
    {kScaleLog, 0.001f, 0.007f, 0.004f, "Delay", "mS"}, {kScaleLinear, 0, 100, 50, "Resonance", nullptr},
    {kScaleLinear, 0, 100, 50, "Mix", "%"},             {kScaleChoice, 0, 2, 0, "Dest", nullptr},
    {kScaleLinear, -100, 100, 0, "Amount", "%"},        {kScaleLinearOff, -40, 12, 0, "Out Level", "dB"},
    {kScaleChoice, 0, 18, 0, "sync_speed", nullptr},    {kScaleChoice, 0, 1, 0, "sync_speed", nullptr}};
static_assert(dspRowCountIs(FlangerEffect::kParams, FlangerEffect::kRowCount));

// The note choice ends at 15 rather than 18 because apply() looks it up in the short note table.
const DspParamDesc Vb2VibratoEffect::kParams[] = {
    {kScaleLog, 0.9f, 20.0f, 2, "Speed", "Hz"}, {kScaleLinear, 0, 100, 50, "Depth", "%"},
    {kScaleLinear, 0, 100, 80, "Level", "%"},   {kScaleChoice, 0, 15, 0, "sync_speed", nullptr},
    {kScaleChoice, 0, 1, 0, "sync_speed", nullptr}};
static_assert(dspRowCountIs(Vb2VibratoEffect::kParams, Vb2VibratoEffect::kRowCount));

namespace {
// The settings all three share: mode 1 (base delay divided by 1 + D v), no feedback,
// the swept low-pass selected.
void configureCore(ModDelayCore& core, int32_t sine, float filterHz, float sweep, float damping) {
  core.setShape(sine, 1);
  core.setFeedback(0.0f);
  core.routing = EnvelopeRouting{};
  // The damping is the second argument here but the last one of configureCore().
  core.setFilter(filterHz, damping);
  core.setFilterSweep(sweep);
}
}  // namespace

ChorusEffect::ChorusEffect() {
  configureCore(core, 1, 2300.0f, 0.0f, 2.0f);
  core.delayMs.set(4.0f);
  // A quarter cycle, the same value the Stereo row gives at its default of 50.
  core.setStereoPhase(0.25f);
}

void ChorusEffect::apply(int32_t index, float v, float n) noexcept {
  switch (index) {
    case kSpeed: core.rate = v; break;
    // Full depth is 0.6, so with an LFO between -1 and 1 the divisor 1 + D v stays at 0.4 or above
    // and the 4 ms base delay sweeps from 2.5 to 10 ms.
    case kDepth: core.depth.set(v * 0.6f * 0.01f); break;
    case kMix: core.setWet(v * 0.01f, 0.0f); break;
    case kSyncSpeed: core.setNoteLength(noteLengthAt(kSyncNoteLengths, kSyncNoteCount, v)); break;
    case kSync: core.setSync(v > 0.5f); break;
    // Takes the normalised value: 0 to 1 becomes a phase offset of 0 to half a cycle.
    case kStereo: core.setStereoPhase(n * 0.5f); break;
    default: break;
  }
}

// No base delay is set here, unlike in the other two constructors, because the Delay row controls
// it.
FlangerEffect::FlangerEffect() { configureCore(core, 0, 6000.0f, 0.15f, 2.4f); }

void FlangerEffect::apply(int32_t index, float v, float) noexcept {
  switch (index) {
    case kSpeed: core.rate = v; break;
    case kDepth: core.depth.set(v * 0.6f * 0.01f); break;
    case kDelay: core.setDelaySeconds(v); break;
    // Resonance 0 to 100 maps to a feedback of 0.1 to 0.8, so some feedback remains at zero and
    // the gain stays below 1.
    case kResonance: core.setFeedback(v * 0.7f * 0.01f + 0.1f); break;
    case kMix: core.setWet(v * 0.01f, 0.0f); break;
    case kDest: core.setEnvelopeDest(static_cast<int32_t>(v)); break;
    case kAmount: core.setEnvelopeAmount(v * 0.01f); break;
    case kOutLevel: core.setOutputGainDb(v); break;  // the off position gives silence
    case kSyncSpeed: core.setNoteLength(noteLengthAt(kSyncNoteLengths, kSyncNoteCount, v)); break;
    case kSync: core.setSync(v > 0.5f); break;
    default: break;
  }
}

Vb2VibratoEffect::Vb2VibratoEffect() {
  configureCore(core, 1, 10000.0f, 0.0f, 2.0f);
  core.delayMs.set(4.0f);
  core.dryCut = 1.0f;  // pitch only: no dry signal
}

void Vb2VibratoEffect::apply(int32_t index, float v, float) noexcept {
  switch (index) {
    case kSpeed: core.rate = v; break;
    case kDepth: core.depth.set(v * 0.5f * 0.01f); break;
    // An exponential level over 32 dB: 100 gives 1, the default 80 gives 10^-0.32 or about 0.48,
    // and 0 still gives about 0.025, not silence.
    case kLevel: core.setWet(std::pow(10.0f, (v * 0.01f - 1.0f) * 1.6f), 1.0f); break;
    case kSyncSpeed: core.setNoteLength(noteLengthAt(kShortSyncNoteLengths, kShortSyncNoteCount, v)); break;
    case kSync: core.setSync(v > 0.5f); break;
    default: break;
  }
}

DspEffect* createChorusEffect() { return new ChorusEffect(); }
DspEffect* createFlangerEffect() { return new FlangerEffect(); }
DspEffect* createVb2VibratoEffect() { return new Vb2VibratoEffect(); }
