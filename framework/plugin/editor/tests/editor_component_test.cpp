/*
 * Opens editors over a test core and checks what opening, resizing and closing one brings about:
 * the size exchange between frame and content, the dismissal of modal dialogs, the reports about
 * preset databases and the merge of factory banks. Message boxes and revealed files land in
 * recorders, so a test reads titles, texts and paths from memory. The databases and the content
 * settings have to be arranged before the editor is opened, because the startup work acts on what
 * it finds then. The fixtures build on each other: the merge tests add a filled factory database
 * to the plain editor setup.
 */
#include <gtest/gtest.h>

#include "framework/gui/editor/component_properties.h"
#include "framework/plugin/editor/tests/editor_test_support.h"
#include "framework/plugin/presets/plugin_resources.h"
#include "framework/plugin/presets/preset_manager.h"
#include "tests/support/x11_atoms.h"

using namespace editortest;

namespace {

// Before any test reaches JUCE's desktop, which reads the window-manager atoms once.
[[maybe_unused]] const bool displayReady = velmor::test::prepareX11ForJuceWindows();

// Compared as a whole with the text of the box, so a change of wording or line breaks in the
// product needs the same change here.
const char* const kMissing =
    "Installation corrupted! The database of factory presets is missing.\n\nRe-run the installer to fix the problem";
const char* const kMalformed =
    "Installation corrupted! The database of factory presets is malformed.\n\nRe-run the installer to fix the problem";

struct EditorFixture : testing::Test {
  void SetUp() override {
    // The skip leaves only this SetUp; TearDown still runs afterwards, and a derived SetUp carries
    // on unless it asks IsSkipped.
    if (!displayReady) GTEST_SKIP() << "needs a display";
    // Without the reset, a report made by an earlier test in the same process would keep this one
    // from seeing its own.
    rk::PluginSimpleEditorContent::resetOnceFlags();
    rk::PluginSimpleEditorContent::setFileRevealer([this](const juce::File& f) { revealed.add(f.getFullPathName()); });
  }
  void TearDown() override {
    rk::dismissAllModalComponents(0);
    // Gives the dismissed dialogs message-loop time to finish while the look-and-feel and the core
    // still exist.
    pump(50);
    // The installed lambda captures this fixture, so it must not outlive it.
    rk::PluginSimpleEditorContent::setFileRevealer(nullptr);
  }
  rk::PluginResources& resources() { return *rk::PluginResources::getInstance(); }
  std::unique_ptr<juce::AudioProcessorEditor> openEditor() {
    std::unique_ptr<juce::AudioProcessorEditor> e(core.createEditor());
    pump(100);  // the startup messages run on the first message-loop turn
    return e;
  }
  // Returns copies, so the result stays valid when a test clears the recorded messages. Reports
  // about the factory and the user database share one title, and tests that care tell them apart
  // by the text.
  std::vector<Message> messagesTitled(const juce::String& title) const {
    std::vector<Message> out;
    for (const auto& m : laf.messages)
      if (m.title == title) out.push_back(m);
    return out;
  }

  RecordingLookAndFeel laf;
  EditorCore core;
  juce::StringArray revealed;
};

TEST_F(EditorFixture, EditorTakesTheContentsSizeForTheHostsProcessor) {
  auto editor = openEditor();
  auto* frame = dynamic_cast<rk::PluginEditorComponent*>(editor.get());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(editor->getAudioProcessor(), core.getProcessorForHost());
  juce::Component* content = frame->getContent();
  ASSERT_NE(dynamic_cast<TestContent*>(content), nullptr);
  EXPECT_EQ(editor->getBounds().getWidth(), 420);
  EXPECT_EQ(editor->getBounds().getHeight(), 120);

  editor->setSize(500, 300);  // the host resizes the window
  EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(0, 0, 500, 300));

  // The frame grows or shrinks to the content's right and bottom edges: 10 + 200 gives 210 and 20
  // + 100 gives 120. It must not answer by laying the content out over its whole area again, which
  // would undo the move to (10, 20).
  content->setBounds(10, 20, 200, 100);  // the content resizes itself
  EXPECT_EQ(editor->getWidth(), 210);
  EXPECT_EQ(editor->getHeight(), 120);
  EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(10, 20, 200, 100)) << "not sized back";

  juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
  juce::Graphics g(image);
  editor->paintEntireComponent(g, false);
  // Pixel (2, 2) lies left of and above the content, which starts at (10, 20), so only the frame
  // can have painted it.
  EXPECT_EQ(image.getPixelAt(2, 2), juce::Colour(0xff0000ff)) << "the gap shows the editor's blue";
}

TEST_F(EditorFixture, OpeningOrClosingAnEditorDismissesModalDialogs) {
  juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "other", "box");
  pump(50);
  ASSERT_NE(juce::Component::getCurrentlyModalComponent(), nullptr);
  auto editor = openEditor();
  pump(50);
  // The new editor may show startup boxes of its own, so the check looks for the old box by name
  // instead of expecting no modal component at all.
  for (int i = 0; i < juce::ModalComponentManager::getInstance()->getNumModalComponents(); ++i)
    EXPECT_NE(juce::ModalComponentManager::getInstance()->getModalComponent(i)->getName(), "other");
  laf.messages.clear();
  juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "later", "box");
  pump(50);
  editor.reset();
  pump(50);
  // After closing, the count has to be zero: both the box opened above and what is left of the
  // editor's own messages must go.
  EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F(EditorFixture, MissingFactoryDatabaseIsReportedOncePerProcess) {
  ASSERT_FALSE(resources().getFactoryPresetManager()->isOpen());
  auto first = openEditor();
  auto second = openEditor();
  auto errors = messagesTitled("Zentorum error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, kMissing);
  EXPECT_EQ(errors[0].button, "OK");
  EXPECT_EQ(errors[0].icon, juce::MessageBoxIconType::NoIcon);
  auto* frame = dynamic_cast<rk::PluginEditorComponent*>(first.get());
  // Ties the single report to the first editor; the second one opened in the same process adds
  // none.
  EXPECT_EQ(errors[0].associated, frame->getContent()) << "the content is the box's component";
  EXPECT_EQ(static_cast<TestContent*>(frame->getContent())->startupRuns, 1);
}

TEST_F(EditorFixture, MalformedFactoryDatabaseSaysSo) {
  const juce::File file = resources().getFactoryPresetManager()->getFile();
  // Now a file exists but cannot be opened as a database, which selects the malformed wording over
  // the missing one.
  file.replaceWithText("not a database");
  resources().getFactoryPresetManager()->open(false, false);
  auto editor = openEditor();
  auto errors = messagesTitled("Zentorum error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, kMalformed);
}

TEST_F(EditorFixture, BrokenUserDatabaseShowsItsFileOnce) {
  rk::PresetManager& user = *resources().getUserPresetManager();
  // Closing leaves the file on disk, so the report has a file to name and reveal.
  user.close(false);
  ASSERT_TRUE(user.getFile().existsAsFile());
  auto first = openEditor();
  auto second = openEditor();
  std::vector<Message> errors;
  // The factory database is missing in this fixture too and is reported under the same title, so
  // the text's beginning picks out the user database's report.
  for (const auto& m : messagesTitled("Zentorum error"))
    if (m.text.startsWith("The database of presets")) errors.push_back(m);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text,
            "The database of presets is malformed.\n\nPlease send the following file to Harbeck for "
            "investigation:\n" + user.getFile().getFullPathName());
  EXPECT_EQ(revealed, juce::StringArray(user.getFile().getFullPathName()));

  // Without the file, its folder is the subject.
  rk::PluginSimpleEditorContent::resetOnceFlags();
  revealed.clear();
  laf.messages.clear();
  user.getFile().deleteFile();
  auto third = openEditor();
  errors.clear();
  for (const auto& m : messagesTitled("Zentorum error"))
    if (m.text.startsWith("The database of presets")) errors.push_back(m);
  ASSERT_EQ(errors.size(), 1u);
  const juce::File folder = user.getFile().getParentDirectory();
  EXPECT_EQ(errors[0].text,
            "The database of presets cannot be created.\n\nCheck that you have write permissions for the following "
            "folder:\n" + folder.getFullPathName());
  EXPECT_EQ(revealed, juce::StringArray(folder.getFullPathName()));
}

// A factory database of three banks beside the test product's user database.
struct FactoryMergeFixture : EditorFixture {
  void SetUp() override {
    EditorFixture::SetUp();
    // The base SetUp returns normally after a skip, so without this check the database work would
    // run for a test that is not going to.
    if (IsSkipped()) return;
    rk::PresetManager& factory = *resources().getFactoryPresetManager();
    ASSERT_TRUE(rk::PresetManager::createDatabase(factory.getFile()));
    ASSERT_TRUE(factory.open(true, false));
    for (const char* name : {"Rooms", "Halls", "Plates"}) ASSERT_TRUE(factory.insertNewBank(-1, name, {}, false));
    core.contentSettings.checkNewFactoryBanks = true;
  }
};

TEST_F(FactoryMergeFixture, LaterRunAnnouncesTheMergedBanks) {
  rk::PresetManager& user = *resources().getUserPresetManager();
  // A bank of the user's own makes this a later run rather than a first one, so the merge is
  // announced. The total becomes 1 + 3 = 4.
  ASSERT_TRUE(user.insertNewBank(-1, "Mine", {}, false));
  auto editor = openEditor();
  EXPECT_EQ(user.getNumBanks(), 4);
  auto added = messagesTitled("New banks added!");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].text, "3 new factory banks have been found and\nhave been added at the bottom of your bank list");
  auto again = openEditor();
  EXPECT_EQ(messagesTitled("New banks added!").size(), 1u) << "nothing new the second time";
}

TEST_F(FactoryMergeFixture, FirstRunMergesSilently) {
  rk::PresetManager& user = *resources().getUserPresetManager();
  ASSERT_EQ(user.getNumBanks(), 0);
  // No banks and version 0 together are the first-run state; the same three banks are merged but
  // no box appears.
  ASSERT_EQ(user.getUserVersion(), 0);
  auto editor = openEditor();
  EXPECT_EQ(user.getNumBanks(), 3);
  EXPECT_TRUE(messagesTitled("New banks added!").empty());
}

TEST_F(FactoryMergeFixture, NoCheckNoMerge) {
  // The factory database still holds its three banks, so an unchanged count of 0 shows that the
  // setting alone stops the merge.
  core.contentSettings.checkNewFactoryBanks = false;
  auto editor = openEditor();
  EXPECT_EQ(resources().getUserPresetManager()->getNumBanks(), 0);
}

}  // namespace
