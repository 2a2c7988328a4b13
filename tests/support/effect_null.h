#pragma once
// The null test of the effect families: every effect, created through the engine's
// factory, answers for every row (a value, a NaN and values far out of range, normalised
// and native) and renders a fixed set of cases (noise and a sine at the construction values,
// every row at 0.25 and at 0.8, every row given a NaN normalised and a NaN native value,
// mixed rows on an impulse, 96 kHz, mono), and the bits of everything it answers and
// outputs are folded into one 64-bit fingerprint per case. A family's test compares them
// with the fingerprints recorded for it, so a change that alters any output by a single
// bit shows which effect and which case it touched. Header-only.
//
// On a processor with wider kernels than the baseline (dsp/cpu_features.h) every case is
// rendered twice, on the wide kernels and on the baseline ones, and both must match.
//
// With VELMOR_PRINT_NULL_FINGERPRINTS set, a family's test prints its table instead, to
// record the fingerprints after an intended change of sound.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/cpu_features.h"
#include "dsp/effect.h"
#include "dsp/frame.h"
#include "engine/factory.h"
#include "tests/support/effect_render.h"

namespace testsupport {

constexpr int kNullCases = 9;
inline const char* const kNullCaseNames[kNullCases] = {
    "every row's answers, then noise at the construction values", "sine at the construction values", "every row at 0.25",
    "every row at 0.8", "every row given a NaN normalised value", "every row given a NaN native value",
    "mixed rows on an impulse", "every row at 0.6 at 96 kHz", "every row at 0.4 in mono"};

namespace null_detail {

struct Fold {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  void add(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; ++k) {
      h ^= (bits >> (8 * k)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
};

inline std::vector<float> signal(int kind, int channel, int samples) {
  std::vector<float> x(static_cast<size_t>(samples), 0.0f);
  uint32_t seed = 777u + static_cast<uint32_t>(channel);
  for (int n = 0; n < samples; ++n) {
    if (kind == 0) {
      seed = seed * 1664525u + 1013904223u;
      x[n] = 0.5f * (static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
    } else if (kind == 1) {
      x[n] = 0.5f * static_cast<float>(std::sin(n * 2.0 * 3.141592653589793 * 440.0 / 48000.0 + channel * 0.3));
    } else {
      x[n] = n == 0 ? 1.0f : 0.0f;
    }
  }
  return x;
}

}  // namespace null_detail

// The fingerprint of one case of the effect that `create` makes (a fresh one each call).
inline uint64_t nullFingerprint(const std::function<DspEffect*()>& create, int which) {
  using null_detail::Fold;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Fold fold;
  dspRandomState = 12345u;  // the engine's shared noise source starts alike in every case
  std::unique_ptr<DspEffect> fx(create());
  if (!fx) return 0;
  fx->prepareInfo();
  DspEffectInfo info;
  fold.add(static_cast<float>(fx->getInfo(&info)));
  for (int32_t v : {info.paramCount, info.group, static_cast<int32_t>(info.stereoCapable), info.latency,
                    info.weight, info.furtherCount})
    fold.add(static_cast<float>(v));
  const int rows = info.paramCount;
  if (which == 0)
    for (int p = -1; p <= rows; ++p) {
      fold.add(fx->setParameterNormalised(p, 0.3f, 1));
      fold.add(fx->setParameter(p, 0.7f, 1));
      fold.add(fx->setParameterNormalised(p, nan, 1));
      fold.add(fx->setParameter(p, nan, 1));
      fold.add(fx->setParameter(p, 1e9f, 1));
      fold.add(fx->setParameter(p, -1e9f, 1));
    }
  const int channels = which == 8 ? 1 : 2;
  fx->reset();
  fx->setSampleRate(which == 7 ? 96000.0f : 48000.0f, channels, channels);
  const float position[kNullCases] = {-1, -1, 0.25f, 0.8f, nan, -1, -1, 0.6f, 0.4f};
  for (int p = 0; p < rows; ++p) {
    if (which == 5)
      fold.add(fx->setParameter(p, nan, 0));
    else if (which == 6)
      fold.add(fx->setParameterNormalised(p, (p % 3) / 2.0f, 0));
    else if (which != 0 && which != 1)
      fold.add(fx->setParameterNormalised(p, position[which], 0));
  }
  const int kind = which == 1 ? 1 : (which == 6 ? 2 : 0);
  std::vector<std::vector<float>> in;
  for (int c = 0; c < channels; ++c) in.push_back(null_detail::signal(kind, c, 300 * kFrameSize));
  for (const auto& y : renderFrames(*fx, in, channels))
    for (float v : y) fold.add(v);
  fold.add(fx->getValue(0));
  fold.add(fx->getMeter(0, 0, 0, 0));
  return fold.h;
}

// The fingerprint of one case of the effect of `code`.
inline uint64_t nullFingerprint(int code, int which) {
  return nullFingerprint([code] { return dspCreateEffect(code); }, which);
}

// One line: the number and the fingerprints of what `create` makes, in hexadecimal.
inline std::string nullFingerprints(int number, const std::function<DspEffect*()>& create) {
  std::string line = std::to_string(number);
  for (int c = 0; c < kNullCases; ++c) {
    char hex[24];
    std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(nullFingerprint(create, c)));
    line += hex;
  }
  return line;
}

// One line per code: the code and its fingerprints in hexadecimal.
inline std::string nullFingerprints(int code) {
  return nullFingerprints(code, [code] { return dspCreateEffect(code); });
}

namespace null_detail {
// Compares one recorded line with one measured line, naming the code, the case and `where`.
inline void expectLine(const char* recordedLine, const std::string& measuredLine, const char* where) {
  std::istringstream recorded(recordedLine), measured(measuredLine);
  std::string code, a, b;
  recorded >> code;
  measured >> code;
  for (int c = 0; c < kNullCases; ++c) {
    recorded >> a;
    measured >> b;
    EXPECT_EQ(a, b) << "type " << code << ", " << kNullCaseNames[c] << where;
  }
}
}  // namespace null_detail

// Compares each recorded line with the fingerprints measured now, naming the code and
// the case of every difference; with VELMOR_PRINT_NULL_FINGERPRINTS set, prints the
// measured lines instead.
// `create` makes the effect of a line's number (the type code when not given).
template <size_t N>
void expectRendersAsRecorded(const char* const (&recordedLines)[N],
                             const std::function<DspEffect*(int)>& create = dspCreateEffect) {
  const bool print = std::getenv("VELMOR_PRINT_NULL_FINGERPRINTS") != nullptr;
  for (const char* line : recordedLines) {
    const int number = std::atoi(line);
    const auto make = [&create, number] { return create(number); };
    const std::string now = nullFingerprints(number, make);
    if (print) {
      std::printf("    \"%s\",\n", now.c_str());
      continue;
    }
    null_detail::expectLine(line, now, "");
    if (cpu::hasAvx2Fma()) {
      const cpu::ForceBaseline force;
      null_detail::expectLine(line, nullFingerprints(number, make), ", on the baseline kernels");
    }
  }
}

}  // namespace testsupport
