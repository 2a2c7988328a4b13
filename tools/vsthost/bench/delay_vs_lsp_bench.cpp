// Our delays beside Debian's LSP artistic delay in the same run: one second of stereo
// noise at 48 kHz per iteration, reported as the share of one core ("core_percent").
// The LSP plug-in runs through our VST 2 host with two taps, each with feedback and its
// low- and high-cut filters on; ours run as the engine runs them, frame by frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "effects/mod_space/digital_echo.h"
#include "effects/mod_space/multitap_delay.h"
#include "effects/mod_space/tape_delay.h"
#include "platform/vst/vst_host.h"
#include "tests/support/signals.h"

namespace {
constexpr int kRate = 48000;
constexpr int kBlock = 512;
const char* const kArtDelay = "/usr/lib/vst/lsp-plugins/art-delay-stereo.so";

void setCorePercent(benchmark::State& state) {
  // Each iteration stands for one second of audio, so CPU seconds per iteration are the share of a
  // core. kIsRate divides the value by the measured time and kInvert flips the result: 20
  // iterations in 0.1 s give 0.2 / 0.1 = 2, inverted 0.5, that is 0.5 percent.
  state.counters["core_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.01,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Sets a parameter by its name; false when the plug-in has none of that name.
bool setNamed(VstHostedPlugin& p, const char* name, float value) {
  AEffect* e = p.effect();
  // A linear scan by exact name, in which the first match wins; it runs during setup, outside the
  // timed loop.
  for (int i = 0; i < e->numParams; ++i)
    if (p.parameterName(i) == name) {
      e->setParameter(e, i, value);
      return true;
    }
  return false;
}

void BM_LspArtDelayTwoTaps(benchmark::State& state) {
  auto library = VstLibrary::load(kArtDelay);
  if (!library) {
    // SkipWithError only marks the run as failed, so the return is what keeps the loop from being
    // entered.
    state.SkipWithError("LSP artistic delay not installed");
    return;
  }
  // Declared after library, so it is destroyed first, while the library is still held.
  VstHostedPlugin plugin;
  plugin.create(library->entry());
  plugin.start(kRate, kBlock);
  for (const char* tap : {"0", "1"}) {
    const std::string t(tap);
    // The tap's digit completes each parameter name, such as "on0" and "on1". Once a name is
    // missing, ok stays false and the later calls are short-circuited.
    bool ok = setNamed(plugin, ("on" + t).c_str(), 1.0f);
    ok = ok && setNamed(plugin, ("dadd" + t).c_str(), t == "0" ? 0.04f : 0.05f);
    ok = ok && setNamed(plugin, ("eq" + t).c_str(), 1.0f) && setNamed(plugin, ("lc" + t).c_str(), 1.0f);
    ok = ok && setNamed(plugin, ("hc" + t).c_str(), 1.0f) && setNamed(plugin, ("fbe" + t).c_str(), 1.0f);
    ok = ok && setNamed(plugin, ("fbg" + t).c_str(), 0.6f);
    if (!ok) {
      state.SkipWithError("LSP artistic delay without the expected parameters");
      return;
    }
  }
  const auto noise = testsupport::noise(kRate, 0.5f);
  std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
  float* ins[] = {l.data(), r.data()};
  float* outs[] = {ol.data(), orr.data()};
  for (auto _ : state) {
    // Whole blocks only, which keeps the copies inside the noise: 93 blocks, ending at sample
    // 47616.
    for (int at = 0; at + kBlock <= kRate; at += kBlock) {
      // Both channels get the same noise, copied because process takes non-const pointers; the
      // copying counts towards the measured time.
      std::copy(noise.begin() + at, noise.begin() + at + kBlock, l.begin());
      std::copy(noise.begin() + at, noise.begin() + at + kBlock, r.begin());
      plugin.process(ins, outs, kBlock);
      benchmark::DoNotOptimize(ol.data());
    }
  }
  setCorePercent(state);
}
BENCHMARK(BM_LspArtDelayTwoTaps)->Unit(benchmark::kMillisecond);

// Expects an effect already configured and reset. Its state carries over from one iteration to the
// next, so later iterations start with the delay lines filled.
void runOurs(benchmark::State& state, DspEffect& fx) {
  const auto noise = testsupport::noise(kRate, 0.5f);
  AlignedBlock16 in[2], out[2];
  for (auto _ : state) {
    for (int at = 0; at + kFrameSize <= kRate; at += kFrameSize) {
      in[0].load(noise.data() + at);
      in[1].load(noise.data() + at);
      fx.process(out, in, 0);
      benchmark::DoNotOptimize(out[0].data[0]);
    }
  }
  setCorePercent(state);
}

void BM_OurTapeDelay(benchmark::State& state) {
  TapeDelayEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  fx.setParameter(TapeDelayEffect::kTime, 0.4f, 0);
  fx.setParameter(TapeDelayEffect::kSpread, 0.1f, 0);
  // Effect parameters are given in the effect's own units, here 50, unlike the 0 to 1 values
  // setNamed passes to the plug-in.
  fx.setParameter(TapeDelayEffect::kRegen, 50, 0);
  fx.setParameter(TapeDelayEffect::kDist, 30, 0);
  fx.reset();
  runOurs(state, fx);
}
BENCHMARK(BM_OurTapeDelay)->Unit(benchmark::kMillisecond);

void BM_OurDigitalEcho(benchmark::State& state) {
  AmsRmx16EchoEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  fx.setParameter(AmsRmx16EchoEffect::kDecayL, 5, 0);
  fx.setParameter(AmsRmx16EchoEffect::kDecayR, 5, 0);
  fx.reset();
  runOurs(state, fx);
}
BENCHMARK(BM_OurDigitalEcho)->Unit(benchmark::kMillisecond);

void BM_OurMultiTapDelay(benchmark::State& state) {
  AdaStd1DelayEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  fx.setParameter(AdaStd1DelayEffect::kRegeneration, 1, 0);
  fx.setParameter(AdaStd1DelayEffect::kRegenLevel, 50, 0);
  fx.reset();
  runOurs(state, fx);
}
BENCHMARK(BM_OurMultiTapDelay)->Unit(benchmark::kMillisecond);
}  // namespace
