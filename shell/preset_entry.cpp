/*
 * Turns the text of one preset document into a browser entry, and supplies the naming, sorting and
 * searching of such entries and of favourites that point at them. readPresetEntry parses the text,
 * normalises each tag (value renames, instrument mapping, type conversion for first-generation
 * packs), interns key and value in the AttributeTable, and stores the resulting pointers in the
 * entry. Because keys are compared by address, an entry must be queried with keys from the table
 * it was read with, and that table must outlive it. Sorting and searching then work on the stored
 * attributes, categories, descriptions and the name of the pack.
 */
#include "shell/preset_entry.h"

#include <algorithm>
#include <cstring>

#include "shell/preset_document_reader.h"
#include "shell/preset_pack.h"
#include "shell/support/natural_order.h"
#include "shell/support/string_search.h"
#include "shell/support/trace_log.h"

// ---------------------------------------------------------------------------- attribute table

AttributeTable::AttributeTable()
    : instrumentGroupKey(internKey("Instrument Group")),
      instrumentKey(internKey("Instrument")),
      typeKey(internKey("Type")),
      genreKey(internKey("Genre")),
      producerKey(internKey("Producer")) {}

namespace {

// Inserts before the first element that sorts after the text, so equal texts keep
// their order of arrival.
template <class T, class Name>
T* insertSorted(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> item, Name name) {
  // This reference points into the heap object that item owns, so it stays usable until the move
  // below, after the search is done.
  const std::string& text = name(*item);
  auto at = std::upper_bound(list.begin(), list.end(), text, [&name](const std::string& t, const std::unique_ptr<T>& e) {
    return compareNatural(t.c_str(), name(*e).c_str()) < 0;
  });
  // The list may reallocate on insertion, but that moves just the owning pointers. The raw pointer
  // returned here, and those handed out earlier, keep pointing at the same objects.
  return list.insert(at, std::move(item))->get();
}

}  // namespace

// Gives one AttributeKey per exact name, which is what lets the rest of the code compare keys by
// pointer. New keys are appended unsorted; keys() brings them into order when it is next asked.
AttributeKey* AttributeTable::internKey(const std::string& name) {
  if (const auto found = keyIndex_.find(name); found != keyIndex_.end()) return found->second;
  auto key = std::make_unique<AttributeKey>();
  key->name = name;
  AttributeKey* made = key.get();
  keys_.push_back(std::move(key));
  keyIndex_.emplace(name, made);
  return made;
}

const std::vector<std::unique_ptr<AttributeKey>>& AttributeTable::keys() const {
  // sortedKeys_ is the number of keys at the last sort. Since keys are appended one at a time, a
  // differing size means that new ones wait to be sorted. The sort happens inside a const method,
  // so a caller looping over the returned list must not intern a new key meanwhile.
  if (sortedKeys_ != keys_.size()) {
    // A stable sort keeps equal names in their order of arrival, as inserting one by one
    // after its equals would.
    std::stable_sort(keys_.begin(), keys_.end(), [](const std::unique_ptr<AttributeKey>& a, const std::unique_ptr<AttributeKey>& b) {
      return compareNatural(a->name.c_str(), b->name.c_str()) < 0;
    });
    sortedKeys_ = keys_.size();
  }
  return keys_;
}

// Returns the existing value when the exact text is known for this key, otherwise creates it. A
// comma list is split only on creation: "Kick, Snare" yields the whole as one value with the
// children "Kick" and "Snare", each also a value in the same list.
const AttributeValue* AttributeTable::internValue(AttributeKey* key, const std::string& text) {
  for (const auto& v : key->values)
    if (v->text == text) return v.get();
  auto made = std::make_unique<AttributeValue>();
  made->text = text;
  // The whole is inserted before its pieces. The recursive calls below insert into the same list,
  // which is harmless because this pointer addresses the object and not its place in the list.
  AttributeValue* value =
      insertSorted(key->values, std::move(made), [](const AttributeValue& v) -> const std::string& { return v.text; });
  if (text.find(',') == std::string::npos) return value;
  // A comma list: each piece is a value of its own and a child of the whole.
  std::vector<const AttributeValue*> children;
  size_t start = 0;
  bool afterComma = false;
  for (;;) {
    // For "Kick, Snare" the comma is at 4, so the first piece is characters 0 to 3 and start moves
    // to 5, then past the space to 6. Pieces hold no comma, so the recursion goes one level deep.
    const size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      const std::string last = text.substr(start);
      // A trailing comma adds no child: "Kick," has the single child "Kick".
      if (afterComma && !last.empty()) children.push_back(internValue(key, last));
      break;
    }
    children.push_back(internValue(key, text.substr(start, comma - start)));
    start = comma + 1;
    while (start < text.size() && text[start] == ' ') ++start;
    afterComma = true;
  }
  // Children are gathered locally and attached at the end, once each piece has its final pointer.
  value->children = std::move(children);
  return value;
}

// ---------------------------------------------------------------------------- display names

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "Lo", 'F' or 'f', 'i', then a space or the end.
bool startsWithLoFi(const std::string& n, bool lowerOnly) {
  if (n.size() < 4 || n[0] != 'L' || n[1] != 'o' || n[3] != 'i') return false;
  if (!(n[2] == 'f' || (!lowerOnly && n[2] == 'F'))) return false;
  return n.size() == 4 || n[4] == ' ';
}

// Matches names such as "LPF 24dB": filter letter, "PF ", two digits, "dB". The length test comes
// first, as the later tests index up to position 7. The insertion at 6 then gives "LPF 24 dB".
bool isFilterSlopeName(const std::string& n) {
  return n.size() >= 8 && (n[0] == 'H' || n[0] == 'L') && n.compare(1, 3, "PF ") == 0 && (n[4] == '1' || n[4] == '2') &&
         n[5] >= '2' && n[5] <= '8' && n.compare(6, 2, "dB") == 0;
}

// Where a character goes into the file name, and which.
struct Insertion {
  // Index in the unchanged name; the new character goes in front of the one that stands there.
  size_t at;
  char c;
};

// The first matching rule wins and at most one character is inserted. Offsets are counted in the
// file name: in "BD LoFi Sub" the F is at 5, giving "BD Lo-Fi Sub". A new rule must sit before any
// broader prefix rule that would also match.
std::optional<Insertion> insertionFor(const std::string& n) {
  if (startsWith(n, "12Bit")) return Insertion{2, '-'};
  if (n == "Vox with 12Bit Room") return Insertion{11, '-'};
  if (startsWith(n, "1kHz")) return Insertion{1, ' '};
  if (startsWith(n, "40Hz")) return Insertion{2, ' '};
  if (n == "LPF-HPF Tape 1kHz") return Insertion{14, ' '};
  if (isFilterSlopeName(n)) return Insertion{6, ' '};
  if (startsWithLoFi(n, false)) return Insertion{2, '-'};
  if (startsWith(n, "Kick - LoFi ")) return Insertion{9, '-'};
  if (n == "BD LoFi Sub") return Insertion{5, '-'};
  if (n == "Stereo Drum Group LoFi") return Insertion{20, '-'};
  if (startsWith(n, "Stereo Synth Pad LoFi ")) return Insertion{19, '-'};
  if (n == "Overhead LoFi") return Insertion{11, '-'};
  if (n == "Strings LoFi Tremolo") return Insertion{10, '-'};
  if (n == "Heavy HiFi") return Insertion{8, '-'};
  return std::nullopt;
}

}  // namespace

// Names with an insertion rule return early, so the decade, colon and single-name changes further
// down apply only to names without one.
std::string makePresetDisplayName(const std::string& n) {
  if (std::optional<Insertion> ins = insertionFor(n)) {
    std::string d = n;
    d.insert(ins->at, 1, ins->c);
    // The insertion made the text one longer than n, so cutting back to the length of n drops the
    // final "1" and leaves "12-Bit Reverb with Filter Delay".
    if (n == "12Bit Reverb with Filter Delay1") d.resize(n.size());
    // After the insertion the old index 2 is at 3, so "Lofi" went to "Lo-fi" and now becomes
    // "Lo-Fi".
    if (startsWithLoFi(n, true)) d[3] = 'F';
    return d;
  }
  std::string d;
  d.reserve(n.size());
  // Recognises a leading "70's", "80's" or "90's". The loop skips index 2, the apostrophe, so
  // "80's Pad" becomes "80s Pad".
  const bool decade = n.size() >= 4 && n[0] >= '7' && n[0] <= '9' && n[1] == '0' && n[2] == '\'' && n[3] == 's';
  for (size_t i = 0; i < n.size(); ++i) {
    if (decade && i == 2) continue;
    d += n[i] == ':' ? '/' : n[i];
  }
  // These fixed indexes rely on d still lining up with n. That holds because a name starting with
  // "BitCrush", or one of the full names below, cannot also start with a decade.
  if (startsWith(n, "BitCrush")) d[3] = 'c';
  if (n == "Delay - BitCrush Tape Delay") d[11] = 'c';
  if (n == "8Bit Reverb with Filter Delay1") d = "8-Bit Reverb with Filter Delay";
  if (n == "Toms - Gate & Eq") d[15] = 'Q';
  if (n == "Bright and Cosy") d[13] = 'z';
  return d;
}

// ---------------------------------------------------------------------------- instruments

namespace {

struct InstrumentRow {
  const char* from;
  const char* to;
};

// Applied once, by exact text; a result is not looked up again.
constexpr InstrumentRow kFirstGenerationInstruments[] = {
    {"Guitar", "Guitar Electric"},    {"Guitar - Clean", "Guitar Electric"}, {"Acoustic Guitar", "Guitar Acoustic"},
    {"Hats", "Hi-Hat"},               {"Choirs", "Choir"},                   {"Drums - Room", "Drums"},
    {"Room", "Drums"},                {"Electric Piano", "Piano Electric"},  {"Overhead", "Cymbals"},
    {"Ride", "Cymbals"},              {"SnareBottom", "Snare"},              {"Vocals - Male", "Vocals"},
    {"Loops", "Any"},                 {"Electric Guitar", "Guitar Electric"}};

struct GroupRow {
  const char* group;
  // Shorter rows leave the remaining places null, and the "Woodwind" row fills all nine. A tenth
  // instrument needs a larger array.
  const char* instruments[9];
};

constexpr GroupRow kInstrumentGroups[] = {
    {"Misc", {"Any", "SFX", "Misc"}},
    {"Drums", {"Drums", "Kick", "Snare", "Tom", "Cymbals", "Hi-Hat"}},
    {"Guitars", {"Guitar Electric", "Guitar Acoustic", "Banjo", "Mandolin"}},
    {"Bass", {"Bass", "Bass Acoustic"}},
    {"Vocals", {"Vocals", "Choir"}},
    {"Keyboards", {"Piano", "Piano Electric", "Synth", "Organ", "Accordion", "Harpsichord", "Celesta", "Clavinet"}},
    {"Percussion", {"Percussion", "Handclap", "Tambourine", "Cowbell", "Mallets", "Congas", "Shaker", "Bongos"}},
    {"Strings", {"Strings", "Cello", "Double Bass", "Harp", "Viola", "Violin"}},
    {"Brass", {"Brass", "Harmonica", "Trombone", "Trumpet", "Tuba", "French Horn"}},
    {"Woodwind", {"Woodwind", "Saxophone", "Bagpipe", "Bassoon", "Clarinet", "Flute", "Oboe", "Pan Flute", "Piccolo"}},
};

}  // namespace

// Compares the whole text, so an unlisted instrument or a comma list such as "Kick, Snare" falls
// under "Misc". The null test skips the unused places in a row, since a string must not be
// compared with a null pointer.
const char* instrumentGroupOf(const std::string& instrument) {
  for (const GroupRow& row : kInstrumentGroups)
    for (const char* i : row.instruments)
      if (i && instrument == i) return row.group;
  return "Misc";
}

// Null means that there is no mapping and the caller keeps its own text.
const char* mappedFirstGenerationInstrument(const std::string& instrument) {
  for (const InstrumentRow& row : kFirstGenerationInstruments)
    if (instrument == row.from) return row.to;
  return nullptr;
}

const TypeRuleExceptions& noTypeRuleExceptions() {
  static const TypeRuleExceptions none;
  return none;
}

// ---------------------------------------------------------------------------- entries

PresetEntry::PresetEntry(PresetPack* p, std::string presetPath, const std::string& fileName, bool placeholder)
    : path(std::move(presetPath)), displayName(makePresetDisplayName(fileName)), isPlaceholder(placeholder), pack(p) {}

// Null and empty text both clear the field, so a field set here holds at least one character.
void PresetEntry::assign(std::optional<std::string>& field, const char* text) {
  if (text && *text) field = text;
  else field.reset();
}

// Keeps at most one value per key: a second call replaces the value in place, so when a preset
// repeats a tag the last one wins.
void PresetEntry::setAttribute(const AttributeKey* key, const AttributeValue* value) {
  for (auto& a : attributes) {
    if (a.first == key) {
      a.second = value;
      return;
    }
  }
  attributes.emplace_back(key, value);
}

const AttributeValue* PresetEntry::findAttribute(const AttributeKey* key) const {
  for (const auto& a : attributes)
    if (a.first == key) return a.second;
  return nullptr;
}

// An absent attribute and one with empty text both come back as ""; use findAttribute to tell them
// apart.
std::string PresetEntry::getAttribute(const AttributeKey* key) const {
  const AttributeValue* v = findAttribute(key);
  return v ? v->text : std::string();
}

// Keeps the full list but counts distinct groups, which is what column 3 sorts by. Types in groups
// 2, 2 and 5 set bits 0x04 and 0x20 and give a count of 2.
void PresetEntry::setCategories(const std::vector<int>& list) {
  categories = list;
  categoryBits = 0;
  categoryGroupCount = 0;
  for (int t : list) {
    // The mask keeps the shift below 32, as a wider shift of a 32-bit value is undefined.
    const uint32_t bit = 1u << (getCategoryGroup(t) & 31);
    if (!(categoryBits & bit)) {
      categoryBits |= bit;
      ++categoryGroupCount;
    }
  }
}

namespace {

const std::string& packName(const PresetEntry& e) {
  // Static so that a reference can be returned for an entry without a pack.
  static const std::string none;
  return e.pack ? e.pack->displayName : none;
}

// The names come in separately so that a favourite can be sorted under its own name while the
// other columns read its preset. The key matters for column 1 only. Ties in columns 1 to 3 fall
// back to the name, while the name column falls back to the pack name.
int compareEntries(const PresetEntry& a, const std::string& nameA, const PresetEntry& b, const std::string& nameB,
                   int column, const AttributeKey* key) {
  int c = 0;
  switch (column) {
    case 1:
      c = compareNatural(a.getAttribute(key).c_str(), b.getAttribute(key).c_str());
      break;
    case 2:
      c = compareNatural(packName(a).c_str(), packName(b).c_str());
      break;
    case 3:
      c = a.categoryGroupCount < b.categoryGroupCount ? -1 : (a.categoryGroupCount > b.categoryGroupCount ? 1 : 0);
      break;
    default:
      c = compareNaturalDashFirst(nameA.c_str(), nameB.c_str());
      return c != 0 ? c : compareNatural(packName(a).c_str(), packName(b).c_str());
  }
  return c != 0 ? c : compareNaturalDashFirst(nameA.c_str(), nameB.c_str());
}

}  // namespace

// Descending is the ascending order read backwards, ties broken the same way, so that
// equal entries never count as less and a sort stays well defined.
bool PresetEntry::lessThan(const PresetEntry& other, int column, const AttributeKey* key, bool descending) const {
  const int c = compareEntries(*this, displayName, other, other.displayName, column, key);
  return descending ? c > 0 : c < 0;
}

// One hit in any field is enough: display name, effect description, attribute values, category
// group names or pack name.
bool PresetEntry::matchesWord(const StringSearch& word) const {
  if (word.find(displayName.c_str())) return true;
  if (effectDescription && word.find(effectDescription->c_str())) return true;
  for (const auto& a : attributes)
    if (a.second && word.find(a.second->text.c_str())) return true;
  for (int t : categories)
    if (word.find(getCategoryName(getCategoryGroup(t)))) return true;
  return pack && word.find(pack->displayName.c_str());
}

// Every word has to match, but each may do so in a different field. A search without words matches
// everything.
bool PresetEntry::matchesSearch(const MultiWordStringSearch& search) const {
  for (const auto& w : search.words())
    if (!matchesWord(*w)) return false;
  return true;
}

// ---------------------------------------------------------------------------- favourites

namespace {
// Clamps to 0..1, so 1.3 becomes 1 and -0.2 becomes 0.
float unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

Favorite::Favorite(PresetEntry* p, float lv, float bl, float sh, float in, const char* text)
    : preset(p), level(unit(lv)), blend(unit(bl)), shape(unit(sh)), input(unit(in)) {
  setName(text);
}

// Null or empty text removes the favourite's own name. Line breaks become spaces, one for each
// character, so "\r\n" leaves two.
void Favorite::setName(const char* text) {
  if (!text || !*text) {
    name.reset();
    return;
  }
  std::string n = text;
  std::replace(n.begin(), n.end(), '\r', ' ');
  std::replace(n.begin(), n.end(), '\n', ' ');
  name = std::move(n);
}

bool Favorite::lessThan(const Favorite& other, int column, const AttributeKey* key, bool descending) const {
  // The preset is dereferenced unchecked here and in matchesSearch, so both favourites need a live
  // preset.
  const int c = compareEntries(*preset, sortName(), *other.preset, other.sortName(), column, key);
  return descending ? c > 0 : c < 0;
}

// Words are judged singly: one may hit the favourite's own name and the next a field of its
// preset.
bool Favorite::matchesSearch(const MultiWordStringSearch& search) const {
  for (const auto& w : search.words()) {
    if (name && w->find(name->c_str())) continue;
    if (!preset->matchesWord(*w)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------- reading an entry

namespace {

// Rows are bound to a pack id, so an entry without a pack matches none. A prefix row covers each
// display name that starts with its text.
bool matchesRow(const std::vector<TypeRuleExceptions::Row>& rows, const PresetPack* pack, const std::string& name) {
  for (const auto& r : rows) {
    if (!pack || r.packId != pack->id) continue;
    if (r.prefix ? name.rfind(r.displayName, 0) == 0 : name == r.displayName) return true;
  }
  return false;
}

// Older packs named effect types where the browser's type column holds bus kinds.
std::string convertedType(const std::string& value, PresetEntry& entry, AttributeTable& table,
                          const TypeRuleExceptions& ex) {
  const PresetPack* pack = entry.pack;
  // Only first-generation packs are converted. The rules below compare display names, that is the
  // text after makePresetDisplayName, not the file name.
  if (!pack || !pack->isFirstGeneration()) return value;
  const std::string& d = entry.displayName;
  if (pack->isFactoryPack) {
    if (value == "Master") return d == "Drum Bus" ? "Group Bus" : "Master";
    return d == "Drum Bus2" ? "Group Bus" : "Insert";
  }
  if (value == "Reverb") {
    if (d == "Drums Reverb Bus") return "Group Bus";
    return d == "Drum Verb" ? "Aux" : "Insert";
  }
  if (value == "SFX") {
    if (d == "BitTen Drums") return "Group Bus";
    // Looks at the instrument stored so far, so an Instrument tag counts here only if it came
    // before the Type tag. The group needs no update, as "Any" and "SFX" both belong to "Misc".
    if (entry.getAttribute(table.instrumentKey) == "Any")
      entry.setAttribute(table.instrumentKey, table.internValue(table.instrumentKey, "SFX"));
    return "Insert";
  }
  // The emptiness test keeps an unset exception id from matching a pack whose own id is empty.
  if (value == "Delay") return !ex.delayAuxPackId.empty() && pack->id == ex.delayAuxPackId ? "Aux" : "Insert";
  if (value == "Compressor") {
    if (d == "Bass Compressor") return "Insert";
    return d == "Drum Bus for AUX Channel" ? "Aux" : "Group Bus";
  }
  if (value == "Insert") {
    if (matchesRow(ex.sfxInstrumentPresets, pack, d))
      entry.setAttribute(table.instrumentKey, table.internValue(table.instrumentKey, "SFX"));
    return matchesRow(ex.groupBusPresets, pack, d) ? "Group Bus" : "Insert";
  }
  return value;
}

std::string lofiLabel(const std::string& label) {
  if (label == "Feedback & LoFi") return "Feedback & Lo-Fi";
  // Requires a space or the end after "LoFi", so "LoFi Amount" becomes "Lo-Fi Amount" while
  // "LoFire" stays.
  if (label.rfind("LoFi", 0) == 0 && (label.size() == 4 || label[4] == ' ')) return "Lo-Fi" + label.substr(4);
  return label;
}

}  // namespace

// Returns null, after logging, if the text is not a preset; tag problems only skip tags and still
// give an entry. The pack may be null, in which case the first-generation rules do not apply.
std::unique_ptr<PresetEntry> readPresetEntry(AttributeTable& table, PresetPack* pack, const std::string& path,
                                             const std::string& fileName, const char* text, size_t size,
                                             const TypeRuleExceptions& exceptions) {
  CastrellPresetParser parser(text, size);
  if (!parser.isPreset) {
    reportError("Failed to open preset %s for reading tags.\n", fileName.c_str());
    return nullptr;
  }
  // Built before the tags are read because convertedType needs the entry's pack and display name.
  auto entry = std::make_unique<PresetEntry>(pack, path, fileName, false);
  size_t tagsRead = 0;
  for (const CastrellPresetParser::Tag& tag : parser.tags()) {
    // Counts each tag before the checks below, so tags with an empty name or value use up the
    // limit too. The entry keeps what was read up to that point.
    if (++tagsRead > kMaxPresetTags) {
      reportError("Preset %s has more than %zu tags; the rest are left out.\n", fileName.c_str(), kMaxPresetTags);
      break;
    }
    if (tag.name.empty()) {
      reportError("Empty tag name in preset %s.\n", fileName.c_str());
      continue;
    }
    // Skipped before internKey, so a tag without a value does not add its name to the table.
    if (tag.value.empty()) continue;
    std::string value = tag.value == "All" ? std::string("Any") : tag.value;
    AttributeKey* key = table.internKey(tag.name);
    if (key == table.typeKey) {
      value = convertedType(value, *entry, table, exceptions);
    } else if (key == table.instrumentKey) {
      // Mapping has to precede the group lookup: "Ride" becomes "Cymbals", which is in "Drums",
      // whereas "Ride" itself is in no row and would end up in "Misc".
      if (pack && pack->isFirstGeneration())
        if (const char* mapped = mappedFirstGenerationInstrument(value)) value = mapped;
      // The group is derived from the instrument and shares its slot with any "Instrument Group"
      // tag in the document; whichever is handled last stays.
      entry->setAttribute(table.instrumentGroupKey,
                          table.internValue(table.instrumentGroupKey, instrumentGroupOf(value)));
    }
    entry->setAttribute(key, table.internValue(key, value));
  }
  entry->setCategories(parser.listCategories());
  entry->setEffectDescription(parser.effectDescription().c_str());
  entry->hasShape = parser.hasShape();
  // Description and label are filled in only when the control moves something, so check hasShape
  // or hasBlend before relying on them.
  if (entry->hasShape) {
    entry->setShapeDescription(parser.shapeDescription().c_str());
    entry->setShapeLabel(lofiLabel(parser.controlLabel(0)).c_str());
  }
  entry->hasBlend = parser.hasBlend();
  if (entry->hasBlend) {
    entry->setBlendDescription(parser.blendDescription().c_str());
    entry->setBlendLabel(parser.controlLabel(1).c_str());
  }
  return entry;
}
