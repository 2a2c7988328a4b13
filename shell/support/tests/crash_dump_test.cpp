/*
 * Forks children that install the crash handler and then crash, and checks from the parent how
 * each died, which report it left and what it printed. The child gets an environment built from a
 * temporary folder, so its reports land there and the test process itself never crashes. The
 * parent waits for the child before it looks at the folder, the modes and the text. The last two
 * tests need no child: they call the naming and folder functions directly.
 */
#include "shell/support/crash_dump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <thread>

#include "platform/os/crash_handler.h"
#include "tests/support/temp_folder.h"

using testsupport::listFolder;
using testsupport::readFileText;
using testsupport::TempFolder;

namespace {

// Used with regex_match, so the whole name must fit. The date and time are checked for their digit
// counts alone, since the test cannot know the second of the crash.
const std::regex kReportName(R"(2\.1\.4 \(build 20885\) \[64-bit VST\]-\d{8}-\d{6}\.dmp)");

// Crashes a child whose home is the temporary folder; answers the signal it died of
// (0 when it did not die of one). The child's stderr goes to `stderrPath`.
int crashChild(const TempFolder& home, int sig, const std::string& stderrPath, const char* display = nullptr,
               const char* path = nullptr) {
  // The child must never return into the test framework, or two processes would go on running the
  // tests. It ends by its signal or by _exit.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("HOME", home.path().c_str(), 1);
    // These variables would take precedence over the folders below HOME or give the child a
    // display, so values from the tester's session must not leak in.
    for (const char* v : {"XDG_STATE_HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "WAYLAND_DISPLAY"})
      ::unsetenv(v);
    if (display) ::setenv("DISPLAY", display, 1);
    else ::unsetenv("DISPLAY");
    if (path) ::setenv("PATH", path, 1);
    // Descriptor 2 is redirected before the handler is installed, so whatever the handler prints
    // ends up in the file.
    int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    // Exit codes 3 (not installed) and 4 (survived the signal) are no signals, so the caller sees
    // 0 for both and its comparison with the signal fails.
    if (!installCrashDump(kVersionTextVst)) ::_exit(3);
    if (sig == SIGSEGV) {
      // A real invalid access: a page that may not be touched.
      void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *static_cast<volatile int*>(page) = 1;
    } else {
      ::raise(sig);
    }
    ::_exit(4);
  }
  // Waiting also guarantees that the report and the child's stderr are complete when the caller
  // reads them.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// lstat gives the mode of a link itself rather than of its target. A missing path yields 0, which
// matches none of the expected modes.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

TEST(CrashDump, childDiesOfItsSignalAfterWritingOnePrivateReport) {
  const struct {
    int sig;
    const char* name;
  } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"}};
  // Each signal gets a fresh home, so a count of exactly one report holds for that signal alone.
  for (const auto& c : cases) {
    TempFolder home;
    std::string err = home / "stderr.txt";
    EXPECT_EQ(crashChild(home, c.sig, err), c.sig) << c.name;
    std::string folder = home / ".local/state/Velmor 2";
    auto names = listFolder(folder);
    ASSERT_EQ(names.size(), 1u) << c.name;
    EXPECT_TRUE(std::regex_match(names[0], kReportName)) << names[0];
    // Folder and report must be closed to group and others: 0700 and 0600.
    EXPECT_EQ(modeOf(folder), 0700u) << c.name;
    EXPECT_EQ(modeOf(folder + "/" + names[0]), 0600u) << c.name;
    std::string report = readFileText(folder + "/" + names[0]);
    EXPECT_NE(report.find("Harbeck Velmor 2 has crashed\nVersion: 2.1.4 (build 20885) [64-bit VST]\n"), std::string::npos);
    EXPECT_NE(report.find("Signal: " + std::to_string(c.sig) + " (" + c.name + ")"), std::string::npos) << report;
    for (const char* part : {"Registers:", "Backtrace:", "Modules:"})
      EXPECT_NE(report.find(part), std::string::npos) << c.name << " lacks " << part;
    // The whole text is compared, so any extra output on stderr fails the test too.
    EXPECT_EQ(readFileText(err), "Harbeck Velmor 2 has crashed\nA crash dump file is available at:\n\n" + folder + "/" +
                                     names[0] + "\n");
  }
}

TEST(CrashDump, unusableFolderFallsBackAndLinksAreNeverFollowed) {
  TempFolder home, elsewhere;
  // The parents are real folders, so the link is the one obstacle on the way to the first choice.
  ASSERT_EQ(::mkdir((home / ".local").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((home / ".local/state").c_str(), 0755), 0);
  // A planted link in place of the private folder must not receive the report.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (home / ".local/state/Velmor 2").c_str()), 0);
  // The crash must still end in SIGABRT although the first folder is refused.
  EXPECT_EQ(crashChild(home, SIGABRT, home / "err.txt"), SIGABRT);
  EXPECT_TRUE(listFolder(elsewhere.path()).empty());
  auto names = listFolder(home / "Documents/Velmor 2");
  ASSERT_EQ(names.size(), 1u) << "the documents folder is next";
  EXPECT_TRUE(std::regex_match(names[0], kReportName));
}

TEST(CrashDump, noUsableFolderSaysSoAndStillDies) {
  TempFolder home;
  // Files where the folders' bases would be: nothing can be created below them.
  testsupport::writeFileText(home / ".local", "");
  testsupport::writeFileText(home / "Documents", "");
  testsupport::writeFileText(home / ".config", "");
  EXPECT_EQ(crashChild(home, SIGSEGV, home / "err.txt"), SIGSEGV);
  EXPECT_EQ(readFileText(home / "err.txt"), "Harbeck Velmor 2 has crashed\nNo crash dump could be generated...\n");
}

TEST(CrashDump, folderOpenerGetsThePathAsOneArgument) {
  TempFolder home, bin;
  std::string out = home / "opener.txt";
  // The script writes the argument count and the first argument to a temporary name and then
  // renames it. The loop below waits for the final name, so it cannot read a half-written file.
  testsupport::writeFileText(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out + ".tmp\"\nmv \"" +
                                                   out + ".tmp\" \"" + out + "\"\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  std::string path = bin.path() + ":/usr/bin:/bin";
  // A display has to be named here; the other tests leave DISPLAY unset in the child.
  EXPECT_EQ(crashChild(home, SIGABRT, home / "err.txt", ":99", path.c_str()), SIGABRT);
  // The opener may still be running after the child has died, so the test polls for up to 100
  // times 20 ms, which is 2 seconds.
  for (int i = 0; i < 100 && ::access(out.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The folder name contains a space. Passed through a shell unquoted it would arrive as two
  // arguments, and the first line would be 2.
  EXPECT_EQ(readFileText(out), "1\n" + home.path() + "/.local/state/Velmor 2\n");
}

TEST(CrashDump, reportNameFollowsThePattern) {
  struct tm t{};
  // tm counts years from 1900 and months from 0, so month 2 appears as 03 in the name.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  // timegm reads the fields as UTC, so the expected name does not depend on the time zone of the
  // machine.
  long long local = static_cast<long long>(::timegm(&t));
  EXPECT_EQ(os::crashReportFileName(kVersionTextVst, local), "2.1.4 (build 20885) [64-bit VST]-20240305-070809.dmp");
  // Zero seconds is a valid time and gives the start of 1970, not a blank or the current date.
  EXPECT_EQ(os::crashReportFileName(kVersionTextAax, 0), "2.1.4 (build 20885) [64-bit AAX]-19700101-000000.dmp");
  t = {};
  t.tm_year = 2000 - 1900, t.tm_mon = 1, t.tm_mday = 29, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 59;
  EXPECT_EQ(os::crashReportFileName("v", ::timegm(&t)), "v-20000229-235959.dmp") << "leap day";
}

TEST(CrashDump, foldersFollowTheEnvironment) {
  TempFolder home;
  testsupport::ScopedEnv h("HOME", home.path().c_str());
  testsupport::ScopedEnv s("XDG_STATE_HOME", (home / "state").c_str());
  testsupport::ScopedEnv d("XDG_DOCUMENTS_DIR", nullptr);
  testsupport::ScopedEnv c("XDG_CONFIG_HOME", (home / "cfg").c_str());
  // The order is the order of preference: state, documents, configuration. Documents has no
  // variable here and falls back to a folder below HOME.
  auto f = crashDumpFolders();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0], home / "state/Velmor 2");
  EXPECT_EQ(f[1], home / "Documents/Velmor 2");
  EXPECT_EQ(f[2], home / "cfg/Velmor 2");
  EXPECT_FALSE(openCrashDumpFolder()) << "no report yet";
}
