// What the process bridge adds per host block: a render through the RTAS process
// (MIDI node drain, the channel arrays, the plug-in's time request through the
// emulated host and the DAE's transport) against the same plug-in's processReplacing
// called directly, on a plug-in that only copies its input (512 frames, stereo).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtas/dae_host.h"
#include "wrappers/common/wrapped_plugin.h"
#include "wrappers/rtas/velmor_group.h"

namespace {

constexpr int kFrames = 512;

class CopyPlug : public AudioEffectX {
 public:
  explicit CopyPlug(audioMasterCallback host) : AudioEffectX(host, 1, 4) {
    setUniqueID(vstFourCC("vlor"));
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing();
  }
  void processReplacing(float** in, float** out, VstInt32 frames) override {
    // The product asks for the transport every block.
    VstTimeInfo* t = getTimeInfo(0x600);
    benchmark::DoNotOptimize(t);
    for (int c = 0; c < 2; ++c)
      if (in[c] && out[c]) std::memcpy(out[c], in[c], sizeof(float) * static_cast<size_t>(frames));
  }
};

class CopyWrapped : public wrappers::WrappedPlugin {
 public:
  explicit CopyWrapped(CopyPlug* p) : plug_(p) {}
  AEffect* effect() override { return plug_->getAeffect(); }
  AEffEditor* editor() override { return nullptr; }

 private:
  CopyPlug* plug_;
};

std::unique_ptr<wrappers::WrappedPlugin> makeCopy(audioMasterCallback host) {
  return std::make_unique<CopyWrapped>(new CopyPlug(host));
}

VstTimeInfo directTime{};
VstIntPtr directHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterGetTime ? reinterpret_cast<VstIntPtr>(&directTime) : opcode == audioMasterVersion ? 2400 : 0;
}

struct Buffers {
  std::vector<float> a = std::vector<float>(kFrames, 0.25f), b = std::vector<float>(kFrames, -0.25f);
  std::vector<float> c = std::vector<float>(kFrames), d = std::vector<float>(kFrames);
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
};

void BM_DirectProcessReplacing(benchmark::State& state) {
  auto* plug = new CopyPlug(&directHost);
  AEffect* fx = plug->getAeffect();
  Buffers io;
  for (auto _ : state) fx->processReplacing(fx, io.in, io.out, kFrames);
  fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_DirectProcessReplacing);

void BM_BridgeRender(benchmark::State& state) {
  wrappers::setWrappedPluginFactory(&makeCopy);
  std::unique_ptr<CEffectGroup> group(NewVelmorGroup());
  group->Initialize();
  {
    DaeProcessHost host;
    host.transport.playing = true;
    host.create(group.get(), 1);
    host.process()->SetSampleRate(48000.0);
    Buffers io;
    for (auto _ : state) host.rtas()->RenderAudio(io.in, io.out, kFrames);
  }
  wrappers::setWrappedPluginFactory(nullptr);
}
BENCHMARK(BM_BridgeRender);

}  // namespace
