/*
 * Compresses audio frame by frame: the side-chain level, scaled by input gain and slope, drives an
 * attack/release recursion that yields one gain per sample. Signal times gain times output gain
 * then goes through the soft clip and the output coupling, and last through the dry/wet blend.
 * Parameters write targets and coefficients into the shared stage, and the gain reduction kept
 * there carries the recursion from frame to frame. Stereo in and out takes a vector path with the
 * same arithmetic as the general one. The mid-side form routes its rows to two inner compressors
 * and does its own blend around them.
 */
#include "effects/eq_dynamics/compressor.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/soft_clip_quads.h"

const DspParamDesc CompressorEffect::kParams[8] = {
    {0, -40.0f, 10.0f, "Threshold", "dB"},  {1, 0.001f, 0.3f, "Attack Time", "Sec"},
    {1, 0.04f, 4.0f, "Release Time", "Sec"}, {1, 1.0f, 20.0f, "Ratio", nullptr},
    {0, -15.0f, 15.0f, "Makeup", "dB"},     {1, 20.0f, 1000.0f, "Sidechain", "Hz"},
    {0, 0.0f, 100.0f, "Mix", "%"},          {0, -15.0f, 15.0f, "Output Level", "dB"},
};

// The first six rows repeat CompressorEffect's first six for the mid, the next six do so for the
// side. The routing subtracts 6 for the side, so this order has to match the inner table's.
const DspParamDesc CompressorMsEffect::kParams[14] = {
    {0, -40.0f, 10.0f, "Mid Threshold", "dB"},  {1, 0.001f, 0.3f, "Mid Attack Time", "Sec"},
    {1, 0.04f, 4.0f, "Mid Release Time", "Sec"}, {1, 1.0f, 20.0f, "Mid Ratio", nullptr},
    {0, -15.0f, 15.0f, "Mid Makeup", "dB"},     {1, 20.0f, 1000.0f, "Mid Sidechain", nullptr},
    {0, -40.0f, 10.0f, "Side Threshold", "dB"}, {1, 0.001f, 0.3f, "Side Attack Time", "Sec"},
    {1, 0.04f, 4.0f, "Side Release Time", "Sec"}, {1, 1.0f, 20.0f, "Side Ratio", nullptr},
    {0, -15.0f, 15.0f, "Side Makeup", "dB"},    {1, 20.0f, 1000.0f, "Side Sidechain", nullptr},
    {0, 0.0f, 100.0f, "Mix", "%"},              {0, -15.0f, 15.0f, "Output Level", "dB"},
};

namespace {
// out = dry·in + wet·out over one frame.
void blendFrame(float* out, const float* in, float dry, float wet) {
  // On entry out holds the processed signal and in must still hold the dry one; if both were the
  // same buffer, the dry part would be lost.
  for (int i = 0; i < kFrameSize; ++i) out[i] = dry * in[i] + wet * out[i];
}
}  // namespace

CompressorEffect::CompressorEffect(bool innerFlag)
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}), inner(innerFlag) {
  stage.setLimiterMode(0);
  stage.threshold = kStageThreshold;
  stage.thresholdDb = kStageThresholdDb;
  stage.setSidechainHighPass(110.0f);
  softClip.configure(1, 4.0f, -4.0f, 0.3f, -0.3f);
  recomputeGains();
  // recomputeGains sets targets only. Copying them here starts the gains at rest instead of
  // gliding during the first frames.
  stage.inputGain = stage.inputGainTarget;
  stage.outputGain = stage.outputGainTarget;
  gain_law_detail::table();  // built here rather than on the audio thread
#if defined(__SSE2__)
  // The member initialiser built clipQuads from softClip before it was configured, so it has to be
  // rebuilt after configure().
  clipQuads = SoftClipQuads(softClip);
#endif
}

// Parameters and gliding gains are kept. guessChoices may stay too, since it picks a way of
// computing and not a result.
void CompressorEffect::reset() {
  stage.reset();
  coupling.reset();
}

void CompressorEffect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  // An output count of zero or less means as many outputs as inputs.
  if (outCount <= 0) outCount = inCount;
  stage.setSampleRate(fs, inCount);
  stage.redesignForRate();  // the times and side-chain corner were set at the old rate
  if (fs > 0.0f) coupling.setSampleRate(fs);
  // Read back from the stage, so this has to follow stage.setSampleRate.
  inChannels = stage.channels;
  channels = outCount;
}

float CompressorEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  // A conversion request returns the normalised value without touching any state.
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  switch (index) {
    case kThreshold:
      thresholdDb = x;
      recomputeGains();
      break;
    case kAttackTime:
      stage.setAttack(x);
      break;
    case kReleaseTime:
      stage.setRelease(x);
      break;
    case kRatio:
      // The slope follows the knob's normalised position, not the ratio value: 0 gives -1, 0.5
      // gives -3 and 1 gives -5. It stays negative, so its negation can scale the drive.
      stage.slope = -1.0f - 4.0f * p.normalised;
      break;
    case kMakeup:
      makeupDb = x;
      recomputeGains();
      break;
    case kSidechain:
      stage.setSidechainHighPass(x);
      break;
    case kMix:
      mix.set(p.normalised);
      break;
    case kOutputLevel:
      level.set(dbToGain(x));
      break;
    default:
      break;
  }
  return p.normalised;
}

void CompressorEffect::recomputeGains() {
  // A threshold of -20 dB with no make-up gives +20 dB of input gain and -14 dB of output gain.
  // These are targets that glideStageGains approaches frame by frame.
  stage.inputGainTarget = dbToGain(-thresholdDb);
  stage.outputGainTarget = dbToGain(0.7f * thresholdDb + makeupDb);
}

void CompressorEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  const float m = mix.step();
  const float l = level.step();
  const float dry = (1.0f - m) * l;
  const float wet = m * l;
  // Two channels are finished only when both input and output have two. A mono input in a stereo
  // slot is processed once and copied at the end.
  const int outCount = std::min(channels, inChannels >= 2 ? 2 : 1);
  if (stage.channels >= 2 && outCount == 2) {
    if (wide)
      runStereoWide(out, in, sideChainCount);
    else
      runStereo(out, in, sideChainCount);
  } else {
    // With a stereo input and one output the stage still writes both blocks, but the soft clip,
    // coupling and blend handle just the first.
    runStage(out, in, sideChainCount, outCount);
    if (outCount == 2)
      coupling.processPair(out[0].data, out[1].data);
    else
      coupling.process(out[0].data, 0);
  }
  // Clears vanishing filter states, so that a decaying tail does not leave slow denormal numbers
  // in the recursion.
  flushTiny(stage.sidechainFilter[0]);
  flushTiny(stage.sidechainFilter[1]);
  // Fully wet at unity level (the usual setting) leaves the output as it is.
  if (!inner && !(dry == 0.0f && wet == 1.0f))
    for (int c = 0; c < outCount; ++c) blendFrame(out[c].data, in[c].data, dry, wet);
  // A mono input feeding a stereo slot: both outputs carry the one processed channel.
  if (channels >= 2 && inChannels < 2) out[1] = out[0];
}

// The gain stage's compressor-mode frame as DynamicsProcessor::processFrame computes it
// (on the stage's own state), with the gain recursion on CompressorGainRun: one frame of
// gains. The stage's output filters stay at their identity here, so its output is input
// times gain times output gain.
[[gnu::always_inline]] inline void CompressorEffect::glideStageGains() {
  // One step per frame. It has to run before law() and the drive scaling, which both read the
  // input gain.
  stage.inputGain = glideStepSnapped(stage.inputGain, stage.inputGainTarget);
  stage.outputGain = glideStepSnapped(stage.outputGain, stage.outputGainTarget);
}

inline CompressorGainLaw CompressorEffect::law() const {
  // The drive carries the factor -slope, so the floor carries it as well and the slope cancels
  // when the two are compared. At slope -3 the floor is 0.35481 * 3 = 1.0644, reached when level
  // times input gain is 0.35481.
  return {.floor = stage.threshold * -stage.slope,
          .attackStep = 1.0f - stage.attackCoef,
          .releaseCoef = stage.releaseCoef,
          .inputGain = stage.inputGain};
}

// drive: the detector level times input gain times (-slope); gain: one frame out.
void CompressorEffect::runLaw(const float* drive, float* gain) {
  // The run starts from the reduction the last frame left, and finishLaw stores the new one for
  // the next frame.
  CompressorGainRun run(law(), stage.reduction);
  run.step(drive, gain, kFrameSize, guessChoices);
  finishLaw(run);
}

[[gnu::always_inline]] inline void CompressorEffect::finishLaw(const CompressorGainRun& run) {
  // Three or more attack/release changes in this frame turn guessing on for the next one.
  guessChoices = run.choiceChanges() >= kChangesToGuess;
  // The lower bound keeps the stored reduction above zero.
  stage.reduction = std::max(run.reduction(), 1e-6f);
}

void CompressorEffect::stageGains(const AlignedBlock16* in, int32_t sideChainCount, float* gain) {
  glideStageGains();
  const float negSlope = -stage.slope;
  alignas(16) float drive[kFrameSize];
  stage.detectorLevel(in, sideChainCount, drive);
  // This is the same scale as in stereoFrame; the two have to agree for both paths to give the
  // same gains.
  for (int i = 0; i < kFrameSize; ++i) drive[i] *= stage.inputGain * negSlope;
  runLaw(drive, gain);
}

// Any channel layout: the stage, then the soft clip of the first `clipped` channels.
void CompressorEffect::runStage(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount,
                                int clipped) {
  alignas(16) float gain[kFrameSize];
  stageGains(in, sideChainCount, gain);
  // One gain curve serves both channels, which keeps the stereo image still while the level moves.
  for (int c = 0; c < (stage.channels >= 2 ? 2 : 1); ++c) {
    frameMultiply(out[c].data, in[c].data, gain);
    frameScaleInPlace(out[c].data, stage.outputGain);
    if (c < clipped) softClip.process(out[c]);
  }
}

#if defined(__SSE2__)
// Stereo in and out, the usual case: runStage and the output coupling's processPair with
// the same arithmetic, in fewer passes and on kept constants. The detector runs
// both side-chain sections and forms the drive in one pass, and gain, soft clip and
// coupling run in one pass. Both side-chain sections have the coefficients of the first
// (setSidechainHighPass copies them), and so have both coupling sections.
[[gnu::always_inline]] inline void CompressorEffect::stereoFrame(AlignedBlock16* out, const AlignedBlock16* in,
                                                                 int32_t sideChainCount) {
  using pole_scan_detail::Lane;
  using pole_scan_detail::Quad;
  glideStageGains();
  // An external side-chain is the single block in[2]; it then feeds both detector sections in
  // place of left and right.
  const float* key0 = sideChainCount ? in[2].data : in[0].data;
  const float* key1 = sideChainCount ? in[2].data : in[1].data;
  CompressorGainRun run(law(), stage.reduction);
  // The guesses (see CompressorGainRun::step) are formed with the drive, from an edge
  // found while the detector runs.
  const bool guessed = guessChoices;
  // The edge is fixed before any drive of this frame is known. Without guessing it is 0 and the
  // collected bits go unused.
  const __m128 edge = _mm_set1_ps(guessed ? run.guessEdge() : 0.0f);
  uint32_t guesses = 0;
  alignas(16) float drive[kFrameSize];
  {
    OnePole* f = stage.sidechainFilter;
    const pole_scan_detail::Spread& spread = sidechainSpread.of(f[0]);
    // Each lane takes its state from its own filter, while both share the first filter's
    // coefficients.
    Lane l0(spread, f[0]), l1(spread, f[1]);
    // This mask clears the sign bit, which gives the absolute value.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 scale = _mm_set1_ps(stage.inputGain * -stage.slope);
    for (int i = 0; i < kFrameSize; i += 4) {
      const __m128 y0 = l0.step(Quad::load(key0 + i)).v;
      const __m128 y1 = l1.step(Quad::load(key1 + i)).v;
      // Mean of the two magnitudes: filtered samples 0.6 and -0.2 give 0.4. Taking magnitudes
      // first keeps opposite-phase channels from cancelling.
      const __m128 level = _mm_mul_ps(_mm_add_ps(_mm_and_ps(y0, magnitude), _mm_and_ps(y1, magnitude)), half);
      const __m128 d = _mm_mul_ps(level, scale);
      _mm_store_ps(drive + i, d);
      // Bit n of guesses belongs to sample n. At i = 8, lanes 0 and 2 above the edge give mask 5,
      // shifted to 0x500: samples 8 and 10.
      guesses |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(d, edge))) << i;
    }
    // The lanes work on copies, so the states must be written back for the next frame and for
    // process() to flush.
    l0.storeState(f[0]);
    l1.storeState(f[1]);
  }
  alignas(16) float gain[kFrameSize];
  // Both branches give the same gains; guessing changes only how they are computed.
  if (guessed)
    run.stepGuessed(drive, gain, kFrameSize, guesses);
  else
    run.step(drive, gain, kFrameSize, false);
  finishLaw(run);
  const SoftClipQuads& clip = clipQuads;
  const __m128 outputGain = _mm_set1_ps(stage.outputGain);
  OnePole* c = coupling.section;
  const pole_scan_detail::Spread& spread = couplingSpread.of(c[0]);
  Lane l0(spread, c[0]), l1(spread, c[1]);
  const float* x0 = in[0].data;
  const float* x1 = in[1].data;
  float* y0 = out[0].data;
  float* y1 = out[1].data;
  // The curve's symmetry arrives as a type, so the choice between odd() and the general clip is
  // settled at compile time and not tested inside the loop.
  auto finish = [&](auto symmetric) __attribute__((always_inline)) {
    for (int i = 0; i < kFrameSize; i += 4) {
      const __m128 g = _mm_load_ps(gain + i);
      // Input times gain first, then output gain, in runStage's order: another order could round
      // differently.
      const __m128 v0 = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(x0 + i), g), outputGain);
      const __m128 v1 = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(x1 + i), g), outputGain);
      l0.step(Quad{symmetric ? clip.odd(v0) : clip(v0)}).store(y0 + i);
      l1.step(Quad{symmetric ? clip.odd(v1) : clip(v1)}).store(y1 + i);
    }
  };
  if (clip.symmetric)
    finish(std::true_type{});
  else
    finish(std::false_type{});
  l0.storeState(c[0]);
  l1.storeState(c[1]);
  // Flushing has to follow storeState, which would otherwise overwrite the cleared states.
  flushTiny(c[0]);
  flushTiny(c[1]);
}

void CompressorEffect::runStereo(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  stereoFrame(out, in, sideChainCount);
}

// stereoFrame is force-inlined, so its body is built here with AVX encoding. The target adds avx2
// and not fma, which avoids fused multiply-adds that would round differently. Call it only where
// the processor has AVX2, as the wide flag ensures.
__attribute__((target("avx2"))) void CompressorEffect::runStereoWide(AlignedBlock16* out, const AlignedBlock16* in,
                                                                      int32_t sideChainCount) {
  stereoFrame(out, in, sideChainCount);
}
#else
void CompressorEffect::runStereo(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  runStage(out, in, sideChainCount, 2);
  coupling.processPair(out[0].data, out[1].data);
}

// Without SSE2 both names lead to the same code, so the value of wide makes no difference.
void CompressorEffect::runStereoWide(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  runStereo(out, in, sideChainCount);
}
#endif

void CompressorEffect::getDisplayData(int32_t, int32_t, float* data) { stage.getCurve(0, data); }

float CompressorEffect::getValue(int32_t) { return stage.getGainReductionDb(); }

DspEffect* createCompressorEffect() { return new CompressorEffect(); }

float CompressorMsEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  // Index 8, for example, becomes row 2 of the side compressor, its release time. Rows 12 and 13
  // belong to this class.
  if (index >= 0 && index < 6) return mid.setParameterNormalised(index, normalised, convertOnly);
  if (index >= 6 && index < 12) return side.setParameterNormalised(index - 6, normalised, convertOnly);
  return dspStandardSetNormalised(*this, kParams, kRows, index, normalised, convertOnly);
}

float CompressorMsEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid) return 0.0f;
  // No lower bound is tested, as this relies on dspClampRow having rejected a negative index. The
  // inner compressor gets the clamped value together with convertOnly.
  if (index < 6) return mid.setParameter(index, p.value, convertOnly);
  if (index < 12) return side.setParameter(index - 6, p.value, convertOnly);
  if (convertOnly) return p.normalised;
  // The row is in percent: 25 becomes 0.25.
  if (index == 12) mix.set(p.value / 100.0f);
  if (index == 13) level.set(dbToGain(p.value));
  return p.normalised;
}

void CompressorMsEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float m = mix.step();
  const float l = level.step();
  processInner(out, in);
  const int count = channels >= 2 ? 2 : 1;
  // The dry part is the untouched left/right input, so the blend has to come after processInner
  // has filled out with its result.
  for (int c = 0; c < count; ++c) blendFrame(out[c].data, in[c].data, (1.0f - m) * l, m * l);
}

DspEffect* createCompressorMsEffect() { return new CompressorMsEffect(); }
