/*
 * Builds, trims and combines polynomials in a fixed array of eight coefficients. The set overloads
 * funnel through setFrom, while add, subtract and multiply form their result in a local array
 * before writing it out. trimDegree then settles the count, except for a product that does not
 * fit, which leaves early.
 */
#include "dsp/polynomial.h"

#include <algorithm>

int Polynomial::trimDegree() noexcept {
  int n = std::clamp(count, 1, 8);
  while (n > 1 && c[n - 1] == 0.0f) --n;
  count = n;
  return count;
}

namespace {
int setFrom(Polynomial& p, const float* highFirst, int n) noexcept {
  for (int i = 0; i < 8; ++i) p.c[i] = 0.0f;
  // set(2, 3, 4) stores c = {4, 3, 2} with count 3; set(0, 3, 4) is trimmed to count 2.
  for (int i = 0; i < n; ++i) p.c[i] = highFirst[n - 1 - i];
  p.count = n;
  return p.trimDegree();
}
}  // namespace

int Polynomial::set(float a) noexcept {
  const float v[] = {a};
  return setFrom(*this, v, 1);
}
int Polynomial::set(float a, float b) noexcept {
  const float v[] = {a, b};
  return setFrom(*this, v, 2);
}
int Polynomial::set(float a, float b, float c0) noexcept {
  const float v[] = {a, b, c0};
  return setFrom(*this, v, 3);
}
int Polynomial::set(float a, float b, float c0, float d) noexcept {
  const float v[] = {a, b, c0, d};
  return setFrom(*this, v, 4);
}
int Polynomial::set(float a, float b, float c0, float d, float e) noexcept {
  const float v[] = {a, b, c0, d, e};
  return setFrom(*this, v, 5);
}

float Polynomial::makeMonic() noexcept {
  // Needs a count of at least 1 and a non-zero leading coefficient.
  const float leadValue = c[count - 1];
  for (int i = 0; i < count - 1; ++i) c[i] /= leadValue;
  c[count - 1] = 1.0f;
  return leadValue;
}

void Polynomial::copyFrom(const Polynomial& other) noexcept {
  count = other.count;
  for (int i = 0; i < 8; ++i) c[i] = i < count ? other.c[i] : 0.0f;
}

void Polynomial::add(Polynomial& out, const Polynomial& a, const Polynomial& b) noexcept {
  const int n = std::max(a.count, b.count);
  float r[8] = {};
  for (int i = 0; i < n; ++i) r[i] = (i < a.count ? a.c[i] : 0.0f) + (i < b.count ? b.c[i] : 0.0f);
  for (int i = 0; i < 8; ++i) out.c[i] = r[i];
  out.count = n;
  out.trimDegree();
}

void Polynomial::subtract(Polynomial& out, const Polynomial& a, const Polynomial& b) noexcept {
  const int n = std::max(a.count, b.count);
  float r[8] = {};
  for (int i = 0; i < n; ++i) r[i] = (i < a.count ? a.c[i] : 0.0f) - (i < b.count ? b.c[i] : 0.0f);
  for (int i = 0; i < 8; ++i) out.c[i] = r[i];
  out.count = n;
  // Equal leading terms cancel: (s^2 + 3 s) - (s^2 + 1) leaves 3 s - 1 with count 2.
  out.trimDegree();
}

void Polynomial::multiply(Polynomial& out, const Polynomial& a, const Polynomial& b) noexcept {
  const int n = a.count + b.count - 1;
  if (a.count < 1 || b.count < 1 || n > 8) {
    // Returns before trimDegree, whose clamp would raise the 0 to 1 and erase the mark. Counts 5
    // and 4 need 8 and fit; 5 and 5 need 9.
    out.count = 0;
    return;
  }
  // out may be a or b, so products written straight into out.c would overwrite coefficients that
  // later terms still read.
  float r[8] = {};
  for (int i = 0; i < a.count; ++i)
    for (int j = 0; j < b.count; ++j) r[i + j] += a.c[i] * b.c[j];
  for (int i = 0; i < 8; ++i) out.c[i] = r[i];
  out.count = n;
  out.trimDegree();
}

Polynomial& Polynomial::operator+=(const Polynomial& b) noexcept {
  add(*this, *this, b);
  return *this;
}
Polynomial& Polynomial::operator-=(const Polynomial& b) noexcept {
  subtract(*this, *this, b);
  return *this;
}
