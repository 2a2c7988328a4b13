/*
 * Turns each input frame into a tail that swells and stops, using fixed tap patterns instead of a
 * decaying loop. runNetwork feeds both inputs to the shared front end, gathers its early taps,
 * band-limits the two sums and writes them to the long lines, which alone make the wet output.
 * Setters store a value and call the matching apply method; Time, Time Sync, Time BPM and the
 * tempo all pass through wantedSize and end in sizePos. Line lengths and tap positions are both
 * scaled by sizeUnits, which keeps them in step.
 */
#include "effects/mod_space/inverse_reverb.h"

#include <algorithm>
#include <cmath>

const DspParamDesc InverseReverbEffect::kParams[] = {
    {kScaleLog, 0.1f, 1.5f, 1, "Time", "Sec"},        {kScaleLinear, 0, 100, 50, "Diffusion", "%"},
    {kScaleLog, 720, 18000, 8000, "High", "Hz"},      {kScaleLinear, 0, 100, 25, "Wet", "%"},
    {kScaleLinear, 0, 0.5f, 0, "Predelay", "Sec"},    {kScaleLog, 30, 720, 100, "Low", "Hz"},
    {kScaleLinear, 0, 100, 20, "Spin", "%"},          {kScaleLinear, 0, 100, 5.882353f, "Wander", "%"},
    {kScaleLinear, 0, 100, 100, "Dry", "%"},          {kScaleChoice, 0, 1, 0, "Predelay Sync", nullptr},
    {kScaleChoice, 0, 8, 4, "Predelay BPM", nullptr}, {kScaleLinear, -1, 1, 0, "Mix Offset", nullptr},
    {kScaleChoice, 0, 1, 0, "Time Sync", nullptr},    {kScaleChoice, 0, 11, 8, "Time BPM", nullptr},
};
static_assert(dspRowCountIs(InverseReverbEffect::kParams, InverseReverbEffect::kRowCount));

const float kInverseTimeNotes[12] = {0.0416667f, 0.0625f, 0.09375f, 0.0833333f, 0.125f,    0.1875f,
                                     0.166667f,  0.25f,   0.375f,   0.333333f,  0.5f,      0.75f};

namespace {
// Tap patterns (k in size units, gain, sweeping LFO, sweep direction): early lines first,
// each read into the left and the right output, then the rising taps of the long lines.
constexpr ReverbEarlyTap kInverseELL[] = {{5449, 0.589172363f, 0, 1}, {601, 0.239044189f, 1, 1}, {709, -0.239257812f, 2, 1}, {901, 0.318725586f, 0, 1}, {1193, -0.239257812f, 0, 1}, {1783, 0.318725586f, 0, 1}, {2113, 0.397125244f, 0, 1}, {4024, -0.292480469f, 0, 1}, {4399, -0.432525635f, 0, 1}, {5329, 0.611450195f, 0, 1}};
// EL -> R (first tap overwrites)
constexpr ReverbEarlyTap kInverseELR[] = {{5054, 0.47088623f, 0, 1}, {2053, -0.14932251f, 1, -1}, {2339, 0.297576904f, 0, 1}, {2873, 0.297576904f, 0, 1}, {3187, 0.397125244f, 0, 1}, {3289, -0.297790527f, 0, 1}, {3433, 0.397125244f, 0, 1}, {3609, 0.400360107f, 0, 1}, {4489, -0.361297607f, 0, 1}, {4904, -0.471954346f, 0, 1}};
// ER -> L
constexpr ReverbEarlyTap kInverseERL[] = {{121, 0.149108887f, 1, 1}, {1991, 0.149108887f, 2, 1}, {2257, -0.297790527f, 0, 1}, {2693, -0.223236084f, 0, 1}, {2971, 0.397125244f, 0, 1}, {3067, 0.297576904f, 0, 1}, {3355, -0.39364624f, 0, 1}, {4215, 0.277099609f, 0, 1}, {4710, 0.399353027f, 0, 1}, {4740, -0.45526123f, 0, 1}};
// ER -> R
constexpr ReverbEarlyTap kInverseERR[] = {{811, -0.239257812f, 1, -1}, {1003, -0.239257812f, 0, 1}, {1219, 0.239044189f, 0, 1}, {1321, -0.318939209f, 0, 1}, {1903, 0.318725586f, 0, 1}, {2245, -0.394775391f, 0, 1}, {4565, 0.332794189f, 0, 1}, {5460, -0.637756348f, 0, 1}, {5510, 0.647155762f, 0, 1}};
// LL -> L
constexpr ReverbEarlyTap kInverseLLL[] = {{2674, 0.11f, 0, 1}, {4108, 0.15f, 0, 1}, {6238, 0.18f, 0, 1}, {8078, 0.22f, 0, 1}, {9928, 0.26f, 0, 1}, {11384, 0.333f, 0, 1}, {13137, 0.4444f, 0, 1}, {14990, 1.0f, 0, 1}};
// LR -> L
constexpr ReverbEarlyTap kInverseLRL[] = {{2612, 0.12f, 0, 1}, {3438, 0.15f, 0, 1}, {5258, 0.18f, 0, 1}, {6908, 0.22f, 0, 1}, {8990, 0.26f, 0, 1}, {10298, 0.333f, 0, 1}, {12379, 0.4444f, 0, 1}, {14990, 1.0f, 0, 1}};
// LL -> R
constexpr ReverbEarlyTap kInverseLLR[] = {{2704, 0.11f, 0, 1}, {4636, 0.15f, 0, 1}, {6124, 0.18f, 0, 1}, {7654, 0.22f, 0, 1}, {9358, 0.26f, 0, 1}, {11260, 0.333f, 0, 1}, {13137, 0.4444f, 0, 1}, {14990, 1.0f, 0, 1}};
// LR -> R
constexpr ReverbEarlyTap kInverseLRR[] = {{2540, 0.12f, 0, 1}, {4174, 0.15f, 0, 1}, {6034, 0.18f, 0, 1}, {7700, 0.22f, 0, 1}, {9566, 0.26f, 0, 1}, {11428, 0.333f, 0, 1}, {13137, 0.4444f, 0, 1}, {14990, 1.0f, 0, 1}};
// Takes the tap count from the array type, so adding or removing a tap needs no second edit. The
// result refers to the table, which must therefore have static storage.
template <size_t N>
constexpr ReverbTapPattern pattern(const ReverbEarlyTap (&t)[N], bool overwrite) {
  return {t, static_cast<int32_t>(N), overwrite};
}
// Grouped by source line: runNetwork passes the first two for input 0 and the last two for input
// 1. The first pair overwrites the outputs and the second adds to them, so input 0 must be read
// first.
constexpr ReverbTapPattern kEarly[4] = {pattern(kInverseELL, true), pattern(kInverseELR, true),
                                        pattern(kInverseERL, false), pattern(kInverseERR, false)};
// Grouped by output instead: two patterns for the left, then two for the right. None overwrites,
// because runNetwork has already put a read of the left line in both outputs.
constexpr ReverbTapPattern kLate[4] = {pattern(kInverseLLL, false), pattern(kInverseLRL, false),
                                       pattern(kInverseLLR, false), pattern(kInverseLRR, false)};
}  // namespace

InverseReverbEffect::InverseReverbEffect(int32_t mix) : ReverbEffectBase(mix, kParams, kRows, kInfoWeight) {
  predelaySeconds = 0.05f;
  setSampleRate(44100.0f, 2, 2);
  fadeState = kIdle;
  fade = 1.0f;
  reset();
}

float InverseReverbEffect::sizeUnits() const noexcept {
  return reverbRoomSizeUnits(sizePos, sampleRate);
}

void InverseReverbEffect::applyLengths() noexcept {
  const double x = sizeUnits();
  front.setLengths(x);
  // In the same units the furthest tap, kLastTap, is 14990, just inside this length at each size.
  lateL.setDelay(static_cast<int32_t>(15000 * x));
  lateR.setDelay(static_cast<int32_t>(15000 * x));
}

void InverseReverbEffect::applyPredelay() noexcept { front.setPredelay(predelayLength()); }

// Maps seconds to a position on the logarithmic Time range: 0.1 s gives log(1) / log(15) = 0 and
// 1.5 s gives 1. With sync on, a note is moved by octaves until it fits: a dotted half (0.75) at
// 60 BPM lasts 0.75 * 240 / 60 = 3 s, is halved once to 1.5 s and gives position 1.
float InverseReverbEffect::wantedSize() const noexcept {
  if (!timeSync) return timePos;
  float s = timeNote * 240.0f / tempo;
  // The tempo is positive, so s is finite and above 0: both loops end.
  while (s > 1.5f) s *= 0.5f;
  while (s < 0.1f) s *= 2.0f;
  return std::log(10.0f * s) / std::log(15.0f);
}

void InverseReverbEffect::applySize() noexcept {
  const float s = wantedSize();
  // A tempo change with Time Sync off, or a note that resolves to the same position, ends here and
  // schedules no new lengths.
  if (s == sizePos) return;
  sizePos = s;
  scheduleLengths();
}

void InverseReverbEffect::applyFilters() noexcept {
  reverbSetBandpass(bandL, highHz, lowHz, sampleRate);
  // One design serves both channels, so the two bands cannot drift apart.
  bandR.copyCoefficients(bandL);
}

void InverseReverbEffect::reset() {
  front.clear();
  lateL.clear();
  lateR.clear();
  bandL.clearState();
  bandR.clearState();
}

void InverseReverbEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  if (!storeRate(fs, inChannels, outChannels)) return;
  bandL.sampleRate = bandR.sampleRate = fs;
  front.setSampleRate(fs);
  applyLengths();
  applyFilters();
  front.setModulation(spinPos, wander);
  applyPredelay();
  front.setDiffusion(diffusion);
}

float InverseReverbEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = clampRow(index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    case kTime: timePos = p; applySize(); break;
    case kDiffusion: diffusion = p; front.setDiffusion(p); break;
    case kHigh: highHz = v; applyFilters(); break;
    case kPredelay: predelaySeconds = v; applyPredelay(); break;
    case kLow: lowHz = v; applyFilters(); break;
    case kSpin: spinPos = p; front.setModulation(spinPos, wander); break;
    // Maps 0..1 to 0.15..1, so some wander remains at 0 %. The default of 5.882353 % gives 0.85 *
    // 0.05882353 + 0.15 = 0.2, the member's initial value.
    case kWander: wander = 0.85f * p + 0.15f; front.setModulation(spinPos, wander); break;
    case kTimeSync: timeSync = v > 0.5f; applySize(); break;
    case kTimeBpm: timeNote = kInverseTimeNotes[std::clamp(static_cast<int32_t>(v), 0, 11)]; applySize(); break;
    case kWet: setCommon(kCommonWet, p, v); break;
    case kDry: setCommon(kCommonDry, p, v); break;
    case kPredelaySync: setCommon(kCommonSync, p, v); break;
    case kPredelayBpm: setCommon(kCommonBeats, p, v); break;
    // Among the Row values only kMixOffset has no case of its own. A new row needs its case above,
    // or it would be taken for the mix offset.
    default: setCommon(kCommonMixOffset, p, v); break;
  }
  return p;
}

void InverseReverbEffect::setTempo(float bpm) {
  // Written as a negation so that NaN is refused along with zero and negative tempos; wantedSize
  // divides by the tempo.
  if (!(bpm > 0.0f) || bpm == tempo) return;
  tempo = bpm;
  applyPredelay();
  applySize();
}

void InverseReverbEffect::runNetwork(float* left, float* right, const AlignedBlock16* in) noexcept {
  float* a = t1.data;
  float* b = t2.data;
  const double units = sizeUnits();
  for (int i = 0; i < kFrameSize; ++i) a[i] = in[0][i] * fade;
  front.feed(0, a, b);
  // Ticked once per frame, not once per input, so both early reads below use the same sweep
  // positions.
  front.tickLfos();
  front.readEarly(0, left, right, kEarly, units, 0);
  const AlignedBlock16& in1 = secondInput(in);
  for (int i = 0; i < kFrameSize; ++i) a[i] = in1[i] * fade;
  front.feed(1, a, b);
  front.readEarly(1, left, right, kEarly + 2, units, 0);

  AlignedBlock16 second;
  // The filtered sums go to a and second, and from there into the long lines. The unfiltered sums
  // in left and right are then replaced by the first late read, so the early taps are heard only
  // through the long lines.
  sectionFramePair(bandL, a, left, bandR, second.data, right);
  lateL.writeFrame(a);
  lateR.writeFrame(second);

  // Both outputs start from the last tap of the left line, then add the rising taps.
  const int32_t last = static_cast<int32_t>(kLastTap * units);
  lateL.readFrame(left, last);
  lateL.readFrame(right, last);
  reverbReadLate(lateL, lateR, left, right, kLate, units, 1.0f, lateDelays);
}

void InverseReverbEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  processFrame(out, in, 0.4f, [&](AlignedBlock16* wet) { runNetwork(wet[0].data, wet[1].data, in); });
}

DspEffect* createInverseReverbEffect() { return new InverseReverbEffect(1); }
