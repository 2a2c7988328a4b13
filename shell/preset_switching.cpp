// Choosing a preset or a favourite: the selection, loading it out of its pack into the
// engine with its level and macro controls, the latency report, and re-making the engine
// when the rate changed. Every engine replacement goes through `replaceEngineHolder`,
// which publishes the new holder; the old one is freed once the audio thread has let go.

#include <cmath>
#include <cstring>

#include "shell/editor_seam.h"
#include "shell/engine_holder.h"
#include "shell/preset_entry.h"
#include "shell/preset_library.h"
#include "shell/preset_pack.h"
#include "shell/support/trace_log.h"
#include "shell/velmor_plug.h"

namespace {

// Controls this close to a reference count as unchanged. The limit itself is excluded: against
// 0.500 a value of 0.507 is still equal, 0.510 is not. The six digits written to the state chunk
// therefore never make a restored control look moved.
constexpr float kModifiedLimit = 0.008f;
constexpr float kNudgeStep = 0.1f;

// Level rows of the maker's first sound-library packs; we ship none of that content, so
// every preset sits at its own output volume.
constexpr std::span<const LevelCompensationRow> kLevelCompensationRows{};

bool differs(float a, float b) { return std::fabs(a - b) > kModifiedLimit; }

// "Bass/Dub/Deep" gives "Deep". A path without a slash comes back whole, and one that ends in a
// slash gives an empty text.
std::string lastPathPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Leaves `level` untouched when it answers false. The first matching row wins, so an exact path
// has to stand before a prefix that also covers it.
bool levelCompensationFor(std::span<const LevelCompensationRow> rows, const PresetPack& pack,
                          const std::string& path, float& level) {
  if (!pack.isFirstGeneration() || pack.version != 0x10000 || pack.isFactoryPack) return false;
  for (const LevelCompensationRow& row : rows) {
    if (pack.id != row.packId) continue;
    // A prefix length of 0 asks for the whole path. With a prefix, a path shorter than it never
    // matches, because `compare` then sees texts of unequal length.
    const bool match = row.prefixLength > 0 ? path.compare(0, row.prefixLength, row.path, row.prefixLength) == 0 &&
                                                  path.size() >= row.prefixLength
                                            : path == row.path;
    if (match) {
      level = row.level;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------- selection

void VelmorPlug::selectPreset(PresetEntry* entry) {
  if (entry && entry == ownedPreset.get()) return;  // already the selection
  std::unique_ptr<PresetEntry> copy;
  std::unique_ptr<PresetPack> packCopy;
  bool keepPack = false;
  if (entry && entry->isPlaceholder) {
    // Whoever made the placeholder keeps it; the selection holds its own.
    PresetPack* pack = entry->pack;
    // The new placeholder points at the pack the selection already owns. That pack has to stay,
    // since releasing it with the old entry would leave the copy's pack pointer dangling.
    if (pack && pack == ownedPack.get()) {
      keepPack = true;
    } else if (pack && pack->path.empty()) {
      // A pack without a path stands for one that was not found, and its owner may drop it soon:
      // the chunk reader's lives only for one command. The selection therefore gets its own pack
      // with the same id and display name. Other packs are pointed at directly.
      packCopy = std::make_unique<PresetPack>(std::string(), pack->id);
      packCopy->displayName = pack->displayName;
      pack = packCopy.get();
    }
    copy = std::make_unique<PresetEntry>(pack, entry->path, lastPathPart(entry->path), true);
    copy->displayName = entry->displayName;
    entry = copy.get();
  }
  std::unique_ptr<PresetEntry> oldEntry;
  std::unique_ptr<PresetPack> oldPack;
  {
    // Owners and pointer change together under the lock. Code that reads the entry's texts under
    // the same lock sees either the old entry, still alive, or the new one.
    std::lock_guard<std::mutex> hold(selectionLock);
    oldEntry = std::move(ownedPreset);
    if (!keepPack) oldPack = std::move(ownedPack);
    ownedPreset = std::move(copy);
    if (!keepPack) ownedPack = std::move(packCopy);
    currentPreset.store(entry);
  }
  refreshPlayable();
  // The old placeholders go here, outside the lock; no reader can reach them any more.
}

std::string VelmorPlug::getSelectedPresetName() const {
  std::lock_guard<std::mutex> hold(selectionLock);
  // The name is copied while the lock is held, so the result stays valid after the entry is
  // replaced.
  const PresetEntry* entry = currentPreset.load();
  return entry ? entry->displayName : std::string();
}

bool VelmorPlug::isSelectedPresetPlaceholder() const {
  std::lock_guard<std::mutex> hold(selectionLock);
  const PresetEntry* entry = currentPreset.load();
  return entry && entry->isPlaceholder;
}

// ---------------------------------------------------------------------------- helpers

bool VelmorPlug::loadIntoEngine(const PresetEntry& entry) {
  EngineHolder* holder = hostEngine();
  if (!holder || entry.isPlaceholder) return false;
  return loadPresetIntoEngine(
      [holder](const char* text) { return holder->command(bridge::kLoadXml, 0, 0.0f, text); }, entry);
}

float VelmorPlug::getLevelCompensation(const PresetEntry& entry) {
  // Without a matching row the answer is whatever the engine's level is now. Ask after the preset
  // is loaded and before `pushLevel`, or the user's level comes back instead of the preset's.
  float value = kDefaultLevel;
  if (entry.pack && levelCompensationFor(kLevelCompensationRows, *entry.pack, entry.path, value)) return value;
  EngineHolder* holder = hostEngine();
  return holder ? holder->getParameter(kEngineLevel) : kDefaultLevel;
}

void VelmorPlug::takeLoadedReferences(const PresetEntry& entry) {
  // Sets what `isModified` compares with, while leaving the controls themselves alone. The values
  // come from the engine, so this has to run before the controls are pushed into it.
  EngineHolder* holder = hostEngine();
  loadedLevel = getLevelCompensation(entry);
  presetHasShape.store(entry.hasShape);
  loadedShape = entry.hasShape && holder ? holder->getParameter(kEngineShape) : kDefaultShape;
  presetHasBlend.store(entry.hasBlend);
  loadedBlend = entry.hasBlend && holder ? holder->getParameter(kEngineBlend) : kDefaultBlend;
}

void VelmorPlug::reportLatencyOfEngine() {
  if (stagedHolder.load()) {
    stagedLatencyReport = true;  // told when the new engine plays
    return;
  }
  EngineHolder* holder = engineHolder.load();
  setLatency(reportLatency.load() ? roadLatency(holder) : 0);
}

void VelmorPlug::switchTunerOnAgain() {
  if (!tunerActive.load()) return;
  if (EngineHolder* holder = hostEngine()) holder->setTuner(true);
}

void VelmorPlug::sendPresetNameToHost() {
  if (!hostIsVelmor) return;
  std::string name = getSelectedPresetName();
  hostVendorSpecific(vstFourCC("harb"), vstFourCC("pres"), name.data(), 0.0f);
}

void VelmorPlug::showAlert(const char* format, const std::string& name) {
  if (VelmorEditorSeam* e = editorSeam()) e->showAlert(format, name.c_str());
}

// ---------------------------------------------------------------------------- loading

void VelmorPlug::loadPreset(PresetEntry* entry, bool notifyEditor) {
  beginControlReport();
  selectPreset(entry);
  // For a placeholder, `selectPreset` stores its own copy, so from here on the selected entry is
  // used and not the caller's.
  entry = currentPreset.load();
  level.store(kDefaultLevel);
  blend.store(kDefaultBlend);
  shape.store(kDefaultShape);
  // Stays false for a placeholder, a failed load or a missing engine. `ensureEngine` then goes
  // through this method again when it makes the next engine.
  presetApplied = false;
  if (hostEngine() && entry) {
    if (!entry->isPlaceholder) {
      if (loadIntoEngine(*entry)) {
        setEngineHasPreset(true);
        level.store(getLevelCompensation(*entry));
        // Only the level is pushed: it may come from a compensation row, while shape and blend are
        // read from the engine and already match it.
        pushLevel();
        presetHasShape.store(entry->hasShape);
        if (entry->hasShape) shape.store(hostEngine()->getParameter(kEngineShape));
        presetHasBlend.store(entry->hasBlend);
        if (entry->hasBlend) blend.store(hostEngine()->getParameter(kEngineBlend));
        presetApplied = true;
      } else {
        reportError("Loading preset %s failed.\n", entry->displayName.c_str());
        showAlert("Couldn't load preset \"%s\".", entry->displayName);
      }
    }
    // Nothing was loaded, so an engine that still holds the previous preset is replaced. Otherwise
    // it would go on playing a preset that is no longer selected.
    if (!presetApplied && hostHasPreset()) makeFreshEngine();
    reportLatencyOfEngine();
    switchTunerOnAgain();
  }
  // The controls become their own references, so these three start unmodified. Input has no loaded
  // value and is always measured against its default.
  loadedLevel = level.load();
  loadedBlend = blend.load();
  loadedShape = shape.load();
  setParameterAutomated(kParamLevel, level.load());
  setParameterAutomated(kParamBlend, blend.load());
  setParameterAutomated(kParamShape, shape.load());
  if (!inputLock) setParameterAutomated(kParamInput, kDefaultInput);
  if (notifyEditor) updateEditorPresetInfo();
  sendPresetNameToHost();
  endControlReport();
}

void VelmorPlug::loadFavorite(const Favorite& favorite) {
  beginControlReport();
  selectPreset(favorite.preset);
  PresetEntry* entry = currentPreset.load();
  level.store(favorite.level);
  blend.store(favorite.blend);
  shape.store(favorite.shape);
  if (!inputLock) {
    input.store(favorite.input);
    updateInputGain();
  }
  // Set before the load and kept even when that fails or no engine exists. `ensureEngine` then
  // reloads the preset under the favourite's controls, where `loadPreset` would reset them to
  // defaults.
  presetApplied = true;
  if (hostEngine()) {
    // A placeholder fails here too, so a favourite whose preset is gone shows the alert.
    if (entry && loadIntoEngine(*entry)) {
      setEngineHasPreset(true);
      // The reference is the preset's own level, not the favourite's. With a preset at 0.5 and a
      // favourite at 0.7, `loadedLevel` is 0.5 and `isModified` answers true. Reading it after
      // `pushLevel` would lose that difference.
      loadedLevel = getLevelCompensation(*entry);
      // A macro control the preset lacks sits at its default, also for the favourite.
      auto macro = [this](bool offered, int index, float& loaded, std::atomic<float>& value, float fallback) {
        if (offered) {
          loaded = hostEngine()->getParameter(index);
        } else {
          loaded = fallback;
          value.store(fallback);
        }
      };
      presetHasShape.store(entry->hasShape);
      macro(entry->hasShape, kEngineShape, loadedShape, shape, kDefaultShape);
      presetHasBlend.store(entry->hasBlend);
      macro(entry->hasBlend, kEngineBlend, loadedBlend, blend, kDefaultBlend);
      pushLevel();
      pushBlend();
      pushShape();
    } else {
      const std::string name = entry ? entry->displayName : std::string();
      reportError("Loading preset %s failed.\n", name.c_str());
      showAlert("Couldn't load preset \"%s\".\n", name);
      if (hostHasPreset()) makeFreshEngine();
    }
    reportLatencyOfEngine();
    switchTunerOnAgain();
  }
  if (!hostHasPreset()) {
    loadedLevel = kDefaultLevel;
    loadedBlend = kDefaultBlend;
    loadedShape = kDefaultShape;
  }
  setParameterAutomated(kParamLevel, level.load());
  setParameterAutomated(kParamBlend, blend.load());
  setParameterAutomated(kParamShape, shape.load());
  if (!inputLock) setParameterAutomated(kParamInput, input.load());
  updateEditorPresetInfo();
  sendPresetNameToHost();
  endControlReport();
}

void VelmorPlug::loadDefaultPreset() {
  PresetLibrary& library = presetLibrary();
  if (PresetPack* pack = library.findPackByName(kFactoryPackId, false)) {
    if (PresetEntry* entry = findPresetByName(library.packData, pack, kDefaultPresetPath, false).entry) {
      loadPreset(entry, true);
      return;
    }
  }
  // Without the factory preset the fallback is an empty engine and no selection. The selection is
  // cleared only if there is one, which spares the host a needless round of reports.
  if (hostHasPreset()) {
    makeFreshEngine();
    switchTunerOnAgain();
  }
  if (currentPreset.load()) loadPreset(nullptr, true);
}

void VelmorPlug::ensureEngine() {
  if (stagedHolder.load()) return;  // a change is being built in a new engine for this rate
  // Has to be read before the flag is cleared below; it decides later whether the references are
  // still good and whether a failure is reported.
  const bool hadPreset = engineHasPreset.load();
  if (engineHolder.load() && !(engineSampleRate == sampleRate)) {
    engineHasPreset.store(false);
    replaceEngineHolder(nullptr);
  }
  // An engine that fits the rate is kept, so repeated calls cost little and do not reload the
  // preset.
  if (engineHolder.load()) return;
  makeFreshEngine();
  PresetEntry* entry = currentPreset.load();
  if (entry && !entry->isPlaceholder) {
    if (presetApplied) {
      if (loadIntoEngine(*entry)) {
        setEngineHasPreset(true);
        // References from an earlier successful load still hold. They are missing when, for
        // example, a favourite was chosen before any engine existed: `loadFavorite` then left them
        // at the defaults.
        if (!hadPreset) takeLoadedReferences(*entry);
        pushLevel();
        pushBlend();
        pushShape();
        updateInputGain();
      } else if (hadPreset) {
        reportError("Reloading preset %s failed.\n", entry->displayName.c_str());
        showAlert("Couldn't reload preset \"%s\".", entry->displayName);
      }
      updateEditorPresetInfo();
    } else {
      // A failed load must not reset the user's controls.
      const float keptLevel = level.load(), keptBlend = blend.load(), keptShape = shape.load(),
                  keptInput = input.load();
      loadPreset(entry, true);
      // `loadPreset` has put the controls at their defaults by now. After a success the preset's
      // values stand, and only after a failure do the kept ones return.
      if (!presetApplied) {
        setParameterAutomated(kParamLevel, keptLevel);
        setParameterAutomated(kParamBlend, keptBlend);
        setParameterAutomated(kParamShape, keptShape);
        setParameterAutomated(kParamInput, keptInput);
      }
    }
  }
  switchTunerOnAgain();
}

void VelmorPlug::ensurePresetLoaded() {
  // The engine comes first, so that the default preset has something to be loaded into.
  ensureEngine();
  if (!currentPreset.load()) loadDefaultPreset();
}

// ---------------------------------------------------------------------------- modified

bool VelmorPlug::isModified() const {
  // Shape and blend count only when the preset offers them; level and input always count.
  return (presetHasShape.load() && differs(shape.load(), loadedShape)) ||
         (presetHasBlend.load() && differs(blend.load(), loadedBlend)) || differs(level.load(), loadedLevel) ||
         differs(input.load(), kDefaultInput);
}

bool VelmorPlug::levelDiffersFrom(const Favorite& favorite) const {
  // Same rule as `isModified`, but all references come from the favourite, including input.
  return (presetHasShape.load() && differs(shape.load(), favorite.shape)) ||
         (presetHasBlend.load() && differs(blend.load(), favorite.blend)) || differs(level.load(), favorite.level) ||
         differs(input.load(), favorite.input);
}

void VelmorPlug::nudgeLevel() {
  const float old = level.load();
  beginEdit(kParamLevel);
  // Steps towards the middle, so a level within 0 to 1 stays in range: 0.95 goes to 0.85 and back,
  // 0.3 to 0.4 and back. The host sees a change inside one edit, yet the level ends where it
  // began.
  setParameterAutomated(kParamLevel, old > 0.5f ? old - kNudgeStep : old + kNudgeStep);
  setParameterAutomated(kParamLevel, old);
  endEdit(kParamLevel);
}
