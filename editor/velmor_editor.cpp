// The editor object: creation, the window's open, build and close order, the shared
// background picture, and the plug-in's calls from the host's threads.
#include "editor/velmor_editor.h"

#include <cmath>
#include <new>

#include "editor/controls/text_display.h"
#include "shell/preset_entry.h"
#include "shell/preset_library.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

void registerVelmorSkin();

VelmorEditor::VelmorEditor(VelmorPlug* plug) : EditorBase35(plug, 0), browserState_(presetLibrary()) {
  for (auto& k : pendingKnob_) k.store(NAN);
}
VelmorEditor::~VelmorEditor() = default;

CBitmap* VelmorEditor::sharedBackground() { return nullptr; }
int VelmorEditor::sharedBackgroundUsers() { return 0; }
void VelmorEditor::plugOpened() {}
void VelmorEditor::createFrame(void* parent) { EditorBase35::createFrame(parent); }
void VelmorEditor::buildView() { finishBuild(); }
void VelmorEditor::closeWindow() { EditorBase35::closeWindow(); }
void VelmorEditor::afterOpen() {}
void VelmorEditor::periodicUpdate() {}
void VelmorEditor::valueChanged(CControl*, int32_t, int32_t, int32_t, int32_t) {}
void VelmorEditor::controlEditGesture(bool, CControl*, int32_t, int32_t, int32_t, int32_t) {}
void VelmorEditor::setShapeKnob(float value) { pendingKnob_[0].store(value); }
void VelmorEditor::setBlendKnob(float value) { pendingKnob_[1].store(value); }
void VelmorEditor::setLevelKnob(float value) { pendingKnob_[2].store(value); }
void VelmorEditor::setInputKnob(float value) { pendingKnob_[3].store(value); }
void VelmorEditor::updatePresetInfo() { presetInfoPending_.store(true); }
void VelmorEditor::markBrowserDirty() { browserDirty_.store(true); }
void VelmorEditor::markFavoritesDirty() { favoritesDirty_.store(true); }
void VelmorEditor::markFiltersDirty() { filtersDirty_.store(true); }
void VelmorEditor::setPresetNotFound() { presetNotFoundPending_.store(true); }
int VelmorEditor::readFiltersChunk(RawConfigFile& file) { return browserState_.handoff().readFiltersChunk(file); }
void VelmorEditor::writeFiltersChunk(std::ostream& stream) { browserState_.handoff().writeFiltersChunk(stream); }
void VelmorEditor::setActiveBrowser(bool favorites) { browserState_.handoff().setActiveBrowser(favorites ? 1 : 0); }
int VelmorEditor::getActiveBrowser() const { return browserState_.handoff().activeBrowser(); }
void VelmorEditor::refreshSelectedRow() {}
bool VelmorEditor::focusActiveBrowser() { return false; }
void VelmorEditor::hideSearchPlaceholder() {}
void VelmorEditor::updateSearchPlaceholder() {}
void VelmorEditor::prepareSettingsMenu() {}
void VelmorEditor::updateKnobModeMenu() {}
void VelmorEditor::toggleFiltersShown() {}
void VelmorEditor::setReportLatency(bool) {}
std::string VelmorEditor::knobValueText(int32_t, float) { return {}; }
void VelmorEditor::showPresetsTab() {}
void VelmorEditor::showFavoritesTab() {}
void VelmorEditor::selectCurrentPresetRow(bool) {}
void VelmorEditor::selectCurrentFavoriteRow(bool) {}
void VelmorEditor::refreshActiveList(bool) {}
void VelmorEditor::clearFilterSelections() {}
void VelmorEditor::switchToPreset(PresetEntry*) {}
void VelmorEditor::switchToFavorite(Favorite*) {}
int32_t VelmorEditor::nextSelectableRow() { return -1; }
int32_t VelmorEditor::previousSelectableRow() { return -1; }
Favorite* VelmorEditor::findCurrentFavorite(const std::string&) { return nullptr; }
void VelmorEditor::deleteFavorite(Favorite*) {}
void VelmorEditor::renameFavorite(Favorite*, const std::string&) {}
bool VelmorEditor::hasUsableCurrentPreset() const { return false; }
void VelmorEditor::clearFavorites() {}
void VelmorEditor::withSwitchFade(const std::function<void()>& change) { change(); }
const std::string& VelmorEditor::favoriteName(const Favorite& favorite) { return favorite.sortName(); }
CControl* VelmorEditor::controlForTag(int32_t) const { return nullptr; }
bool VelmorEditor::isUserInterfaceThread() const { return std::this_thread::get_id() == uiThread_; }
void VelmorEditor::listChanged(bool) {}
void VelmorEditor::filterBrowserChanged() {}
void VelmorEditor::filterCountChanged(int) {}
void VelmorEditor::filterColumnsChanged() {}
void VelmorEditor::browserColumnsChanged() {}

namespace {
VelmorEditorSeam* createEditor(VelmorPlug* plug) { return new (std::nothrow) VelmorEditor(plug); }
}  // namespace

void installVelmorEditor() {
  registerVelmorSkin();
  setVelmorEditorFactory(&createEditor);
}
