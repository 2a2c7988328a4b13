/*
 * Checks that addresses sort by effect handle and then by name, that derived addresses keep their
 * handle, and that they survive conversion to separated values and back.
 */
#include <gtest/gtest.h>

#include <map>

#include "framework/gui/editor/parameter_address.h"

namespace {

using rk::ParameterAddress;

TEST(ParameterAddress, ordersByHandleThenName) {
  const ParameterAddress a{3, "gain"}, b{3, "mix"}, c{4, "a"};
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b < c);
  EXPECT_TRUE(a < c);
  EXPECT_FALSE(b < a);
  // An address is not less than its equal, as std::map requires of its ordering.
  EXPECT_FALSE(a < ParameterAddress(3, "gain"));
  EXPECT_TRUE(a == ParameterAddress(3, "gain"));
  EXPECT_FALSE(a == ParameterAddress(4, "gain"));
  // Inserted out of order, so that the map's first entry shows the sorting.
  std::map<ParameterAddress, int> m{{c, 3}, {a, 1}, {b, 2}};
  EXPECT_EQ(m.begin()->second, 1);
  EXPECT_EQ(ParameterAddress("x").effectHandle, 0);
  EXPECT_TRUE(ParameterAddress::none() == ParameterAddress());
  EXPECT_EQ(&ParameterAddress::none(), &ParameterAddress::none());
}

TEST(ParameterAddress, derivedAddressesKeepTheHandle) {
  const ParameterAddress a{7, "freq"};
  EXPECT_TRUE(a.withNameSuffix("_sync") == ParameterAddress(7, "freq_sync"));
  EXPECT_TRUE(a.withName("q") == ParameterAddress(7, "q"));
}

TEST(ParameterAddress, roundTripsThroughSeparatedValues) {
  const rk::SeparatedValues sv = ParameterAddress(12, "cutoff").toSeparatedValues(';');
  EXPECT_EQ(sv.toString(), "12;cutoff");
  ParameterAddress back;
  ASSERT_TRUE(back.fromSeparatedValues(sv, 0));
  EXPECT_TRUE(back == ParameterAddress(12, "cutoff"));
  ParameterAddress untouched{5, "kept"};
  // Handle and name take two neighbouring values. Index 1 has no name after it and -1 is no
  // position; both must fail and leave the address as it was.
  EXPECT_FALSE(untouched.fromSeparatedValues(sv, 1));
  EXPECT_FALSE(untouched.fromSeparatedValues(sv, -1));
  EXPECT_TRUE(untouched == ParameterAddress(5, "kept"));
  ASSERT_TRUE(back.fromSeparatedValues(rk::SeparatedValues("x;abc;name", ';'), 1));
  EXPECT_TRUE(back == ParameterAddress(0, "name"));  // a non-numeric handle reads as 0
}

}  // namespace
