/*
 * Plays a sine, a band-limited square or a loaded sample, either continuously or as notes
 * triggered by the input level, and mixes it with the input. process() handles one 16-sample frame
 * at a time: it takes newly loaded data, follows the input level, starts or ends notes, generates,
 * and applies the smoothed gains and the envelope. setRawData() decodes samples on another thread
 * and passes them over through atomic slots. Replaced samples return on a retired list, so that
 * the audio thread neither allocates nor frees them.
 */
#include "engine/sample_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/compressed_audio.h"

// A row's position is the index that setParameter() switches on. The assertion below checks only
// the count, so a reordered row needs its case moved too.
const DspParamDesc SamplePlayerEffect::kParams[] = {
    {kScaleChoice, 0, 3, 0, "Waveform", nullptr},
    {kScaleChoice, 0, 95, 48, "MIDI Note", nullptr},
    {kScaleLinear, -50, 50, 0, "Synth detune", nullptr},
    {kScaleChoice, 0, 2, 1, "Mode", nullptr},
    {kScaleChoice, 0, 1, 0, "Random", nullptr},
    {kScaleLinear, -72, 0, -30, "Note On Threshold", nullptr},
    {kScaleChoice, 0, 1, 0, "Trigger polarity", nullptr},
    {kScaleLog, 0.001f, 1, 0.001f, "Attack", nullptr},
    {kScaleLog, 0.01f, 5, 0.5f, "Decay", nullptr},
    {kScaleLinear, -96, 0, 0, "Sustain", nullptr},
    {kScaleLog, 0.01f, 20, 0.1f, "Release", nullptr},
    {kScaleFader, -48, 6, 0, "Sample Level", nullptr},
    {kScaleLinear, 0, 100, 100, "Mix", nullptr},
    {kScaleLinear, -72, 0, -40, "Note Off Threshold", nullptr}};
static_assert(dspRowCountIs(SamplePlayerEffect::kParams, SamplePlayerEffect::kRowCount));

namespace {
// Marks pendingLoop_ as filled, so that a loop of 0 to 0 differs from an empty slot. The start
// sits in bits 32 to 62 and the end in the low 32 bits.
constexpr uint64_t kLoopSet = uint64_t(1) << 63;
constexpr float kResamplerStart = 0.3f;

float dbToGain(float db) { return std::pow(10.0f, db * 0.05f); }

// The kernel of the band-limited square: sin(N pi p) / (N sin(pi p)), 1 near the poles.
float dirichlet(float n, float p) {
  const float d = std::sin(3.1415f * p);
  // At a whole p both sines vanish. For odd n the quotient tends to +1 at each such point, for
  // even n its sign would alternate, which is why the harmonic count is kept odd.
  if (std::fabs(d) < 1e-6f) return 1.0f;
  return std::sin(n * 3.1415f * p) / (n * d);
}
}  // namespace

SamplePlayerEffect::Sample::~Sample() {
  alignedFree(left);
  alignedFree(right);
}

SamplePlayerEffect::SamplePlayerEffect() {
  for (auto& r : resampler_) {
    r.setInputCapacity(kInputBuffer, kFrameSize);
    r.position = kResamplerStart;
  }
  setSampleRate(44100.0f, 2, 2);
  reset();
}

// A sample can be in three places: playing, pending or retired. The audio thread must have stopped
// before this runs.
SamplePlayerEffect::~SamplePlayerEffect() {
  delete sample_;
  delete pendingSample_.exchange(nullptr);
  collectRetired();
}

int32_t SamplePlayerEffect::getInfo(DspEffectInfo* info) {
  info->params = kParams;
  info->paramCount = kRows;
  info->group = 6;
  info->stereoCapable = 0;
  info->latency = 0;
  return 1;
}

namespace {
// The odd count of harmonics of the band-limited square at a rate: the integer part of
// rate / frequency, lowered by one when even.
float oddHarmonics(float rate, float frequency) {
  // At 44100 Hz and 440 Hz the quotient is 100.2, so 100, then 99. The kernel then reaches
  // harmonic (99 - 1) / 2 = 49, at 21560 Hz, just below half the rate.
  float h = std::floor(rate / frequency);
  if (std::fmod(h, 2.0f) == 0.0f) h -= 1.0f;
  return h;
}
}  // namespace

void SamplePlayerEffect::updateOscillator() {
  // Note 21 is 55 Hz and every 12 notes double it; detune is in semitones.
  frequency = 55.0f * std::pow(2.0f, (static_cast<float>(note) + detune - 21.0f) * 0.083333336f);
  harmonics = oddHarmonics(sampleRateHz, frequency);
  lowpass.sampleRate = sampleRateHz;
  lowpass.setLowpass(frequency);
  // The gain is h^0.75 * 0.4 with h the count at 44.1 kHz, and each harmonic's share of
  // the kernel is 1/harmonics: scaled by harmonics / h, every harmonic below 22 kHz has the
  // level it has at 44.1 kHz whatever the rate (a higher rate only adds the ones above).
  const float h44 = oddHarmonics(44100.0f, frequency);
  squareGain = std::pow(h44, 0.75f) * 0.4f;
  if (harmonics != h44 && h44 > 0.0f) squareGain *= harmonics / h44;
}

void SamplePlayerEffect::updateEnvelope() {
  // The envelope advances once per 16-sample frame, so at 44100 Hz a second has 2756.25 ticks. A
  // decay of 0.5 s becomes 1378 ticks and an attack of 0.001 s becomes 2.
  const float r = sampleRateHz / 16.0f;
  envelope.controlRate = r;
  envelope.attackTicks = static_cast<int32_t>(r * attackSeconds);
  envelope.holdTicks = 0;
  envelope.decayTicks = static_cast<int32_t>(r * decaySeconds);
  envelope.releaseTicks = static_cast<int32_t>(r * releaseSeconds);
  envelope.sustain = std::clamp(sustainLevel, -1.0f, 0.0f);
  envelope.attackCurve = envelope.decayCurve = envelope.releaseCurve = 0;
  envelope.attackShape = envelope.decayShape = envelope.releaseShape = 1.0f;
}

void SamplePlayerEffect::applyRatio() {
  // The sample's own rate sets the ratio; it is kept within the input buffer's room.
  const float rate = sample_ ? sample_->rate : 0.0f;
  // Without a sample the ratio is 1. A sample whose rate exceeds the cap plays slower and lower
  // than recorded.
  const float ratio = rate > 0.0f && sampleRateHz > 0.0f ? std::min(rate / sampleRateHz, float(kMaxRatio)) : 1.0f;
  for (auto& r : resampler_) r.setRatio(ratio);
}

void SamplePlayerEffect::setSampleRate(float fs, int32_t in, int32_t out) {
  // Has to be set first, as the three update calls below read it. applyRatio() also reads sample_,
  // which process() may replace, so this must not run during process().
  sampleRateHz = fs;
  inChannels = in;
  outChannels = out;
  envelope.setSampleRate(fs);
  updateEnvelope();
  updateOscillator();
  // Smoothing coefficients for a level updated once per frame, hence the 0.0625. At 44100 Hz, 4 ms
  // is about 11 frames and gives 0.087; the 50 ms release is about 138 frames and gives 0.0072.
  attackCoef = 1.0f - std::pow(2.7185f, -1.0f / (fs * 0.004f * 0.0625f));
  releaseCoef = 1.0f - std::pow(2.7185f, -1.0f / (fs * 0.05f * 0.0625f));
  applyRatio();
}

// Silences the playing state but keeps the sample, its loop and the parameters. With the previous
// gains at zero, the next frame fades in instead of clicking.
void SamplePlayerEffect::reset() {
  inputLevel = 0.0f;
  active = 0;
  phase = 0.0f;
  previousGain[0] = previousGain[1] = 0.0f;
  lowpass.clearState();
  position_ = 0;
  envelope.silence();
  for (auto& r : resampler_) {
    r.position = kResamplerStart;
    std::memset(r.history, 0, sizeof(r.history));
  }
}

float SamplePlayerEffect::setParameterNormalised(int32_t index, float x, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, kParams, kRows, index, x, convertOnly);
}

float SamplePlayerEffect::setParameter(int32_t index, float v, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  const float n = DspParamDesc::clampToNormalised(kParams[index], v);
  // From here on state changes; a conversion alone must not touch it.
  if (convertOnly) return n;
  switch (index) {
    case 0: waveform = static_cast<int32_t>(v); break;
    case 1: note = static_cast<int32_t>(v) + 12; updateOscillator(); break;
    // Hundredths of a semitone to semitones: 50 becomes 0.5.
    case 2: detune = v * 0.01f; updateOscillator(); break;
    case 3: triggerMode = static_cast<int32_t>(v); break;
    case 4: randomStart = static_cast<int32_t>(v); break;
    case 5: onThreshold = dbToGain(v); break;
    case 6: polarity = n >= 0.5f ? -1.0f : 1.0f; break;
    case 7: attackSeconds = v; updateEnvelope(); break;
    case 8: decaySeconds = v; updateEnvelope(); break;
    // The envelope works from -1 to 0, where -1 stands for -96 dB. A sustain of -24 dB normalises
    // to 0.75 and is stored as -0.25.
    case 9: sustainLevel = n - 1.0f; updateEnvelope(); break;
    // The top of the range stands for a release so long that the note practically holds.
    case 10: releaseSeconds = v >= 20.0f ? 10000.0f : v; updateEnvelope(); break;
    // The bottom of the fader is true silence, not -48 dB. This and the mix are only targets,
    // which process() approaches frame by frame.
    case 11: levelTarget = n == 0.0f ? 0.0f : dbToGain(v); break;
    case 12: mixTarget = n; break;
    case 13: offThreshold = dbToGain(v); break;
    default: break;
  }
  return n;
}

void SamplePlayerEffect::collectRetired() {
  // Takes the whole list in one step. Acquire pairs with the release in retire(), so the
  // nextRetired links are visible here.
  Sample* s = retired_.exchange(nullptr, std::memory_order_acquire);
  while (s) {
    Sample* next = s->nextRetired;
    delete s;
    s = next;
  }
}

// Called on the audio thread in place of delete; the sample is freed later by collectRetired().
void SamplePlayerEffect::retire(Sample* s) {
  if (!s) return;
  // Lock-free push; the only other party takes the whole list at once.
  Sample* head = retired_.load(std::memory_order_relaxed);
  // A failed exchange loads the current head, so the link must be written again on every try.
  do {
    s->nextRetired = head;
  } while (!retired_.compare_exchange_weak(head, s, std::memory_order_release, std::memory_order_relaxed));
}

// Index 0 loads a sample, or removes it when there is no data; index 1 sets the loop. It allocates
// and frees, so it belongs off the audio thread, and calls must not overlap. Data that cannot be
// read or decoded leaves the current sample in place.
void SamplePlayerEffect::setRawData(int32_t index, const void* data, int32_t wordCount) {
  collectRetired();
  const auto* words = static_cast<const uint32_t*>(data);
  if (index == 1) {
    if (!words || wordCount < 2) return;  // a loop needs its start and its end
    // Words with the top bit set turn negative and become 0, so the start fits in 31 bits and
    // cannot reach kLoopSet.
    const int32_t start = std::max<int32_t>(0, static_cast<int32_t>(words[0]));
    const int32_t end = std::max<int32_t>(0, static_cast<int32_t>(words[1]));
    // A sample the audio thread has not taken yet carries the loop with it, so the loop
    // can never reach the sample before it.
    if (Sample* s = pendingSample_.exchange(nullptr, std::memory_order_acq_rel)) {
      // The exchange emptied the slot, so the audio thread cannot see s while these fields change.
      // The release store then publishes the sample and its loop together.
      s->hasLoop = true;
      s->loopStart = start;
      s->loopEnd = end;
      pendingSample_.store(s, std::memory_order_release);
      return;
    }
    pendingLoop_.store(kLoopSet | (uint64_t(start) << 32) | uint64_t(uint32_t(end)), std::memory_order_release);
    return;
  }
  if (index != 0) return;
  Sample* s = nullptr;
  if (words && wordCount >= 1) {
    CompressedAudioHeader h;
    if (!readCompressedAudioHeader(words, wordCount, &h)) return;
    if (h.sampleRate() == 0) return;  // no rate to play it at
    auto holder = new Sample;
    holder->length = h.samples;
    holder->rate = static_cast<float>(h.sampleRate());
    const size_t bytes = sizeof(float) * static_cast<size_t>(std::max(h.samples, 1));
    holder->left = static_cast<float*>(alignedAlloc(bytes, 16));
    holder->right = static_cast<float*>(alignedAlloc(bytes, 16));
    if (!holder->left || !holder->right ||
        !decodeCompressedAudio(holder->left, holder->right, words, wordCount)) {
      delete holder;
      return;
    }
    s = holder;
  } else {
    s = new Sample;  // removes the sample
  }
  // Must come before the sample is published. In the other order the audio thread could take the
  // new sample and then apply the old sample's loop to it.
  pendingLoop_.store(0, std::memory_order_release);  // the new sample resets the loop anyway
  delete pendingSample_.exchange(s, std::memory_order_acq_rel);  // never seen by the audio thread
  // Frees a sample that the audio thread may have retired while this call was decoding.
  collectRetired();
}

void SamplePlayerEffect::applyLoop(int64_t start, int64_t end) {
  const int32_t len = sample_ ? sample_->length : 0;
  if (len <= 0) return;
  // 0 <= loopStart <= loopEnd < length.
  loopEnd_ = static_cast<int32_t>(std::min<int64_t>(end, len - 1));
  // Clamped against the end, which therefore has to be set first. With 1000 samples, a loop of
  // 1500 to 2000 becomes 999 to 999.
  loopStart_ = static_cast<int32_t>(std::min<int64_t>(start, loopEnd_));
  if (position_ > loopEnd_) position_ = loopStart_;
}

void SamplePlayerEffect::takePending() {
  // A cheap look first, so that frames without news skip the exchange. The exchange can still
  // return null, because setRawData() may take the sample back in between to add a loop.
  if (pendingSample_.load(std::memory_order_relaxed)) {
    if (Sample* s = pendingSample_.exchange(nullptr, std::memory_order_acquire)) {
      retire(sample_);
      sample_ = s;
      loopStart_ = 0;
      loopEnd_ = s->length > 0 ? s->length - 1 : 0;
      position_ = 0;
      // Needs the new sample_, whose rate sets the ratio.
      applyRatio();
      if (s->hasLoop) applyLoop(s->loopStart, s->loopEnd);
    }
  }
  // Handled after the sample, because applyLoop() clamps to the length of the current one. The
  // flag is tested again below, since setRawData() may clear the slot between load and exchange.
  if (pendingLoop_.load(std::memory_order_relaxed) & kLoopSet) {
    const uint64_t v = pendingLoop_.exchange(0, std::memory_order_acquire);
    if (v & kLoopSet) applyLoop(static_cast<int64_t>((v >> 32) & 0x7FFFFFFF), static_cast<int64_t>(v & 0xFFFFFFFF));
  }
}

void SamplePlayerEffect::noteOn() {
  envelope.start();
  // The modulus is loopEnd_ - 1, so an end of 1 would divide by zero. With an end of 999 the start
  // falls between 0 and 997.
  if (randomStart && loopEnd_ >= 2) {
    dspRandomState = dspRandomState * 1103515245u + 12345u;
    position_ = static_cast<int32_t>((dspRandomState & 0x7FFFFFFFu) % static_cast<uint32_t>(loopEnd_ - 1));
  } else {
    position_ = 0;
  }
}

void SamplePlayerEffect::noteOff() { envelope.release(); }

void SamplePlayerEffect::endNote() {
  if (triggerMode == 2 && waveform == 3) {
    // active stays 1 here, so no new note can start yet and endNote() may be called on every
    // frame. The test keeps it from restarting the release each time.
    if (!envelope.releasing()) envelope.release();  // the sample plays on to its end
  } else {
    // Clearing active at once lets a new trigger interrupt the release.
    active = 0;
    envelope.release();
  }
}

void SamplePlayerEffect::generateSample(AlignedBlock16* block) {
  if (loopEnd_ == 0 || !sample_ || sample_->length == 0) {
    block[0].clear();
    block[1].clear();
    return;
  }
  const int32_t len = sample_->length;
  int32_t pos = position_;
  for (int ch = 0; ch < 2; ++ch) {
    const float* src = ch == 0 ? sample_->left : sample_->right;
    Resampler& r = resampler_[ch];
    float* buf = inputBuffer_[ch];
    const int n = r.computeConsumed16();  // at most kMaxRatio * 16
    // Each channel reads the same span from position_, which moves on only after both are done.
    pos = position_;
    float* dst = buf + 4;
    // Mode 2 plays once to the end of the sample and ignores the loop points.
    if (triggerMode == 2) {
      int k = 0;
      for (; k < n && pos < len; ++k) dst[k] = src[pos++];
      if (k < n) {
        envelope.release();  // the end of the sample ends the note
        active = 0;
        // Without this, the resampler would play what an earlier frame left in the buffer.
        std::memset(dst + k, 0, sizeof(float) * (n - k));
      }
    } else {
      for (int k = 0; k < n; ++k) {
        dst[k] = src[pos++];
        // The end is inclusive: a loop of 100 to 199 repeats 100 samples. Whatever lies before
        // loopStart_ is heard once after a start at 0.
        if (pos > loopEnd_) pos = loopStart_;
      }
    }
    r.processLinear(block[ch].data, buf, kFrameSize);
  }
  position_ = pos;
}

void SamplePlayerEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  takePending();
  // 1. Input level.
  float lv;
  if (inChannels >= 2) {
    AlignedBlock16 sum;
    frameAdd(sum.data, in[0].data, in[1].data);
    // RMS of the two channels' average: 0.0625 divides by 16 samples and 0.5 halves the sum.
    // Channels in opposite phase cancel and trigger nothing at normal polarity.
    lv = std::sqrt(sum.energy() * 0.0625f) * 0.5f;
  } else {
    lv = std::sqrt(in[0].energy() * 0.0625f);
  }
  inputLevel += (lv - inputLevel) * (lv > inputLevel ? attackCoef : releaseCoef);

  // 2. Trigger.
  if (triggerMode != 0) {
    // At normal polarity a loud input starts a note. The off threshold is capped at the on
    // threshold, since a higher one would make notes start and stop on alternate frames.
    if (polarity > 0.0f) {
      if (active == 0 && inputLevel > onThreshold) {
        active = 1;
        noteOn();
      } else if (active == 1 && inputLevel < std::min(offThreshold, onThreshold)) {
        endNote();
      }
    } else {
      // Inverted polarity mirrors this: a note starts when the input falls below the threshold, so
      // silence starts one, and max() keeps the off level at or above the on level.
      if (active == 0 && inputLevel < onThreshold) {
        active = 1;
        noteOn();
      } else if (active == 1 && inputLevel > std::max(offThreshold, onThreshold)) {
        endNote();
      }
    }
  }

  // 3. Generate.
  AlignedBlock16* block = block_;
  const float inc = frequency / sampleRateHz;
  switch (waveform) {
    case 0:
      for (int i = 0; i < kFrameSize; ++i) {
        phase += inc;
        block[0][i] = std::sin(phase * 6.283f);
      }
      break;
    case 1:
      // With a count of 1 both kernels are constant and their difference would be silence, so a
      // sine is used instead.
      if (harmonics <= 2.0f) {
        for (int i = 0; i < kFrameSize; ++i) {
          phase += inc;
          block[0][i] = std::sin(phase * 6.283f);
        }
      } else {
        for (int i = 0; i < kFrameSize; ++i) {
          phase += inc;
          // Two pulse trains half a cycle apart: their difference cancels the constant part and
          // the even harmonics. The lowpass at the fundamental then weakens the higher odd ones
          // towards a square wave.
          block[0][i] = dirichlet(harmonics, phase) - dirichlet(harmonics, phase + 0.5f);
        }
        frameScaleInPlace(block[0].data, squareGain);
      }
      lowpass.processInPlace(block[0].data);
      break;
    case 2:
      block[0].fill(2);
      break;
    default:
      generateSample(block);
      break;
  }
  if (waveform >= 0 && waveform <= 2) {
    // Keeps phase, counted in cycles, small so that float precision does not fade over a long run.
    phase -= std::floor(phase);
    block[1].copyFrom(block[0]);
  }

  // 4. Smoothed gains.
  level += (levelTarget - level) * 0.04f;
  if (std::fabs(level) < 1e-6f) level = 0.0f;
  // Covers 4% of the remaining distance per frame, a time constant of about 9 ms at 44100 Hz. The
  // snap to zero lets a fade end instead of shrinking on.
  mix += (mixTarget - mix) * 0.04f;
  if (std::fabs(mix) < 1e-6f) mix = 0.0f;

  // 5. Envelope.
  float g = 1.0f;
  if (triggerMode != 0) {
    const float e = envelope.advance();
    // Maps -1..0 to -96..0 dB: e = -0.25 is -24 dB, a gain of about 0.063.
    g = std::pow(10.0f, e * 96.0f * 0.05f);
    if (g < 1e-4f) {
      g = 0.0f;
      // Only a releasing note ends here; one still at the quiet start of its attack keeps active
      // set.
      if (envelope.releasing()) active = 0;
    }
  }

  // 6. Generated gain, sliding from the previous frame's.
  const float gain = mix * level * g;
  frameGainSlide(block[0].data, previousGain[0], gain);
  frameGainSlide(block[1].data, previousGain[1], gain);
  previousGain[0] = previousGain[1] = gain;

  // 7. Output; the right channel first, as a mono input feeds both and out may be in.
  const float dry = 1.0f - mix;
  if (outChannels > 1) {
    const AlignedBlock16& src = inChannels > 1 ? in[1] : in[0];
    for (int i = 0; i < kFrameSize; ++i) out[1][i] = src[i] * dry + block[1][i];
  }
  for (int i = 0; i < kFrameSize; ++i) out[0][i] = in[0][i] * dry + block[0][i];
}

DspEffect* createSamplePlayerEffect() { return new SamplePlayerEffect; }
