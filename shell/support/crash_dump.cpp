/*
 * Hands the platform's crash handler the plug-in's version text, title and candidate folders, and
 * opens the folder of the last report on request.
 */
#include "shell/support/crash_dump.h"

#include "platform/os/crash_handler.h"
#include "platform/os/known_folders.h"

std::vector<std::string> crashDumpFolders(const char* folderName) {
  std::vector<std::string> folders;
  // In place of the shared temporary folder: the user's private state folder.
  for (os::KnownFolder base : {os::KnownFolder::State, os::KnownFolder::Documents, os::KnownFolder::RoamingAppData}) {
    std::string path = os::knownFolderPath(base);
    if (!path.empty()) folders.push_back(path + "/" + folderName);
  }
  return folders;
}

bool installCrashDump(const char* versionText) {
  os::CrashHandlerConfig config;
  // Null selects the VST text.
  config.versionText = versionText ? versionText : kVersionTextVst;
  config.folders = crashDumpFolders();
  config.title = kCrashTitle;
  return os::installCrashHandler(config);
}

void uninstallCrashDump() { os::uninstallCrashHandler(); }

bool openCrashDumpFolder() {
  std::string folder = os::crashReportFolder();
  // The empty test comes first, so without a report no process is started.
  return !folder.empty() && os::spawnFolderOpener("xdg-open", folder.c_str());
}
