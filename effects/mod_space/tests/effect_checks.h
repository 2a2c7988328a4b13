#pragma once
// Checks every effect of the folder must pass, one creator at a time: registration by
// type code, parameter index guards and no allocation on the audio path.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "dsp/effect.h"
#include "effects/mod_space/tests/mod_render.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace modtest {

using Creator = std::function<DspEffect*()>;

// A class the factory builds by type code, with what its descriptor must say.
struct Registered {
  int code;
  int rows;
  int group;
  const char* names;  // the rows' names, '|' separated
};

inline std::string joinedNames(const DspEffectInfo& info) {
  std::string s;
  for (int r = 0; r < info.paramCount; ++r) s += (r ? "|" : "") + std::string(info.params[r].name);
  return s;
}

// The factory builds the class for the code and its info matches the registered row.
inline void expectRegisteredInfo(const Registered& r, int stereoCapable) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(r.code));
  ASSERT_TRUE(fx) << r.code;
  DspEffectInfo info;
  info.weight = 0x4000;
  EXPECT_EQ(fx->getInfo(&info), 1);
  EXPECT_EQ(info.paramCount, r.rows) << r.code;
  EXPECT_EQ(info.group, r.group) << r.code;
  EXPECT_EQ(info.stereoCapable, stereoCapable) << r.code;
  EXPECT_EQ(info.latency, 0) << r.code;
  EXPECT_EQ(info.weight, 0x4000) << r.code << ": the flags word stays as the caller preset it";
  EXPECT_EQ(joinedNames(info), r.names) << r.code;
  EXPECT_EQ(dspParamTable(r.code), info.params) << r.code;
  EXPECT_EQ(dspParamCount(r.code), r.rows) << r.code;
}

// Out-of-table indices answer 0 and leave the sound unchanged; a NaN counts as the row's
// minimum, in answer and in sound.
inline void expectIndexGuards(const std::string& label, const Creator& create) {
  const auto noise = testsupport::noise(300 * kFrameSize, 0.7f, 5);
  std::unique_ptr<DspEffect> probe(create()), reference(create());
  DspEffectInfo info;
  probe->getInfo(&info);
  for (int index : {info.paramCount, info.paramCount + 1, 10000, -1}) {
    EXPECT_EQ(probe->setParameter(index, 50.0f, 0), 0.0f) << label << " index " << index;
    EXPECT_EQ(probe->setParameterNormalised(index, 0.7f, 0), 0.0f) << label << " index " << index;
  }
  EXPECT_EQ(probe->setParameter(0, std::nanf(""), 0), reference->setParameter(0, info.params[0].min, 0)) << label;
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
