// The reverbs' frame steps run four lanes wide everywhere and eight lanes wide where the
// processor has AVX2; both forms must render the same output to the bit over long runs
// (every line wraps many times) with parameter, tempo and size changes, at several rates
// and channel counts, in both wet/dry modes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "dsp/cpu_features.h"
#include "effects/mod_space/hall_reverb.h"
#include "effects/mod_space/inverse_reverb.h"
#include "effects/mod_space/plate_reverb.h"
#include "effects/mod_space/reverb_blocks.h"
#include "effects/mod_space/room_reverb.h"

namespace {

struct Reverb {
  const char* name;
  ReverbEffectBase* (*make)(int mix);
  // Upper bound for the randomly chosen row, so that each parameter change hits a valid one.
  int rows;
};
// Gives each reverb type a plain function of the same signature for the table. The caller takes
// ownership of the result.
template <class Fx>
ReverbEffectBase* make(int mix) {
  return new Fx(mix);
}
const Reverb kReverbs[] = {{"hall", make<HallReverbEffect>, HallReverbEffect::kRows},
                           {"room", make<RoomReverbEffect>, RoomReverbEffect::kRows},
                           {"plate", make<PlateReverbEffect>, PlateReverbEffect::kRows},
                           {"inverse", make<InverseReverbEffect>, InverseReverbEffect::kRows}};

}  // namespace

TEST(ReverbLanes, eightLanesRenderAsFourLanesToTheBit) {
  if (!cpu::hasAvx2Fma()) GTEST_SKIP() << "no AVX2 on this processor";
  struct Config {
    int mix;
    float fs;
    int in, out;
  } configs[] = {{1, 48000, 2, 2}, {0, 44100, 1, 1}, {1, 96000, 1, 2}, {0, 192000, 2, 2}, {1, 22050, 2, 1}};
  for (const Reverb& r : kReverbs) {
    for (const Config& c : configs) {
      // This one is built outside the baseline scope below and so picks the eight-lane form.
      std::unique_ptr<ReverbEffectBase> four, eight(r.make(c.mix));
      {
        // The lane width is chosen in the constructor and kept in wideLanes, so the override need
        // only live while this object is built. The two asserts below confirm that the pair really
        // differs; otherwise the comparison would prove nothing.
        const cpu::ForceBaseline baseline;
        four.reset(r.make(c.mix));
      }
      ASSERT_FALSE(four->wideLanes) << r.name;
      ASSERT_TRUE(eight->wideLanes) << r.name;
      for (ReverbEffectBase* fx : {four.get(), eight.get()}) fx->setSampleRate(c.fs, c.in, c.out);
      uint32_t seed = 7;
      // A fixed seed makes each configuration repeatable. The low bits of such a generator repeat
      // after short periods, so its users shift them away.
      auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
      AlignedBlock16 in[2], a[2], b[2];
      long differing = 0;
      for (int f = 0; f < 12000; ++f) {
        if (f % 997 == 5) {
          const int row = static_cast<int>((next() >> 8) % static_cast<uint32_t>(r.rows));
          const float v = static_cast<float>((next() >> 4) & 1023) / 1023.0f;
          // The row and value are drawn once and given to both effects; a draw per effect would
          // set them apart.
          for (ReverbEffectBase* fx : {four.get(), eight.get()}) fx->setParameterNormalised(row, v, 0);
          if (f % 3000 == 5)
            for (ReverbEffectBase* fx : {four.get(), eight.get()}) fx->setTempo(60.0f + f % 100);
        }
        // Noise runs for 6000 frames, then only 20 frames in every 500 carry signal, so decaying
        // tails are compared too. The upper 24 bits divided by 2^23, less 1 and halved, lie from
        // -0.5 to just under 0.5.
        for (int ch = 0; ch < 2; ++ch)
          for (int i = 0; i < kFrameSize; ++i)
            in[ch][i] = (f < 6000 || f % 500 < 20) ? (static_cast<float>(next() >> 8) / 8388608.0f - 1.0f) * 0.5f : 0.0f;
        four->process(a, in, 0);
        eight->process(b, in, 0);
        // Comparing bytes is stricter than comparing floats, as 0.0 and -0.0 count as different.
        // Only the configured outputs are compared.
        for (int ch = 0; ch < c.out; ++ch) differing += std::memcmp(a[ch].data, b[ch].data, sizeof(float) * kFrameSize) != 0;
      }
      EXPECT_EQ(differing, 0) << r.name << ", " << c.fs << " Hz, " << c.in << " in, " << c.out << " out, mix mode "
                              << c.mix;
    }
  }
}
