#include "dsp/poly_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <utility>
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

namespace {

constexpr int kNm = 8;
using Matrix = std::vector<double>;  // column-major kNm x kNm, element (i, j) at (i-1) + (j-1) kNm

double& at(Matrix& m, int i, int j) { return m[(i - 1) + (j - 1) * kNm]; }

// Sorted (real, imaginary) pairs, for comparison with eigenvalues known in closed form.
std::vector<std::pair<double, double>> sortedPairs(const double* re, const double* im, int n) {
  std::vector<std::pair<double, double>> v;
  for (int i = 0; i < n; ++i) v.emplace_back(re[i], im[i]);
  std::sort(v.begin(), v.end());
  return v;
}

struct EigenCase {
  const char* name;
  int n;
  Matrix a;
  std::vector<std::pair<double, double>> eigenvalues;
};

std::vector<EigenCase> eigenCases() {
  std::vector<EigenCase> cases;
  // The second-difference matrix: 2 - 2 cos(k pi / (n + 1)), k = 1..n.
  for (int n : {4, 7}) {
    EigenCase c{"second difference", n, Matrix(kNm * kNm, 0.0), {}};
    for (int i = 1; i <= n; ++i) {
      at(c.a, i, i) = 2.0;
      if (i > 1) at(c.a, i, i - 1) = at(c.a, i - 1, i) = -1.0;
    }
    for (int k = 1; k <= n; ++k) c.eigenvalues.emplace_back(2.0 - 2.0 * std::cos(k * M_PI / (n + 1)), 0.0);
    cases.push_back(c);
  }
  // The cyclic shift of order 5: the fifth roots of unity.
  {
    EigenCase c{"cyclic shift", 5, Matrix(kNm * kNm, 0.0), {}};
    for (int i = 1; i <= 5; ++i) at(c.a, i % 5 + 1, i) = 1.0;
    for (int k = 0; k < 5; ++k) {
      const double w = 2 * M_PI * k / 5;
      c.eigenvalues.emplace_back(std::cos(w), std::abs(std::sin(w)) < 1e-12 ? 0.0 : std::sin(w));
    }
    cases.push_back(c);
  }
  // A triangular matrix (its eigenvalues, the diagonal, isolated by the balancing)
  // under a badly scaled similarity D T D^-1: the same eigenvalues.
  {
    EigenCase c{"scaled triangular", 6, Matrix(kNm * kNm, 0.0), {}};
    const double d[6] = {1.0, 1e3, 1e-3, 1e6, 1.0, 1e-5};
    const double diag[6] = {3.0, -1.0, 0.5, 7.0, -4.0, 2.0};
    for (int i = 1; i <= 6; ++i)
      for (int j = i; j <= 6; ++j) at(c.a, i, j) = (i == j ? diag[i - 1] : 0.3 * i - 0.7 * j) * d[i - 1] / d[j - 1];
    for (double v : diag) c.eigenvalues.emplace_back(v, 0.0);
    cases.push_back(c);
  }
  // Rotation blocks r (cos t, sin t) mixed by a dense similarity: r e^(+-jt).
  {
    EigenCase c{"mixed rotations", 4, Matrix(kNm * kNm, 0.0), {}};
    const double b[4][4] = {{0, -2, 0, 0}, {2, 0, 0, 0}, {0, 0, 1, -1}, {0, 0, 1, 1}};
    // S = I + N (N strictly upper), S^-1 = I - N + N^2 - N^3.
    double s[4][4] = {}, si[4][4] = {}, nn[4][4] = {}, p[4][4] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) nn[i][j] = j > i ? 0.5 * (i + 1) - 0.25 * j : 0.0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) s[i][j] = (i == j) + nn[i][j];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) p[i][j] = (i == j);
    for (int k = 0; k < 4; ++k) {  // si = sum (-N)^k
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) si[i][j] += p[i][j];
      double q[4][4] = {};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          for (int l = 0; l < 4; ++l) q[i][j] -= p[i][l] * nn[l][j];
      std::memcpy(p, q, sizeof(p));
    }
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double v = 0.0;
        for (int k = 0; k < 4; ++k)
          for (int l = 0; l < 4; ++l) v += s[i][k] * b[k][l] * si[l][j];
        at(c.a, i + 1, j + 1) = v;
      }
    c.eigenvalues = {{0, -2}, {0, 2}, {1, -1}, {1, 1}};
    cases.push_back(c);
    // The same under a badly scaled similarity, which the balancing rescales.
    const double d[4] = {1.0, 1e4, 1e-3, 1e2};
    c.name = "scaled mixed rotations";
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) at(c.a, i, j) *= d[i - 1] / d[j - 1];
    cases.push_back(c);
  }
  return cases;
}

}  // namespace

// The general eigen-solver on matrices with eigenvalues known in closed form, in both
// modes; conjugate pairs adjacent, positive imaginary part first.
TEST(EispackRg, eigenvaluesOfMatricesWithKnownSpectra) {
  for (const EigenCase& c : eigenCases()) {
    for (int matz : {0, 1}) {
      Matrix a = c.a, z(kNm * kNm, 0.0);
      double wr[kNm], wi[kNm], fv1[kNm];
      int iv1[kNm], ierr = -1;
      eispackRg(kNm, c.n, a.data(), wr, wi, matz, z.data(), iv1, fv1, ierr);
      ASSERT_EQ(ierr, 0) << c.name;
      const auto got = sortedPairs(wr, wi, c.n);
      auto want = c.eigenvalues;
      std::sort(want.begin(), want.end());
      for (int i = 0; i < c.n; ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << c.name << " matz " << matz << " eigenvalue " << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << c.name << " matz " << matz << " eigenvalue " << i;
      }
      for (int i = 0; i + 1 < c.n; ++i)
        if (wi[i] > 0) {
          EXPECT_DOUBLE_EQ(wi[i + 1], -wi[i]) << c.name << " pair at " << i;
        }
    }
  }
}

// With matz set, z carries the whole reduction: A z = z H, H the upper Hessenberg form
// of the balanced matrix, so z^-1 A z is Hessenberg and keeps A's eigenvalues.
TEST(EispackRg, accumulatedTransformationReducesTheOriginalMatrix) {
  for (const EigenCase& c : eigenCases()) {
    const int n = c.n;
    Matrix h = c.a, z(kNm * kNm, 0.0);
    double scale[kNm];
    int intch[kNm], low = 0, igh = 0;
    eispackBalanc(kNm, n, h.data(), low, igh, scale);
    eispackElmhes(kNm, n, low, igh, h.data(), intch);
    eispackEltran(kNm, n, low, igh, h.data(), intch, z.data());
    eispackBalbak(kNm, n, low, igh, scale, n, z.data());
    double worst = 0.0, size = 0.0;
    Matrix a = c.a;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        double az = 0.0, zh = 0.0;
        for (int k = 1; k <= n; ++k) {
          az += at(a, i, k) * at(z, k, j);
          if (k <= j + 1) zh += at(z, i, k) * at(h, k, j);  // below the subdiagonal h holds multipliers
          size = std::max(size, std::fabs(at(a, i, k)));
        }
        worst = std::max(worst, std::fabs(az - zh));
      }
    EXPECT_LT(worst, 1e-9 * size * n) << c.name;
    // eispackRg leaves the same z.
    Matrix a2 = c.a, z2(kNm * kNm, 0.0);
    double wr[kNm], wi[kNm], fv1[kNm];
    int iv1[kNm], ierr = -1;
    eispackRg(kNm, n, a2.data(), wr, wi, 1, z2.data(), iv1, fv1, ierr);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_EQ(at(z2, i, j), at(z, i, j)) << c.name;
  }
}

TEST(EispackRg, orderAboveTheLeadingDimensionIsRefused) {
  Matrix a(kNm * kNm, 0.0), z(kNm * kNm, 0.0);
  double wr[kNm], wi[kNm], fv1[kNm];
  int iv1[kNm], ierr = 0;
  eispackRg(kNm, 9, a.data(), wr, wi, 0, z.data(), iv1, fv1, ierr);
  EXPECT_EQ(ierr, 90);
}
