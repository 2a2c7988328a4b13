/*
 * Interpolates tabulated functions of one to four variables. One-dimensional tables store their
 * points under a chosen ownership mode and differ in how they find the interval, by scaling or by
 * bisection, and in whether they blend linearly or with precomputed cubic coefficients. The grids
 * nest: each level brackets its first axis, asks two lower-dimensional grids for values and blends
 * them, down to linear rows that borrow the caller's data.
 */
#include "dsp/lookup_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TableInterpolator::TableInterpolator(const double* x, const double* y, int count, int ownership) {
  // Rejected arguments return before anything is stored or freed, so the arrays remain the
  // caller's.
  if (ownership < 0 || count <= 0 || x == nullptr || y == nullptr) return;
  count_ = count;
  switch (static_cast<TableOwnership>(ownership)) {
    // The destructor will use delete[], so adopted arrays must come from new double[].
    case TableOwnership::adopt:
      x_ = x;
      y_ = y;
      owns_ = true;
      break;
    case TableOwnership::borrow:
      x_ = x;
      y_ = y;
      break;
    case TableOwnership::copyAndFree:
    case TableOwnership::copy: {
      double* cx = new double[count];
      double* cy = new double[count];
      std::memcpy(cx, x, sizeof(double) * count);
      std::memcpy(cy, y, sizeof(double) * count);
      // The sources are freed only after both copies are complete; these too must come from new
      // double[].
      if (static_cast<TableOwnership>(ownership) == TableOwnership::copyAndFree) {
        delete[] x;
        delete[] y;
      }
      x_ = cx;
      y_ = cy;
      owns_ = true;
      break;
    }
    default:
      count_ = 0;
      break;
  }
}

TableInterpolator::~TableInterpolator() {
  if (owns_) {
    delete[] x_;
    delete[] y_;
  }
}

// Expects ascending x. For two or more points the result is 0 to count - 2, so lo + 1 is a valid
// index even when v lies outside the table. A value equal to an inner point selects the interval
// starting there: in 0, 1, 2, 3, v = 2 gives 2.
int locateBisection(const double* x, int count, double v) noexcept {
  int lo = 0;
  int hi = count - 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (v < x[mid])
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

LinearUniformInterpolator::LinearUniformInterpolator(const double* x, const double* y, int count, int ownership,
                                                     double step)
    : TableInterpolator(x, y, count, ownership) {
  // A step of 0 asks for the spacing of the first two points. If that is 0 as well, the inverse
  // becomes 0 and any finite x reads the first entry.
  step_ = (step == 0.0 && count_ >= 2) ? std::fabs(x_[1] - x_[0]) : step;
  inverseStep_ = step_ != 0.0 ? 1.0 / step_ : 0.0;
}

namespace {
// Linear law with clamping to the end values (uniform and unit-step locators).
double linearClamped(const double* y, int count, double pos) noexcept {
  const double fi = std::floor(pos);
  // Negated so that NaN also returns the first value. Both range tests come before the int cast,
  // which a huge position would overflow.
  if (!(fi >= 0.0)) return y[0];
  // With 4 points, position 2.5 blends entries 2 and 3, while position 3 returns entry 3 without
  // reading beyond it.
  if (fi + 1.0 > count - 1) return y[count - 1];
  const int i = static_cast<int>(fi);
  const double t = pos - fi;
  return y[i] + t * (y[i + 1] - y[i]);
}

}  // namespace

double LinearUniformInterpolator::value(double x) const noexcept {
  return linearClamped(y_, count_, (x - x_[0]) * inverseStep_);
}

// Assumes points exactly 1 apart and reads only the first x.
double LinearUnitInterpolator::value(double x) const noexcept { return linearClamped(y_, count_, x - x_[0]); }

double LinearBisectionInterpolator::value(double x) const noexcept {
  if (count_ < 2) return count_ == 1 ? y_[0] : 0.0;
  // There is no clamping here, so the end intervals extend as straight lines: points (0, 0) and
  // (1, 10) give 20 at x = 2. Neighbouring x values must differ.
  const int lo = locateBisection(x_, count_, x);
  const int hi = lo + 1;
  const double t = (x - x_[lo]) / (x_[hi] - x_[lo]);
  return y_[lo] + t * (y_[hi] - y_[lo]);
}

CubicInterpolatorBase::CubicInterpolatorBase(const double* x, const double* y, int count, int ownership)
    : TableInterpolator(x, y, count, ownership) {
  if (count_ < 1) return;
  c1_ = new double[count_]();
  c2_ = new double[count_]();
  c3_ = new double[count_]();
  // Each cubic needs one neighbour before its interval and one after, so the end intervals keep
  // zero coefficients, and fewer than four points give none.
  for (int i = 1; i <= count_ - 3; ++i) {
    c1_[i] = (y_[i + 1] - y_[i - 1]) / 2.0;
    c3_[i] = (y_[i + 2] - y_[i - 1] + 3.0 * (y_[i] - y_[i + 1])) / 2.0;
    // Depends on c1_ and c3_, so it comes last. For y = 0, 1, 4, 9 at i = 1 they are 2 and 0,
    // giving c2 = 0 - 1 + 2 - 0 = 1.
    c2_[i] = y_[i - 1] - y_[i] + c1_[i] - c3_[i];
  }
}

// Evaluates only intervals that have coefficients. With 5 points, position 2.5 uses interval 2 at
// 0.5; anything below 1 returns y_[1] and anything from 3 up returns y_[3].
double CubicInterpolatorBase::clampedAt(double pos) const noexcept {
  const double fi = std::floor(pos);
  if (!(fi >= 1.0)) return y_[1];
  if (fi + 1.0 > count_ - 2) return y_[count_ - 2];
  return evaluate(static_cast<int>(fi), pos - fi);
}

CubicInterpolatorBase::~CubicInterpolatorBase() {
  delete[] c1_;
  delete[] c2_;
  delete[] c3_;
}


CubicUniformInterpolator::CubicUniformInterpolator(const double* x, const double* y, int count, int ownership,
                                                   double step)
    : CubicInterpolatorBase(x, y, count, ownership) {
  // The base class has already set count_ and x_, so the spacing can be taken from them.
  const double s = (step == 0.0 && count_ >= 2) ? std::fabs(x_[1] - x_[0]) : step;
  inverseStep_ = s != 0.0 ? 1.0 / s : 0.0;
}

double CubicUniformInterpolator::value(double x) const noexcept {
  return clampedAt((x - x_[0]) * inverseStep_);
}

double CubicUnitInterpolator::value(double x) const noexcept {
  return clampedAt(x - x_[0]);
}

double CubicBisectionInterpolator::value(double x) const noexcept {
  const int lo = locateBisection(x_, count_, x);
  const int hi = lo + 1;
  if (lo < 1) return y_[1];
  if (hi > count_ - 2) return y_[count_ - 2];
  // The coefficients come from y alone, so the offset is divided by this interval's own width to
  // run from 0 to 1.
  return evaluate(lo, (x - x_[lo]) / (x_[hi] - x_[lo]));
}

namespace {
// Bracket on a grid axis, both ends clamped into the axis.
struct Bracket {
  int lo;
  int hi;
  // Not limited to 0..1: a value outside the axis makes the grids extrapolate.
  double t;
};
Bracket bracket(const double* axis, int count, double v) noexcept {
  // A single-point axis has no width to divide by; equal indices tell the callers to skip the
  // blend.
  if (count < 2) return {0, 0, 0.0};
  const int lo = std::clamp(locateBisection(axis, count, v), 0, count - 1);
  const int hi = std::clamp(lo + 1, 0, count - 1);
  return {lo, hi, (v - axis[lo]) / (axis[hi] - axis[lo])};
}
}  // namespace

Grid2D::Grid2D(const double* axis1, const double* axis2, int count1, int count2, const double* data)
    : axis1_(axis1), count1_(count1), rows_(new LinearBisectionInterpolator*[count1]) {
  // Row i starts at i * count2, so the second axis varies fastest. The axes and data are borrowed
  // and must outlive the grid.
  for (int i = 0; i < count1; ++i)
    rows_[i] = new LinearBisectionInterpolator(axis2, data + static_cast<long>(i) * count2, count2,
                                               static_cast<int>(TableOwnership::borrow));
}

Grid2D::~Grid2D() {
  for (int i = 0; i < count1_; ++i) delete rows_[i];
  delete[] rows_;
}

double Grid2D::value(double a, double b) const noexcept {
  const Bracket k = bracket(axis1_, count1_, a);
  const double lo = rows_[k.lo]->value(b);
  if (k.hi == k.lo) return lo;
  return lo + k.t * (rows_[k.hi]->value(b) - lo);
}

Grid3D::Grid3D(const double* axis1, const double* axis2, const double* axis3, int count1, int count2, int count3,
               const double* data)
    : axis1_(axis1), count1_(count1), slices_(new Grid2D*[count1]) {
  // Slices are count2 * count3 apart: in a 2 x 3 x 4 grid the second starts at element 12.
  for (int i = 0; i < count1; ++i)
    slices_[i] = new Grid2D(axis2, axis3, count2, count3, data + static_cast<long>(i) * count2 * count3);
}

Grid3D::~Grid3D() {
  for (int i = 0; i < count1_; ++i) delete slices_[i];
  delete[] slices_;
}

// Two slices of two rows each make up to four row interpolations.
double Grid3D::value(double a, double b, double c) const noexcept {
  const Bracket k = bracket(axis1_, count1_, a);
  const double lo = slices_[k.lo]->value(b, c);
  if (k.hi == k.lo) return lo;
  return lo + k.t * (slices_[k.hi]->value(b, c) - lo);
}

Grid4D::Grid4D(const double* axis1, const double* axis2, const double* axis3, const double* axis4, int count1,
               int count2, int count3, int count4, const double* data)
    : axis1_(axis1), count1_(count1), blocks_(new Grid3D*[count1]) {
  // The index is widened to long before the multiplications, so the product is not formed in int.
  for (int i = 0; i < count1; ++i)
    blocks_[i] = new Grid3D(axis2, axis3, axis4, count2, count3, count4,
                            data + static_cast<long>(i) * count2 * count3 * count4);
}

Grid4D::~Grid4D() {
  for (int i = 0; i < count1_; ++i) delete blocks_[i];
  delete[] blocks_;
}

// Doubles the work of the level below, to at most eight row interpolations.
double Grid4D::value(double a, double b, double c, double d) const noexcept {
  const Bracket k = bracket(axis1_, count1_, a);
  const double lo = blocks_[k.lo]->value(b, c, d);
  if (k.hi == k.lo) return lo;
  return lo + k.t * (blocks_[k.hi]->value(b, c, d) - lo);
}
