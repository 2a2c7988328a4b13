/*
 * Turns small preset documents into entries and checks what the entry then holds: cleaned names,
 * tags, type and instrument corrections, descriptions, sort order and search hits. Most tests go
 * the same way: they make a pack with a chosen header, pass a document through the fixture's read,
 * and compare the entry with literal values or with keys of the fixture's attribute table. The
 * pack matters because its generation, factory flag and id decide which corrections apply.
 * Refusals are checked through a null entry and the lines in the folder's error report. Favorites
 * are built directly on entries and borrow their pack and tags when sorted or searched.
 */
#include "shell/preset_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/preset_pack.h"
#include "shell/support/natural_order.h"
#include "shell/support/string_search.h"
#include "shell/tests/pack_fixture.h"

using packtest::presetDocument;

namespace {

// The length is given because the header ends in a zero byte: built from the bare literal, the
// string would stop there and hold three bytes instead of four.
const std::string kFirstGeneration("QPK\0", 4);

// Each test gets a new table and a new folder, so keys, values and report lines of one test cannot
// show up in another. Entries made in a test body are destroyed before these members, so the table
// outlives every entry read through it.
struct EntryTest : testing::Test {
  packtest::PackFolder folder;  // error report and registry of the test's own
  AttributeTable table;

  // Joins "Folder/" and the name to make the path, so path and name differ and a mix-up would
  // show. The result is null when the text is no readable preset. Unless a test passes its own
  // exceptions, only the general type rules apply.
  std::unique_ptr<PresetEntry> read(PresetPack* pack, const std::string& name, const std::string& text,
                                    const TypeRuleExceptions& ex = noTypeRuleExceptions()) {
    return readPresetEntry(table, pack, "Folder/" + name, name, text.data(), text.size(), ex);
  }
  static std::unique_ptr<PresetPack> makePack(const std::string& header, bool factory = false, const char* id = "P") {
    // No archive lies behind this path. The tests supply the document text themselves, so the pack
    // only lends its header, flags, id and name.
    auto p = std::make_unique<PresetPack>("&x", id);
    p->setUserHeader(header.data(), static_cast<int>(header.size()));
    p->isFactoryPack = factory;
    // The name follows the id, so "Pack A" and "Pack B" sort the same way as "A" and "B". A test
    // that needs a name unlike the id has to set it afterwards.
    p->displayName = std::string("Pack ") + id;
    return p;
  }
};

// The table pairs each rewrite with near misses. "LPF 24dB" gains a space but "LPF 29dB" does not,
// "LoFi" is changed as a whole word but not inside "LoFiX", and "80's" loses its apostrophe while
// "60's" keeps it. Several rules can act on one name: "12Bit Reverb with Filter Delay1" gains a
// hyphen and loses its last digit. Widening a rule is likely to break one of the unchanged rows.
TEST(PresetEntryDisplayName, Rules) {
  const struct {
    const char* file;
    const char* shown;
  } cases[] = {
      {"12Bit Snare", "12-Bit Snare"},
      {"12Bit Reverb with Filter Delay1", "12-Bit Reverb with Filter Delay"},
      {"Vox with 12Bit Room", "Vox with 12-Bit Room"},
      {"1kHz Tone", "1 kHz Tone"},
      {"40Hz Kick", "40 Hz Kick"},
      {"LPF-HPF Tape 1kHz", "LPF-HPF Tape 1 kHz"},
      {"LPF 24dB", "LPF 24 dB"},
      {"HPF 12dB Sweep", "HPF 12 dB Sweep"},
      {"LPF 29dB", "LPF 29dB"},
      {"LoFi Drums", "Lo-Fi Drums"},
      {"Lofi Drums", "Lo-Fi Drums"},
      {"LoFi", "Lo-Fi"},
      {"LoFiX", "LoFiX"},
      {"Kick - LoFi Crunch", "Kick - Lo-Fi Crunch"},
      {"BD LoFi Sub", "BD Lo-Fi Sub"},
      {"Stereo Drum Group LoFi", "Stereo Drum Group Lo-Fi"},
      {"Stereo Synth Pad LoFi Wide", "Stereo Synth Pad Lo-Fi Wide"},
      {"Overhead LoFi", "Overhead Lo-Fi"},
      {"Strings LoFi Tremolo", "Strings Lo-Fi Tremolo"},
      {"Heavy HiFi", "Heavy Hi-Fi"},
      {"80's Pop", "80s Pop"},
      {"60's Pop", "60's Pop"},
      {"Verse: Dry", "Verse/ Dry"},
      {"a:b:c", "a/b/c"},
      {"BitCrush Beat", "Bitcrush Beat"},
      {"Delay - BitCrush Tape Delay", "Delay - Bitcrush Tape Delay"},
      {"8Bit Reverb with Filter Delay1", "8-Bit Reverb with Filter Delay"},
      {"Toms - Gate & Eq", "Toms - Gate & EQ"},
      {"Bright and Cosy", "Bright and Cozy"},
      {"-None", "-None"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(makePresetDisplayName(c.file), c.shown) << c.file;
}

// The same tag text can be stored differently depending on the pack's generation, and the
// instrument group is worked out from the result, since the documents carry no group tag here.
TEST_F(EntryTest, InstrumentsGroupsAndGenerations) {
  auto first = makePack(kFirstGeneration);
  auto second = makePack("QPK2");
  // "Hats" shows the difference: a first-generation pack stores "Hi-Hat" and lands in Drums, while
  // a "QPK2" pack keeps "Hats", which falls into Misc. "Loops" and "All" both end as "Any", each
  // tried with one generation.
  const struct {
    PresetPack* pack;
    const char* instrument;
    const char* stored;
    const char* group;
  } cases[] = {
      {first.get(), "Hats", "Hi-Hat", "Drums"},   {second.get(), "Hats", "Hats", "Misc"},
      {first.get(), "Loops", "Any", "Misc"},      {second.get(), "All", "Any", "Misc"},
      {second.get(), "Saxophone", "Saxophone", "Woodwind"}, {second.get(), "Piano Electric", "Piano Electric", "Keyboards"},
      {first.get(), "Electric Guitar", "Guitar Electric", "Guitars"},
  };
  for (const auto& c : cases) {
    auto e = read(c.pack, "X", presetDocument({{"Instrument", c.instrument}}));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getAttribute(table.instrumentKey), c.stored) << c.instrument;
    EXPECT_EQ(e->getAttribute(table.instrumentGroupKey), c.group) << c.instrument;
  }
}

TEST_F(EntryTest, TagsAreSharedAndCommaListsSplit) {
  auto p = makePack("QPK2");
  // Four cases in one document: a repeated name, an empty value, an empty name and a normal tag.
  // Only the empty name is expected in the error report, and it does not stop the rest from being
  // read.
  auto a = read(p.get(), "A", presetDocument({{"Genre", "Rock"}, {"Producer", ""}, {"", "x"}, {"Genre", "Pop"}}));
  // The list tests the splitting: blanks before a piece are dropped, two commas in a row give an
  // empty piece, and the comma at the end gives none. Four pieces come out, not five.
  auto b = read(p.get(), "B", presetDocument({{"Genre", "Pop"}, {"Mood", "Guitar Electric, Vocals,,  Bass,"}}));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->getAttribute(table.genreKey), "Pop");  // a later tag replaces
  // Compares pointers, not texts. Both presets must refer to the one stored "Pop", which is what
  // allows equal tags to be recognised by address.
  EXPECT_EQ(a->findAttribute(table.genreKey), b->findAttribute(table.genreKey));
  EXPECT_EQ(a->findAttribute(table.producerKey), nullptr);  // empty values are skipped
  EXPECT_NE(folder.errors().find("Empty tag name in preset A.\n"), std::string::npos) << folder.errors();
  // Interning a name that is already there returns the existing key, so this finds the key that
  // reading preset B created.
  AttributeKey* mood = table.internKey("Mood");
  const AttributeValue* list = b->findAttribute(mood);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> children;
  for (const AttributeValue* v : list->children) children.push_back(v->text);
  EXPECT_EQ(children, (std::vector<std::string>{"Guitar Electric", "Vocals", "", "Bass"}));
  // The pieces are values of the key; all stay sorted by natural order.
  std::vector<std::string> values;
  for (const auto& v : mood->values) values.push_back(v->text);
  // The full list text is a value next to its pieces, so five values come from one tag. The empty
  // piece sorts first, and "Guitar Electric" comes before the longer text that begins with it.
  EXPECT_EQ(values, (std::vector<std::string>{"", "Bass", "Guitar Electric", "Guitar Electric, Vocals,,  Bass,", "Vocals"}));
  std::vector<std::string> keys;
  for (const auto& k : table.keys()) keys.push_back(k->name);
  // Five of these keys belong to the table itself, whether a preset uses them or not; "Mood" is
  // the one added by the documents.
  EXPECT_EQ(keys, (std::vector<std::string>{"Genre", "Instrument", "Instrument Group", "Mood", "Producer", "Type"}));
  EXPECT_EQ(table.internValue(table.genreKey, "Rock"), table.internValue(table.genreKey, "Rock"));
}

// A preset of 100,000 tags keeps its first kMaxPresetTags and says so once; keys stay
// one per name and sorted however many there are.
TEST_F(EntryTest, HostileTagCountsAreCutAndKeysStaySortedAndShared) {
  std::vector<std::pair<std::string, std::string>> tags;
  // 7919 shares no factor with 100000, so the remainders run through every number from 0 to 99999
  // once: 0, 7919, 15838 and so on. That gives distinct names in scattered order, which a table
  // that merely appended keys would leave unsorted. The largest product, 99999 * 7919, still fits
  // a 32-bit int.
  for (int i = 0; i < 100000; ++i) tags.emplace_back("User " + std::to_string((i * 7919) % 100000), "v");
  auto p = makePack("QPK2");
  auto many = read(p.get(), "Many", presetDocument(tags));
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->attributes.size(), kMaxPresetTags);
  // "User 7919" is the second tag (i = 1), so it lies well inside the part that is kept. Had it
  // been cut, internKey would create the key here and the count of keys further down would be one
  // too high.
  EXPECT_EQ(many->getAttribute(table.internKey("User 7919")), "v");
  const std::string errors = folder.errors();
  EXPECT_NE(errors.find("Preset Many has more than 1000 tags; the rest are left out.\n"), std::string::npos) << errors;
  // Keys interned in any order come out in natural order, each once.
  std::vector<std::string> names;
  for (const auto& k : table.keys()) names.push_back(k->name);
  // is_sorted accepts equal neighbours, so it cannot reveal a key stored twice. The comparison
  // with a set below covers that.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return compareNatural(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  // The tags past the limit must not leave keys behind either: only the five keys of the table and
  // one for each kept tag may exist.
  EXPECT_EQ(names.size(), 5 + kMaxPresetTags);
  EXPECT_EQ(table.internKey("User 7919"), table.internKey("User 7919"));
}

// First-generation packs have their stored type replaced according to the type, words in the
// preset name, the factory flag and the exceptions. Later packs keep the type as written: "Drum
// Verb" with type Reverb becomes Aux in pack Old but stays Reverb in pack New.
TEST_F(EntryTest, TypeRulesOfFirstGenerationPacks) {
  auto factory = makePack(kFirstGeneration, true, "Core");
  auto old = makePack(kFirstGeneration, false, "Old");
  auto modern = makePack("QPK2", false, "New");
  TypeRuleExceptions ex;
  // The last field tells how the text is compared: true matches a beginning, so "Bus " catches
  // "Bus Glue", and false wants the whole name, so "Exact" does not catch "Exactly". Each
  // exception holds only for the pack id it names.
  ex.groupBusPresets = {{"Old", "Bus ", true}, {"Old", "Exact", false}};
  ex.sfxInstrumentPresets = {{"Old", "Exact", false}};
  ex.delayAuxPackId = "Old";
  // Factory and other packs part ways here. A reverb with no bus in its name becomes Insert in the
  // factory pack, while in pack Old the name decides between Group Bus, Aux and Insert.
  // Compressors in Old default to Group Bus, and names such as "Bass Compressor" lead elsewhere.
  const struct {
    PresetPack* pack;
    const char* name;
    const char* type;
    const char* expected;
  } cases[] = {
      {factory.get(), "Drum Bus", "Master", "Group Bus"},  {factory.get(), "Other", "Master", "Master"},
      {factory.get(), "Drum Bus2", "Reverb", "Group Bus"}, {factory.get(), "Other", "Reverb", "Insert"},
      {old.get(), "Drums Reverb Bus", "Reverb", "Group Bus"}, {old.get(), "Drum Verb", "Reverb", "Aux"},
      {old.get(), "Hall", "Reverb", "Insert"},             {old.get(), "BitTen Drums", "SFX", "Group Bus"},
      {old.get(), "Zap", "SFX", "Insert"},                 {old.get(), "Echo", "Delay", "Aux"},
      {old.get(), "Bass Compressor", "Compressor", "Insert"}, {old.get(), "Drum Bus for AUX Channel", "Compressor", "Aux"},
      {old.get(), "Squash", "Compressor", "Group Bus"},    {old.get(), "Bus Glue", "Insert", "Group Bus"},
      {old.get(), "Exact", "Insert", "Group Bus"},         {old.get(), "Exactly", "Insert", "Insert"},
      {old.get(), "Else", "Master", "Master"},             {modern.get(), "Drum Verb", "Reverb", "Reverb"},
  };
  for (const auto& c : cases) {
    auto e = read(c.pack, c.name, presetDocument({{"Type", c.type}}), ex);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getAttribute(table.typeKey), c.expected) << c.pack->id << " " << c.name << " " << c.type;
  }
  // Same generation and same exceptions as pack Old, but another id. The delay becomes Insert
  // instead of Aux, so the delay rule really depends on delayAuxPackId.
  auto otherOld = makePack(kFirstGeneration, false, "Other");
  auto delay = read(otherOld.get(), "Echo", presetDocument({{"Type", "Delay"}}), ex);
  EXPECT_EQ(delay->getAttribute(table.typeKey), "Insert");
  // Read without exceptions: the type SFX alone moves "SFX" into the instrument, replacing the
  // "All" of the document, and the group then follows the new instrument.
  auto sfx = read(old.get(), "Zap", presetDocument({{"Instrument", "All"}, {"Type", "SFX"}}));
  EXPECT_EQ(sfx->getAttribute(table.instrumentKey), "SFX");
  EXPECT_EQ(sfx->getAttribute(table.instrumentGroupKey), "Misc");
  // Here the type is Insert, so only the sfxInstrumentPresets exception can have turned the
  // instrument from Kick into SFX.
  auto exact = read(old.get(), "Exact", presetDocument({{"Instrument", "Kick"}, {"Type", "Insert"}}), ex);
  EXPECT_EQ(exact->getAttribute(table.instrumentKey), "SFX");
}

TEST_F(EntryTest, DescriptionsLabelsAndCategories) {
  auto p = makePack("QPK2");
  // One channel with three effects and two crossfaders. The middle number of each param picks the
  // effect: 0 is the EQ, which leads to "EQ Low", and 1 is the compressor, which leads to
  // "Compressor Mix".
  const std::string doc =
      "<preset format_version=\"6\"><channels><channel><slots><effect id=\"TA_HARBECK_EQ2\"/>"
      "<effect id=\"TA_HARBECK_COMPR\"/><effect id=\"TA_DBX180A\"/></slots></channel></channels>"
      "<xfader label=\"LoFi Amount\"><interpolation param=\"0;0;low_gain\" min=\"0\" max=\"1\"/></xfader>"
      "<xfader label=\"Mix\"><interpolation param=\"0;1;parallel\" min=\"0\" max=\"1\"/></xfader></preset>";
  auto e = read(p.get(), "Desc", doc);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, "Folder/Desc");
  EXPECT_EQ(e->effectDescription.value_or("?"), "EQ, Compressor, Punch Box");
  EXPECT_TRUE(e->hasShape);
  EXPECT_EQ(e->shapeDescription.value_or("?"), "EQ Low");
  // Labels go through the same kind of clean-up as preset names, so "LoFi" gains its hyphen here
  // too.
  EXPECT_EQ(e->shapeLabel.value_or("?"), "Lo-Fi Amount");
  EXPECT_TRUE(e->hasBlend);
  EXPECT_EQ(e->blendDescription.value_or("?"), "Compressor Mix");
  EXPECT_EQ(e->blendLabel.value_or("?"), "Mix");
  EXPECT_EQ(e->categories, (std::vector<int>{2, 6, 45, 46}));
  EXPECT_EQ(e->categoryGroupCount, 2);  // EQ and Compressor groups
  EXPECT_TRUE(e->hasCategoryBit(1));
  EXPECT_TRUE(e->hasCategoryBit(8));
  // Index 40 must be accepted and read as set just like index 8, which lies 32 below it. A change
  // to how the bits are stored or shifted has to keep both answers.
  EXPECT_TRUE(e->hasCategoryBit(8 + 32));
  EXPECT_FALSE(e->hasCategoryBit(0));

  // Without crossfaders the labels and descriptions have no value at all, which callers can tell
  // apart from an empty text.
  auto plain = read(p.get(), "Plain", presetDocument());
  EXPECT_FALSE(plain->hasShape);
  EXPECT_FALSE(plain->shapeLabel);
  EXPECT_FALSE(plain->shapeDescription);
  EXPECT_FALSE(plain->hasBlend);
  EXPECT_FALSE(plain->blendLabel);
  // The label needs two steps: the XML entity is decoded to "&" and then "LoFi" is rewritten.
  auto feedback = read(p.get(), "F", "<preset format_version=\"6\"><channels><channel><slots><effect id=\"TA_ECHOTAPE\"/>"
                                "</slots></channel></channels><xfader label=\"Feedback &amp; LoFi\">"
                                "<interpolation param=\"0;0;feedback\" min=\"0\" max=\"1\"/></xfader></preset>");
  EXPECT_EQ(feedback->shapeLabel.value_or("?"), "Feedback & Lo-Fi");
}

// The first text is well-formed XML and fails for its format version, the second is no XML at all.
// Both give null and the same kind of report line, with the preset's name in it.
TEST_F(EntryTest, DocumentsThatAreNoPresetsGiveNoEntry) {
  auto p = makePack("QPK2");
  EXPECT_EQ(read(p.get(), "Seven", "<preset format_version=\"7\"/>"), nullptr);
  EXPECT_EQ(read(p.get(), "Junk", "\x01\x02 junk"), nullptr);
  EXPECT_NE(folder.errors().find("Failed to open preset Seven for reading tags.\n"), std::string::npos);
  EXPECT_NE(folder.errors().find("Failed to open preset Junk for reading tags.\n"), std::string::npos);
}

TEST_F(EntryTest, SortOrders) {
  auto pa = makePack("QPK2", false, "A");
  auto pb = makePack("QPK2", false, "B");
  auto one = read(pb.get(), "Kick 10", presetDocument({{"Genre", "Rock"}}));
  // The two effects belong to different category groups, which column 3 needs: it sorts by the
  // number of groups, and this preset has to come after those with one.
  auto two = read(pa.get(), "Kick 9", presetDocument({{"Genre", "Rock"}}, "<effect id=\"TA_HARBECK_EQ2\"/><effect id=\"TA_REVHALL\"/>"));
  auto three = read(pa.get(), "-Init", presetDocument({{"Genre", "Ambient"}}));
  auto four = read(pb.get(), "Kick 9", presetDocument());
  const AttributeKey* genre = table.genreKey;
  // The column picks the main criterion: 0 the name, 1 the value of the given key, 2 the pack, 3
  // the number of category groups. Ties in columns 1 to 3 fall back to the name, and equal names
  // fall back to the pack.
  const struct {
    const PresetEntry* a;
    const PresetEntry* b;
    int column;
    bool less;
  } cases[] = {
      {three.get(), two.get(), 0, true},   // dash first
      {two.get(), one.get(), 0, true},     // 9 before 10
      {two.get(), four.get(), 0, true},    // equal names: pack A before pack B
      {three.get(), one.get(), 1, true},   // Ambient before Rock
      {two.get(), one.get(), 1, true},     // equal genre: by name
      {four.get(), three.get(), 1, true},  // no genre sorts first
      {two.get(), one.get(), 2, true},     // pack A before B
      {four.get(), one.get(), 2, true},    // same pack: by name
      {one.get(), two.get(), 3, true},     // one category group before two
      {three.get(), one.get(), 3, true},   // equal counts: by name
      {two.get(), three.get(), 3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a->lessThan(*c.b, c.column, genre, false), c.less) << c.a->displayName << " / " << c.b->displayName
                                                                   << " column " << c.column;
    // Swapping the direction flips the answer only because no pair in the table is fully equal.
    // For equal entries both directions say false.
    EXPECT_EQ(c.a->lessThan(*c.b, c.column, genre, true), !c.less);
  }
  // "Aaa" sits on "Kick 10", which by its preset name would come after "Kick 9". Winning in column
  // 0 shows that a favorite's own name goes first.
  Favorite named(one.get(), 0.5f, 0.5f, 0.5f, 0.75f, "Aaa");
  Favorite unnamed(two.get(), 0.5f, 0.5f, 0.5f, 0.75f);
  EXPECT_TRUE(named.lessThan(unnamed, 0, genre, false));
  EXPECT_TRUE(unnamed.lessThan(named, 2, genre, false));  // the presets' packs
}

// Both directions must be strict weak orders (std::sort relies on it) also where keys are
// equal: an item is never less than itself or its equal, and descending is ascending read
// backwards with ties in the same order.
TEST_F(EntryTest, SortOrdersAreStrictWeakOrdersInBothDirections) {
  auto pa = makePack("QPK2", false, "A");
  auto pb = makePack("QPK2", false, "B");
  std::vector<std::unique_ptr<PresetEntry>> owned;
  // The pack alternates with the number of entries already there, so the first, third and fifth
  // are in pack A. Entries 0 and 4 are therefore equal in name, pack and genre, and entry 1
  // differs from them in the pack alone.
  for (const char* name : {"Kick 9", "Kick 9", "Kick 10", "-Init", "Kick 9"})
    owned.push_back(read(owned.size() % 2 ? pb.get() : pa.get(), name, presetDocument({{"Genre", "Rock"}})));
  owned.push_back(read(pa.get(), "Kick 9", presetDocument({{"Genre", "Rock"}})));  // the first one's twin
  std::vector<const PresetEntry*> all;
  // Pointers are collected after the last push_back. The entries are owned through unique_ptr, so
  // growth of the vector would not have moved them anyway.
  for (const auto& e : owned) all.push_back(e.get());
  const AttributeKey* genre = table.genreKey;
  for (int column = 0; column <= 3; ++column) {
    for (bool descending : {false, true}) {
      const auto less = [&](const PresetEntry* a, const PresetEntry* b) {
        return a->lessThan(*b, column, genre, descending);
      };
      for (const PresetEntry* a : all) {
        EXPECT_FALSE(less(a, a)) << "column " << column << " descending " << descending;
        for (const PresetEntry* b : all) {
          EXPECT_FALSE(less(a, b) && less(b, a)) << a->displayName << " / " << b->displayName;
          for (const PresetEntry* c : all) {
            // If a comes before b and b before c, a must come before c. The check below asks the
            // same of ties, which a comparison can break even when the first rule holds.
            if (less(a, b) && less(b, c)) {
              EXPECT_TRUE(less(a, c));
            }
            const bool abEqual = !less(a, b) && !less(b, a), bcEqual = !less(b, c) && !less(c, b);
            if (abEqual && bcEqual) {
              EXPECT_TRUE(!less(a, c) && !less(c, a));
            }
          }
        }
      }
      // A stable sort keeps equal entries in list order in either direction.
      std::vector<const PresetEntry*> sorted = all;
      std::stable_sort(sorted.begin(), sorted.end(), less);
      for (size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_FALSE(less(sorted[i], sorted[i - 1]));
        if (!less(sorted[i - 1], sorted[i])) {
          // Looks up the entry's place in the unsorted list by address, because names cannot tell
          // the equal entries apart.
          const auto at = [&](const PresetEntry* e) { return std::find(all.begin(), all.end(), e) - all.begin(); };
          EXPECT_LT(at(sorted[i - 1]), at(sorted[i])) << "column " << column << " descending " << descending;
        }
      }
    }
  }
  // Entries 0 and 5 are twins. A descending order made by negating the ascending answer would say
  // true both ways here, which std::sort does not allow.
  EXPECT_FALSE(all[0]->lessThan(*all[5], 0, genre, true));
  EXPECT_FALSE(all[5]->lessThan(*all[0], 0, genre, true));

  Favorite first(owned[0].get(), 0.5f, 0.5f, 0.5f, 0.75f);
  // Same preset with another level: the knob settings take no part in the order, so the two
  // favorites count as equal.
  Favorite twin(owned[0].get(), 0.1f, 0.5f, 0.5f, 0.75f);
  Favorite named(owned[2].get(), 0.5f, 0.5f, 0.5f, 0.75f, "Aaa");
  for (bool descending : {false, true}) {
    EXPECT_FALSE(first.lessThan(twin, 0, genre, descending));
    EXPECT_FALSE(twin.lessThan(first, 0, genre, descending));
    EXPECT_NE(named.lessThan(first, 0, genre, descending), first.lessThan(named, 0, genre, descending));
  }
  EXPECT_TRUE(named.lessThan(first, 0, genre, false));
  EXPECT_TRUE(first.lessThan(named, 0, genre, true));
}

TEST_F(EntryTest, SearchMatchesEveryWordAnywhere) {
  auto p = makePack("QPK2", false, "Z");
  p->displayName = "Studio Pack";
  // The words come from different places: "Warm Vocal" is the name, "Soul" a tag, "Studio Pack"
  // the pack, and "simulator" and "reverb" match through the effects, as no name or tag contains
  // them.
  auto e = read(p.get(), "Warm Vocal", presetDocument({{"Genre", "Soul"}}, "<effect id=\"TA_HARBECK_TAPESIM\"/><effect id=\"TA_REVPLATE\"/>"));
  // Every word of a query has to be found, but not in the same text: "warm soul" hits through name
  // and genre, while "warm jazz" fails on its second word. An empty query has no word that could
  // fail, so it matches.
  const struct {
    const char* query;
    bool hit;
  } cases[] = {
      {"", true},          {"warm", true},        {"warm soul", true},  {"simulator", true},
      {"reverb", true},    {"studio", true},      {"warm jazz", false}, {"tape plate", true},
      {"Castrell", false},
  };
  for (const auto& c : cases) EXPECT_EQ(e->matchesSearch(MultiWordStringSearch(c.query)), c.hit) << c.query;
  // Carriage return and line feed are each replaced by a space, which is why two spaces are
  // expected.
  Favorite fav(e.get(), 0.5f, 0.5f, 0.5f, 0.75f, "My\r\nTake");
  EXPECT_EQ(fav.name.value_or("?"), "My  Take");
  // "take" is in the favorite's name and "soul" only in the preset's genre, so the search must
  // cover both.
  EXPECT_TRUE(fav.matchesSearch(MultiWordStringSearch("take soul")));
  EXPECT_FALSE(fav.matchesSearch(MultiWordStringSearch("take jazz")));
}

TEST(FavoriteRecord, ClampsKnobsAndNames) {
  PresetEntry e(nullptr, "p", "P", true);
  EXPECT_TRUE(e.isPlaceholder);
  // The knobs are given in the order level, blend, shape, input. Values outside 0 to 1 are pulled
  // to the nearer end, 1.5 to 1 and -0.2 to 0, and an empty name counts as no name, so sorting
  // uses the preset's "P".
  Favorite f(&e, 1.5f, -0.2f, 0.25f, 2.0f, "");
  EXPECT_EQ(f.level, 1.0f);
  EXPECT_EQ(f.blend, 0.0f);
  EXPECT_EQ(f.shape, 0.25f);
  EXPECT_EQ(f.input, 1.0f);
  EXPECT_FALSE(f.name);
  EXPECT_EQ(f.sortName(), "P");
  f.setName("x");
  EXPECT_EQ(f.sortName(), "x");
  // An empty text or a null pointer leaves the optional without a value, so there is one way to
  // say "nothing to show".
  e.setEffectDescription("");
  EXPECT_FALSE(e.effectDescription);
  e.setShapeLabel("L");
  EXPECT_EQ(e.shapeLabel.value_or("?"), "L");
  e.setShapeLabel(nullptr);
  EXPECT_FALSE(e.shapeLabel);
}

}  // namespace
