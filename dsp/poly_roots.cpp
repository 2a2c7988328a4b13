/*
 * Finds the complex roots of real polynomials up to degree 7 and the eigenvalues of general real
 * matrices. findRoots divides by the leading coefficient and chooses by degree: direct formulas
 * for one and two, Newton's method with a closed-form fallback for three, and the eigenvalues of a
 * companion matrix from four on. That path and eispackRg share one sequence: balance, reduce to
 * Hessenberg form, iterate with QR. The balancing sets low and igh, which bound the later steps,
 * and each step overwrites the matrix for the next.
 */
#include "dsp/poly_roots.h"

#include <algorithm>
#include <cmath>

// Roots of x² + a x + b, the larger real root or the positive imaginary part first: a = -3, b = 2
// gives d = 1 and the roots 2 and 1.
void solveQuadratic(double a, double b, double* re, double* im) noexcept {
  const double d = a * a - 4.0 * b;
  if (d >= 0.0) {
    const double r = std::sqrt(d);
    re[0] = (r - a) / 2.0;
    re[1] = (-a - r) / 2.0;
    im[0] = im[1] = 0.0;
  } else {
    const double r = std::sqrt(-d) / 2.0;
    re[0] = re[1] = -a / 2.0;
    im[0] = r;
    im[1] = -r;
  }
}

// Roots of x³ + a x² + b x + c. Substituting x = y - a / 3 leaves y³ - 3 q y + 2 r = 0, and the
// sign of r² - q³ separates one real root from three.
void solveCubicClosed(double a, double b, double c, double* re, double* im) noexcept {
  const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) * 0.018518518518518517;
  const double q = (a * a - 3.0 * b) * 0.1111111111111111;
  const double q3 = q * q * q;
  const double third = a / 3.0;
  if (r * r - q3 >= 0.0) {
    // Adding magnitudes and setting the sign afterwards avoids cancellation between r and the
    // square root.
    double s = std::cbrt(std::fabs(r) + std::sqrt(r * r - q3));
    if (r > 0.0) s = -s;
    // At a triple root s and q are both zero, and the test keeps 0 / 0 out.
    const double t = std::fabs(s) > 1e-9 ? q / s : 0.0;
    re[0] = s + t - third;
    im[0] = 0.0;
    re[1] = re[2] = -(s + t) / 2.0 - third;
    im[1] = (s - t) * 0.8660254;
    im[2] = -im[1];
  } else {
    // Here r² < q³, so q is positive and the acos argument lies within ±1. The roots 1, 2, 3 (a =
    // -6, b = 11, c = -6) give r = 0, q = 1/3, theta = π/2 and come out unsorted as 1, 3, 2.
    const double theta = std::acos(r / std::sqrt(q3));
    const double m = -2.0 * std::sqrt(q);
    re[0] = m * std::cos(theta / 3.0) - third;
    re[1] = m * std::cos((theta + 6.2831853) / 3.0) - third;
    re[2] = m * std::cos((theta - 6.2831853) / 3.0) - third;
    im[0] = im[1] = im[2] = 0.0;
  }
}

void solveCubic(double a, double b, double c, double* re, double* im) noexcept {
  double x = -30.0;
  double p = 0.0;
  bool converged = false;
  // For the roots -1, -2, -3 the tenth test sees x near -3.10 and |p| near 0.22, so the closed
  // form takes over.
  for (int i = 0; i < 10; ++i) {
    // Horner's scheme shares inner between the value and the derivative 3x² + 2ax + b.
    const double inner = (x + a) * x + b;
    p = inner * x + c;
    const double slope = (2.0 * x + a) * x + inner;
    // The limit is absolute, and a NaN fails it, so an iteration that diverges to NaN ends in the
    // fallback.
    converged = std::fabs(p) <= 0.01;
    x -= p / slope;  // the step after a successful test is still taken
    if (converged) break;
  }
  if (!converged) {
    solveCubicClosed(a, b, c, re, im);
    return;
  }
  re[0] = x;
  im[0] = 0.0;
  // Dividing the cubic by its found root leaves this quadratic; the small remainder is dropped.
  solveQuadratic(x + a, (x + a) * x + b, re + 1, im + 1);
}

// Element (i, j), counted from 1, in column-major order with stride nm, which must be at least n.
// The macro takes a and nm from the function around it.
#define A_(i, j) a[((i) - 1) + ((j) - 1) * nm]

// Applies only similarity transformations, so the eigenvalues stay. Inside low..igh scale returns
// scaling factors, outside it the index each row and column was swapped with; eispackBalbak needs
// both.
void eispackBalanc(const int& nm, const int& n, double* a, int& low, int& igh, double* scale) noexcept {
  const double radix = 16.0;
  const double b2 = radix * radix;
  int k = 1;
  int l = n;
  int j = 0;
  int m = 0;
  int iexc = 0;
  bool noconv = false;
  goto L100;
L20:
  scale[m - 1] = j;
  if (j != m) {
    // The swaps can stop at row l and start at column k because the entries beyond are already
    // zero.
    for (int i = 1; i <= l; ++i) std::swap(A_(i, j), A_(i, m));
    for (int i = k; i <= n; ++i) std::swap(A_(j, i), A_(m, i));
  }
  if (iexc == 2) goto L130;
  // Rows that isolate an eigenvalue are pushed down.
  if (l == 1) goto L280;
  // The scan restarts after each exchange, since the smaller block can expose further isolated
  // rows.
  --l;
L100:
  for (int jj = 1; jj <= l; ++jj) {
    j = l + 1 - jj;
    bool isolated = true;
    for (int i = 1; i <= l; ++i) {
      if (i == j) continue;
      if (A_(j, i) != 0.0) {
        isolated = false;
        break;
      }
    }
    // A row with nothing but its diagonal left in the active block has that diagonal as an
    // eigenvalue.
    if (isolated) {
      m = l;
      iexc = 1;
      goto L20;
    }
  }
  goto L140;
L130:
  ++k;
L140:
  // Columns that isolate an eigenvalue are pushed left.
  for (j = k; j <= l; ++j) {
    bool isolated = true;
    for (int i = k; i <= l; ++i) {
      if (i == j) continue;
      if (A_(i, j) != 0.0) {
        isolated = false;
        break;
      }
    }
    if (isolated) {
      m = k;
      iexc = 2;
      goto L20;
    }
  }
  for (int i = k; i <= l; ++i) scale[i - 1] = 1.0;
  do {
    noconv = false;
    for (int i = k; i <= l; ++i) {
      double c = 0.0;
      double r = 0.0;
      for (int jx = k; jx <= l; ++jx) {
        if (jx == i) continue;
        c += std::fabs(A_(jx, i));
        r += std::fabs(A_(i, jx));
      }
      // Scaling cannot change a zero norm, so one of the loops below would never end.
      if (c == 0.0 || r == 0.0) continue;
      double g = r / radix;
      double f = 1.0;
      const double s = c + r;
      // Powers of 16 scale without rounding. For c = 1 and r = 1024, one step gives f = 16 and c =
      // 256; the norms become 16 and 64, and their sum falls from 1025 to 80.
      while (c < g) {
        f *= radix;
        c *= b2;
      }
      g = r * radix;
      while (c >= g) {
        f /= radix;
        c /= b2;
      }
      // Demanding a drop of more than 5% lets the outer loop come to rest.
      if ((c + r) / f >= 0.95 * s) continue;
      g = 1.0 / f;
      scale[i - 1] *= f;
      noconv = true;
      for (int jx = k; jx <= n; ++jx) A_(i, jx) *= g;
      for (int jx = 1; jx <= l; ++jx) A_(jx, i) *= f;
    }
  } while (noconv);
L280:
  low = k;
  igh = l;
}

// Gaussian elimination made into a similarity transformation. The multipliers stay below the
// subdiagonal and the pivot rows in intch, where eispackEltran finds them.
void eispackElmhes(const int& nm, const int& n, const int& low, const int& igh, double* a, int* intch) noexcept {
  const int la = igh - 1;
  const int kp1 = low + 1;
  if (la < kp1) return;
  for (int m = kp1; m <= la; ++m) {
    const int mm1 = m - 1;
    double x = 0.0;
    int i = m;
    for (int j = m; j <= igh; ++j) {
      // The largest pivot keeps every multiplier at or below 1 in magnitude.
      if (std::fabs(A_(j, mm1)) <= std::fabs(x)) continue;
      x = A_(j, mm1);
      i = j;
    }
    intch[m - 1] = i;
    if (i != m) {
      for (int j = mm1; j <= n; ++j) std::swap(A_(i, j), A_(m, j));
      for (int j = 1; j <= igh; ++j) std::swap(A_(j, i), A_(j, m));
    }
    if (x == 0.0) continue;
    for (int ii = m + 1; ii <= igh; ++ii) {
      double y = A_(ii, mm1);
      if (y == 0.0) continue;
      y /= x;
      A_(ii, mm1) = y;
      for (int j = m; j <= n; ++j) A_(ii, j) -= y * A_(m, j);
      // The inverse operation on the columns is what preserves the eigenvalues.
      for (int j = 1; j <= igh; ++j) A_(j, m) += y * A_(j, ii);
    }
  }
}

// Accumulates the reduction of eispackElmhes into z, starting from the identity and taking the
// steps last to first.
void eispackEltran(const int& nm, const int& n, const int& low, const int& igh, const double* a, const int* intch,
                   double* z) noexcept {
#define Z_(i, j) z[((i) - 1) + ((j) - 1) * nm]
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) Z_(i, j) = 0.0;
    Z_(j, j) = 1.0;
  }
  const int kl = igh - low - 1;
  for (int mm = 1; mm <= kl; ++mm) {
    const int mp = igh - mm;
    for (int i = mp + 1; i <= igh; ++i) Z_(i, mp) = A_(i, mp - 1);
    const int i = intch[mp - 1];
    if (i == mp) continue;
    for (int j = mp; j <= igh; ++j) {
      // Row mp is still a unit row here, so copying row i over it and making row i the unit row
      // amounts to a swap.
      Z_(mp, j) = Z_(i, j);
      Z_(i, j) = 0.0;
    }
    Z_(i, mp) = 1.0;
  }
}

// Maps the m columns of z back to the matrix before balancing: scaling is undone first because it
// was applied last.
void eispackBalbak(const int& nm, const int& n, const int& low, const int& igh, const double* scale, const int& m,
                   double* z) noexcept {
  if (m == 0) return;
  if (igh != low)
    for (int i = low; i <= igh; ++i) {
      const double s = scale[i - 1];
      for (int j = 1; j <= m; ++j) Z_(i, j) *= s;
    }
  // Interchanges in the reverse order of the balancing's: rows low-1 down to 1, then
  // igh+1 up to n.
  for (int ii = 1; ii <= n; ++ii) {
    int i = ii;
    if (i >= low && i <= igh) continue;
    // Counts downwards: for low = 3, ii = 1 and 2 visit rows 2 and 1.
    if (i < low) i = low - ii;
    const int k = static_cast<int>(scale[i - 1]);
    if (k == i) continue;
    for (int j = 1; j <= m; ++j) std::swap(Z_(i, j), Z_(k, j));
  }
#undef Z_
}

#undef A_
#define H_(i, j) h[((i) - 1) + ((j) - 1) * nm]

// Double-shift QR for eigenvalues only. It works upwards from igh, splitting off one or two roots
// at a time; if it fails, ierr is the index of the root still sought.
void eispackHqr(const int& nm, const int& n, const int& low, const int& igh, double* h, double* wr,
                double* wi, int& ierr) noexcept {
  ierr = 0;
  double norm = 0.0;
  int k = 1;
  // Roots isolated by the balancing, and the matrix norm.
  for (int i = 1; i <= n; ++i) {
    // Starting at the subdiagonal leaves the stored multipliers out of the norm.
    for (int j = k; j <= n; ++j) norm += std::fabs(H_(i, j));
    k = i;
    if (i >= low && i <= igh) continue;
    wr[i - 1] = H_(i, i);
    wi[i - 1] = 0.0;
  }
  int en = igh;
  double t = 0.0;
  // This budget is shared by all roots, while its counts the sweeps for the current one.
  int itn = 30 * n;
  double p = 0, q = 0, r = 0, s = 0, w = 0, x = 0, y = 0, zz = 0;
  int its = 0, na = 0, enm2 = 0, l = 0, m = 0;
L60:
  if (en < low) return;
  its = 0;
  na = en - 1;
  enm2 = na - 1;
L70:
  // A single small subdiagonal element.
  for (int ll = low; ll <= en; ++ll) {
    l = en + low - ll;
    if (l == low) break;
    s = std::fabs(H_(l - 1, l - 1)) + std::fabs(H_(l, l));
    if (s == 0.0) s = norm;
    const double tst1 = s;
    // The element is negligible when adding it changes nothing in double precision; compiling with
    // relaxed floating-point rules could break this test.
    const double tst2 = tst1 + std::fabs(H_(l, l - 1));
    if (tst2 == tst1) break;
  }
  x = H_(en, en);
  if (l == en) goto L270;
  y = H_(na, na);
  w = H_(en, na) * H_(na, en);
  if (l == na) goto L280;
  if (itn == 0) {
    ierr = en;
    return;
  }
  if (its == 10 || its == 20) {
    // Exceptional shift.
    t += x;
    // The shift is taken off the diagonal and collected in t, which is added back to each root
    // found.
    for (int i = low; i <= en; ++i) H_(i, i) -= x;
    s = std::fabs(H_(en, na)) + std::fabs(H_(na, enm2));
    x = 0.75 * s;
    y = x;
    w = -0.4375 * s * s;
  }
  ++its;
  --itn;
  // Two consecutive small subdiagonal elements.
  for (int mm = l; mm <= enm2; ++mm) {
    m = enm2 + l - mm;
    zz = H_(m, m);
    r = x - zz;
    s = y - zz;
    p = (r * s - w) / H_(m + 1, m) + H_(m, m + 1);
    q = H_(m + 1, m + 1) - zz - r - s;
    r = H_(m + 2, m + 1);
    s = std::fabs(p) + std::fabs(q) + std::fabs(r);
    p /= s;
    q /= s;
    r /= s;
    if (m == l) break;
    const double tst1 = std::fabs(p) * (std::fabs(H_(m - 1, m - 1)) + std::fabs(zz) + std::fabs(H_(m + 1, m + 1)));
    const double tst2 = tst1 + std::fabs(H_(m, m - 1)) * (std::fabs(q) + std::fabs(r));
    if (tst2 == tst1) break;
  }
  // Clears leftover multipliers and old fill-in, which the sweep would otherwise read as matrix
  // entries.
  for (int i = m + 2; i <= en; ++i) {
    H_(i, i - 2) = 0.0;
    if (i != m + 2) H_(i, i - 3) = 0.0;
  }
  // Double QR step on rows l .. en and columns m .. en.
  for (int kk = m; kk <= na; ++kk) {
    // Each step reflects three rows and columns to push the bulge down; the last has only two
    // left.
    const bool notlas = kk != na;
    if (kk != m) {
      p = H_(kk, kk - 1);
      q = H_(kk + 1, kk - 1);
      r = notlas ? H_(kk + 2, kk - 1) : 0.0;
      x = std::fabs(p) + std::fabs(q) + std::fabs(r);
      if (x == 0.0) continue;
      p /= x;
      q /= x;
      r /= x;
    }
    // Giving s the sign of p keeps p + s from cancelling.
    s = std::copysign(std::sqrt(p * p + q * q + r * r), p);
    if (kk != m)
      H_(kk, kk - 1) = -s * x;
    else if (l != m)
      H_(kk, kk - 1) = -H_(kk, kk - 1);
    p += s;
    x = p / s;
    y = q / s;
    zz = r / s;
    q /= p;
    r /= p;
    // The bulge reaches no lower than row kk + 3. Rows above l and columns past en are left stale,
    // as eigenvalues alone do not need them.
    const int jmax = std::min(en, kk + 3);
    if (!notlas) {
      for (int j = kk; j <= en; ++j) {
        p = H_(kk, j) + q * H_(kk + 1, j);
        H_(kk, j) -= p * x;
        H_(kk + 1, j) -= p * y;
      }
      for (int i = l; i <= jmax; ++i) {
        p = x * H_(i, kk) + y * H_(i, kk + 1);
        H_(i, kk) -= p;
        H_(i, kk + 1) -= p * q;
      }
    } else {
      for (int j = kk; j <= en; ++j) {
        p = H_(kk, j) + q * H_(kk + 1, j) + r * H_(kk + 2, j);
        H_(kk, j) -= p * x;
        H_(kk + 1, j) -= p * y;
        H_(kk + 2, j) -= p * zz;
      }
      for (int i = l; i <= jmax; ++i) {
        p = x * H_(i, kk) + y * H_(i, kk + 1) + zz * H_(i, kk + 2);
        H_(i, kk) -= p;
        H_(i, kk + 1) -= p * q;
        H_(i, kk + 2) -= p * r;
      }
    }
  }
  goto L70;
L270:
  // One root found.
  wr[en - 1] = x + t;
  wi[en - 1] = 0.0;
  en = na;
  goto L60;
L280:
  // Two roots found.
  p = (y - x) / 2.0;
  q = p * p + w;
  zz = std::sqrt(std::fabs(q));
  x += t;
  if (q >= 0.0) {
    // The root further from x is formed first and the other from w / zz, avoiding cancellation.
    // For x = y = 2 and w = 1, zz is 1 and the roots are 3 and 1.
    zz = p + std::copysign(zz, p);
    wr[na - 1] = x + zz;
    wr[en - 1] = wr[na - 1];
    if (zz != 0.0) wr[en - 1] = x - w / zz;
    wi[na - 1] = 0.0;
    wi[en - 1] = 0.0;
  } else {
    wr[na - 1] = x + p;
    wr[en - 1] = x + p;
    wi[na - 1] = zz;
    wi[en - 1] = -zz;
  }
  en = enm2;
  goto L60;
}

#undef H_

// Computes sqrt(a² + b²) without squaring the larger value, which could overflow: 3 and 4 give the
// ratio 0.75 and 4 * 1.25 = 5.
double eispackPythag(double a, double b) noexcept {
  const double hi = std::max(std::fabs(a), std::fabs(b));
  const double lo = std::min(std::fabs(a), std::fabs(b));
  if (hi == 0.0) return 0.0;
  const double ratio = lo / hi;
  if (hi + lo == hi) return hi;
  return hi * std::sqrt(1.0 + ratio * ratio);
}

// c[i] belongs to the power i, and c[n] must not be zero. A degree outside 1 to 7 leaves re and im
// untouched.
void findRoots(const Polynomial& p, double* re, double* im) noexcept {
  const int n = p.count - 1;
  if (n < 1 || n > 7) return;
  const float lead = p.c[n];
  if (n == 1) {
    re[0] = -p.c[0] * (1.0 / static_cast<double>(lead));
    im[0] = 0.0;
    return;
  }
  if (n == 2) {
    solveQuadratic(p.c[1] / lead, p.c[0] / lead, re, im);
    return;
  }
  if (n == 3) {
    solveCubic(p.c[2] / lead, p.c[1] / lead, p.c[0] / lead, re, im);
    return;
  }
  constexpr int nm = 8;
  double a[nm * nm] = {};
  for (int i = 1; i < n; ++i) a[i + (i - 1) * nm] = 1.0;  // A(i + 1, i)
  // The last column carries the negated coefficients: x⁴ - 1 gives 1, 0, 0, 0, whose matrix has
  // the eigenvalues ±1 and ±i.
  for (int i = 0; i < n; ++i) a[i + (n - 1) * nm] = static_cast<double>(-p.c[i] / lead);  // A(i + 1, n)
  double scale[nm];
  int intch[nm];
  int low = 0;
  int igh = 0;
  int ierr = 0;
  eispackBalanc(nm, n, a, low, igh, scale);
  eispackElmhes(nm, n, low, igh, a, intch);
  eispackHqr(nm, n, low, igh, a, re, im, ierr);
}

// Destroys a. iv1 and fv1 are work arrays for the pivot rows and the scale factors, n entries
// each.
void eispackRg(const int& nm, const int& n, double* a, double* wr, double* wi, const int& matz, double* z, int* iv1,
               double* fv1, int& ierr) noexcept {
  if (n > nm) {
    ierr = 10 * n;
    return;
  }
  int low = 0;
  int igh = 0;
  eispackBalanc(nm, n, a, low, igh, fv1);
  eispackElmhes(nm, n, low, igh, a, iv1);
  if (matz != 0) {
    // The transformations are read from a before the QR iteration overwrites it; the
    // eigenvalues are computed in this mode too.
    eispackEltran(nm, n, low, igh, a, iv1, z);
    eispackHqr(nm, n, low, igh, a, wr, wi, ierr);
    if (ierr == 0) eispackBalbak(nm, n, low, igh, fv1, n, z);
    return;
  }
  eispackHqr(nm, n, low, igh, a, wr, wi, ierr);
}
