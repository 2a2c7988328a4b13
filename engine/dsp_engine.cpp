// DspEngine's life cycle, parameters, slot structure, time and read-outs; its audio
// processing is in dsp_engine_processing.cpp.
#include "engine/dsp_engine.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/effect_registry.h"
#include "engine/pass_through.h"

namespace {
constexpr float kInactiveMeter = -1000.0f;  // a slot without an active meter or effect
// readMeter order (in L, R, out L, R, Aux 1 L, R, Aux 2 L, R) → held-peak index.
constexpr int kMeterOrder[8] = {0, 1, 6, 7, 2, 3, 4, 5};
// LFO waveform parameter 0..3 → oscillator waveform: sine, square, triangle, sawtooth.
constexpr int32_t kLfoWaveform[4] = {Lfo::Sine, Lfo::Square, Lfo::Triangle, Lfo::Sawtooth};

// Decibels of amplitude, so 20 divides the exponent: 0 dB gives 1, 20 dB gives 10 and -20 dB gives
// 0.1.
inline float dbToGain(float v) { return std::pow(10.0f, v / 20.0f); }

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void restartLfo(Lfo& l) {
  l.phase = lfo_detail::kCycleStart;
  l.tick();
}

// Writes a mix offset straight to its row in every effect that follows it (the value
// cache is left alone).
template <class Chains>
void applyMixOffset(Chains& chains, DspMixOffset which, float offset) {
  for (auto& c : chains)
    for (int i = 0; i < c.getSlotCount(); ++i) {
      const DspSlot* s = c.slotAt(i);
      // The type lookup can come back null, so a slot whose type has no descriptor is passed over.
      const DspEffectType* t = dspEffectType(s->typeCode);
      if (t && t->mixOffset == which) s->effect->setParameter(t->mixOffsetRow, offset, 0);
    }
}
}  // namespace

// The exchange reads and clears in one atomic step. With a separate load and store, a peak raised
// by the audio thread between the two would be wiped unread.
float HeldPeak::readPeakDb() {
  const float p = peak.exchange(0.0f, std::memory_order_relaxed);
  // The limit of 1e-4 is -80 dB. The comparison is written negated so that a NaN peak also lands
  // here, not in the logarithm.
  if (!(p >= 1e-4f)) return DspEngine::kSilentDb;
  return 20.0f * std::log10(p);
}

DspEngine::DspEngine() {
  gains_[G0] = SmoothedGain(1.0f);
  gains_[G1] = SmoothedGain(1.0f);
  gains_[G2] = SmoothedGain(1.0f);
  for (int g = G3; g <= G6; ++g) gains_[g] = SmoothedGain(0.0f);
  // -1 lies outside the normalised range 0..1 and marks a global that has not been set;
  // getParameter hands it out as it is.
  for (auto& v : globalValues_) v = -1.0f;
  for (auto& l : lfo_) restartLfo(l);
  fifo_ = static_cast<float*>(alignedAlloc(sizeof(float) * 4 * kFifoSize, 16));
  if (!fifo_) throw std::bad_alloc();
  std::memset(fifo_, 0, sizeof(float) * 4 * kFifoSize);
  for (auto& list : retired_) {
    list = new DspEffect*[kRetiredPerList];
    std::memset(list, 0, sizeof(DspEffect*) * kRetiredPerList);
  }
  std::memset(pickerCapture_, 0, sizeof(pickerCapture_));
  // sampleRate_ starts at 1, so 44100 differs by more than the 1 Hz tolerance and the gate, the
  // tracker and the tracking coefficient get their first real rate here.
  setSampleRate(44100.0f, 1, 2);
}

DspEngine::~DspEngine() {
  // Each flush empties the list that is not current and then makes it the current one, so it takes
  // two calls to delete what both lists hold.
  flushRetiredEffects();
  flushRetiredEffects();
  alignedFree(fifo_);
  delete[] retired_[0];
  delete[] retired_[1];
  // The chains delete the effects they still hold.
}

// Besides a real change of rate, this is the reconfiguration step after a mode change or a slot
// edit, called then with the present rate and the host's channel counts. Glides land first because
// their steps were worked out for the old setup.
void DspEngine::setSampleRate(float fs, int inChannels, int outChannels) {
  finishGlides();
  // The engine holds one or two main channels; the host's own counts are kept so that
  // outputs beyond two can be silenced.
  hostInChannels_ = inChannels < 0 ? 0 : inChannels;
  hostOutChannels_ = outChannels < 0 ? 0 : outChannels;
  inChannels_ = clampInt(inChannels, 1, 2);
  outChannels_ = clampInt(outChannels, 1, 2);
  if (!(fs > 0.0f)) fs = sampleRate_;  // a rate that is no rate keeps the current one
  // A difference of 1 Hz or less leaves the gate, the tracker and the stored rate alone, so the
  // frequent calls with the present rate do not reconfigure them. The chains, mixer and LFOs below
  // are set up on each call.
  if (std::fabs(fs - sampleRate_) > 1.0f) {
    gate_.setSampleRate(fs);
    tracker_.setSampleRate(fs);
    // Worked out per 16-sample frame, with fs / 16 frames in a second: 1 minus the coefficient,
    // raised to that many frames, is 0.01. At 44100 Hz the coefficient is about 0.00167.
    trackingCoeff_ = 1.0f - std::pow(10.0f, -2.0f / (fs / 16.0f));
    sampleRate_ = fs;
  }
  for (auto& c : chains_) c.setSampleRate(fs, outChannels_, outChannels_);
  mixer_.configure(fs, outChannels_, outChannels_, outChannels_, outChannels_);
  for (auto& l : lfo_) l.setFrameRate(fs);
  updateLatencies();  // a look-ahead in time depends on the rate
}

void DspEngine::reset() {
  finishGlides();
  io_[0].clear();
  io_[1].clear();
  for (int k = kIoInputs; k < 12; ++k) io_[k].clear();
  // A clear bit claims nothing about an input frame, so zero is the cautious start although the
  // frames were just cleared.
  silentInputs_ = 0;
  fifoFill_ = 16;
  // The FIFOs start a frame deep in silence; beyond that every sample is written before
  // it is read, so only that frame is cleared (the constructor touched the whole buffer).
  for (int k = 0; k < 4; ++k) std::memset(fifo(k), 0, sizeof(float) * fifoFill_);
  pendingOut_ = 0;
  blockAligned_ = 1;
  gate_.reset();
  tracker_.reset();
  for (auto& c : chains_) c.reset();
  mixer_.clear();
  for (auto& l : lfo_) restartLfo(l);
  atStart_ = true;
}

// The common bounds check: a null result covers a bad row, a column outside the chain and the
// channel-strip column -1. Callers index chains_[row] after a non-null answer without testing
// again. The chain keeps ownership of the effect.
DspEffect* DspEngine::effectAt(int row, int column) const {
  if (!validRow(row) || column < 0 || column >= chains_[row].getSlotCount()) return nullptr;
  return chains_[row].effectAt(column);
}

// ---------------------------------------------------------------- parameters

float DspEngine::setParameter(int row, int column, int index, float value, int convertOnly) {
  // Column -1 addresses a channel strip, not a slot: row 0 reaches the global parameters, while
  // the Out row knows just the mode control, which sets master mono.
  if (row == 0 && column == -1) return setGlobalParameter(index, value, convertOnly);
  if (row == kRowOut && column == -1) {
    if (index == slotControlIndex(kSlotMode)) {
      masterMono_ = static_cast<int>(value);
      setSampleRate(sampleRate_, hostInChannels_, hostOutChannels_);
    }
    return -1.0f;
  }
  DspEffect* fx = effectAt(row, column);
  if (!fx) return -1.0f;
  DspSlot* slot = chains_[row].slotAt(column);
  switch (index) {
    case slotControlIndex(kSlotPower):
      chains_[row].setSlotPower(column, static_cast<int>(value));
      return -1.0f;
    case slotControlIndex(kSlotMode):
      fx->setMode(static_cast<int>(value));
      // A mode may alter an effect's latency or setup, so the chains are configured again;
      // setSampleRate also recomputes the delay compensation.
      setSampleRate(sampleRate_, hostInChannels_, hostOutChannels_);
      return -1.0f;
    case slotControlIndex(kSlotSideChainOn):
      chains_[row].setSlotSideChain(column, value != 0.0f);
      return -1.0f;
    case slotControlIndex(kSlotSideChainMix):
      slot->sideChainMix = value;
      return -1.0f;
    default:
      break;
  }
  // A direct set overrides a glide on the same parameter. Left in the list, the glide would keep
  // stepping and finally put its own target back.
  if (!convertOnly) dropGlide(row, column, index);
  // Setting a parameter may switch the effect's power, so the earlier state is noted first and
  // followPower can tell whether it changed.
  const int32_t powerBefore = fx->power;
  const float r = fx->setParameter(index, value, convertOnly);
  chains_[row].followPower(fx, powerBefore);
  // The cache holds normalised values, which is what the effect returns here. A pure conversion
  // must not touch it, since glides and LFO targets start from it.
  if (!convertOnly && fx->hasParameter(index) && fx->valueCache) fx->valueCache[index] = r;
  return r;
}

void DspEngine::glideParameter(int row, int column, int index, float value) {
  DspEffect* fx = effectAt(row, column);
  // A glide needs a cached start value and a normalised range. Slot controls such as power have
  // neither and go through the plain set.
  if (!fx || !fx->hasParameter(index) || !fx->valueCache || index >= kSlotControlFirst) {
    setParameter(row, column, index, value, 0);
    return;
  }
  const float from = fx->valueCache[index];
  // With convertOnly set, this yields the normalised target without applying it.
  const float to = fx->setParameter(index, value, 1);
  Glide* g = nullptr;
  // A parameter already gliding has its entry reused, so it holds one entry at most. The new glide
  // starts from the cached value, which is where the old one has got to.
  for (int k = 0; k < glideCount_; ++k)
    if (glides_[k].row == row && glides_[k].column == column && glides_[k].index == index) g = &glides_[k];
  // Never set (-1), at the value already, or no room: at once, as a plain set.
  if (!(from >= 0.0f && from <= 1.0f) || !(to >= 0.0f && to <= 1.0f) || (!g && (from == to || glideCount_ == kMaxGlides))) {
    setParameter(row, column, index, value, 0);
    return;
  }
  if (!g) g = &glides_[glideCount_++];
  // The step is the normalised distance divided by the frames: from 0.2 to 0.6 over 16 frames
  // gives 0.025 a frame. The native value is kept beside it for the exact landing.
  const int frames = lastBlockFrames_ > kMinGlideFrames ? lastBlockFrames_ : kMinGlideFrames;
  *g = Glide{row, column, index, value, (to - from) / static_cast<float>(frames), frames};
}

// The last entry fills the gap, as the order of glides does not matter. Stopping at the first
// match is enough because glideParameter keeps one entry per parameter.
void DspEngine::dropGlide(int row, int column, int index) {
  for (int k = 0; k < glideCount_; ++k) {
    if (glides_[k].row == row && glides_[k].column == column && glides_[k].index == index) {
      glides_[k] = glides_[--glideCount_];
      return;
    }
  }
}

void DspEngine::advanceGlides() {
  // The loop head does not advance k: after a removal the former last entry sits at k and still
  // needs its step in this frame.
  for (int k = 0; k < glideCount_;) {
    Glide& g = glides_[k];
    DspEffect* fx = effectAt(g.row, g.column);
    if (!fx || !fx->valueCache) {
      glides_[k] = glides_[--glideCount_];
      continue;
    }
    const int32_t powerBefore = fx->power;
    // The count drops before the test, so a glide of 16 frames makes 15 interpolated steps and
    // lands on the 16th.
    if (--g.framesLeft <= 0) {
      // The last step is the plain set, so the glide ends where a jump would have.
      fx->valueCache[g.index] = fx->setParameter(g.index, g.native, 0);
      chains_[g.row].followPower(fx, powerBefore);
      // g refers to this very entry, so everything that needs its row, index or target has to come
      // before the overwrite.
      glides_[k] = glides_[--glideCount_];
      continue;
    }
    // The cache doubles as the glide's running position, so getParameter reports the moving value.
    // The clamp below catches rounding past either end.
    float v = fx->valueCache[g.index] + g.step;
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    fx->setParameterNormalised(g.index, v, 0);
    chains_[g.row].followPower(fx, powerBefore);
    fx->valueCache[g.index] = v;
    ++k;
  }
}

// Applies each native target at once and empties the list. Slot edits call this before they touch
// a chain, while the stored row and column still name the right effect.
void DspEngine::finishGlides() {
  for (int k = 0; k < glideCount_; ++k) {
    const Glide& g = glides_[k];
    if (DspEffect* fx = effectAt(g.row, g.column); fx && fx->valueCache) {
      const int32_t powerBefore = fx->power;
      fx->valueCache[g.index] = fx->setParameter(g.index, g.native, 0);
      chains_[g.row].followPower(fx, powerBefore);
    }
  }
  glideCount_ = 0;
}

// The mirror of setParameter: it takes a normalised value, and for a global it returns the native
// one. Globals are converted and passed to setGlobalParameter, so that their side effects live in
// one place.
float DspEngine::setParameterNormalised(int row, int column, int index, float x, int convertOnly) {
  if (row == 0 && column == -1) {
    if (index < 0 || index >= kGlobalParamCount) return -1.0f;
    const float native = DspParamDesc::toNative(kGlobalParamTable[index], x);
    if (!convertOnly) setGlobalParameter(index, native, 0);
    return native;
  }
  DspEffect* fx = effectAt(row, column);
  if (!fx) return -1.0f;
  if (!convertOnly) dropGlide(row, column, index);
  if (!convertOnly && fx->hasParameter(index) && fx->valueCache) fx->valueCache[index] = x;
  const int32_t powerBefore = fx->power;
  const float r = fx->setParameterNormalised(index, x, convertOnly);
  chains_[row].followPower(fx, powerBefore);
  return r;
}

float DspEngine::setGlobalParameter(int index, float value, int convertOnly) {
  if (index < 0 || index >= kGlobalParamCount) return -1.0f;  // not a global: nothing read or written
  float v = value;
  const float n = DspParamDesc::clampToNormalised(kGlobalParamTable[index], v);
  if (convertOnly) return n;
  globalValues_[index] = n;
  // Indices 17 to 36 are four groups of five, one per LFO: waveform, rate, note length, sync,
  // depth. Index 28 gives k = 2 and 11 % 5 = 1, the rate of lfo_[2].
  if (index >= 17 && index <= 36) {
    const int k = (index - 17) / 5;
    Lfo& l = lfo_[k];
    switch ((index - 17) % 5) {
      case 0: l.waveform = kLfoWaveform[clampInt(static_cast<int>(v), 0, 3)]; break;
      case 1: l.setRate(v); break;
      case 2: l.setNoteLength(kNoteLengths[clampInt(static_cast<int>(v), 0, kNoteLengthCount - 1)]); break;
      case 3: l.setSync(v > 0.5f); break;
      default:
        lfoDepth_[k] = n;
        updateLfosOn();
        break;
    }
    return n;
  }
  switch (index) {
    case 0:
      inputLevelGain_ = dbToGain(v);
      gains_[G0].set(inputLevelGain_ * inputBoost_);
      break;
    case 1: {
      const int on = static_cast<int>(v);
      // The gate restarts only when the switch really changes, so sending the same value again
      // does not disturb a running gate.
      if (on != gateOn_) gate_.reset();
      gateOn_ = on;
      break;
    }
    case 2:
      // One setting drives both thresholds: at -50 dB the gate sits at -55 dB and the expander at
      // -40 dB.
      gate_.gateThreshold = dbToGain(1.1f * v);
      gate_.expanderThreshold = dbToGain(0.8f * v);
      break;
    case 3: gains_[G1].set(dbToGain(v)); break;
    case 4: lowDb_ = v; break;
    case 5: highDb_ = v; break;
    case 6:
      reverbOffset_ = v;
      applyReverbOffset();
      break;
    case 7:
      delayOffset_ = v;
      applyDelayOffset();
      break;
    case 8:
      // The boost doubles the amplitude, about 6 dB. It is stored apart from the level so that
      // either can change without losing the other.
      inputBoost_ = v > 0.5f ? 2.0f : 1.0f;
      gains_[G0].set(inputLevelGain_ * inputBoost_);
      break;
    case 9: inputMode_ = static_cast<int>(v); break;
    case 10:
      railGain_ = dbToGain(v);
      // Level, mute/solo factor and phase sign are stored separately and multiplied afresh on each
      // change. Moving the level of a muted channel therefore keeps it silent, and unmuting brings
      // in the new level.
      gains_[G2].set(railGain_ * channelFactor_[0] * inPhase_);
      break;
    case 11:
      send1Gain_ = dbToGain(v);
      gains_[G4].set(send1Gain_ * aux1Phase_);
      break;
    case 12:
      inPhase_ = v != 0.0f ? -1.0f : 1.0f;
      gains_[G2].set(railGain_ * channelFactor_[0] * inPhase_);
      break;
    case 13:
      aux1Phase_ = v != 0.0f ? -1.0f : 1.0f;
      gains_[G4].set(send1Gain_ * aux1Phase_);
      break;
    case 14:
      send2Gain_ = dbToGain(v);
      gains_[G5].set(send2Gain_ * aux2Phase_);
      break;
    case 15:
      aux2Phase_ = v != 0.0f ? -1.0f : 1.0f;
      gains_[G5].set(send2Gain_ * aux2Phase_);
      break;
    case 16:
      send3Gain_ = dbToGain(v);
      gains_[G6].set(send3Gain_);
      break;
    case 37: case 38: case 39:
      mute_[index - 37] = n >= 0.5f;
      updateMuteSolo();
      break;
    case 40: case 41: case 42:
      solo_[index - 40] = n >= 0.5f;
      updateMuteSolo();
      break;
    case 43:
      mixer_.pan[0] = n;
      // The mixer works with derived gains, so updateGains has to follow a write to pan or on.
      mixer_.updateGains();
      break;
    case 44:
      aux1LevelGain_ = dbToGain(v);
      gains_[G3].set(aux1LevelGain_ * channelFactor_[1]);
      break;
    case 45:
      mixer_.pan[1] = n;
      mixer_.updateGains();
      break;
    case 46: mixer_.setGainDb(2, v); break;
    case 47:
      // Channel 2 has its level inside the mixer, while channels 0 and 1 carry theirs in
      // gains_[G2] and gains_[G3].
      mixer_.pan[2] = n;
      mixer_.updateGains();
      break;
    default: break;
  }
  return n;
}

float DspEngine::getParameter(int row, int column, int index) {
  if (row == 0 && column == -1) return (index >= 0 && index < kGlobalParamCount) ? globalValues_[index] : -1.0f;
  DspEffect* fx = effectAt(row, column);
  if (!fx || !fx->hasParameter(index) || !fx->valueCache) return -1.0f;
  return fx->valueCache[index];
}

// With any solo active, channels without one fall to 0; mute is applied last and wins over solo.
// If channel 1 is both soloed and muted, all three factors are 0. Channel 2 is switched through
// the mixer's on flag, not through a gain.
void DspEngine::updateMuteSolo() {
  const bool anySolo = solo_[0] || solo_[1] || solo_[2];
  for (int c = 0; c < 3; ++c) {
    channelFactor_[c] = (!anySolo || solo_[c]) ? 1.0f : 0.0f;
    if (mute_[c]) channelFactor_[c] = 0.0f;
  }
  gains_[G2].set(railGain_ * channelFactor_[0] * inPhase_);
  gains_[G3].set(aux1LevelGain_ * channelFactor_[1]);
  mixer_.on[2] = channelFactor_[2] >= 0.5f ? 1.0f : 0.0f;
  mixer_.updateGains();
}

void DspEngine::updateLfosOn() {
  lfosOn_ = false;
  for (int k = 0; k < kLfoCount; ++k) lfosOn_ = lfosOn_ || (lfoTarget_[k].row >= 0 && lfoDepth_[k] > 0.0f);
}

// The value cache is required because it holds the value the parameter goes back to when the LFO
// lets go.
bool DspEngine::validTarget(const LfoTarget& t) const {
  const DspEffect* fx = effectAt(t.row, t.column);
  return fx && fx->valueCache && t.parameterIndex >= 0 && t.parameterIndex < fx->paramCount;
}

void DspEngine::setRawData(int row, int column, int index, const void* data, int count) {
  // Here index is the LFO number and data must point to a whole LfoTarget. It is copied bytewise,
  // so the pointer needs no particular alignment.
  if (row == 0 && column == -1) {
    if (index < 0 || index >= kLfoCount || !data) return;
    LfoTarget t;
    std::memcpy(&t, data, sizeof(t));
    LfoTarget& cur = lfoTarget_[index];
    // When a target is withdrawn, the effect gets its cached value back so that it does not stay
    // at a modulated one. A parameter that was never set has -1 in the cache and goes to 0.
    if (t.row < 0 && cur.row >= 0 && validTarget(cur)) {
      DspEffect* fx = effectAt(cur.row, cur.column);
      float x = fx->valueCache[cur.parameterIndex];
      const int32_t powerBefore = fx->power;
      fx->setParameterNormalised(cur.parameterIndex, x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x), 0);
      chains_[cur.row].followPower(fx, powerBefore);
    }
    // Only a parameter row of an existing slot effect can be modulated; channel-strip
    // addresses, unresolved names and control indices (power, mode ...) mean no target.
    if (t.row >= 0 && !validTarget(t)) t = LfoTarget{};
    if (t.row < 0) t = LfoTarget{};
    cur = t;
    updateLfosOn();
    return;
  }
  if (DspEffect* fx = effectAt(row, column)) fx->setRawData(index, data, count);
}

void DspEngine::setEffectPower(int row, int column, int on) {
  if (effectAt(row, column)) chains_[row].setSlotPower(column, on);
}

int DspEngine::getEffectPower(int row, int column) {
  DspEffect* fx = effectAt(row, column);
  return fx ? fx->power : 0;
}

void DspEngine::setEffectMode(int row, int column, int mode) {
  // Going through setParameter lets the Out row's column -1 reach master mono and gives a slot the
  // same reconfiguration as a direct mode set.
  setParameter(row, column, slotControlIndex(kSlotMode), static_cast<float>(mode), 0);
}

int DspEngine::getEffectMode(int row, int column) {
  if (row == kRowOut && column == -1) return masterMono_;
  DspEffect* fx = effectAt(row, column);
  return fx ? fx->mode : 0;
}

void DspEngine::setSlotControl(int row, int column, int kind, float value) {
  // An unchecked kind would form an index that setParameter does not recognise as a control and
  // would pass on to the effect.
  if (kind < 0 || kind >= kSlotControlCount) return;
  setParameter(row, column, slotControlIndex(kind), value, 0);
}

float DspEngine::getSlotControl(int row, int column, int kind) {
  if (kind == kSlotMode && row == kRowOut && column == -1) return static_cast<float>(masterMono_);
  DspEffect* fx = effectAt(row, column);
  switch (kind) {
    case kSlotPower: return fx ? static_cast<float>(fx->power) : 0.0f;
    case kSlotMode: return fx ? static_cast<float>(fx->mode) : 0.0f;
    case kSlotSideChainOn: return fx ? static_cast<float>(chains_[row].slotAt(column)->sideChainOn ? 1 : 0) : -1.0f;
    case kSlotSideChainMix: return fx ? chains_[row].slotAt(column)->sideChainMix : -1.0f;
    default: return -1.0f;
  }
}

// Only stores the text, cut to 511 characters and a terminator; null counts as empty. followUp
// hands it to an effect of type kTypeEngineText when one is inserted or put in by a replacement.
void DspEngine::setEngineText(const char* text) {
  if (!text) text = "";
  std::strncpy(engineText_, text, kEngineTextSize - 1);
  engineText_[kEngineTextSize - 1] = '\0';
}

void DspEngine::applyReverbOffset() { applyMixOffset(chains_, DspMixOffset::kReverb, reverbOffset_); }

void DspEngine::applyDelayOffset() { applyMixOffset(chains_, DspMixOffset::kDelay, delayOffset_); }

// ---------------------------------------------------------------- structure

void DspEngine::shiftPicker(int row, int fromColumn, int delta) {
  // Keeps the remembered picker position on the same slot when slots to its left come or go: with
  // the picker at column 3, an insertion at column 1 moves it to 4.
  if (pickerRow_ == row && pickerColumn_ >= fromColumn) pickerColumn_ += delta;
}

// The shared tail of insertEffect and replaceEffect, also run when no effect was created, since
// the chain may have changed all the same. A new effect knows nothing of the global mix offsets,
// so they are applied again for its kind.
void DspEngine::followUp(DspEffect* fx, int typeCode, int row, int column, const char* kind, bool replacing) {
  updateLatencies();
  setSampleRate(sampleRate_, hostInChannels_, hostOutChannels_);
  if (kind && std::strcmp(kind, "reverb") == 0) applyReverbOffset();
  if (kind && std::strcmp(kind, "echo") == 0) applyDelayOffset();
  // Taken before the picker position is rewritten below. A replacement by another type at this
  // spot means the picker is gone.
  const bool pickerHere = pickerRow_ == row && pickerColumn_ == column;
  if (fx && typeCode == kTypeEngineText) fx->setRawData(0, engineText_, 0);
  if (fx && typeCode == kTypeSamplePicker) {
    pickerRow_ = row;
    pickerColumn_ = column;
  } else if (replacing && pickerHere) {
    pickerRow_ = pickerColumn_ = -1;
  }
}

DspEffect* DspEngine::insertEffect(int typeCode, int row, int column, char startOff, const char* kind) {
  finishGlides();  // a glide names its slot by position
  if (!validRow(row)) return nullptr;
  DspEffect* fx = chains_[row].insertSlot(typeCode, column, startOff);
  // The shift comes before followUp, which may record the new effect itself as the picker; in the
  // other order that fresh position would be moved one too far.
  if (fx) shiftPicker(row, column, +1);
  followUp(fx, typeCode, row, column, kind, false);
  return fx;
}

DspEffect* DspEngine::replaceEffect(int typeCode, int row, int column, char startOff, const char* kind) {
  finishGlides();  // a glide names its slot by position
  if (!validRow(row)) return nullptr;
  // The slot count tells the outcomes apart: a null effect with fewer slots means the slot was
  // removed, and an effect at a column past the old end means it was appended. With 3 slots,
  // column 7 ends up as column 3.
  const int before = chains_[row].getSlotCount();
  DspEffect* fx = chains_[row].replaceSlot(this, typeCode, column, startOff);
  if (!fx && chains_[row].getSlotCount() < before) {
    // Nothing created: the slot went away.
    if (pickerRow_ == row && pickerColumn_ == column) pickerRow_ = pickerColumn_ = -1;
    shiftPicker(row, column + 1, -1);
  }
  if (fx && column >= before) column = chains_[row].getSlotCount() - 1;  // appended
  followUp(fx, typeCode, row, column, kind, true);
  return fx;
}

void DspEngine::removeEffect(int row, int column) {
  finishGlides();  // a glide names its slot by position
  if (!validRow(row)) return;
  if (pickerRow_ == row && pickerColumn_ == column) pickerRow_ = pickerColumn_ = -1;
  if (column >= 0 && column < chains_[row].getSlotCount()) {
    chains_[row].removeSlot(this, column);
    shiftPicker(row, column + 1, -1);
  }
  updateLatencies();
  setSampleRate(sampleRate_, hostInChannels_, hostOutChannels_);
}

void DspEngine::moveSlot(int row, int column, int row2, int column2) {
  finishGlides();  // a glide names its slot by position
  if (!validRow(row) || !validRow(row2)) return;
  if (column < 0 || column >= chains_[row].getSlotCount()) return;
  const bool movesPicker = pickerRow_ == row && pickerColumn_ == column;
  DspSlot s = chains_[row].takeSlot(column);
  if (!movesPicker) shiftPicker(row, column + 1, -1);
  // The target column counts in the row after the slot has been taken out. In a row A B C D,
  // moving column 0 to 2 gives B C A D. Columns past the end append.
  const int at = clampInt(column2, 0, chains_[row2].getSlotCount());
  // A picker that is not itself moved closes the gap first and then makes room: at column 3, with
  // slot 0 moved to 1 in the same row, it goes to 2 and back to 3.
  if (!movesPicker) shiftPicker(row2, at, +1);
  chains_[row2].putSlot(s, at);
  if (movesPicker) {
    pickerRow_ = row2;
    pickerColumn_ = at;
  }
  updateLatencies();
  setSampleRate(sampleRate_, hostInChannels_, hostOutChannels_);
}

void DspEngine::swapSlots(int row, int column, int row2, int column2) {
  finishGlides();  // a glide names its slot by position
  if (!validRow(row) || !validRow(row2)) return;
  DspSlot* a = chains_[row].slotAt(column);
  DspSlot* b = chains_[row2].slotAt(column2);
  if (!a || !b || a == b) return;
  DspSlot t = *a;  // records are copied with cleared delay histories
  *a = *b;
  *b = t;
  // The two cases must exclude each other: after the first, the picker stands at row2, column2,
  // and a second independent test would send it straight back.
  if (pickerRow_ == row && pickerColumn_ == column) {
    pickerRow_ = row2;
    pickerColumn_ = column2;
  } else if (pickerRow_ == row2 && pickerColumn_ == column2) {
    pickerRow_ = row;
    pickerColumn_ = column;
  }
  updateLatencies();
  setSampleRate(sampleRate_, hostInChannels_, hostOutChannels_);
}

// Takes ownership of the effect. It goes into the current list, outlives the next flush and is
// deleted by the one after.
void DspEngine::retireEffect(DspEffect* effect) {
  if (!effect) return;
  // The reference points at the counter, not into the list, so it stays valid when the arrays
  // below are replaced.
  int& n = retiredCount_[retiredCurrent_];
  if (n == retiredCapacity_) {
    // More retirements between two flushes than the lists hold: both lists grow
    // (structure changes run off the audio thread, where allocation is allowed).
    const int grown = retiredCapacity_ * 2;
    DspEffect** a = new (std::nothrow) DspEffect*[grown];
    DspEffect** b = new (std::nothrow) DspEffect*[grown];
    if (!a || !b) {
      delete[] a;
      delete[] b;
      delete effect;  // no room to defer: the owner serialises this against processing
      return;
    }
    std::memset(a, 0, sizeof(DspEffect*) * grown);
    std::memset(b, 0, sizeof(DspEffect*) * grown);
    // Both lists share one capacity, so both are copied and swapped together, for example from 128
    // to 256 entries.
    std::memcpy(a, retired_[0], sizeof(DspEffect*) * retiredCount_[0]);
    std::memcpy(b, retired_[1], sizeof(DspEffect*) * retiredCount_[1]);
    delete[] retired_[0];
    delete[] retired_[1];
    retired_[0] = a;
    retired_[1] = b;
    retiredCapacity_ = grown;
  }
  retired_[retiredCurrent_][n++] = effect;
}

void DspEngine::flushRetiredEffects() {
  // Deletes the older generation, then makes its emptied list current. Effects retired since the
  // previous flush stay alive until the next one.
  const int other = 1 - retiredCurrent_;
  for (int i = 0; i < retiredCount_[other]; ++i) {
    delete retired_[other][i];
    retired_[other][i] = nullptr;
  }
  retiredCount_[other] = 0;
  retiredCurrent_ = other;
}

// ---------------------------------------------------------------- time

void DspEngine::setTempo(float bpm) {
  for (auto& c : chains_) c.setTempo(bpm);
  for (auto& l : lfo_) l.setTempo(bpm);
}

void DspEngine::setSongPosition(double position) {
  for (auto& c : chains_) c.setSongPosition(position);
  for (auto& l : lfo_) l.setSongPosition(position);
}

// ---------------------------------------------------------------- read-outs

float DspEngine::readMeter(int row, int column, int which) {
  // Reading one of the engine's own meters clears its held peak, so two readers of the same meter
  // would each see part of the peaks.
  if (row == 0 && column == -1) {
    if (which < 0 || which >= kPeakCount) return kSilentDb;
    return peaks_[kMeterOrder[which]].readPeakDb();
  }
  if (!validRow(row)) return kInactiveMeter;
  // Zero is the slot's own peak; higher numbers are shifted down by one and go to the effect as
  // its value index.
  if (which == 0) return chains_[row].readSlotPeakDb(column);
  DspEffect* fx = effectAt(row, column);
  return fx ? fx->getValue(which - 1) : kInactiveMeter;
}

float DspEngine::getMeter(int row, int column, int kind, int a, int b, int c) {
  if (row == 0 && column == -1) {
    // On the strip, kind 1 is the input, 2 the output and 4 an Aux chosen by b, with a as the
    // channel. Kind 4 with b = 1 and a = 0 reads peak 4, Aux 2 left.
    if (kind != 1 && kind != 2 && kind != 4) return -1.0f;
    if (kind == 4 && b != 0 && b != 1) return kInactiveMeter;
    if (a < 0 || a > 1) return kSilentDb;  // the engine holds two channels per meter
    switch (kind) {
      case 1: return peaks_[a].readPeakDb();
      case 2: return peaks_[6 + a].readPeakDb();
      default: return peaks_[2 + 2 * b + a].readPeakDb();
    }
  }
  if (!validRow(row)) return kInactiveMeter;
  if (kind == 0) return chains_[row].readSlotPeakDb(column);
  DspEffect* fx = effectAt(row, column);
  return fx ? fx->getMeter(kind, a, b, c) : kInactiveMeter;
}

void DspEngine::getDisplayData(int row, int column, int index, float* data) {
  if (DspEffect* fx = effectAt(row, column)) fx->getDisplayData(0, index, data);
}

void DspEngine::forwardValue(int row, int column, float value) {
  if (column < 0) return;
  if (DspEffect* fx = effectAt(row, column)) fx->reservedB(value);
}

// Finds the longest of the three routes to the mixer and delays the others to match. With routes
// of 100, 164 and 100 samples the delays are 64, 0 and 64; an Out chain of 10 makes the total 174.
void DspEngine::updateLatencies() {
  int32_t path[4];
  path[0] = chains_[kRowIn].latency();
  path[1] = chains_[kRowIn].latencyBefore(sendPosition[0]) + chains_[kRowAux1].latency();
  path[2] = chains_[kRowIn].latencyBefore(sendPosition[1]) + chains_[kRowAux2].latency();
  path[3] = chains_[kRowOut].latency();
  int m = path[0];
  if (path[1] > m) m = path[1];
  if (path[2] > m) m = path[2];
  // The mixer's delay lines end at kMaxDelay, so larger differences are evened out only up to that
  // length.
  for (int c = 0; c < 3; ++c) mixer_.delay[c] = clampInt(m - path[c], 0, ChannelMixer::kMaxDelay);
  // Relaxed stores suffice because each number stands alone; a reader on another thread may
  // briefly see old and new ones side by side.
  for (int c = 0; c < 4; ++c) pathLatency_[c].store(path[c], std::memory_order_relaxed);
  totalLatency_.store(m + path[3], std::memory_order_relaxed);
}

int DspEngine::getLatency() const { return totalLatency_.load(std::memory_order_relaxed); }

void DspEngine::setTrackingEnabled(int on) {
  if (!on) {
    // Clears the held note so that readTuner reports none while tracking is off.
    trackedNote_ = -1.0f;
    trackingOn_ = 0;
    return;
  }
  // Enabling twice must not restart a tracker that is already following a note.
  if (trackingOn_) return;
  tracker_.reset();
  trackingOn_ = 1;
}

void DspEngine::readTuner(int* note, float* cents) const {
  // One load serves both results, so note and cents belong to the same reading. A held 68.7 gives
  // note 69 and -30 cents.
  const float held = trackedNote_.load(std::memory_order_relaxed);
  if (held < 0.0f) {
    *note = -1;
    // Without a note only *note is written; the caller's cents keep their old value.
    return;
  }
  *note = static_cast<int>(held + 0.5f);
  *cents = (held - static_cast<float>(*note)) * 100.0f;
}

int DspEngine::queryPicker() {
  // With no picker the position is -1, -1, which effectAt answers with null.
  DspEffect* fx = effectAt(pickerRow_, pickerColumn_);
  return fx ? static_cast<int>(fx->getValue(0)) : -1;
}

int DspEngine::getPickerLatency() const {
  if (pickerRow_ < 0 || !effectAt(pickerRow_, pickerColumn_)) return -1;
  const DspChain& in = chains_[kRowIn];
  switch (pickerRow_) {
    case kRowIn: return in.latencyBefore(pickerColumn_);
    case kRowAux1:
    case kRowAux2: return chains_[pickerRow_].latencyBefore(pickerColumn_) + in.latency();
    default: {
      // The Out chain follows the mixer, so the slower Aux chain counts: with In at 100, the Aux
      // chains at 20 and 50 and 10 before the picker, the result is 160.
      int m = chains_[kRowAux1].latency();
      if (chains_[kRowAux2].latency() > m) m = chains_[kRowAux2].latency();
      return m + chains_[kRowOut].latencyBefore(pickerColumn_) + in.latency();
    }
  }
}

// Returns the picker's value, or -1 without a picker, whether or not anything is copied. The
// second channel is copied only when that value exceeds 1, and null destinations are skipped.
int DspEngine::copyPickerCapture(float** dst, int count) {
  const int n = queryPicker();
  if (count > kCaptureSize) count = kCaptureSize;  // the capture holds one piece of a block
  if (count > 0 && dst) {
    if (dst[0]) std::memcpy(dst[0], pickerCapture_[0], sizeof(float) * count);
    if (n > 1 && dst[1]) std::memcpy(dst[1], pickerCapture_[1], sizeof(float) * count);
  }
  return n;
}
