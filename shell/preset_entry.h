#pragma once
// The preset browser's records: one `PresetEntry` per preset document of a pack, with
// its display name, tags, effect categories and the descriptions of its effects and of
// what Shape and Blend move; the attribute table in which tag keys and values are
// shared by all entries; and `Favorite`, a user's saved preset with its own knob values.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class PresetPack;
class MultiWordStringSearch;
class StringSearch;

struct AttributeValue {
  std::string text;
  // The pieces of a comma list, each itself a value of the same key.
  std::vector<const AttributeValue*> children;
};

struct AttributeKey {
  std::string name;
  // Sorted by natural order; the values live as long as the table.
  std::vector<std::unique_ptr<AttributeValue>> values;
};

class AttributeTable {
  // First: the constructor interns the five keys into it.
  mutable std::vector<std::unique_ptr<AttributeKey>> keys_;
  // The keys by name, so that interning many keys is not quadratic; keys that came
  // since the list was last sorted wait at its end until `keys` is asked for.
  std::unordered_map<std::string, AttributeKey*> keyIndex_;
  mutable size_t sortedKeys_ = 0;

 public:
  // Creates the five browser keys in this order.
  AttributeTable();
  AttributeTable(const AttributeTable&) = delete;
  AttributeTable& operator=(const AttributeTable&) = delete;

  // Find or create; keys and values are sorted by natural order (equal ones in their
  // order of arrival) and never removed. Interning runs under the same lock as reading.
  AttributeKey* internKey(const std::string& name);
  const AttributeValue* internValue(AttributeKey* key, const std::string& text);
  const std::vector<std::unique_ptr<AttributeKey>>& keys() const;

  AttributeKey* instrumentGroupKey;
  AttributeKey* instrumentKey;
  AttributeKey* typeKey;
  AttributeKey* genreKey;
  AttributeKey* producerKey;
};

class PresetEntry {
 public:
  PresetEntry(PresetPack* pack, std::string path, const std::string& fileName, bool isPlaceholder);
  PresetEntry(const PresetEntry&) = delete;
  PresetEntry& operator=(const PresetEntry&) = delete;

  void setAttribute(const AttributeKey* key, const AttributeValue* value);
  const AttributeValue* findAttribute(const AttributeKey* key) const;
  std::string getAttribute(const AttributeKey* key) const;
  void setCategories(const std::vector<int>& list);
  bool hasCategoryBit(int group) const { return (categoryBits >> (group & 31)) & 1u; }

  // Texts become none when given nothing or an empty text.
  void setEffectDescription(const char* text) { assign(effectDescription, text); }
  void setShapeDescription(const char* text) { assign(shapeDescription, text); }
  void setBlendDescription(const char* text) { assign(blendDescription, text); }
  void setShapeLabel(const char* text) { assign(shapeLabel, text); }
  void setBlendLabel(const char* text) { assign(blendLabel, text); }

  // Browser order by column (1 a tag, 2 the pack, 3 the number of category groups, any
  // other the name); `key` is the tag of column 1.
  bool lessThan(const PresetEntry& other, int column, const AttributeKey* key, bool descending) const;
  bool matchesSearch(const MultiWordStringSearch& search) const;
  bool matchesWord(const StringSearch& word) const;

  std::string path;
  std::string displayName;
  std::optional<std::string> effectDescription;
  std::optional<std::string> shapeDescription;
  std::optional<std::string> blendDescription;
  std::optional<std::string> shapeLabel;
  std::optional<std::string> blendLabel;
  bool isPlaceholder;
  PresetPack* pack;
  bool hasShape = false;
  bool hasBlend = false;
  std::vector<int> categories;
  uint32_t categoryBits = 0;
  int32_t categoryGroupCount = 0;
  std::vector<std::pair<const AttributeKey*, const AttributeValue*>> attributes;

 private:
  static void assign(std::optional<std::string>& field, const char* text);
};

class Favorite {
 public:
  // Knob values are clamped into 0..1.
  Favorite(PresetEntry* preset, float level, float blend, float shape, float input, const char* name = nullptr);
  // Line breaks become spaces; an empty text gives none.
  void setName(const char* text);
  const std::string& sortName() const { return name ? *name : preset->displayName; }
  bool lessThan(const Favorite& other, int column, const AttributeKey* key, bool descending) const;
  bool matchesSearch(const MultiWordStringSearch& search) const;

  PresetEntry* preset;
  float level;
  float blend;
  float shape;
  float input;
  std::optional<std::string> name;
};

// The display name of a preset file name.
std::string makePresetDisplayName(const std::string& fileName);

// The instrument group of an instrument value ("Misc" for one without a group) and the
// instrument names older packs used, mapped to today's (none when unchanged).
const char* instrumentGroupOf(const std::string& instrument);
const char* mappedFirstGenerationInstrument(const std::string& instrument);

// Presets of particular first-generation packs whose "Insert" type is a group bus,
// whose instrument is "SFX", and the pack whose "Delay" presets are aux presets. Packs
// of our own need none of them; the rules run over whatever table they are given.
struct TypeRuleExceptions {
  struct Row {
    std::string packId;
    std::string displayName;
    bool prefix = false;  // matches the beginning of the display name
  };
  std::vector<Row> groupBusPresets;
  std::vector<Row> sfxInstrumentPresets;
  std::string delayAuxPackId;
};
const TypeRuleExceptions& noTypeRuleExceptions();

// The entry of one preset document, or none (with an error-report line) when the
// document is no valid preset. The caller owns the entry. A preset has a handful of
// tags; past kMaxPresetTags the rest are left out (with one report line), as each tag
// costs a look through the entry's others.
constexpr size_t kMaxPresetTags = 1000;
std::unique_ptr<PresetEntry> readPresetEntry(AttributeTable& table, PresetPack* pack, const std::string& path,
                                             const std::string& fileName, const char* text, size_t size,
                                             const TypeRuleExceptions& exceptions = noTypeRuleExceptions());
