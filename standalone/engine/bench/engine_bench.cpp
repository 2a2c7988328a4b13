// Speed of the standalone engine: the audio callback for a 2048-frame block through five
// pass-through plug-ins with the metronome on and 32 routed outputs (the block lasts
// 46.4 ms at 44.1 kHz; the target is under 1 % of it), packed decoding (target 50 million
// samples a second) and resampling a one-second click (target 20 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/vst/vst_host.h"
#include "standalone/engine/audio_host.h"
#include "standalone/engine/farray.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/engine/tests/fake_backend.h"
#include "tests/support/program_path.h"

namespace {

// Opening the device leaves the stream callback and its user pointer in the log, so the loop calls
// the callback directly on this thread. Devices, plug-ins and buffers are set up before the loop
// and stay out of the timing.
void BM_Callback2048FiveSlotsMetronome32Outputs(benchmark::State& state) {
  auto log = std::make_shared<enginetest::FakeStreamLog>();
  enginetest::FakeBackend::Devices d;
  d.devices = {{"Card", 0, 2, 32, 0.005, 0.010, 44100.0}};
  AudioHost audio(nullptr, std::make_unique<enginetest::FakeBackend>(d, log));
  audio.openNewDev("ALSA", "Card", "Card", 2048, -1, nullptr);
  for (int i = 0; i < AudioHost::kOutputs; ++i) {
    audio.setOutputEnabled(i, true);
    audio.setOutputRoute(i, i);
  }
  tarnhost engine;
  engine.setInputChannels(0, 1);
  auto library = VstLibrary::load(testsupport::programPath(VELMOR_TEST_GAIN2));
  std::vector<AEffect*> plugs;
  for (int s = 0; s < tarnhost::kSlots; ++s) {
    AEffect* e = library->entry()(&tarnhost::HostCallback);
    // Rate and block size are given after effOpen and before effMainsChanged switches the plug-in
    // on, since a VST 2 plug-in expects them while it is suspended.
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, 2048, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    engine.insertPlug(e, s);
    plugs.push_back(e);
  }
  engine.setOnlyWhilePlaying(false);
  engine.setMetronomeOn(true);
  TarnWorkThread work(&engine);
  audio.setWorkThread(&work);
  std::vector<std::vector<float>> device(32, std::vector<float>(2048));
  std::vector<float*> outs;
  for (auto& c : device) outs.push_back(c.data());
  std::vector<std::vector<float>> input(2, std::vector<float>(2048, 0.1f));
  std::vector<const float*> ins{input[0].data(), input[1].data()};
  for (auto _ : state) {
    log->callback(ins.data(), outs.data(), 2048, log->user);
    benchmark::DoNotOptimize(device[31][2047]);
  }
  // One block lasts 0.04644 s, so a callback that takes 232 microseconds shows as 0.5 percent.
  const double blockSeconds = 2048.0 / 44100.0;
  // Seconds per block over one hundredth of the block's duration: the share in percent.
  state.counters["percent_of_block"] =
      benchmark::Counter(blockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The work thread object is declared after the audio host and dies before it, so it is detached
  // first. The slots are emptied before effClose, after which a plug-in's effect may no longer be
  // used.
  audio.setWorkThread(nullptr);
  for (int s = 0; s < tarnhost::kSlots; ++s) engine.removePlug(s);
  for (AEffect* e : plugs) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_Callback2048FiveSlotsMetronome32Outputs)->Unit(benchmark::kMicrosecond);

// The decay starts again every 44100 samples. For 1 << 20 samples the last restart is at 1014300,
// so a packed array can turn to narrower segments only after that.
std::vector<float> decayingTone(int n) {
  std::vector<float> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<float>(0.9 * std::exp(-(i % 44100) / 8000.0) * std::sin(i * 0.11));
  return s;
}

void BM_PackedDecode(benchmark::State& state) {
  const int n = 1 << 20;
  const std::vector<float> s = decayingTone(n);
  PackedArray p;
  p.width = 16;
  p.flags = static_cast<int16_t>(state.range(0));
  p.pack(s.data(), n, 2048);
  std::vector<float> out(static_cast<size_t>(n));
  for (auto _ : state) {
    // Reading starts at sample 0 with a new state, so differential mode carries no running value
    // over from the pass before and needs no support array.
    PackedArray::DecodeState st;
    p.read(out.data(), 0, n, &st);
    benchmark::DoNotOptimize(out[static_cast<size_t>(n - 1)]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PackedDecode)
    ->Arg(PackedArray::kBitPacked)
    ->Arg(PackedArray::kBitPacked | PackedArray::kDifferential)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

void BM_ResampleOneSecondClick(benchmark::State& state) {
  const std::vector<float> s = decayingTone(44100);
  for (auto _ : state) {
    // Resampling changes the array and returns at once when its ratio is already reached, so a new
    // array is filled on each pass; allocation and copy count in the time.
    Farray a;
    a.allocate(44100);
    std::copy(s.begin(), s.end(), a.samples);
    a.resample(44100.0f / static_cast<float>(state.range(0)));
    benchmark::DoNotOptimize(a.samples[100]);
  }
}
BENCHMARK(BM_ResampleOneSecondClick)->Arg(48000)->Arg(22050)->Arg(96000)->Unit(benchmark::kMillisecond);

}  // namespace
