#pragma once
// A scripted VST host for the plug-in object's tests, a recording editor installed
// through the editor factory, and a temporary home for the folders and settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/editor_seam.h"
#include "shell/engine_holder.h"
#include "shell/support/chunk_reader.h"
#include "shell/tests/engine_mode_plug.h"
#include "shell/velmor_plug.h"

namespace plugtest {

struct Host {
  std::string vendor = "Test Vendor";
  std::string product = "Test Host";
  VstIntPtr version = 2400;
  bool hasTime = false;
  VstTimeInfo time{};
  struct Message {
    VstInt32 index;
    VstIntPtr value;
    bool hasPointer;
    float opt;
    std::string text;  // the pointer's text, for the maker's 'harb' messages
  };
  std::vector<Message> vendorMessages;
  std::vector<std::pair<VstInt32, float>> automated;
  std::vector<std::pair<char, VstInt32>> edits;  // 'b' begin or 'e' end, parameter
  int ioChanges = 0;
};

inline Host*& currentHost() {
  static Host* host = nullptr;
  return host;
}

inline VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  Host& h = *currentHost();
  switch (opcode) {
    case audioMasterVersion:
      return h.version;
    case audioMasterGetVendorString:
      std::strcpy(static_cast<char*>(ptr), h.vendor.c_str());
      return 1;
    case audioMasterGetProductString:
      std::strcpy(static_cast<char*>(ptr), h.product.c_str());
      return 1;
    case audioMasterGetTime:
      return h.hasTime ? reinterpret_cast<VstIntPtr>(&h.time) : 0;
    case audioMasterVendorSpecific:
      h.vendorMessages.push_back({index, value, ptr != nullptr, opt,
                                  ptr && index == vstFourCC("harb") ? static_cast<const char*>(ptr) : ""});
      return 0;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      h.edits.emplace_back(opcode == audioMasterBeginEdit ? 'b' : 'e', index);
      return 1;
    case audioMasterAutomate:
      h.automated.emplace_back(index, opt);
      return 0;
    case audioMasterIOChanged:
      ++h.ioChanges;
      return 1;
    default:
      return 0;
  }
}

class RecordingEditor : public VelmorEditorSeam {
 public:
  using VelmorEditorSeam::VelmorEditorSeam;
  void setShapeKnob(float v) override { knobs.emplace_back(0, v); }
  void setBlendKnob(float v) override { knobs.emplace_back(1, v); }
  void setLevelKnob(float v) override { knobs.emplace_back(2, v); }
  void setInputKnob(float v) override { knobs.emplace_back(3, v); }
  int getKnobMode() const override { return 2; }
  void markBrowserDirty() override { ++browserMarks; }
  void markFavoritesDirty() override { ++favoriteMarks; }
  void markFiltersDirty() override { ++filterMarks; }
  void setPresetNotFound() override { ++notFoundChecks; }
  // Alerts reach an open editor only; a test opens it by setting `open`.
  bool isOpen() override { return open; }
  void showAlertText(const char* text) override { alerts.emplace_back(text); }
  // The filter block and tab pass through unchanged, as the window editor keeps them.
  int readFiltersChunk(RawConfigFile& file) override {
    struct Keeper : ChunkReader {
      int parseStatement(RawConfigFile&, const std::string& line) override {
        std::string statement = line;
        while (!statement.empty() && (statement.back() == '\r' || statement.back() == '\n')) statement.pop_back();
        statements.push_back(std::move(statement));
        return 1;
      }
      std::vector<std::string> statements;
    } keeper;
    const int result = keeper.readBlock(file);
    filterStatements = std::move(keeper.statements);
    filtersRead = true;
    return result;
  }
  void writeFiltersChunk(std::ostream& stream) override {
    if (!filtersRead) stream << "SearchText \"\"\n";
    for (const std::string& statement : filterStatements) stream << statement << '\n';
  }
  void setActiveBrowser(bool favorites) override { activeBrowser = favorites; }
  int getActiveBrowser() const override { return activeBrowser ? 1 : 0; }
  std::vector<std::string> filterStatements;
  bool filtersRead = false;
  bool activeBrowser = false;
  std::vector<std::pair<int, float>> knobs;
  int browserMarks = 0, favoriteMarks = 0, filterMarks = 0, notFoundChecks = 0;
  bool open = false;
  std::vector<std::string> alerts;
};

inline VelmorEditorSeam* makeRecordingEditor(VelmorPlug* plug) { return new RecordingEditor(plug); }

inline RecordingEditor* recorder(VelmorPlug& plug) { return dynamic_cast<RecordingEditor*>(plug.editorSeam()); }

// Points $HOME and the XDG folders at a fresh temporary folder for the whole process
// (each test runs in a process of its own).
class TempHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/velmor-plug-test-XXXXXX";
    root = mkdtemp(pattern);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/etc").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root + "/Documents").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
};

// The one temporary home of the test program; each test file asks for it at load time.
inline TempHome* tempHome() {
  static TempHome* const env = static_cast<TempHome*>(::testing::AddGlobalTestEnvironment(new TempHome));
  return env;
}

}  // namespace plugtest
