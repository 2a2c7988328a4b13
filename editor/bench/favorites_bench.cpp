// Speed of the favourites: replacing the file with 1,000 favourites (target 20 ms, the
// flush to the disk, the re-read and the merge included), loading a file of 40,000
// (target 1 s; inserting each in sorted position took 49 s) and ordering 10,000
// favourites under a new sort column (target 50 ms).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/favorites.h"
#include "shell/preset_entry.h"
#include "shell/preset_pack.h"
#include "tests/support/temp_folder.h"

namespace {

// Owns the packs, entries and attribute table that the favourites refer to, so it has to outlive
// any list or lookup made from it.
struct Presets {
  explicit Presets(int count) {
    for (int p = 0; p < 8; ++p) {
      packs.push_back(std::make_unique<PresetPack>("&x", "Pack" + std::to_string(p)));
      packs.back()->displayName = "Pack " + std::to_string(p);
    }
    const char* genres[] = {"Rock", "Pop", "Jazz", "Soul", "Metal"};
    for (int i = 0; i < count; ++i) {
      // 7919 is prime and does not divide the counts used here, so the names are a shuffled set
      // without repeats: with 1,000 presets, entries 0, 1 and 2 are named 0, 919 and 838.
      const std::string name = "Preset " + std::to_string((i * 7919) % count);
      auto e = std::make_unique<PresetEntry>(packs[static_cast<size_t>(i % 8)].get(), "Drums/" + name, name, false);
      e->setAttribute(table.genreKey, table.internValue(table.genreKey, genres[i % 5]));
      entries.push_back(std::move(e));
    }
  }
  FavoriteList favorites() const {
    FavoriteList list;
    int i = 0;
    for (const auto& e : entries) {
      // Every third favourite gets a name of its own containing quotes and an ampersand, such as
      // My "Preset 0" & co, so the write also has to deal with special characters.
      const std::string own = i % 3 == 0 ? "My \"" + e->displayName + "\" & co" : std::string();
      list.push_back(std::make_unique<Favorite>(e.get(), 0.123456f, 0.5f, 0.25f, 0.75f, own.c_str()));
      ++i;
    }
    return list;
  }
  // A linear scan that captures this object by pointer. Paths are unique within the fixture, so
  // comparing the path first rejects the other entries without looking at their pack. No match
  // gives null.
  FavoritePresetLookup lookup() const {
    return [this](const std::string& packId, const std::string& path) -> PresetEntry* {
      for (const auto& e : entries)
        if (e->path == path && e->pack->id == packId) return e.get();
      return nullptr;
    };
  }
  AttributeTable table;
  std::vector<std::unique_ptr<PresetPack>> packs;
  std::vector<std::unique_ptr<PresetEntry>> entries;
};

void BM_WriteThousandFavorites(benchmark::State& state) {
  Presets presets(1000);
  const FavoriteList list = presets.favorites();
  // Declared before the file object, so the folder is removed only after that object is gone.
  testsupport::TempFolder folder;
  FavoritesFile file(folder.path(), presets.lookup());
  for (auto _ : state) {
    if (!file.write(list)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteThousandFavorites)->Unit(benchmark::kMillisecond);

void BM_LoadFortyThousandFavorites(benchmark::State& state) {
  // 40,000 favourites of 200 presets; the lookup by pack and path is a map here, as the
  // point is the ordering of the list.
  Presets presets(200);
  // Built once from the 200 entries; the map holds borrowed pointers, and the lookup below
  // captures it by reference, so it must outlive the file object.
  std::map<std::pair<std::string, std::string>, PresetEntry*> byName;
  for (const auto& e : presets.entries) byName[{e->pack->id, e->path}] = e.get();
  FavoriteList list;
  for (int i = 0; i < 40000; ++i) {
    // The same shuffling over 40,000 gives unique names out of order: favourites 0, 1 and 6 are
    // numbered 0, 7919 and 7514.
    const std::string own = "Favourite " + std::to_string((i * 7919) % 40000);
    list.push_back(std::make_unique<Favorite>(presets.entries[static_cast<size_t>(i % 200)].get(), 0.5f, 0.5f, 0.25f,
                                              0.75f, own.c_str()));
  }
  testsupport::TempFolder folder;
  FavoritesFile file(folder.path(), [&byName](const std::string& packId, const std::string& path) -> PresetEntry* {
    const auto found = byName.find({packId, path});
    return found == byName.end() ? nullptr : found->second;
  });
  // Written once before the loop, so only loading is timed.
  if (!file.write(list)) state.SkipWithError("write failed");
  for (auto _ : state) {
    // A new list for each pass makes every load start from empty; freeing its favourites is part
    // of the measured time.
    FavoriteList loaded;
    file.load(loaded, FavoriteSortKey{});
    if (loaded.size() != list.size()) state.SkipWithError("load lost favourites");
  }
}
BENCHMARK(BM_LoadFortyThousandFavorites)->Unit(benchmark::kMillisecond);

void BM_SortTenThousandFavorites(benchmark::State& state) {
  Presets presets(10000);
  FavoriteList list = presets.favorites();
  bool descending = false;
  for (auto _ : state) {
    // The list is sorted in place, so after the first pass each sort starts from the previous
    // result and has to turn it round.
    descending = !descending;
    sortFavoriteList(list, FavoriteSortKey{0, nullptr, descending});
  }
}
BENCHMARK(BM_SortTenThousandFavorites)->Unit(benchmark::kMillisecond);

void BM_SortTenThousandFavoritesByGenre(benchmark::State& state) {
  Presets presets(10000);
  FavoriteList list = presets.favorites();
  bool descending = false;
  for (auto _ : state) {
    descending = !descending;
    // The key comes from the same table that interned the genre values. Five genres over 10,000
    // presets leave 2,000 favourites equal on each value.
    sortFavoriteList(list, FavoriteSortKey{1, presets.table.genreKey, descending});
  }
}
BENCHMARK(BM_SortTenThousandFavoritesByGenre)->Unit(benchmark::kMillisecond);

}  // namespace
