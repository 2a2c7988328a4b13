#pragma once
// The editor window built offscreen over the factory pack and a test pack, for the window
// tests of several files (one fixture, so their tests form one suite).

#include <unistd.h>

#include <string>
#include <vector>

#include "editor/velmor_editor.h"
#include "platform/os/posix_file.h"
#include "shell/dkh.h"
#include "shell/tests/preset_plug_fixture.h"
#include "shell/velmor_plug.h"

namespace editortest {

using packtest::ArchiveNode;
using packtest::presetDocument;

// Records the notices (and with `alertPages` also shows them on the alert page); counts
// as open while it has a frame.
class NoticeEditor : public VelmorEditor {
 public:
  using VelmorEditor::VelmorEditor;
  bool isOpen() override { return getFrame() != nullptr; }
  void showAlertText(const char* text) override {
    notices.emplace_back(text);
    if (alertPages) VelmorEditor::showAlertText(text);
  }
  std::vector<std::string> notices;
  bool alertPages = false;
};
inline VelmorEditorSeam* makeNoticeEditor(VelmorPlug* plug) { return new NoticeEditor(plug); }

class EditorWindow : public presettest::PresetPlugTest {
 protected:
  EditorWindow() {
    installVelmorEditor();
    setVelmorEditorFactory(&makeNoticeEditor);
  }
  void installPacks() {
    installFactoryPack();
    packtest::PackContent content;
    content.presets = {ArchiveNode::file("Kick", presetDocument({{"Instrument", "Kick"}, {"Genre", "Rock"}})),
                       ArchiveNode::file("Pad", presetDocument({{"Instrument", "Synth"}, {"Genre", "Pop"}}))};
    folder.write("test.hrfs", packtest::packSpec(content));
  }
  NoticeEditor& editorOf(VelmorPlug& p) { return *dynamic_cast<NoticeEditor*>(p.editorSeam()); }
  // Opens the window offscreen with a clock the test moves.
  NoticeEditor& open(VelmorPlug& p) {
    NoticeEditor& e = editorOf(p);
    // The folders are the process's first plug-in's: when an earlier test of this process
    // made them, its temporary folder is gone, and the favourites need one of their own.
    os::makeFolders(Dkh::folders().WriteablePath, 0755);
    ::unlink((Dkh::folders().WriteablePath + "/favorites.xml").c_str());
    p.resume();  // the host's first resume (or window opening) initialises the plug-in
    e.open(nullptr);
    e.getFrame()->setTickSource([this] { return now; });
    return e;
  }
  uint32_t now = 1000;
};

}  // namespace editortest
