// The editor's favourites: loading and writing the file, adding, saving changes,
// renaming and deleting, and finding the favourite that matches the plug-in's state.
#include <algorithm>
#include <memory>
#include <string>

#include "editor/controls/preset_list_browser.h"
#include "editor/favorites.h"
#include "editor/velmor_editor.h"
#include "shell/dkh.h"
#include "shell/preset_library.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

// Keeps the editor's favourites in a vector that owns them, while the model works with plain
// pointers into it. Adding, deleting or renaming therefore changes the vector, passes the new
// pointers to the model through syncModelFavorites, and then writes the file. A failed write, or a
// file that another process changed, sets favoritesDirty_ instead of reloading on the spot. The
// file object is created at first use and kept for later calls.
FavoritesFile& VelmorEditor::favoritesFile() {
  if (!favoritesFile_) favoritesFile_ = std::make_shared<FavoritesFile>(Dkh::folders().WriteablePath, installedPresetLookup());
  return *favoritesFile_;
}

// An unsorted load uses a default sort key, leaves the current favourite as it is and skips the
// second list refresh. The model gets the new pointers either way.
void VelmorEditor::loadFavorites(bool unsorted) {
  const FavoriteSortKey key = unsorted ? FavoriteSortKey{} : favoriteSortKeyOf(model());
  favoritesFile().load(favorites_, key);
  favorites_.reserve(favorites_.size() + 5);
  // The search comes before the sync, because syncModelFavorites also passes currentFavorite_ to
  // the model.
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
  // Reached only after a successful write; the failure path has already returned.
  presetLibrary().refreshOtherEditorsFavorites(velmorPlug());
  return true;
}

// Takes ownership and returns a plain pointer to the favourite now held by favorites_. The leading
// :: picks the free function; without it the member would hide that one and the call would not
// compile.
Favorite* VelmorEditor::insertFavoriteSorted(std::unique_ptr<Favorite> favorite) {
  Favorite* inserted = ::insertFavoriteSorted(favorites_, std::move(favorite), favoriteSortKeyOf(model()));
  syncModelFavorites();
  return inserted;
}

// The null name stands for the preset's name. It is made unique before the insertion, so the
// sorted insert sees the final name. This neither selects the favourite nor writes the file.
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

// Does not check that the plug-in has a current preset; addCurrentToFavorites and addFavoriteAsNew
// check that before calling.
void VelmorEditor::addFavoriteFromPlugin(const char* name) {
  auto favorite = favoriteOfCurrentState(*velmorPlug(), name);
  makeFavoriteNameUnique(favorites_, *favorite);
  currentFavorite_ = insertFavoriteSorted(std::move(favorite));
  // The insertion already synced the model, but with the previous current favourite, so the new
  // one has to be set again here.
  model().setCurrentFavorite(currentFavorite_);
  if (activeBrowser_ == 1) model().refreshFavoriteList(true);
  writeFavorites();
  startFavoriteAnimation();
}

void VelmorEditor::addCurrentToFavorites() {
  if (hasUsableCurrentPreset()) addFavoriteFromPlugin(nullptr);
}

// Borrows only the name of the current favourite; the preset and the four values come from the
// plug-in. As that name is already taken, makeFavoriteNameUnique settles the clash.
void VelmorEditor::addFavoriteAsNew() {
  if (!currentFavorite_ || !velmorPlug()->getCurrentPreset()) return;
  const std::string name = favoriteName(*currentFavorite_);
  addFavoriteFromPlugin(name.c_str());
}

// Edits the favourite in place, so pointers held by the model stay valid. Its preset, name and
// place in the list do not change.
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
  // The row counts within the shown list, not within favorites_. With three favourites shown, rows
  // 0 to 2 pass, while -1 and 3 end the call.
  if (row < 0 || row >= static_cast<int32_t>(shown.size())) return;
  const int name = model().indexOfBrowserColumn(model().findBrowserColumnItem(browserkind::kName, nullptr));
  if (name < 0) return;
  favoritesList_->beginTextEdit(row, name, favoriteName(*shown[static_cast<size_t>(row)]).c_str());
}

// Considers only favourites of the plug-in's current preset. The first one with both the name and
// the matching state wins at once; otherwise the last with the name, then the last with the state,
// then the last of the preset. For example, searching "A" among "A" (differs), "B" (matches) and
// "A" (differs) returns the third. Null means no current preset or no favourite of it.
Favorite* VelmorEditor::findCurrentFavorite(const std::string& name) {
  VelmorPlug* p = velmorPlug();
  const PresetEntry* preset = p->getCurrentPreset();
  if (!preset || favorites_.empty()) return nullptr;
  Favorite* lastNamed = nullptr;
  Favorite* lastMatching = nullptr;
  Favorite* lastOfPreset = nullptr;
  for (const auto& owned : favorites_) {
    Favorite* f = owned.get();
    if (f->preset != preset) continue;
    const bool named = favoriteName(*f) == name;
    const bool matching = !p->levelDiffersFrom(*f);
    if (named && matching) return f;
    if (named) lastNamed = f;
    if (matching) lastMatching = f;
    lastOfPreset = f;
  }
  return lastNamed ? lastNamed : lastMatching ? lastMatching : lastOfPreset;
}

void VelmorEditor::deleteFavorite(Favorite* favorite) {
  if (!favorite) return;
  if (favorite == currentFavorite_) currentFavorite_ = nullptr;
  const auto it = std::find_if(favorites_.begin(), favorites_.end(),
                               [favorite](const std::unique_ptr<Favorite>& f) { return f.get() == favorite; });
  if (it == favorites_.end()) return;
  // Held in a local so that the object outlives its slot: the model still points to it until
  // syncModelFavorites replaces the list. It is destroyed when the function returns.
  std::unique_ptr<Favorite> gone = std::move(*it);
  favorites_.erase(it);
  // Also runs when nothing was current before the deletion, so a remaining favourite of the
  // current preset may become current.
  if (!currentFavorite_) {
    currentFavorite_ = findCurrentFavorite(std::string());
    updateFavoriteButtons();
  }
  syncModelFavorites();
  if (activeBrowser_) model().refreshFavoriteList(true);
  writeFavorites();
}

void VelmorEditor::renameFavorite(Favorite* favorite, const std::string& name) {
  if (!favorite || favoriteName(*favorite) == name) return;
  favorite->setName(name.c_str());
  const auto it = std::find_if(favorites_.begin(), favorites_.end(),
                               [favorite](const std::unique_ptr<Favorite>& f) { return f.get() == favorite; });
  if (it != favorites_.end()) {
    // Taken out and inserted again so that its place follows the new name. Only the owning pointer
    // moves; the object keeps its address, so currentFavorite_ stays valid.
    std::unique_ptr<Favorite> moved = std::move(*it);
    favorites_.erase(it);
    insertFavoriteSorted(std::move(moved));
  }
  syncModelFavorites();
  model().refreshFavoriteList(true);
  writeFavorites();
}

// Empties the lists in memory only; the file is not written, so saved favourites stay there.
void VelmorEditor::clearFavorites() {
  currentFavorite_ = nullptr;
  // The model's lists point into the favourites: empty them first.
  model().setCurrentFavorite(nullptr);
  model().setFavorites({});
  model().refreshFavoriteList(false);
  favorites_.clear();
}

// Must follow each change to which favourites the vector holds or to their order, since the model
// gets its own list of pointers.
void VelmorEditor::syncModelFavorites() {
  std::vector<const Favorite*> list;
  list.reserve(favorites_.size());
  for (const auto& f : favorites_) list.push_back(f.get());
  model().setFavorites(std::move(list));
  model().setCurrentFavorite(currentFavorite_);
  model().refreshFavoriteList(false);
}
