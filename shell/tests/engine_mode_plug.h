#pragma once
// A plug-in whose engine holds a preset given as text, selected through an entry of no
// pack (so a re-made engine cannot read it again and stays empty); used by the
// audio-road tests and the benchmark.

#include <string>

#include "shell/engine_holder.h"
#include "shell/preset_entry.h"
#include "shell/velmor_plug.h"

namespace plugtest {

class EngineModePlug : public VelmorPlug {
 public:
  using VelmorPlug::VelmorPlug;
  ~EngineModePlug() override { currentPreset.store(nullptr); }
  bool loadTestPreset(const std::string& xml) {
    ensureEngine();
    if (getEngineHolder()->command(bridge::kLoadXml, 0, 0.0f, xml.c_str()) <= 0.5f) return false;
    presetApplied = true;
    currentPreset.store(&standIn);
    setEngineHasPreset(true);
    pushLevel();
    return true;
  }
  bool ringClearRequested() const { return ringClearPending.load(); }
  bool engineResetRequested() const { return engineResetPending.load(); }

 private:
  PresetEntry standIn{nullptr, "Test", "Test", false};
};

// A version-6 preset of empty slots on all four channels.
inline std::string emptyPresetText() {
  std::string text = "<preset format_version=\"6\" information=\"\"><channels>";
  for (int c = 0; c < 4; ++c) {
    text += "<channel><slots>";
    for (int s = 0; s < 5; ++s) text += "<effect id=\"TA_DUMMY\"><parameters/></effect>";
    text += "</slots></channel>";
  }
  return text + "</channels></preset>";
}

}  // namespace plugtest
