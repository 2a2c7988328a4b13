/*
 * Builds small archives in a temporary folder, opens them with the archive file system and checks
 * lookup, reading, listing and the refusal of damaged data. The file system keeps a current
 * directory, a current node and a listing position, so the result of a call can depend on the
 * calls before it, and several tests mix them on purpose. Entry order in the specification matters
 * as well, because the first entry with a matching name decides. The last two tests call the
 * wildcard matcher and the name reader directly.
 */
#include "shell/support/dlx_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell/support/o_file_system.h"
#include "shell/support/tests/com_folder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_folder.h"

using testsupport::ArchiveNode;
using testsupport::ArchiveSpec;
using testsupport::TempFolder;

namespace {

using N = ArchiveNode;

// A missing buffer becomes a marker text, so a refused read differs from an empty file in a
// comparison.
std::string readText(GFileSystem& fs, const GFSNodeRef& node) {
  uint32_t size = 0;
  GFSBuffer b = fs.readAll(node, &size);
  return b ? std::string(b.get(), size) : std::string("<none>");
}

// Lookup starts at the current directory of fs. Its marker differs from that of readText, so a
// failure shows which of the two steps gave nothing.
std::string readPath(GFileSystem& fs, const char* path) {
  GFSNodeRef node = fs.find(path);
  return node ? readText(fs, node) : std::string("<not found>");
}

// nameOffset is the place in the name where the matched part of the pattern ends, as the tables
// below show.
struct Listed {
  std::string name;
  int nameOffset;
};

// The listing position lives inside fs, so the loop must run to its end before another listing is
// begun on the same object.
std::vector<Listed> listAll(DLXFileSystem& fs, const char* pattern, int mode) {
  std::vector<Listed> out;
  fs.beginListing(pattern, mode);
  while (GFSNodeRef n = fs.nextEntry()) out.push_back({fs.getNodeName(n), n.as<DFSNodeBox>()->nameOffset});
  return out;
}

// Flattens a listing to one string such as "image2.png@2 image@2 ", so names, offsets and order
// are compared at once. An empty listing gives an empty string.
std::string names(const std::vector<Listed>& l) {
  std::string s;
  for (const Listed& e : l) s += e.name + "@" + std::to_string(e.nameOffset) + " ";
  return s;
}

}  // namespace

TEST(DLXFileSystem, opensAndExposesUserHeader) {
  TempFolder dir;
  struct Case {
    std::string header;
    // The root directory follows a 16-byte head and the user header: 16 + 0 = 16, 16 + 4 = 20, 16
    // + 300 = 316.
    int32_t expectedRoot;
  } cases[] = {{"", 16}, {"QPK2", 20}, {std::string(300, 'h'), 316}};
  for (const Case& c : cases) {
    ArchiveSpec spec;
    spec.version = 0x1234;
    spec.userHeader = c.header;
    spec.root = {N::file("name", "Test Pack")};
    testsupport::writeArchive(dir / "a.hrfs", spec);
    DLXFileSystem fs(dir / "a.hrfs");
    ASSERT_TRUE(fs.isOpen()) << c.header.size();
    EXPECT_EQ(fs.isArchive, 1);
    EXPECT_EQ(fs.version, 0x1234);
    EXPECT_EQ(fs.userHeaderLength, static_cast<int32_t>(c.header.size()));
    // Without a user header there is no buffer at all, so callers have to look at the length or
    // the pointer before they read it.
    if (c.header.empty()) EXPECT_EQ(fs.userHeader, nullptr);
    else EXPECT_EQ(std::string(reinterpret_cast<char*>(fs.userHeader.get()), c.header.size()), c.header);
    // An empty path answers the directory the search starts in, here the root, which has no name
    // and no size.
    GFSNodeRef root = fs.find("");
    ASSERT_TRUE(root);
    EXPECT_EQ(root.as<DFSNodeBox>()->offset, c.expectedRoot);
    EXPECT_EQ(root.as<DFSNodeBox>()->name, "");
    EXPECT_EQ(fs.getSize(root), 0u);
    EXPECT_FALSE(fs.readAll(root)) << "the root is a directory";
    EXPECT_EQ(readPath(fs, "name"), "Test Pack");
  }
}

TEST(DLXFileSystem, badHeadsAreNotOpen) {
  ComFolder com;
  TempFolder dir;
  ArchiveSpec spec;
  // The 40 header bytes occupy offsets 16 to 55, which lets the shortened copies below end before,
  // inside or after the fixed head.
  spec.userHeader = std::string(40, 'u');
  spec.root = {N::file("x", "y")};
  std::string good = testsupport::buildArchive(spec);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic", "hrfx" + good.substr(4)},
      {"empty file", ""},
      {"ends inside the head", good.substr(0, 9)},
      {"ends inside the reserved bytes", good.substr(0, 15)},
      {"ends inside the user header", good.substr(0, 30)},
  };
  for (const Case& c : cases) {
    testsupport::writeFileText(dir / "bad", c.bytes);
    DLXFileSystem fs(dir / "bad");
    // A failed open leaves an object that can still be used: isValid answers 0 and a lookup finds
    // nothing.
    EXPECT_FALSE(fs.isOpen()) << c.what;
    EXPECT_EQ(fs.isValid(), 0) << c.what;
    EXPECT_FALSE(fs.find("x")) << c.what;
  }
  DLXFileSystem missing(dir / "missing");
  EXPECT_FALSE(missing.isOpen());
  // Only the short user header is reported.
  std::string log = testsupport::readFileText(com / "errlog.doc");
  // The copy of 30 bytes holds 30 - 16 = 14 of the 40 header bytes, and the message gives both
  // numbers.
  std::string expected = "Could not read 'user header' 14(40) of DLX file: " + (dir / "bad") + "\n";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  // This search starts one character after the first message, so a further "Could not read" behind
  // it would be found.
  EXPECT_EQ(log.find("Could not read", log.find(expected) + 1), std::string::npos) << log;
}

TEST(DLXFileSystem, lookupRules) {
  TempFolder dir;
  ArchiveSpec spec;
  // The order of these entries is part of the test. "Presets/x" is stored as a single name after
  // the directory Presets and cannot be reached, while "Inline/x" stands before its directory and
  // wins.
  spec.root = {
      N::dir("Presets", {N::file("a", "Presets/a"), N::dir("Sub", {N::file("deep", "deep")})}),
      N::file("Presets/x", "shadowed by the directory"),
      N::file("Inline/x", "inline name"),
      N::dir("Inline", {N::file("x", "inside")}),
      N::file("ab", "ab"),
      N::file("f", "file f"),
      N::dir("f", {N::file("b", "never reached")}),
      N::file(std::string(254, 'n'), "254"),
      N::file("Case", "Case"),
  };
  // Both archive layouts must give the same answers, so lookup may not rely on where the data lies
  // relative to the directories.
  for (bool dataFirst : {false, true}) {
    spec.dataFirst = dataFirst;
    testsupport::writeArchive(dir / "a.hrfs", spec);
    DLXFileSystem fs(dir / "a.hrfs");
    ASSERT_TRUE(fs.isOpen());
    struct Case {
      const char* path;
      std::string expected;
    } cases[] = {
        {"Presets/a", "Presets/a"},
        {"Presets\\a", "Presets/a"},
        {"Presets/Sub\\deep", "deep"},
        {"Presets/x", "<not found>"},  // the directory comes first and decides
        {"Inline/x", "inline name"},   // the file entry comes first
        {"Presets/", "<not found>"},
        {"Presets/Sub/", "<not found>"},
        {"abc", "<not found>"},
        {"ab", "ab"},
        {"f/b", "<not found>"},  // a file entry stops the descent at once
        {"case", "<not found>"},
        {"Case", "Case"},
    };
    for (const Case& c : cases) EXPECT_EQ(readPath(fs, c.path), c.expected) << c.path << " dataFirst " << dataFirst;
    // 254 characters is the longest name that is accepted; the next test shows what one more does.
    EXPECT_EQ(readPath(fs, std::string(254, 'n').c_str()), "254");
    // find also makes the node it found the current one. isDirectory, isFile and getCurrentSize
    // take no node and speak of that one, so they must follow the find they belong to.
    EXPECT_TRUE(fs.find("Presets"));
    EXPECT_TRUE(fs.isDirectory());
    EXPECT_FALSE(fs.isFile());
    EXPECT_TRUE(fs.find("ab"));
    EXPECT_TRUE(fs.isFile());
    EXPECT_EQ(fs.getCurrentSize(), 2u);
  }
}

TEST(DLXFileSystem, nameOfTheLimitEndsLookupAndListing) {
  TempFolder dir;
  ArchiveSpec spec;
  // An entry is read by its name first, so a name that fails the length check ends the scan.
  // Whatever stands behind it is lost to lookup and listing, and what stands before it stays
  // reachable.
  spec.root = {N::file("before", "1"), N::file(std::string(255, 'n'), "255"), N::file("after", "2")};
  testsupport::writeArchive(dir / "a.hrfs", spec);
  DLXFileSystem fs(dir / "a.hrfs");
  EXPECT_EQ(readPath(fs, "before"), "1");
  EXPECT_EQ(readPath(fs, "after"), "<not found>");
  EXPECT_EQ(names(listAll(fs, "*", 0)), "before@0 ");
}

TEST(DLXFileSystem, directoriesAndCurrentDirectory) {
  TempFolder dir;
  ArchiveSpec spec;
  // The same file name exists on three levels with different contents, so the text read tells
  // which directory was current.
  spec.root = {N::dir("A", {N::dir("B", {N::file("f", "AB f")}), N::file("f", "A f")}), N::file("f", "root f")};
  testsupport::writeArchive(dir / "a.hrfs", spec);
  DLXFileSystem fs(dir / "a.hrfs");
  fs.setDirectory("A");
  EXPECT_EQ(readPath(fs, "f"), "A f");
  EXPECT_EQ(readPath(fs, "B/f"), "AB f");
  // The path counts from the root, not from the current directory A, which has no entry A of its
  // own.
  fs.setDirectory("A/B");
  EXPECT_EQ(readPath(fs, "f"), "AB f");
  fs.setDirectory("nothing");
  EXPECT_EQ(readPath(fs, "f"), "root f") << "a path not found leaves the root current";
  fs.setDirectory("f");
  EXPECT_EQ(readPath(fs, "f"), "root f") << "a file never becomes the current directory";
  // Unlike setDirectory, find starts at the current directory, which is the root at this point.
  GFSNodeRef a = fs.find("A");
  fs.changeDirectory(a);
  EXPECT_EQ(readPath(fs, "f"), "A f");
  fs.changeDirectory(fs.find("B/f"));  // a file node is ignored
  EXPECT_EQ(readPath(fs, "f"), "A f");
  // A null path returns to the root.
  fs.setDirectory(nullptr);
  EXPECT_EQ(readPath(fs, "f"), "root f");
}

TEST(DLXFileSystem, listingsWithPatternsAndPrefixes) {
  TempFolder dir;
  ArchiveSpec spec;
  spec.root = {N::file("name", "n"), N::file("image2.png", "png"), N::file("icon.png", "png"),
               N::dir("Presets", {N::file("k", "k")}), N::file("image", "i")};
  testsupport::writeArchive(dir / "a.hrfs", spec);
  DLXFileSystem fs(dir / "a.hrfs");
  // In mode 0 a pattern without a leading star is a literal prefix, and the offset is its length:
  // "im" gives 2. With a leading star it is a wildcard, and the offset follows the last literal
  // matched: "*a*e*" on "name" ends after the e, at 4. In mode 1 the pattern must cover the whole
  // name and the offset stays 0. An empty or null pattern lists everything.
  struct Case {
    const char* pattern;
    int mode;
    std::string expected;
  } cases[] = {
      {"*", 0, "name@0 image2.png@0 icon.png@0 Presets@0 image@0 "},
      {"", 0, "name@0 image2.png@0 icon.png@0 Presets@0 image@0 "},
      {nullptr, 1, "name@0 image2.png@0 icon.png@0 Presets@0 image@0 "},
      {"im", 0, "image2.png@2 image@2 "},
      {"im", 1, ""},  // not a prefix in mode 1: the whole name must match
      {"im*", 1, "image2.png@0 image@0 "},
      {"*.png", 0, "image2.png@10 icon.png@8 "},
      {"i*2*", 0, ""},  // a prefix in mode 0: no wildcards
      {"i*2*", 1, "image2.png@0 "},
      {"*2*", 0, "image2.png@6 "},
      {"?????", 1, "image@0 "},
      {"*a*e*", 0, "name@4 image2.png@5 image@5 "},
      {"*A*", 0, ""},  // case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(names(listAll(fs, c.pattern, c.mode)), c.expected) << (c.pattern ? c.pattern : "null");
  // A listing inside a directory node, and of something that is no directory.
  fs.beginListingIn(fs.find("Presets"), "*", 0);
  GFSNodeRef k = fs.nextEntry();
  ASSERT_TRUE(k);
  EXPECT_EQ(fs.getNodeName(k), "k");
  EXPECT_FALSE(fs.nextEntry());
  // A listing inside a file is no error but ends at once.
  fs.beginListingIn(fs.find("name"), "*", 0);
  EXPECT_FALSE(fs.nextEntry());
}

TEST(DLXFileSystem, readingWhileListingKeepsTheListing) {
  TempFolder dir;
  ArchiveSpec spec;
  // Each file has its own length, from 1000 to 1049 bytes, so an entry read out of turn or from
  // the wrong place shows in its size.
  for (int i = 0; i < 50; ++i) spec.root.push_back(N::file("f" + std::to_string(i), std::string(1000 + i, 'a' + i % 26)));
  spec.root.push_back(N::dir("d", {N::file("inner", "inner")}));
  testsupport::writeArchive(dir / "a.hrfs", spec);
  DLXFileSystem fs(dir / "a.hrfs");
  fs.beginListing("*", 0);
  int files = 0;
  int dirs = 0;
  // Reading and lookup both move within the same archive, so nextEntry has to find its own way
  // back to the next entry.
  while (GFSNodeRef n = fs.nextEntry()) {
    if (fs.isDirectory()) {
      ++dirs;
      EXPECT_EQ(readPath(fs, "d/inner"), "inner");  // a lookup between two entries, too
      continue;
    }
    std::string text = readText(fs, n);
    // The counter doubles as the index in the name, because the files are listed in the order they
    // were stored.
    EXPECT_EQ(text.size(), 1000u + files) << fs.getNodeName(n);
    ++files;
  }
  EXPECT_EQ(files, 50);
  EXPECT_EQ(dirs, 1);
}

TEST(DLXFileSystem, hostileEntriesAreRefused) {
  TempFolder dir;
  // The raw fields put sizes and offsets into the directory that do not fit the file. The size of
  // wraps is -1 when taken as a signed 32-bit number, and adding an offset to it can overflow to a
  // small sum that would pass a plain range check.
  ArchiveSpec spec;
  N pastEnd = N::file("pastEnd", "x");
  pastEnd.rawSize = 0x7FFFFFF0;
  N wraps = N::file("wraps", "x");
  wraps.rawSize = 0xFFFFFFFF;
  N negative = N::file("negative", "x");
  negative.rawOffset = -5;
  N farOffset = N::file("farOffset", "x");
  farOffset.rawOffset = 0x7FFFFFFF;
  N farDir = N::dir("farDir", {});
  farDir.rawOffset = 0x70000000;
  spec.root = {pastEnd, wraps, negative, farOffset, farDir, N::file("fine", "fine")};
  testsupport::writeArchive(dir / "a.hrfs", spec);
  DLXFileSystem fs(dir / "a.hrfs");
  // The entries can still be found, since their names are sound. The refusal comes when the data
  // is opened or read.
  for (const char* name : {"pastEnd", "wraps", "negative", "farOffset"}) {
    GFSNodeRef n = fs.find(name);
    ASSERT_TRUE(n) << name;
    EXPECT_EQ(fs.openFile(n), nullptr) << name;
    EXPECT_FALSE(fs.readAll(n)) << name;
  }
  // The directory's own entry is readable, but its contents would lie beyond the end of the file,
  // so the descent finds nothing. Later entries such as fine stay reachable.
  EXPECT_FALSE(fs.find("farDir/x"));
  EXPECT_EQ(readPath(fs, "fine"), "fine");
}

TEST(DLXFileSystem, directoryLoopsEndLookupsAndWalks) {
  TempFolder dir;
  ArchiveSpec spec;
  // Judging by the paths below, self leads back to a and up leads to the root. Following them
  // blindly would never end.
  spec.root = {N::dir("a", {N::loop("self", 0), N::dir("b", {N::loop("up", 2), N::file("x", "x")})})};
  testsupport::writeArchive(dir / "a.hrfs", spec);
  DLXFileSystem fs(dir / "a.hrfs");
  EXPECT_EQ(readPath(fs, "a/b/x"), "x");
  // A path that comes back to a directory it has already passed is refused, even though x could be
  // reached that way.
  EXPECT_EQ(readPath(fs, "a/self/b/x"), "<not found>");
  EXPECT_EQ(readPath(fs, "a/b/up/a/b/x"), "<not found>");

  // A depth-first walk with the guard visits every real folder once and then stops.
  DirectoryWalkGuard guard;
  int refused = 0;
  std::vector<std::string> seen;
  std::function<void(const GFSNodeRef&, const std::string&)> walk = [&](const GFSNodeRef& folder,
                                                                          const std::string& path) {
    // A refused folder returns before leave is reached. enter and leave have to pair up, with
    // leave called just for folders that were let in.
    if (!guard.enter(fs, folder)) {
      ++refused;
      return;
    }
    // Subfolders are collected first and walked afterwards, because the recursion begins a listing
    // on the same file system and would replace the one in progress.
    std::vector<std::pair<GFSNodeRef, std::string>> subfolders;
    fs.beginListingIn(folder, "*", 0);
    while (GFSNodeRef n = fs.nextEntry()) {
      std::string p = path + "/" + fs.getNodeName(n);
      seen.push_back(p);
      // isDirectory refers to the entry nextEntry has just returned, so it must be asked before
      // any other lookup.
      if (fs.isDirectory()) subfolders.emplace_back(n, p);
    }
    for (auto& [n, p] : subfolders) walk(n, p);
    guard.leave();
  };
  walk(fs.find(""), "");
  // The two refusals are self and up. Both still appear in the list, because they are recorded as
  // entries of their parent before the walk tries to enter them.
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"/a", "/a/self", "/a/b", "/a/b/up", "/a/b/x"}));
  // Back at 0, the guard can serve for another walk.
  EXPECT_EQ(guard.depth(), 0);
}

TEST(DLXFileSystem, deepChainsEndAtTheBound) {
  TempFolder dir;
  ArchiveSpec spec;
  N leaf = N::file("leaf", "leaf");
  std::vector<N> level = {leaf};
  std::string path = "leaf";
  // The chain is built from the inside out: each round wraps the level so far in one more
  // directory and puts one more "d/" before the path.
  for (int i = 0; i < 40; ++i) {
    level = {N::dir("d", level)};
    path = "d/" + path;
  }
  spec.root = level;
  testsupport::writeArchive(dir / "a.hrfs", spec);
  DLXFileSystem fs(dir / "a.hrfs");
  EXPECT_EQ(readPath(fs, path.c_str()), "<not found>");
  std::string shallow = "leaf";
  for (int i = 0; i < DirectoryWalkGuard::kMaxDepth - 1; ++i) shallow = "d/" + shallow;
  // Moves down until just the short path is left. The full path has 40 * 2 + 4 = 84 characters;
  // for a rest of "d/leaf" the start would be the first 84 - 6 - 1 = 77, which is 39 directories
  // without the last slash. The start must itself be within the bound, or the root would stay
  // current and the lookup would fail.
  fs.setDirectory(std::string(path, 0, path.size() - shallow.size() - 1).c_str());
  EXPECT_EQ(readPath(fs, shallow.c_str()), "leaf");
}

TEST(DLXFileSystem, rewriteUserHeaderInPlace) {
  TempFolder dir;
  ArchiveSpec spec;
  spec.userHeader = "QPK2old!";
  spec.root = {N::file("name", "Pack")};
  testsupport::writeArchive(dir / "a.hrfs", spec);
  // Kept to prove that a refused rewrite changes no byte of the file.
  std::string before = testsupport::readFileText(dir / "a.hrfs");
  EXPECT_FALSE(rewriteUserHeader(dir / "a.hrfs", "QPK2toolong", 11)) << "another length would overwrite the root";
  EXPECT_EQ(testsupport::readFileText(dir / "a.hrfs"), before);
  EXPECT_FALSE(rewriteUserHeader(dir / "missing", "QPK2new!", 8));
  ASSERT_TRUE(rewriteUserHeader(dir / "a.hrfs", "QPK2new!", 8));
  // Opened after the rewrite, so the header comes from the disk and the root is shown to be intact
  // behind it.
  DLXFileSystem fs(dir / "a.hrfs");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fs.userHeader.get()), 8), "QPK2new!");
  EXPECT_EQ(readPath(fs, "name"), "Pack");
  EXPECT_EQ(testsupport::readFileText(dir / "a.hrfs").size(), before.size());
}

TEST(WildcardMatch, positions) {
  // The expected number is the position in the name behind the last literal character matched. A
  // trailing star adds nothing: "a*" on "abc" gives 1, and "*" gives 0. "*.png" on "a.png.png"
  // must give up the first ".png", which ends at 5, and go on to the one at the end, 9. In "a*a"
  // the single a of the name cannot serve twice.
  struct Case {
    const char* pattern;
    const char* name;
    int expected;  // -1: no match
  } cases[] = {
      {"abc", "abc", 3}, {"abc", "abcd", -1}, {"a?c", "abc", 3},    {"*", "", 0},        {"*", "abc", 0},
      {"a*", "abc", 1},  {"*c", "abc", 3},    {"a*c", "ac", 2},     {"a*a", "a", -1},    {"*b*", "abc", 2},
      {"**", "ab", 0},   {"*x*", "abc", -1},  {"a*b*c", "axbyc", 5}, {"*.png", "a.png.png", 9},
  };
  for (const Case& c : cases) {
    std::optional<size_t> m = wildcardMatch(c.pattern, c.name);
    // 0 is a valid position, so a missing match needs a value of its own.
    EXPECT_EQ(m ? static_cast<int>(*m) : -1, c.expected) << c.pattern << " / " << c.name;
  }
}

// Entry names: up to and with the first 0 byte, at most `maximum` bytes; the end of the
// file reads as 0xFF; valid when 1 <= length < maximum.
TEST(DLXFileSystem, readArchiveNameStopsAtNulOrMaximum) {
  TempFolder dir;
  struct Case {
    // Built with an explicit length where a 0 byte is stored, since a plain literal would end
    // there.
    std::string bytes;
    int maximum;
    bool valid;
    int length;
    std::string name;
  } cases[] = {
      {std::string("abc\0rest", 8), 255, true, 3, "abc"},
      {std::string("\0abc", 4), 255, false, 0, ""},             // empty name
      {"abcd", 4, false, 4, "abcd"},                             // max stored without a 0
      {std::string("abc\0", 4), 4, true, 3, "abc"},              // 0 byte as the last stored
      {"ab", 4, false, 4, "ab\xFF\xFF"},                         // the end of file reads 0xFF
  };
  int i = 0;
  for (const Case& c : cases) {
    // The index is advanced here, so the failure messages below count the cases from 1.
    const std::string path = dir / ("name" + std::to_string(i++));
    testsupport::writeFileText(path, c.bytes);
    BufferedFilePtr f = BufferedFile::open(path, "rb");
    ASSERT_TRUE(f);
    char buffer[255] = {};
    // Starts at an impossible value, which shows that the length is set for invalid names too.
    int length = -1;
    EXPECT_EQ(DLXFileSystem::readArchiveName(*f, buffer, c.maximum, &length), c.valid) << i;
    EXPECT_EQ(length, c.length) << i;
    // The length leaves out the 0 byte. For "ab" with a maximum of 4 it is 4, because two 0xFF
    // bytes from beyond the end fill the rest.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), c.name) << i;
  }
}
