#pragma once
// Process-wide crash handler on POSIX signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT). On a fault it writes a text crash report (signal, registers, backtrace,
// module list) into the first usable folder of a list, prints where it is to stderr,
// starts the desktop's folder opener when a display is present, and re-raises the
// signal with the default action so the process still dies of it.
//
// Folders are created private (0700) and must belong to the user; the report is
// created with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600, so an existing file or link is
// never followed or replaced. Everything the handler needs is prepared at install
// time: the handler itself only makes async-signal-safe calls.

#include <string>
#include <vector>

namespace os {

struct CrashHandlerConfig {
  std::string versionText;           // the report's name: "<version>-YYYYMMDD-HHMMSS.dmp"
  std::vector<std::string> folders;  // candidate folders in order of preference
  std::string title;                 // first line of the message on stderr
  // A program that tells the user, started in place of the folder opener when a display
  // is present: its environment gains `reporterVariable`=<report path> (empty when no
  // report could be written); it gets no arguments.
  std::string reporter;
  std::string reporterVariable;
};

// Installs (or replaces the configuration of) the handler; false when sigaction fails.
bool installCrashHandler(const CrashHandlerConfig& config);
// A line the next report carries (for example what an escaping exception said); kept
// in a fixed buffer, not callable from a signal handler.
void setCrashNote(const std::string& note);
// Restores the signal actions that were in place before installing.
void uninstallCrashHandler();

// The folder of the last report written in this process, empty when none.
std::string crashReportFolder();

// Starts `opener` (found on PATH) with the folder as its only argument, through an
// argument vector and never a shell; does not wait for it and leaves no zombie behind.
// False when it cannot be started.
bool spawnFolderOpener(const char* opener, const char* folder);

}  // namespace os

namespace os {
// "<version>-YYYYMMDD-HHMMSS.dmp" for a local time given as seconds since 1970 in local
// time (the handler's own formatter, exposed for tests).
std::string crashReportFileName(const std::string& versionText, long long localSeconds);
}  // namespace os
