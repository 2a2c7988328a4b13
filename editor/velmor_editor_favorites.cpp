// The editor's favourites: loading and writing the file, adding, saving changes and
// starting a rename.
#include "editor/controls/preset_list_browser.h"
#include "editor/favorites.h"
#include "editor/velmor_editor.h"
#include "shell/dkh.h"
#include "shell/preset_library.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

FavoritesFile& VelmorEditor::favoritesFile() {
  if (!favoritesFile_) favoritesFile_ = std::make_shared<FavoritesFile>(Dkh::folders().WriteablePath, installedPresetLookup());
  return *favoritesFile_;
}

void VelmorEditor::loadFavorites(bool unsorted) {
  const FavoriteSortKey key = unsorted ? FavoriteSortKey{} : favoriteSortKeyOf(model());
  favoritesFile().load(favorites_, key);
  favorites_.reserve(favorites_.size() + 5);
  if (!unsorted) currentFavorite_ = findCurrentFavorite(currentFavoriteName_);
  syncModelFavorites();
  if (!unsorted && activeBrowser_ == 1) model().refreshFavoriteList(true);
}

bool VelmorEditor::writeFavorites() {
  FavoritesFile& file = favoritesFile();
  if (!file.write(favorites_)) {
    // Nothing was saved: say so, and show the favourites as the file still has them.
    showNotice("Your favorites could not be saved to \"%s\". Check that the folder is writable and the disk is not "
               "full. The list shows the favorites as they are saved.",
               file.filePath().c_str());
    favoritesDirty_.store(true);
    return false;
  }
  // Another process changed the file meanwhile: show the merged list.
  if (file.changedElsewhere()) favoritesDirty_.store(true);
  presetLibrary().refreshOtherEditorsFavorites(velmorPlug());
  return true;
}

Favorite* VelmorEditor::insertFavoriteSorted(std::unique_ptr<Favorite> favorite) {
  Favorite* inserted = ::insertFavoriteSorted(favorites_, std::move(favorite), favoriteSortKeyOf(model()));
  syncModelFavorites();
  return inserted;
}

Favorite* VelmorEditor::createFavorite(PresetEntry* preset, float level, float blend, float shape, float input) {
  auto favorite = std::make_unique<Favorite>(preset, level, blend, shape, input, nullptr);
  makeFavoriteNameUnique(favorites_, *favorite);
  return insertFavoriteSorted(std::move(favorite));
}

namespace {

// The plug-in's current preset with its four current values, named `name` (none: the
// preset's name).
std::unique_ptr<Favorite> favoriteOfCurrentState(VelmorPlug& plug, const char* name) {
  return std::make_unique<Favorite>(plug.getCurrentPreset(), plug.getParameter(editortag::kLevelKnob),
                                    plug.getParameter(editortag::kBlendKnob), plug.getParameter(editortag::kShapeKnob),
                                    plug.getParameter(editortag::kInputKnob), name);
}

}  // namespace

void VelmorEditor::addFavoriteFromPlugin(const char* name) {
  auto favorite = favoriteOfCurrentState(*velmorPlug(), name);
  makeFavoriteNameUnique(favorites_, *favorite);
  currentFavorite_ = insertFavoriteSorted(std::move(favorite));
  model().setCurrentFavorite(currentFavorite_);
  if (activeBrowser_ == 1) model().refreshFavoriteList(true);
  writeFavorites();
  startFavoriteAnimation();
}

void VelmorEditor::addCurrentToFavorites() {
  if (hasUsableCurrentPreset()) addFavoriteFromPlugin(nullptr);
}

void VelmorEditor::addFavoriteAsNew() {
  if (!currentFavorite_ || !velmorPlug()->getCurrentPreset()) return;
  const std::string name = favoriteName(*currentFavorite_);
  addFavoriteFromPlugin(name.c_str());
}

void VelmorEditor::saveChangesToFavorite() {
  if (!currentFavorite_) return;
  VelmorPlug& plug = *velmorPlug();
  // The constructor's clamping, kept for values stored straight into the favourite.
  const Favorite values(currentFavorite_->preset, plug.getParameter(editortag::kLevelKnob),
                        plug.getParameter(editortag::kBlendKnob), plug.getParameter(editortag::kShapeKnob),
                        plug.getParameter(editortag::kInputKnob));
  currentFavorite_->level = values.level;
  currentFavorite_->blend = values.blend;
  currentFavorite_->shape = values.shape;
  currentFavorite_->input = values.input;
  writeFavorites();
  refreshSelectedRow();
}

void VelmorEditor::beginFavoriteRename() {
  if (!favoritesList_) return;
  const int32_t row = favoritesList_->getSelectedRow();
  const auto& shown = model().shownFavorites();
  if (row < 0 || row >= static_cast<int32_t>(shown.size())) return;
  const int name = model().indexOfBrowserColumn(model().findBrowserColumnItem(browserkind::kName, nullptr));
  if (name < 0) return;
  favoritesList_->beginTextEdit(row, name, favoriteName(*shown[static_cast<size_t>(row)]).c_str());
}
