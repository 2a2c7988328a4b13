#pragma once
// The plug-in's crash report: on a fault a report named "<version>-YYYYMMDD-HHMMSS.dmp"
// is written into the first usable "Velmor 2" folder, private to the user (state
// folder, then documents, then roaming application data), its path is printed to
// stderr, and the fault is raised again so the host still sees the crash.

#include <string>
#include <vector>

constexpr const char* kVersionTextVst = "2.1.4 (build 20885) [64-bit VST]";
constexpr const char* kVersionTextRtas = "2.1.4 (build 20885) [32-bit RTAS]";
constexpr const char* kVersionTextAax = "2.1.4 (build 20885) [64-bit AAX]";
constexpr const char* kCrashFolderName = "Velmor 2";
constexpr const char* kCrashTitle = "Harbeck Velmor 2 has crashed";

// The candidate folders in order; a folder whose base cannot be named is left out.
std::vector<std::string> crashDumpFolders(const char* folderName = kCrashFolderName);
// Installs the handler for the deliverable's version text; false when it cannot.
bool installCrashDump(const char* versionText);
void uninstallCrashDump();
// Opens the folder of the last report in the desktop's file manager (xdg-open, started
// with an argument vector, never through a shell). False when there is no report.
bool openCrashDumpFolder();
