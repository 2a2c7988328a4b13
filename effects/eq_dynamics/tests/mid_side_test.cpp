#include "effects/eq_dynamics/mid_side.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/eq_dynamics/compressor.h"
#include "effects/eq_dynamics/cut_filter.h"
#include "effects/eq_dynamics/limiter.h"
#include "effects/eq_dynamics/parametric_eq.h"
#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/signals.h"

namespace {

// The inner one-channel effects of every mid-side form are mono from construction on: a
// frame processed before the first rate arrives gives exactly what it gives after
// setSampleRate(44100) with the form's construction channel count (stereo for the
// dynamics forms, mono for the equaliser forms). Stereo inners wrote two frames into
// each one-frame slot, through a frame pointer read past the slot.
TEST(MidSideForms, MonoInnersBeforeTheRate) {
  const struct {
    int code;
    int channels;
  } cases[] = {{kTypeCompressorMs, 2}, {kTypeLimiterMs, 2}, {kTypeParametricEqMs, 1}, {kTypeLowHighPassMs, 1}};
  for (const auto& c : cases) {
    const int code = c.code;
    std::unique_ptr<DspEffect> fresh(dspCreateEffect(code)), rated(dspCreateEffect(code));
    rated->setSampleRate(44100.0f, c.channels, c.channels);
    for (auto* fx : {fresh.get(), rated.get()}) {
      fx->setParameterNormalised(0, 0.2f, 0);
      fx->setParameterNormalised(1, 0.9f, 0);
    }
    const auto l = testsupport::noise(4800, 2.0f, 11), r = testsupport::noise(4800, 0.5f, 12);
    std::vector<float> fl, fr, rl, rr;
    dyntest::run(*fresh, l, fl, &r, &fr);
    dyntest::run(*rated, l, rl, &r, &rr);
    for (size_t i = 0; i < l.size(); ++i) {
      ASSERT_EQ(fl[i], rl[i]) << code << " left " << i;
      if (c.channels == 2) {
        ASSERT_EQ(fr[i], rr[i]) << code << " right " << i;
      }
    }
  }
}

}  // namespace
