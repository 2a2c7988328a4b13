#pragma once
// Checks every effect of the folder must pass, one creator at a time: parameter index
// guards and no allocation on the audio path.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "dsp/effect.h"
#include "effects/mod_space/tests/mod_render.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace modtest {

using Creator = std::function<DspEffect*()>;

// Out-of-table indices and non-finite values answer 0 and leave the sound unchanged.
inline void expectIndexGuards(const std::string& label, const Creator& create) {
  const auto noise = testsupport::noise(300 * kFrameSize, 0.7f, 5);
  std::unique_ptr<DspEffect> probe(create()), reference(create());
  DspEffectInfo info;
  probe->getInfo(&info);
  for (int index : {info.paramCount, info.paramCount + 1, 10000, -1}) {
    EXPECT_EQ(probe->setParameter(index, 50.0f, 0), 0.0f) << label << " index " << index;
    EXPECT_EQ(probe->setParameterNormalised(index, 0.7f, 0), 0.0f) << label << " index " << index;
  }
  EXPECT_EQ(probe->setParameter(0, std::nanf(""), 0), 0.0f) << label;
  for (DspEffect* fx : {probe.get(), reference.get()}) {
    fx->setSampleRate(48000.0f, 2, 2);
    fx->reset();
  }
  EXPECT_EQ(render(*probe, {noise, noise}, 2), render(*reference, {noise, noise}, 2)) << label;
}

// Processing with parameter, tempo and song-position changes in between.
inline void expectNoAllocation(const std::string& label, const Creator& create) {
  std::unique_ptr<DspEffect> fx(create());
  fx->setSampleRate(48000.0f, 2, 2);
  fx->reset();
  DspEffectInfo info;
  fx->getInfo(&info);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  testsupport::AllocationScope scope;
  for (int f = 0; f < 200; ++f) {
    fx->setParameterNormalised(f % info.paramCount, (f % 7) / 6.0f, 0);
    fx->setTempo(100.0f + f);
    fx->setSongPosition(f * 0.1);
    fx->process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u) << label;
}

}  // namespace modtest
