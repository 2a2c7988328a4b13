#include "shell/preset_library.h"

#include <algorithm>

#include "shell/editor_seam.h"
#include "shell/engine_holder.h"
#include "shell/support/registry.h"
#include "shell/velmor_plug.h"

namespace {

PresetLibrary theLibrary;

}  // namespace

PresetLibrary& presetLibrary() { return theLibrary; }

PresetLibrary::~PresetLibrary() {
  // Instances end before their library; a host that leaves one behind keeps its engine.
  ScopedLock hold(lock);
  instanceList.clear();
  incompatiblePackIds.clear();
  incompatiblePackNotices.clear();
}

void PresetLibrary::registerInstance(VelmorPlug* plug) {
  ScopedLock hold(lock);
  if (!processEngineHolder) processEngineHolder = new EngineHolder(kProcessEngineRate);
  instanceList.push_back(plug);
}

void PresetLibrary::unregisterInstance(VelmorPlug* plug) {
  ScopedLock hold(lock);
  instanceList.erase(std::remove(instanceList.begin(), instanceList.end(), plug), instanceList.end());
  if (instanceList.empty() && processEngineHolder) {
    delete processEngineHolder;
    processEngineHolder = nullptr;
  }
}

template <typename Mark>
void PresetLibrary::markOtherEditors(VelmorPlug* plug, Mark mark) {
  ScopedLock hold(lock);
  for (VelmorPlug* other : instanceList) {
    if (other == plug || !other->isOpened()) continue;
    if (VelmorEditorSeam* editor = other->editorSeam()) mark(*editor);
  }
}

void PresetLibrary::refreshOtherEditorsPresetList(VelmorPlug* plug) {
  markOtherEditors(plug, [](VelmorEditorSeam& e) { e.markBrowserDirty(); });
}

void PresetLibrary::refreshOtherEditorsFavorites(VelmorPlug* plug) {
  markOtherEditors(plug, [](VelmorEditorSeam& e) { e.markFavoritesDirty(); });
}

void PresetLibrary::refreshOtherEditorsFilters(VelmorPlug* plug) {
  markOtherEditors(plug, [](VelmorEditorSeam& e) { e.markFiltersDirty(); });
}

bool PresetLibrary::popPendingGlobalEntry(std::string& displayName, std::string& requiredVersion) {
  ScopedLock hold(lock);
  if (incompatiblePackNotices.empty()) {
    hasNewIncompatiblePacks = false;
    return false;
  }
  const IncompatiblePackNotice notice = incompatiblePackNotices.front();
  displayName = notice.displayName;
  requiredVersion = notice.requiredVersion;
  incompatiblePackIds.push_back(notice.id);
  saveIncompatiblePacks();
  incompatiblePackNotices.erase(incompatiblePackNotices.begin());
  if (incompatiblePackNotices.empty()) hasNewIncompatiblePacks = false;
  return true;
}

void PresetLibrary::saveIncompatiblePacks() {
  std::string joined;
  for (size_t i = 0; i < incompatiblePackIds.size(); ++i) {
    if (i > 0) joined += ';';
    joined += incompatiblePackIds[i];
  }
  writeRegistryString(4, "IncompatiblePacks", joined.c_str());
}

size_t PresetLibrary::instanceCount() {
  ScopedLock hold(lock);
  return instanceList.size();
}

bool PresetLibrary::hasProcessEngineHolder() {
  ScopedLock hold(lock);
  return processEngineHolder != nullptr;
}
