#include "shell/velmor_plug.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "shell/engine_holder.h"

// VelmorPlug's audio road: the host's block through the input gain, the engine (framed,
// crossfading a new one in), the pass-through lane, the latency delay and the fades.

namespace {

constexpr double kPi = 3.14159265358979323846;
// Both fades: a ramp value x in 0..1 gives 120 * (x - 1) dB.
const float kFadeK = static_cast<float>(std::log(10.0) * 120.0 / 20.0);

float blockPeak(const float* x, VstInt32 frames) {
  // Eight independent maxima: the order of a maximum does not change it, and the lanes
  // keep the loop from waiting on one comparison chain.
  float lane[8] = {};
  VstInt32 k = 0;
  for (; k + 8 <= frames; k += 8) {
    for (int j = 0; j < 8; ++j) {
      const float a = std::fabs(x[k + j]);
      lane[j] = a > lane[j] ? a : lane[j];
    }
  }
  float peak = 0.0f;
  for (; k < frames; ++k) peak = std::max(peak, std::fabs(x[k]));
  for (float l : lane) peak = std::max(peak, l);
  return peak;
}

void raise(std::atomic<float>& held, float value) {
  if (value > held.load(std::memory_order_relaxed)) held.store(value, std::memory_order_relaxed);
}

// The largest input magnitude the engine gets (+60 dBFS): a host or a plug-in before us
// that sends NaN, infinity or garbage of that size would otherwise leave it in the state
// of every filter and envelope of the mix, and the track would stay silent or NaN.
constexpr float kSaneInputBound = 1000.0f;

inline float saneSample(float x) {
  if (std::fabs(x) <= kSaneInputBound) return x;
  return std::isfinite(x) ? std::copysign(kSaneInputBound, x) : 0.0f;
}

// out = sane(in) * gain; in and out may be the same buffer.
void scaleInto(float* out, const float* in, VstInt32 frames, float gain) {
  VstInt32 k = 0;
  for (; k + 4 <= frames; k += 4) {
    out[k] = saneSample(in[k]) * gain;
    out[k + 1] = saneSample(in[k + 1]) * gain;
    out[k + 2] = saneSample(in[k + 2]) * gain;
    out[k + 3] = saneSample(in[k + 3]) * gain;
  }
  for (; k < frames; ++k) out[k] = saneSample(in[k]) * gain;
}

void copySane(float* out, const float* in, VstInt32 frames) {
  for (VstInt32 k = 0; k < frames; ++k) out[k] = saneSample(in[k]);
}

// The input gain's glide: a straight line from where it stands to the new gain over a
// host block (at least kInputGlideMin samples), so a control the host moves once per
// block changes the gain piecewise linearly, reaching each value as the next arrives.
constexpr int32_t kInputGlideMin = 256;

// out = sane(in) * gain along the glide; `left` samples of it remain (updated).
void glideInto(float* out, const float* in, VstInt32 frames, float from, float step, int32_t left) {
  for (VstInt32 k = 0; k < frames; ++k) {
    const int32_t done = std::min<int32_t>(k + 1, left);
    out[k] = saneSample(in[k]) * (from + step * static_cast<float>(done));
  }
}

}  // namespace

void VelmorPlug::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
  process(inputs, outputs, frames);
}

void VelmorPlug::process(float** inputs, float** outputs, VstInt32 frames) {
  processCalls.fetch_add(1);
  if (!active.load()) {
    Dkh::clearOutputs(outputs, frames, getNumOutputChannels());
    roadHeard = false;
    return;
  }
  inProcess.store(1);
  processEpoch.fetch_add(1);
  followEngine();
  EngineHolder* holder = playing;
  if (holder && queryTransportEnabled) {
    const VstTimeInfo* info = getTimeInfo(kVstTempoValid | kVstPpqPosValid);
    if (!info) {
      queryTransportEnabled = 0;
    } else {
      const TransportUpdate update = followTransport(*info, lastTempo, lastSongPosition);
      if (update.sendTempo) holder->setTempo(update.tempo);
      if (update.sendPosition) holder->setSongPosition(update.position);
    }
  }
  if (inputs && outputs && frames > 0) processAudio(inputs, outputs, frames);
  processEpoch.fetch_add(1);
  inProcess.store(0);
}

void VelmorPlug::processAudio(float** inputs, float** outputs, VstInt32 frames) {
  const VstInt32 nIn = getNumInputChannels();
  const VstInt32 nOut = getNumOutputChannels();
  if (nOut == 0) {
    roadHeard = false;
    return;
  }
  if (nIn == 0) {
    // Nothing to pass on: stale host buffers would otherwise repeat as a buzz.
    Dkh::clearOutputs(outputs, frames, nOut);
    roadHeard = false;
    return;
  }
  if (!crossfade.active || frames <= kPassPiece) {
    processRoad(inputs, outputs, nIn, nOut, frames);
    return;
  }
  // A crossfade with the pass-through delays the dry input in its own lane, a piece at a time.
  constexpr VstInt32 kMaxChannels = 8;
  float* in[kMaxChannels];
  float* out[kMaxChannels];
  const VstInt32 ins = std::min(nIn, kMaxChannels), outs = std::min(nOut, kMaxChannels);
  for (VstInt32 at = 0; at < frames; at += kPassPiece) {
    const VstInt32 n = std::min<VstInt32>(kPassPiece, frames - at);
    for (VstInt32 c = 0; c < ins; ++c) in[c] = inputs[c] + at;
    for (VstInt32 c = 0; c < outs; ++c) out[c] = outputs[c] + at;
    processRoad(in, out, ins, outs, n);
  }
}

void VelmorPlug::processRoad(float** inputs, float** outputs, VstInt32 nIn, VstInt32 nOut, VstInt32 frames) {
  EngineHolder* holder = playing;
  const bool bypass = bypassed.load();
  const bool engineMode = holder && !bypass && holder->playable();
  // A bypass, or a change between two pass-throughs, has nothing to crossfade.
  if (crossfade.active && (bypass || (!engineMode && !crossfade.fromEngine))) endCrossfade();
  if (engineMode && engineResetPending.exchange(false)) {
    endCrossfade();
    holder->reset();
    frameFifo.clear();
  }
  const bool fading = crossfade.active;
  const bool passIn = fading && !engineMode;              // the pass-through fades in
  const bool passOut = fading && !crossfade.fromEngine;   // the pass-through fades out
  const bool throughEngine = engineMode || (fading && crossfade.fromEngine);
  if (passIn || passOut) {
    // The dry input for the pass-through's lane, before the engine's input overwrites it.
    for (VstInt32 i = 0; i < std::min<VstInt32>(nOut, 2); ++i)
      std::memcpy(passLane[i], inputs[i < nIn ? i : 0], sizeof(float) * static_cast<size_t>(frames));
  }

  const float gain = inputGain.load(std::memory_order_relaxed);
  // From a start the gain stands where it is set; it glides only when it changes.
  if (inputGainJumpPending.exchange(false) || !throughEngine) {
    appliedInputGain = inputGlideTarget = gain;
    inputGlideLeft = 0;
  }
  if (!(gain == inputGlideTarget)) {
    inputGlideTarget = gain;
    inputGlideLeft = std::max<int32_t>(frames, kInputGlideMin);
    inputGlideStep = (gain - appliedInputGain) / static_cast<float>(inputGlideLeft);
  }
  const bool gliding = inputGlideLeft > 0;

  for (VstInt32 i = 0; i < nOut; ++i) {
    VstInt32 source = i;
    if (i >= nIn) {
      if (throughEngine) break;
      source = 0;
    }
    if (gliding) {
      glideInto(outputs[i], inputs[source], frames, appliedInputGain, inputGlideStep, inputGlideLeft);
    } else if (throughEngine && gain != 1.0f) {
      scaleInto(outputs[i], inputs[source], frames, gain);
    } else if (throughEngine) {
      copySane(outputs[i], inputs[source], frames);
    } else if (outputs[i] != inputs[source]) {
      std::memmove(outputs[i], inputs[source], sizeof(float) * static_cast<size_t>(frames));
    }
  }
  if (gliding) {
    const int32_t done = std::min<int32_t>(frames, inputGlideLeft);
    inputGlideLeft -= done;
    appliedInputGain = inputGlideLeft > 0 ? appliedInputGain + inputGlideStep * static_cast<float>(done) : inputGlideTarget;
  }

  if (!bypass) {
    raise(inputPeak[0], blockPeak(outputs[0], frames));
    if (nIn > 1) raise(inputPeak[1], blockPeak(outputs[1], frames));
  } else {
    inputPeak[0].store(0.0f);
    inputPeak[1].store(0.0f);
  }

  if (throughEngine) {
    // After pass-through or a clear request the FIFO starts from silence, so nothing the
    // engine played before comes out again.
    if (frameFifoClearPending.exchange(false) || !frameFifo.inUse) frameFifo.clear();
    frameFifo.inUse = true;
    processEngineFramed(engineMode ? holder : nullptr, outputs, nIn, nOut, frames,
                        fading && crossfade.fromEngine ? crossfade.from : nullptr);
  } else {
    frameFifo.inUse = false;
  }
  if (passIn || passOut) {
    float* lane[2] = {passLane[0], passLane[1]};
    const int32_t latency = passIn ? reportedLatency.load() : crossfade.fromLatency;
    if (latency != 0) passThroughDelay(lane, std::min<VstInt32>(nOut, 2), frames, latency, passIn);
    if (passIn) passLatency = latency;
    mixPassLane(outputs, nOut, frames, passIn);
  } else if (!throughEngine) {
    const int32_t latency = reportedLatency.load();
    // A reset the engine is due stays pending until the engine plays again: resetting
    // an idle engine here could meet a preset being installed on another thread.
    if (latency != 0) passThroughDelay(outputs, nOut, frames, latency);
    passLatency = latency;
  }
  if (fading) {
    crossfade.at += frames;
    if (crossfade.at >= crossfade.preroll + crossfade.length) endCrossfade();
  }
  roadHeard = true;
  roadEngine = engineMode;

  if (fadeIn.active.load()) applyFadeIn(outputs, nOut, frames);
  if (fadeOut.active.load()) applyFadeOut(outputs, nOut, frames);

  if (!bypass) {
    raise(outputPeak[0], blockPeak(outputs[0], frames));
    if (nOut > 1) raise(outputPeak[1], blockPeak(outputs[1], frames));
  } else {
    outputPeak[0].store(0.0f);
    outputPeak[1].store(0.0f);
  }
}

float VelmorPlug::Crossfade::inputGain(int32_t sinceHandOver) const {
  if (sinceHandOver < 0) return 0.0f;
  if (sinceHandOver + 1 >= inputLength) return 1.0f;
  return static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(sinceHandOver + 1) /
                                                 static_cast<double>(inputLength)));
}

float VelmorPlug::Crossfade::gainIn(int32_t sample) const {
  const int32_t j = at + sample - preroll + 1;
  if (j <= 0) return 0.0f;
  if (j >= length) return 1.0f;
  return static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(j) / static_cast<double>(length)));
}

void VelmorPlug::mixPassLane(float** outputs, int32_t channels, VstInt32 frames, bool passIsIncoming) {
  for (int32_t c = 0; c < std::min<int32_t>(channels, 2); ++c) {
    float* out = outputs[c];
    const float* dry = passLane[c];
    for (VstInt32 k = 0; k < frames; ++k) {
      const float g = crossfade.gainIn(k);
      out[k] = passIsIncoming ? (1.0f - g) * out[k] + g * dry[k] : (1.0f - g) * dry[k] + g * out[k];
    }
  }
}

void VelmorPlug::followEngine() {
  EngineHolder* newest = engineHolder.load();
  const uint32_t cuts = engineCuts.load();
  if (cuts != cutsSeen || !roadHeard) {
    // At once: the host replaced the engine outright, or nothing played before.
    endCrossfade();
    if (newest != playing) adoptEngine(newest);
    if (cuts != cutsSeen) {
      cutsSeen = cuts;
      cutsTaken.store(cuts);
    }
    return;
  }
  if (newest == playing || crossfade.active) return;  // a change waits for the crossfade before it
  const bool toEngine = newest && newest->playable() && !bypassed.load();
  if (roadEngine || toEngine) {
    Crossfade& x = crossfade;
    x.active = true;
    x.from = roadEngine ? playing : nullptr;
    x.fromEngine = roadEngine;
    x.fromLatency = passLatency;
    x.at = 0;
    const float rate = newest ? newest->sampleRate() : 0.0f;
    x.length = std::max(1, static_cast<int32_t>(rate * kCrossfadeSeconds));
    x.inputLength = std::max(1, static_cast<int32_t>(rate * kFadeOutSeconds));
    // Published before the playing engine moves on, so it is always held.
    fadingHeld.store(x.from);
    constexpr int32_t F = EngineFrameFifo::kFrame;
    if (roadEngine) {
      // The new engine takes the other lane, its ready samples silent; the waiting input
      // is the same for both.
      frameFifo.lane ^= 1;
      for (auto& channel : frameFifo.ready[frameFifo.lane]) std::fill(std::begin(channel), std::end(channel), 0.0f);
    }
    if (toEngine) {
      x.preroll = newest->startLatency() + (frameFifo.inUse ? F - frameFifo.pending : F);
    } else {
      ringClearPending.store(true);  // the delay starts from silence, as after a clear
      x.preroll = reportedLatency.load();
    }
  }
  adoptEngine(newest);
}

void VelmorPlug::adoptEngine(EngineHolder* next) {
  playing = next;
  playingHeld.store(next);
  // The engine has not heard the transport yet.
  lastTempo = -1.0f;
  lastSongPosition = -99.0;
}

void VelmorPlug::endCrossfade() {
  if (!crossfade.active) return;
  crossfade.active = false;
  crossfade.from = nullptr;
  fadingHeld.store(nullptr);
}

void VelmorPlug::EngineFrameFifo::clear() {
  pending = 0;
  for (auto& l : ready)
    for (auto& channel : l) std::fill(std::begin(channel), std::end(channel), 0.0f);
}

int32_t VelmorPlug::roadLatency(const EngineHolder* holder) {
  return holder ? holder->latency() + EngineFrameFifo::kFrame : 0;
}

void VelmorPlug::processEngineFramed(EngineHolder* holder, float** outputs, VstInt32 nIn, VstInt32 nOut,
                                     VstInt32 frames, EngineHolder* fading) {
  constexpr int32_t F = EngineFrameFifo::kFrame;
  EngineFrameFifo& q = frameFifo;
  const int32_t channels = std::min<int32_t>(nOut, 2);
  // The playing engine runs in its lane, the fading one in the other.
  EngineHolder* const engines[2] = {holder, fading};
  const int lanes[2] = {q.lane, q.lane ^ 1};
  const bool mixing = holder && fading;
  // Each piece: the waiting samples and the new ones go to the engine in whole frames; the
  // output is the ready samples followed by the engine's, and the rest is kept. Waiting
  // plus ready samples stay 16, so the delay stays 16.
  for (VstInt32 at = 0; at < frames;) {
    const int32_t n = std::min<int32_t>(frames - at, EngineFrameFifo::kPiece);
    const int32_t p = q.pending;
    const int32_t whole = (p + n) / F * F;
    const int32_t rest = p + n - whole;
    const int32_t readyCount = F - p;
    // The samples left waiting: the last `rest` of the waiting ones and this piece's.
    float next[2][F];
    for (int32_t c = 0; c < channels; ++c)
      for (int32_t i = 0; i < rest; ++i) {
        const int32_t k = whole + i;
        next[c][i] = k < p ? q.waiting[c][k] : outputs[c][at + k - p];
      }
    // A new engine's input fades in, so it never hears the input start with a step.
    const int32_t sinceHandOver = crossfade.active ? crossfade.at + at - p : 0;
    const bool rampInput = crossfade.active && sinceHandOver < crossfade.inputLength;
    for (int e = 0; e < 2; ++e) {
      if (!engines[e]) continue;
      float* work[2] = {q.work[lanes[e]][0], q.work[lanes[e]][1]};
      for (int32_t c = 0; c < channels; ++c) {
        std::memcpy(work[c], q.waiting[c], sizeof(float) * static_cast<size_t>(p));
        std::memcpy(work[c] + p, outputs[c] + at, sizeof(float) * static_cast<size_t>(n));
        if (e == 0 && rampInput)
          for (int32_t i = 0; i < p + n; ++i) work[c][i] *= crossfade.inputGain(sinceHandOver + i);
      }
      if (whole > 0) engines[e]->process(work, nIn, nOut, whole);
    }
    for (int32_t c = 0; c < channels; ++c) {
      std::memcpy(q.waiting[c], next[c], sizeof(float) * static_cast<size_t>(rest));
      float* out = outputs[c] + at;
      if (mixing) {
        // The crossfade: the fading engine's output falls as the playing one's rises.
        const float* readyOld = q.ready[lanes[1]][c];
        const float* readyNew = q.ready[lanes[0]][c];
        const float* workOld = q.work[lanes[1]][c];
        const float* workNew = q.work[lanes[0]][c];
        for (int32_t k = 0; k < n; ++k) {
          const float a = k < readyCount ? readyOld[k] : workOld[k - readyCount];
          const float b = k < readyCount ? readyNew[k] : workNew[k - readyCount];
          const float g = crossfade.gainIn(at + k);
          out[k] = (1.0f - g) * a + g * b;
        }
      }
      for (int e = 0; e < 2; ++e) {
        if (!engines[e]) continue;
        float* ready = q.ready[lanes[e]][c];
        const float* work = q.work[lanes[e]][c];
        if (n < readyCount) {
          if (!mixing) std::memcpy(out, ready, sizeof(float) * static_cast<size_t>(n));
          std::memmove(ready, ready + n, sizeof(float) * static_cast<size_t>(readyCount - n));
        } else {
          if (!mixing) {
            std::memcpy(out, ready, sizeof(float) * static_cast<size_t>(readyCount));
            std::memcpy(out + readyCount, work, sizeof(float) * static_cast<size_t>(n - readyCount));
          }
          std::memcpy(ready, work + (n - readyCount), sizeof(float) * static_cast<size_t>(F - rest));
        }
      }
    }
    q.pending = rest;
    at += n;
  }
}

void VelmorPlug::passThroughDelay(float** outputs, int32_t channels, VstInt32 frames, int32_t latency,
                                  bool clearable) {
  AudioRingBuffer* ring = ringBuffer.load();
  if (clearable && ringClearPending.exchange(false)) ring->clear();
  if (ring->getCapacity() < 2 * latency || ring->getChannelCount() < channels || ring->getFill() > latency) {
    // Never seen with the ordering of setLatency; silence beats reading out of range.
    ring->clear();
    Dkh::clearOutputs(outputs, frames, channels);
    return;
  }
  const int32_t fill = ring->getFill();
  const int32_t m = std::min(latency, frames);
  ring->write(outputs, channels, frames - m, m);
  if (frames > latency) {
    for (int32_t c = 0; c < channels; ++c)
      std::memmove(outputs[c] + latency, outputs[c], sizeof(float) * static_cast<size_t>(frames - latency));
  }
  const int32_t z = latency - fill;
  const int32_t silent = z > 0 ? std::min(z, frames) : 0;
  if (silent > 0) Dkh::clearOutputs(outputs, silent, channels);
  if (m - silent > 0) {
    ring->read(outputs, channels, silent, m - silent);
  }
}

void VelmorPlug::applyFadeIn(float** outputs, int32_t channels, VstInt32 frames) {
  const float step = fadeIn.step;
  for (int32_t c = 0; c < channels; ++c) {
    float* out = outputs[c];
    float x = static_cast<float>(fadeIn.position) * step;
    for (VstInt32 k = 0; k < frames; ++k) {
      x += step;
      if (x > 1.0f) break;
      out[k] *= std::exp(kFadeK * (x - 1.0f));
    }
  }
  fadeIn.position += frames;
  if (fadeIn.position >= fadeIn.length) fadeIn.active.store(0);
}

void VelmorPlug::applyFadeOut(float** outputs, int32_t channels, VstInt32 frames) {
  FadeOutState& f = fadeOut;
  VstInt32 start = 0;
  if (frames > f.length - f.position) {
    if (f.position == 0) {
      start = frames - f.length;
    } else {
      // The rest of the ramp is squeezed into this block and reaches 0 on its last frame.
      const float v = static_cast<float>(f.position) * f.slope + f.offset;
      f.slope = -v / static_cast<float>(frames);
      f.offset = -static_cast<float>(frames + f.position) * f.slope;
    }
  }
  for (int32_t c = 0; c < channels; ++c) {
    float* out = outputs[c];
    float x = static_cast<float>(f.position) * f.slope + f.offset;
    for (VstInt32 k = start; k < frames; ++k) {
      x += f.slope;
      out[k] *= std::exp(kFadeK * (x - 1.0f));
    }
  }
  f.position += frames - start;
  if (f.position >= f.length) {
    active.store(0);
    f.active.store(0);
  }
}
