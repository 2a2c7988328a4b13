// What the AAX render callback adds per host block: a context rendered through the
// component's render procedure (bypass read, transport link, channel arrays, the
// plug-in's time request through the emulated host and the transport, splitting)
// against the same plug-in's processReplacing called directly. The plug-in is the
// recording one in its quiet mode: it copies a channel, asks for the time and counts.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/aax/aax_host.h"
#include "wrappers/aax/hrwaax.h"
#include "wrappers/aax/velmor_description.h"
#include "wrappers/common/testing/fake_plugin.h"

namespace {

VstTimeInfo directTime{};
VstIntPtr directHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterGetTime ? reinterpret_cast<VstIntPtr>(&directTime) : 0;
}

struct Buffers {
  explicit Buffers(int frames)
      : a(static_cast<size_t>(frames), 0.25f), b(static_cast<size_t>(frames), -0.25f),
        c(static_cast<size_t>(frames)), d(static_cast<size_t>(frames)) {}
  std::vector<float> a, b, c, d;
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
};

void quietSetup() {
  wrappertest::fakeSetup() = wrappertest::FakeSetup{};
  wrappertest::fakeSetup().quiet = true;
  wrappertest::fakeSetup().bypassCapability = 1;
}

// The plug-in alone, in blocks of at most 1024 frames as the wrapper calls it.
void BM_DirectProcessReplacing(benchmark::State& state) {
  quietSetup();
  const int frames = static_cast<int>(state.range(0));
  auto plug = wrappertest::makeFakePlugin(&directHost);
  AEffect* fx = plug->effect();
  Buffers io(frames);
  for (auto _ : state) {
    float* in[32] = {io.in[0], io.in[1]};
    float* out[32] = {io.out[0], io.out[1]};
    for (int done = 0; done < frames; done += kMaxPluginBlock) {
      const int n = std::min(frames - done, kMaxPluginBlock);
      fx->processReplacing(fx, in, out, n);
      for (int c = 0; c < 2; ++c) {
        in[c] += n;
        out[c] += n;
      }
    }
  }
  plug->close();
}
BENCHMARK(BM_DirectProcessReplacing)->Arg(64)->Arg(512)->Arg(2500);

void BM_RenderCallback(benchmark::State& state) {
  quietSetup();
  wrappers::setWrappedPluginFactory(&wrappertest::makeFakePlugin);
  const int frames = static_cast<int>(state.range(0));
  {
    AAX_CCollection collection;
    GetEffectDescriptions(&collection);
    auto host = AaxHostInstance::create(*collection.effect("com.harbeck.Vlor.stereo"), kAaxStemStereo, kAaxStemStereo);
    host->transport().playing = true;
    Buffers io(frames);
    for (auto _ : state) host->render(io.in, io.out, frames);
  }
  wrappers::setWrappedPluginFactory(nullptr);
}
BENCHMARK(BM_RenderCallback)->Arg(64)->Arg(512)->Arg(2500);

}  // namespace
