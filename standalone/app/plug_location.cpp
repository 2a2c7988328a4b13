/*
 * Finds the plug-in library for the frame and loads it. The search takes the first folder that
 * holds the file and tries that one alone; when nothing was found or the load failed, the recorded
 * folder becomes the custom one and the path dialog takes over. The recorded folder lives in a
 * function-local static that callers can change through the returned reference.
 */
#include "standalone/app/plug_location.h"

#include <sys/stat.h>
#include <wx/log.h>

#include "shell/support/registry.h"
#include "standalone/app/velmor_frame.h"
#include "standalone/host/host_globals.h"

namespace velmor {
namespace {

constexpr int kMachineOnly = 0;  // the machine store, no fallback to the user's
constexpr int kView32 = 1;

}  // namespace

std::string& installedPlugFolder() {
  static std::string folder;
  return folder;
}

std::string candidatePath(const std::string& folder, const std::string& fileName) {
  if (folder.empty()) return {};
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += fileName;
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts, while a directory with the
  // library's name does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

void VelmorFrame::locatePlugLibrary() {
  const std::string name = plugLibraryName();
  std::string candidate;
  installedPlugFolder().clear();
  if (auto recorded = readRegistryString(kMachineOnly, "PlugPath64", "SOFTWARE/Harbeck/Velmor2", kView32)) {
    installedPlugFolder() = *recorded;
    candidate = candidatePath(*recorded, name);
  }
  // A missing or empty machine record requests the quit here, before the other folders are tried;
  // a recorded folder that merely lacks the library lets the search go on.
  if (installedPlugFolder().empty()) {
    host::MessageBoxRequest box;
    box.parent = this;
    box.text = "The " + host::displayName() +
               " plug-in could not be found. Your installation seems to be damaged and you should reinstall the "
               "product.";
    box.caption = host::displayName() + " Error";
    box.okLabel = "&Quit";
    box.icon = host::BoxIcon::Error;
    host::showMessageBox(box);
    quitRequested = true;
    return;
  }
  if (candidate.empty()) candidate = candidatePath(prefs.readString("Path0"), name);
  if (candidate.empty()) {
    if (auto common = readRegistryString(kMachineOnly, "VstPluginsPath", "SOFTWARE/VST")) {
      candidate = candidatePath(*common, name);
    }
  }
  plugPath = candidate;
  if (!plugPath.empty()) loadPlugLibrary(plugPath, library.get(), true);
  if (!library->isLoaded()) {
    host::customPlugFolder() = installedPlugFolder();
    ShowPlugPathDialog();
  }
}

void VelmorFrame::ShowPlugPathDialog() {
  runPlugPathDialog("No " + host::displayName() + " VST plug-in was found in the selected directory.");
}

}  // namespace velmor
