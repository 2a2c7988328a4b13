#pragma once
// The one object all plug-in instances of a process share: the shared plug-in lock, the
// list of live instances, and the process-wide engine holder that keeps the mix model's
// shared resources alive while any instance exists (also while one re-creates its own
// engine). Members are read and written with `lock` held unless said otherwise.

#include <string>
#include <vector>

#include "shell/support/locks.h"

class VelmorPlug;
class EngineHolder;

// A pack that needs a newer plug-in, waiting to be shown to the user once.
struct IncompatiblePackNotice {
  std::string id;
  std::string displayName;
  std::string requiredVersion;
};

class PresetLibrary {
 public:
  static constexpr float kProcessEngineRate = 44100.0f;

  PresetLibrary() = default;
  ~PresetLibrary();
  PresetLibrary(const PresetLibrary&) = delete;
  PresetLibrary& operator=(const PresetLibrary&) = delete;

  // Each of these takes and releases the lock itself; none calls another with it held.
  // The first registration makes the process-wide engine holder, the last unregistration
  // destroys it.
  void registerInstance(VelmorPlug* plug);
  void unregisterInstance(VelmorPlug* plug);
  // Marks the editors of the other opened instances; the editors act at their next idle.
  void refreshOtherEditorsPresetList(VelmorPlug* plug);
  void refreshOtherEditorsFavorites(VelmorPlug* plug);
  void refreshOtherEditorsFilters(VelmorPlug* plug);
  // The first waiting notice, once: its pack id joins `incompatiblePackIds` (saved to
  // the settings). False when none waits.
  bool popPendingGlobalEntry(std::string& displayName, std::string& requiredVersion);
  // Writes `incompatiblePackIds` joined by ';' as "IncompatiblePacks" (lock held).
  void saveIncompatiblePacks();

  size_t instanceCount();
  bool hasProcessEngineHolder();

  LockObject lock;
  std::vector<VelmorPlug*> instanceList;  // not owned, in construction order
  bool packsDiscovered = false;
  bool noPackOpened = false;
  // The attribute table with its five interned keys, the preset entries, the packs and
  // the pack files belong to the pack model and join here.
  std::vector<std::string> incompatiblePackIds;
  std::vector<IncompatiblePackNotice> incompatiblePackNotices;
  bool hasNewIncompatiblePacks = false;

 private:
  template <typename Mark>
  void markOtherEditors(VelmorPlug* plug, Mark mark);

  EngineHolder* processEngineHolder = nullptr;
};

// Built when the library is loaded, destroyed when it is unloaded.
PresetLibrary& presetLibrary();
