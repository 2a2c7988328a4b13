// The plate's tank runs its two halves side by side on plain pointers; this reference
// runs the same network through the delay lines' and filters' own steps, one half after
// the other (its first-order filters, the shelves' factors among them, as the frame scan the
// tank uses), and the two must
// agree to the bit over long runs (every line wraps many times) with parameter, tempo and
// size changes along the way.
#include <gtest/gtest.h>

#include <cstring>

#include "dsp/one_pole_scan.h"
#include "effects/mod_space/plate_reverb.h"

namespace {
// Entries 0 to 6 belong to the left output and 7 to 13 to the right. Both sides use the same
// signs, but the taps that follow the shape gain differ.
constexpr float kSign[14] = {1, 1, -1, 1, -1, -1, -1, 1, 1, -1, 1, -1, -1, -1};
constexpr bool kShaped[14] = {false, false, false, true, false, true, true,
                              false, false, true, true, false, true, false};

// One frame of the plate built from the toolbox steps.
void referenceFrame(PlateReverbEffect& fx, AlignedBlock16* out, const AlignedBlock16* in) {
  fx.firstFrame = false;
  // The fade moves before any audio is computed, so this frame already uses the new value. Falling
  // below zero clamps it to exactly 0, which skips the tank in the same frame, and the rebuild
  // comes one frame later.
  switch (fx.fadeState) {
    case ReverbEffectBase::kFadingOut:
      fx.fade -= fx.fadeStep;
      if (fx.fade < 0.0f) fx.fadeState = ReverbEffectBase::kRebuild, fx.fade = 0.0f;
      break;
    case ReverbEffectBase::kRebuild: fx.idle(); break;
    case ReverbEffectBase::kFadingIn:
      fx.fade += fx.fadeStep;
      if (fx.fade > 1.0f) fx.fade = 1.0f, fx.fadeState = ReverbEffectBase::kIdle;
      break;
    default: break;
  }
  AlignedBlock16 wet[2];
  if (fx.fade > 0.0f) {
    float *a = fx.t1.data, *b = fx.t2.data, *c = fx.t3.data;
    // Stereo input is averaged, so equal channels enter at the same level as mono. The noise is
    // added after the fade, so it keeps its level while the input fades.
    const float k = fx.fade * 0.5f;
    for (int i = 0; i < kFrameSize; ++i)
      b[i] = (fx.inputChannels < 2 ? in[0][i] * fx.fade : (in[0][i] + in[1][i]) * k) + denormalNoise[i];
    fx.predelay.writeFrameCrossfade(a, b);
    onePoleScanFrame(fx.inputHighpass, a);
    // The four diffusers pass the frame back and forth between a and b and end in a, which feeds
    // both halves of the tank.
    fx.diffusers[0].writeFrameMix(b, a);
    fx.diffusers[1].writeFrameMix(a, b);
    fx.diffusers[2].writeFrameMix(b, a);
    fx.diffusers[3].writeFrameMix(a, b);
    for (int i = 0; i < kFrameSize; ++i) b[i] = a[i] + fx.t5[i] * fx.decay;
    fx.map1.processModulated(c, b);
    fx.d1.readTap(b, c);
    onePoleScanFrame(fx.damping1, b);
    fx.ap5.writeFrameMix(c, b);
    fx.d2.readTap(b, c);
    // This must read t4 before the next line replaces it. Each half is fed by the other half's
    // output from the previous frame; with the two lines swapped, the second half would hear the
    // first one a frame early.
    for (int i = 0; i < kFrameSize; ++i) c[i] = a[i] + fx.t4[i] * fx.decay;
    fx.t4.load(b);
    onePoleScanFrame(fx.shelfFactors[0][0], fx.t4.data);
    onePoleScanFrame(fx.shelfFactors[0][1], fx.t4.data);
    fx.map2.processModulated(b, c);
    fx.d3.readTap(c, b);
    onePoleScanFrame(fx.damping2, c);
    fx.ap6.writeFrameMix(b, c);
    fx.d4.readTap(c, b);
    fx.t5.load(c);
    onePoleScanFrame(fx.shelfFactors[1][0], fx.t5.data);
    onePoleScanFrame(fx.shelfFactors[1][1], fx.t5.data);
    // The shape gain steps once per frame and only while the tank runs, unlike the wet and dry
    // gains below, which step even at a fade of 0.
    fx.shapeGain.step();
    const float s = fx.shapeGain.current;
    AlignedBlock16 tap;
    for (int side = 0; side < (fx.outputChannels < 2 ? 1 : 2); ++side) {
      wet[side].clear();
      for (int j = side * 7; j < side * 7 + 7; ++j) {
        // Taps are read only after both halves have written their lines. The sum runs in index
        // order because float addition rounds differently in another order, which would break the
        // bit match.
        fx.tapLine[j]->readFrame(tap, fx.taps[j]);
        for (int i = 0; i < kFrameSize; ++i) wet[side][i] += kSign[j] * (kShaped[j] ? s : 1.0f) * tap[i];
      }
    }
  } else {
    wet[0].clear();
    wet[1].clear();
  }
  fx.wetGain.step();
  fx.dryGain.step();
  const float k = fx.wetGain.current * 0.5f * fx.fade;
  const AlignedBlock16& in1 = fx.inputChannels < 2 ? in[0] : in[1];
  // The right channel is written first: with mono input it still needs in[0], which the left
  // output would overwrite if the buffers were shared.
  if (fx.outputChannels > 1)
    for (int i = 0; i < kFrameSize; ++i) out[1][i] = wet[1][i] * k + in1[i] * fx.dryGain.current;
  for (int i = 0; i < kFrameSize; ++i) out[0][i] = wet[0][i] * k + in[0][i] * fx.dryGain.current;
}
}  // namespace

TEST(PlateReverb, tankMatchesTheToolboxStepsToTheBit) {
  struct Config {
    int mix;
    float fs;
    int in, out;
  } configs[] = {{1, 48000, 2, 2}, {0, 44100, 1, 1}, {1, 96000, 1, 2}, {0, 192000, 2, 2}};
  uint32_t seed = 1;
  // The fixed seed makes every run repeat the same sequence, and it carries on from one
  // configuration to the next.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (const Config& c : configs) {
    PlateReverbEffect fast(c.mix), reference(c.mix);
    fast.setSampleRate(c.fs, c.in, c.out);
    reference.setSampleRate(c.fs, c.in, c.out);
    AlignedBlock16 in[2], a[2], b[2];
    long differing = 0;
    for (int f = 0; f < 12000; ++f) {
      // Frames 5, 1002, 1999 and so on up to 11969 change a row, 13 times per configuration. The
      // value is drawn once and given to both instances, since a second draw would set them apart.
      if (f % 997 == 5) {
        const int row = static_cast<int>((next() >> 8) % PlateReverbEffect::kRows);
        const float v = static_cast<float>((next() >> 4) & 1023) / 1023.0f;
        fast.setParameterNormalised(row, v, 0);
        reference.setParameterNormalised(row, v, 0);
        if (f % 3000 == 5) fast.setTempo(60.0f + f % 100), reference.setTempo(60.0f + f % 100);
      }
      // Noise between -0.5 and 0.5 runs for 6000 frames; after that come bursts of 20 frames with
      // 480 silent ones between them, so decaying tails are compared too.
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kFrameSize; ++i)
          in[ch][i] = (f < 6000 || f % 500 < 20) ? (static_cast<float>(next() >> 8) / 8388608.0f - 1.0f) * 0.5f : 0.0f;
      fast.process(a, in, 0);
      referenceFrame(reference, b, in);
      // Comparing bytes also tells -0 from +0, which a float comparison would not. Only the
      // configured outputs count, because a mono run leaves the second block unwritten.
      for (int ch = 0; ch < c.out; ++ch) differing += std::memcmp(a[ch].data, b[ch].data, sizeof(float) * kFrameSize) != 0;
    }
    EXPECT_EQ(differing, 0) << c.fs << " Hz, " << c.in << " in, " << c.out << " out";
  }
}
