#pragma once
// Plug-in objects over a pack folder of the test's own: the factory pack the build makes,
// fixture packs from the archive builder, the scripted host and the recording editor.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/preset_library.h"
#include "shell/preset_pack.h"
#include "shell/tests/pack_fixture.h"
#include "shell/tests/plug_test_host.h"
#include "tests/support/program_path.h"

namespace presettest {

using namespace plugtest;

// The factory pack of the build.
inline const std::filesystem::path kFactoryPackFile = testsupport::programPath(VELMOR_FACTORY_PACK_FILE);

class PresetPlugTest : public ::testing::Test {
 protected:
  PresetPlugTest() {
    currentHost() = &host;
    setVelmorEditorFactory(&makeRecordingEditor);
  }
  ~PresetPlugTest() override {
    plugs.clear();
    setVelmorEditorFactory(nullptr);
  }
  void installFactoryPack() {
    ASSERT_TRUE(std::filesystem::exists(kFactoryPackFile)) << "build the factory pack first (target velmor_factory_pack)";
    std::filesystem::copy_file(kFactoryPackFile, folder.folder() + "Core.hrfs");
  }
  // A plug-in at the rate, opened by its host (the first open discovers the packs).
  VelmorPlug& make(float rate = 44100.0f) {
    plugs.push_back(std::make_unique<VelmorPlug>(&callback));
    VelmorPlug& p = *plugs.back();
    p.setSampleRate(rate);
    p.open();
    return p;
  }
  static PresetEntry* entry(const std::string& packId, const std::string& path) {
    return findPresetEntry(presetLibrary().packData, packId, path);
  }
  static RecordingEditor& editor(VelmorPlug& p) { return *recorder(p); }
  static float engineValue(VelmorPlug& p, int index) { return p.getEngineHolder()->getParameter(index); }
  // The error report without its time stamp lines.
  std::string errors() const {
    std::string kept;
    const std::string all = folder.errors();
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find('\n', at);
      end = end == std::string::npos ? all.size() : end + 1;
      if (all.compare(at, 10, "TIMESTAMP ") != 0) kept.append(all, at, end - at);
      at = end;
    }
    return kept;
  }
  std::vector<std::string> presNames() const {
    std::vector<std::string> names;
    for (const Host::Message& m : host.vendorMessages)
      if (m.index == vstFourCC("harb") && m.value == vstFourCC("pres")) names.push_back(m.text);
    return names;
  }

  packtest::PackFolder folder;
  Host host;
  std::vector<std::unique_ptr<VelmorPlug>> plugs;
};

// A velmor host: the system's own standalone program.
inline void makeVelmorHost(Host& host) {
  host.vendor = "Harbeck";
  host.product = "Velmor";
}

}  // namespace presettest
