// Every effect type delays its audio by exactly the latency it reports: the engine's
// compensation and the host align parallel paths by that figure alone, so an effect that
// reports more than it delays comes out early against a compensated parallel dry track,
// and one that reports less comes out late.
//
// The delay is measured as the lag of the largest cross-correlation between noise in and
// the output, at -30 dBFS where the drives and compressors are effectively linear; that
// also finds the dry path of non-linear and modulated effects. Minimum-phase filters put
// the peak a few samples after the true delay, hence the allowance. Each type is measured
// on its plain path and on its side-chained path (two key inputs of independent noise at
// the same level), which must report and delay alike, and in a parallel row of the
// engine, whose compensation delays the dry path by the reported figure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/dsp_engine.h"
#include "engine/factory.h"
#include "tests/support/signals.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 8192;
// Uniform noise of this amplitude has an RMS level of -30 dBFS.
constexpr float kLowLevel = 0.0548f;
constexpr int kMaxLag = 1024;
// Samples a filter's phase may move the correlation peak past the true delay.
constexpr int kPhaseAllowance = 6;
// Below this normalised correlation the output holds no delayed copy of the input
// (a wet-only reverb, a generator, a pitch change): there is no delay to measure. A
// clipping drive's output still correlates at 0.4 with its input.
constexpr double kMeasurable = 0.3;

// Effects whose delayed output is the sound itself, not a processing delay that a host
// should compensate: the vibrato is a wet-only modulated delay centred on its sweep. It
// reports 0, and its measured lag is the designed one. (The impulse-response reverb's
// wet path is silent until it is given an impulse.)
struct DesignedDelay {
  int code;
  int lag;
};
constexpr DesignedDelay kDelayIsTheSound[] = {{40, 193}};
// Echoes: once settled, the multi-tap delay's strongest tap can correlate with the input,
// at the tap's time, not a processing delay.
constexpr int kEchoes[] = {291};

enum class Path { kPlain, kSideChained };

struct Measured {
  int lag = -1;
  double correlation = 0.0;
};

// The lag of the largest normalised cross-correlation of out against in.
Measured correlate(const std::vector<float>& in, const std::vector<float>& out) {
  Measured m;
  double inEnergy = 0.0, outEnergy = 0.0;
  for (int k = kMaxLag; k < kFrames; ++k) outEnergy += static_cast<double>(out[k]) * out[k];
  for (int k = 0; k < kFrames - kMaxLag; ++k) inEnergy += static_cast<double>(in[k]) * in[k];
  if (!(outEnergy > 0.0) || !std::isfinite(outEnergy)) return m;
  // Plain pointers: these sums are most of the test's time, and unoptimised builds call
  // the vector's operator[] for every term.
  const float* o = out.data();
  const float* x = in.data();
  for (int lag = 0; lag < kMaxLag; ++lag) {
    double sum = 0.0;
    for (int k = kMaxLag; k < kFrames; ++k) sum += static_cast<double>(o[k]) * x[k - lag];
    const double c = std::fabs(sum) / std::sqrt(outEnergy * inEnergy);
    if (c > m.correlation) {
      m.correlation = c;
      m.lag = lag;
    }
  }
  return m;
}

Measured measureDelay(int code, Path path, std::vector<float>& out) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  fx->prepareInfo();
  fx->reset();
  fx->setSampleRate(kRate, 2, 2);
  const std::vector<float> in = testsupport::noise(kFrames, kLowLevel, 777u);
  const std::vector<float> key = testsupport::noise(kFrames, kLowLevel, 4242u);
  const int sideChainCount = path == Path::kSideChained ? 2 : 0;
  out.assign(kFrames, 0.0f);
  AlignedBlock16 input[4], output[4];
  for (auto& b : input) b.clear();
  for (int f = 0; f < kFrames; f += kFrameSize) {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kFrameSize; ++i) {
        input[c][i] = in[static_cast<size_t>(f + i)];
        if (sideChainCount) input[2 + c][i] = key[static_cast<size_t>(f + i)];
      }
    for (auto& b : output) b.clear();
    fx->process(output, input, sideChainCount);
    for (int i = 0; i < kFrameSize; ++i) out[static_cast<size_t>(f + i)] = output[0][i];
  }
  return correlate(in, out);
}

TEST(EffectLatency, everyTypeDelaysByWhatItReportsOnPlainAndSideChainedPaths) {
  const int* codes;
  const int n = dspTypeCodes(&codes);
  for (const Path path : {Path::kPlain, Path::kSideChained}) {
    const char* pathName = path == Path::kPlain ? "plain" : "side-chained";
    std::ostringstream unmeasured;
    int measured = 0;
    for (int i = 0; i < n; ++i) {
      const int code = codes[i];
      std::unique_ptr<DspEffect> probe(dspCreateEffect(code));
      ASSERT_NE(probe, nullptr) << code;
      probe->setSampleRate(kRate, 2, 2);
      DspEffectInfo info;
      probe->getInfo(&info);
      std::vector<float> out;
      const Measured m = measureDelay(code, path, out);
      if (m.correlation < kMeasurable) {
        unmeasured << ' ' << code;
        continue;
      }
      ++measured;
      if (const auto* d = std::find_if(std::begin(kDelayIsTheSound), std::end(kDelayIsTheSound),
                                       [code](const DesignedDelay& x) { return x.code == code; });
          d != std::end(kDelayIsTheSound)) {
        EXPECT_EQ(info.latency, 0) << "type " << code;
        EXPECT_NEAR(m.lag, d->lag, kPhaseAllowance) << "type " << code << ", " << pathName << " path";
        continue;
      }
      // Earlier than reported: ahead of a parallel dry track the host has delayed by it.
      EXPECT_GE(m.lag, info.latency) << "type " << code << ", " << pathName << " path, reports " << info.latency
                                     << ", measured " << m.lag << " (correlation " << m.correlation << ")";
      EXPECT_LE(m.lag, info.latency + kPhaseAllowance)
          << "type " << code << ", " << pathName << " path, reports " << info.latency << ", measured " << m.lag
          << " (correlation " << m.correlation << ")";
    }
    std::cout << pathName << " path: measured " << measured << " of " << n
              << " types; no delayed copy of the input from:" << unmeasured.str() << "\n";
  }
}

// The effect alone in Aux 1, fed by a send before the In row with In muted: what the
// engine plays of a parallel row, against the delay its compensation gives the dry path.
struct ParallelMeasure {
  Measured m;
  int dryDelay = 0;
};
ParallelMeasure measureInParallelRow(int code) {
  auto engine = std::make_unique<DspEngine>();
  DspEngine& e = *engine;
  e.setSampleRate(kRate, 2, 2);
  e.reset();
  ParallelMeasure r;
  if (!e.insertEffect(code, 1, 0, 0, nullptr)) return r;
  e.sendPosition[0] = e.sendPosition[1] = 0;
  for (auto [index, value] : {std::pair<int, float>{37, 1.0f}, {11, 0.0f}, {44, 0.0f}})
    e.setParameter(0, -1, index, value, 0);
  e.updateLatencies();
  r.dryDelay = e.mixer().delay[0];
  const std::vector<float> silence(16 * 1500, 0.0f);
  std::vector<float> scratchL(silence.size()), scratchR(silence.size());
  const std::vector<float> in = testsupport::noise(kFrames, kLowLevel, 777u);
  std::vector<float> outL(kFrames), outR(kFrames);
  auto run = [&e](const std::vector<float>& x, std::vector<float>& l, std::vector<float>& rr) {
    for (size_t at = 0; at < x.size(); at += 256) {
      const int count = static_cast<int>(std::min<size_t>(256, x.size() - at));
      float* i[2] = {const_cast<float*>(x.data() + at), const_cast<float*>(x.data() + at)};
      float* o[2] = {l.data() + at, rr.data() + at};
      e.process(o, i, count, 0, nullptr, 0);
    }
  };
  run(silence, scratchL, scratchR);  // the engine's gains glide to the settings
  run(in, outL, outR);
  r.m = correlate(in, outL);
  return r;
}

TEST(EffectLatency, everyTypeInAParallelRowLinesUpWithTheCompensatedDryPath) {
  const int* codes;
  const int n = dspTypeCodes(&codes);
  for (int i = 0; i < n; ++i) {
    const int code = codes[i];
    if (std::any_of(std::begin(kDelayIsTheSound), std::end(kDelayIsTheSound),
                    [code](const DesignedDelay& x) { return x.code == code; }) ||
        std::find(std::begin(kEchoes), std::end(kEchoes), code) != std::end(kEchoes))
      continue;
    const ParallelMeasure p = measureInParallelRow(code);
    if (p.m.correlation < kMeasurable) continue;
    EXPECT_GE(p.m.lag, p.dryDelay) << "type " << code << " plays " << p.dryDelay - p.m.lag
                                   << " samples ahead of the dry path";
    EXPECT_LE(p.m.lag, p.dryDelay + kPhaseAllowance) << "type " << code << " plays " << p.m.lag - p.dryDelay
                                                     << " samples behind the dry path";
  }
}

}  // namespace
