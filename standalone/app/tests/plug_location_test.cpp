// Where the program finds velmor.so: the machine record, then the folder the user chose
// before, then the common VST folder, then the path dialog; and the damaged-installation
// box when the machine record is missing.

#include <sys/stat.h>
#include <unistd.h>

#include "shell/support/registry.h"
#include "standalone/app/plug_location.h"
#include "standalone/app/tests/rack_fixture.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_globals.h"

namespace {

// Each test lays out its records, preferences and folders before startFrame, because the path
// checked afterwards is the outcome of that start.
class PlugLocation : public apptest::RackTest {
 protected:
  // A folder holding no library.
  std::string emptyFolder(const char* name) {
    const std::string f = dir / name;
    ::mkdir(f.c_str(), 0755);
    return f;
  }
  void recordCommonVstFolder(const std::string& folder) {
    // A failed assertion here leaves just this helper: the failure is recorded, but the calling
    // test runs on.
    ASSERT_TRUE(writeRegistryString(0, "VstPluginsPath", folder.c_str(), "SOFTWARE/VST"));
  }
  static constexpr const char* kPathCaption = "Error loading the Velmor plug-in";
};

TEST_F(PlugLocation, candidatesNeedTheFileAndIgnoreATrailingSlash) {
  const std::string folder = loggingPlugFolder();
  EXPECT_EQ(velmor::candidatePath(folder, "velmor.so"), folder + "/velmor.so");
  EXPECT_EQ(velmor::candidatePath(folder + "/", "velmor.so"), folder + "/velmor.so");
  EXPECT_EQ(velmor::candidatePath(folder, "other.so"), "");
  EXPECT_EQ(velmor::candidatePath("", "velmor.so"), "");
  // loggingPlugFolder made this folder above, so the name does exist on disk; a check for mere
  // existence would wrongly accept it.
  EXPECT_EQ(velmor::candidatePath(dir.path(), "logplug"), "") << "a folder is not the library";
}

TEST_F(PlugLocation, theMachineRecordsFolderIsUsedWithoutAnyQuestion) {
  recordPlugFolder(loggingPlugFolder() + "/");
  ASSERT_TRUE(startFrame());
  // The record ends in a slash, yet the joined path has a single one, while installedPlugFolder
  // gives the record back unchanged.
  EXPECT_EQ(frame->getPlugPath(), loggingPlugPath());
  EXPECT_EQ(velmor::installedPlugFolder(), loggingPlugFolder() + "/");
  EXPECT_FALSE(sawBox(kPathCaption));
}

TEST_F(PlugLocation, aFolderTheUserChoseBeforeIsUsedWhenTheRecordedOneLacksTheFile) {
  recordPlugFolder(emptyFolder("moved"));
  writePref("Path0", loggingPlugFolder());
  // The common folder exists but is empty, so a right path can have come from Path0 alone.
  recordCommonVstFolder(emptyFolder("vst"));
  ASSERT_TRUE(startFrame());
  EXPECT_EQ(frame->getPlugPath(), loggingPlugPath());
  EXPECT_FALSE(sawBox(kPathCaption));
}

TEST_F(PlugLocation, theCommonVstFolderIsTriedLast) {
  recordPlugFolder(emptyFolder("moved"));
  // Both earlier places are set and exist, so the search has to pass over a folder without the
  // file, not just a missing setting.
  writePref("Path0", emptyFolder("chosen"));
  recordCommonVstFolder(loggingPlugFolder());
  ASSERT_TRUE(startFrame());
  EXPECT_EQ(frame->getPlugPath(), loggingPlugPath());
  EXPECT_FALSE(sawBox(kPathCaption));
}

TEST_F(PlugLocation, withNoCopyFoundTheDialogAsksUntilAFolderHoldsTheLibraryAndStoresIt) {
  const std::string moved = emptyFolder("moved");
  recordPlugFolder(moved);
  const std::string wrong = emptyFolder("wrong");
  // Set Path -> a folder without the file; Set Path -> the right folder.
  answers = {host::BoxAnswer::Yes, host::BoxAnswer::Ok, host::BoxAnswer::Yes};
  // Boxes and choosers draw on separate queues. The first Yes opens a chooser that gets the wrong
  // folder, Ok dismisses the complaint, and the second Yes opens a chooser that gets the right
  // one.
  chosen = {wrong, loggingPlugFolder()};
  ASSERT_TRUE(startFrame());
  // This must stop the test on failure, since choosers[1] is read below.
  ASSERT_EQ(choosers.size(), 2u);
  EXPECT_EQ(choosers[0].folder, moved) << "the chooser starts at the recorded product folder";
  EXPECT_EQ(choosers[0].message, "Set path to the Velmor 64-bit VST plug-in");
  EXPECT_EQ(choosers[0].kind, host::ChooserKind::Folder);
  EXPECT_EQ(choosers[1].folder, wrong) << "then where the user looked last";
  // At least three: further boxes during the rest of the start-up would not matter here.
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, kPathCaption);
  EXPECT_EQ(boxes[0].yesLabel, "&Set Path...");
  EXPECT_EQ(boxes[0].noLabel, "&Quit");
  EXPECT_EQ(boxes[1].text, "No Velmor VST plug-in was found in the selected directory.");
  EXPECT_EQ(boxes[1].caption, "Failed to load Velmor");
  EXPECT_EQ(boxes[1].parent, nullptr);
  EXPECT_EQ(boxes[2].caption, kPathCaption) << "the first box again";
  EXPECT_EQ(frame->getPlugPath(), loggingPlugPath());
  EXPECT_EQ(readPref("Path0"), loggingPlugFolder());
  EXPECT_TRUE(log->has(wxLOG_Message, "Writing custom plug-in path to preferences."));
}

TEST_F(PlugLocation, quittingTheDialogEndsTheStartUpAndStoresNothing) {
  recordPlugFolder(emptyFolder("moved"));
  // Nothing is put in chosen, so the chooser returns an empty string, which counts as cancelled
  // and brings the first box back for the No.
  answers = {host::BoxAnswer::Yes, host::BoxAnswer::No};  // a cancelled chooser, then Quit
  EXPECT_EQ(startFrame(), nullptr);
  EXPECT_EQ(choosers.size(), 1u);
  EXPECT_EQ(readPref("Path0"), "");
  // A slot may be absent or present without an instance; both mean that nothing was loaded.
  EXPECT_FALSE(engine->getSlot(0) && engine->getSlot(0)->getEffect());
}

TEST_F(PlugLocation, withoutTheMachineRecordOnlyTheDamagedInstallationBoxShows) {
  writePref("Path0", loggingPlugFolder());  // a copy the program could use, but must not look for
  EXPECT_EQ(startFrame(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "The Velmor plug-in could not be found. Your installation seems to be damaged and you should reinstall "
            "the product.");
  EXPECT_EQ(boxes[0].caption, "Velmor Error");
  EXPECT_EQ(boxes[0].okLabel, "&Quit");
  EXPECT_EQ(boxes[0].icon, host::BoxIcon::Error);
  EXPECT_TRUE(choosers.empty());
  // An empty record counts as none.
  boxes.clear();
  // The failed start left frame null, so a second start in the same test is possible. Path0 still
  // names a usable copy, and boxes was emptied so that the count below covers this start alone.
  recordPlugFolder("");
  EXPECT_EQ(startFrame(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Velmor Error");
}

}  // namespace
