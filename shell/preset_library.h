#pragma once
// The one object all plug-in instances of a process share: the shared plug-in lock, the
// list of live instances, the process-wide engine holder that keeps the mix model's
// shared resources alive while any instance exists (also while one re-creates its own
// engine), and the preset packs. Members are read and written with `lock` held unless
// said otherwise.

#include <memory>
#include <string>
#include <vector>

#include "shell/preset_pack.h"
#include "shell/support/locks.h"

class VelmorPlug;
class EngineHolder;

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

  // Pack discovery, once per process; takes the lock itself.
  void discoverPacks();
  // The first browsable pack with exactly this id. When none has it and `create` is set,
  // a placeholder pack with the id and no archive, in no list and owned by the caller
  // (through `placeholder`). No lock: the lists do not change after discovery.
  PresetPack* findPackByName(const std::string& id, bool create, std::unique_ptr<PresetPack>* placeholder = nullptr);

  LockObject lock;
  std::vector<VelmorPlug*> instanceList;  // not owned, in construction order
  // The attribute table, the preset entries, the packs and pack files, and the packs that
  // need a newer plug-in.
  PresetPackLibrary packData;

 private:
  template <typename Mark>
  void markOtherEditors(VelmorPlug* plug, Mark mark);

  EngineHolder* processEngineHolder = nullptr;
};

// Built when the library is loaded, destroyed when it is unloaded.
PresetLibrary& presetLibrary();
