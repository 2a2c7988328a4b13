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
}

void ChannelMixer::clear() {
  std::memset(history_, 0, sizeof(history_));
  for (auto& w : writeIndex_) w = 0;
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
  mixLeft_.clear();
  mixRight_.clear();
  const AlignedBlock16* src[kSources] = {in, aux1, aux2};
  for (int c = 0; c < kSources; ++c) {
    const float gl = gain[c][0].step();
    const float gr = gain[c][1].step();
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
      const float* __restrict rl = hl + r;
      const float* __restrict rr = stereo ? hr + r : rl;
      float* __restrict ml = mixLeft_.data;
      float* __restrict mr = mixRight_.data;
      for (int i = 0; i < kFrameSize; ++i) {
        ml[i] += gl * rl[i];
        mr[i] += gr * rr[i];
      }
      writeIndex_[c] = (w + kFrameSize) & (kHistory - 1);
      continue;
    }
    if (stereo) {
      for (int i = 0; i < kFrameSize; ++i) {
        hl[w] = s[0][i];
        hr[w] = s[1][i];
        mixLeft_[i] += gl * hl[r];
        mixRight_[i] += gr * hr[r];
        w = (w + 1) & (kHistory - 1);
        r = (r + 1) & (kHistory - 1);
      }
    } else {
      for (int i = 0; i < kFrameSize; ++i) {
        hl[w] = s[0][i];
        mixLeft_[i] += gl * hl[r];
        mixRight_[i] += gr * hl[r];
        w = (w + 1) & (kHistory - 1);
        r = (r + 1) & (kHistory - 1);
      }
    }
    writeIndex_[c] = w;
  }
  dst[0].copyFrom(mixLeft_);
  if (outputChannels >= 2) dst[1].copyFrom(mixRight_);
}
