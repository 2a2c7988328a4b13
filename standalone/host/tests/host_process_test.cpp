// The generic host run as a real program on the X display: start-up and exit, the
// command line, the hand-off between two launches, and the crash guard.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/local_socket.h"
#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/host/tests/process_harness.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_folder.h"

using hosttest::Exit;
using hosttest::fileText;
using hosttest::HostProcess;
using hosttest::Desktop;
using hosttest::waitForText;
using testsupport::TempFolder;

namespace {

constexpr int kExitFailure = 255;  // the program's -1

using Home = hosttest::ProgramHome;

// Lines of the log in order; true when each text appears after the one before it.
bool inOrder(const std::string& log, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    at = log.find(t, at);
    if (at == std::string::npos) return false;
    at += t.size();
  }
  return true;
}

// Runs a program to its end; false when it fails, or is still running after `seconds`
// (then killed).
bool runsToItsEnd(const std::vector<std::string>& args, int seconds) {
  std::vector<std::string> text = args;
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// What the process's descriptors name (files by path, sockets as "socket:[inode]").
std::vector<std::string> descriptorTargets(pid_t pid) {
  std::vector<std::string> targets;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code linkError;
    const auto target = std::filesystem::read_symlink(entry.path(), linkError);
    if (!linkError) targets.push_back(target.string());
  }
  return targets;
}

#define NEED_DISPLAY(screen) \
  if (!(screen).ok()) GTEST_SKIP() << "needs an X display (run under xvfb-run)"

}  // namespace

TEST(HostProcess, startsShowsItsFrameAndClosesWithExitCodeZeroAndTheLogLines) {
  Desktop screen;
  NEED_DISPLAY(screen);
  Home home;
  HostProcess app({"-log", home / "log.txt"}, home.env(), home / "stderr.txt");
  const Window w = screen.waitForWindow("Untitled - Velmor");
  ASSERT_NE(w, 0u) << fileText(home / "stderr.txt");
  ASSERT_TRUE(waitForText(home / "log.txt", "Basic app init done"));
  ASSERT_TRUE(screen.screenshot(w, testsupport::programPath(VELMOR_HOST_TESTPLUGS) + "/../host_frame.ppm"));
  screen.requestClose(w);
  const Exit e = app.wait();
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 0);
  const std::string log = fileText(home / "log.txt");
  EXPECT_TRUE(inOrder(log, {"Starting host", "Successfully parsed command line arguments", "Fetching module handle",
                            "Creating main host", "Created frame", "Basic app init done", "Stopping audio rendering",
                            "Host closed"}))
      << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

TEST(HostProcess, commandLineMistakesEndWithTheirTextsAndMinusOne) {
  Desktop screen;
  NEED_DISPLAY(screen);
  Home home;
  struct Case {
    std::vector<std::string> args;
    std::string stderrText;
  };
  const Case cases[] = {
      {{"song.txt"}, "Project argument is not a vnmp file.\n"},
      {{"SONG.VNMP"}, "Project argument is not a vnmp file.\n"},  // the suffix is compared exactly
      {{"a.vnmp", "b.vnmp"}, "Usage:"},
      {{"-log"}, "Usage:"},
      {{"--help"}, "Usage:"},  // the toolkit's own switches are not offered
      {{"-log", home / "no/such/folder/log.txt"}, "Could not open log file.\n"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    HostProcess app(c.args, home.env(), home / "stderr.txt");
    const Exit e = app.wait();
    ASSERT_TRUE(e.exited) << what << "signal " << e.signal;
    EXPECT_EQ(e.code, kExitFailure) << what;
    EXPECT_NE(fileText(home / "stderr.txt").find(c.stderrText), std::string::npos)
        << what << ": " << fileText(home / "stderr.txt");
  }
  // With the log option the suffix failure is written to the log too.
  HostProcess app({"-log", home / "log.txt", "song.txt"}, home.env(), home / "stderr.txt");
  EXPECT_EQ(app.wait().code, kExitFailure);
  EXPECT_NE(fileText(home / "log.txt").find("Project argument does not have the right suffix."), std::string::npos);
}

TEST(HostProcess, startUpFailuresEndWithTheirExitCodesAndLogLines) {
  Desktop screen;
  NEED_DISPLAY(screen);
  struct Case {
    const char* fault;
    int code;
    std::vector<std::string> logInOrder;
    const char* absent;
  };
  const Case cases[] = {
      // The engine cannot be made.
      {"host", kExitFailure, {"Creating main host", "Could not create host"}, "Created frame"},
      // An exception outside the guards reaches the toolkit's entry.
      {"frame", kExitFailure, {"Creating main host", "Unhandled exception, terminating."}, "Created frame"},
      // The user quit at the plug-in path prompt: the frame is dropped, the exit is orderly.
      {"unusable",
       0,
       {"Creating main host", "Basic app init done", "Stopping audio rendering", "Host closed"},
       "Created frame"},
  };
  for (const Case& c : cases) {
    Home home;
    auto env = home.env();
    env["VELMOR_TEST_FAULT"] = c.fault;
    HostProcess app({"-log", home / "log.txt"}, env, home / "stderr.txt");
    const Exit e = app.wait();
    ASSERT_TRUE(e.exited) << c.fault << ": signal " << e.signal;
    EXPECT_EQ(e.code, c.code) << c.fault;
    const std::string log = fileText(home / "log.txt");
    EXPECT_TRUE(inOrder(log, c.logInOrder)) << c.fault << ": " << log;
    EXPECT_EQ(log.find(c.absent), std::string::npos) << c.fault << ": " << log;
    EXPECT_TRUE(testsupport::listFolder(home / "state/Velmor").empty()) << c.fault << ": not a crash";
  }
  Home home;
  auto env = home.env();
  env["VELMOR_TEST_FAULT"] = "host";
  HostProcess quiet({}, env, home / "stderr.txt");
  EXPECT_EQ(quiet.wait().code, kExitFailure);
  EXPECT_EQ(fileText(home / "stderr.txt"), "") << "without the log option nothing is shown";
}

// Once in each locale: the program's text is UTF-8 whatever the environment says.
class HandOff : public ::testing::TestWithParam<hosttest::Locale> {};

TEST_P(HandOff, aSecondLaunchHandsItsProjectToTheFirstAndEnds) {
  Desktop screen;
  NEED_DISPLAY(screen);
  Home home;
  home.locale = GetParam();
  // A project whose name is not plain ASCII, in a folder of its own.
  const std::string project = home / "s\xc3\xb3ng.vnmp";
  testsupport::writeFileText(project, "vnmpV 1 1\ntempo 100\nsize 0\n");
  HostProcess first({"-log", home / "first.txt"}, home.env(), home / "first-err.txt");
  const Window w = screen.waitForWindow("Untitled - Velmor");
  ASSERT_NE(w, 0u) << fileText(home / "first-err.txt");
  ASSERT_TRUE(waitForText(home / "first.txt", "Basic app init done"));

  // The single-instance lock lies beside the socket, not in the home folder.
  struct stat st;
  EXPECT_NE(::lstat((home / "Velmor").c_str(), &st), 0) << "no lock file in the home folder";
  EXPECT_EQ(::stat((home / "run/Velmor/Velmor").c_str(), &st), 0) << "the lock in the private runtime folder";

  // Another window covers the frame; the hand-off must bring the frame above it.
  const Window cover = screen.coverScreen();
  ASSERT_TRUE(screen.isAbove(cover, w));

  HostProcess second({"-log", home / "second.txt", project}, home.env(), home / "second-err.txt");
  Exit e = second.wait();
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, kExitFailure) << "a second launch ends after the hand-off";
  const std::string secondLog = fileText(home / "second.txt");
  EXPECT_NE(secondLog.find("Another Velmor is already running, aborting."), std::string::npos) << secondLog;
  EXPECT_EQ(secondLog.find("Creating main host"), std::string::npos) << "no engine in the second launch";

  ASSERT_TRUE(waitForText(home / "first.txt", "Test frame: brought to the front, path \"" + project + "\""))
      << fileText(home / "first.txt");
  ASSERT_TRUE(waitForText(home / "first.txt", "Test frame: open \"" + project + "\" succeeded"));
  EXPECT_TRUE(screen.waitForTitle(w, "s\xc3\xb3ng.vnmp - Velmor")) << screen.titleOf(w);
  EXPECT_TRUE(screen.isAbove(w, cover)) << "the running frame was raised";
  XDestroyWindow(screen.display(), cover);

  // A relative path, given in another folder, names the file of that folder.
  std::filesystem::create_directories(home / "elsewhere");
  const std::string there = home / "elsewhere/d\xc3\xa2y.vnmp";
  testsupport::writeFileText(there, "vnmpV 1 1\ntempo 90\nsize 0\n");
  HostProcess relative({"d\xc3\xa2y.vnmp"}, home.env(), home / "rel-err.txt", home / "elsewhere");
  EXPECT_EQ(relative.wait().code, kExitFailure);
  ASSERT_TRUE(waitForText(home / "first.txt", "Test frame: open \"" + there + "\" succeeded"))
      << fileText(home / "first.txt");
  EXPECT_TRUE(screen.waitForTitle(w, "d\xc3\xa2y.vnmp - Velmor")) << screen.titleOf(w);

  // A wrong suffix is refused before the instance check: nothing is handed over.
  HostProcess wrong({"song.txt"}, home.env(), home / "wrong-err.txt");
  EXPECT_EQ(wrong.wait().code, kExitFailure);
  EXPECT_EQ(fileText(home / "wrong-err.txt"), "Project argument is not a vnmp file.\n");

  // Without a project the first only comes to the front.
  HostProcess third({}, home.env(), home / "third-err.txt");
  e = third.wait();
  EXPECT_EQ(e.code, kExitFailure);
  ASSERT_TRUE(waitForText(home / "first.txt", "Test frame: brought to the front, path \"\""));
  const std::string firstLog = fileText(home / "first.txt");
  EXPECT_EQ(firstLog.find("open \"\""), std::string::npos) << "nothing opened: " << firstLog;

  // The hand-off lives in a private folder of the user, not on a network port.
  ASSERT_EQ(::stat((home / "run/Velmor").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((home / "run/Velmor/4242").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  // The name is taken but no server answers: nothing is handed over, nothing logged.
  ASSERT_EQ(::unlink((home / "run/Velmor/4242").c_str()), 0);
  HostProcess orphan({"-log", home / "orphan.txt", project}, home.env(), home / "orphan-err.txt");
  EXPECT_EQ(orphan.wait().code, kExitFailure);
  EXPECT_EQ(fileText(home / "orphan.txt").find("already running"), std::string::npos) << fileText(home / "orphan.txt");

  screen.requestClose(w);
  e = first.wait();
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_NE(::stat((home / "run/Velmor/4242").c_str(), &st), 0) << "the socket goes with the frame";
}

TEST(HostProcess, aSlowClientOfTheHandOffHoldsOffNoSecondLaunch) {
  Desktop screen;
  NEED_DISPLAY(screen);
  Home home;
  const std::string project = home / "song.vnmp";
  testsupport::writeFileText(project, "vnmpV 1 1\ntempo 100\nsize 0\n");
  HostProcess first({"-log", home / "first.txt"}, home.env(), home / "first-err.txt");
  const Window w = screen.waitForWindow("Untitled - Velmor");
  ASSERT_NE(w, 0u) << fileText(home / "first-err.txt");
  // A client of the same user that keeps its conversation alive with a message every
  // 4 s, within the limit for each.
  auto slow = os::LocalClient::connect(home / "run/Velmor/4242", "IPCtest");
  ASSERT_TRUE(slow);
  std::atomic<bool> stop{false};
  std::thread pinger([&] {
    while (!stop) {
      slow->execute("x", 1, 1);
      for (int i = 0; i < 40 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  HostProcess second({"-log", home / "second.txt", project}, home.env(), home / "second-err.txt");
  EXPECT_EQ(second.wait().code, kExitFailure);
  EXPECT_TRUE(waitForText(home / "first.txt", "Test frame: open \"" + project + "\" succeeded", 30))
      << "handed over beside the slow client: " << fileText(home / "first.txt");
  stop = true;
  pinger.join();
  screen.requestClose(w);
  EXPECT_EQ(first.wait().code, 0);
}

INSTANTIATE_TEST_SUITE_P(HostProcess, HandOff, ::testing::ValuesIn(hosttest::kAllLocales),
                         [](const auto& info) { return std::string(hosttest::localeName(info.param)); });

TEST(HostProcess, aProjectThatCannotBeFoundIsSaidSoOnTheCommandLineAndWhenHandedOver) {
  Desktop screen;
  NEED_DISPLAY(screen);
  Home home;
  const std::string absent = home / "absent.vnmp";
  // On the command line: the message, then the frame, untitled.
  HostProcess first({"-log", home / "first.txt", absent}, home.env(), home / "first-err.txt");
  Window box = screen.waitForWindow("File Error");
  ASSERT_NE(box, 0u) << fileText(home / "first.txt");
  screen.screenshot(box, testsupport::programPath(VELMOR_HOST_TESTPLUGS) + "/../not_found_box.ppm");
  EXPECT_NE(fileText(home / "first.txt").find("Project file \"" + absent + "\" not found"), std::string::npos)
      << fileText(home / "first.txt");
  screen.requestClose(box);
  const Window w = screen.waitForWindow("Untitled - Velmor");
  ASSERT_NE(w, 0u) << fileText(home / "first-err.txt");

  // Handed over: the running instance says so too; a project handed over while that
  // message is open waits for it and opens after it.
  HostProcess missing({absent}, home.env(), home / "missing-err.txt");
  EXPECT_EQ(missing.wait().code, kExitFailure);
  box = screen.waitForWindow("File Error");
  ASSERT_NE(box, 0u) << fileText(home / "first.txt");
  const std::string good = home / "good.vnmp";
  testsupport::writeFileText(good, "vnmpV 1 1\ntempo 100\nsize 0\n");
  HostProcess queued({good}, home.env(), home / "queued-err.txt");
  EXPECT_EQ(queued.wait().code, kExitFailure) << "handed over while the message is open";
  ASSERT_TRUE(waitForText(home / "first.txt", "Test frame: brought to the front, path \"" + good + "\""));
  EXPECT_EQ(fileText(home / "first.txt").find("open \"" + good), std::string::npos) << "not yet";
  screen.requestClose(box);
  EXPECT_TRUE(waitForText(home / "first.txt", "Test frame: open \"" + good + "\" succeeded"))
      << fileText(home / "first.txt");
  EXPECT_TRUE(screen.waitForTitle(w, "good.vnmp - Velmor")) << screen.titleOf(w);
  screen.requestClose(w);
  EXPECT_EQ(first.wait().code, 0);
}

TEST(HostProcess, aFaultInTheMainLoopWritesAPrivateReportAndTellsTheUserWithoutAnOrderlyExit) {
  Desktop screen;
  NEED_DISPLAY(screen);
  struct Case {
    const char* fault;
    int signal;
    const char* note;
  };
  const Case cases[] = {{"segv", SIGSEGV, "Signal: 11 (SIGSEGV)"},
                        {"throw", SIGABRT, "unhandled exception: test fault inside the main loop"}};
  for (const Case& c : cases) {
    Home home;
    auto env = home.env();
    env["VELMOR_TEST_FAULT"] = c.fault;
    HostProcess app({"-log", home / "log.txt"}, env, home / "stderr.txt");
    const Exit e = app.wait();
    EXPECT_FALSE(e.exited) << c.fault;
    EXPECT_EQ(e.signal, c.signal) << c.fault;
    const std::string err = fileText(home / "stderr.txt");
    EXPECT_NE(err.find("Harbeck Velmor standalone has crashed\nA crash dump file is available at:\n\n" +
                       (home / "state/Velmor/Version 2.1.4 (build 20885) [64-bit]-")),
              std::string::npos)
        << err;
    const std::vector<std::string> reports = testsupport::listFolder(home / "state/Velmor");
    ASSERT_EQ(reports.size(), 1u) << c.fault;
    const std::string report = home / ("state/Velmor/" + reports[0]);
    struct stat st;
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::stat((home / "state/Velmor").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(fileText(report).find(c.note), std::string::npos) << fileText(report);
    EXPECT_EQ(fileText(home / "log.txt").find("Stopping audio rendering"), std::string::npos) << "no orderly exit";

    // The user is told in a message of its own process.
    const Window message = screen.waitForWindow("Harbeck Velmor standalone has crashed");
    ASSERT_NE(message, 0u) << c.fault;
    const pid_t reporter = screen.pidOf(message);
    if (std::string(c.fault) == "segv")
      screen.screenshot(message, testsupport::programPath(VELMOR_HOST_TESTPLUGS) + "/../crash_message.ppm");
    screen.requestClose(message);
    for (int i = 0; i < 200 && reporter > 0 && ::kill(reporter, 0) == 0; ++i) ::usleep(50000);
    if (reporter > 0) ::kill(reporter, SIGKILL);
  }
}

TEST(HostProcess, theCrashMessagesProcessHoldsNothingOfTheCrashedProgramAndJackGoesOn) {
  Desktop screen;
  NEED_DISPLAY(screen);
  enginetest::JackDummyServer server(44100);
  ASSERT_TRUE(enginetest::hostSeeingJack(server, nullptr)) << "no JACK server: jackd (package jackd2) must be installed";
  Home home;
  auto env = home.env();
  env["VELMOR_TEST_AUDIO"] = std::string(enginetest::kJack) + "|system|system|256";
  env["VELMOR_TEST_FAULT"] = "segv";
  // The fault comes once the frame is up, with the program a client of the server.
  HostProcess app({"-log", home / "log.txt"}, env, home / "stderr.txt");
  const Exit e = app.wait();
  EXPECT_FALSE(e.exited);
  EXPECT_EQ(e.signal, SIGSEGV);
  EXPECT_NE(fileText(home / "log.txt").find("Test frame: audio device open"), std::string::npos)
      << fileText(home / "log.txt");
  const Window message = screen.waitForWindow("Harbeck Velmor standalone has crashed");
  ASSERT_NE(message, 0u);
  const pid_t reporter = screen.pidOf(message);
  ASSERT_GT(reporter, 0);
  // The crashed program's log file was open without close-on-exec, as a library's
  // socket may be: the message's process has none of it.
  for (const std::string& target : descriptorTargets(reporter))
    EXPECT_NE(target, home / "log.txt") << "a descriptor of the crashed program";
  // While the message is on screen the server serves its other clients.
  EXPECT_TRUE(runsToItsEnd({"jack_lsp"}, 20)) << "a JACK client hangs while the message is open";
  screen.requestClose(message);
  for (int i = 0; i < 200 && ::kill(reporter, 0) == 0; ++i) ::usleep(50000);
  ::kill(reporter, SIGKILL);
}
