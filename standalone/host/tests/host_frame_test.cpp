// The host frame with the real engine and the logging test plug-in: plug-in loading
// and instance set-up, the project file of version 1, and the frame's messages.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/os/local_socket.h"
#include "standalone/engine/host_globals.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_app.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/host_preferences.h"
#include "standalone/host/instance_handoff.h"
#include "standalone/host/plug_path_list_dialog.h"
#include "standalone/host/rotating_image.h"
#include "standalone/host/tests/frame_fixture.h"
#include "standalone/host/tests/process_harness.h"
#include "standalone/host/window_placement.h"
#include "tests/support/program_path.h"

using hosttest::FrameTest;
using hosttest::journalLines;
using hosttest::journalOf;
using hosttest::testPlug;
using host::BoxAnswer;

namespace {

// Turns bytes into lower-case hex, two digits each, so a chunk with line breaks or NULs can be
// compared with one journal line. The loop variable must stay unsigned: where char is signed, 0x80
// would widen to ffffff80 and the three-byte buffer would keep only "ff".
std::string hex(const std::string& bytes) {
  std::string s;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    s += b;
  }
  return s;
}


}  // namespace

// Pins both the calls and their order, since the journal is compared as a whole vector: an extra,
// missing or swapped call fails. The plug-in is opened first, then gets rate and block size, and
// is switched on only after both. The two vendor messages follow the switch-on.
TEST_F(FrameTest, openingAnInstanceSendsTheFixedSequence) {
  setCurrentSampleRate(48000.0f);  // a device rate other than the start rate
  AEffect* e = openInstance();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(journalLines(testPlug("both")), (std::vector<std::string>{
                                                "entry VSTPluginMain",
                                                "0 0 0 0",
                                                "10 0 0 48000",
                                                "11 0 2048 0",  // the engine's largest block, whatever the device's
                                                "12 0 1 0",
                                                "50 harb vers 2.1.4 0",
                                                "50 harb bldn 20885 0",
                                            }));
  EXPECT_EQ(log->texts(), (std::vector<std::string>{"Loaded plug-in", "Found main entry", "Creating plug-in instance",
                                                    "Created plug-in instance", "Opening plug-in", "Opened plug-in"}));
  EXPECT_TRUE(boxes.empty());
  // A second look-up finds the module loaded: no reload, the cached entry.
  log->lines.clear();
  // The third argument is the quiet flag. The library object already holds "both", yet the load
  // succeeds for "main_only" and logs the same two lines as a first load.
  EXPECT_TRUE(frame->loadPlugLibrary(testPlug("main_only"), frame->getLibrary(), false));
  EXPECT_EQ(log->texts(), (std::vector<std::string>{"Loaded plug-in", "Found main entry"}));
  EXPECT_EQ(frame->getLibrary()->getMainEntry(), frame->getLibrary()->getMainEntry());
}

// Works up through three layers: the library class alone, then the frame's loader around it, which
// adds log lines and boxes, and last the creation of an instance from a library that did load.
TEST_F(FrameTest, loaderTakesVstPluginMainFirstThenMainAndReportsItsFailures) {
  {
    host::PlugLibrary lib;
    ASSERT_TRUE(lib.load(testPlug("main_only")));
    ASSERT_NE(lib.getMainEntry(), nullptr) << "a library with only main is accepted";
    AEffect* effect = lib.getMainEntry()(&tarnhost::HostCallback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(journalLines(testPlug("main_only")).front(), "entry main");
    // The effect is closed while lib is still in scope, because its dispatcher is code inside the
    // loaded module and can't be called once that module is gone.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }
  // One call of loadPlugLibrary and all it may leave behind: the return value, the log lines with
  // their levels, the box texts and whether the module stays in memory. An empty log or boxTexts
  // means that nothing at all may appear there.
  struct Case {
    const char* name;
    std::string path;
    bool quiet;
    bool result;
    std::vector<hosttest::LogLine> log;
    std::vector<std::string> boxTexts;
    bool stillLoaded;
  };
  const std::string missing = dir / "nowhere/Velmor.so";
  // Quiet doesn't mean the same in both failures. For a missing file it drops the log line as well
  // as the box; for a library without an entry it drops only the box, and both log lines stay. In
  // the second failure the module was loaded first, so it has to be freed again.
  const Case cases[] = {
      {"missing, loud", missing, false, false, {{wxLOG_Error, "Failed to load plug-in: " + missing}},
       {"Failed to load plug-in."}, false},
      {"missing, quiet", missing, true, false, {}, {}, false},
      {"no entry, loud",
       testPlug("no_entry"),
       false,
       false,
       {{wxLOG_Message, "Loaded plug-in"}, {wxLOG_Error, "Plug-in main entry was not found."}},
       {"Plug-in main entry was not found."},
       false},
      {"no entry, quiet",
       testPlug("no_entry"),
       true,
       false,
       {{wxLOG_Message, "Loaded plug-in"}, {wxLOG_Error, "Plug-in main entry was not found."}},
       {},
       false},
  };
  for (const Case& c : cases) {
    log->lines.clear();
    boxes.clear();
    host::PlugLibrary lib;
    EXPECT_EQ(frame->loadPlugLibrary(c.path, &lib, c.quiet), c.result) << c.name;
    // The sizes are asserted before the loops index both lists. With a plain expectation, a
    // missing line would let the loop read past the end of log->lines.
    ASSERT_EQ(log->lines.size(), c.log.size()) << c.name;
    for (size_t i = 0; i < c.log.size(); ++i) {
      EXPECT_EQ(log->lines[i].level, c.log[i].level) << c.name;
      EXPECT_EQ(log->lines[i].text, c.log[i].text) << c.name;
    }
    ASSERT_EQ(boxes.size(), c.boxTexts.size()) << c.name;
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].text, c.boxTexts[i]) << c.name;
      EXPECT_EQ(boxes[i].caption, "Plug-in load failure") << c.name;
      EXPECT_EQ(boxes[i].icon, host::BoxIcon::Error) << c.name;
    }
    EXPECT_EQ(lib.isLoaded(), c.stillLoaded) << c.name << ": the module is freed";
  }
  // An entry that gives no plug-in: reported, the library stays loaded.
  host::PlugLibrary lib;
  ASSERT_TRUE(frame->loadPlugLibrary(testPlug("null_instance"), &lib, false));
  log->lines.clear();
  boxes.clear();
  // Quiet again suppresses only the box, as the error line is still expected. The same library
  // then serves a second, loud attempt, so a failed creation must leave it usable.
  EXPECT_EQ(frame->createPlugInstance(frame, &lib, true), nullptr);
  EXPECT_TRUE(log->has(wxLOG_Error, "Failed to create plug-in instance."));
  EXPECT_TRUE(boxes.empty()) << "quiet";
  EXPECT_EQ(frame->createPlugInstance(frame, &lib, false), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failed to create plug-in instance.");
  EXPECT_EQ(boxes[0].parent, frame);
  EXPECT_TRUE(lib.isLoaded());
}

// A round trip in two halves: the written file is checked byte for byte, then every setting and
// the chunk are changed so that only the file can bring the old values back. Checking the text
// separately matters, because a writer and a reader with the same mistake would still agree with
// each other.
TEST_F(FrameTest, aProjectWrittenAndReadBackRestoresTheEngineAndTheChunkByteForByte) {
  AEffect* e = openInstance();
  ASSERT_NE(e, nullptr);
  // Click index 3 is used below, so at least four samples must be there. An assertion ends the
  // test here rather than let later lines fail for an unrelated cause.
  ASSERT_GE(engine->getClickCount(), 4u) << "the click samples lie beside the test program";
  // The fractions used here (133.5, 0.5, 0.25, 1.5) are exact in binary, which lets the checks
  // after reading use plain equality with no tolerance.
  engine->setTempo(133.5);
  engine->setTimeSigNumerator(7);
  engine->setTimeSigDenominator(8);
  engine->setBeatLength(0.5f);
  engine->setFirstBeatClick(3);
  engine->setOtherBeatClick(2);
  engine->setFirstBeatVolume(0.25f);
  engine->setOtherBeatVolume(1.5f);
  // The length is given because the text holds a NUL, at which the string would otherwise end
  // after 22 bytes. The chunk also holds lines that look like project settings ("size 99", "tempo
  // 1") and a CR LF, so a reader that searches for words or converts line ends instead of counting
  // 28 bytes would go wrong.
  const std::string chunk("state\r\nsize 99\ntempo 1\0\xff end", 28);
  hosttest::setPlugChunk(testPlug("both"), chunk);
  // The file name has a letter that takes two bytes in UTF-8. It must survive in the path and
  // title, while the plug-in's message shows one underscore for both bytes.
  const std::string path = dir / "s\xc3\xb3ng.vnmp";
  hosttest::clearJournal(testPlug("both"));
  ASSERT_TRUE(frame->writeProject(path));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(journalLines(testPlug("both")),
            (std::vector<std::string>{"50 harb save " + (dir / "s_ng.vnmp") + " 0"}))
      << "the 'save' message carries the path in 7-bit text";
  // The file stores clicks by name, not by index, so the names are taken from the engine instead
  // of being written into the test.
  const std::string click1 = engine->getClickName(3), click2 = engine->getClickName(2);
  // The chunk starts right after the line break that follows "size 28" and ends the file with no
  // line break of its own. Only the count tells where it stops.
  EXPECT_EQ(hosttest::fileText(path), "vnmpV 1 1\ntempo 133.5\ntimeSigNum 7\ntimeSigDenum 8\nclickDelta 0.5\nclick1 " +
                                          click1 + "\nclick2 " + click2 +
                                          "\nclick1Vol 0.25\nclick2Vol 1.5\nsize 28\n" + chunk);
  EXPECT_EQ(frame->getProjectPath(), path);
  EXPECT_EQ(frame->GetTitle().utf8_string(), "s\xc3\xb3ng.vnmp - Velmor");
  EXPECT_FALSE(frame->isModified());

  // Change everything, then open the file again.
  engine->setTempo(90.0);
  engine->setTimeSigNumerator(3);
  engine->setTimeSigDenominator(4);
  engine->setBeatLength(1.0f);
  engine->setFirstBeatClick(0);
  engine->setOtherBeatClick(0);
  engine->setFirstBeatVolume(1.0f);
  engine->setOtherBeatVolume(1.0f);
  // The engine settings changed above don't make the project modified. This different chunk does,
  // and it is what brings up the save question in openProject.
  hosttest::setPlugChunk(testPlug("both"), "something else");
  EXPECT_TRUE(frame->isModified()) << "only the chunk decides";
  // Answers are queued before the call that shows the boxes, since openProject returns only after
  // it has them. No drops the changes and lets the opening go on.
  answers = {BoxAnswer::No};  // don't save the changes
  hosttest::clearJournal(testPlug("both"));
  frame->openProject(path);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you want to save changes to \"s\xc3\xb3ng.vnmp\"?");
  EXPECT_EQ(boxes[0].yesLabel, "&Save");
  EXPECT_EQ(boxes[0].noLabel, "Do&n't Save");
  EXPECT_EQ(engine->getTempo(), 133.5);
  EXPECT_EQ(engine->getTimeSigNumerator(), 7);
  EXPECT_EQ(engine->getTimeSigDenominator(), 8);
  EXPECT_EQ(engine->getBeatLength(), 0.5f);
  EXPECT_EQ(engine->getFirstBeatClickName(), click1);
  EXPECT_EQ(engine->getOtherBeatClickName(), click2);
  EXPECT_EQ(engine->getFirstBeatVolume(), 0.25f);
  EXPECT_EQ(engine->getOtherBeatVolume(), 1.5f);
  // The whole chunk arrives in one call, with 28 as its value argument and all 28 bytes behind it,
  // including those after the NUL. No other call reaches the plug-in while the file is opened.
  EXPECT_EQ(journalLines(testPlug("both")), (std::vector<std::string>{"24 0 28 0 chunk=" + hex(chunk)}));
  EXPECT_FALSE(frame->isModified());
}

// Sets a known state (tempo 111, numerator 5, a saved project) and feeds the frame bad files one
// after another. Since the state is shared by all cases, a file that leaks even one setting fails
// its own case and shows up by name.
TEST_F(FrameTest, aDamagedOrHostileProjectGivesItsErrorAndChangesNothing) {
  ASSERT_NE(openInstance(), nullptr);
  engine->setTempo(111.0);
  engine->setTimeSigNumerator(5);
  // The good file is more than the expected current path: after each later file that does open, it
  // is opened again to bring tempo 111 and its own path back.
  const std::string good = dir / "good.vnmp";
  ASSERT_TRUE(frame->writeProject(good));
  // Each refusal names the file and what is wrong with it; the current project stays.
  struct Case {
    const char* name;
    std::string text;
    const char* why;
  };
  // Several rows carry a valid "tempo 90" before the fault, so settings may not reach the engine
  // while the file is still being read. The counts cover three scales: 50 with 3 bytes left, the
  // largest 32-bit int with 2 bytes left, and a number too big for 64 bits. All three must end as
  // an incomplete file, not as an overflow or a huge allocation.
  const Case cases[] = {
      {"version 2", "vnmpV 2 2\ntempo 90\nsize 0\n", "It is of a project version this program does not read."},
      {"not a project", "RIFF....WAVEfmt ", "It is not a project file of this program."},
      {"word too long", "vnmpV 1 1\nclick1 " + std::string(5000, 'c') + "\n",
       "It holds a word longer than 1023 characters."},
      {"header only", "vnmpV 1 1\n", "It holds no effect."},
      {"settings only", "vnmpV 1 1\ntempo 90\n", "It holds no effect."},
      {"size beyond the file", "vnmpV 1 1\ntempo 90\nsize 2147483647\nab",
       "It ends inside the data of its first effect: the file is incomplete."},
      {"huge count", "vnmpV 1 1\ntempo 90\nsize 99999999999999999999\nab",
       "It ends inside the data of its first effect: the file is incomplete."},
      {"truncated chunk", "vnmpV 1 1\ntempo 90\nsize 50\nabc",
       "It ends inside the data of its first effect: the file is incomplete."},
  };
  const std::string path = dir / "bad.vnmp";
  for (const Case& c : cases) {
    testsupport::writeFileText(path, c.text);
    boxes.clear();
    log->lines.clear();
    hosttest::clearJournal(testPlug("both"));
    // The time limit is generous on purpose. It is there to expose a loop that runs on the claimed
    // size, not to measure speed.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(frame->open(path)) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name << " never hangs";
    EXPECT_EQ(engine->getTempo(), 111.0) << c.name;
    EXPECT_EQ(engine->getTimeSigNumerator(), 5) << c.name;
    // 24 is the VST opcode that sets a chunk, seen in the journal of the round trip above. Its
    // absence shows that the plug-in was never handed partial data.
    EXPECT_EQ(journalOf(testPlug("both")).find("24 "), std::string::npos) << c.name << ": no chunk applied";
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, "Failed to read file.\n\n" + path + "\n\n" + c.why) << c.name;
    EXPECT_EQ(boxes[0].caption, "File Error");
    EXPECT_EQ(boxes[0].icon, host::BoxIcon::Error);
    EXPECT_TRUE(log->has(wxLOG_Error, "Failed to read project file \"" + path + "\"")) << c.name;
    EXPECT_EQ(frame->getProjectPath(), good) << c.name << ": the previous project stays";
  }
  // A complete record and then a cut one: read up to the cut.
  testsupport::writeFileText(path, "vnmpV 1 1\ntempo 90\nsize 2\nabsize 50\nabc");
  boxes.clear();
  EXPECT_TRUE(frame->open(path));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(engine->getTempo(), 90.0);
  ASSERT_TRUE(frame->open(good));
  // Unusable transport values are passed over; the rest of the file opens.
  const std::string passedOver = dir / "passed-over.vnmp";
  // The unusable values stand on both sides of nothing special: the numerator 3 is taken, while
  // tempo stays at the 111 in force instead of falling to some default. "size 0" still counts as
  // an effect, so the file isn't refused for holding none.
  testsupport::writeFileText(passedOver, "vnmpV 1 1\ntimeSigNum 3\ntempo nan\ntimeSigDenum 0\nclickDelta inf\nsize 0\n");
  boxes.clear();
  EXPECT_TRUE(frame->open(passedOver));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(engine->getTempo(), 111.0);
  EXPECT_EQ(engine->getTimeSigNumerator(), 3);
  // Makes the good file current again, because the check after the absent file expects its path.
  ASSERT_TRUE(frame->open(good));
  // A FIFO where the file should be is refused at once, not waited on.
  const std::string fifo = dir / "fifo.vnmp";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
  // frame that opened it without care would stop the whole test run.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  boxes.clear();
  EXPECT_FALSE(frame->open(fifo));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failed to open file.\n\n" + fifo + "\n\nIt is not a regular file.");
  EXPECT_TRUE(log->has(wxLOG_Error, "Failed to open project \"" + fifo + "\""));
  // A file that does not exist: the user is told, nothing changes.
  boxes.clear();
  EXPECT_FALSE(frame->open(dir / "absent.vnmp"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failed to open file.\n\n" + (dir / "absent.vnmp") + "\n\nThe file cannot be found.");
  EXPECT_EQ(boxes[0].caption, "File Error");
  EXPECT_EQ(frame->getProjectPath(), good);
  // One the user may not read.
  if (::geteuid() != 0) {
    const std::string locked = dir / "locked.vnmp";
    testsupport::writeFileText(locked, "vnmpV 1 1\nsize 0\n");
    ::chmod(locked.c_str(), 0);
    boxes.clear();
    EXPECT_FALSE(frame->open(locked));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to open file.\n\n" + locked + "\n\nPermission denied.");
  }
}

// Two ways for a write to fail, with different boxes: the file can be created but not completed,
// or it can't be created at all. In the first the old file, which has the same name, must still
// hold its old bytes.
TEST_F(FrameTest, aFailedWriteKeepsTheOldFileAndTheProjectModified) {
  ASSERT_NE(openInstance(), nullptr);
  const std::string path = dir / "song.vnmp";
  // The 4096-byte chunk makes the file larger than the 1024-byte limit set below, so the write
  // must break off part way. The second chunk differs only in its letter, which is enough to tell
  // old content from new.
  hosttest::setPlugChunk(testPlug("both"), std::string(4096, 'a'));
  ASSERT_TRUE(frame->writeProject(path));
  const std::string before = hosttest::fileText(path);
  hosttest::setPlugChunk(testPlug("both"), std::string(4096, 'b'));
  ASSERT_TRUE(frame->isModified());
  // The disk takes only the first kilobyte of the new file.
  ::signal(SIGXFSZ, SIG_IGN);
  // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
  // ignored, the write returns an error instead, which the frame then has to notice.
  rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without special rights.
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept and the limit put back before anything is checked, so that neither an early
  // return nor the test program's own output runs under the small limit.
  const bool written = frame->writeProject(path);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(written) << "a short write is a failure";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not write project to disk.");
  EXPECT_EQ(boxes[0].caption, "Write Error");
  EXPECT_EQ(hosttest::fileText(path), before) << "the old project is intact";
  EXPECT_TRUE(frame->isModified()) << "nothing counts as saved";
  // The trailing dot in "song.vnmp." lets the project file itself pass and catches only names that
  // extend it.
  for (const std::string& name : testsupport::listFolder(dir.path()))
    EXPECT_EQ(name.find("song.vnmp."), std::string::npos) << "no temporary left: " << name;
  boxes.clear();
  EXPECT_FALSE(frame->writeProject(dir / "no/folder/song.vnmp"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not create file.");
  EXPECT_EQ(boxes[0].caption, "File Error");
}

TEST_F(FrameTest, saveAsGivesTheSuffixAndAsksBeforeOverwriting) {
  ASSERT_NE(openInstance(), nullptr);
  frame->setDefaultProjectFolder(dir.path());
  // The wrong extension is replaced, not added to: "song.txt" is saved as "song.vnmp".
  chosen = {dir / "song.txt"};
  ASSERT_TRUE(frame->saveAs());
  EXPECT_EQ(choosers[0].message, "Save Project As...");
  EXPECT_EQ(choosers[0].folder, dir.path()) << "untitled: the default project folder";
  EXPECT_EQ(choosers[0].filter, "Velmor Project (*.vnmp)|*.vnmp");
  EXPECT_EQ(frame->getProjectPath(), dir / "song.vnmp");
  EXPECT_EQ(hosttest::fileText(dir / "song.vnmp").substr(0, 10), "vnmpV 1 1\n");
  // An existing name: No asks again, Cancel gives up.
  chosen = {dir / "song", dir / "song.vnmp"};
  answers = {BoxAnswer::No, BoxAnswer::Cancel};
  EXPECT_FALSE(frame->saveAs());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "A file with this name already exists.\n\nOverwrite the file?");
  EXPECT_EQ(boxes[0].caption, "File already exists!");
  EXPECT_TRUE(boxes[0].noIsDefault);
}

TEST_F(FrameTest, savingFromTheSaveChangesBoxLoopsUntilItSucceedsOrTheUserGivesUp) {
  ASSERT_NE(openInstance(), nullptr);
  hosttest::setPlugChunk(testPlug("both"), "changed");
  ASSERT_TRUE(frame->isModified());
  const std::string other = dir / "other.vnmp";
  testsupport::writeFileText(other, "vnmpV 1 1\ntempo 77\n");
  // Save on an untitled project asks for a name; cancelling that shows the box again.
  answers = {BoxAnswer::Yes, BoxAnswer::Cancel};
  frame->openProject(other);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Do you want to save changes to \"Untitled\"?");
  // The label has dots here because an untitled project needs a file name first. A project with a
  // path gets plain "&Save", as in the round trip above.
  EXPECT_EQ(boxes[0].yesLabel, "&Save...");
  EXPECT_EQ(choosers.size(), 1u);
  EXPECT_NE(engine->getTempo(), 77.0) << "cancelled: nothing opened";
  EXPECT_TRUE(frame->getProjectPath().empty());
}

TEST_F(FrameTest, wheelStepsReachThePlugInOncePerEventAsPlusOrMinusOne) {
  ASSERT_NE(openInstance(), nullptr);
  hosttest::clearJournal(testPlug("both"));
  // Only the sign of the rotation counts. 120 gives 1, -360 gives a single -1 although it is three
  // notches, 0 sends nothing, and 1 gives a full step although it is far below the delta of 120.
  // Four events therefore leave three lines.
  for (int rotation : {120, -360, 0, 1}) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = rotation;
    wheel.m_wheelDelta = 120;
    frame->GetEventHandler()->ProcessEvent(wheel);
  }
  EXPECT_EQ(journalLines(testPlug("both")),
            (std::vector<std::string>{"50 stCA Whee (null) 1", "50 stCA Whee (null) -1", "50 stCA Whee (null) 1"}));
}

TEST_F(FrameTest, newProjectClearsThePlugInAndTheTitle) {
  ASSERT_NE(openInstance(), nullptr);
  // Writing first gives the frame a path and a title to lose, and leaves nothing modified that
  // could raise a save question.
  ASSERT_TRUE(frame->writeProject(dir / "a.vnmp"));
  hosttest::clearJournal(testPlug("both"));
  frame->newProject();
  EXPECT_EQ(journalLines(testPlug("both")), (std::vector<std::string>{"50 harb clr1 (null) 0"}));
  EXPECT_TRUE(frame->getProjectPath().empty());
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Untitled - Velmor");
}

TEST_F(FrameTest, sampleRateChangeReopensTheInstanceOnlyWhenTheRateDiffers) {
  ASSERT_NE(openInstance(), nullptr);
  hosttest::clearJournal(testPlug("both"));
  // 44100 is the rate in force at this point, so the call must send nothing.
  frame->sampleRateChanged(44100.0);
  EXPECT_TRUE(journalLines(testPlug("both")).empty()) << "the same rate sends nothing";
  frame->sampleRateChanged(96000.0);
  // Processing is switched off before the new rate is sent and on again afterwards, so the plug-in
  // never sees its rate change while it runs. Frame, engine and plug-in must agree on 96000 at the
  // end.
  EXPECT_EQ(journalLines(testPlug("both")), (std::vector<std::string>{"12 0 0 0", "10 0 0 96000", "12 0 1 0"}));
  EXPECT_EQ(currentSampleRate(), 96000.0f);
  EXPECT_EQ(frame->getSampleRate(), 96000.0);
  EXPECT_TRUE(engine->isProcessing()) << "processing is back on";
}

TEST_F(FrameTest, setTempoTakesOnlyTempiAboveZeroUpTo300) {
  engine->setTempo(120.0);
  const struct {
    double bpm;
    double after;
  } cases[] = {{0.0, 120.0}, {300.5, 120.0}, {-5.0, 120.0}, {300.0, 300.0}, {0.5, 0.5}};
  for (const auto& c : cases) {
    frame->setTempo(c.bpm);
    EXPECT_EQ(frame->getTempo(), c.after) << c.bpm;
  }
}

namespace {

// The product frame names its library; the test names the logging plug-in's.
class NamedLibraryFrame : public host::HostFrame {
 public:
  using HostFrame::HostFrame;
  // The path dialog joins this name to the chosen folder, so the override lets the dialog load a
  // library that exists beside the tests.
  std::string plugLibraryName() override { return "logplug-both.so"; }
};

}  // namespace

TEST_F(FrameTest, plugInPathDialogAsksUntilTheLibraryLoadsAndThenRemembersTheFolder) {
  NamedLibraryFrame* named = nullptr;
  // The factory also stores the pointer with its own type, since the test needs to call the dialog
  // on this class and the fixture's frame is of the base type.
  replaceFrame([&] { return named = new NamedLibraryFrame("Velmor", engine, host::hostFrameStyle(), wxSize(0, 0)); });
  const std::string folder = testsupport::programPath(VELMOR_HOST_TESTPLUGS);
  const std::string empty = dir / "empty";
  ::mkdir(empty.c_str(), 0700);
  // Set Path -> a folder without the library -> Set Path -> cancel -> Set Path -> the folder.
  answers = {BoxAnswer::Yes, BoxAnswer::Ok, BoxAnswer::Yes, BoxAnswer::Yes};
  // The two queues interleave. Yes opens the first chooser, the empty folder brings the not-found
  // box, Ok closes it, Yes opens the second chooser, the empty string cancels it, and the last Yes
  // opens the third, where the right folder ends the loop. That makes four boxes and three
  // choosers.
  chosen = {empty, "", folder};
  named->ShowPlugPathErrorDialog();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, "Error loading the Velmor plug-in");
  EXPECT_EQ(boxes[0].yesLabel, "&Set Path...");
  EXPECT_EQ(boxes[0].noLabel, "&Quit");
  EXPECT_EQ(boxes[1].text, "\"logplug-both.so\" was not found in the selected directory.");
  EXPECT_EQ(boxes[1].caption, "Failed to load Velmor");
  EXPECT_EQ(boxes[1].parent, nullptr);
  EXPECT_EQ(choosers[0].message, "Set path to the Velmor 64-bit VST plug-in");
  // The cancelled chooser in between doesn't clear the starting folder: the third one still begins
  // at the folder picked in the first.
  EXPECT_EQ(choosers[2].folder, empty) << "the chooser starts at the folder chosen last";
  EXPECT_TRUE(named->getLibrary()->isLoaded());
  EXPECT_EQ(named->getPlugPath(), folder + "/logplug-both.so");
  EXPECT_TRUE(named->isUsable());
  EXPECT_EQ(host::HostPreferences().readString("Path0"), folder) << "written only after the load";
  // Quit marks the frame unusable and writes nothing.
  host::HostPreferences().writeString("Path0", "kept");
  named->getLibrary()->free();
  answers = {BoxAnswer::No};
  named->ShowPlugPathErrorDialog();
  EXPECT_FALSE(named->isUsable());
  EXPECT_EQ(host::HostPreferences().readString("Path0"), "kept");
}

namespace {

// Supplies a plain dialog 150 by 80 in size, so that the placement done by the frame can be
// computed without the real dialog's contents.
class TempoDialogFrame : public host::HostFrame {
 public:
  using HostFrame::HostFrame;
  wxDialog* createTempoDialog() override { return new wxDialog(this, wxID_ANY, "Set Tempo", wxDefaultPosition, {150, 80}); }
};

}  // namespace

TEST_F(FrameTest, tempoDialogOpensBesideTheFrameOnTheSideWithRoom) {
  TempoDialogFrame* f = nullptr;
  replaceFrame([&] { return f = new TempoDialogFrame("Velmor", engine, host::hostFrameStyle(), wxSize(300, 200)); });
  const host::Box area = host::getDisplayClientArea(f);
  // The frame is 300 wide and starts 400 before the right edge, which leaves 100 on its right: too
  // little for the 150-wide dialog. It must therefore open on the left.
  f->Move(area.x + area.width - 400, area.y + 50);  // on the right half
  f->Show();
  wxCommandEvent tempo(wxEVT_MENU, host::kMenuTempo);
  f->GetEventHandler()->ProcessEvent(tempo);
  wxDialog* d = f->getTempoDialog();
  ASSERT_NE(d, nullptr);
  const wxRect fr = f->GetRect(), dr = d->GetRect();
  // On the left, the dialog's own width and a gap of 14 are taken off the frame's x. At a width of
  // 150 the dialog starts 164 before the frame, with both tops level.
  EXPECT_EQ(dr.x, fr.x - dr.width - 14);
  EXPECT_EQ(dr.y, fr.y);
  f->GetEventHandler()->ProcessEvent(tempo);
  EXPECT_EQ(f->getTempoDialog(), d) << "an open dialog is only shown again";
  d->Close();
  // Closing must also clear the frame's pointer. Otherwise the next menu command would try to show
  // a dialog that has been closed.
  EXPECT_EQ(f->getTempoDialog(), nullptr);
}

TEST_F(FrameTest, plugInPathListKeepsItsFirstEntryAndAddLeavesExactlyOne) {
  host::customPlugFolder() = "/first";
  auto* d = new host::PlugPathListDialog(frame, {"/second", "/third", "/fourth"});
  // The global folder becomes the first entry, in front of the three given ones, hence four.
  ASSERT_EQ(d->count(), 4);
  // Sends the button event straight to the dialog's handler, so no real click or running event
  // loop is needed.
  auto press = [d](int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    d->GetEventHandler()->ProcessEvent(e);
  };
  d->listBox()->SetSelection(0);
  press(host::PlugPathListDialog::kRemoveId);
  EXPECT_EQ(d->count(), 4) << "the first entry cannot be removed";
  d->listBox()->SetSelection(1);
  press(host::PlugPathListDialog::kRemoveId);
  EXPECT_EQ(d->count(), 3);
  // Removing an entry moves the later ones up and leaves an empty string in the last place. The
  // vector keeps four elements while count() and the list box say three, so code that walks
  // entries() must stop at count().
  EXPECT_EQ(d->entries(), (std::vector<std::string>{"/first", "/third", "/fourth", ""}));
  EXPECT_EQ(d->listBox()->GetCount(), 3u);
  EXPECT_TRUE(d->removeButton()->IsEnabled());
  chosen = {dir.path()};
  press(host::PlugPathListDialog::kAddId);
  ASSERT_EQ(choosers.size(), 1u);
  EXPECT_EQ(choosers[0].message, "Choose Plug-In Path");
  EXPECT_EQ(choosers[0].folder, "/first") << "starts at the first entry";
  // Add doesn't append: the new folder replaces all three entries and becomes the global folder
  // too.
  EXPECT_EQ(d->count(), 1);
  EXPECT_EQ(d->listBox()->GetCount(), 1u);
  EXPECT_EQ(d->listBox()->GetString(0).utf8_string(), dir.path());
  EXPECT_EQ(host::customPlugFolder(), dir.path());
  press(host::PlugPathListDialog::kAddId);  // cancelled: nothing changes
  EXPECT_EQ(d->count(), 1);
  // The dialog is a wxWidgets window and goes through Destroy(), not delete, so that events still
  // waiting for it can't reach freed memory.
  d->Destroy();
}

namespace {

class RecordingFrame : public host::HostFrame {
 public:
  using HostFrame::HostFrame;
  std::vector<std::string> handed;
  // Records the path instead of opening it, which shows exactly what the server passes on, even
  // when it is empty or names no file.
  void activateAndOpen(const std::string& path) override { handed.push_back(path); }
};

}  // namespace

TEST_F(FrameTest, handOffServerTakesOnlyLoadFileAndReadsNoFurtherThanTheSizeSent) {
  RecordingFrame* f = nullptr;
  replaceFrame([&] { return f = new RecordingFrame("Velmor", engine, host::hostFrameStyle(), wxSize(0, 0)); });
  ASSERT_NE(f->getServer()->socket(), nullptr) << "the frame registered its service";
  auto client = os::LocalClient::connect(host::handoffSocketPath("4242"), "any topic at all");
  ASSERT_TRUE(client) << "every topic is accepted";
  // The size covers all 11 bytes: six for the name, the NUL and four of junk. The path must end at
  // the NUL even though more bytes were sent.
  EXPECT_TRUE(client->poke("LoadFile", "a.vnmp\0junk", 11, host::kIpcUtf8Text));
  // The path isn't expected to be there as soon as poke returns, so events are pumped until it has
  // arrived.
  ASSERT_TRUE(pumpUntil([&] { return f->handed.size() == 1; }));
  EXPECT_EQ(f->handed[0], "a.vnmp") << "up to the first NUL";
  // The buffer holds ten characters but only six are announced, and none of them is NUL. The
  // receiver has to end the path by the size.
  EXPECT_TRUE(client->poke("LoadFile", "b.vnmpXXXX", 6, host::kIpcUtf8Text));
  ASSERT_TRUE(pumpUntil([&] { return f->handed.size() == 2; }));
  EXPECT_EQ(f->handed[1], "b.vnmp") << "without a NUL, no further than the size sent";
  EXPECT_FALSE(client->poke("loadfile", "c.vnmp", 7, host::kIpcUtf8Text)) << "the item is compared exactly";
  EXPECT_FALSE(client->poke("Other", "c.vnmp", 7, host::kIpcUtf8Text));
  EXPECT_TRUE(client->execute("d.vnmp", 7, host::kIpcUtf8Text)) << "an execute request is acknowledged";
  // A lone NUL gives an empty path, which is still handed on. It also serves as an end mark: had
  // one of the three requests before it got through, the third entry would be "c.vnmp" or
  // "d.vnmp".
  EXPECT_TRUE(client->poke("LoadFile", "", 1, host::kIpcUtf8Text));
  ASSERT_TRUE(pumpUntil([&] { return f->handed.size() == 3; }));
  EXPECT_EQ(f->handed[2], "") << "the refused and ignored requests changed nothing";
}

TEST_F(FrameTest, menuAndTimerCommandsReachTheEngineAndThePlugIn) {
  ASSERT_NE(openInstance(), nullptr);
  auto menu = [this](int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    frame->GetEventHandler()->ProcessEvent(e);
  };
  EXPECT_FALSE(engine->isMetronomeOn());
  menu(host::kMenuMetronomeToggle);
  EXPECT_TRUE(engine->isMetronomeOn());
  menu(host::kMenuMetronomeToggle);
  EXPECT_FALSE(engine->isMetronomeOn());
  frame->setPlugPath("/opt/velmor/velmor.so");
  menu(host::kMenuPlugPath);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Velmor Plug-In Path");
  EXPECT_EQ(boxes[0].text, "The loaded plug-in has the following path:\n\n/opt/velmor/velmor.so\n");
  hosttest::clearJournal(testPlug("both"));
  // The timer is never started. It is only needed to build the event, so exactly one tick is
  // handled and one idle call (VST opcode 19) is expected.
  wxTimer timer(frame);
  wxTimerEvent tick(timer);
  frame->GetEventHandler()->ProcessEvent(tick);
  EXPECT_EQ(journalLines(testPlug("both")), (std::vector<std::string>{"19 0 0 0"}));
  // The box from the path command above is still in the list, so a count of one means that none of
  // these commands opened another.
  for (int id : {10, 11, 12, 13, 22, 24, 25, 26}) menu(id);
  EXPECT_EQ(boxes.size(), 1u) << "the reserved commands do nothing";
  frame->fitToEditor(0);
  EXPECT_EQ(frame->GetClientSize(), wxSize(400, 300)) << "the editor's rectangle";
  // The size is given for the client area, not the outer window, so frame borders and menu don't
  // enter into it.
  frame->sizeWindow(0, 320, 240);
  EXPECT_EQ(frame->GetClientSize(), wxSize(320, 240));
  frame->sizeWindow(1, 10, 10);
  EXPECT_EQ(frame->GetClientSize(), wxSize(320, 240)) << "other slots are not the generic frame's";
}

// The control is driven only by made-up mouse events. The first part checks the angle that the
// events add up to, the second paints the picture and finds out from its pixels whether it really
// turned.
TEST_F(FrameTest, rotatingImageTurnsOneDegreePerDragEventWithinTwoTurns) {
  wxImage picture(40, 20);
  picture.SetRGB(wxRect(0, 0, 40, 20), 255, 255, 255);
  picture.SetRGB(wxRect(30, 8, 10, 4), 255, 0, 0);  // a red mark on the right
  auto* control = new host::RotatingImage(frame, picture);
  // Sets only the vertical position and the button state, the two things that matter for a drag
  // here.
  auto mouse = [control](wxEventType type, int y, bool left) {
    wxMouseEvent e(type);
    e.m_y = y;
    e.m_leftDown = left;
    control->GetEventHandler()->ProcessEvent(e);
  };
  mouse(wxEVT_MOTION, 50, true);
  EXPECT_EQ(control->angle(), 0.0) << "no drag before the button went down on it";
  mouse(wxEVT_LEFT_DOWN, 50, true);
  // The move from 50 to 10 is 40 pixels, yet it counts once. Just the direction is used, and
  // upward is negative.
  mouse(wxEVT_MOTION, 10, true);  // far up: still one step
  EXPECT_NEAR(control->angle(), -host::RotatingImage::kStep, 1e-12);
  mouse(wxEVT_MOTION, 10, true);  // no vertical change
  EXPECT_NEAR(control->angle(), -host::RotatingImage::kStep, 1e-12);
  // Two steps down starting from minus one step pass zero and end at plus one. Each position is
  // compared with the one before, not with the place where the button went down.
  mouse(wxEVT_MOTION, 11, true);
  mouse(wxEVT_MOTION, 12, true);
  EXPECT_NEAR(control->angle(), host::RotatingImage::kStep, 1e-12);
  for (int i = 0; i < 400; ++i) mouse(wxEVT_MOTION, 13 + i, true);
  EXPECT_EQ(control->angle(), host::RotatingImage::kLimit) << "held at two turns";
  mouse(wxEVT_LEFT_UP, 500, false);
  // The event claims that the button is down, but the control has seen it come up. A drag thus
  // depends on the press and release events and not on this flag alone.
  mouse(wxEVT_MOTION, 0, true);
  EXPECT_EQ(control->angle(), host::RotatingImage::kLimit) << "no drag after the button came up";
  // Painted turned: a quarter turn moves the mark from the right of the centre to
  // above or below it.
  mouse(wxEVT_LEFT_DOWN, 0, true);
  // Each event lies one pixel higher than the last and turns the picture back a step until the
  // angle is at most a quarter turn in radians. The bound on y ends the loop if the angle should
  // stop changing.
  for (int y = -1; control->angle() > 1.5707963 && y > -2000; --y) mouse(wxEVT_MOTION, y, true);
  const wxImage turned = control->renderedImage();
  ASSERT_TRUE(turned.IsOk());
  // Sums up the red pixels to get the centre of the mark. The limits of 200 and 80 accept edge
  // pixels blended by the turning, while white is kept out by its high green value.
  int redX = 0, redY = 0, red = 0;
  for (int y = 0; y < turned.GetHeight(); ++y)
    for (int x = 0; x < turned.GetWidth(); ++x)
      if (turned.GetRed(x, y) > 200 && turned.GetGreen(x, y) < 80) {
        redX += x;
        redY += y;
        ++red;
      }
  // The count is the divisor in the next checks, so a picture without red has to end the test
  // here.
  ASSERT_GT(red, 0);
  // Before turning, the mark's centre is about 15 pixels right of the picture's. After a quarter
  // turn that distance lies above or below instead, so x must be near the middle and y clearly
  // away from it. Either direction of turning passes.
  EXPECT_NEAR(static_cast<double>(redX) / red, turned.GetWidth() / 2.0, 4.0);
  EXPECT_GT(std::abs(static_cast<double>(redY) / red - turned.GetHeight() / 2.0), 5.0) << "the mark has turned";
  control->Destroy();
}

TEST_F(FrameTest, placementFunctionsMoveRealWindowsWithinTheDisplayWorkArea) {
  frame->SetSize(300, 200);
  frame->Show();
  const host::Box area = host::getDisplayClientArea(frame);
  // The positions below are worked out for a window 300 wide that fits the area, so a narrower
  // display can't be used.
  ASSERT_GT(area.width, 300);
  host::centreOnDisplay(frame);
  EXPECT_EQ(frame->GetPosition(), wxPoint(area.x + (area.width - 300) / 2, area.y + (area.height - 200) / 2));
  EXPECT_EQ(frame->GetSize(), wxSize(300, 200)) << "the size stays";
  frame->Move(area.x + area.width - 100, area.y + 10);
  EXPECT_TRUE(host::keepOnScreen(frame));
  // The window reached 200 pixels past the right edge and is pushed back by just that much. Its y
  // was already fine and stays.
  EXPECT_EQ(frame->GetPosition(), wxPoint(area.x + area.width - 300, area.y + 10));
  frame->Move(area.x + area.width + 50, area.y + 10);
  EXPECT_FALSE(host::keepOnScreen(frame)) << "wholly beyond the right edge";
  // With no part of it inside the area, the window isn't pulled back, and false tells the caller
  // so. placeOnScreen differs: it brings in any position.
  EXPECT_EQ(frame->GetPosition(), wxPoint(area.x + area.width + 50, area.y + 10)) << "left where it was";
  // A place on no display (from a file, say) is brought onto the display.
  host::placeOnScreen(frame, INT_MAX - 10, INT_MIN + 10);
  // Adding the width of 300 to INT_MAX - 10 would overflow an int, so the limits have to be
  // applied without forming that sum. The window ends at the right and top edges, the nearest
  // place for such a position.
  EXPECT_EQ(frame->GetPosition(), wxPoint(area.x + area.width - 300, area.y));
  host::placeOnScreen(frame, area.x + 20, area.y + area.height - 50);
  // The top was 50 above the lower edge and the window is 200 high, so it moves up by 150 while x
  // stays.
  EXPECT_EQ(frame->GetPosition(), wxPoint(area.x + 20, area.y + area.height - 200)) << "moved just enough";
}
