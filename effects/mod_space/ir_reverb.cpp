/*
 * Carries an impulse from raw preset words to the convolver and mixes the result with the dry
 * signal. setRawData checks and copies a block, posts it in pendingBlock_ and wakes the worker,
 * whose buildImpulse decodes it, cuts and fades a copy, and hands that to the convolver. A Length
 * change takes the same route without a new block, starting again from the stored full-length
 * impulse. process shares only atomics, smoothed gains and the convolver with those paths, and
 * takes no lock itself.
 */
#include "effects/mod_space/ir_reverb.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "dsp/compressed_audio.h"

void swapWords32(uint32_t* words, int32_t count) noexcept {
  for (int32_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

const DspParamDesc ReverbIrEffect::kParams[] = {
    {kScaleFader, -48, 6, 0, "Level", "dB"},
    {kScaleLinear, 0, 100, 100, "Mix", "%"},
    {kScaleLinear, 10, 100, 100, "Length", "%"},
    {kScaleLinear, 0, 0.5f, 0, "Predelay", "sec"},
};
static_assert(dspRowCountIs(ReverbIrEffect::kParams, ReverbIrEffect::kRowCount));

// The packed words with the sample count from their checked header; decodePending sizes its output
// arrays by that count.
struct ReverbIrEffect::RawBlock {
  std::vector<uint32_t> words;
  int32_t samples = 0;
};

// The worker is the last member declared, so its thread starts when everything buildImpulse
// touches has been constructed. Keep it last.
ReverbIrEffect::ReverbIrEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6, .weightAdd = 0x80000}),
      worker([this] { buildImpulse(); }) {
  predelayLeft.feedback = predelayRight.feedback = 0.0f;
  setSampleRate(44100.0f, 2, 2);
  reset();
}

ReverbIrEffect::~ReverbIrEffect() {
  // The thread must end first, since a build still running would use the convolver and the pending
  // block released below.
  worker.stop();
  convolver.releaseAll();
  delete pendingBlock_.exchange(nullptr);
}

// The exchange takes ownership, so a block posted during the decode stays pending for the next
// build. The stored arrays are replaced only after a successful decode; a failure leaves the
// previous impulse in use.
void ReverbIrEffect::decodePending() {
  std::unique_ptr<RawBlock> block(pendingBlock_.exchange(nullptr, std::memory_order_acq_rel));
  if (!block) return;
  const size_t n = static_cast<size_t>(block->samples);
  std::unique_ptr<float[]> left(new (std::nothrow) float[n]);
  std::unique_ptr<float[]> right(new (std::nothrow) float[n]);
  if (!left || !right) return reject(kOutOfMemory);
  if (!decodeCompressedAudio(left.get(), right.get(), block->words.data(),
                             static_cast<int32_t>(block->words.size())))
    return reject(kMalformed);
  storedLeft_ = std::move(left);  // the old arrays were only ever read by builds
  storedRight_ = std::move(right);
  storedLength_.store(block->samples, std::memory_order_release);
  lastRawData_.store(kAccepted, std::memory_order_release);
}

// Keeps the first m samples and fades the last f of them, from s on, with exponent h. For n =
// 44100 and L = 0.5: m = 22050, s = 5512, f = 16538 and h = 2. At L = 1 nothing is cut, but the
// second half still fades, with h = 0.5. As L is at most 1, s cannot pass m and m cannot pass n,
// so the copies stay in range. If m is 0, so is f, and the division in the loop is not reached.
void ReverbIrEffect::buildImpulse() {
  decodePending();
  const int32_t n = storedLength_.load(std::memory_order_acquire);
  if (n < 1) return;
  const float L = lengthFraction.load(std::memory_order_acquire);
  const int32_t m = static_cast<int32_t>(static_cast<double>(n) * L);
  const int32_t s = static_cast<int32_t>(0.5 * L * L * n);
  const int32_t f = m - s;
  const float h = std::min(3.0f * (1.0f - L) + 0.5f, 2.0f);
  // A cut shorter than a frame is padded with silence to one.
  const int32_t length = std::max<int32_t>(m, kFrameSize);
  std::vector<float> left(static_cast<size_t>(length), 0.0f), right(static_cast<size_t>(length), 0.0f);
  std::copy(storedLeft_.get(), storedLeft_.get() + m, left.begin());
  std::copy(storedRight_.get(), storedRight_.get() + m, right.begin());
  for (int32_t i = 0; i < f; ++i) {
    const float g = std::pow(static_cast<float>(f - i) / static_cast<float>(f), h);
    left[s + i] *= g;
    right[s + i] *= g;
  }
  const float* irs[2] = {left.data(), right.data()};
  // Outright until a frame is heard after a reset (nothing to fade from), else by crossfade.
  convolver.setImpulse(irs, length, kImpulseRate, FrameConvolver::Switch::kImmediateUnlessHeard);
  workingLength_.store(m, std::memory_order_release);
}

void ReverbIrEffect::reject(RawDataResult why) noexcept {
  lastRawData_.store(why, std::memory_order_release);
  // A block for another index is recorded but not counted, as its contents were never examined.
  if (why != kIgnoredIndex) rejected_.fetch_add(1, std::memory_order_acq_rel);
}

void ReverbIrEffect::setRawData(int32_t index, const void* data, int32_t wordCount) {
  if (index != 0) return reject(kIgnoredIndex);
  const auto* words = static_cast<const uint32_t*>(data);
  CompressedAudioHeader header;
  if (!words || !readCompressedAudioHeader(words, wordCount, &header) || header.samples < 1)
    return reject(kMalformed);
  if (header.samples > kMaxImpulseSamples) return reject(kTooLong);
  auto* block = new (std::nothrow) RawBlock;
  if (!block) return reject(kOutOfMemory);
  try {
    block->words.assign(words, words + wordCount);  // the caller's words live only for this call
  } catch (const std::bad_alloc&) {
    delete block;
    return reject(kOutOfMemory);
  }
  block->samples = header.samples;
  delete pendingBlock_.exchange(block, std::memory_order_acq_rel);  // a newer block supersedes it
  lastRawData_.store(kPending, std::memory_order_release);
  worker.request();
}

void ReverbIrEffect::setPredelay() noexcept {
  const double v = std::clamp(static_cast<double>(sampleRate) * predelaySeconds, 0.0, 1e9);
  int32_t n = static_cast<int32_t>(v);
  while (n > kPredelayLine - 1) n /= 2;
  predelayTarget.store(std::max<int32_t>(n, 16), std::memory_order_relaxed);
}

void ReverbIrEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  std::lock_guard<std::mutex> guard(worker.lock());
  // A rate that is not positive keeps the previous one, while the channel counts are taken either
  // way.
  if (fs > 0.0f) sampleRate = fs;
  inputChannels = inChannels;
  outputChannels = outChannels;
  convolver.setSampleRate(sampleRate, outputChannels > 1 ? 2 : 1);
  worker.coverPending();
  // Called directly because the lock is already held: flush() would lock the same non-recursive
  // mutex again.
  buildImpulse();
  setPredelay();
  const int32_t d = predelayTarget.load(std::memory_order_relaxed);
  predelayLeft.setDelay(d);
  predelayRight.setDelay(d);
}

void ReverbIrEffect::reset() {
  convolver.reset();
  predelayLeft.clear();
  predelayRight.clear();
}

float ReverbIrEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    // The bottom of the fader is silence, not -48 dB.
    case kLevel: levelGain.set(p == 0.0f ? 0.0f : std::pow(10.0f, 0.05f * v)); break;
    case kMix: mixGain.set(p); break;
    case kLength:
      // Stored before the request, so the build that answers it reads the new length.
      lengthFraction.store(0.01f * v, std::memory_order_release);
      worker.request();  // builds nothing until an impulse has arrived
      break;
    case kPredelay:
      predelaySeconds = v;
      setPredelay();
      break;
    default: break;
  }
  return p;
}

void ReverbIrEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int32_t d = predelayTarget.load(std::memory_order_relaxed);
  // setParameter only publishes a target; the lines themselves are moved here, between frames.
  if (d != predelayLeft.delay) {
    predelayLeft.setDelay(d);
    predelayRight.setDelay(d);
  }
  const float lv = levelGain.step();
  const float mx = mixGain.step();
  const AlignedBlock16& inRight = in[inputChannels > 1 ? 1 : 0];
  predelayLeft.readTap(wetIn[0], in[0]);
  predelayRight.readTap(wetIn[1], inRight);
  frameAccumulate(wetIn[0].data, denormalNoise.data);  // the convolver's rate filters stay normal
  frameAccumulate(wetIn[1].data, denormalNoise.data);
  convolver.process(out, wetIn);
  // Until an impulse of this effect is in place the convolver passes its input through:
  // the wet path is silent then, not a copy of the dry one.
  const float k = convolver.state() < 0 ? 0.0f : 0.08f * mx * lv;
  // Linear crossfade under one level: at Mix 25 % and 0 dB the settled gains are k = 0.02 and kd =
  // 0.75.
  const float kd = (1.0f - mx) * lv;
  for (int i = 0; i < kFrameSize; ++i) out[0][i] = out[0][i] * k + in[0][i] * kd;
  if (outputChannels > 1)
    for (int i = 0; i < kFrameSize; ++i) out[1][i] = out[1][i] * k + inRight[i] * kd;
}

DspEffect* createIrReverbEffect() { return dspCreateOrNull<ReverbIrEffect>(); }
