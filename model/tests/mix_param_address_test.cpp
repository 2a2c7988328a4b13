/*
 * Checks that a channel, a slot and a name together address one parameter, and that this triple
 * survives being written as text and read back. The parse helper splits text at semicolons and
 * reads from the first token, and the round-trip test feeds the writer's output to that same
 * helper, which holds reader and writer to one format. The kind queries are then checked on
 * addresses built by the factories and by hand, including some that fit no kind.
 */
#include <gtest/gtest.h>

#include "model/mix_param_address.h"

namespace {

MixParamAddress parse(const char* text) { return MixParamAddress::fromTokens(rk::SeparatedValues(text, ';'), 0); }

// Three tokens are required: "1;2" gives the null address, not channel 1 and slot 2. Numbers are
// read leniently, so "x" becomes 0 and " 7abc" becomes 7, and tokens after the name are ignored.
TEST(MixParamAddress, readsItsTextForm) {
  const struct {
    const char* text;
    int channel, slot;
    const char* name;
  } cases[] = {{"-1;-1;", -1, -1, ""},          {"1;2", -1, -1, ""},   {"", -1, -1, ""},
               {"0;4;drive;x", 0, 4, "drive"},  {"x;2;drive", 0, 2, "drive"},
               {"-200;0;level", -200, 0, "level"}, {" 7abc;-3;n", 7, -3, "n"}};
  for (const auto& c : cases) {
    const MixParamAddress a = parse(c.text);
    EXPECT_EQ(a, MixParamAddress(c.channel, c.slot, c.name)) << c.text;
  }
  EXPECT_TRUE(parse("1;2").isNull());
  // The index says where the address starts, so "pre" is skipped here. In the next check only two
  // tokens remain after index 1, and the result is null.
  EXPECT_EQ(MixParamAddress::fromTokens(rk::SeparatedValues("pre;2;3;drive", ';'), 1), MixParamAddress(2, 3, "drive"));
  EXPECT_TRUE(MixParamAddress::fromTokens(rk::SeparatedValues("2;3;drive", ';'), 1).isNull());
}

TEST(MixParamAddress, roundTripsThroughText) {
  const MixParamAddress cases[] = {{2, 3, "drive"},
                                   MixParamAddress::forAuxSend(0, "level"),
                                   MixParamAddress::forLfo(3, "depth"),
                                   MixParamAddress::forChannel(1, "volume"),
                                   MixParamAddress::forGlobal("in_lev"),
                                   MixParamAddress::forSpecial("x"),
                                   MixParamAddress()};
  for (const auto& a : cases) {
    const juce::String text = a.toString().toString();
    EXPECT_EQ(parse(text.toRawUTF8()), a) << text;
  }
  EXPECT_EQ(MixParamAddress(2, 3, "drive").toString().toString(), "2;3;drive");
  EXPECT_EQ(MixParamAddress().toString().toString(), "-1;-1;");
  // The trailing separator matters: it keeps the empty name as a third token, without which the
  // reader would find too few.
  EXPECT_EQ(MixParamAddress().toString().size(), 3);
}

// The kinds are not a partition. A null address also counts as global, and {2, 5} and {4, 0} match
// nothing, because a slot address needs a channel and a slot that are both in range.
TEST(MixParamAddress, kindsFollowChannelAndSlot) {
  const struct {
    MixParamAddress a;
    bool null, global, channel, aux, lfo, slot, special;
  } cases[] = {
      {MixParamAddress(), true, true, false, false, false, false, false},
      {MixParamAddress::forGlobal("in_lev"), false, true, false, false, false, false, false},
      {{3, -1, "volume"}, false, false, true, false, false, false, false},
      {{2, 5, "drive"}, false, false, false, false, false, false, false},
      {{4, 0, "drive"}, false, false, false, false, false, false, false},
      {{0, 4, "drive"}, false, false, false, false, false, true, false},
      {{-200, 5, "level"}, false, false, false, true, false, false, false},
      {{-100, 7, "depth"}, false, false, false, false, true, false, false},
      {MixParamAddress::forSpecial("x"), false, false, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    const juce::String t = c.a.toString().toString();
    EXPECT_EQ(c.a.isNull(), c.null) << t;
    EXPECT_EQ(c.a.isGlobal(), c.global) << t;
    EXPECT_EQ(c.a.isChannel(), c.channel) << t;
    EXPECT_EQ(c.a.isAuxSend(), c.aux) << t;
    EXPECT_EQ(c.a.isLfo(), c.lfo) << t;
    EXPECT_EQ(c.a.isSlot(), c.slot) << t;
    EXPECT_EQ(c.a.isSpecial(), c.special) << t;
  }
  const MixParamAddress a(1, 2, "x");
  EXPECT_EQ(a.withName("y"), MixParamAddress(1, 2, "y"));
  // Names are compared with case, so "x" and "X" are different parameters.
  EXPECT_NE(a, MixParamAddress(1, 2, "X"));
}

}  // namespace
