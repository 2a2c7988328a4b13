/*
 * Builds small systems of linear equations through overloaded operators, solves them and compares
 * values and printed text. Initialising an Expression from addVariable names an unknown; assigning
 * to that expression later adds an equation to its system rather than replacing the object. Values
 * can be read once solve has succeeded, and until then variables read 0. The LayoutRect tests use
 * the same mechanism for the edges of rectangles.
 */
#include <gtest/gtest.h>

#include "framework/gui/util/linear_system.h"

namespace {

using rk::LinearSystem;
using Expr = LinearSystem::Expression;

TEST(LinearSystem, solvesAChainAndPrintsTheSolution) {
  LinearSystem s("sys");
  Expr a = s.addVariable("a");
  Expr b = s.addVariable("b");
  a = 10;
  // States an equation, stored with everything on one side: - a + b - 5 == 0, as the printed text
  // below shows.
  b = a + 5;
  EXPECT_TRUE(s.isDetermined());
  ASSERT_TRUE(s.solve());
  EXPECT_TRUE(s.isSolved());
  EXPECT_FLOAT_EQ(a.getValue(), 10.0f);
  EXPECT_FLOAT_EQ(b.getValue(), 15.0f);
  EXPECT_TRUE(s.toString().endsWith("\nSolution:\na == 10\nb == 15\n")) << s.toString();
  EXPECT_TRUE(s.toString().startsWith("Linear system: sys\na - 10 (in sys) == 0\n- a + b - 5 (in sys) == 0\n")) << s.toString();
}

TEST(LinearSystem, fewerEquationsThanVariablesLeavesTheRestOut) {
  LinearSystem s("s");
  Expr a = s.addVariable("a"), b = s.addVariable("b"), c = s.addVariable("c");
  a = 1;
  b = c * 3.0f + 2;  // c is beyond the matrix: solved as b = 2
  ASSERT_TRUE(s.solve());
  // Two equations give a 2 x 2 matrix, so only a and b receive values. solve still succeeds, but
  // isSolved stays false because c has none.
  EXPECT_EQ(s.getNumSolutionValues(), 2);
  EXPECT_FALSE(s.isSolved());
  EXPECT_FLOAT_EQ(a.getValue(), 1.0f);
  EXPECT_FLOAT_EQ(b.getValue(), 2.0f);
  EXPECT_EQ(c.getValue(), 0.0f);
  EXPECT_FALSE(s.isDetermined());
}

TEST(LinearSystem, repeatedEquationIsSingular) {
  LinearSystem s("s");
  Expr a = s.addVariable("a");
  Expr b = s.addVariable("b");
  a = 10;
  a = 10;
  // There are as many equations as variables, but both rows are the same and b occurs in neither,
  // so no unique solution exists.
  EXPECT_FALSE(s.solve());
  EXPECT_FALSE(s.isDetermined());
  EXPECT_EQ(s.getNumSolutionValues(), 0);
  EXPECT_EQ((b + 4).getValue(), 4.0f);  // unsolved variables read 0
}

TEST(LinearSystem, pivotsAndSolvesACoupledSystem) {
  LinearSystem s("s");
  Expr x = s.addVariable("x"), y = s.addVariable("y"), z = s.addVariable("z");
  // First equation lacks x: the solve needs a row exchange.
  s.addEquation(y * 2.0f + z, 7);
  s.addEquation(x + y + z, 6);
  s.addEquation(x * 3.0f - z, 0);
  EXPECT_TRUE(s.isDetermined());
  ASSERT_TRUE(s.solve());
  // The values fit all three equations: 2 x 2 + 3 = 7, 1 + 2 + 3 = 6 and 3 x 1 - 3 = 0.
  EXPECT_NEAR(x.getValue(), 1.0f, 1e-5f);
  EXPECT_NEAR(y.getValue(), 2.0f, 1e-5f);
  EXPECT_NEAR(z.getValue(), 3.0f, 1e-5f);
}

TEST(LinearSystem, solvesOnceUntilTheSystemChanges) {
  LinearSystem s("s");
  Expr a = s.addVariable("a");
  a = 3;
  ASSERT_TRUE(s.solve());
  // Nothing changed since the first call, so this one succeeds again and the values stay.
  ASSERT_TRUE(s.solve());
  EXPECT_FLOAT_EQ(a.getValue(), 3.0f);
  Expr b = s.addVariable("b");
  // A new variable alone makes the earlier solution incomplete, before any equation mentions it.
  EXPECT_FALSE(s.isSolved());
  b = a * 2.0f;
  ASSERT_TRUE(s.solve());
  EXPECT_FLOAT_EQ(b.getValue(), 6.0f);
}

TEST(LinearSystem, redefineReplacesTheDefiningEquation) {
  LinearSystem s("s");
  Expr a = s.addVariable("a"), b = s.addVariable("b");
  a = 10;
  b = a + 1;
  ASSERT_TRUE(s.solve());
  s.redefine(a, 10);  // the same equation: nothing changes
  EXPECT_TRUE(s.isSolved());
  s.redefine(a, 20);
  // The old equation for a was replaced, not joined by a second one that would contradict it. b
  // follows at the next solve: 20 + 1 = 21.
  EXPECT_EQ(s.getNumEquations(), 2);
  ASSERT_TRUE(s.solve());
  EXPECT_FLOAT_EQ(b.getValue(), 21.0f);
}

TEST(LinearSystemExpression, normalisesAndPrints) {
  LinearSystem s("sys");
  Expr a = s.addVariable("a");
  Expr e = a * -1.0f + 3;
  EXPECT_EQ(e.toString(), "- a + 3 (in sys)");
  EXPECT_EQ((a * 2.0f).toString(), "2 a (in sys)");
  // A constant belongs to no system, so nothing follows the space after the number.
  EXPECT_EQ(Expr(0).toString(), "0 ");
  EXPECT_EQ((a * 1e6f).toString(), "1e+06 a (in sys)");
  Expr tiny = a * 0.000005f + 0;
  // A coefficient as small as 0.000005 is treated as zero and its term dropped; with no term left
  // the expression also loses its system.
  EXPECT_EQ(tiny.getNumTerms(), 0);
  EXPECT_EQ(tiny.getSystem(), nullptr);
  Expr c = a + 0;
  c += Expr(0) - a;
  EXPECT_EQ(c.getSystem(), nullptr);  // x - x is a pure constant
  Expr k(1);
  // 1 / 200000 is again 0.000005, so constants are cut to zero in the same way.
  k /= 200000.0f;
  EXPECT_EQ(k.getConstant(), 0.0f);
  EXPECT_FLOAT_EQ((a * 4.0f).getCoefficient(0), 4.0f);
  // Asking for a variable that does not occur gives 0 rather than an error.
  EXPECT_EQ((a * 4.0f).getCoefficient(7), 0.0f);
  EXPECT_TRUE((a + 1).equals(a + 1));
  EXPECT_FALSE((a + 1).equals(a + 2));
}

TEST(LinearSystemExpression, mixingSystemsLeavesTheLeftSideUnchanged) {
  LinearSystem s1("one"), s2("two");
  Expr a = s1.addVariable("a");
  Expr b = s2.addVariable("b");
  Expr e = a + 1;
  // Variables of two systems cannot share an expression, so the addition has no effect.
  e += b;
  EXPECT_TRUE(e.equals(a + 1));
}

TEST(LayoutRect, statesEdgesTopBottomLeftRight) {
  LinearSystem s("layout");
  rk::LayoutRect r(s, "r");
  r.left = 10;
  r.right = r.left + 30;
  r.top = 5;
  r.bottom = r.top + 20;
  rk::LayoutRect q(s, "q");
  q = r.withLeftAndRightOf(r);
  // Assigning a rectangle adds one equation per edge, in the order top, bottom, left, right: four
  // stated for r and four for q.
  ASSERT_EQ(s.getNumEquations(), 8);
  EXPECT_EQ(s.toString().fromFirstOccurrenceOf("r.bottom - 20 (in layout) == 0\n", false, false),
            "- r.top + q.top (in layout) == 0\n- r.bottom + q.bottom (in layout) == 0\n"
            "- r.left + q.left (in layout) == 0\n- r.right + q.right (in layout) == 0\n");
  ASSERT_TRUE(s.solve());
  EXPECT_EQ(static_cast<juce::Rectangle<int>>(q), juce::Rectangle<int>(10, 5, 30, 20));
  EXPECT_FLOAT_EQ(q.width().getValue(), 30.0f);
  EXPECT_FLOAT_EQ(q.height().getValue(), 20.0f);
}

TEST(LayoutRect, convertsByTruncationTowardZero) {
  LinearSystem s("t");
  rk::LayoutRect r(s, "r");
  s.addEquation(r.left * 10.0f, 109);
  s.addEquation(r.right * 10.0f, 202);
  s.addEquation(r.top * 2.0f, 1);
  s.addEquation(r.bottom * 100.0f, 599);
  ASSERT_TRUE(s.solve());
  // The edges are 10.9, 20.2, 0.5 and 5.99. Each is truncated before subtracting, so the width is
  // 20 - 10 = 10, whereas truncating 20.2 - 10.9 = 9.3 would give 9.
  EXPECT_EQ(static_cast<juce::Rectangle<int>>(r), juce::Rectangle<int>(10, 0, 10, 5));
  rk::LayoutPoint p(s, "p");
  // The point adds two variables to the rectangle's four, which also undoes the solved state.
  EXPECT_EQ(s.getNumVariables(), 6);
  EXPECT_FALSE(s.isSolved());
}

}  // namespace
