/*
 * Turns a float into display text: the sign becomes one of the caller's prefixes, and the
 * magnitude picks the optional milli or kilo scale and the number of decimals. The long and the
 * short function share one routine and differ only in the table of decimals they hand it. Steps
 * are chosen before rounding, so a value just under a step can print as the step itself.
 */
#include "text/value_format.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace rk {

namespace {

// Exactly n decimals; m x 10^n is rounded in double with halves up.
std::string decimals(float m, int n) {
  const double scaled = std::floor(static_cast<double>(m) * std::pow(10.0, n) + 0.5);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", scaled);
  std::string digits(buf);
  if (n == 0) return digits;
  // Zeros in front keep a digit before the point: 0.05 with three decimals gives "50", padded to
  // "0050" and then split into "0.050".
  if (digits.size() < static_cast<size_t>(n) + 1)
    digits.insert(0, static_cast<size_t>(n) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<size_t>(n), 1, '.');
  return digits;
}

// Rounded to the nearest integer, halves to the even neighbour.
std::string integer(float m) {
  char buf[400];
  // Halves go to the even neighbour under the default rounding mode, so 150.5 gives 150.
  std::snprintf(buf, sizeof buf, "%.0f", std::nearbyint(static_cast<double>(m)));
  return buf;
}

struct Steps {
  int milliSmall, milliMid;  // decimals below 0.01 and below 0.1 (-1: integer)
  int kiloBig, kiloSmall;    // decimals at and above 10000 and between 1000 and 10000
  int below1, below10, below100;
};

juce::String format(float value, bool allowKilo, bool allowMilli, const juce::String& positive,
                    const juce::String& negative, const Steps& s) {
  // Negative zero and NaN do not compare below zero, so both take the positive prefix.
  const juce::String& prefix = value < 0.0f ? negative : positive;
  const float m = std::fabs(value);
  if (m == 0.0f) return prefix + "0.0";
  if (!std::isfinite(m)) return prefix + (std::isnan(m) ? "nan" : "inf");
  auto num = [](float x, int n) { return n < 0 ? integer(x) : decimals(x, n); };
  if (allowMilli && m < 1.0f) {
    const float x = m * 1000.0f;
    // The limits apply to the unscaled magnitude; from 0.1 up to 1 the milli number is an integer
    // in both forms.
    const int n = m < 0.01f ? s.milliSmall : (m < 0.1f ? s.milliMid : -1);
    return prefix + juce::String(num(x, n)) + " m";
  }
  if (allowKilo && m >= 1000.0f) {
    const float x = m / 1000.0f;
    return prefix + juce::String(num(x, m >= 10000.0f ? s.kiloBig : s.kiloSmall)) + " k";
  }
  int n = -1;
  if (m < 1.0f)
    n = s.below1;
  else if (m < 10.0f)
    n = s.below10;
  else if (m < 100.0f)
    n = s.below100;
  return prefix + juce::String(num(m, n));
}

}  // namespace

juce::String formatValueWithUnit(float value, bool allowKilo, bool allowMilli,
                                 const juce::String& positivePrefix,
                                 const juce::String& negativePrefix) {
  // The kilo entries run from big to small: 15000 takes one decimal, "15.0 k", and 1500 takes two,
  // "1.50 k".
  static constexpr Steps kLong{2, 1, 1, 2, 3, 2, 1};
  return format(value, allowKilo, allowMilli, positivePrefix, negativePrefix, kLong);
}

juce::String formatValueWithUnitShort(float value, bool allowKilo, bool allowMilli,
                                      const juce::String& positivePrefix,
                                      const juce::String& negativePrefix) {
  static constexpr Steps kShort{1, -1, -1, 1, 2, 1, -1};
  return format(value, allowKilo, allowMilli, positivePrefix, negativePrefix, kShort);
}

}  // namespace rk
