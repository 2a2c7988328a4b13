/*
 * Exercises a favourites list and the file that stores it, mostly by writing the list into a
 * temporary folder and then comparing the exact text or loading it again. The fixture shares one
 * pack library, folder, file object and list among the helpers; a load turns each stored pack id
 * and path into a preset through a lookup over that library. Elements that resolve to no preset
 * stay out of the list but must come back out on the next write. Other tests cover name numbering,
 * sort order with ties, damaged or unreadable files, and several writers on one file.
 */
#include "editor/favorites.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/tests/browser_fixture.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"

using namespace browsertest;
using testsupport::readFileText;
using testsupport::writeFileText;
using Strings = std::vector<std::string>;

namespace {

// The order of the members matters: file is constructed from folder's path, so folder must be
// declared before it. Members are destroyed in reverse, so the list goes before the library whose
// entries its favourites were built on.
struct FavoritesTest : testing::Test {
  FavoritesTest() : file(folder.path(), lookup()) {}

  // A linear search that needs both the pack id and the path to match. A null result is how the
  // tests get a favourite whose pack or preset is not installed. The function holds this, so it
  // must not be called after the fixture is gone.
  FavoritePresetLookup lookup() {
    return [this](const std::string& packId, const std::string& path) -> PresetEntry* {
      for (const auto& e : library.entries)
        if (e->pack->id == packId && e->path == path) return e.get();
      return nullptr;
    };
  }
  // The library hands out const entries while Favorite takes a mutable pointer, hence the cast.
  PresetEntry* entry(const std::string& name) { return const_cast<PresetEntry*>(library.entry(name)); }
  // The first number is the level and the last one the input; shape and blend are both 0.5 here,
  // so a test that cares about them sets them afterwards. The name is made unique before the
  // insertion because it also decides the place under the default key. The list owns the
  // favourite; the returned pointer is only good until it is removed.
  Favorite* add(const std::string& preset, const char* name = nullptr, float level = 0.5f) {
    auto f = std::make_unique<Favorite>(entry(preset), level, 0.5f, 0.5f, 0.75f, name);
    makeFavoriteNameUnique(list, *f);
    return insertFavoriteSorted(list, std::move(f), key);
  }
  // Gives the names in list order, so comparing them checks the sorting as well as the content.
  Strings names() const {
    Strings out;
    for (const auto& f : list) out.push_back(favoriteDisplayName(*f));
    return out;
  }
  std::string fileText() const { return readFileText(file.filePath()); }

  BrowserLibrary library;
  testsupport::TempFolder folder;
  FavoritesFile file;
  FavoriteList list;
  // A default key orders by displayed name, which the expected name lists below rely on.
  FavoriteSortKey key;
};

constexpr const char* kHead = "<VelmorFavorites format=\"2\">\r\n";
constexpr const char* kTail = "</VelmorFavorites>\r\n";

TEST_F(FavoritesTest, WritesTheExactFormatInListOrder) {
  // Added first but expected second in the file, because "My ..." sorts before "Snare Crack". The
  // level comes out as 0.123457, cut to six significant digits.
  add("Snare Crack", nullptr, 0.123456789f);
  Favorite* own = add("Kick Punch", "My \"Kick\" & <Co>'s");
  own->shape = 0.00001f;
  add("Vocal Air", "Vocal Air");  // the preset's own name is not written
  ASSERT_TRUE(file.write(list));
  EXPECT_EQ(fileText(), std::string(kHead) +
                            "<favorite qpk=\"Alpha Pack\" path=\"P/Kick Punch\" shape=\"1e-05\" blend=\"0.5\" "
                            "level=\"0.5\" input=\"0.75\" name=\"My &quot;Kick&quot; &amp; &lt;Co&gt;&apos;s\" />\r\n"
                            "<favorite qpk=\"Alpha Pack\" path=\"P/Snare Crack\" shape=\"0.5\" blend=\"0.5\" "
                            "level=\"0.123457\" input=\"0.75\" />\r\n"
                            "<favorite qpk=\"Beta Pack\" path=\"P/Vocal Air\" shape=\"0.5\" blend=\"0.5\" "
                            "level=\"0.5\" input=\"0.75\" />\r\n" +
                            kTail);
  // No temporary file stays behind.
  EXPECT_EQ(testsupport::listFolder(folder.path()), Strings{"favorites.xml"});

  // Names with markup read back unchanged.
  list.clear();
  EXPECT_EQ(file.load(list, key), FavoritesFile::Source::kFile);
  EXPECT_EQ(names(), (Strings{"My \"Kick\" & <Co>'s", "Snare Crack", "Vocal Air"}));
  // The name equal to the preset's own was left out of the file, so after loading there is no own
  // name, yet the displayed name is the same.
  EXPECT_FALSE(list.back()->name);
}

// An emptied list still leaves a file with a root element. That matters because an existing file,
// even without favourites, keeps the demo file from being loaded.
TEST_F(FavoritesTest, EmptyListWritesTheRootLines) {
  add("Kick Punch");
  takeFavorite(list, list.front().get());
  ASSERT_TRUE(file.write(list));
  EXPECT_EQ(fileText(), std::string(kHead) + kTail);
}

// The root's name does not matter, but a child counts only if it is a favorite element with a
// pack. Out-of-range numbers are clamped to 0..1: level 1.5 becomes 1 and blend -0.2 becomes 0. A
// missing shape reads as 0 and a missing input as 0.75, and an empty name counts as none.
TEST_F(FavoritesTest, ReadsDefaultsClampsAndSkipsOtherElements) {
  writeFileText(file.filePath(),
                "<Other><favorite qpk=\"Alpha Pack\" path=\"P/Kick Punch\" level=\"1.5\" blend=\"-0.2\"/>"
                "<other qpk=\"Alpha Pack\" path=\"P/Snare Crack\"/><favorite path=\"P/Snare Crack\"/>"
                "<favorite qpk=\"Beta Pack\" path=\"P/Bass Warm\" shape=\"0.25\" input=\"0.1\" name=\"\"/></Other>");
  file.load(list, key);
  // Bass Warm stands last in the file but first in the list: loading sorts by the key and does not
  // keep the file's order.
  ASSERT_EQ(names(), (Strings{"Bass Warm", "Kick Punch"}));
  const Favorite& bass = *list.front();
  const Favorite& kick = *list.back();
  EXPECT_FLOAT_EQ(kick.level, 1.0f);
  EXPECT_FLOAT_EQ(kick.blend, 0.0f);
  EXPECT_FLOAT_EQ(kick.shape, 0.0f);
  EXPECT_FLOAT_EQ(kick.input, 0.75f);
  EXPECT_FLOAT_EQ(bass.shape, 0.25f);
  EXPECT_FLOAT_EQ(bass.input, 0.1f);
  EXPECT_FALSE(bass.name);
}

// Covers both ways a lookup can fail: the pack is unknown, or the pack is there but has no such
// preset. Both elements are written back character for character, even with level ahead of shape,
// and follow the favourites of the list.
TEST_F(FavoritesTest, FavouritesOfMissingPacksStayInTheFile) {
  const std::string missing =
      "<favorite qpk=\"Gone &amp; Pack\" path=\"X/Y\" level=\"0.3\" shape=\"0.2\" blend=\"0.1\" name=\"N\" />";
  writeFileText(file.filePath(), std::string(kHead) + missing + "\r\n" +
                                     "<favorite qpk=\"Alpha Pack\" path=\"P/Gone\" />\r\n" + kTail);
  file.load(list, key);
  EXPECT_TRUE(list.empty());
  add("Kick Punch");
  ASSERT_TRUE(file.write(list));
  EXPECT_EQ(fileText(), std::string(kHead) +
                            "<favorite qpk=\"Alpha Pack\" path=\"P/Kick Punch\" shape=\"0.5\" blend=\"0.5\" "
                            "level=\"0.5\" input=\"0.75\" />\r\n" +
                            missing + "\r\n<favorite qpk=\"Alpha Pack\" path=\"P/Gone\" />\r\n" + kTail);
}

TEST_F(FavoritesTest, UnreadableFileIsKeptAsideNotOverwritten) {
  // The text breaks off inside an attribute value, so it cannot be parsed as a whole.
  const std::string broken = std::string(kHead) + "<favorite qpk=\"Alpha Pack\" path=\"P/Kick";
  writeFileText(file.filePath(), broken);
  file.load(list, key);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(file.keptAsidePath(), file.filePath() + ".unreadable");
  EXPECT_EQ(readFileText(file.keptAsidePath()), broken);
  add("Kick Punch");
  ASSERT_TRUE(file.write(list));
  // The new favorites.xml is a separate file; writing it must not touch the copy that was set
  // aside.
  EXPECT_EQ(readFileText(file.keptAsidePath()), broken);

  // A second broken file does not replace the first one kept aside.
  writeFileText(file.filePath(), "garbage");
  list.clear();
  // The name ".unreadable" is already taken, so the next free one gets the number 2.
  file.load(list, key);
  EXPECT_EQ(file.keptAsidePath(), file.filePath() + ".unreadable2");
  EXPECT_EQ(readFileText(file.filePath() + ".unreadable"), broken);
}

TEST_F(FavoritesTest, UnreadableFileThatCannotMoveBlocksWriting) {
  // The super-user could read and rename despite the modes set below, so the case cannot be
  // produced under that account.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  writeFileText(file.filePath(), std::string(kHead) + kTail);
  ::chmod(file.filePath().c_str(), 0);
  ::chmod(folder.path().c_str(), 0555);
  // Mode 0 on the file stops the reading and 0555 on the folder stops the renaming, so the load
  // can neither use the file nor set it aside. From then on a write would destroy content nobody
  // has seen, so it has to be refused.
  file.load(list, key);
  add("Kick Punch");
  // An EXPECT carries on after a failure, so the permissions below are restored in either case;
  // without that the file could not be read back.
  EXPECT_FALSE(file.write(list));
  ::chmod(folder.path().c_str(), 0755);
  ::chmod(file.filePath().c_str(), 0644);
  EXPECT_EQ(readFileText(file.filePath()), std::string(kHead) + kTail);
  EXPECT_TRUE(file.keptAsidePath().empty());
}

TEST_F(FavoritesTest, FailedWriteLeavesTheOldFile) {
  add("Kick Punch");
  ASSERT_TRUE(file.write(list));
  const std::string before = fileText();
  file.setFolder(folder / "missing-folder");
  add("Snare Crack");
  // The write does not create the missing folder; it reports failure.
  EXPECT_FALSE(file.write(list));
  // Reads by the original path, since fileText() follows the file object to its new folder.
  EXPECT_EQ(readFileText(folder / "favorites.xml"), before);
}

// After one header line, a record is six lines: pack, path, shape, blend, level and name. The
// format has no input value, so 0.75 is filled in. The last record ends without its name line and
// is still accepted, without an own name.
TEST_F(FavoritesTest, LegacyFileLoadsWithDefaultInputUntilTheFirstWrite) {
  // CP1252: 0xE9 is e with acute accent. Windows line ends.
  writeFileText(file.legacyFilePath(),
                "header\r\nAlpha Pack\r\nP/Kick Punch\r\n0.25\r\n0.5\r\n2\r\nCaf\xE9\r\n"
                "Nowhere\r\nA/B\r\n0.1\r\n0.2\r\n0.3\r\n\r\n"
                "Beta Pack\r\nP/Vocal Air\r\n0.1\r\n0.2\r\n0.3\r\n");
  EXPECT_EQ(file.load(list, key), FavoritesFile::Source::kLegacy);
  // The single byte 0xE9 has become the two UTF-8 bytes C3 A9. The record of the unknown pack is
  // not in the list but is not forgotten, as the check after the write shows.
  ASSERT_EQ(names(), (Strings{"Caf\xC3\xA9", "Vocal Air"}));
  const Favorite& f = *list.front();
  EXPECT_FLOAT_EQ(f.shape, 0.25f);
  EXPECT_FLOAT_EQ(f.blend, 0.5f);
  // The stored 2 is clamped to 1.
  EXPECT_FLOAT_EQ(f.level, 1.0f);
  EXPECT_FLOAT_EQ(f.input, 0.75f);
  ASSERT_TRUE(file.write(list));
  list.clear();
  // Once favorites.xml exists it wins over the legacy file, which is still in the folder.
  EXPECT_EQ(file.load(list, key), FavoritesFile::Source::kFile);
  EXPECT_EQ(names(), (Strings{"Caf\xC3\xA9", "Vocal Air"}));
  // The unresolved legacy record has been converted to an element of the current format, with the
  // default input added.
  EXPECT_NE(fileText().find("qpk=\"Nowhere\" path=\"A/B\" shape=\"0.1\" blend=\"0.2\" level=\"0.3\" input=\"0.75\" />"),
            std::string::npos);
}

TEST_F(FavoritesTest, LegacyLineTooLongEndsTheFile) {
  // The record with the long name keeps its preset without the name; nothing after it
  // is read.
  writeFileText(file.legacyFilePath(), "h\nAlpha Pack\nP/Kick Punch\n0\n0\n0\n\nBeta Pack\nP/Vocal Air\n0\n0\n0\n" +
                                           std::string(600, 'x') + "\nAlpha Pack\nP/Snare Crack\n0\n0\n0\n\n");
  // Snare Crack comes after the 600-character line, so it must not show up. The plain LF line ends
  // are read just like the CRLF ones in the previous test.
  file.load(list, key);
  EXPECT_EQ(names(), (Strings{"Kick Punch", "Vocal Air"}));
}

TEST_F(FavoritesTest, DemoFileOnlyWithoutTheOthers) {
  writeFileText(file.demoFilePath(), "<r><favorite qpk=\"Alpha Pack\" path=\"P/Kick Punch\"/></r>");
  EXPECT_EQ(file.load(list, key), FavoritesFile::Source::kDemo);
  EXPECT_EQ(names(), Strings{"Kick Punch"});
  list.clear();
  // An empty root is enough to shut out the demo file: what counts is that the file exists, not
  // that it holds favourites.
  writeFileText(file.filePath(), "<r/>");
  EXPECT_EQ(file.load(list, key), FavoritesFile::Source::kFile);
  EXPECT_TRUE(list.empty());
}

// A trailing number after a blank is counted up, so "Drums 7" gives "Drums 8". A name without one
// gets a blank and 2. A name already ending in a blank gets just 1, and "7" has no blank before
// its digit, so it is treated as plain text and becomes "7 2".
TEST_F(FavoritesTest, UniqueNames) {
  add("Kick Punch");
  add("Kick Punch");
  add("Kick Punch");
  EXPECT_EQ(names(), (Strings{"Kick Punch", "Kick Punch 2", "Kick Punch 3"}));
  struct Case {
    const char* existing;
    const char* added;
    const char* expected;
  };
  for (const Case& c : {Case{"Drums 7", "Drums 7", "Drums 8"}, Case{"Wide", "Wide", "Wide 2"},
                        Case{"Mix ", "Mix ", "Mix 1"}, Case{"7", "7", "7 2"}}) {
    add("Bass Warm", c.existing);
    auto f = std::make_unique<Favorite>(entry("Bass Warm"), 0.f, 0.f, 0.f, 0.f, c.added);
    // The favourite being named is not in the list yet, so it is compared with the others only.
    makeFavoriteNameUnique(list, *f);
    EXPECT_EQ(favoriteDisplayName(*f), c.expected) << c.added;
  }
  // Without an own name the preset's name gets a blank and a number.
  auto drums = std::make_unique<Favorite>(entry("Bass Warm"), 0.f, 0.f, 0.f, 0.f, nullptr);
  // Inserted directly and without an own name: the earlier Bass Warm favourites all display names
  // of their own, so this is the first one shown as "Bass Warm" and the cause of the clash.
  insertFavoriteSorted(list, std::make_unique<Favorite>(entry("Bass Warm"), 0.f, 0.f, 0.f, 0.f, nullptr), key);
  makeFavoriteNameUnique(list, *drums);
  EXPECT_EQ(favoriteDisplayName(*drums), "Bass Warm 2");
}

TEST_F(FavoritesTest, StableSortGivesTheOrderOfSortedInsertion) {
  // Ties (same name and pack) in both directions, under every column type.
  const char* order[] = {"Vocal Air", "Kick Punch", "Bass Warm", "Kick Punch", "Snare Crack", "Vocal Air"};
  for (int type = 0; type <= 3; ++type) {
    for (bool descending : {false, true}) {
      FavoriteSortKey k{type, library.table.genreKey, descending};
      FavoriteList inserted, sorted;
      float level = 0.f;
      for (const char* name : order) {
        // The level serves as a tag: the two Kick Punch favourites get about 0.2 and 0.4, which
        // tells them apart where their names cannot.
        level += 0.1f;
        insertFavoriteSorted(inserted, std::make_unique<Favorite>(entry(name), level, 0.f, 0.f, 0.f, nullptr), k);
        insertFavoriteSorted(sorted, std::make_unique<Favorite>(entry(name), level, 0.f, 0.f, 0.f, nullptr), {});
      }
      // This list was built in name order and is now re-sorted under k. If the sort were not
      // stable, equal favourites could swap and the two sequences of levels would differ.
      sortFavoriteList(sorted, k);
      std::vector<float> a, b;
      for (const auto& f : inserted) a.push_back(f->level);
      for (const auto& f : sorted) b.push_back(f->level);
      EXPECT_EQ(a, b) << "type " << type << (descending ? " descending" : "");
    }
  }
  FavoriteList byName;
  for (const char* name : order) insertFavoriteSorted(byName, std::make_unique<Favorite>(entry(name), 0.f, 0.f, 0.f, 0.f), {});
  Strings got;
  for (const auto& f : byName) got.push_back(favoriteDisplayName(*f));
  EXPECT_EQ(got, (Strings{"Bass Warm", "Kick Punch", "Kick Punch", "Snare Crack", "Vocal Air", "Vocal Air"}));
}

// A favourites file that is a FIFO, a link to one or a folder is no file: the load
// neither waits on it nor crashes, and the thing is moved aside, not written over.
TEST_F(FavoritesTest, FifoOrFolderInPlaceOfTheFileIsMovedAsideAtOnce) {
  // Every round puts something else at the same path, so each has to end by unlinking the file it
  // wrote.
  for (const char* kind : {"fifo", "link to a fifo", "folder"}) {
    SCOPED_TRACE(kind);
    const std::string fifo = folder / "elsewhere.fifo";
    if (std::string(kind) == "folder") {
      ASSERT_EQ(::mkdir(file.filePath().c_str(), 0700), 0);
    } else if (std::string(kind) == "fifo") {
      ASSERT_TRUE(testsupport::makeFifo(file.filePath()));
    } else {
      ASSERT_TRUE(testsupport::makeFifo(fifo));
      ASSERT_EQ(::symlink(fifo.c_str(), file.filePath().c_str()), 0);
    }
    // Set up before the load, because opening a FIFO for reading normally blocks until a writer
    // appears and the test would hang. A count of zero afterwards shows that the load never
    // waited.
    testsupport::FifoReleaser release(std::string(kind) == "fifo" ? file.filePath() : fifo);
    list.clear();
    // The source is kFile although nothing could be read from it.
    EXPECT_EQ(file.load(list, key), FavoritesFile::Source::kFile);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(release.releases(), 0) << "the load waited on the FIFO";
    ASSERT_FALSE(file.keptAsidePath().empty());
    add("Kick Punch");
    ASSERT_TRUE(file.write(list));
    EXPECT_NE(fileText().find("P/Kick Punch"), std::string::npos);
    ::unlink(file.filePath().c_str());
  }
}

// What this reader does not understand survives a rewrite: a newer format's root, the
// declaration, comments, other elements, attributes it does not know, favourites without
// a pack or of packs not installed.
TEST_F(FavoritesTest, RewriteKeepsWhatTheReaderDoesNotUnderstand) {
  const std::string head = "<?xml version=\"1.0\"?>\n<!-- mine -->\n<VelmorFavorites format=\"3\" colour=\"red\">";
  const std::string known =
      "<favorite qpk=\"Alpha Pack\" path=\"P/Snare Crack\" shape=\"0.5\" blend=\"0.5\" level=\"0.5\" input=\"0.75\" "
      "rating=\"5\" />";
  // The second and third of these look like favourites but must not load: one is nested inside
  // another element, the other names no pack. The last one has text content and a pack that is not
  // installed.
  const std::string others[] = {"<!-- kept comment -->", "<group name=\"g\"><favorite qpk=\"Alpha Pack\" path=\"P/Kick Punch\"/></group>",
                                "<favorite path=\"P/No Pack\" />", "<favorite qpk=\"Gone\" path=\"X\">text</favorite>"};
  std::string text = head + "\n  " + known + "\n";
  for (const std::string& o : others) text += "  " + o + "\n";
  text += "</VelmorFavorites>\n<!-- after -->\n";
  writeFileText(file.filePath(), text);
  file.load(list, key);
  ASSERT_EQ(names(), Strings{"Snare Crack"});
  add("Kick Punch");
  ASSERT_TRUE(file.write(list));
  const std::string written = fileText();
  // The start of the file is kept byte for byte, including the higher format number and the LF
  // line ends, and is not replaced by the writer's own root line.
  EXPECT_EQ(written.substr(0, head.size()), head);
  EXPECT_NE(written.find(known), std::string::npos) << written;
  for (const std::string& o : others) EXPECT_NE(written.find(o), std::string::npos) << o << "\n" << written;
  EXPECT_NE(written.find("</VelmorFavorites>\n<!-- after -->\n"), std::string::npos) << written;
  // And it reads back as the list.
  list.clear();
  file.load(list, key);
  // Kick Punch appears once, from the added favourite; the one nested in the group is still not
  // read.
  EXPECT_EQ(names(), (Strings{"Kick Punch", "Snare Crack"}));
  // A rename keeps the attribute this reader does not know.
  list.back()->setName("Renamed");
  ASSERT_TRUE(file.write(list));
  // The name goes in with the attributes the writer knows, ahead of the unknown rating.
  EXPECT_NE(fileText().find("path=\"P/Snare Crack\" shape=\"0.5\" blend=\"0.5\" level=\"0.5\" input=\"0.75\" "
                            "name=\"Renamed\" rating=\"5\" />"),
            std::string::npos)
      << fileText();
  // Removing the known favourite takes its element out, only it.
  takeFavorite(list, list.back().get());
  ASSERT_TRUE(file.write(list));
  EXPECT_EQ(fileText().find("rating=\"5\""), std::string::npos);
  for (const std::string& o : others) EXPECT_NE(fileText().find(o), std::string::npos) << o;
}

// Two editors over one file: each writes its own changes into what the other wrote.
TEST_F(FavoritesTest, WritesMergeWithChangesOfOtherEditors) {
  FavoritesFile other(folder.path(), lookup());
  add("Kick Punch");
  ASSERT_TRUE(file.write(list));
  FavoriteList theirs;
  other.load(theirs, key);
  ASSERT_EQ(theirs.size(), 1u);
  // They add one and drop ours; we add one and rename nothing.
  theirs.push_back(std::make_unique<Favorite>(entry("Vocal Air"), 0.5f, 0.5f, 0.5f, 0.75f, "Theirs"));
  ASSERT_TRUE(other.write(theirs));
  EXPECT_FALSE(other.changedElsewhere());
  // The front element is the Kick Punch they loaded; their own favourite was pushed behind it.
  takeFavorite(theirs, theirs.front().get());
  ASSERT_TRUE(other.write(theirs));
  add("Snare Crack", "Ours");
  ASSERT_TRUE(file.write(list));
  // Tells the caller that the disk now differs from its own list, which still shows the removed
  // favourite until it is loaded again.
  EXPECT_TRUE(file.changedElsewhere());
  list.clear();
  file.load(list, key);
  EXPECT_EQ(names(), (Strings{"Ours", "Theirs"}));
}

// Two processes add favourites at the same time, each writing after every one: none is
// lost.
TEST_F(FavoritesTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 40;
  auto addAll = [this](FavoritesFile& to, FavoriteList& own, const char* prefix) {
    for (int i = 0; i < kEach; ++i) {
      // The prefix and number make every name distinct, so a lost favourite can be named exactly
      // at the end.
      const std::string name = prefix + std::to_string(i);
      own.push_back(std::make_unique<Favorite>(entry(i % 2 ? "Kick Punch" : "Bass Warm"), 0.5f, 0.5f, 0.5f, 0.75f,
                                               name.c_str()));
      if (!to.write(own)) return false;
    }
    return true;
  };
  file.load(list, key);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child uses a file object and list of its own, so the two sides meet only on disk. It
  // leaves through _exit, which skips destructors and exit handlers; a normal return would run the
  // rest of the tests twice and tear down the shared temporary folder.
  if (child == 0) {
    FavoritesFile theirs(folder.path(), lookup());
    FavoriteList own;
    theirs.load(own, key);
    ::_exit(addAll(theirs, own, "child ") ? 0 : 1);
  }
  const bool wrote = addAll(file, list, "parent ");
  int status = 0;
  // Both sides must have finished before the reload; the child's exit code then says whether all
  // its writes succeeded.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  list.clear();
  file.load(list, key);
  // Forty from each process gives 80.
  EXPECT_EQ(list.size(), 2u * kEach);
  for (const char* prefix : {"parent ", "child "})
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(hasFavoriteNamed(list, prefix + std::to_string(i))) << prefix << i;
}

// A write that fails (a read-only folder here) says so and leaves the file as it was.
TEST_F(FavoritesTest, WriteToReadOnlyFolderFailsAndKeepsTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  add("Kick Punch");
  ASSERT_TRUE(file.write(list));
  const std::string before = fileText();
  ::chmod(folder.path().c_str(), 0555);
  // Only the folder has lost its write permission; the file's own mode is unchanged, and yet the
  // write must fail rather than alter the file in place.
  add("Snare Crack");
  EXPECT_FALSE(file.write(list));
  ::chmod(folder.path().c_str(), 0755);
  EXPECT_EQ(fileText(), before);
}

// Loading adds in O(n log n) the list that inserting one by one would give.
TEST_F(FavoritesTest, AppendingSortedGivesTheOrderOfSortedInsertion) {
  const char* order[] = {"Vocal Air", "Kick Punch", "Bass Warm", "Kick Punch", "Snare Crack", "Vocal Air"};
  for (int type = 0; type <= 3; ++type) {
    for (bool descending : {false, true}) {
      FavoriteSortKey k{type, library.table.genreKey, descending};
      FavoriteList inserted, appended, batch;
      float level = 0.f;
      for (const char* name : order) {
        level += 0.1f;
        auto f = std::make_unique<Favorite>(entry(name), level, 0.f, 0.f, 0.f, nullptr);
        // The first two favourites, at about 0.1 and 0.2, form the existing list and the other
        // four the batch. Vocal Air and Kick Punch thus each have one copy on either side, which
        // tests ties across the join.
        if (level < 0.25f) appended.push_back(std::make_unique<Favorite>(*f));
        else batch.push_back(std::make_unique<Favorite>(*f));
        insertFavoriteSorted(inserted, std::move(f), k);
      }
      // The existing part has to be in the order of k before the batch is merged in; the batch
      // itself is passed unsorted.
      sortFavoriteList(appended, k);
      appendFavoritesSorted(appended, std::move(batch), k);
      std::vector<float> a, b;
      for (const auto& f : inserted) a.push_back(f->level);
      for (const auto& f : appended) b.push_back(f->level);
      EXPECT_EQ(a, b) << "type " << type << (descending ? " descending" : "");
    }
  }
}

// Matches the default format of a C++ stream: at most six significant digits, no trailing zeros,
// and an exponent for very small values.
TEST(FavoriteValues, FormatLikeATextStream) {
  EXPECT_EQ(formatFavoriteValue(0.5f), "0.5");
  EXPECT_EQ(formatFavoriteValue(0.123456789f), "0.123457");
  EXPECT_EQ(formatFavoriteValue(0.00001f), "1e-05");
  EXPECT_EQ(formatFavoriteValue(1.0f), "1");
  EXPECT_EQ(formatFavoriteValue(0.0f), "0");
  EXPECT_EQ(formatFavoriteValue(0.75f), "0.75");
}

}  // namespace
