#pragma once
// Real polynomial in s with up to eight single-precision coefficients, ascending powers
// (c[0] is the constant term). Analog transfer functions are pairs of these.

#include <cstdint>

struct Polynomial {
  float c[8] = {};
  int32_t count = 1;  // coefficients in use: degree + 1 (0 marks an overflowed product)

  Polynomial() = default;

  // Drops leading zero coefficients; keeps at least one.
  int trimDegree() noexcept;
  // Coefficients from the highest power down: set(p, q, r) is p s^2 + q s + r.
  int set(float a) noexcept;
  int set(float a, float b) noexcept;
  int set(float a, float b, float c) noexcept;
  int set(float a, float b, float c, float d) noexcept;
  int set(float a, float b, float c, float d, float e) noexcept;
  // Divides by the leading coefficient; returns the old leading coefficient.
  float makeMonic() noexcept;
  int degree() const noexcept { return count - 1; }
  float lead() const noexcept { return count > 0 ? c[count - 1] : 0.0f; }
  void copyFrom(const Polynomial& other) noexcept;

  static void add(Polynomial& out, const Polynomial& a, const Polynomial& b) noexcept;
  static void subtract(Polynomial& out, const Polynomial& a, const Polynomial& b) noexcept;
  // A product that needs more than eight coefficients gets count 0.
  static void multiply(Polynomial& out, const Polynomial& a, const Polynomial& b) noexcept;
  Polynomial& operator+=(const Polynomial& b) noexcept;
  Polynomial& operator-=(const Polynomial& b) noexcept;
};
