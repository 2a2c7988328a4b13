// The window editor keeps the state chunk's filter block in its browser state: a
// restore with the window closed waits, is saved as restored, and shows once the
// interface thread takes it.
#include <gtest/gtest.h>

#include "editor/velmor_editor.h"
#include "shell/preset_library.h"
#include "shell/tests/pack_fixture.h"
#include "shell/tests/plug_test_host.h"
#include "shell/velmor_plug.h"

using namespace plugtest;
using packtest::ArchiveNode;
using packtest::presetDocument;

namespace {

std::string chunkOf(VelmorPlug& p) {
  void* data = nullptr;
  const VstInt32 size = p.getChunk(&data);
  return size > 0 && data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size - 1)) : std::string();
}

std::string filterBlockOf(const std::string& chunk) {
  const size_t from = chunk.find("Filters { \n");
  return from == std::string::npos ? "(none)" : chunk.substr(from);
}

TEST(WindowFilterState, RestoreWaitsForTheInterfaceThreadAndSavesAsRestored) {
  packtest::PackFolder folder;
  packtest::PackContent content;
  content.presets = {ArchiveNode::file("Kick", presetDocument({{"Instrument", "Kick"}, {"Genre", "Rock"}})),
                     ArchiveNode::file("Pad", presetDocument({{"Instrument", "Synth"}, {"Genre", "Pop"}}))};
  folder.write("test.hrfs", packtest::packSpec(content));
  Host host;
  currentHost() = &host;
  installVelmorEditor();
  {
    VelmorPlug p(&callback);
    p.setSampleRate(44100.0f);
    p.open();
    auto* editor = dynamic_cast<VelmorEditor*>(p.editorSeam());
    ASSERT_NE(editor, nullptr);
    const std::string block =
        "Filters { \nSearchText \"say \"\"hi\"\"\"\nPresetsFilter \"Genre\" \"Pop\" \"Rock\"\n"
        "FavFilter \"Genre\" \"Rock\"\n}\n"
        "ActiveBrowser 1\n";
    const std::string state = "V 1\nPreset \"TST\" \"Kick\"\n" + block;
    p.setChunk(const_cast<char*>(state.c_str()), static_cast<VstInt32>(state.size() + 1));
    BrowserModel& model = editor->browserState().model();
    EXPECT_EQ(model.searchText(), "");  // untouched until the interface thread takes it
    EXPECT_EQ(filterBlockOf(chunkOf(p)), block);

    EXPECT_TRUE(editor->browserState().update());
    EXPECT_EQ(model.searchText(), "say \"hi\"");
    EXPECT_EQ(model.activeBrowser(), 1);
    EXPECT_EQ(model.presetFilters.selections, 2);
    // No favourites loaded: their selection is saved as it was restored.
    EXPECT_EQ(filterBlockOf(chunkOf(p)), block);

    // A state without the block keeps the filters; only exactly "1" is the favourites.
    std::string tabOnly = "V 1\nPreset \"TST\" \"Kick\"\nActiveBrowser 01\n";
    p.setChunk(tabOnly.data(), static_cast<VstInt32>(tabOnly.size() + 1));
    EXPECT_EQ(filterBlockOf(chunkOf(p)), block.substr(0, block.size() - 2) + "0\n");
    // Nothing searched or selected: the block is empty.
    std::string empty = "V 1\nPreset \"TST\" \"Kick\"\nFilters { \n}\n";
    p.setChunk(empty.data(), static_cast<VstInt32>(empty.size() + 1));
    editor->browserState().update();
    EXPECT_EQ(model.presetFilters.selections, 0);
    EXPECT_EQ(filterBlockOf(chunkOf(p)), "Filters { \n}\nActiveBrowser 0\n");
  }
  setVelmorEditorFactory(nullptr);
}

}  // namespace
