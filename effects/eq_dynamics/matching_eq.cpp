/*
 * Averages the magnitude spectra of two captured passages, turns their ratio into an FIR and
 * filters the audio with it. Parameter, rate and profile changes end in redesign, which runs
 * designCorrection, then designImpulse, and hands the result to FirCrossfade. That class keeps two
 * convolvers, one in use and one free to rebuild, linked to the audio path by a packed atomic
 * request. Capture sums travel the other way: process publishes them after a hop through
 * CaptureHandover, and stopCapture takes the latest. The atomic capture state decides whether
 * process filters or passes its input through, and a generation number ties sums to their capture.
 */
#include "effects/eq_dynamics/matching_eq.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"
#include "dsp/effect_params.h"
#include "dsp/frame.h"
#include "effects/eq_dynamics/display_curve.h"

namespace {
constexpr int32_t N = MatchingEqEffect::kFftSize;
constexpr int32_t kHalf = N / 2;
constexpr float kConvolverRate = 44100.0f;
constexpr float kMinRatio = 0.01f, kMaxRatio = 100.0f;  // -40 .. +40 dB
// Spectra from raw data are kept finite and above this floor, so no ratio divides by 0.
constexpr float kMagnitudeFloor = 1e-9f;
constexpr float kMagnitudeCeiling = 1e9f;

// NaN needs its own test because std::clamp would hand it straight back; it becomes 1, while
// infinity ends at the ceiling and zero or negative values at the floor.
float saneMagnitude(float m) {
  if (std::isnan(m)) return 1.0f;
  return std::clamp(m, kMagnitudeFloor, kMagnitudeCeiling);
}

// NaN becomes a ratio of 1, which means no correction. The lower bound also keeps the logarithms
// in designImpulse finite.
float clampRatio(float r) {
  if (std::isnan(r)) return 1.0f;
  return std::clamp(r, kMinRatio, kMaxRatio);
}
}  // namespace

// accumulateHop copies a whole accumulator into a snapshot's fixed array, so both sizes must
// agree: 8192 / 2 + 1 = 4097.
static_assert(CaptureSnapshot::kBins == MatchingEqEffect::kBins, "capture snapshot size");

// The fade advances by one step per frame, not per sample. A length of one frame or less gives
// step 1, so the switch is complete after a single frame.
void FirCrossfade::configure(int taps, float crossfadeFrames) {
  taps_ = taps;
  step_ = crossfadeFrames > 1.0f ? 1.0f / crossfadeFrames : 1.0f;
  for (PairConvolver& c : conv_) c.configure(kFrameSize, taps);
}

// Builds into the pair the audio path does not report as its own, then publishes the request with
// release order so that the impulse is complete before it is seen. The sequence number makes two
// loads with the same pair and flag differ: with pair 0 in use, a first immediate load stores 1 <<
// 2 | 1 << 1 | 1 = 7, and a second one before the next frame stores 11.
void FirCrossfade::load(const float* impulse, bool immediate) {
  const int32_t pair = 1 - listening_.load(std::memory_order_acquire);
  conv_[pair].setImpulse(impulse);
  const uint32_t seq = (request_.load(std::memory_order_relaxed) >> 2) + 1;
  request_.store(seq << 2 | static_cast<uint32_t>(pair) << 1 | (immediate ? 1u : 0u), std::memory_order_release);
}

void FirCrossfade::process(AlignedBlock16* out, const AlignedBlock16* in, int channels) {
  if (resetRequest_.exchange(0, std::memory_order_acq_rel))
    for (PairConvolver& c : conv_) c.reset();
  const uint32_t r = request_.load(std::memory_order_acquire);
  if (r != seenRequest_) {
    seenRequest_ = r;
    const int32_t pair = static_cast<int32_t>(r >> 1 & 1u);
    // The first impulse has nothing to fade from, so it is taken at once whatever its flag says.
    const bool now = (r & 1u) || !loaded_;
    if (loaded_ && pair == current_) {
      // Built into the pair in use (the audio path moved on while it was built): its
      // stages have taken the new impulse themselves.
    } else if (fading_) {
      // Built into the pair fading in: the fade goes on toward the newer impulse.
      if (now) current_ = pair, fading_ = false;
    } else {
      // The idle pair still holds input from its last use; without this reset that old audio would
      // sound in the new filter's tail.
      conv_[pair].reset();
      if (now) {
        current_ = pair;
        loaded_ = true;
      } else {
        fading_ = true;
        position_ = 0.0f;
      }
    }
    // During a fade this still names the old pair, so a further load goes into the one fading in
    // and never into the one fading out.
    listening_.store(current_, std::memory_order_release);
  }
  channels = channels > 1 ? 2 : 1;
  // Until a first impulse has arrived the input is passed on unchanged.
  if (!loaded_) {
    for (int ch = 0; ch < channels; ++ch) out[ch].copyFrom(in[ch]);
    return;
  }
  // Mono runs the pair with a silent second channel.
  alignas(16) static const float kSilence[kFrameSize] = {};
  const float* in1 = channels > 1 ? in[1].data : kSilence;
  float* out1 = channels > 1 ? out[1].data : scratch_.data;
  if (!fading_) {
    conv_[current_].process(out[0].data, out1, in[0].data, in1);
    return;
  }
  const int32_t next = 1 - current_;
  const float pos = position_;
  alignas(16) float fadeIn[2][kFrameSize];
  // The incoming pair runs first and into a local buffer: if out and in are the same blocks, the
  // outgoing pair overwrites the input on the next line.
  conv_[next].process(fadeIn[0], fadeIn[1], in[0].data, in1);
  conv_[current_].process(out[0].data, out1, in[0].data, in1);
  // The weight is constant within a frame. The first frame of a fade has weight 0 and so still
  // sounds purely of the old impulse.
  for (int ch = 0; ch < channels; ++ch)
    for (int i = 0; i < kFrameSize; ++i) out[ch][i] = out[ch][i] * (1.0f - pos) + fadeIn[ch][i] * pos;
  position_ = pos + step_;
  if (position_ >= 1.0f) {
    current_ = next;
    fading_ = false;
    listening_.store(current_, std::memory_order_release);
  }
}

// Swaps the filled slot, marked fresh, for the one in the middle; the mask strips the mark from
// the index received. From the initial state back 0, middle 2, front 1, a publish leaves middle 4
// (slot 0, fresh) and back 2. The three indices stay distinct, so writer and reader never hold the
// same slot.
void CaptureHandover::publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & 3u; }

// Swaps only when the middle slot is fresh; otherwise the reader would trade its latest snapshot
// for an older one. The returned reference is valid until the next call that swaps.
const CaptureSnapshot& CaptureHandover::latest() {
  if (middle_.load(std::memory_order_acquire) & kFresh) front_ = middle_.exchange(front_, std::memory_order_acq_rel) & 3u;
  return slots_[front_];
}

const DspParamDesc MatchingEqEffect::kParams[] = {
    {kScaleChoice, 0, 1, 0, "Start/Stop Reference", nullptr},
    {kScaleChoice, 0, 1, 0, "Start/Stop Target", nullptr},
    {kScaleLinear, 0, 100, 100, "Amount", "%"},
    {kScaleLinear, 0, 100, 50, "Smooth", "%"},
    {kScaleChoice, 0, 1, 1, "Mode", nullptr},
};
static_assert(dspRowCountIs(MatchingEqEffect::kParams, MatchingEqEffect::kRowCount));

// Both spectra start at 1, so the ratio is flat until a capture or a profile supplies something
// else.
MatchingEqEffect::MatchingEqEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}),
      work(N, 0.0f),
      accumulator(kBins, 0.0f),
      spectrumWork(N, 0.0f),
      reference(kBins, 1.0f),
      target(kBins, 1.0f),
      correction(kBins, 1.0f),
      window(N, 0.0f),
      impulse(N, 0.0f) {
  history[0].assign(N, 0.0f);
  history[1].assign(N, 0.0f);
  // A raised cosine mirrored about the middle: 1 at kHalf - 1 and kHalf, 0.5 a quarter of N away,
  // nearly 0 at both ends. It serves the capture frames and also tapers the finished FIR.
  for (int j = 0; j < kHalf; ++j) {
    const float w = (1.0f + std::cos(static_cast<float>(j) * 3.1415f / static_cast<float>(kHalf))) * 0.5f;
    window[kHalf + j] = w;
    window[kHalf - 1 - j] = w;
  }
  // The convolver runs at 44100 Hz whatever the stream's rate; all its buffers now.
  convolver.configure(designMode == 1 ? kHalf : N, kConvolverRate * kCrossfadeSeconds / kFrameSize);
}

// The audio path clears its histories and positions at its next frame; a running capture
// is dropped at once.
void MatchingEqEffect::reset() {
  resetRequest.store(1, std::memory_order_release);
  capture.store(kIdle, std::memory_order_release);
  convolver.requestReset();
  // Stays set until the next process call, so designs loaded before the audio resumes replace the
  // old filter without a crossfade.
  immediate.store(true, std::memory_order_relaxed);
}

// The design depends on the stream rate because the correction bins are spaced by it, hence the
// redesign. A rate that is not positive leaves the former one in force.
void MatchingEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  if (fs > 0.0f) sampleRate = fs;
  channels = inChannels;
  redesign();
}

float MatchingEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    // The row index doubles as the capture selector: 0 is the reference, 1 the target.
    case kStartStopReference:
    case kStartStopTarget:
      if (p.value >= 0.5f)
        startCapture(index);
      else
        stopCapture(index);
      break;
    case kAmount:
      // The normalised 0 to 1 value is used directly as the exponent of the ratio in
      // designCorrection.
      amount = p.normalised;
      redesign();
      break;
    case kSmooth:
      smooth = p.normalised;
      redesign();
      break;
    default:
      break;
  }
  return p.normalised;
}

// The audio path starts new sums when it sees a new generation.
void MatchingEqEffect::startCapture(int32_t which) {
  // The exchange succeeds only from idle, so a start during a running capture or during a stop is
  // ignored. The generation is raised before the new state becomes visible, so the first hop of
  // this capture already clears the old sums.
  int32_t idle = kIdle;
  if (!capture.compare_exchange_strong(idle, kBusy, std::memory_order_acq_rel)) return;
  captureGeneration.fetch_add(1, std::memory_order_acq_rel);
  // The convolver stands still while a capture runs; the reset keeps audio from before the capture
  // out of the first filtered frames after it.
  convolver.requestReset();
  capture.store(which == 0 ? kReference : kTarget, std::memory_order_release);
}

// Takes the sums the audio path published last (a hop still in flight is not waited for).
void MatchingEqEffect::stopCapture(int32_t which) {
  int32_t running = capture.load(std::memory_order_acquire);
  // Claims the running capture by moving it to busy. A failed exchange reloads the state, which is
  // then tested again, so only one caller can finish a capture.
  do {
    if (running == kIdle || running == kBusy) return;
  } while (!capture.compare_exchange_weak(running, kBusy, std::memory_order_acq_rel));
  const CaptureSnapshot& s = handover->latest();
  // A capture stopped before its first hop finds an older generation, or no sums at all, and
  // leaves the stored spectrum as it was.
  if (s.generation == captureGeneration.load(std::memory_order_acquire) && s.count > 0) {
    std::vector<float>& spectrum = which == 0 ? reference : target;
    // The count rises once per channel and hop, so 10 stereo hops give 20 and the result is the
    // mean over both channels.
    const float scale = 1.0f / static_cast<float>(s.count);
    for (int k = 0; k < kBins; ++k) spectrum[k] = saneMagnitude(s.sums[k] * scale);
    (which == 0 ? referenceRate : targetRate) = sampleRate;
    redesign();
  }
  // Idle comes last, after the new filter has been handed over; until then process passes the
  // input through and a new start is refused.
  capture.store(kIdle, std::memory_order_release);
}

void MatchingEqEffect::setRawData(int32_t, const void* words, int32_t wordCount) {
  // A block shorter than the profile, or without usable capture rates, is ignored.
  if (!words || wordCount < kProfileSize) return;
  const float* d = static_cast<const float*>(words);
  const float refRate = d[0], tgtRate = d[1];
  if (!(std::isfinite(refRate) && refRate > 0.0f && std::isfinite(tgtRate) && tgtRate > 0.0f)) return;
  referenceRate = refRate;
  targetRate = tgtRate;
  for (int k = 0; k < kBins; ++k) {
    // With 4097 bins the reference fills words 2 to 4098 and the target words 4099 to 8195, the
    // layout getDisplayData writes for index 3.
    reference[k] = saneMagnitude(d[2 + k]);
    target[k] = saneMagnitude(d[2 + kBins + k]);
  }
  redesign();
}

float MatchingEqEffect::interpolate(const float* spectrum, float position) {
  if (!(position >= 0.0f)) position = 0.0f;  // also NaN
  // The limit of 4094 keeps the read of i + 1 inside the spectrum. Positions above it, as when the
  // stream rate exceeds the capture rate, all give the value of bin 4094.
  position = std::min(position, static_cast<float>(kHalf - 2));
  const int i = static_cast<int>(position);
  const float u = position - static_cast<float>(i);
  return spectrum[i] + (spectrum[i + 1] - spectrum[i]) * u;
}

void MatchingEqEffect::designCorrection() {
  // DC and Nyquist are limited like every other bin.
  correction[0] = clampRatio(target[0] / reference[0]);
  correction[kHalf] = clampRatio(target[kHalf] / reference[kHalf]);
  for (int k = 1; k < kHalf; ++k) {
    // Bins are matched by frequency, not by number: at a 48000 Hz stream and a 44100 Hz capture,
    // bin 1000 is 5859.4 Hz and reads the captured spectrum at position 1088.4.
    const float f = static_cast<float>(k) * sampleRate / static_cast<float>(N);
    const float r = interpolate(reference.data(), static_cast<float>(N) * f / referenceRate);
    const float t = interpolate(target.data(), static_cast<float>(N) * f / targetRate);
    // The exponent scales the correction in dB: a ratio of 4 at amount 0.5 becomes 2, and amount 0
    // gives 1 throughout.
    correction[k] = std::pow(clampRatio(t / r), amount);
  }
  if (smooth > 0.0f) {
    // A one-pole average runs up and then down the bins, so the shift of the first pass is undone
    // by the second. The coefficient is 0.695 at smooth 0.25 and 0.99 at 1; the two end bins take
    // no part.
    const float c = 0.59f * std::sqrt(smooth) + 0.4f;
    for (int k = 2; k < kHalf; ++k) correction[k] = c * correction[k - 1] + (1.0f - c) * correction[k];
    for (int k = kHalf - 2; k >= 1; --k) correction[k] = c * correction[k + 1] + (1.0f - c) * correction[k];
  }
}

// Needs a current correction and room for N values in h. The spectrum is packed as DC, Nyquist,
// then real and imaginary pairs from bin 1.
int32_t MatchingEqEffect::designImpulse(float* h) {
  float* x = spectrumWork.data();
  int32_t taps;
  if (designMode == 1) {
    // Minimum phase from the folded real cepstrum of the log magnitude.
    x[0] = std::log(correction[0]);
    x[1] = std::log(correction[kHalf]);
    for (int k = 1; k < kHalf; ++k) {
      x[2 * k] = std::log(correction[k]);
      x[2 * k + 1] = 0.0f;
    }
    fft.inverse(x);
    x[kHalf] = 0.0f;
    // The cepstrum of a real log magnitude is even; negating its upper half makes it odd apart
    // from x[0]. The forward transform then holds the phase in its imaginary parts, and its real
    // part is one constant for all bins.
    for (int n = kHalf + 1; n < N; ++n) x[n] = -x[n];
    fft.forward(x);
    double sum = 0.0;
    for (int k = 1; k < kHalf; ++k) {
      const float m = std::exp(x[2 * k]);
      sum += m;
      const float phase = x[2 * k + 1];
      const float a = correction[k] * m;
      x[2 * k] = a * std::cos(phase);
      x[2 * k + 1] = a * std::sin(phase);
    }
    // The factor m is the same in each bin up to rounding, so dividing by its mean cancels it and
    // leaves the magnitudes of the correction.
    const float norm = sum > 0.0 ? static_cast<float>(kHalf / sum) : 0.0f;
    for (int k = 2; k < N; ++k) x[k] *= norm;
    x[0] = x[1] = 0.0f;
    fft.inverse(x);
    taps = kHalf;
  } else {
    // Linear phase: the real correction spectrum, centred.
    x[0] = x[1] = 0.0f;
    for (int k = 1; k < kHalf; ++k) {
      x[2 * k] = correction[k];
      x[2 * k + 1] = 0.0f;
    }
    fft.inverse(x);
    // The inverse of a real spectrum peaks at sample 0 and wraps round the end; swapping the
    // halves moves the peak to kHalf, which delays the signal by 4096 samples.
    for (int n = 0; n < kHalf; ++n) std::swap(x[n], x[n + kHalf]);
    taps = N;
  }
  OnePole smoothing;
  smoothing.sampleRate = kConvolverRate;
  smoothing.setLowpass(100000.0f);
  for (int n = 0; n < taps; n += kFrameSize) smoothing.process(h + n, x + n);
  // A minimum-phase response begins at its strongest part, so it gets the falling half of the
  // window, from 1 at n = 0 to 0.5 at n = 2048. The linear-phase one gets the whole window.
  for (int n = 0; n < taps; ++n) h[n] *= designMode == 1 ? window[kHalf + n] : window[n];
  return taps;
}

// Reuses the correction, spectrumWork and impulse members without a lock, so calls must not
// overlap.
void MatchingEqEffect::redesign() {
  designCorrection();
  const int32_t taps = designImpulse(impulse.data());
  // A design longer than the convolver (the linear-phase one) is cut to its length; a
  // shorter one is padded with zeros.
  std::fill(impulse.begin() + std::min(taps, convolver.taps()), impulse.end(), 0.0f);
  convolver.load(impulse.data(), immediate.load(std::memory_order_relaxed));
}

void MatchingEqEffect::accumulateHop(int32_t count) {
  const uint32_t generation = captureGeneration.load(std::memory_order_acquire);
  // The audio path owns the sums and clears them itself here, so the starting thread never has to
  // touch them.
  if (generation != accumulatorGeneration) {
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    frameCount = 0;
    accumulatorGeneration = generation;
  }
  for (int ch = 0; ch < count; ++ch) {
    // Oldest sample first: the history wraps at the write position.
    for (int n = 0; n < N; ++n) work[n] = history[ch][(writePosition + n) & (N - 1)] * window[n];
    captureFft.forward(work.data());
    accumulator[0] += std::fabs(work[0]);
    accumulator[kHalf] += std::fabs(work[1]);
    for (int k = 1; k < kHalf; ++k)
      accumulator[k] += std::sqrt(work[2 * k] * work[2 * k] + work[2 * k + 1] * work[2 * k + 1]);
    ++frameCount;
  }
  // Each snapshot carries the full running sums, so the reader loses nothing by skipping earlier
  // ones.
  CaptureSnapshot& s = handover->writeSlot();
  s.generation = generation;
  s.count = frameCount;
  std::copy(accumulator.begin(), accumulator.end(), s.sums);
  handover->publish();
}

void MatchingEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  immediate.store(false, std::memory_order_relaxed);
  if (resetRequest.exchange(0, std::memory_order_acq_rel)) {
    std::fill(history[0].begin(), history[0].end(), 0.0f);
    std::fill(history[1].begin(), history[1].end(), 0.0f);
    writePosition = 0;
    hopCounter = 0;
  }
  const int32_t count = channels >= 2 ? 2 : 1;
  // The histories are filled in idle state too, so the first hop of a capture already sees a full
  // window, part of which may predate the start.
  for (int ch = 0; ch < count; ++ch)
    std::copy(in[ch].data, in[ch].data + kFrameSize, history[ch].begin() + writePosition);
  writePosition = (writePosition + kFrameSize) & (N - 1);
  hopCounter = (hopCounter + kFrameSize) & (kHop - 1);
  const int32_t state = capture.load(std::memory_order_acquire);
  if (state == kIdle) {
    convolver.process(out, in, count);
    return;
  }
  // With a hop of 2048 and a window of 8192, successive windows overlap by three quarters. Busy
  // adds no sums but still bypasses the filter.
  if (hopCounter == 0 && (state == kReference || state == kTarget)) accumulateHop(count);
  for (int ch = 0; ch < count; ++ch) out[ch].copyFrom(in[ch]);
}

// Index 3 writes 8196 floats; 0 to 2 write pairs of frequency and dB for reference, target and
// correction. The point count is obtained from data before the loop overwrites it.
void MatchingEqEffect::getDisplayData(int32_t, int32_t index, float* data) {
  if (!data || index < 0) return;
  if (index == 3) {
    data[0] = referenceRate;
    data[1] = targetRate;
    std::copy(reference.begin(), reference.end(), data + 2);
    std::copy(target.begin(), target.end(), data + 2 + kBins);
    return;
  }
  if (index > 3) return;
  const int32_t n = displayPointCount(data);
  const float* spectrum = index == 0 ? reference.data() : (index == 1 ? target.data() : correction.data());
  const float rate = index == 0 ? referenceRate : (index == 1 ? targetRate : sampleRate);
  for (int32_t i = 0; i < n; ++i) {
    const float f = displayFrequency(i, n);
    const float m = interpolate(spectrum, static_cast<float>(N) * f / rate);
    data[2 * i] = f;
    // The floor keeps the logarithm finite; a zero would show as -180 dB.
    data[2 * i + 1] = 20.0f * std::log10(std::max(m, kMagnitudeFloor));
  }
}

DspEffect* createMatchingEqEffect() { return new MatchingEqEffect(); }
