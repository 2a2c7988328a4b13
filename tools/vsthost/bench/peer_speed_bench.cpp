// Our effect families beside their best Linux peers, measured side by side in one run:
// 48 kHz stereo noise, the CPU time of the processing loop only, the best of five rounds
// that alternate ours and the peer, flush-to-zero and denormals-are-zero on as hosts set
// them. Ours run through the factory in 16-sample frames as the engine runs them; the
// peers (Debian's lsp-plugins-vst and dragonfly-reverb-vst) through our VST 2 host in
// blocks of 64. Counters: each side's real-time factor and "ratio" (ours / peer, higher
// is better for us). A peer that is not installed is skipped.
//
// The engine pair is the engine with 20 pass-through slots against the bare frame copies
// those slots make: its ratio says how close a pass-through slot comes to a copy.

#include <benchmark/benchmark.h>
#include <time.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/effect.h"
#include "engine/dsp_engine.h"
#include "engine/factory.h"
#include "engine/pass_through.h"
#include "platform/vst/vst_host.h"
#include "tests/support/signals.h"

namespace {
constexpr int kRate = 48000;
constexpr int kPeerBlock = 64;
constexpr int kSeconds = 2;  // audio per round and side
constexpr int kRounds = 5;
constexpr int kSamples = kRate * kSeconds;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct FlushDenormals {
  unsigned saved = _mm_getcsr();
  FlushDenormals() { _mm_setcsr(saved | 0x8040); }  // FTZ | DAZ
  ~FlushDenormals() { _mm_setcsr(saved); }
};

struct Signal {
  std::vector<float> left = testsupport::noise(kSamples, 0.5f, 1);
  std::vector<float> right = testsupport::noise(kSamples, 0.5f, 2);
};
const Signal& signal() {
  static const Signal s;
  return s;
}

// One side of a pair: run() processes kSamples of the signal and returns its CPU seconds.
using Runner = std::function<double()>;

// ---- ours: an effect from the factory, frame by frame ---------------------------------

struct OurEffect {
  std::unique_ptr<DspEffect> fx;
  std::vector<AlignedBlock16> frames;  // the signal as frames, left and right interleaved

  OurEffect(int code, const std::vector<std::pair<int, float>>& params) : fx(dspCreateEffect(code)) {
    fx->setSampleRate(static_cast<float>(kRate), 2, 2);
    fx->reset();
    for (const auto& [index, value] : params) fx->setParameter(index, value, 0);
    const Signal& s = signal();
    frames.resize(2 * kSamples / kFrameSize);
    for (int f = 0; f < kSamples / kFrameSize; ++f) {
      frames[2 * f].load(s.left.data() + f * kFrameSize);
      frames[2 * f + 1].load(s.right.data() + f * kFrameSize);
    }
  }
  double run() {
    AlignedBlock16 out[2];
    const int count = kSamples / kFrameSize;
    const double t0 = threadSeconds();
    for (int f = 0; f < count; ++f) {
      fx->process(out, &frames[2 * f], 0);
      benchmark::DoNotOptimize(out[0].data[0]);
      benchmark::DoNotOptimize(out[1].data[0]);
    }
    return threadSeconds() - t0;
  }
};

// ---- peers: a VST 2 plug-in through our host ------------------------------------------

struct Peer {
  std::unique_ptr<VstLibrary> library;
  VstHostedPlugin plugin;
  std::string error;
  std::vector<float> outL = std::vector<float>(kPeerBlock), outR = std::vector<float>(kPeerBlock);

  explicit Peer(const char* path) {
    library = VstLibrary::load(path, &error);
    if (!library) return;
    if (!plugin.create(library->entry(), &error)) {
      library.reset();
      return;
    }
    plugin.start(kRate, kPeerBlock);
  }
  ~Peer() {
    if (library) {
      plugin.stop();
      plugin.close();
    }
  }
  bool ok() const { return library != nullptr; }

  int index(const char* name) {
    AEffect* e = plugin.effect();
    for (int i = 0; i < e->numParams; ++i)
      if (plugin.parameterName(i) == name) return i;
    return -1;
  }
  void set(int i, float normalised) { plugin.effect()->setParameter(plugin.effect(), i, normalised); }
  // The normalised value whose shown number is nearest to `value` (a scan of the range).
  bool setShown(const char* name, double value) {
    const int i = index(name);
    if (i < 0) return false;
    float best = -1.0f;
    double bestError = 1e30;
    for (int k = 0; k <= 2000; ++k) {
      const float v = static_cast<float>(k) / 2000.0f;
      set(i, v);
      const double shown = std::strtod(plugin.parameterDisplay(i).c_str(), nullptr);
      if (std::fabs(shown - value) < bestError) bestError = std::fabs(shown - value), best = v;
    }
    set(i, best);
    return bestError < 0.05 * std::max(1.0, std::fabs(value));
  }
  // The normalised value whose display starts with `text`.
  bool setChoice(int i, const char* text) {
    for (int k = 0; k <= 200; ++k) {
      const float v = static_cast<float>(k) / 200.0f;
      set(i, v);
      if (plugin.parameterDisplay(i).rfind(text, 0) == 0) return true;
    }
    return false;
  }
  std::string names() {
    std::string all;
    for (int i = 0; i < plugin.effect()->numParams; ++i) all += plugin.parameterName(i) + " ";
    return all;
  }

  double run() {
    const Signal& s = signal();
    float* outs[2] = {outL.data(), outR.data()};
    const double t0 = threadSeconds();
    for (int at = 0; at + kPeerBlock <= kSamples; at += kPeerBlock) {
      float* ins[2] = {const_cast<float*>(s.left.data()) + at, const_cast<float*>(s.right.data()) + at};
      plugin.process(ins, outs, kPeerBlock);
      benchmark::DoNotOptimize(outL[0]);
    }
    return threadSeconds() - t0;
  }
};

// Alternates the two sides for kRounds after one unmeasured round each, keeps each
// side's best and reports both real-time factors and their ratio.
void sideBySide(benchmark::State& state, const Runner& ours, const Runner& peer) {
  FlushDenormals ftz;
  for (auto _ : state) {
    ours();
    peer();
    double bestOurs = 1e30, bestPeer = 1e30;
    for (int r = 0; r < kRounds; ++r) {
      bestOurs = std::min(bestOurs, ours());
      bestPeer = std::min(bestPeer, peer());
    }
    state.counters["ours_x_realtime"] = kSeconds / bestOurs;
    state.counters["peer_x_realtime"] = kSeconds / bestPeer;
    state.counters["ratio"] = bestPeer / bestOurs;
  }
}

void runPair(benchmark::State& state, int code, const std::vector<std::pair<int, float>>& params,
             const char* peerPath, const std::function<bool(Peer&)>& setupPeer) {
  Peer peer(peerPath);
  if (!peer.ok()) {
    state.SkipWithError(("peer not loadable: " + peer.error).c_str());
    return;
  }
  if (!setupPeer(peer)) {
    state.SkipWithError(("peer without the expected parameters; it has: " + peer.names()).c_str());
    return;
  }
  OurEffect ours(code, params);
  sideBySide(state, [&] { return ours.run(); }, [&] { return peer.run(); });
}

constexpr const char* kLsp = "/usr/lib/vst/lsp-plugins/";
constexpr const char* kDragonfly = "/usr/lib/lxvst/";

// Both at a -30 dB threshold, every other control as it comes.
void BM_Compressor_vs_LspCompressorStereo(benchmark::State& state) {
  runPair(state, 182, {{0, -30.0f}}, (std::string(kLsp) + "compressor-stereo.so").c_str(),
          [](Peer& p) { return p.setShown("al", -30.0); });
}

// Five bell bands on both: ours at 90 Hz, 300 Hz, 1.5 kHz, 6 kHz with its high band a
// peak too; the peer's first five bands set to bells.
void BM_ParametricEq_vs_LspParaEqX16(benchmark::State& state) {
  runPair(state, 185,
          {{0, 0}, {1, 6}, {2, 90}, {4, -4}, {5, 300}, {7, 5}, {8, 1500}, {10, -3}, {11, 6000}, {13, 0}, {14, 4}},
          (std::string(kLsp) + "para-equalizer-x16-stereo.so").c_str(), [](Peer& p) {
            // Bands k = 0..4: type at 13 + 9k, frequency at 18 + 9k, gain at 19 + 9k.
            for (int k = 0; k < 5; ++k) {
              if (!p.setChoice(13 + 9 * k, "Bell")) return false;
              p.set(18 + 9 * k, 0.3f + 0.1f * static_cast<float>(k));
              p.set(19 + 9 * k, k % 2 ? 0.7f : 0.4f);
            }
            return true;
          });
}

void BM_Hall_vs_DragonflyHall(benchmark::State& state) {
  runPair(state, 127, {}, (std::string(kDragonfly) + "DragonflyHallReverb-vst.so").c_str(),
          [](Peer&) { return true; });
}
void BM_Room_vs_DragonflyRoom(benchmark::State& state) {
  runPair(state, 126, {}, (std::string(kDragonfly) + "DragonflyRoomReverb-vst.so").c_str(),
          [](Peer&) { return true; });
}
void BM_Plate_vs_DragonflyPlate(benchmark::State& state) {
  runPair(state, 125, {}, (std::string(kDragonfly) + "DragonflyPlateReverb-vst.so").c_str(),
          [](Peer&) { return true; });
}

// ---- the engine with 20 pass-through slots against 20 bare frame copies ---------------

constexpr int kEngineBlock = 512;

void BM_Engine20PassThroughSlots_vs_FrameCopies(benchmark::State& state) {
  DspEngine engine;
  engine.setSampleRate(static_cast<float>(kRate), 2, 2);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 5; ++col) engine.insertEffect(kTypeSamplePicker, row, col, 0, nullptr);
  // Sends and aux levels on, so every chain carries signal.
  for (int index : {11, 14, 16, 44, 46}) engine.setParameter(0, -1, index, -6.0f, 0);
  engine.reset();
  const Signal& s = signal();
  std::vector<float> outL(kEngineBlock), outR(kEngineBlock);
  const auto ours = [&] {
    float* outs[2] = {outL.data(), outR.data()};
    const double t0 = threadSeconds();
    for (int at = 0; at + kEngineBlock <= kSamples; at += kEngineBlock) {
      float* ins[2] = {const_cast<float*>(s.left.data()) + at, const_cast<float*>(s.right.data()) + at};
      engine.process(outs, ins, kEngineBlock, 0, nullptr, 0);
      benchmark::DoNotOptimize(outL[0]);
    }
    return threadSeconds() - t0;
  };
  // What 20 slots must do at least: copy each stereo frame 20 times.
  AlignedBlock16 a[2], b[2];
  const auto copies = [&] {
    const double t0 = threadSeconds();
    for (int at = 0; at + kFrameSize <= kSamples; at += kFrameSize) {
      a[0].load(s.left.data() + at);
      a[1].load(s.right.data() + at);
      for (int slot = 0; slot < 20; ++slot) {
        AlignedBlock16* from = slot % 2 ? b : a;
        AlignedBlock16* to = slot % 2 ? a : b;
        to[0].copyFrom(from[0]);
        to[1].copyFrom(from[1]);
        benchmark::ClobberMemory();
      }
      benchmark::DoNotOptimize(a[0].data[0]);
    }
    return threadSeconds() - t0;
  };
  sideBySide(state, ours, copies);
}

}  // namespace

BENCHMARK(BM_Compressor_vs_LspCompressorStereo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParametricEq_vs_LspParaEqX16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hall_vs_DragonflyHall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Room_vs_DragonflyRoom)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plate_vs_DragonflyPlate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine20PassThroughSlots_vs_FrameCopies)->Iterations(1)->Unit(benchmark::kMillisecond);
