/*
 * Drives the preset manager through its XML documents: presets and banks are written out, read
 * back, refused, translated from another product, converted from a legacy form and merged from a
 * factory database. Each test builds its own Db fixture, edits it through the manager, and then
 * compares the manager's getters, the attribute order of the XML or rows read straight from the
 * database file. The trailing bool of the edit calls decides whether listeners are told, so it is
 * false except where a test records notifications. Indices are zero-based, and -1 as an insert
 * position appends.
 */
#include <gtest/gtest.h>

#include "framework/plugin/presets/tests/preset_test_support.h"
#include "text/base64.h"

namespace {

using presettest::blob;
using presettest::Db;
using presettest::query;
using presettest::RecordingListener;
using Rows = std::vector<std::string>;

// Keeps the order in which the element stores its attributes, so comparing the joined result
// checks their order as well as their presence.
juce::StringArray attributeNames(const juce::XmlElement& e) {
  juce::StringArray names;
  for (int i = 0; i < e.getNumAttributes(); ++i) names.add(e.getAttributeName(i));
  return names;
}

// Returns null for text that is not well-formed XML. The callers dereference the result unchecked,
// so the literals given to it must parse.
std::unique_ptr<juce::XmlElement> parse(const char* text) { return juce::parseXML(juce::String(text)); }

TEST(PresetDocuments, presetRoundTripsInAttributeOrder) {
  Db db;
  ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "", false));
  ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, false));
  EXPECT_EQ(db.manager.createPresetXml(0, 0), nullptr) << "empty slot";
  // The explicit length of 9 is needed because the data starts with a zero byte; built from the
  // bare literal, the string would be empty. The 0xff byte also shows that content is carried as
  // raw bytes, not as text.
  const juce::MemoryBlock content = blob(std::string("\0\x01\xff state", 9));
  // Content has to go in first, since an empty slot refuses both a name and a flag.
  ASSERT_TRUE(db.manager.setPresetContent(0, 0, content, false));
  ASSERT_TRUE(db.manager.renamePreset(0, 0, "Lead's", false));
  ASSERT_TRUE(db.manager.setPresetFlag(0, 0, 5, false));
  auto xml = db.manager.createPresetXml(0, 0);
  ASSERT_NE(xml, nullptr);
  EXPECT_EQ(xml->getTagName(), "preset");
  EXPECT_EQ(attributeNames(*xml).joinIntoString(","),
            "manager_format_version,name,flag,product_name,content");
  EXPECT_EQ(xml->getStringAttribute("manager_format_version"), "1");
  EXPECT_EQ(xml->getStringAttribute("product_name"), "Zentorum");
  // The outputs start out different from the stored values, so the checks below pass only if the
  // parser really fills them.
  juce::String name;
  int flag = 0;
  juce::MemoryBlock read;
  ASSERT_TRUE(db.manager.parsePresetXml(*xml, {}, name, flag, read));
  EXPECT_EQ(name, "Lead's");
  EXPECT_EQ(flag, 5);
  EXPECT_EQ(read, content);
  // Replacing a slot from the document; inserting one as a new slot.
  ASSERT_TRUE(db.manager.putPreset(true, 0, 0, *xml, {}, false));
  // With true as its first argument, putPreset inserts: the document takes slot 0 and the preset
  // that was there moves to slot 1, which raises the count from 1 to 2.
  EXPECT_EQ(db.manager.getNumPresets(0), 2);
  // Bank 1 does not exist, so the call has to report failure rather than touch bank 0.
  ASSERT_TRUE(db.manager.clearPreset(1, 0, false) == false);
  ASSERT_TRUE(db.manager.clearPreset(0, 1, false));
  // With false the document replaces the addressed slot in place. Slot 1 was emptied just before,
  // so the name and flag read below can only come from the document.
  ASSERT_TRUE(db.manager.putPreset(false, 0, 1, *xml, {}, false));
  EXPECT_EQ(db.manager.getPresetName(0, 1), "Lead's");
  EXPECT_EQ(db.manager.getPresetFlag(0, 1), 5);
}

TEST(PresetDocuments, refusesDocumentsItCannotRead) {
  Db db;
  // Each entry breaks one condition: an unsupported format version, another product with no
  // translator registered, a missing flag attribute, and a bank tag where a preset is expected.
  const char* refused[] = {
      R"(<preset manager_format_version="2" name="x" flag="0" product_name="Zentorum" content=""/>)",
      R"(<preset manager_format_version="1" name="x" flag="0" product_name="Other" content=""/>)",
      R"(<preset manager_format_version="1" name="x" product_name="Zentorum" content=""/>)",
      R"(<bank manager_format_version="1" name="x" flag="0" product_name="Zentorum" content=""/>)",
  };
  for (const char* text : refused) {
    auto xml = parse(text);
    juce::String name;
    int flag = 0;
    juce::MemoryBlock content;
    EXPECT_FALSE(db.manager.parsePresetXml(*xml, {}, name, flag, content)) << text;
  }
  // A flag that is present but not numeric is accepted and read as 0, unlike a missing one. The
  // variable starts at 7 so that the 0 must come from the parser. The content AAE= decodes to the
  // two bytes 00 01.
  auto ok = parse(R"(<preset manager_format_version="1" name="x" flag="abc" product_name="Zentorum" content="AAE="/>)");
  juce::String name;
  int flag = 7, version = 0;
  juce::MemoryBlock content;
  ASSERT_TRUE(db.manager.parsePresetXml(*ok, {}, name, flag, content));
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(content.getSize(), 2u);
  // Both created_with and allow_condition are left out. The version then falls back to 5122, the
  // code that newly created banks also get, and the condition is reset to empty instead of keeping
  // the caller's old value.
  auto bank = parse(R"(<bank manager_format_version="1" name="B" product_name="Zentorum"/>)");
  juce::String condition = "old";
  ASSERT_TRUE(db.manager.parseBankXml(*bank, {}, name, version, condition));
  EXPECT_EQ(version, 5122);
  EXPECT_EQ(condition, "");
  auto foreign = parse(R"(<bank manager_format_version="1" name="B" product_name="Other"/>)");
  EXPECT_FALSE(db.manager.parseBankXml(*foreign, {}, name, version, condition));
  // A bank of another product is refused as a whole, before any row is stored, which the bank
  // count of 0 confirms.
  EXPECT_FALSE(db.manager.insertBank(-1, *foreign, {}, false));
  EXPECT_EQ(db.manager.getNumBanks(), 0);
}

TEST(PresetDocuments, bankRoundTripsAndFillsGapsInFreeMode) {
  Db db;
  ASSERT_TRUE(db.manager.insertNewBank(-1, "Source", "cond", false));
  // Makes slots 0 to 3, of which only 0 and 3 receive content below, leaving a gap of two empty
  // slots.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, false));
  ASSERT_TRUE(db.manager.setPresetContent(0, 0, blob("zero"), false));
  ASSERT_TRUE(db.manager.setPresetContent(0, 3, blob("three"), false));
  ASSERT_TRUE(db.manager.renamePreset(0, 3, "Three", false));
  auto xml = db.manager.createBankXml(0);
  ASSERT_NE(xml, nullptr);
  EXPECT_EQ(attributeNames(*xml).joinIntoString(","),
            "manager_format_version,name,product_name,created_with,allow_condition");
  // Empty slots are not written: four slots with two filled give two child elements. The index
  // attribute is therefore the only record of where a preset belongs, and the second child carries
  // 3.
  ASSERT_EQ(xml->getNumChildElements(), 2);
  EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("index"), "3");
  EXPECT_EQ(attributeNames(*xml->getChildElement(1)).joinIntoString(","),
            "manager_format_version,name,flag,product_name,content,index");

  RecordingListener listener;
  db.manager.addListener(&listener);
  // Inserting at 0 puts the copy in front of its source, so the checks on bank 0 below look at the
  // newly read bank.
  ASSERT_TRUE(db.manager.insertBank(0, *xml, {}, true));
  db.manager.removeListener(&listener);
  // One notification covers the whole bank; its slots are not announced one by one.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"bankInserted 0"}));
  EXPECT_EQ(db.manager.getBankName(0), "Source");
  EXPECT_EQ(db.manager.getBankAllowCondition(0), "cond");
  // The highest index in the document is 3, so the bank gets 3 + 1 = 4 slots, and indices 1 and 2,
  // which the document does not mention, come back as empty slots.
  ASSERT_EQ(db.manager.getNumPresets(0), 4);
  EXPECT_FALSE(db.manager.isPresetEmpty(0, 0));
  EXPECT_TRUE(db.manager.isPresetEmpty(0, 1));
  EXPECT_TRUE(db.manager.isPresetEmpty(0, 2));
  EXPECT_EQ(db.manager.getPresetName(0, 3), "Three");
  juce::MemoryBlock content;
  ASSERT_TRUE(db.manager.getPresetContent(0, 3, content));
  EXPECT_EQ(content, blob("three"));
}

TEST(PresetDocuments, badChildrenAreSkippedAndReportedButTheBankStays) {
  // Two children are acceptable without a slot limit: "a" at index 1 and "eight" at index 8. The
  // others repeat an index, lack one, give a negative or huge one, have an unsupported version or
  // use another tag.
  const char* bankText =
      R"(<bank manager_format_version="1" name="B" product_name="Zentorum">
           <preset manager_format_version="1" name="a" flag="0" product_name="Zentorum" content="YQ==" index="1"/>
           <preset manager_format_version="1" name="dup" flag="0" product_name="Zentorum" content="YQ==" index="1"/>
           <preset manager_format_version="1" name="none" flag="0" product_name="Zentorum" content="YQ=="/>
           <preset manager_format_version="1" name="neg" flag="0" product_name="Zentorum" content="YQ==" index="-1"/>
           <preset manager_format_version="1" name="huge" flag="0" product_name="Zentorum" content="YQ==" index="99999999"/>
           <preset manager_format_version="9" name="new" flag="0" product_name="Zentorum" content="YQ==" index="2"/>
           <preset manager_format_version="1" name="eight" flag="0" product_name="Zentorum" content="YQ==" index="8"/>
           <other/>
         </bank>)";
  {
    Db db;
    auto xml = parse(bankText);
    // False here means that at least one child was skipped, not that nothing was stored; callers
    // have to look at the bank count to tell these apart.
    EXPECT_FALSE(db.manager.insertBank(-1, *xml, {}, false));
    ASSERT_EQ(db.manager.getNumBanks(), 1);
    ASSERT_EQ(db.manager.getNumPresets(0), 9) << "slots 0 .. highest accepted index";
    // The first child to claim an index keeps it, so "dup" does not overwrite "a".
    EXPECT_EQ(db.manager.getPresetName(0, 1), "a");
    EXPECT_EQ(db.manager.getPresetName(0, 8), "eight");
    EXPECT_TRUE(db.manager.isPresetEmpty(0, 2));
  }
  {
    // With 8 fixed slots the valid indices are 0 to 7, so "eight" is now refused too and a single
    // content row remains.
    Db db(8);
    auto xml = parse(bankText);
    EXPECT_FALSE(db.manager.insertBank(-1, *xml, {}, false));
    ASSERT_EQ(db.manager.getNumPresets(0), 8);
    EXPECT_EQ(db.manager.getPresetName(0, 1), "a");
    EXPECT_EQ(query(db.file, "SELECT COUNT(1) FROM presetcontents"), Rows{"1"});
    auto preset = parse(R"(<preset manager_format_version="1" name="p" flag="0" product_name="Zentorum" content="YQ=="/>)");
    // Inserting would give the bank a ninth slot, which fixed mode does not permit. Replacing slot
    // 0 keeps the count, so it is accepted.
    EXPECT_FALSE(db.manager.putPreset(true, 0, 0, *preset, {}, false)) << "fixed slots";
    EXPECT_TRUE(db.manager.putPreset(false, 0, 0, *preset, {}, false));
  }
}

// Reverses the bytes so that translated content can be told apart from the original. When fail is
// set it returns null, which the manager takes as a refusal.
struct Reverser : rk::PresetManager::ContentTranslator {
  bool fail = false;
  std::unique_ptr<juce::MemoryBlock> translate(const juce::MemoryBlock& in) override {
    if (fail) return nullptr;
    std::string s((const char*)in.getData(), in.getSize());
    return std::make_unique<juce::MemoryBlock>(blob(std::string(s.rbegin(), s.rend())));
  }
};

TEST(PresetDocuments, foreignContentIsTranslatedOrRefused) {
  Db db;
  const juce::String text = R"(<bank manager_format_version="1" name="F" product_name="Other">
      <preset manager_format_version="1" name="p" flag="1" product_name="Other" content=")" +
                            rk::Base64::encode(blob("abc")) + R"(" index="0"/></bank>)";
  auto xml = juce::parseXML(text);
  // No translator is registered for "Other" yet, so the bank is refused.
  EXPECT_FALSE(db.manager.insertBank(-1, *xml, {}, false));
  auto translator = std::make_unique<Reverser>();
  // The raw pointer is taken before ownership moves to the manager, so that the test can still
  // switch the fail flag. It stays usable only while the manager keeps the translator.
  Reverser* reverser = translator.get();
  db.manager.addContentTranslator("Other", std::move(translator));
  reverser->fail = true;
  EXPECT_FALSE(db.manager.insertBank(-1, *juce::parseXML(text), {}, false));
  EXPECT_EQ(db.manager.getNumBanks(), 0);
  reverser->fail = false;
  // The same document is accepted once the translator succeeds, and the stored bytes are the
  // translated "cba", not the "abc" it contains.
  ASSERT_TRUE(db.manager.insertBank(-1, *xml, {}, false));
  juce::MemoryBlock content;
  ASSERT_TRUE(db.manager.getPresetContent(0, 0, content));
  EXPECT_EQ(content, blob("cba"));
}

// Turns an "old" element into a current preset document that parsePresetXml can then read as
// usual. Any other tag gives null, which makes the parse fail. Bank conversion is switched off.
struct LegacyConverter : rk::PresetManager::DocumentConverter {
  std::unique_ptr<juce::XmlElement> convertPreset(const juce::XmlElement& legacy, const juce::String& source,
                                                  bool) override {
    if (!legacy.hasTagName("old")) return nullptr;
    auto e = std::make_unique<juce::XmlElement>("preset");
    e->setAttribute("manager_format_version", 1);
    // The legacy element has no name of its own, so the source text passed to the parser becomes
    // the preset name.
    e->setAttribute("name", source);
    e->setAttribute("flag", 0);
    e->setAttribute("product_name", "Zentorum");
    // The data is already base64, the encoding the content attribute uses, so it is passed on
    // without decoding.
    e->setAttribute("content", legacy.getStringAttribute("data"));
    return e;
  }
  juce::String getPresetFileWildcard() override { return "*.old"; }
  std::unique_ptr<juce::XmlElement> convertBank(const juce::XmlElement&, const juce::String&) override {
    return nullptr;
  }
  juce::String getBankFileWildcard() override { return {}; }
  bool canConvertPresets() override { return true; }
  bool canConvertBanks() override { return false; }
};

TEST(PresetDocuments, legacyDocumentsGoThroughTheConverter) {
  Db db;
  db.manager.setDocumentConverter(std::make_unique<LegacyConverter>());
  // The data eHk= is base64 for the two bytes "xy".
  auto legacy = parse(R"(<old data="eHk="/>)");
  juce::String name;
  int flag = 0;
  juce::MemoryBlock content;
  ASSERT_TRUE(db.manager.parsePresetXml(*legacy, "File Name", name, flag, content));
  EXPECT_EQ(name, "File Name");
  EXPECT_EQ(content, blob("xy"));
  EXPECT_EQ(legacy->getTagName(), "preset") << "the element is rewritten";
  auto unknown = parse(R"(<junk/>)");
  EXPECT_FALSE(db.manager.parsePresetXml(*unknown, "n", name, flag, content));
}

TEST(PresetDocuments, factoryMergeCopiesNewerBanksOnceAndCountsOnlyInserted) {
  Db factoryDb;
  for (const char* name : {"F1", "F2", "F3"}) ASSERT_TRUE(factoryDb.manager.insertNewBank(-1, name, "", false));
  ASSERT_TRUE(factoryDb.manager.insertEmptyPreset(0, -1, false));
  ASSERT_TRUE(factoryDb.manager.setPresetContent(0, 0, blob("f"), false));
  // Closed before the SQL below changes the version codes, so that the separate factory manager
  // loads the altered values when it opens the file.
  factoryDb.manager.close(false);
  // F3 comes from a later version; an old factory bank at code 0 is never copied.
  ASSERT_TRUE(presettest::runSql(factoryDb.file,
                                 "UPDATE banks SET created_with_version_code = 5200 WHERE name = 'F3';"
                                 "UPDATE banks SET created_with_version_code = 0 WHERE name = 'F2'"));
  rk::PresetManager factory("Zentorum", 0, factoryDb.file);
  // Opened without write access, which is enough for a merge source and is what the last check of
  // this test relies on.
  ASSERT_TRUE(factory.open(false, false));

  Db user;
  ASSERT_TRUE(user.manager.insertNewBank(-1, "Mine", "", false));
  // A version code of 0 is rejected with -1, which is distinct from a merge that copies 0 banks.
  EXPECT_EQ(user.manager.addNewFactoryBanks(factory, 0, false), -1);
  // The user database starts at version 0, so banks with a code above 0 are copied: F1 at 5122 and
  // F3 at 5200, but not F2 at 0. F3 qualifies although its code exceeds the 5122 passed in.
  EXPECT_EQ(user.manager.addNewFactoryBanks(factory, 5122, false), 2);
  EXPECT_EQ(user.bankNames(), (std::vector<std::string>{"Mine", "F1", "F3"}));
  // Copied banks are appended and keep the version code they had in the factory file.
  EXPECT_EQ(user.manager.getBankVersionCode(2), 5200);
  EXPECT_FALSE(user.manager.isPresetEmpty(1, 0));
  // A merge records the code it was given in the file's user_version, which is the threshold for
  // the next merge.
  EXPECT_EQ(user.manager.getUserVersion(), 5122);
  EXPECT_EQ(query(user.file, "PRAGMA user_version"), Rows{"5122"});
  EXPECT_EQ(user.manager.addNewFactoryBanks(factory, 5122, false), 0) << "second merge adds nothing";
  // A newer code copies only what is newer than the last merge.
  EXPECT_EQ(user.manager.addNewFactoryBanks(factory, 5300, false), 1);
  EXPECT_EQ(user.manager.getNumBanks(), 4);

  // Banks the user database refuses whole are not counted.
  Db otherProduct(0, "Other");
  EXPECT_EQ(otherProduct.manager.addNewFactoryBanks(factory, 5122, false), 0);
  EXPECT_EQ(otherProduct.manager.getNumBanks(), 0);
  // The version advances even when no bank was accepted, so the refused banks are not tried again
  // for the same code.
  EXPECT_EQ(otherProduct.manager.getUserVersion(), 5122);
  // A read-only user database cannot merge.
  EXPECT_EQ(factory.addNewFactoryBanks(factory, 9999, false), -1);
}

}  // namespace
