/*
 * Turns a fault or an uncaught exception in the main loop into a crash report. Installing sets up
 * the signal handlers first and then a terminate handler, which records the exception's text as a
 * note and aborts, so both kinds of failure end in the same signal handler. In a process started
 * with the report variable set, showPendingCrashReport shows the message instead.
 */
#include "standalone/host/crash_guard.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "platform/os/crash_handler.h"
#include "shell/support/crash_dump.h"
#include "standalone/host/message_boxes.h"

namespace host {
namespace {

// The handler that stood before ours, put back by uninstallCrashGuard.
std::terminate_handler g_previousTerminate = nullptr;

std::string executablePath() {
  char path[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length; a failure
  // gives an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// An exception that nobody caught: its text goes into the report, then the abort
// reaches the signal handler, which writes it.
[[noreturn]] void onTerminate() {
  std::string note = "terminate called";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      note = std::string("unhandled exception: ") + ex.what();
    } catch (...) {
      note = "unhandled exception of an unknown type";
    }
  }
  os::setCrashNote(note);
  std::abort();
}

}  // namespace

bool installCrashGuard() {
  os::CrashHandlerConfig config;
  config.versionText = kStandaloneVersionText;
  config.folders = crashDumpFolders(kStandaloneCrashFolder);
  config.title = kStandaloneCrashTitle;
  config.reporter = executablePath();
  config.reporterVariable = kCrashReportVariable;
  if (!os::installCrashHandler(config)) return false;
  std::terminate_handler previous = std::set_terminate(onTerminate);
  // A second install finds onTerminate already in place and must not record it as its own
  // predecessor.
  if (previous != onTerminate) g_previousTerminate = previous;
  return true;
}

void uninstallCrashGuard() {
  os::uninstallCrashHandler();
  std::set_terminate(g_previousTerminate);
}

std::string crashMessageText(const std::string& reportPath) {
  if (reportPath.empty()) return "No crash dump could be generated...";
  return "A crash dump file is available at:\n\n" + reportPath + "\n";
}

bool showPendingCrashReport() {
  const char* value = std::getenv(kCrashReportVariable);
  if (!value) return false;
  // Copied before unsetenv, which may invalidate the pointer from getenv. A variable that is set
  // but empty still counts as a crash, one without a report file.
  const std::string report = value;
  ::unsetenv(kCrashReportVariable);
  MessageBoxRequest box;
  box.text = crashMessageText(report);
  box.caption = kStandaloneCrashTitle;
  box.icon = BoxIcon::Warning;
  showMessageBox(box);
  if (!report.empty()) {
    const size_t slash = report.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : report.substr(0, slash);
    os::spawnFolderOpener("xdg-open", folder.c_str());
  }
  return true;
}

}  // namespace host
