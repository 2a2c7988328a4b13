/*
 * Keeps the list of running plug-in instances and carries change marks from one editor to the
 * others, all on one static library object. The first registration creates the engine holder and
 * the unregistration that empties the list deletes it, so the two calls have to come in pairs. The
 * three refresh calls share one walk over the list and differ only in the mark they set. Pack
 * discovery and lookup are handed on to the functions that work on `packData`, and the notices
 * discovery leaves there are popped one by one.
 */
#include "shell/preset_library.h"

#include <algorithm>

#include "shell/editor_seam.h"
#include "shell/engine_holder.h"
#include "shell/velmor_plug.h"

namespace {

PresetLibrary theLibrary;

}  // namespace

PresetLibrary& presetLibrary() { return theLibrary; }

PresetLibrary::~PresetLibrary() {
  // Instances end before their library; a host that leaves one behind keeps its engine.
  ScopedLock hold(lock);
  instanceList.clear();
}

void PresetLibrary::registerInstance(VelmorPlug* plug) {
  ScopedLock hold(lock);
  if (!processEngineHolder) processEngineHolder = new EngineHolder(kProcessEngineRate);
  instanceList.push_back(plug);
}

void PresetLibrary::unregisterInstance(VelmorPlug* plug) {
  ScopedLock hold(lock);
  // A plug that is not in the list removes nothing.
  instanceList.erase(std::remove(instanceList.begin(), instanceList.end(), plug), instanceList.end());
  if (instanceList.empty() && processEngineHolder) {
    delete processEngineHolder;
    processEngineHolder = nullptr;
  }
}

// `mark` runs on the caller's thread with the lock held, so it has to stay short. An opened
// instance may still have no editor.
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
  auto& notices = packData.incompatiblePackNotices;
  if (notices.empty()) {
    packData.hasNewIncompatiblePacks = false;
    return false;
  }
  // A copy, because the notice is still needed for the outputs while its place in the list is
  // erased below.
  const IncompatiblePackNotice notice = notices.front();
  displayName = notice.displayName;
  requiredVersion = notice.requiredVersion;
  packData.incompatiblePackIds.push_back(notice.id);
  saveIncompatiblePacks();
  notices.erase(notices.begin());
  if (notices.empty()) packData.hasNewIncompatiblePacks = false;
  return true;
}

void PresetLibrary::saveIncompatiblePacks() { ::saveIncompatiblePacks(packData); }

void PresetLibrary::discoverPacks() { loadPresetPacks(packData, lock); }

PresetPack* PresetLibrary::findPackByName(const std::string& id, bool create, std::unique_ptr<PresetPack>* placeholder) {
  // An existing pack wins even with `create` set, and `placeholder` then stays untouched.
  if (PresetPack* pack = findPack(packData, id)) return pack;
  if (!create || !placeholder) return nullptr;
  *placeholder = std::make_unique<PresetPack>(std::string(), id);
  return placeholder->get();
}

size_t PresetLibrary::instanceCount() {
  ScopedLock hold(lock);
  return instanceList.size();
}

bool PresetLibrary::hasProcessEngineHolder() {
  ScopedLock hold(lock);
  return processEngineHolder != nullptr;
}
