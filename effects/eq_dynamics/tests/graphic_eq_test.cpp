// Graphic equaliser circuit models: flat centre, boosts and cuts at the labelled bands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "effects/eq_dynamics/graphic_eq.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

// Numerator and denominator coincide: the response is flat up to float rounding.
TEST(GraphicEq, centredKnobsAreFlat) {
  for (int layout = 0; layout < 3; ++layout) {
    GraphicEqEffect fx(layout);
    fx.setSampleRate(48000.0f, 1, 1);
    for (int b = 0; b < fx.bandCount; ++b) fx.setParameter(b, 0.0f, 0);
    const auto ir = eqtest::impulseResponse(fx, 1, 1 << 15);
    for (double hz = 20; hz < 20000; hz *= 1.5)
      EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, 48000.0), 0.0, 0.001) << "layout " << layout << " " << hz;
  }
}

// Each band, fully up, boosts at its label's frequency and, fully down, cuts there; the
// other bands stay flat. Labels are read from the descriptor rows ("720Hz", "1.6KHz").
TEST(GraphicEq, bandsBoostAndCutAtTheirLabels) {
  for (int layout = 0; layout < 3; ++layout) {
    for (int b = 0; b < (layout == 0 ? 5 : 6); ++b) {
      for (float db : {15.0f, -15.0f}) {
        GraphicEqEffect fx(layout);
        fx.setSampleRate(96000.0f, 1, 1);
        fx.setParameter(b, db, 0);
        DspEffectInfo info;
        fx.getInfo(&info);
        const char* label = info.params[b].name;
        double hz = std::atof(label);
        if (std::strstr(label, "KHz")) hz *= 1000.0;
        const auto ir = eqtest::impulseResponse(fx, 1, 1 << 17);
        const double measured = testsupport::magnitudeDbAt(ir, hz, 96000.0);
        if (db > 0)
          EXPECT_GT(measured, 3.0) << "layout " << layout << " band " << label;
        else
          EXPECT_LT(measured, -3.0) << "layout " << layout << " band " << label;
        // Every other band keeps its centred knob: its section passes all frequencies.
        for (int other = 0; other < fx.bandCount; ++other) {
          if (other == b) continue;
          for (double f = 20; f < 40000; f *= 2)
            EXPECT_NEAR(20 * std::log10(fx.bands[0][other].magnitudeAt(static_cast<float>(f))), 0.0, 0.001)
                << "layout " << layout << " band " << label << " moved band " << other << " at " << f;
        }
      }
    }
  }
}

// The first-order top band is a shelf: fully up it lifts the top octave, fully down it cuts.
TEST(GraphicEq, topBandIsFirstOrderShelf) {
  for (int layout : {1, 2}) {
    GraphicEqEffect up(layout), down(layout);
    up.setSampleRate(48000.0f, 1, 1);
    down.setSampleRate(48000.0f, 1, 1);
    up.setParameter(6, 15.0f, 0);
    down.setParameter(6, -15.0f, 0);
    EXPECT_EQ(up.bands[0][6].b2, 0.0f);
    const auto a = eqtest::impulseResponse(up, 1, 1 << 14);
    const auto c = eqtest::impulseResponse(down, 1, 1 << 14);
    EXPECT_GT(testsupport::magnitudeDbAt(a, 20000.0, 48000.0), 3.0);
    EXPECT_LT(testsupport::magnitudeDbAt(c, 20000.0, 48000.0), -3.0);
    EXPECT_NEAR(testsupport::magnitudeDbAt(a, 20.0, 48000.0), 0.0, 0.1);
  }
}

TEST(GraphicEq, reportsLayoutTable) {
  GraphicEqEffect five(0), seven(2);
  DspEffectInfo a, b;
  five.getInfo(&a);
  seven.getInfo(&b);
  EXPECT_EQ(a.paramCount, 6);
  EXPECT_EQ(b.paramCount, 8);
  EXPECT_EQ(a.group, 5);
  EXPECT_STREQ(b.params[6].name, "10KHz");
  EXPECT_EQ(five.setParameter(6, 3.0f, 0), 0.0f);  // no seventh row in the five-band layout
}

TEST(GraphicEq, sweepStaysFiniteWithoutDenormals) {
  for (int layout = 0; layout < 3; ++layout)
    EXPECT_EQ(testsupport::sweepEffect([layout] { return createGraphicEqEffect(layout); }), "") << layout;
}

}  // namespace
