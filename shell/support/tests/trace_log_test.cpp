/*
 * Sends error reports and debug traces to temporary folders or to the captured console, then
 * compares the resulting text with what was sent. Time stamps differ from run to run, so they are
 * matched by a pattern, while the tag behind them is compared exactly. The error count and the
 * open count are checked next to the files, because a message can count without reaching the disk.
 */
#include "shell/support/trace_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "shell/support/tests/com_folder.h"
#include "tests/support/temp_folder.h"

using testsupport::readFileText;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

// Cuts at each newline and drops it. A final newline adds no empty line, so "a\nb\n" gives two
// lines, and an empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find('\n', pos);
    // Without another newline e is npos, and npos - pos still exceeds what is left, so substr
    // takes the rest.
    out.push_back(text.substr(pos, e - pos));
    if (e == std::string::npos) break;
    pos = e + 1;
  }
  return out;
}

// The group catches the tag and is empty for a stamp without one. regex_match needs the whole line
// to fit, so extra text in front of the stamp fails.
const std::regex kStamp(R"(TIMESTAMP \d{8} \d{2}:\d{2}:\d{2} ?(.*))");

}  // namespace

// Each test starts as a fresh process (trace_log_scope.cpp), so "first message of the
// process" holds here.
TEST(ReportError, timeStampBeforeFirstMessageAndAfterEachTag) {
  ComFolder dir;
  reportError("first %d\n", 1);
  reportError("second\n");
  setTraceTag("tagged");
  reportError("third\n");
  reportError("fourth\n");
  setTraceTag("again");
  reportError("fifth\n");
  auto l = lines(readFileText(dir / "errlog.doc"));
  // Five messages and three stamps: one before the first message and one for each of the two tags.
  ASSERT_EQ(l.size(), 8u) << readFileText(dir / "errlog.doc");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l[0], m, kStamp)) << l[0];
  EXPECT_EQ(m[1], "");
  EXPECT_EQ(l[1], "first 1");
  EXPECT_EQ(l[2], "second");
  ASSERT_TRUE(std::regex_match(l[3], m, kStamp)) << l[3];
  EXPECT_EQ(m[1], "tagged");
  EXPECT_EQ(l[4], "third");
  EXPECT_EQ(l[5], "fourth");
  ASSERT_TRUE(std::regex_match(l[6], m, kStamp)) << l[6];
  EXPECT_EQ(m[1], "again");
  EXPECT_EQ(l[7], "fifth");
  EXPECT_EQ(getErrorCount(), 5);
}

TEST(ReportError, timeStampMatchesTheLocalTime) {
  ComFolder dir;
  // Only the date is compared, and it is taken before the report, so both must fall on the same
  // local day.
  struct tm before = toLocalTime(currentUnixTime());
  reportError("x\n");
  char expect[64];
  std::snprintf(expect, sizeof expect, "TIMESTAMP %d%.2d%.2d ", before.tm_year + 1900, before.tm_mon + 1,
                before.tm_mday);
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix.
  EXPECT_EQ(readFileText(dir / "errlog.doc").rfind(expect, 0), 0u) << readFileText(dir / "errlog.doc");
}

TEST(ReportError, tagKeepsSixtyThreeCharacters) {
  ComFolder dir;
  setTraceTag(std::string(100, 'T').c_str());
  reportError("m\n");
  auto l = lines(readFileText(dir / "errlog.doc"));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l.at(0), m, kStamp));
  EXPECT_EQ(m[1], std::string(63, 'T'));
}

TEST(ReportError, longPresetPathsAreWrittenWhole) {
  ComFolder dir;
  // Long enough that formatting through a fixed buffer of ordinary size would cut the line.
  std::string path(20000, 'p');
  reportError("Couldn't read preset \"%s\"\n", path.c_str());
  auto l = lines(readFileText(dir / "errlog.doc"));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1], "Couldn't read preset \"" + path + "\"");
}

TEST(ReportError, newFileHasOrdinaryPermissionsAndLinksAreRefused) {
  ComFolder dir;
  reportError("a\n");
  struct stat st;
  ASSERT_EQ(::stat((dir / "errlog.doc").c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  TempFolder other;
  testsupport::writeFileText(other / "victim", "untouched");
  ::unlink((dir / "errlog.doc").c_str());
  // The report's name now leads to a file elsewhere. If the link were followed, "b" would end up
  // in the victim.
  ASSERT_EQ(::symlink((other / "victim").c_str(), (dir / "errlog.doc").c_str()), 0);
  reportError("b\n");
  EXPECT_EQ(readFileText(other / "victim"), "untouched");
  EXPECT_EQ(getErrorCount(), 2) << "a dropped message still counts";
}

TEST(ReportError, missingFolderDropsSilentlyAndConsoleTraceLeavesDiskAlone) {
  TempFolder dir;
  setWriteableComFolder(dir / "does/not/exist");  // as the plug-in base sets it
  reportError("lost\n");
  EXPECT_EQ(getErrorCount(), 1);
  // Neither a report nor the missing folders have been created.
  EXPECT_TRUE(testsupport::listFolder(dir.path()).empty());
  setWriteableComFolder(dir.path());
  enableConsoleTrace();
  testing::internal::CaptureStdout();
  reportError("to console %s\n", "only");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to console only\n");
  EXPECT_TRUE(testsupport::listFolder(dir.path()).empty());
}

TEST(ReportError, defaultFolderIsUnderTheDataHome) {
  TempFolder dir;
  ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
  EXPECT_EQ(writeableComFolder(), dir.path() + "/Harbeck/Velmor");
}

TEST(DebugTrace, silentUntilSwitchedOnAndOpenCountPairs) {
  ComFolder dir;
  testing::internal::CaptureStdout();
  debugTrace("Resume\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(testsupport::listFolder(dir.path()).empty()) << "nothing written while off";

  openTraceLog();
  openTraceLog();
  EXPECT_EQ(getTraceLogOpenCount(), 2);
  debugTrace("canDo '%s'\n", "x");
  // The count goes from 2 to 1, so the trace goes on writing until the second close.
  closeTraceLog();
  debugTrace("still open\n");
  // Read while the trace is still open, so each message must already have reached the file.
  EXPECT_EQ(readFileText(dir / "logfile.doc"), "canDo 'x'\nstill open\n");
  closeTraceLog();
  debugTrace("closed\n");
  EXPECT_EQ(readFileText(dir / "logfile.doc"), "canDo 'x'\nstill open\n");
  closeTraceLog();
  EXPECT_EQ(getTraceLogOpenCount(), 0) << "an unpaired close does not go negative";
  openTraceLog();
  EXPECT_EQ(readFileText(dir / "logfile.doc"), "") << "opened anew";
  closeTraceLog();
}

TEST(DebugTrace, consoleTracePrints) {
  enableConsoleTrace();
  testing::internal::CaptureStdout();
  debugTrace("displatch doing initialize\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "displatch doing initialize\n");
}

// The report never grows without bound: past its limit it is set aside as the previous
// report (replacing an older one) and a new one begins with a time stamp.
TEST(ReportError, outgrownReportIsSetAsideAndANewOneBegins) {
  ComFolder dir;
  setWriteableComFolder(dir.path());  // also after a test of this process set another
  const int32_t errorsBefore = getErrorCount();
  // Gives the set-aside step an older report that it has to replace.
  testsupport::writeFileText(dir / kPreviousErrorReportName, "older report\n");
  const std::string line(64 * 1024, 'e');
  // Each message is 65,537 bytes with its newline, so the loop sends 2,621,480 bytes in all.
  for (int i = 0; i < 40; ++i) reportError("%s\n", line.c_str());
  struct stat report, previous;
  ASSERT_EQ(::stat((dir / kErrorReportName).c_str(), &report), 0);
  ASSERT_EQ(::stat((dir / kPreviousErrorReportName).c_str(), &previous), 0);
  // A report may pass its limit by one whole message. The 64 bytes leave room for that message's
  // newline and a stamp line.
  EXPECT_LE(report.st_size, kMaxErrorReportBytes + static_cast<off_t>(line.size()) + 64);
  EXPECT_LE(previous.st_size, kMaxErrorReportBytes + static_cast<off_t>(line.size()) + 64);
  EXPECT_GE(previous.st_size, kMaxErrorReportBytes);
  const auto l = lines(readFileText(dir / kErrorReportName));
  ASSERT_FALSE(l.empty());
  EXPECT_TRUE(std::regex_match(l[0], kStamp)) << "a new report starts with a time stamp";
  EXPECT_EQ(getErrorCount() - errorsBefore, 40);
}
