/*
 * Writes pack archives into a folder of the test's own, runs discovery on it, and checks which
 * packs and presets end up in the library and what the error report says. Discovery opens each
 * file, rejects or accepts it, scans the accepted packs and reads every document into an entry; a
 * library does this only once. The tests cover rejected and duplicate packs, packs that contain
 * sub-packs, scan order and buffer size, damaged entries, pictures, lookups and loading a preset
 * again. Archive contents are described by PackContent or by a list of sub-packs and changed field
 * by field, so each case differs from a valid pack in few places. Many expected orders rely on
 * file names such as "a.hrfs" and "b.hrfs" being taken in alphabetical order.
 */
#include "shell/preset_pack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/support/locks.h"
#include "shell/support/registry.h"
#include "shell/support/version.h"
#include "shell/tests/pack_fixture.h"
#include "tests/support/png_bytes.h"
#include "tests/support/special_files.h"

using namespace packtest;
using testsupport::tinyPng;

namespace {

// Keeps the library's order, so comparing with a literal list checks both which packs were
// accepted and in what order.
std::vector<std::string> packIds(const PresetPackLibrary& lib) {
  std::vector<std::string> ids;
  for (const PresetPack* p : lib.packs) ids.push_back(p->id);
  return ids;
}

// Paths are relative to the pack or sub-pack, so entries of different packs can give equal texts
// here.
std::vector<std::string> entryPaths(const PresetPackLibrary& lib) {
  std::vector<std::string> paths;
  for (const auto& e : lib.presetEntries) paths.push_back(e->path);
  return paths;
}

TEST(PresetPackDiscovery, EmptyFolderGivesTheReportLine) {
  PackFolder f;
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  // Discovery counts as done even when it found nothing. noPackOpened is the separate flag that
  // says nothing usable was there.
  EXPECT_TRUE(lib.packsDiscovered);
  EXPECT_TRUE(lib.noPackOpened);
  EXPECT_TRUE(lib.packs.empty());
  EXPECT_NE(f.errors().find("No preset packs loaded from " + f.folder() + "!\n"), std::string::npos) << f.errors();
}

TEST(PresetPackDiscovery, RunsOncePerLibraryAndReadsEachDocumentOnce) {
  PackFolder f;
  PackContent c;
  c.presets = {ArchiveNode::file("A", presetDocument()), ArchiveNode::dir("Sub", {ArchiveNode::file("B", presetDocument())})};
  f.write("pack.hrfs", packSpec(c));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  ASSERT_EQ(lib.presetEntries.size(), 2u);
  EXPECT_EQ(lib.documentsRead, 2);
  EXPECT_FALSE(lib.noPackOpened);
  // The new pack has an id of its own, so its absence later can only come from the second call
  // doing nothing, not from the rule about equal ids.
  f.write("later.hrfs", [] {
    PackContent d;
    d.id = "NEW";
    return packSpec(d);
  }());
  loadPresetPacks(lib);  // already discovered: nothing changes
  EXPECT_EQ(lib.packs.size(), 1u);
  EXPECT_EQ(lib.documentsRead, 2);
  EXPECT_TRUE(lib.packs[0]->presetsScanned);
}

// Both packs keep the default id and differ in name and generation. The older one wins only
// because "a.hrfs" is listed first; neither generation nor version is weighed.
TEST(PresetPackDiscovery, FirstListedOfEqualIdsWins) {
  PackFolder f;
  PackContent first;
  first.header = std::string("QPK\0", 4);
  first.name = "Old Generation";
  // A missing required version is error 11 for a later pack. Here it must go unnoticed, because
  // the first generation has no such entry to read.
  first.required.reset();
  PackContent second;
  second.name = "New Generation";
  f.write("a.hrfs", packSpec(first));
  f.write("b.hrfs", packSpec(second));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  ASSERT_EQ(lib.packs.size(), 1u);
  EXPECT_EQ(lib.packs[0]->displayName, "Old Generation");
  EXPECT_TRUE(lib.packs[0]->isFirstGeneration());
  EXPECT_EQ(lib.packs[0]->requiredVersion, 0u);  // not read for the first generation
  EXPECT_EQ(lib.packFiles.size(), 1u);
  EXPECT_EQ(lib.presetEntries.size(), 1u);
}

// In these cases 2.1.4 is accepted and 2.1.5 is refused. A refused pack gives a notice unless its
// id is already in the stored list, and the factory pack gives one regardless.
TEST(PresetPackDiscovery, PacksNeedingANewerPluginGiveNoticesOnce) {
  const struct {
    const char* required;
    const char* knownIds;  // registry value before discovery, or null
    bool factory;
    bool used;
    bool notice;
  } cases[] = {
      {"2.1.5", nullptr, false, false, true},
      {"2.1.5", "OTHER;TST", false, false, false},
      {"2.1.5", "TST", true, false, true},  // the factory pack is always reported
      {"2.1.4", nullptr, false, true, false},
      {"3.0.0", nullptr, false, false, true},
  };
  for (const auto& c : cases) {
    PackFolder f;
    if (c.knownIds) {
      // Puts the ids in place before discovery, as an earlier run would have left them.
      // "OTHER;TST" contains the pack's id, so that case stays quiet.
      ASSERT_TRUE(writeRegistryString(4, "IncompatiblePacks", c.knownIds));
    }
    PackContent p;
    p.required = c.required;
    p.factory = c.factory;
    f.write("p.hrfs", packSpec(p));
    PresetPackLibrary lib;
    loadPresetPacks(lib);
    EXPECT_EQ(lib.packs.size(), c.used ? 1u : 0u) << c.required;
    // A pack that is merely too new still counts as opened, unlike the broken packs further down,
    // which leave this flag true.
    EXPECT_FALSE(lib.noPackOpened);
    ASSERT_EQ(lib.incompatiblePackNotices.size(), c.notice ? 1u : 0u) << c.required;
    EXPECT_EQ(lib.hasNewIncompatiblePacks, c.notice);
    if (c.notice) {
      EXPECT_EQ(lib.incompatiblePackNotices[0].id, "TST");
      EXPECT_EQ(lib.incompatiblePackNotices[0].displayName, "Test Pack");
      EXPECT_EQ(lib.incompatiblePackNotices[0].requiredVersion, c.required);
    }
    EXPECT_EQ(f.errors().find("Preset pack error"), std::string::npos);  // nothing logged
  }
}

TEST(PresetPackDiscovery, UsablePackLeavesTheIncompatibleList) {
  PackFolder f;
  // The list holds an empty piece and the id of a pack that is now usable. Both must go, in memory
  // and in the stored text, while the order of the others stays.
  ASSERT_TRUE(writeRegistryString(4, "IncompatiblePacks", "A;;TST;B"));
  f.write("p.hrfs", packSpec(PackContent{}));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  EXPECT_EQ(lib.incompatiblePackIds, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(readRegistryString(2, "IncompatiblePacks").value_or("?"), "A;B");
}

TEST(PresetPackDiscovery, TestPackAndIdTexts) {
  PackFolder f;
  PackContent t;
  // The fourth number marks a test pack. It changes the id text to "QPK-Test" and is left out of
  // the version, which is built from the first three.
  t.version = "1.0.0.7";
  f.write("t.hrfs", packSpec(t));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  ASSERT_EQ(lib.packs.size(), 1u);
  EXPECT_TRUE(lib.packs[0]->isTestPack);
  EXPECT_EQ(lib.packs[0]->getIdString(), "QPK-Test");
  EXPECT_EQ(lib.packs[0]->version, packVersion(1, 0, 0));
  PresetPack plain("&x", "ABC");
  EXPECT_EQ(plain.getIdString(), "QPK-ABC");
  // A pack that was never opened already has a version other than zero.
  EXPECT_EQ(plain.version, 0x10000u);
}

// Five files, three kept. "1-single" brings A, "2-multi" adds B, "3-single" repeats B and is
// dropped, "4-gap" adds C, and "5-known" holds only ids seen before and is dropped as a whole.
TEST(PresetPackDiscovery, MultiPackSubPacks) {
  PackFolder f;
  PackContent known;
  known.id = "A";
  f.write("1-single.hrfs", packSpec(known));
  f.write("2-multi.hrfs", multiSpec({subPack("1", "A"), subPack("2", "B")}));
  PackContent b;
  b.id = "B";
  f.write("3-single.hrfs", packSpec(b));
  // Sub-pack folders are numbered from 1 and read until a number is missing. With no folder "2",
  // the search ends after C and D never appears.
  f.write("4-gap.hrfs", multiSpec({subPack("1", "C"), subPack("3", "D")}));
  f.write("5-known.hrfs", multiSpec({subPack("1", "A"), subPack("2", "C")}));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  EXPECT_EQ(packIds(lib), (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(lib.packFiles.size(), 3u);
  const PresetPack& multi = *lib.packFiles[1];
  EXPECT_TRUE(multi.isMultiPack());
  // The text names each sub-pack of the file, also A, whose presets come from the first file and
  // are not listed a second time.
  EXPECT_EQ(multi.getIdString(), "MQPK-A-B");
  EXPECT_EQ(lib.packs[1]->parentPack, &multi);
  // For a sub-pack, path is the folder inside the archive; the file itself is reached through
  // parentPack.
  EXPECT_EQ(lib.packs[1]->path, "2");
  EXPECT_EQ(lib.packs[1]->requiredVersion, packVersion(2, 1, 4));
  EXPECT_EQ(lib.packFiles[2]->id, "C");  // folder "3" is never reached
  EXPECT_EQ(lib.packFiles[2]->subPacks->size(), 1u);
  // Each browsable sub-pack's presets come from its own folder.
  EXPECT_EQ(entryPaths(lib), (std::vector<std::string>{"Kick", "B Preset", "C Preset"}));
}

// Each error code from a pack that breaks one rule, with its report line.
TEST(PresetPackDiscovery, ErrorCodesAndTheirReportLines) {
  // Starts from a valid pack and applies one change, so the code that is reported can be traced to
  // that change.
  auto with = [](auto change) {
    PackContent c;
    change(c);
    return packSpec(c);
  };
  // Builds a pack whose named entry holds three bytes but claims nine. Reading it runs past the
  // end of the file, which gives a different code from a missing or overlong entry.
  auto shortEntry = [](const char* name) {
    return [name](PackContent& c) {
      // The entry's data lie at the very end and claim more than the file holds.
      c.presets.clear();
      ArchiveNode n = ArchiveNode::file(name, "abc");
      n.rawSize = 9;
      c.extra.push_back(n);
      // The regular entry of the same name is removed, so that the damaged one is the only one to
      // be found.
      if (std::string(name) == "name") c.name.reset();
      if (std::string(name) == "i") c.id.reset();
      if (std::string(name) == "req") c.required.reset();
    };
  };
  const std::string longText(100, 'x');
  // Name, id and required version each have codes for a missing, an unfitting and an unreadable
  // entry, while an id of blanks has its own. Codes 14 and 15 concern the set of sub-packs: none
  // found, or a wrong mix with factory content. The last row shows that a fault in the second
  // sub-pack rejects the whole file, though the first is sound.
  const struct {
    int code;
    ArchiveSpec spec;
  } cases[] = {
      {2, with([](PackContent& c) { c.name.reset(); })},
      {3, with([&](PackContent& c) { c.name = longText; })},
      {3, with([](PackContent& c) { c.name = ""; })},
      {4, with(shortEntry("name"))},
      {7, with([](PackContent& c) { c.id.reset(); })},
      {8, with([&](PackContent& c) { c.id = longText; })},
      {9, with(shortEntry("i"))},
      {10, with([](PackContent& c) { c.id = " \t\r\n"; })},
      {11, with([](PackContent& c) { c.required.reset(); })},
      {12, with([](PackContent& c) { c.required = ""; })},
      {13, with(shortEntry("req"))},
      {14, multiSpec({})},
      {14, multiSpec({ArchiveNode::file("1", "not a folder")})},
      {15, multiSpec({subPack("1", "Core", {}, true)})},             // factory multi pack with one sub-pack
      {15, multiSpec({subPack("1", "Fact5", {}, true)})},            // factory first sub-pack needs 4 characters
      {15, multiSpec({subPack("1", "Core", {}, true), subPack("2", "Plain")})},  // then only factory content
      {15, multiSpec({subPack("1", "Plain"), subPack("2", "Extra", {}, true)})},
      {7, multiSpec({subPack("1", "A"), [] {
             ArchiveNode s = subPack("2", "B");
             s.children.erase(s.children.begin() + 1);  // no "i" in the second sub-pack
             return s;
           }()})},
  };
  for (const auto& c : cases) {
    PackFolder f;
    const std::string path = f.write("bad.hrfs", c.spec);
    PresetPackLibrary lib;
    loadPresetPacks(lib);
    EXPECT_TRUE(lib.packs.empty()) << c.code;
    EXPECT_TRUE(lib.packFiles.empty()) << c.code;
    EXPECT_TRUE(lib.noPackOpened) << c.code;
    // The path in the report carries the same leading "&" as the pack's own path.
    const std::string line = "Preset pack error " + std::to_string(c.code) + ": &" + path + "\n";
    EXPECT_NE(f.errors().find(line), std::string::npos) << "expected " << line << "got " << f.errors();
  }
  // An archive that does not open, and a pack without a path.
  PackFolder f;
  // Opened directly and not through discovery, because discovery only meets files that exist.
  PresetPack missing("&" + f.folder() + "none.hrfs");
  EXPECT_FALSE(missing.open());
  EXPECT_NE(f.errors().find("Preset pack error 1: &" + f.folder() + "none.hrfs\n"), std::string::npos);
  PresetPack empty;
  EXPECT_FALSE(empty.open());
}

TEST(PresetPackDiscovery, FactoryContent) {
  PackFolder f;
  // Two sub-packs are needed, since a factory multi-pack with a single one is error 15. A factory
  // pack in a plain file, such as "Solo", has no such limit.
  f.write("core.hrfs", multiSpec({subPack("1", "Core", {}, true), subPack("2", "Core2", {}, true)}));
  PackContent single;
  single.id = "Solo";
  single.factory = true;
  f.write("solo.hrfs", packSpec(single));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  ASSERT_EQ(packIds(lib), (std::vector<std::string>{"Core", "Core2", "Solo"}));
  const PresetPack& multi = *lib.packFiles[0];
  EXPECT_TRUE(multi.isFactoryPack);
  // The id of the multi-pack is made by joining the ids of its sub-packs with a hyphen.
  EXPECT_EQ(multi.id, "Core-Core2");
  EXPECT_TRUE(lib.packs[0]->isFirstGeneration());  // the first factory sub-pack counts as first generation
  EXPECT_EQ(lib.packs[0]->userHeaderLength, 4);
  EXPECT_FALSE(lib.packs[1]->isFirstGeneration());
  EXPECT_TRUE(lib.packs[2]->isFactoryPack);
}

// Whatever is not recognised as a pack is no error: the folder may hold other files, and reporting
// them would fill the log. Each item here drops out for a reason of its own, from a foreign header
// to a hidden name or a folder with the right ending.
TEST(PresetPackDiscovery, FilesThatAreNoPacksPassSilently) {
  PackFolder f;
  f.writeRaw("notes.txt", "hello");
  f.writeRaw("tiny", "hr");
  ArchiveSpec shortHeader = packSpec(PackContent{});
  shortHeader.userHeader = "QPK";  // three bytes cannot name a kind
  f.write("short.hrfs", shortHeader);
  // The header holds two bytes but states four. Reading by the stated length would take in bytes
  // of the directory that follows.
  ArchiveSpec lying = packSpec(PackContent{});
  lying.userHeader = "QP";
  lying.statedHeaderLength = 4;  // claims bytes that belong to the directory
  f.write("lying.hrfs", lying);
  ArchiveSpec other = packSpec(PackContent{});
  other.userHeader = "ABCD";
  f.write("other.hrfs", other);
  f.write(".hidden.hrfs", packSpec(PackContent{}));
  ::mkdir((f.folder() + "folder.hrfs").c_str(), 0755);
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  EXPECT_TRUE(lib.packs.empty());
  EXPECT_TRUE(lib.noPackOpened);
  EXPECT_EQ(f.errors().find("Preset pack error"), std::string::npos) << f.errors();
}

TEST(PresetPackScan, DepthFirstFilesBeforeFoldersLastListedFirst) {
  PackFolder f;
  PackContent c;
  // Files and folders are mixed on purpose. Within one folder the files come first, then the
  // subfolders, both starting from the last listed: B, A, then Y before X, and X's own file before
  // the one in Deep. The name with a leading dot is left out.
  c.presets = {ArchiveNode::file("A", presetDocument()),
               ArchiveNode::dir("X", {ArchiveNode::file("X1", presetDocument()),
                                      ArchiveNode::dir("Deep", {ArchiveNode::file("D", presetDocument())})}),
               ArchiveNode::file(".skip", presetDocument()), ArchiveNode::dir("Y", {ArchiveNode::file("Y1", presetDocument())}),
               ArchiveNode::file("B", presetDocument())};
  const std::string path = f.write("p.hrfs", packSpec(c));
  // The scan works on a pack that has just a path and an id; open() is not called first.
  PresetPack pack("&" + path, "TST");
  pack.beginPresetScan();
  std::vector<std::string> seen;
  std::string p, name;
  const char* text = nullptr;
  size_t size = 0;
  while (pack.nextPreset(p, name, text, size)) {
    seen.push_back(p + "|" + name);
    // A zero byte follows the text just past its size, so the buffer must have room for one byte
    // more than the document.
    EXPECT_EQ(text[size], 0);
  }
  pack.endPresetScan();
  EXPECT_EQ(seen, (std::vector<std::string>{"B|B", "A|A", "Y/Y1|Y1", "X/X1|X1", "X/Deep/D|D"}));
  EXPECT_TRUE(pack.presetsScanned);
}

// The buffer starts at 20480 bytes and grows only when a document needs it: 30000 bytes lead to a
// capacity of 31000, the size plus 1000. "Small" is read first although it is listed second, which
// shows the capacity before growth.
TEST(PresetPackScan, BufferGrowsForALargeDocument) {
  PackFolder f;
  PackContent c;
  c.presets = {ArchiveNode::file("Big", std::string(30000, 'x')), ArchiveNode::file("Small", "abc")};
  const std::string path = f.write("p.hrfs", packSpec(c));
  PresetPack pack("&" + path, "TST");
  pack.beginPresetScan();
  EXPECT_EQ(pack.scanBufferCapacity(), 20480u);
  std::string p, name;
  const char* text = nullptr;
  size_t size = 0;
  ASSERT_TRUE(pack.nextPreset(p, name, text, size));
  EXPECT_EQ(name, "Small");
  EXPECT_EQ(pack.scanBufferCapacity(), 20480u);
  ASSERT_TRUE(pack.nextPreset(p, name, text, size));
  EXPECT_EQ(size, 30000u);
  EXPECT_EQ(pack.scanBufferCapacity(), 31000u);
  EXPECT_FALSE(pack.nextPreset(p, name, text, size));
  pack.endPresetScan();
  // Ending the scan gives the buffer back, so text pointers handed out by nextPreset must not be
  // used after it.
  EXPECT_EQ(pack.scanBufferCapacity(), 0u);
}

TEST(PresetPackScan, BrokenDocumentsAreSkippedAndTheRestRead) {
  PackFolder f;
  PackContent c;
  ArchiveNode huge = ArchiveNode::file("Huge", "<preset/>");
  // This size is 16 below 2^32. Adding the 1000 spare bytes in 32 bits would wrap around to 984
  // and give a tiny buffer for a huge read, so the size has to be refused before it is used.
  huge.rawSize = 0xFFFFFFF0u;
  ArchiveNode outside = ArchiveNode::file("Outside", "<preset/>");
  // The size is normal but the data would start far beyond the end of the file, so checking the
  // size alone is not enough.
  outside.rawOffset = 0x7FFFFFF0;
  // The good documents stand first, last and inside a folder, so a scan that stopped at any broken
  // one would lose at least one of them. "Back" must add no entry and must not keep the scan from
  // ending.
  c.presets = {ArchiveNode::file("Good1", presetDocument()),
               ArchiveNode::file("NotXml", "this is no document \xFF\xFE"),
               ArchiveNode::file("Seven", "<preset format_version=\"7\"/>"),
               huge,
               outside,
               ArchiveNode::dir("Loop", {ArchiveNode::file("Inner", presetDocument()), ArchiveNode::loop("Back", 1)}),
               ArchiveNode::file("Good2", presetDocument())};
  f.write("p.hrfs", packSpec(c));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  EXPECT_EQ(entryPaths(lib), (std::vector<std::string>{"Good2", "Good1", "Loop/Inner"}));
  const std::string errors = f.errors();
  // Two kinds of line: the first two documents were read but are no presets, the other two could
  // not be read from the pack at all, and only those lines name the pack.
  for (const std::string& line : {std::string("Failed to open preset NotXml for reading tags.\n"),
                                 std::string("Failed to open preset Seven for reading tags.\n"),
                                 std::string("Couldn't read preset \"Huge\" from preset pack \"Test Pack\".\n"),
                                 std::string("Couldn't read preset \"Outside\" from preset pack \"Test Pack\".\n")})
    EXPECT_NE(errors.find(line), std::string::npos) << line << " in " << errors;
}

TEST(PresetPackLoad, ReadsThePresetTextFromItsPackAgain) {
  PackFolder f;
  // Both sub-packs have a preset called "Same" with different text, so the text received shows
  // which folder was read.
  f.write("multi.hrfs", multiSpec({subPack("1", "A", {ArchiveNode::file("Same", "<a/>")}),
                                   subPack("2", "B", {ArchiveNode::file("Same", "<b/>")})}));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  ASSERT_EQ(lib.packs.size(), 2u);
  std::string got;
  // Makes an engine callback that records the text and returns a chosen number. loadPreset reports
  // success for 1 and failure for 0.
  auto loader = [&got](float answer) {
    return [&got, answer](const char* text) {
      got = text;
      return answer;
    };
  };
  EXPECT_TRUE(lib.packs[1]->loadPreset(loader(1.0f), "Same"));
  EXPECT_EQ(got, "<b/>");
  // The text still reaches the callback; only its answer turns the result to false.
  EXPECT_FALSE(lib.packs[0]->loadPreset(loader(0.0f), "Same"));  // the engine refused it
  EXPECT_EQ(got, "<a/>");
  // Cleared so that the next check can prove that the callback is not run for a preset that does
  // not exist.
  got.clear();
  EXPECT_FALSE(lib.packs[0]->loadPreset(loader(1.0f), "Missing"));
  EXPECT_TRUE(got.empty());
  PresetPack nowhere;
  EXPECT_FALSE(nowhere.loadPreset(loader(1.0f), "Same"));
}

TEST(PresetPackImage, KeptAsBytesAtDiscovery) {
  PackFolder f;
  PackContent c;
  c.extra = {ArchiveNode::file("image2.png", tinyPng(3, 2))};
  f.write("a.hrfs", packSpec(c));
  PackContent broken;
  broken.id = "BRK";
  // Cut to 40 bytes, so it is no complete picture. It is still kept as it is, because discovery
  // does not look inside.
  broken.extra = {ArchiveNode::file("image2.png", tinyPng(3, 2).substr(0, 40))};
  f.write("b.hrfs", packSpec(broken));
  PackContent old;
  old.header = std::string("QPK\0", 4);
  old.id = "OLD";
  f.write("c.hrfs", packSpec(old));
  PackContent huge;
  huge.id = "BIG";
  // One byte over the limit. The picture is dropped but the pack stays usable, as the count of
  // four packs shows.
  huge.extra = {ArchiveNode::file("image2.png", std::string(PresetPack::kMaxImageBytes + 1, 'x'))};
  f.write("d.hrfs", packSpec(huge));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  ASSERT_EQ(lib.packs.size(), 4u);
  // Discovery keeps the picture's bytes as the pack holds them and decodes nothing.
  ASSERT_NE(lib.packs[0]->imageBytes, nullptr);
  EXPECT_EQ(*lib.packs[0]->imageBytes, tinyPng(3, 2));
  ASSERT_NE(lib.packs[1]->imageBytes, nullptr);
  EXPECT_EQ(lib.packs[1]->imageBytes->size(), 40u);
  EXPECT_EQ(lib.packs[2]->imageBytes, nullptr);  // no fallback resource for this id
  EXPECT_EQ(lib.packs[3]->imageBytes, nullptr) << "a file too large to be a pack picture";
}

// FIFOs and links to FIFOs or devices in the pack folder are passed over at once: the
// discovery that every plug-in instance runs never waits on one.
TEST(PresetPackDiscovery, FifosAndDevicesInThePackFolderArePassedOver) {
  PackFolder f;
  f.write("b.hrfs", packSpec(PackContent{}));
  ASSERT_TRUE(testsupport::makeFifo(f.folder() + "a.hrfs"));
  // Links need a case of their own, because a check of the name alone, without following it, would
  // see a link and not the FIFO or the endless device behind it.
  ASSERT_EQ(::symlink((f.folder() + "a.hrfs").c_str(), (f.folder() + "c.hrfs").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (f.folder() + "d.hrfs").c_str()), 0);
  // Opening a FIFO for reading normally blocks until a writer comes. This is set up before
  // discovery, and its count stays at zero only if nobody had to be let go.
  testsupport::FifoReleaser release(f.folder() + "a.hrfs");
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  EXPECT_EQ(release.releases(), 0) << "discovery waited on the FIFO";
  ASSERT_EQ(lib.packs.size(), 1u);
  EXPECT_EQ(lib.packs[0]->id, "TST");
}

TEST(PresetPackLookup, FindsPacksAndEntries) {
  PackFolder f;
  f.write("p.hrfs", packSpec(PackContent{}));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  ASSERT_NE(findPack(lib, "TST"), nullptr);
  // Ids and preset paths are compared with case: "tst" and "kick" find nothing.
  EXPECT_EQ(findPack(lib, "tst"), nullptr);
  PresetEntry* e = findPresetEntry(lib, "TST", "Kick");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->pack, findPack(lib, "TST"));
  EXPECT_EQ(findPresetEntry(lib, "TST", "kick"), nullptr);
}

TEST(PresetPackFolder, DefaultsUnderTheWritableCommonFolder) {
  testsupport::TempFolder dir;
  testsupport::ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
  // Unset for the length of the test, so that a value in the surrounding environment cannot decide
  // the folder.
  testsupport::ScopedEnv none("VELMOR_PACK_FOLDER", nullptr);
  EXPECT_EQ(presetPackFolder(), dir.path() + "/Harbeck/Velmor/Presets/");
  // A folder once set holds for the rest of the process: shown in a child process of its
  // own, so that the tests after this one keep their pack folders.
  EXPECT_EXIT(
      {
        setPresetPackFolder("/somewhere/else");
        const bool set = presetPackFolder() == "/somewhere/else/";
        setPresetPackFolder("/not/again/");
        std::exit(set && presetPackFolder() == "/somewhere/else/" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

TEST(PresetPackLookup, ByNameWithRenamedFactoryPathsAndPlaceholders) {
  PackFolder f;
  // The second sub-pack makes the file valid, and as it is not first generation it also serves as
  // the counterexample for old paths below.
  f.write("core.hrfs", multiSpec({subPack("1", "Core", {ArchiveNode::dir("Drums", {ArchiveNode::file("Kick Room", presetDocument())})}, true),
                                  subPack("2", "Core2", {}, true)}));
  PresetPackLibrary lib;
  // Maps an old path to the present one. It is set before discovery, and the lookup uses it when
  // the path asked for is not in the pack.
  lib.factoryPathRenames = {{"Drums/KickRoom", "Drums/Kick Room"}};
  loadPresetPacks(lib);
  PresetPack* core = findPack(lib, "Core");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(findPresetByName(lib, core, "Drums/Kick Room", false).entry, findPresetEntry(lib, "Core", "Drums/Kick Room"));
  PresetLookup renamed = findPresetByName(lib, core, "Drums/KickRoom", false);
  EXPECT_EQ(renamed.entry, findPresetEntry(lib, "Core", "Drums/Kick Room"));
  EXPECT_EQ(renamed.placeholder, nullptr);
  // Only first-generation factory content knows old paths.
  EXPECT_EQ(findPresetByName(lib, findPack(lib, "Core2"), "Drums/KickRoom", false).entry, nullptr);
  // The last argument asks for a placeholder when nothing is found. The lookup result owns it and
  // entry merely points to it, so the entry is valid only as long as the result is kept.
  PresetLookup missing = findPresetByName(lib, core, "Gone/Old Snare", true);
  ASSERT_NE(missing.placeholder, nullptr);
  EXPECT_EQ(missing.entry, missing.placeholder.get());
  EXPECT_TRUE(missing.entry->isPlaceholder);
  EXPECT_EQ(missing.entry->displayName, "Old Snare");
  EXPECT_EQ(missing.entry->path, "Gone/Old Snare");
  EXPECT_EQ(lib.presetEntries.size(), 2u);  // in no list
  // Without a pack there is no placeholder either, even though one is asked for.
  EXPECT_EQ(findPresetByName(lib, nullptr, "x", true).entry, nullptr);
  std::string got;
  // The entry is enough to load from: the text is read again from its pack, and the renamed lookup
  // delivers the document stored under the new path.
  EXPECT_TRUE(loadPresetIntoEngine([&got](const char* t) { got = t; return 1.0f; }, *renamed.entry));
  EXPECT_EQ(got, presetDocument());
}

// Four threads call at once with one shared lock. The first to get it does the work and the others
// find discovery done, so one document is read in total. The library and the lock outlive the
// threads because all are joined before the checks.
TEST(PresetPackDiscovery, ConcurrentFirstOpensDiscoverOnceUnderTheLock) {
  PackFolder f;
  f.write("p.hrfs", packSpec(PackContent{}));
  PresetPackLibrary lib;
  LockObject lock;
  std::vector<std::thread> opens;
  for (int i = 0; i < 4; ++i) opens.emplace_back([&] { loadPresetPacks(lib, lock); });
  for (auto& t : opens) t.join();
  EXPECT_EQ(lib.packs.size(), 1u);
  EXPECT_EQ(lib.presetEntries.size(), 1u);
  EXPECT_EQ(lib.documentsRead, 1);
}

}  // namespace

namespace {

TEST(PresetPackScan, FoldersDeeperThanAnyPackNestsAreNotListed) {
  PackFolder f;
  ArchiveNode chain = ArchiveNode::file("f", presetDocument());
  std::vector<ArchiveNode> level = {chain};
  // Builds from the inside out: each round wraps the previous level in a folder "d" and puts one
  // file beside it. The result has one file at each depth, f0 at the top down to f39, and the
  // first "f" at depth 40.
  for (int depth = 40; depth >= 1; --depth)
    level = {ArchiveNode::file("f" + std::to_string(depth - 1), presetDocument()), ArchiveNode::dir("d", level)};
  PackContent c;
  c.presets = level;
  f.write("deep.hrfs", packSpec(c));
  PresetPackLibrary lib;
  loadPresetPacks(lib);
  // Depth 0 counts too, hence the plus one. With 41 files in the chain, the test can only work for
  // a limit of up to 40; a higher one needs a longer chain.
  EXPECT_EQ(lib.presetEntries.size(), static_cast<size_t>(PresetPack::kMaxFolderDepth + 1));
}

}  // namespace
