// The project operations of the product frame. For now they keep the generic host's
// behaviour over the rack: the transport of a project file, and New as a fresh rack of
// one effect with its window shown.

#include "standalone/app/velmor_frame.h"
#include "standalone/app/velmor_window.h"

namespace velmor {

void VelmorFrame::storeSavedState() {}

bool VelmorFrame::writeProject(const std::string& path) { return HostFrame::writeProject(path); }

void VelmorFrame::newProject() {
  if (isModified() && askSaveChanges() == host::BoxAnswer::Cancel) return;
  while (slotCount > 0) removeEffect(slotCount - 1);
  resetCascade();
  projectPath.clear();
  addEffect(0);
  storeSavedState();
  updateTitle();
}

bool VelmorFrame::isModified() { return false; }

bool VelmorFrame::readProject(const std::string& bytes) { return HostFrame::readProject(bytes); }

}  // namespace velmor
