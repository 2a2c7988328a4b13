// DspEngine's audio processing: host blocks through the frame FIFOs, and each 16-sample
// frame through the tuner, the input gate, the chains with their faders, sends and
// meters, and the side-chain and sample-picker feeds. The rest of the engine object
// (parameters, structure, read-outs) is in dsp_engine.cpp.
#include "engine/dsp_engine.h"

#include <cmath>
#include <cstring>

namespace {
constexpr float kSendFloor = 1e-5f;  // sends and the Aux 1 → Aux 2 path skip their work below this

// The peaks of a left and a right frame in one pass, as framePeak gives them (the lane
// maxima start at 0 and pass a NaN over, so they hold none, and the order of the final
// maxima does not matter).
#if defined(__SSE2__)
inline __m128 absLanes(__m128 x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }

inline void holdLanePeaks(HeldPeak& left, HeldPeak& right, __m128 ma, __m128 mb) {
  // Lanes a0 b0 a1 b1 against a2 b2 a3 b3, then the halves: a, b in lanes 0, 1.
  __m128 m = _mm_max_ps(_mm_unpacklo_ps(ma, mb), _mm_unpackhi_ps(ma, mb));
  m = _mm_max_ps(m, _mm_movehl_ps(m, m));
  left.hold(_mm_cvtss_f32(m));
  right.hold(_mm_cvtss_f32(_mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1))));
}
#endif

void holdPeaks(HeldPeak& left, HeldPeak& right, const AlignedBlock16& a, const AlignedBlock16& b) {
#if defined(__SSE2__)
  __m128 ma = _mm_setzero_ps(), mb = _mm_setzero_ps();
  #pragma GCC unroll 4
  for (int i = 0; i < kFrameSize; i += 4) {
    ma = _mm_max_ps(absLanes(_mm_loadu_ps(a.data + i)), ma);
    mb = _mm_max_ps(absLanes(_mm_loadu_ps(b.data + i)), mb);
  }
  holdLanePeaks(left, right, ma, mb);
#else
  left.update(a);
  right.update(b);
#endif
}

// a = fromA × g (and b = fromB × g; without b the right peak is a's), holding the peaks
// of the sources or of the results. A source may be its destination.
template <bool OfSource>
void scaleHoldingPeaks(HeldPeak& left, HeldPeak& right, float g, AlignedBlock16& a, const AlignedBlock16& fromA,
                       AlignedBlock16* b, const AlignedBlock16* fromB) {
#if defined(__SSE2__)
  const __m128 k = _mm_set1_ps(g);
  __m128 ma = _mm_setzero_ps(), mb = _mm_setzero_ps();
  #pragma GCC unroll 4
  for (int i = 0; i < kFrameSize; i += 4) {
    const __m128 x = _mm_loadu_ps(fromA.data + i);
    const __m128 y = _mm_mul_ps(x, k);
    _mm_storeu_ps(a.data + i, y);
    ma = _mm_max_ps(absLanes(OfSource ? x : y), ma);
  }
  if (b) {
    #pragma GCC unroll 4
    for (int i = 0; i < kFrameSize; i += 4) {
      const __m128 x = _mm_loadu_ps(fromB->data + i);
      const __m128 y = _mm_mul_ps(x, k);
      _mm_storeu_ps(b->data + i, y);
      mb = _mm_max_ps(absLanes(OfSource ? x : y), mb);
    }
  } else {
    mb = ma;
  }
  holdLanePeaks(left, right, ma, mb);
#else
  if (OfSource) {
    left.update(fromA);
    right.update(b ? *fromB : fromA);
  }
  frameScale(a.data, fromA.data, g);
  if (b) frameScale(b->data, fromB->data, g);
  if (!OfSource) {
    left.update(a);
    right.update(b ? *b : a);
  }
#endif
}

// o = r × g, then a = o × ga and b = o × gb, in one pass.
void fadeAndSend(AlignedBlock16& o, const AlignedBlock16& r, float g, AlignedBlock16& a, float ga, AlignedBlock16& b,
                 float gb) {
#if defined(__SSE2__)
  const __m128 k = _mm_set1_ps(g), ka = _mm_set1_ps(ga), kb = _mm_set1_ps(gb);
  #pragma GCC unroll 4
  for (int i = 0; i < kFrameSize; i += 4) {
    const __m128 y = _mm_mul_ps(_mm_loadu_ps(r.data + i), k);
    _mm_storeu_ps(o.data + i, y);
    _mm_storeu_ps(a.data + i, _mm_mul_ps(y, ka));
    _mm_storeu_ps(b.data + i, _mm_mul_ps(y, kb));
  }
#else
  frameScale(o.data, r.data, g);
  frameScale(a.data, o.data, ga);
  frameScale(b.data, o.data, gb);
#endif
}
}  // namespace

void DspEngine::processInChainFrame(AlignedBlock16* out, AlignedBlock16* in) {
  chains_[kRowIn].process(out, in, 0, nullptr);
  if (chainWidth(kRowIn) < outChannels_) out[1].copyFrom(out[0]);
}

void DspEngine::runFrame(int inChainOnly, int sideCount, bool lastOfBlock) {
  if (atStart_) {
    // Nothing has played yet: the gains set since the reset are where the engine starts
    // (the channel mixer keeps its fade-in, which glides sample by sample).
    for (auto& g : gains_) g.current = g.target;
    atStart_ = false;
  }
  if (glideCount_ > 0) advanceGlides();
  // Every picker keeps the block's last frame (process set the other frames' capture).
  if (lastOfBlock)
    for (auto& c : chains_) c.setPickerCapture(DspChain::kEveryPicker);
  AlignedBlock16* in = &io_[kIoInputs];
  if (inChainOnly) {
    // The In chain always runs outChannels wide; a mono input feeds both sides.
    work_[0].copyFrom(in[0]);
    work_[1].copyFrom(inChannels_ > 1 ? in[1] : in[0]);
    processInChainFrame(io_, work_);
  } else {
    processFrame(io_, in, sideCount);
  }
}

void DspEngine::processFrame(AlignedBlock16* o, AlignedBlock16* i, int sideCount) {
  AlignedBlock16* s = i + inChannels_;
  AlignedBlock16* w = work_;

  // 1. LFO modulation of slot parameters; the value cache keeps the unmodulated value.
  for (int k = 0; k < (lfosOn_ ? kLfoCount : 0); ++k) {
    const LfoTarget& t = lfoTarget_[k];
    if (t.row < 0 || !(lfoDepth_[k] > 0.0f) || !validTarget(t)) continue;
    DspEffect* fx = chains_[t.row].effectAt(t.column);
    float v = lfo_[k].tick() * 0.5f * lfoDepth_[k] + fx->valueCache[t.parameterIndex];
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    const int32_t powerBefore = fx->power;
    fx->setParameterNormalised(t.parameterIndex, v, 0);
    chains_[t.row].followPower(fx, powerBefore);
  }

  // 3. Tuner.
  if (trackingOn_) {
    const float v = tracker_.process(&i[0]);
    const float held = trackedNote_.load(std::memory_order_relaxed);
    if (v < 0.0f)
      trackedNote_.store(-1.0f, std::memory_order_relaxed);
    else if (held == -1.0f)
      trackedNote_.store(v, std::memory_order_relaxed);
    else
      trackedNote_.store((1.0f - trackingCoeff_) * held + trackingCoeff_ * v, std::memory_order_relaxed);
  }

  // 2, 4. Input peaks and level.
  const bool inputStereo = inChannels_ > 1;
  scaleHoldingPeaks<true>(peaks_[0], peaks_[1], gains_[G0].step(), w[0], i[0], inputStereo ? &w[1] : nullptr,
                          inputStereo ? &i[1] : nullptr);
  if (!inputStereo) w[1].copyFrom(w[0]);

  // 5. Gate.
  if (gateOn_) {
    frameMaxAbs(w[2].data, w[0].data, w[1].data);
    gate_.process(&gateGain_, &w[2]);
    if (gateGain_[0] < 1e-5f) {
      w[0].clear();
      w[1].clear();
    } else {
      w[0] *= gateGain_;
      w[1] *= gateGain_;
    }
  }

  // 6. In chain with its two send taps.
  // The chains leave their results where they lie; the stage after each writes its own
  // frames from there. A send tapped after the fader takes nothing from the chain (its
  // frames are written from O below).
  const bool after1 = sendPosition[0] >= kSendAfterFader, after2 = sendPosition[1] >= kSendAfterFader;
  const AlignedBlock16* r = chains_[kRowIn].processInPlace(o, after1 ? nullptr : &w[2], after2 ? nullptr : &w[4],
                                                           &w[0], sideCount, s, sendPosition[0], sendPosition[1]);
  const bool inStereo = chainWidth(kRowIn) > 1;

  // 7, 8, 9. In fader; post-fader taps take O itself; then the send amounts (no work
  // below 1e-5).
  const float g2 = gains_[G2].step();
  const float g4 = gains_[G4].step(), g5 = gains_[G5].step();
  const bool send1On = std::fabs(g4) > kSendFloor, send2On = std::fabs(g5) > kSendFloor;
  // An Aux chain whose slots only pass their input on, fed by no send, gives silence: its
  // frames, level and peaks are skipped and the mixer takes it as silence.
  const bool aux1Silent = !send1On && chains_[kRowAux1].passesSilence();
  const float g6 = gains_[G6].step();
  const bool send3On = std::fabs(g6) > kSendFloor;
  const bool aux2Silent = !send2On && (aux1Silent || !send3On) && chains_[kRowAux2].passesSilence();
  if (after1 && after2 && send1On && send2On) {
    // Both sends after the fader: the fader and the two send amounts in one pass.
    for (int c = 0; c < (inStereo ? 2 : 1); ++c) fadeAndSend(o[c], r[c], g2, w[2 + c], g4, w[4 + c], g5);
  } else {
    frameScale(o[0].data, r[0].data, g2);
    if (inStereo) frameScale(o[1].data, r[1].data, g2);
    auto send = [&](bool on, float g, AlignedBlock16* dst, bool postFader, bool unread) {
      const AlignedBlock16* src = postFader ? o : dst;
      if (on) {
        frameScale(dst[0].data, src[0].data, g);
        if (inStereo) frameScale(dst[1].data, src[1].data, g);
      } else if (!unread) {
        dst[0].clear();
        dst[1].clear();
      }
    };
    send(send1On, g4, &w[2], after1, aux1Silent);
    send(send2On, g5, &w[4], after2, aux2Silent);
  }

  const AlignedBlock16* aux1Out = nullptr;  // silent until its chain runs
  const AlignedBlock16* aux2Out = nullptr;
  if (!aux1Silent) {
    // 10. Aux 1 chain with its tap to Aux 2.
    // Aux 1 taps Aux 2 inside its chain (W6), or after its level (W0 itself, below).
    const bool aux1TapAfter = sendPosition[2] >= kSendAfterFader;
    r = chains_[kRowAux1].processInPlace(&w[0], aux1TapAfter ? nullptr : &w[6], nullptr, &w[2], sideCount, s,
                                         sendPosition[2], kSendAfterFader);
    const bool aux1Stereo = chainWidth(kRowAux1) > 1;

    // 11, 13. Aux 1 level and peaks.
    scaleHoldingPeaks<false>(peaks_[2], peaks_[3], gains_[G3].step(), w[0], r[0], aux1Stereo ? &w[1] : nullptr,
                             aux1Stereo ? &r[1] : nullptr);
    aux1Out = &w[0];

    // 12, 14. Aux 1 → Aux 2, tapped after the Aux 1 level (W0/W1 itself) or inside the chain.
    const AlignedBlock16* tap = aux1TapAfter ? &w[0] : &w[6];
    if (send3On && !aux2Silent) {
      frameAccumulateScaled(w[4].data, tap[0].data, g6);
      if (aux1Stereo) frameAccumulateScaled(w[5].data, tap[1].data, g6);
    }
  } else {
    gains_[G3].step();
    // A silent Aux 1 still adds its silence to a running Aux 2, for the same frames.
    if (send3On && !aux2Silent) {
      frameAccumulateScaled(w[4].data, silence_[0].data, g6);
      if (chainWidth(kRowAux1) > 1) frameAccumulateScaled(w[5].data, silence_[1].data, g6);
    }
  }

  if (!aux2Silent) {
    // 15, 16. Aux 2 chain and its peaks.
    r = chains_[kRowAux2].processInPlace(&w[2], nullptr, nullptr, &w[4], sideCount, s, -1, -1);
    holdPeaks(peaks_[4], peaks_[5], r[0], chainWidth(kRowAux2) > 1 ? r[1] : r[0]);
    aux2Out = r;
  }

  // 17, 18. The three channels into the master input (In read straight from O; the mixer
  // reads every source before it writes).
  mixer_.process(&w[4], o, aux1Out, aux2Out);

  // 19. Master mono fold.
  if (masterMono_ && chainWidth(kRowOut) > 1) w[5].copyFrom(w[4]);

  // 20. Out chain.
  r = chains_[kRowOut].processInPlace(o, nullptr, nullptr, &w[4], sideCount, s, -1, -1);

  // 21, 22. Output level and peaks.
  const float g1 = gains_[G1].step();
  const int outWidth = chainWidth(kRowOut);
  if (outChannels_ > 1 && outWidth > 1) {
    scaleHoldingPeaks<false>(peaks_[6], peaks_[7], g1, o[0], r[0], &o[1], &r[1]);
  } else {
    scaleHoldingPeaks<false>(peaks_[6], peaks_[7], g1, o[0], r[0], nullptr, nullptr);
    if (outWidth < outChannels_)
      o[1].copyFrom(o[0]);
    else
      o[1] *= g1;
  }
}

void DspEngine::loadInputs(const float* const* src, const float* const* side, int offset) {
  for (int j = 0; j < inChannels_; ++j) {
    AlignedBlock16& f = io_[kIoInputs + j];
    if (src[j]) {
      frameAdd(f.data, src[j] + offset, denormalNoise.data);
    } else {
      f.clear();
      f += denormalNoise;
    }
  }
  silentInputs_ &= ~((1u << inChannels_) - 1u);
  // A missing side-chain input is silence; nothing writes these frames but this and the
  // main inputs above, so one clear lasts until either writes the frame again.
  for (int k = 0; k < 2; ++k) {
    const int at = inChannels_ + k;
    AlignedBlock16& f = io_[kIoInputs + at];
    if (side[k]) {
      f.load(side[k] + offset);
      silentInputs_ &= ~(1u << at);
    } else if (!(silentInputs_ & (1u << at))) {
      f.clear();
      silentInputs_ |= 1u << at;
    }
  }
}

void DspEngine::capturePickerFrame(DspEffect* picker, float* left, float* right, int pickerChannels) {
  picker->getDisplayData(0, 0, left);
  if (pickerChannels > 1) picker->getDisplayData(0, 1, right);
}

void DspEngine::processPiece(float* const* out, const float* const* src, const float* const* side, int count,
                             int inChainOnly, int sideCount, DspEffect* pk, int pickerChannels, bool lastPiece) {
  const bool picker = pk && pickerChannels >= 0;
  if (pendingOut_ == 0 && (count & 15) == 0 && blockAligned_) {
    for (int at = 0; at < count; at += kFrameSize) {
      loadInputs(src, side, at);
      runFrame(inChainOnly, sideCount, lastPiece && at + kFrameSize >= count);
      for (int ch = 0; ch < outChannels_; ++ch)
        if (out[ch]) std::memcpy(out[ch] + at, io_[ch].data, sizeof(float) * kFrameSize);
      if (picker) capturePickerFrame(pk, pickerCapture_[0] + at, pickerCapture_[1] + at, pickerChannels);
    }
    return;
  }

  blockAligned_ = 0;
  // 1. Every input (missing ones as silence) appends to its FIFO, so all four stay aligned.
  for (int k = 0; k < 4; ++k) {
    const float* p = k < 2 ? (k < inChannels_ ? src[k] : nullptr) : side[k - 2];
    float* f = fifo(k) + fifoFill_;
    if (p)
      std::memcpy(f, p, sizeof(float) * count);
    else
      std::memset(f, 0, sizeof(float) * count);
  }
  fifoFill_ += count;

  // 2. Samples still pending from the last frame (no more than the block asks for).
  int e = pendingOut_;
  if (e > 0) {
    const int n = e < count ? e : count;
    for (int ch = 0; ch < outChannels_; ++ch)
      if (out[ch]) std::memcpy(out[ch], io_[ch].data + (kFrameSize - e), sizeof(float) * n);
    if (picker) {
      std::memcpy(pickerCapture_[0], pickerFrames_[0].data + (kFrameSize - e), sizeof(float) * n);
      if (pickerChannels > 1)
        std::memcpy(pickerCapture_[1], pickerFrames_[1].data + (kFrameSize - e), sizeof(float) * n);
    }
  }

  // 3. New frames from the FIFOs.
  int p = 0;
  while (e < count) {
    const float* fsrc[2] = {fifo(0) + p, inChannels_ > 1 ? fifo(1) + p : nullptr};
    const float* fside[2] = {fifo(2) + p, fifo(3) + p};
    loadInputs(fsrc, fside, 0);
    runFrame(inChainOnly, sideCount, lastPiece && e + kFrameSize >= count);
    const int n = count - e < kFrameSize ? count - e : kFrameSize;
    for (int ch = 0; ch < outChannels_; ++ch)
      if (out[ch]) std::memcpy(out[ch] + e, io_[ch].data, sizeof(float) * n);
    if (picker) {
      capturePickerFrame(pk, pickerFrames_[0].data, pickerFrames_[1].data, pickerChannels);
      std::memcpy(pickerCapture_[0] + e, pickerFrames_[0].data, sizeof(float) * n);
      if (pickerChannels > 1) std::memcpy(pickerCapture_[1] + e, pickerFrames_[1].data, sizeof(float) * n);
    }
    e += kFrameSize;
    p += kFrameSize;
  }

  // 4. Keep what the frames did not take.
  pendingOut_ = e - count;
  fifoFill_ -= p;
  for (int k = 0; k < 4; ++k) std::memmove(fifo(k), fifo(k) + p, sizeof(float) * fifoFill_);
}

void DspEngine::process(float** out, float** in, int count, int inChainOnly, float** side, int sideCount) {
  if (count <= 0 || !out) return;
  lastBlockFrames_ = count / 16;
  if (sideCount < 0) sideCount = 0;
  if (sideCount > 2) sideCount = 2;  // the engine holds two side-chain inputs
  if (!side) sideCount = 0;

  DspEffect* pk = effectAt(pickerRow_, pickerColumn_);
  const int pickerChannels = pk ? static_cast<int>(pk->getValue(0)) : -1;
  // The sample pickers' kept frames are read between blocks (the display, under the
  // owner's lock) and, for the capture picker, after every frame: only the block's last
  // frame (runFrame) need be kept by every picker.
  for (int r = 0; r < kRows; ++r)
    chains_[r].setPickerCapture(r == pickerRow_ && pickerColumn_ >= 0 ? pickerColumn_ : DspChain::kNoPicker);

  // Sources by input mode, within the channels the host gave.
  const float* src[2] = {nullptr, nullptr};
  const int hostIn = hostInChannels_;
  for (int ch = 0; ch < inChannels_; ++ch) {
    if (!in || hostIn == 0) break;
    int k = ch;
    if (inputMode_ == 1) k = 0;
    if (inputMode_ == 2) k = inChannels_ - 1;
    if (k >= hostIn) k = hostIn - 1;
    src[ch] = in[k];
  }
  const float* sd[2] = {sideCount >= 1 ? side[0] : nullptr, sideCount >= 2 ? side[1] : nullptr};

  // Outputs beyond the engine's two are silent.
  for (int ch = 2; ch < hostOutChannels_; ++ch)
    if (out[ch]) std::memset(out[ch], 0, sizeof(float) * count);
  float* dst[2] = {hostOutChannels_ > 0 ? out[0] : nullptr, hostOutChannels_ > 1 ? out[1] : nullptr};

  // Blocks longer than the capture buffers run in pieces (multiples of 16 keep the
  // direct path direct).
  int done = 0;
  while (done < count) {
    const int n = count - done > kCaptureSize ? kCaptureSize : count - done;
    float* po[2] = {dst[0] ? dst[0] + done : nullptr, dst[1] ? dst[1] + done : nullptr};
    const float* pi[2] = {src[0] ? src[0] + done : nullptr, src[1] ? src[1] + done : nullptr};
    const float* ps[2] = {sd[0] ? sd[0] + done : nullptr, sd[1] ? sd[1] + done : nullptr};
    processPiece(po, pi, ps, n, inChainOnly, sideCount, pk, pickerChannels, done + n >= count);
    done += n;
  }
}
