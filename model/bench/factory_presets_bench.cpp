// Every factory preset as a session plays it: loaded through the bridge, 48 kHz stereo
// noise in 512-sample host blocks, flush-to-zero on. "core_percent" is the share of one
// core the preset takes (CPU time of the block calls only); the heaviest presets show at
// the top of a sorted run. The last line, BM_FactoryPresetPack, sums the presets that ran
// (each at its best, over repetitions too) and names the heaviest.

#include <benchmark/benchmark.h>
#include <time.h>
#include <xmmintrin.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "model/engine_bridge.h"
#include "tests/support/program_path.h"
#include "tests/support/signals.h"

namespace {
constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kSeconds = 2;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Each preset's best share of a core so far, by name.
std::map<std::string, double>& bestShares() {
  static std::map<std::string, double> shares;
  return shares;
}

void runPreset(benchmark::State& state, const std::string& name, const std::string& text) {
  const unsigned savedCsr = _mm_getcsr();
  _mm_setcsr(savedCsr | 0x8040);  // FTZ | DAZ, as hosts run
  Core* core = createCore(0, static_cast<float>(kRate));
  if (engineCommand(core, bridge::kLoadXml, 0, 0.0f, text.c_str()) < 0.5f) {
    state.SkipWithError("the preset did not load");
    engineCommand(core, bridge::kDestroy, 0, 0.0f, nullptr);
    _mm_setcsr(savedCsr);
    return;
  }
  const auto left = testsupport::noise(kRate, 0.25f, 1), right = testsupport::noise(kRate, 0.25f, 2);
  std::vector<float> l(kBlock), r(kBlock);
  float* ch[2] = {l.data(), r.data()};
  const int blocks = kSeconds * kRate / kBlock;
  double best = 1e30;
  for (auto _ : state) {
    double seconds = 0.0;
    for (int b = 0; b < blocks; ++b) {
      const int at = (b * kBlock) % (kRate - kBlock);
      std::copy(left.begin() + at, left.begin() + at + kBlock, l.begin());
      std::copy(right.begin() + at, right.begin() + at + kBlock, r.begin());
      const double t0 = threadSeconds();
      coreProcess(core, ch, 2, 2, kBlock, 0);
      seconds += threadSeconds() - t0;
      benchmark::DoNotOptimize(l[0]);
    }
    best = std::min(best, seconds);
  }
  // The best of the iterations: the least disturbed by other work on the machine.
  const double share = 100.0 * best / (static_cast<double>(blocks) * kBlock / kRate);
  state.counters["core_percent"] = share;
  const auto [at, fresh] = bestShares().emplace(name, share);
  if (!fresh) at->second = std::min(at->second, share);
  engineCommand(core, bridge::kDestroy, 0, 0.0f, nullptr);
  _mm_setcsr(savedCsr);
}

void runPack(benchmark::State& state) {
  for (auto _ : state) {
  }
  double sum = 0.0, heaviest = 0.0;
  std::string heaviestName;
  for (const auto& [name, share] : bestShares()) {
    sum += share;
    if (share > heaviest) heaviest = share, heaviestName = name;
  }
  state.counters["sum_core_percent"] = sum;
  state.counters["heaviest_core_percent"] = heaviest;
  state.counters["presets"] = static_cast<double>(bestShares().size());
  state.SetLabel("heaviest: " + heaviestName);
}

// One benchmark per preset file of the factory pack's source folder, named by its path,
// then the pack's sum (benchmarks run in the order they are registered).
const bool registered = [] {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(testsupport::programPath(VELMOR_FACTORY_PRESETS_DIR)))
    if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string preset = fs::relative(file, testsupport::programPath(VELMOR_FACTORY_PRESETS_DIR)).replace_extension().string();
    benchmark::RegisterBenchmark(("BM_FactoryPreset/" + preset).c_str(),
                                 [text, preset](benchmark::State& s) { runPreset(s, preset, text); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_FactoryPresetPack", runPack)->Iterations(1);
  return true;
}();

}  // namespace
