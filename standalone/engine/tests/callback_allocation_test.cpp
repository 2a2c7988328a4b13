// The audio callback's whole path (audio host, process delegate, engine, five plug-ins,
// metronome, routing into 32 device channels) allocates nothing, also when a plug-in calls
// the host back from inside its block.

#include "standalone/engine/audio_host.h"
#include "standalone/engine/tests/engine_fixture.h"
#include "standalone/engine/tests/fake_backend.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/program_path.h"

using namespace enginetest;

namespace {

// Drives the callback by hand through the fake backend's log, so each block runs on the test's own
// thread and the count covers just those blocks.
TEST(CallbackPath, AllocatesNothing) {
  EngineGlobals globals;
  auto log = std::make_shared<FakeStreamLog>();
  FakeBackend::Devices d;
  d.devices = {{"Card", 0, 2, 32, 0.005, 0.010, 44100.0}};
  AudioHost audio(nullptr, std::make_unique<FakeBackend>(d, log));
  ASSERT_TRUE(audio.openNewDev("ALSA", "Card", "Card", 2048, -1, nullptr));
  for (int i = 0; i < AudioHost::kOutputs; ++i) {
    audio.setOutputEnabled(i, true);
    // Output i goes to device channel i, so no two outputs share a channel.
    audio.setOutputRoute(i, i);
  }
  tarnhost engine;
  engine.setInputChannels(0, 1);
  std::vector<std::unique_ptr<LoadedPlug>> plugs;
  for (int s = 0; s < tarnhost::kSlots; ++s) {
    plugs.push_back(std::make_unique<LoadedPlug>(testsupport::programPath(VELMOR_TEST_GAIN2)));
    engine.insertPlug(plugs.back()->effect(), s);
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
  log->callback(ins.data(), outs.data(), 2048, log->user);  // first block outside the count

  // Counting starts after every buffer and pointer list has been built, since those allocate
  // themselves.
  testsupport::AllocationScope scope;
  for (int block = 0; block < 50; ++block) {
    // This call only arms the plug-in. The message leaves from inside its next block, which is the
    // callback two lines below.
    if (block == 10) plugs[2]->sendFromProcess(tarnFourCC("splp"), 4.0f);
    if (block == 20) plugs[4]->sendFromProcess(tarnFourCC("temp"), 133.0f);
    log->callback(ins.data(), outs.data(), 2048, log->user);
  }
  EXPECT_EQ(scope.count(), 0u);
  // The tempo sent during block 20 reached the engine, so the zero count includes a block with a
  // real call back into the host.
  EXPECT_EQ(engine.getTempo(), 133.0);
  // `work` is destroyed before `audio`, so it is detached first. The slots are likewise emptied
  // while the plug-ins still exist.
  audio.setWorkThread(nullptr);
  for (int s = 0; s < tarnhost::kSlots; ++s) engine.removePlug(s);
}

}  // namespace
