#pragma once
// The standalone program's crash guard: a fault or an exception that escapes the main
// loop writes a crash report into the user's private "Velmor" folders and the user is
// told where it is; then the program ends abnormally (no orderly exit runs).
//
// The message cannot be shown from inside a signal handler, so the handler starts the
// program once more with the report's path in its environment; that process only
// shows the message and opens the report's folder (showPendingCrashReport).

#include <string>

namespace host {

constexpr const char* kStandaloneVersionText = "Version 2.1.4 (build 20885) [64-bit]";
constexpr const char* kStandaloneCrashFolder = "Velmor";
constexpr const char* kStandaloneCrashTitle = "Harbeck Velmor standalone has crashed";
constexpr const char* kCrashReportVariable = "VELMOR_CRASH_REPORT";

// Signal handlers on an alternate stack and a terminate handler; false when they
// cannot be installed.
bool installCrashGuard();
void uninstallCrashGuard();

// The message of a report ("A crash dump file is available at:..." or "No crash dump
// could be generated...").
std::string crashMessageText(const std::string& reportPath);

// In a process the crash guard started: shows the message, opens the report's folder
// and answers true. Answers false in any other process.
bool showPendingCrashReport();

}  // namespace host
