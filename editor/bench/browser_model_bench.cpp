// Speed of the preset lists over 10,000 presets: one search keystroke with five filter
// columns recounted (target 30 ms) and sorting the list (target 50 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/browser_model.h"
#include "shell/preset_entry.h"
#include "shell/preset_pack.h"

namespace {

constexpr int kPresets = 10000;

// Test data shared by the benchmarks here. The entries are built with raw pointers into packs, so
// packs is declared before entries and is destroyed after them.
struct Library {
  Library() {
    for (int p = 0; p < 12; ++p) {
      packs.push_back(std::make_unique<PresetPack>("&x", "P" + std::to_string(p)));
      packs.back()->displayName = "Pack " + std::to_string(p);
    }
    const char* instruments[] = {"Kick", "Snare", "Bass", "Vocals", "Guitar", "Piano", "Synth", "Strings"};
    const char* genres[] = {"Rock", "Pop", "Jazz", "Soul", "Metal", "Hip-Hop", "Electronic", "Pop, Rock"};
    const char* types[] = {"Insert", "Aux", "Group Bus", "Master"};
    for (int i = 0; i < kPresets; ++i) {
      const std::string name = std::string(instruments[i % 8]) + " Preset " + std::to_string(i);
      auto e = std::make_unique<PresetEntry>(packs[static_cast<size_t>(i % 12)].get(), "P/" + name, name, false);
      // The tags step at different rates from the name, so they mix instead of moving together.
      // Preset 25 is named "Snare Preset 25" but is tagged Kick (25 / 3 = 8, 8 % 8 = 0), with
      // genre Soul (25 / 7 = 3) and type Aux (25 % 4 = 1).
      const std::string instrument = instruments[(i / 3) % 8];
      e->setAttribute(table.instrumentKey, table.internValue(table.instrumentKey, instrument));
      e->setAttribute(table.instrumentGroupKey,
                      table.internValue(table.instrumentGroupKey, instrumentGroupOf(instrument)));
      e->setAttribute(table.genreKey, table.internValue(table.genreKey, genres[(i / 7) % 8]));
      e->setAttribute(table.typeKey, table.internValue(table.typeKey, types[i % 4]));
      // Three category numbers below 40, 60 and 80; preset 25 gets 25, 55 and 5. They can
      // coincide, as for preset 0, which gets 0 three times.
      e->setCategories({i % 40, (i * 7) % 60, (i * 13) % 80});
      entries.push_back(std::move(e));
    }
  }
  // The pointers are borrowed: the list is valid only while this library keeps its entries.
  std::vector<const PresetEntry*> all() const {
    std::vector<const PresetEntry*> list;
    for (const auto& e : entries) list.push_back(e.get());
    return list;
  }
  AttributeTable table;
  std::vector<std::unique_ptr<PresetPack>> packs;
  std::vector<std::unique_ptr<PresetEntry>> entries;
};

// Built on the first call and then kept, so the cost of making 10,000 entries falls in the setup
// of whichever benchmark runs first, outside its timed loop.
Library& library() {
  static Library l;
  return l;
}

// Gives each benchmark a fresh model over the shared entries, with default columns and a first
// sort, before timing starts.
void prepare(BrowserModel& model) {
  model.setAllEntries(library().all());
  model.setDefaultBrowserColumns();
  model.setDefaultFilterColumns();
  model.sortPresets(true);
}

}  // namespace

// Typing and deleting the second letter of a search, with one genre selected: each
// keystroke searches, filters and rebuilds all five columns' values.
static void BM_SearchKeystroke10000Presets5Columns(benchmark::State& state) {
  BrowserModel model(library().table);
  prepare(model);
  model.setFilterValueSelected(3, 1, true);  // a genre
  bool longer = false;
  for (auto _ : state) {
    // Alternating the text makes each pass a real change of search; repeating one string would not
    // stand for a keystroke.
    longer = !longer;
    model.setSearchText(longer ? "pr" : "p");
    model.refreshPresetList(true);
    benchmark::DoNotOptimize(model.shownPresets().size());
  }
}
BENCHMARK(BM_SearchKeystroke10000Presets5Columns)->Unit(benchmark::kMillisecond);

static void BM_SortByName10000Presets(benchmark::State& state) {
  BrowserModel model(library().table);
  prepare(model);
  bool descending = false;
  for (auto _ : state) {
    // Reversing the direction on each pass keeps the list from already being in the requested
    // order.
    descending = !descending;
    model.browserColumns[0].descending = descending;
    model.sortPresets(false);
    benchmark::DoNotOptimize(model.presetEntries().size());
  }
}
BENCHMARK(BM_SortByName10000Presets)->Unit(benchmark::kMillisecond);

static void BM_SortByGenre10000Presets(benchmark::State& state) {
  BrowserModel model(library().table);
  prepare(model);
  // The direction flag flipped below must belong to this same column index. With eight genres over
  // 10,000 presets, about 1,250 share each value, so the sort meets long runs of equal keys.
  model.sortColumn = 4;  // Genre
  bool descending = false;
  for (auto _ : state) {
    descending = !descending;
    model.browserColumns[4].descending = descending;
    model.sortPresets(false);
    benchmark::DoNotOptimize(model.presetEntries().size());
  }
}
BENCHMARK(BM_SortByGenre10000Presets)->Unit(benchmark::kMillisecond);
