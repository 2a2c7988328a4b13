// The favourites of the editor: the list, its file, adding, saving and renaming.
#include "editor/velmor_editor.h"
#include "shell/preset_entry.h"

void VelmorEditor::loadFavorites() {}
void VelmorEditor::writeFavorites() {}
void VelmorEditor::insertFavoriteSorted(std::unique_ptr<Favorite> favorite) { favorites_.push_back(std::move(favorite)); }
void VelmorEditor::addCurrentToFavorites() {}
void VelmorEditor::addFavoriteAsNew() {}
void VelmorEditor::saveChangesToFavorite() {}
void VelmorEditor::beginFavoriteRename() {}
