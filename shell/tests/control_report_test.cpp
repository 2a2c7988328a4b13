// What the host hears of the four controls when a preset or a state loads: each
// control at most once, with its final value, and no gesture; nothing for a control
// the load leaves where it was.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/tests/preset_plug_fixture.h"

using namespace presettest;

namespace {

class ControlReport : public PresetPlugTest {
 protected:
  std::map<VstInt32, int> countsSince(size_t from) const {
    std::map<VstInt32, int> count;
    for (size_t i = from; i < host.automated.size(); ++i) ++count[host.automated[i].first];
    return count;
  }
  void expectFinalValuesOnly(VelmorPlug& p, size_t from) {
    for (size_t i = from; i < host.automated.size(); ++i)
      EXPECT_EQ(host.automated[i].second, p.getParameter(host.automated[i].first))
          << "control " << host.automated[i].first << " was sent a passing value";
    for (const auto& [index, n] : countsSince(from)) EXPECT_EQ(n, 1) << "control " << index;
    EXPECT_TRUE(host.edits.empty()) << "no gesture";
  }
};

TEST_F(ControlReport, aStateLoadTellsEachChangedControlOnceWithItsFinalValue) {
  installFactoryPack();
  VelmorPlug& p = make();
  p.resume();
  // The chunk's preset sets its own level and macros first; the chunk's controls follow.
  std::string chunk = "V 1\nPreset \"Core\" \"Bass/Growl Bass\"\nShape 0.2\nBlend 0.8\nLevel 0.3\nInput 0.6\n";
  size_t from = host.automated.size();
  ASSERT_EQ(p.setChunk(chunk.data(), static_cast<VstInt32>(chunk.size() + 1), false), 1);
  expectFinalValuesOnly(p, from);
  EXPECT_EQ(countsSince(from).size(), 4u);
  EXPECT_FLOAT_EQ(p.getParameter(2), 0.3f);

  // The same state again changes nothing the host holds: nothing is sent.
  from = host.automated.size();
  ASSERT_EQ(p.setChunk(chunk.data(), static_cast<VstInt32>(chunk.size() + 1), false), 1);
  EXPECT_EQ(host.automated.size(), from);

  // A preset load of the plug-in's own, as the window's switch makes it.
  from = host.automated.size();
  p.loadPreset(entry(kFactoryPackId, "Guitars/Tube Grit"), true);
  expectFinalValuesOnly(p, from);
  EXPECT_EQ(countsSince(from).count(3), 1u) << "Input goes back to its default";
}

}  // namespace
