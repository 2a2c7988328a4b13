#pragma once
// One-dimensional interpolators over tabulated (x, y) pairs in double precision, and
// the nested grids built from them that interpolate tables of two, three and four
// dimensions (the matched-design correction tables). Immutable after construction;
// evaluation allocates nothing and any thread may evaluate.

#include <cstdint>

// Array ownership of an interpolator.
enum class TableOwnership : int32_t {
  adopt = 0,        // take the caller's new[] arrays; freed with the interpolator
  borrow = 1,       // never freed
  copyAndFree = 2,  // copy them and delete[] the caller's arrays at once
  copy = 3,         // copy them; the caller keeps its arrays
};

class TableInterpolator {
 public:
  // A negative ownership stores nothing (count 0).
  TableInterpolator(const double* x, const double* y, int count, int ownership);
  virtual ~TableInterpolator();
  TableInterpolator(const TableInterpolator&) = delete;
  TableInterpolator& operator=(const TableInterpolator&) = delete;

  virtual double value(double x) const noexcept = 0;
  int count() const noexcept { return count_; }

 protected:
  const double* x_ = nullptr;
  const double* y_ = nullptr;
  int count_ = 0;
  bool owns_ = false;
};

// Interval location: bisection over ascending abscissae (lo, with hi = lo + 1).
int locateBisection(const double* x, int count, double v) noexcept;

class LinearUniformInterpolator : public TableInterpolator {
 public:
  // step 0 means |x[1] - x[0]|.
  LinearUniformInterpolator(const double* x, const double* y, int count, int ownership, double step);
  double value(double x) const noexcept override;  // clamps to the end values

 private:
  double step_;
  double inverseStep_;
};

class LinearUnitInterpolator : public TableInterpolator {
 public:
  using TableInterpolator::TableInterpolator;
  double value(double x) const noexcept override;  // clamps to the end values
};

class LinearBisectionInterpolator : public TableInterpolator {
 public:
  using TableInterpolator::TableInterpolator;
  double value(double x) const noexcept override;  // extends the end intervals linearly
};

// Catmull-Rom cubics; the first and last points only shape the end intervals, and
// outside [x[1], x[count - 2]] the value is y[1] or y[count - 2].
class CubicInterpolatorBase : public TableInterpolator {
 public:
  CubicInterpolatorBase(const double* x, const double* y, int count, int ownership);
  ~CubicInterpolatorBase() override;

 protected:
  double evaluate(int i, double t) const noexcept {
    return ((c3_[i] * t + c2_[i]) * t + c1_[i]) * t + y_[i];
  }
  // Value at a position in steps from x[0] (uniform and unit locators).
  double clampedAt(double pos) const noexcept;
  double* c1_ = nullptr;
  double* c2_ = nullptr;
  double* c3_ = nullptr;
};

class CubicUniformInterpolator : public CubicInterpolatorBase {
 public:
  CubicUniformInterpolator(const double* x, const double* y, int count, int ownership, double step);
  double value(double x) const noexcept override;

 private:
  double inverseStep_;
};

class CubicUnitInterpolator : public CubicInterpolatorBase {
 public:
  using CubicInterpolatorBase::CubicInterpolatorBase;
  double value(double x) const noexcept override;
};

class CubicBisectionInterpolator : public CubicInterpolatorBase {
 public:
  using CubicInterpolatorBase::CubicInterpolatorBase;
  double value(double x) const noexcept override;
};

// Grids borrow their axes and data. Lookup: bisection on the first axis, the two
// neighbouring sub-objects evaluated at the remaining coordinates, then linear
// interpolation between them; outside an axis the end interval is extended linearly.
class Grid2D {
 public:
  Grid2D(const double* axis1, const double* axis2, int count1, int count2, const double* data);
  ~Grid2D();
  Grid2D(const Grid2D&) = delete;
  Grid2D& operator=(const Grid2D&) = delete;
  double value(double a, double b) const noexcept;

 private:
  const double* axis1_;
  int count1_;
  LinearBisectionInterpolator** rows_;
};

class Grid3D {
 public:
  Grid3D(const double* axis1, const double* axis2, const double* axis3, int count1, int count2, int count3,
         const double* data);
  ~Grid3D();
  Grid3D(const Grid3D&) = delete;
  Grid3D& operator=(const Grid3D&) = delete;
  double value(double a, double b, double c) const noexcept;

 private:
  const double* axis1_;
  int count1_;
  Grid2D** slices_;
};

class Grid4D {
 public:
  Grid4D(const double* axis1, const double* axis2, const double* axis3, const double* axis4, int count1,
         int count2, int count3, int count4, const double* data);
  ~Grid4D();
  Grid4D(const Grid4D&) = delete;
  Grid4D& operator=(const Grid4D&) = delete;
  double value(double a, double b, double c, double d) const noexcept;

 private:
  const double* axis1_;
  int count1_;
  Grid3D** blocks_;
};
