#include "engine/channel_mixer.h"

#include <cmath>
#include <cstring>

ChannelMixer::ChannelMixer() {
  for (auto& g : gain)
    for (auto& ch : g) {
      ch = SmoothedGain(1.0f);
      ch.current = 0.5f;  // the mix fades in from half gain
    }
  outputChannels = 1;
  updateGains();
  configure(44100.0f, 1, 1, 1, 2);
  clear();
}

void ChannelMixer::configure(float rate, int inChannels, int aux1Channels, int aux2Channels, int outChannels) {
  sampleRate = rate;
  sourceChannels[0] = inChannels;
  sourceChannels[1] = aux1Channels;
  sourceChannels[2] = aux2Channels;
  outputChannels = outChannels;
  // A source that turns stereo reads a right history written while it was mono: none
  // counts as silent until it has written a whole history again.
  for (auto& n : silentRun_) n = 0;
}

void ChannelMixer::clear() {
  std::memset(history_, 0, sizeof(history_));
  for (auto& w : writeIndex_) w = 0;
  for (auto& n : silentRun_) n = kHistory;
}

void ChannelMixer::setGainDb(int s, float dB) {
  if (!validSource(s)) return;
  unitGain[s] = std::pow(10.0f, dB / 20.0f);
  updateGains();
}

void ChannelMixer::setPan(int s, float p) {
  if (!validSource(s)) return;
  pan[s] = p;
  updateGains();
}

void ChannelMixer::setPhase(int s, float value) {
  if (!validSource(s)) return;
  phase[s] = value >= 0.5f ? -1.0f : 1.0f;
  updateGains();
}

void ChannelMixer::setMute(int s, int muted) {
  if (!validSource(s)) return;
  on[s] = muted ? 0.0f : 1.0f;
  updateGains();
}

void ChannelMixer::updateGains() {
  for (int s = 0; s < kSources; ++s) {
    const float k = on[s] * unitGain[s] * phase[s];
    if (outputChannels < 2) {
      gain[s][0].set(k);
      gain[s][1].set(k);
    } else {
      const float* row = panLawRow(pan[s]);
      gain[s][0].set(row[0] * k);
      gain[s][1].set(row[1] * k);
    }
  }
}

void ChannelMixer::process(AlignedBlock16* dst, const AlignedBlock16* in, const AlignedBlock16* aux1,
                           const AlignedBlock16* aux2) {
  // Each source first passes its delay line; then the three delayed frames are summed in
  // one pass, in source order from silence, straight into the output.
  const AlignedBlock16* src[kSources] = {in, aux1, aux2};
  const float* readL[kSources];
  const float* readR[kSources];
  float gl[kSources], gr[kSources];
  float fromL[kSources], fromR[kSources];
  // A source whose delay line holds only silence adds nothing to the sum (a silent term
  // cannot change it: the running sum, started from +0, is never -0).
  bool sounds[kSources] = {true, true, true};
  bool gliding = false;
  for (int c = 0; c < kSources; ++c) {
    fromL[c] = gain[c][0].current;
    fromR[c] = gain[c][1].current;
    gl[c] = gain[c][0].step();
    gr[c] = gain[c][1].step();
    if (!src[c]) {
      if (silentRun_[c] >= kHistory) {
        sounds[c] = false;
        writeIndex_[c] = (writeIndex_[c] + kFrameSize) & (kHistory - 1);
        continue;
      }
      src[c] = silence_;
      silentRun_[c] += kFrameSize;
    } else {
      silentRun_[c] = 0;
    }
    gliding = gliding || !(fromL[c] == gl[c]) || !(fromR[c] == gr[c]);
    int d = delay[c];
    if (d < 0) d = 0;
    if (d > kMaxDelay) d = kMaxDelay;
    int w = writeIndex_[c];
    int r = (w - d) & (kHistory - 1);
    float* hl = history_[c][0];
    float* hr = history_[c][1];
    const AlignedBlock16* s = src[c];
    const bool stereo = sourceChannels[c] >= 2;
    if ((w & (kFrameSize - 1)) == 0 && r <= kHistory - kFrameSize) {
      // No wrap inside this frame (the write index moves in whole frames).
      std::memcpy(hl + w, s[0].data, sizeof(float) * kFrameSize);
      if (stereo) std::memcpy(hr + w, s[1].data, sizeof(float) * kFrameSize);
      // Undelayed, the frame just written is the source itself.
      readL[c] = d == 0 ? s[0].data : hl + r;
      readR[c] = stereo ? (d == 0 ? s[1].data : hr + r) : readL[c];
      writeIndex_[c] = (w + kFrameSize) & (kHistory - 1);
      continue;
    }
    // Sample by sample: each write lands before the read of the same sample.
    float* dl = delayed_[c][0].data;
    float* dr = delayed_[c][1].data;
    for (int i = 0; i < kFrameSize; ++i) {
      hl[w] = s[0][i];
      if (stereo) hr[w] = s[1][i];
      dl[i] = hl[r];
      dr[i] = stereo ? hr[r] : hl[r];
      w = (w + 1) & (kHistory - 1);
      r = (r + 1) & (kHistory - 1);
    }
    readL[c] = dl;
    readR[c] = dr;
    writeIndex_[c] = w;
  }
  float* ol = dst[0].data;
  float* orr = outputChannels >= 2 ? dst[1].data : nullptr;
  if (gliding) {
    // Sample i takes the gain (i + 1) / 16 of the way from the last frame's to this one's.
    float stepL[kSources], stepR[kSources];
    for (int c = 0; c < kSources; ++c) {
      stepL[c] = (gl[c] - fromL[c]) * (1.0f / kFrameSize);
      stepR[c] = (gr[c] - fromR[c]) * (1.0f / kFrameSize);
    }
    for (int i = 0; i < kFrameSize; ++i) {  // both sides read before either is written
      const float left = static_cast<float>(kFrameSize - 1 - i);  // steps still to go
      float l = 0.0f, r = 0.0f;
      for (int c = 0; c < kSources; ++c) {
        if (!sounds[c]) continue;
        l += (gl[c] - stepL[c] * left) * readL[c][i];
        r += (gr[c] - stepR[c] * left) * readR[c][i];
      }
      ol[i] = l;
      if (orr) orr[i] = r;
    }
    return;
  }
#if defined(__SSE2__)
  const __m128 gl0 = _mm_set1_ps(gl[0]), gl1 = _mm_set1_ps(gl[1]), gl2 = _mm_set1_ps(gl[2]);
  const __m128 gr0 = _mm_set1_ps(gr[0]), gr1 = _mm_set1_ps(gr[1]), gr2 = _mm_set1_ps(gr[2]);
  #pragma GCC unroll 4
  for (int q = 0; q < kFrameSize; q += 4) {
    // Both sides read before either is written: the output may be a source.
    __m128 l = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(gl0, _mm_loadu_ps(readL[0] + q)));
    __m128 r = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(gr0, _mm_loadu_ps(readR[0] + q)));
    if (sounds[1]) {
      l = _mm_add_ps(l, _mm_mul_ps(gl1, _mm_loadu_ps(readL[1] + q)));
      r = _mm_add_ps(r, _mm_mul_ps(gr1, _mm_loadu_ps(readR[1] + q)));
    }
    if (sounds[2]) {
      l = _mm_add_ps(l, _mm_mul_ps(gl2, _mm_loadu_ps(readL[2] + q)));
      r = _mm_add_ps(r, _mm_mul_ps(gr2, _mm_loadu_ps(readR[2] + q)));
    }
    _mm_storeu_ps(ol + q, l);
    if (orr) _mm_storeu_ps(orr + q, r);
  }
#else
  for (int i = 0; i < kFrameSize; ++i) {  // both sides read before either is written
    float l = 0.0f, r = 0.0f;
    for (int c = 0; c < kSources; ++c) {
      if (!sounds[c]) continue;
      l += gl[c] * readL[c][i];
      r += gr[c] * readR[c][i];
    }
    ol[i] = l;
    if (orr) orr[i] = r;
  }
#endif
}
