// How long the audio thread waits for the engine object's lock while a host thread works
// on the same engine object: automating the controls (Level, Shape, Blend; Input is the
// shell's own gain and reaches no lock) once per audio block, or loading presets one after
// the other, on a machine loaded with a spinning thread per core. The audio thread plays
// 64-sample blocks at 48 kHz in real time and takes the lock itself before each block
// (the block call takes it again, which the lock allows), timing the wait when another
// thread holds it.
// "max_wait_us" is the longest wait, "p999_wait_us" the 99.9th percentile, "waits" the
// number of blocks that found the lock taken and "over_tenth" those that waited longer
// than a tenth of a block (133 us), of the 2250 blocks; "host_rounds" counts the host
// thread's rounds (of three control values, or one preset load).

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "model/core.h"
#include "model/engine_bridge.h"
#include "model/engine_commands.h"
#include "tests/support/program_path.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr double kSeconds = 3.0;
constexpr double kTenthOfABlockUs = 1e6 * kBlock / kRate / 10.0;

std::string presetText(const char* path) {
  std::ifstream in(std::filesystem::path(testsupport::programPath(VELMOR_FACTORY_PRESETS_DIR)) / (std::string(path) + ".xml"), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A thread per core that spins until told to stop: the machine under load.
class Load {
 public:
  Load() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        volatile double x = 1.0;
        while (!stop_.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
      });
  }
  ~Load() {
    stop_.store(true);
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

enum class HostWork { kAutomation, kPresetLoads };

void lockWait(benchmark::State& state, const char* path, HostWork work) {
  const std::string text = presetText(path), other = presetText("Bass/Solid Bass");
  Core* core = createCore(0, static_cast<float>(kRate));
  if (engineCommand(core, bridge::kLoadXml, 0, 0.0f, text.c_str()) < 0.5f) {
    state.SkipWithError("the preset did not load");
    engineCommand(core, bridge::kDestroy, 0, 0.0f, nullptr);
    return;
  }
  std::vector<double> waits;
  std::atomic<int> rounds{0};
  for (auto _ : state) {
    Load load;
    std::atomic<bool> done{false};
    std::thread host([&] {
      const auto period = std::chrono::microseconds(1000000 * kBlock / kRate);
      for (int k = 0; !done.load(); ++k) {
        if (work == HostWork::kAutomation) {
          // One new value of each control per block, sweeping up and down.
          const float v = 0.5f + 0.45f * static_cast<float>(std::sin(0.01 * k));
          engineCommand(core, bridge::kSetValue, bridge::kOutVolume, v, nullptr);
          engineCommand(core, bridge::kSetValue, bridge::xfaderIndex(0), v, nullptr);
          engineCommand(core, bridge::kSetValue, bridge::xfaderIndex(1), 1.0f - v, nullptr);
          std::this_thread::sleep_for(period);
        } else {
          engineCommand(core, bridge::kLoadXml, 0, 0.0f, (k & 1 ? text : other).c_str());
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        rounds.fetch_add(1);
      }
    });
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040);  // FTZ | DAZ, as hosts run
    std::vector<float> l(kBlock), r(kBlock);
    float* ch[2] = {l.data(), r.data()};
    const int blocks = static_cast<int>(kSeconds * kRate / kBlock);
    waits.assign(static_cast<size_t>(blocks), 0.0);
    auto deadline = Clock::now();
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < kBlock; ++i) l[i] = r[i] = 0.25f * static_cast<float>(std::sin(0.03 * (b * kBlock + i)));
      // Only a lock another thread holds is a wait; the clock around a free one would
      // count the audio thread's own preemption on the loaded machine.
      double wait = 0.0;
      if (!core->getLock().tryEnter()) {
        const auto t0 = Clock::now();
        core->getLock().enter();
        wait = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      }
      coreProcess(core, ch, 2, 2, kBlock, 0);
      core->getLock().exit();
      waits[static_cast<size_t>(b)] = wait;
      deadline += std::chrono::microseconds(1000000 * kBlock / kRate);
      std::this_thread::sleep_until(deadline);
    }
    _mm_setcsr(savedCsr);
    done.store(true);
    host.join();
  }
  std::vector<double> sorted = waits;
  std::sort(sorted.begin(), sorted.end());
  state.counters["max_wait_us"] = sorted.back();
  state.counters["p999_wait_us"] = sorted[static_cast<size_t>(0.999 * static_cast<double>(sorted.size() - 1))];
  state.counters["waits"] =
      static_cast<double>(std::count_if(sorted.begin(), sorted.end(), [](double w) { return w > 0.0; }));
  state.counters["host_rounds"] = rounds.load();
  state.counters["over_tenth"] =
      static_cast<double>(std::count_if(sorted.begin(), sorted.end(), [](double w) { return w > kTenthOfABlockUs; }));
  engineCommand(core, bridge::kDestroy, 0, 0.0f, nullptr);
}

const bool registered = [] {
  for (const char* path : {"Drums/Drum Bus Glue", "Vocals/Warm Vocal Room", "Guitars/Clean Chorus", "Master/Master Polish"}) {
    for (HostWork work : {HostWork::kAutomation, HostWork::kPresetLoads}) {
      const std::string name = std::string("BM_CoreLockWait/") + (work == HostWork::kAutomation ? "automation/" : "preset_loads/") + path;
      benchmark::RegisterBenchmark(name.c_str(), [path, work](benchmark::State& s) { lockWait(s, path, work); })
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
