// What a host in touch or write mode records from the window: opening it records
// nothing, and a preset or favourite switch gives each of the four controls at most one
// automated value, its final one, with no begin or end of a gesture.

#include <gtest/gtest.h>

#include <map>

#include "editor/velmor_editor.h"
#include "shell/preset_entry.h"
#include "shell/tests/preset_plug_fixture.h"
#include "shell/velmor_plug.h"

using namespace presettest;

namespace {

class PresetAutomation : public PresetPlugTest {
 protected:
  PresetAutomation() { installVelmorEditor(); }
  VelmorEditor& editorOf(VelmorPlug& p) { return *dynamic_cast<VelmorEditor*>(p.editorSeam()); }
  // Each control automated at most once since `from`, and then to the value it holds.
  void expectFinalValuesOnly(VelmorPlug& p, size_t from) {
    std::map<VstInt32, int> count;
    for (size_t i = from; i < host.automated.size(); ++i) {
      const auto [index, value] = host.automated[i];
      ++count[index];
      EXPECT_EQ(value, p.getParameter(index)) << "control " << index << " was sent a passing value";
    }
    for (const auto& [index, n] : count) EXPECT_EQ(n, 1) << "control " << index;
  }
};

TEST_F(PresetAutomation, openingTheWindowAndSwitchingPresetsRecordNoGestureAndNoPassingValue) {
  installFactoryPack();
  for (bool resumedFirst : {true, false}) {
    SCOPED_TRACE(resumedFirst ? "opened after resume" : "opened before resume");
    VelmorPlug& p = make();
    if (resumedFirst) p.resume();
    const size_t beforeOpen = host.automated.size();
    host.edits.clear();
    VelmorEditor& e = editorOf(p);
    ASSERT_TRUE(e.open(nullptr));
    e.idle();
    EXPECT_EQ(host.automated.size(), beforeOpen) << "opening the window automates nothing";
    EXPECT_TRUE(host.edits.empty());

    // Presets with macro controls and their own levels, and back to the empty preset.
    for (const char* path : {"Bass/Growl Bass", "Guitars/Tube Grit", kDefaultPresetPath}) {
      SCOPED_TRACE(path);
      const size_t from = host.automated.size();
      e.switchToPreset(entry(kFactoryPackId, path));
      EXPECT_EQ(p.getCurrentPreset(), entry(kFactoryPackId, path));
      EXPECT_TRUE(host.edits.empty()) << "no gesture";
      expectFinalValuesOnly(p, from);
    }
    Favorite favorite(entry(kFactoryPackId, "Bass/Growl Bass"), 0.4f, 0.9f, 0.1f, 0.7f, "Mine");
    const size_t from = host.automated.size();
    e.switchToFavorite(&favorite);
    EXPECT_TRUE(host.edits.empty()) << "no gesture";
    expectFinalValuesOnly(p, from);
    EXPECT_EQ(p.getParameter(2), 0.4f);
    EXPECT_EQ(p.getParameter(3), 0.7f);
    e.close();
    plugs.pop_back();
  }
}

}  // namespace
