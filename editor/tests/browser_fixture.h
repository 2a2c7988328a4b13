/*
 * Builds a preset library in memory from short specs and turns the model's rows, columns and
 * values into plain strings, so that a test can compare whole lists at once.
 */
#pragma once
// A small preset library with known tags for the browser model's tests: two packs,
// entries read from preset documents like the packs' own, and the model over them.

#include <memory>
#include <string>
#include <vector>

#include "editor/browser_model.h"
#include "shell/preset_entry.h"
#include "shell/preset_pack.h"
#include "shell/tests/pack_fixture.h"

namespace browsertest {

struct PresetSpec {
  const char* name;
  int pack;  // 0 or 1
  // One tag may list several values, as "Pop, Soul" does; the model offers them as separate filter
  // values.
  std::vector<std::pair<std::string, std::string>> tags;
  const char* slots;
};

constexpr const char* kEq = "<effect id=\"TA_HARBECK_EQ2\"/>";
constexpr const char* kCompressor = "<effect id=\"TA_HARBECK_COMPR\"/>";
constexpr const char* kEqCompressor = "<effect id=\"TA_HARBECK_EQ2\"/><effect id=\"TA_HARBECK_COMPR\"/>";
constexpr const char* kTape = "<effect id=\"TA_HARBECK_TAPESIM\"/>";

// Owns the entries and packs. The pointers from all() and entry() are borrowed, so a library has
// to outlive the models that use them.
class BrowserLibrary {
 public:
  explicit BrowserLibrary(const std::vector<PresetSpec>& specs = defaultSpecs()) {
    // The packs come first because each entry is read with a pointer to its pack. They are held by
    // unique_ptr, so those addresses stay put when the vector grows.
    for (const char* name : {"Alpha Pack", "Beta Pack"}) {
      packs.push_back(std::make_unique<PresetPack>("&x", name));
      packs.back()->displayName = name;
    }
    for (const PresetSpec& s : specs) {
      const std::string text = packtest::presetDocument(s.tags, s.slots);
      entries.push_back(readPresetEntry(table, packs[static_cast<size_t>(s.pack)].get(), std::string("P/") + s.name,
                                        s.name, text.data(), text.size()));
    }
  }
  static std::vector<PresetSpec> defaultSpecs() {
    return {{"Kick Punch", 0, {{"Instrument", "Kick"}, {"Genre", "Rock"}}, kEq},
            {"Snare Crack", 0, {{"Instrument", "Snare"}, {"Genre", "Pop"}}, kCompressor},
            {"Vocal Air", 1, {{"Instrument", "Vocals"}, {"Genre", "Pop, Soul"}}, kEqCompressor},
            {"Bass Warm", 1, {{"Instrument", "Bass"}, {"Genre", "Rock"}}, kTape}};
  }
  std::vector<const PresetEntry*> all() const {
    std::vector<const PresetEntry*> list;
    for (const auto& e : entries) list.push_back(e.get());
    return list;
  }
  // The first entry with that display name, or null when there is none.
  const PresetEntry* entry(const std::string& name) const {
    for (const auto& e : entries)
      if (e->displayName == name) return e.get();
    return nullptr;
  }

  packtest::PackFolder folder;  // a registry store and error report of the test's own
  // Members are destroyed in reverse order, so the entries go before the packs and the table they
  // were read with.
  AttributeTable table;
  std::vector<std::unique_ptr<PresetPack>> packs;
  std::vector<std::unique_ptr<PresetEntry>> entries;
};

inline std::vector<std::string> names(const std::vector<const PresetEntry*>& rows) {
  std::vector<std::string> list;
  for (const PresetEntry* e : rows) list.push_back(e->displayName);
  return list;
}

// A selected value gets a star, so "Rock*" in an expected list checks the text and its selection
// together.
inline std::vector<std::string> valueTexts(const FilterColumn& c) {
  std::vector<std::string> list;
  for (const FilterValue& v : c.values) list.push_back(c.valueText(v) + (v.selected ? "*" : ""));
  return list;
}

inline std::vector<std::string> columnTexts(const FilterSet& set) {
  std::vector<std::string> list;
  for (const FilterColumn& c : set.columns) list.push_back(c.item->text);
  return list;
}

// Gives -1 when no column has the text. Cast to size_t that is a huge index, so a caller has to
// check it or know that the column is there.
inline int columnIndex(const FilterSet& set, const std::string& text) {
  for (size_t i = 0; i < set.columns.size(); ++i)
    if (set.columns[i].item->text == text) return static_cast<int>(i);
  return -1;
}

inline int valueIndex(const FilterColumn& c, const std::string& text) {
  for (size_t i = 0; i < c.values.size(); ++i)
    if (c.valueText(c.values[i]) == text) return static_cast<int>(i);
  return -1;
}

}  // namespace browsertest
