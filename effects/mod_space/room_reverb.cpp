/*
 * Builds a room sound frame by frame: network filters and diffuses both inputs, sums early taps
 * into left and right, passes those sums into two long lines that feed each other, then adds late
 * taps on top. Parameter rows reach the audio through derived state: setParameter stores a value,
 * and an apply method turns it into the lengths, gains or coefficients that network reads. The
 * long loop spans frames through t4, which keeps the right line's last read until the next frame.
 * Line lengths and tap positions share the factor from sizeUnits, so they scale together.
 */
#include "effects/mod_space/room_reverb.h"

#include <algorithm>
#include <cmath>

#include "effects/mod_space/reverb_lanes.h"

REVERB_LANES_IN_THIS_FILE

const DspParamDesc RoomReverbEffect::kParams[] = {
    {kScaleLog, 0.2f, 4.5f, 2, "Time", "Sec"},         {kScaleLinear, 0, 100, 50, "Size", "%"},
    {kScaleLinear, 0, 100, 50, "Diffusion", "%"},      {kScaleLinear, 0, 100, 50, "Decay", "%"},
    {kScaleLog, 720, 18000, 8000, "High", "Hz"},       {kScaleLinear, 0, 100, 15, "Wet", "%"},
    {kScaleLinear, 0, 0.5f, 0, "Predelay", "Sec"},     {kScaleLog, 1500, 18000, 1500, "Damping", "Hz"},
    {kScaleLog, 30, 720, 50, "Low", "Hz"},             {kScaleLinear, 0, 100, 20, "Spin", "%"},
    {kScaleLinear, 0, 100, 20, "Wander", "%"},         {kScaleLinear, 0, 100, 100, "Dry", "%"},
    {kScaleChoice, 0, 1, 0, "Predelay Sync", nullptr}, {kScaleChoice, 0, 8, 6, "Predelay BPM", nullptr},
    {kScaleLinear, -1, 1, 0, "Mix Offset", nullptr},
};
// Guards the count alone. The order of the rows must be kept in step with Row by hand, because
// setParameter picks its case by index.
static_assert(dspRowCountIs(RoomReverbEffect::kParams, RoomReverbEffect::kRowCount));

namespace {
// Tap patterns (k in size units, gain, sweeping LFO, sweep direction): early lines first,
// each read into the left and the right output, then the late lines.
constexpr ReverbEarlyTap kRoomELL[] = {{4910, 0.239044189f, 0, 1}, {62, 0.589172363f, 1, 1}, {182, 0.611450195f, 2, 1}, {1112, -0.432525635f, 0, 1}, {1487, -0.292480469f, 0, 1}, {3398, 0.397125244f, 0, 1}, {3728, 0.318725586f, 0, 1}, {4318, -0.239257812f, 0, 1}, {4610, 0.318725586f, 0, 1}, {4802, -0.239257812f, 0, 1}};
// EL -> R (first tap overwrites)
constexpr ReverbEarlyTap kRoomELR[] = {{3458, -0.14932251f, 0, 1}, {457, 0.47088623f, 1, -1}, {607, -0.471954346f, 0, 1}, {1022, -0.361297607f, 0, 1}, {1902, 0.400360107f, 0, 1}, {2078, 0.397125244f, 0, 1}, {2222, -0.297790527f, 0, 1}, {2324, 0.397125244f, 0, 1}, {2638, 0.297576904f, 0, 1}, {3172, 0.297576904f, 0, 1}};
// ER -> L
constexpr ReverbEarlyTap kRoomERL[] = {{771, -0.45526123f, 1, 1}, {801, 0.399353027f, 2, 1}, {1296, 0.277099609f, 0, 1}, {2156, -0.39364624f, 0, 1}, {2444, 0.297576904f, 0, 1}, {2540, 0.397125244f, 0, 1}, {2818, -0.223236084f, 0, 1}, {3254, -0.297790527f, 0, 1}, {3520, 0.149108887f, 0, 1}, {5390, 0.149108887f, 0, 1}};
// ER -> R
constexpr ReverbEarlyTap kRoomERR[] = {{1, 0.647155762f, 1, -1}, {51, -0.637756348f, 0, 1}, {946, 0.332794189f, 0, 1}, {3266, -0.394775391f, 0, 1}, {3608, 0.318725586f, 0, 1}, {4190, -0.318939209f, 0, 1}, {4292, 0.239044189f, 0, 1}, {4508, -0.239257812f, 0, 1}, {4700, -0.239257812f, 0, 1}};
// LL -> L
constexpr ReverbEarlyTap kRoomLLL[] = {{3863, 0.4444f, 0, 1}, {5616, 0.333f, 0, 1}, {7072, 0.26f, 0, 1}, {8922, 0.22f, 0, 1}, {10762, 0.18f, 0, 1}, {12892, 0.15f, 0, 1}, {14326, 0.11f, 0, 1}, {15900, 0.11f, 0, 1}};
// LR -> L
constexpr ReverbEarlyTap kRoomLRL[] = {{4621, 0.4444f, 0, 1}, {6702, 0.365f, 0, 1}, {8010, 0.284f, 0, 1}, {10092, 0.201f, 0, 1}, {11742, 0.16f, 0, 1}, {13562, 0.121f, 0, 1}, {14388, 0.121f, 0, 1}};
// LL -> R
constexpr ReverbEarlyTap kRoomLLR[] = {{3863, 0.444f, 0, 1}, {5740, 0.333f, 0, 1}, {7642, 0.26f, 0, 1}, {9346, 0.22f, 0, 1}, {10876, 0.15f, 0, 1}, {12364, 0.11f, 0, 1}, {14296, 0.11f, 0, 1}, {16452, 0.11f, 0, 1}};
// LR -> R
constexpr ReverbEarlyTap kRoomLRR[] = {{3863, 0.444f, 0, 1}, {5572, 0.365f, 0, 1}, {7434, 0.284f, 0, 1}, {9300, 0.201f, 0, 1}, {10966, 0.16f, 0, 1}, {12826, 0.121f, 0, 1}, {14460, 0.121f, 0, 1}};
// EL -> L (first tap overwrites)
template <size_t N>
constexpr ReverbTapPattern pattern(const ReverbEarlyTap (&t)[N], bool overwrite) {
  // N comes from the array itself, so a table can gain or lose taps with no count to update; the
  // tables here hold from 7 to 10.
  return {t, static_cast<int32_t>(N), overwrite};
}
// Grouped by source line: entries 0 and 1 take the first line to left and right, 2 and 3 the
// second. The first pair starts the output sums afresh, so it has to be read before the second
// pair, which adds to them.
constexpr ReverbTapPattern kEarly[4] = {pattern(kRoomELL, true), pattern(kRoomELR, true), pattern(kRoomERL, false),
                                        pattern(kRoomERR, false)};
// Grouped by output instead: both lines into the left, then both into the right. None overwrites,
// since the early sums are already in place.
constexpr ReverbTapPattern kLate[4] = {pattern(kRoomLLL, false), pattern(kRoomLRL, false), pattern(kRoomLLR, false),
                                       pattern(kRoomLRR, false)};
constexpr int32_t kEarlyBase = 65;  // samples at 44.1 kHz: the earliest early tap
}  // namespace

// The predelay is set first because setSampleRate runs the apply methods; reset comes last, once
// the lines have their lengths.
RoomReverbEffect::RoomReverbEffect(int32_t mix) : ReverbEffectBase(mix, kParams, kRows, kInfoWeight) {
  predelaySeconds = 0.05f;
  setSampleRate(44100.0f, 2, 2);
  fadeState = kIdle;
  fade = 1.0f;
  reset();
}

float RoomReverbEffect::sizeUnits() const noexcept {
  return reverbRoomSizeUnits(sizePos, sampleRate);
}

// lateGain is the loss of one trip through a long line, chosen so that the loop falls by 60 dB in
// t seconds. With a = 1 at 44100 Hz a trip is 12000 samples or 0.272 s, so t = 1 gives
// 0.001^0.272, about 0.15. Times above 5 s count as 5, which keeps the gain below 1, and a time of
// 0 or less cuts the feedback.
void RoomReverbEffect::applyLengths() noexcept {
  const double a = sizeUnits();
  front.setLengths(a);
  lateL.setDelay(static_cast<int32_t>(16383 * a));
  lateR.setDelay(static_cast<int32_t>(16383 * a));
  lateRead = static_cast<int32_t>(12000 * a);
  const float t = timeScale * time;
  lateGain = t > 0.0f ? std::pow(0.001f, (static_cast<float>(lateRead) / sampleRate) / std::min(t, 5.0f)) : 0.0f;
}

void RoomReverbEffect::applyPredelay() noexcept { front.setPredelay(predelayLength()); }

// One channel's filters are designed and the other's copy the coefficients, so both sides stay
// matched while each keeps its own state. The damping corner goes in as radians per second, hence
// the factor 6.283.
void RoomReverbEffect::applyFilters() noexcept {
  reverbSetBandpass(bandL, highHz, lowHz, sampleRate);
  bandR.copyCoefficients(bandL);
  const float w = 6.283f * dampingHz;
  dampL.setAnalogMatched(0.0f, w, 1.0f, w);
  dampR.copyCoefficients(dampL);
}

// t4 has to be cleared with the lines: the next frame mixes it into the left line before refilling
// it, so an old tail would otherwise return.
void RoomReverbEffect::reset() {
  t3.clear();
  t4.clear();
  front.clear();
  lateL.clear();
  lateR.clear();
  bandL.clearState();
  bandR.clearState();
  dampL.clearState();
  dampR.clearState();
}

// The filters and the front end get the new rate before the apply methods design anything from it.
// When storeRate returns false, all derived values stay as they are.
void RoomReverbEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  if (!storeRate(fs, inChannels, outChannels)) return;
  bandL.sampleRate = bandR.sampleRate = fs;
  dampL.sampleRate = dampR.sampleRate = fs;
  front.setSampleRate(fs);
  // Truncated to whole samples: at 48000 Hz, 65 * 1.088 = 70.7 becomes 70.
  earlyBase = static_cast<int32_t>(static_cast<float>(kEarlyBase) * (fs / 44100.0f));
  applyLengths();
  applyFilters();
  front.setModulation(spinPos, wander);
  applyPredelay();
  front.setDiffusion(diffusion);
}

float RoomReverbEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = clampRow(index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  // A convert-only call ends here with the normalised position and changes no state.
  if (convertOnly) return p;
  switch (index) {
    case kTime: time = v; applyLengths(); break;
    case kSize:
      // New lengths move every tap, so Size is scheduled rather than applied on the spot, and a
      // repeated value schedules nothing.
      if (p != sizePos) {
        sizePos = p;
        scheduleLengths();
      }
      break;
    case kDiffusion: diffusion = p; front.setDiffusion(p); break;
    case kDecay: decayGain.set(p); break;
    case kHigh: highHz = v; applyFilters(); break;
    case kPredelay: predelaySeconds = v; applyPredelay(); break;
    case kDamping: dampingHz = v; applyFilters(); break;
    case kLow: lowHz = v; applyFilters(); break;
    case kSpin: spinPos = p; front.setModulation(spinPos, wander); break;
    case kWander: wander = p; front.setModulation(spinPos, wander); break;
    case kWet: setCommon(kCommonWet, p, v); break;
    case kDry: setCommon(kCommonDry, p, v); break;
    case kPredelaySync: setCommon(kCommonSync, p, v); break;
    case kPredelayBpm: setCommon(kCommonBeats, p, v); break;
    default: setCommon(kCommonMixOffset, p, v); break;
  }
  return p;
}

// Scales Time without altering the stored row; the 5 s limit in applyLengths acts on the product.
void RoomReverbEffect::setTimeScale(float k) noexcept {
  timeScale = k;
  applyLengths();
}

// W divides the frame into equal steps, so kFrameSize must be a multiple of it.
template <int W>
REVERB_INLINE void RoomReverbEffect::network(float* left, float* right, const AlignedBlock16* in) noexcept {
  namespace rl = reverb_lanes;
  using L = rl::Lanes<W>;
  float* a = t1.data;
  float* b = t2.data;
  alignas(16) float c[kFrameSize];
  const double units = sizeUnits();
  const AlignedBlock16& in1 = secondInput(in);
  for (int i = 0; i < kFrameSize; i += W) {
    L::store(a + i, L::load(in[0].data + i) * fade);
    L::store(c + i, L::load(in1.data + i) * fade);
  }
  sectionFramePair(bandL, a, a, bandR, c, c);
  front.feed<W>(0, a, b);
  // The LFOs move once per frame, ahead of both early reads, so the swept taps of both lines see
  // the same LFO position.
  front.tickLfos();
  front.readEarly<W>(0, left, right, kEarly, units, earlyBase);
  front.feed<W>(1, c, b);
  front.readEarly<W>(1, left, right, kEarly + 2, units, earlyBase);

  // Two long lines in a loop, each pass attenuated by lateGain.
  const auto readScaled = [this](const DelayLine& line, float* dst, int32_t offset) __attribute__((always_inline)) {
    alignas(16) float spill[kFrameSize];
    const float* x = rl::tapFrame(line, offset, spill);
    for (int i = 0; i < kFrameSize; i += W) L::store(dst + i, L::load(x + i) * lateGain);
  };
  const auto feedback = [](float* dst, const float* early, const float* late) __attribute__((always_inline)) {
    for (int i = 0; i < kFrameSize; i += W) L::store(dst + i, L::load(early + i) + L::load(late + i));
  };
  if (lateRead >= kFrameSize) {
    // The left line's read lies behind the frame about to be written, so it can be read
    // first (16 samples nearer, before the write) and both damping filters run together.
    readScaled(lateL, t3.data, lateRead - kFrameSize);
    feedback(a, left, t4.data);
    feedback(c, right, t3.data);
    sectionFramePair(dampL, a, a, dampR, c, c);
    lateL.writeFrame(a);
    lateR.writeFrame(c);
  } else {
    // With an offset shorter than a frame, the read overlaps the frame being written. The left
    // line must therefore be written before it is read, and the right side waits for that read, so
    // the damping filters run one after the other. Buffer a is free again once lateL has taken its
    // frame.
    feedback(a, left, t4.data);
    dampL.processInPlace(a);
    lateL.writeFrame(a);
    readScaled(lateL, t3.data, lateRead);
    feedback(a, right, t3.data);
    dampR.processInPlace(a);
    lateR.writeFrame(a);
  }
  // Read after the write and kept for the next frame's left input, which makes the right-to-left
  // path one frame longer than lateRead.
  readScaled(lateR, t4.data, lateRead);

  const float decay = decayGain.step();
  // Adds to left and right, so it must follow the feedback steps: any earlier and the late taps
  // would enter the loop as well.
  reverbReadLate<W>(lateL, lateR, left, right, kLate, units, decay, lateDelays);
}

template <int W>
REVERB_INLINE void RoomReverbEffect::frame(AlignedBlock16* out, const AlignedBlock16* in) noexcept {
  processFrame<W>(out, in, 0.5f, [&](AlignedBlock16* wet) __attribute__((always_inline)) {
    network<W>(wet[0].data, wet[1].data, in);
  });
}

void RoomReverbEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  reverb_lanes::runFrame(*this, out, in);
}

DspEffect* createRoomReverbEffect() { return new RoomReverbEffect(1); }
