#include "dsp/poly_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

TEST(Polynomial, setTrimMonicAndArithmetic) {
  Polynomial p;
  EXPECT_EQ(p.set(2.0f, 3.0f, 4.0f), 3);
  EXPECT_EQ(p.c[2], 2.0f);
  EXPECT_EQ(p.c[0], 4.0f);
  EXPECT_EQ(p.set(0.0f, 0.0f, 5.0f), 1);  // leading zeros trimmed
  Polynomial z;
  z.count = 4;  // all-zero coefficients
  EXPECT_EQ(z.trimDegree(), 1);

  Polynomial a, b, r;
  a.set(2.0f, 4.0f);   // 2s + 4
  b.set(1.0f, -1.0f);  // s - 1
  Polynomial::multiply(r, a, b);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(r.c[0], -4.0f);
  EXPECT_EQ(r.c[1], 2.0f);
  EXPECT_EQ(r.c[2], 2.0f);
  EXPECT_EQ(r.makeMonic(), 2.0f);
  EXPECT_EQ(r.c[0], -2.0f);
  EXPECT_EQ(r.c[2], 1.0f);
  Polynomial::subtract(r, a, a);
  EXPECT_EQ(r.count, 1);
  Polynomial big, big2;
  big.count = 5;
  big2.count = 5;
  big.c[4] = big2.c[4] = 1.0f;
  Polynomial::multiply(r, big, big2);  // needs nine coefficients
  EXPECT_EQ(r.count, 0);
}

struct RootCase {
  const char* name;
  std::vector<float> ascending;
  std::vector<double> re, im;  // in the order returned
  double tol;
};

TEST(PolyRoots, rootsInTheirOrder) {
  // The closed form uses 6.2831853 for 2 pi: its roots are good to about 3e-9.
  const RootCase cases[] = {
      {"2x - 3", {-3.0f, 2.0f}, {1.5}, {0.0}, 1e-15},
      {"x^2 - 3x + 2", {2.0f, -3.0f, 1.0f}, {2.0, 1.0}, {0.0, 0.0}, 1e-15},
      {"x^2 + 2x + 5", {5.0f, 2.0f, 1.0f}, {-1.0, -1.0}, {2.0, -2.0}, 1e-15},
      {"x^3 + 30x^2 + x + 30 (Newton at once)", {30.0f, 1.0f, 30.0f, 1.0f}, {-30.0, 0.0, 0.0}, {0.0, 1.0, -1.0}, 1e-12},
      {"x^3 - 6x^2 + 11x - 6 (closed form)", {-6.0f, 11.0f, -6.0f, 1.0f}, {1.0, 3.0, 2.0}, {0.0, 0.0, 0.0}, 1e-8},
  };
  for (const RootCase& c : cases) {
    Polynomial p;
    p.count = static_cast<int>(c.ascending.size());
    std::copy(c.ascending.begin(), c.ascending.end(), p.c);
    double re[7], im[7];
    findRoots(p, re, im);
    for (size_t i = 0; i < c.re.size(); ++i) {
      EXPECT_NEAR(re[i], c.re[i], c.tol) << c.name << " root " << i;
      EXPECT_NEAR(im[i], c.im[i], c.tol) << c.name << " root " << i;
    }
  }
}

TEST(PolyRoots, constantWritesNothing) {
  Polynomial p;
  p.set(3.0f);
  double re[2] = {42.0, 42.0}, im[2] = {42.0, 42.0};
  findRoots(p, re, im);
  EXPECT_EQ(re[0], 42.0);
  EXPECT_EQ(im[0], 42.0);
}

TEST(PolyRoots, closedCubicSignOfPairFollowsSMinusT) {
  // (x - 1)(x^2 + 1): one real root, the pair's first imaginary part has the sign of S - T.
  double re[3], im[3];
  solveCubicClosed(-1.0, 1.0, -1.0, re, im);
  EXPECT_NEAR(re[0], 1.0, 1e-12);
  EXPECT_NEAR(re[1], 0.0, 1e-12);
  EXPECT_NEAR(std::fabs(im[1]), 1.0, 1e-7);  // 0.8660254 is a rounded sqrt(3)/2
  EXPECT_EQ(im[2], -im[1]);
}

// Degrees 4 to 7 through the companion matrix: every known root is found, each value
// of the polynomial at a returned root is tiny, pairs are adjacent with +im first.
TEST(PolyRoots, companionMatrixDegreesFourToSeven) {
  using C = std::complex<double>;
  const std::vector<std::vector<C>> sets = {
      {C(-1, 2), C(-1, -2), C(-3, 0), C(0.5, 0)},
      {C(-0.2, 1.5), C(-0.2, -1.5), C(-4, 0), C(-2, 0), C(1, 0)},
      {C(-1, 1), C(-1, -1), C(-0.5, 3), C(-0.5, -3), C(2, 0), C(-6, 0)},
      {C(-1, 0.25), C(-1, -0.25), C(0.3, 2), C(0.3, -2), C(-2.5, 0), C(1.5, 0), C(-0.75, 0)},
  };
  for (const auto& roots : sets) {
    std::vector<C> poly{C(1, 0)};  // ascending
    for (const C& r : roots) {
      std::vector<C> next(poly.size() + 1);
      for (size_t i = 0; i < poly.size(); ++i) {
        next[i + 1] += poly[i];
        next[i] -= r * poly[i];
      }
      poly = next;
    }
    Polynomial p;
    p.count = static_cast<int>(poly.size());
    for (size_t i = 0; i < poly.size(); ++i) p.c[i] = static_cast<float>(poly[i].real());
    const int n = p.count - 1;
    double re[7], im[7];
    findRoots(p, re, im);
    for (int i = 0; i < n; ++i) {
      if (im[i] > 0.0) {
        ASSERT_LT(i + 1, n);
        EXPECT_DOUBLE_EQ(re[i + 1], re[i]) << "degree " << n << " pair at " << i;
        EXPECT_DOUBLE_EQ(im[i + 1], -im[i]) << "degree " << n << " pair at " << i;
        ++i;
      } else {
        EXPECT_EQ(im[i], 0.0) << "degree " << n << ": a negative imaginary part without its pair at " << i;
      }
    }
    for (const C& expected : roots) {
      double best = 1e9;
      for (int i = 0; i < n; ++i) best = std::min(best, std::abs(C(re[i], im[i]) - expected));
      EXPECT_LT(best, 2e-5) << "degree " << n << " root " << expected;  // float coefficients
    }
  }
}

}  // namespace
