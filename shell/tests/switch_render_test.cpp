// Preset changes made between two blocks on the thread that plays them, as an offline
// renderer or a single-threaded host does: by state chunk and as the window does. The
// change waits for the next block, which crossfades: no click, no silence, and the
// blocks allocate nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/tests/preset_plug_fixture.h"
#include "shell/tests/switch_render.h"
#include "tests/support/alloc_counter.h"

using namespace presettest;
using namespace switchtest;

namespace {

class SwitchOnTheAudioThread : public PresetPlugTest {
 protected:
  // 0.5 s of the tone through `from`, the change (made by `changes` at the blocks they
  // name, counted from the first), then about 1.5 s more; the left output.
  std::vector<float> render(const char* from, const std::vector<std::pair<int, std::function<void(VelmorPlug&)>>>& changes,
                            size_t& at, size_t& allocations, int block = kBlock) {
    VelmorPlug& p = make(kRate);
    p.resume();
    p.loadPreset(entry(kFactoryPackId, from), false);
    EXPECT_TRUE(p.getEngineHasPreset()) << from;
    std::vector<float> y, l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    float* io[] = {l.data(), r.data()};
    const int first = static_cast<int>(0.5f * kRate) / block, blocks = first + static_cast<int>(1.5f * kRate) / block;
    allocations = 0;
    at = static_cast<size_t>(first * block);
    for (int b = 0; b < blocks; ++b) {
      for (const auto& [when, change] : changes)
        if (b == first + when) change(p);
      for (int k = 0; k < block; ++k) l[k] = r[k] = tone(y.size() + k);
      {
        testsupport::AllocationScope scope;
        p.processReplacing(io, io, block);
        allocations += scope.count();
      }
      y.insert(y.end(), l.begin(), l.end());
    }
    return y;
  }
  static void byChunk(VelmorPlug& p, const std::string& to) {
    const std::string chunk = chunkSelecting(to);
    EXPECT_EQ(p.setChunk(const_cast<char*>(chunk.data()), static_cast<VstInt32>(chunk.size() + 1), false), 1);
  }
};

TEST_F(SwitchOnTheAudioThread, aChangeBetweenBlocksOnTheAudioThreadCrossfadesAtTheNextBlock) {
  installFactoryPack();
  struct Way {
    const char* name;
    std::function<void(VelmorPlug&, const char*)> change;
  };
  const Way ways[] = {{"state chunk", [](VelmorPlug& p, const char* to) { byChunk(p, to); }},
                      {"window", [](VelmorPlug& p, const char* to) {
                         p.switchPreset([&] { p.loadPreset(entry(kFactoryPackId, to), true); });
                       }}};
  for (const Way& way : ways)
    for (const Change& c : kChanges) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.name);
      size_t at = 0, allocations = 0;
      const std::vector<float> y = render(
          c.from,
          {{0, [&](VelmorPlug& p) {
              way.change(p, c.to);
              EXPECT_EQ(p.getCurrentPreset(), entry(kFactoryPackId, c.to));
            }}},
          at, allocations);
      const Measures m = measure(y, at);
      expectNoClick(m);
      EXPECT_EQ(allocations, 0u) << "the audio thread allocated";
      std::printf("%s, %s: step %.4f (own %.4f), high band %.1f dB (own %.1f), silence %.1f ms\n", way.name, c.name,
                  m.step, m.ownStep, m.hfDb, m.ownHfDb, 1000.0 * m.silenceSeconds);
    }
}

// Changes that come faster than a crossfade: each waits for the one before it to end, and
// the last one is what plays. Blocks of 4096 samples, each longer than a crossfade.
TEST_F(SwitchOnTheAudioThread, changesInQuickSuccessionCrossfadeOneAfterTheOther) {
  installFactoryPack();
  for (int block : {kBlock, 4096}) {
    SCOPED_TRACE(block);
    size_t at = 0, allocations = 0;
    const std::vector<float> y = render("Bass/Solid Bass",
                                        {{0, [](VelmorPlug& p) { byChunk(p, "Keyboards/String Ensemble"); }},
                                         {0, [](VelmorPlug& p) { byChunk(p, "Guitars/Clean Solid State"); }},
                                         {1, [](VelmorPlug& p) { byChunk(p, "Drums/Kick Punch"); }},
                                         {2, [](VelmorPlug& p) {
                                            byChunk(p, "Guitars/Clean Solid State");
                                            EXPECT_EQ(p.getCurrentPreset(), entry(kFactoryPackId, "Guitars/Clean Solid State"));
                                          }}},
                                        at, allocations, block);
    expectNoClick(measure(y, at));
    EXPECT_EQ(allocations, 0u);
  }
}

// A preset that is not installed leaves the dry input playing (delayed by what the plug-in
// reports) and a preset chosen after it plays again: both ways a crossfade, also when one
// host block holds the whole crossfade.
TEST_F(SwitchOnTheAudioThread, toAMissingPresetAndBackCrossfadesWithTheDryInput) {
  installFactoryPack();
  for (int block : {kBlock, 4096})
    for (bool back : {false, true}) {
      SCOPED_TRACE(std::to_string(block) + (back ? ", back to a preset" : ", to a missing preset"));
      size_t at = 0, allocations = 0;
      std::vector<std::pair<int, std::function<void(VelmorPlug&)>>> changes;
      if (back) changes.emplace_back(-static_cast<int>(0.3f * kRate) / block, [](VelmorPlug& p) { byChunk(p, "Missing/Preset"); });
      changes.emplace_back(0, [back](VelmorPlug& p) {
        byChunk(p, back ? "Bass/Solid Bass" : "Missing/Preset");
        EXPECT_EQ(p.getEngineHasPreset(), back);
      });
      const std::vector<float> y = render("Keyboards/String Ensemble", changes, at, allocations, block);
      expectNoClick(measure(y, at));
      EXPECT_EQ(allocations, 0u);
    }
}

}  // namespace
