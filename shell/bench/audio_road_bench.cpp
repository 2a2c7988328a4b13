// The shell's own cost per host block: the plug-in's audio road around the engine call,
// against the engine's block call alone on the same preset (512 frames, stereo, 48 kHz).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/engine_bridge.h"
#include "shell/engine_holder.h"
#include "shell/tests/engine_mode_plug.h"
#include "shell/velmor_plug.h"

namespace {

constexpr int kFrames = 512;
constexpr float kRate = 48000.0f;

VstTimeInfo hostTime{};

VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&hostTime);
    default: return 0;
  }
}

// Keeps the plug-in's folders out of the real home.
struct TemporaryHome {
  TemporaryHome() {
    char pattern[] = "/tmp/velmor-bench-XXXXXX";
    if (mkdtemp(pattern)) {
      root = pattern;
      setenv("HOME", pattern, 1);
    }
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS"}) unsetenv(v);
  }
  ~TemporaryHome() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  std::string root;
} temporaryHome;

// The plug-in resumed at the benchmark's rate, with or without the preset playing.
std::unique_ptr<plugtest::EngineModePlug> makePlug(bool withPreset) {
  auto plug = std::make_unique<plugtest::EngineModePlug>(&benchHost);
  plug->setSampleRate(kRate);
  plug->setBlockSize(kFrames);
  plug->resume();
  if (withPreset) plug->loadTestPreset(plugtest::emptyPresetText());
  return plug;
}

struct Block {
  Block() : l(kFrames), r(kFrames) {
    for (int k = 0; k < kFrames; ++k) l[k] = r[k] = 0.25f * static_cast<float>(std::sin(0.05 * k));
  }
  std::vector<float> l, r;
  float* io[2] = {l.data(), r.data()};
};

void runPlug(benchmark::State& state, bool withPreset, int latency, float input, bool playing) {
  hostTime.flags = kVstTempoValid | kVstPpqPosValid;
  hostTime.tempo = 120.0;
  auto made = makePlug(withPreset);
  plugtest::EngineModePlug& plug = *made;
  plug.setLatency(latency);
  plug.setParameter(VelmorPlug::kParamInput, input);
  Block block;
  for (auto _ : state) {
    if (playing) hostTime.ppqPos += 0.021;  // the song moves on every block, and the engine hears it
    plug.processReplacing(block.io, block.io, kFrames);
    benchmark::DoNotOptimize(block.l.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_CoreProcessAlone(benchmark::State& state) {
  EngineHolder holder(kRate);
  holder.command(bridge::kLoadXml, 0, 0.0f, plugtest::emptyPresetText().c_str());
  Block block;
  for (auto _ : state) {
    coreProcess(holder.core(), block.io, 2, 2, kFrames, 0);
    benchmark::DoNotOptimize(block.l.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Stopped transport: the difference to the engine alone is the shell's own work.
void BM_PlugEngineMode(benchmark::State& state) { runPlug(state, true, 0, 1.0f, false); }
void BM_PlugEngineModePlaying(benchmark::State& state) { runPlug(state, true, 0, 1.0f, true); }
void BM_PlugPassThrough(benchmark::State& state) { runPlug(state, false, 0, 0.75f, true); }
void BM_PlugPassThroughWithLatency(benchmark::State& state) { runPlug(state, false, 300, 0.75f, true); }

}  // namespace

BENCHMARK(BM_CoreProcessAlone);
BENCHMARK(BM_PlugEngineMode);
BENCHMARK(BM_PlugEngineModePlaying);
BENCHMARK(BM_PlugPassThrough);
BENCHMARK(BM_PlugPassThroughWithLatency);
