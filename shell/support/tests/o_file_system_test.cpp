/*
 * Checks the folder-backed file system, the directory search, and the functions that open a folder
 * or an archive by path, all against real files in a temporary folder. Many tests build a Tree,
 * open an OFileSystem on its path, then look names up, read them or list them. The file system
 * carries state from call to call: the entry reached last, the current directory and a running
 * listing. The order of calls within a test is therefore part of what it checks.
 */
#include "shell/support/o_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/support/directory_enum.h"
#include "shell/support/dlx_file_system.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_folder.h"

using testsupport::TempFolder;
using testsupport::writeFileText;

namespace {

// root/a/b/c.txt, root/sub/x, root/other/sub/y, root/image2.png, root/empty, root/ten
struct Tree {
  TempFolder dir;
  Tree() {
    // mkdir makes one level at a time, so a stands before a/b and other before other/sub.
    for (const char* d : {"a", "a/b", "sub", "other", "other/sub"}) ::mkdir((dir / d).c_str(), 0755);
    writeFileText(dir / "a/b/c.txt", "c");
    writeFileText(dir / "sub/x", "x");
    writeFileText(dir / "other/sub/y", "y");
    writeFileText(dir / "image2.png", "png");
    writeFileText(dir / "empty", "");
    writeFileText(dir / "ten", "0123456789");
  }
};

// Runs the listing until nextEntry gives a false node. Names keep the order in which they arrive,
// and callers compare that order too.
std::vector<std::string> listNames(GFileSystem& fs, const char* pattern, int mode) {
  std::vector<std::string> out;
  fs.beginListing(pattern, mode);
  while (GFSNodeRef n = fs.nextEntry()) out.push_back(fs.getNodeName(n));
  return out;
}

}  // namespace

TEST(OFileSystem, findNamesAndReadAll) {
  Tree t;
  OFileSystem fs(t.dir.path());
  EXPECT_TRUE(fs.isOpen());
  EXPECT_TRUE(fs.isNative());
  EXPECT_EQ(fs.isArchive, 0);
  // nameOffset is the index at which the last name begins: the c of c.txt is at 4 in a/b/c.txt,
  // with either kind of separator. For /ten the offset is 0 and the name keeps its slash.
  struct Case {
    const char* path;
    std::string name;
    int nameOffset;
  } cases[] = {{"a/b/c.txt", "c.txt", 4}, {"a\\b\\c.txt", "c.txt", 4}, {"ten", "ten", 0}, {"/ten", "/ten", 0}};
  for (const Case& c : cases) {
    GFSNodeRef n = fs.find(c.path);
    ASSERT_TRUE(n) << c.path;
    EXPECT_EQ(fs.getNodeName(n), c.name) << c.path;
    EXPECT_EQ(n.as<OFSNodeBox>()->nameOffset, c.nameOffset) << c.path;
  }
  // The loop ended on /ten, a file. This miss must replace that entry, or isFile below would still
  // answer 1.
  EXPECT_FALSE(fs.find("nothing"));
  EXPECT_EQ(fs.isDirectory(), 0) << "nothing found: nothing to describe";
  EXPECT_EQ(fs.isFile(), 0);
  uint32_t size = 0;
  GFSBuffer b = fs.readAll(fs.find("ten"), &size);
  ASSERT_TRUE(b);
  EXPECT_EQ(size, 10u);
  // Length 11 takes in the byte after the ten that were read: the buffer ends in a zero that size
  // does not count.
  EXPECT_EQ(std::string(b.get(), 11), std::string("0123456789\0", 11));
  EXPECT_FALSE(fs.readAll(fs.find("empty")));
  EXPECT_FALSE(fs.readAll(fs.find("a")));
  EXPECT_EQ(fs.getSize(fs.find("ten")), 10u);
  // find is called here for its side effect: isDirectory, isFile and getCurrentSize take no node
  // and describe the entry found last.
  fs.find("a");
  EXPECT_EQ(fs.isDirectory(), 1);
  fs.find("ten");
  EXPECT_EQ(fs.isFile(), 1);
  EXPECT_EQ(fs.getCurrentSize(), 10u);
  BufferedFile* f = fs.openFile(fs.find("a/b/c.txt"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getc(), 'c');
  fs.closeFile(f);
}

TEST(OFileSystem, setDirectoryIsRelativeToTheRoot) {
  Tree t;
  OFileSystem fs(t.dir.path());
  fs.setDirectory("other");
  // The root's own sub holds only x, so finding sub/y proves that the search began in other.
  EXPECT_TRUE(fs.find("sub/y"));
  // A step taken from other would land in other/sub, which has y and no x. The two finds below
  // tell the cases apart.
  fs.setDirectory("sub");
  EXPECT_EQ(fs.currentDirectory(), t.dir / "sub");
  EXPECT_TRUE(fs.find("x"));
  EXPECT_FALSE(fs.find("y"));
  fs.changeDirectory(fs.find("x"));  // relative to the root again: root/x
  EXPECT_FALSE(fs.find("x"));
  fs.setDirectory(nullptr);
  EXPECT_EQ(fs.currentDirectory(), t.dir.path());
}

TEST(OFileSystem, namesNeverLeaveTheRoot) {
  Tree t;
  // This lands beside the temporary folder, not in it, so the test unlinks it itself at the end.
  writeFileText(t.dir / "../outside-secret", "secret");
  // With the root one level down, ../ten names a file that exists, so its miss is a refusal and
  // not an absence.
  OFileSystem fs(t.dir / "sub");
  for (const char* p : {"../ten", "..\\ten", "x/../../ten", "./../ten", ".."}) {
    EXPECT_FALSE(fs.find(p)) << p;
    EXPECT_FALSE(fs.lookup(p)) << p;
  }
  ::mkdir((t.dir / "sub/a").c_str(), 0755);
  // Counted in levels below the root, this path goes 1, 0, 1, while x/../../ten above goes 1, 0,
  // -1 and is refused.
  EXPECT_TRUE(fs.find("a/../x")) << "stays inside";
  // t.dir/a does hold b/c.txt, so the miss shows that the escaping directory is not used. Its
  // listing lacks even the dot entries, until null brings the root back.
  fs.setDirectory("../a");
  EXPECT_FALSE(fs.find("b/c.txt"));
  fs.beginListing("*", 1);
  EXPECT_FALSE(fs.nextEntry());
  fs.setDirectory(nullptr);
  EXPECT_TRUE(fs.find("x"));
  // Climbs two levels and comes down again by the folder's own name to the existing ten. Naming
  // real folders on the way must not help.
  std::string outside = t.dir.path().substr(t.dir.path().rfind('/') + 1);
  EXPECT_FALSE(fs.find(("../../" + outside + "/ten").c_str()));
  ::unlink((t.dir / "../outside-secret").c_str());
}

TEST(OFileSystem, listings) {
  Tree t;
  OFileSystem fs(t.dir.path());
  // In mode 0 a pattern without wildcards is a prefix and is cut from the name: image2.png gives
  // 2.png. Mode 1 and wildcard patterns give whole names.
  EXPECT_EQ(listNames(fs, "image", 0), (std::vector<std::string>{"2.png"}));
  EXPECT_EQ(listNames(fs, "image*", 1), (std::vector<std::string>{"image2.png"}));
  EXPECT_EQ(listNames(fs, "IMAGE*", 1), (std::vector<std::string>{"image2.png"})) << "letters match in any case";
  // The dot entries belong to a listing, so code that descends into folders has to skip them.
  EXPECT_EQ(listNames(fs, "*", 0),
            (std::vector<std::string>{".", "..", "a", "empty", "image2.png", "other", "sub", "ten"}));
  // Entries of a listing of a node carry the node's path; their paths read back.
  fs.beginListingIn(fs.find("a/b"), "*.txt", 0);
  GFSNodeRef c = fs.nextEntry();
  ASSERT_TRUE(c);
  EXPECT_EQ(c.as<OFSNodeBox>()->path, "a/b/c.txt");
  EXPECT_EQ(fs.getNodeName(c), "c.txt");
  EXPECT_EQ(fs.getSize(c), 1u);
  EXPECT_FALSE(fs.nextEntry());
  // A node of a listing of the current directory begins with the separator.
  fs.beginListing("ten", 1);
  GFSNodeRef ten = fs.nextEntry();
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten.as<OFSNodeBox>()->path, "/ten");
  EXPECT_EQ(fs.getSize(ten), 10u);
}

TEST(OFileSystem, selectNodeDuringAListingKeepsTheListingsEntry) {
  Tree t;
  OFileSystem fs(t.dir.path());
  GFSNodeRef a = fs.lookup("a");
  fs.beginListing("ten", 1);
  // The listing is not run to its end, so it is still active when selectNode is called.
  ASSERT_TRUE(fs.nextEntry());
  EXPECT_TRUE(fs.selectNode(a));
  EXPECT_EQ(fs.isDirectory(), 0) << "still the listing's entry 'ten'";
  EXPECT_EQ(fs.getCurrentSize(), 10u);
  fs.find("a");  // ends the listing
  EXPECT_EQ(fs.isDirectory(), 1);
}

TEST(DirectorySearch, sortedPrefixAndWildcards) {
  TempFolder dir;
  // A byte order would give A, B1, a, b2, c; the search must give A, a, B1, b2, c. Having both A
  // and a needs a file system that tells case apart.
  for (const char* n : {"b2", "B1", "a", "c", "A"}) writeFileText(dir / n, n);
  // expected holds what next returns, whole what it writes through its argument. They differ here
  // only for the plain prefix b in mode 0: 1 and 2 are returned, B1 and b2 written.
  struct Case {
    const char* pattern;
    int mode;
    std::vector<std::string> expected;
    std::vector<std::string> whole;
  } cases[] = {
      {"*", 1, {".", "..", "A", "a", "B1", "b2", "c"}, {".", "..", "A", "a", "B1", "b2", "c"}},
      {"", 0, {".", "..", "A", "a", "B1", "b2", "c"}, {".", "..", "A", "a", "B1", "b2", "c"}},
      {"b", 0, {"1", "2"}, {"B1", "b2"}},
      {"?2", 1, {"b2"}, {"b2"}},
      {"*1", 0, {"B1"}, {"B1"}},
      {"z", 0, {}, {}},
  };
  for (const Case& c : cases) {
    DirectorySearch s(dir.path(), c.pattern, c.mode);
    std::vector<std::string> got, whole;
    std::string w;
    while (const char* n = s.next(&w)) {
      got.push_back(n);
      whole.push_back(w);
    }
    EXPECT_EQ(got, c.expected) << c.pattern;
    EXPECT_EQ(whole, c.whole) << c.pattern;
  }
  // A folder that does not exist behaves like one without matches: the first next already gives
  // null.
  DirectorySearch missing(dir / "missing", "*", 1);
  EXPECT_EQ(missing.next(), nullptr);
}

TEST(OpenFileSystem, archiveMarkerAndStartPaths) {
  TempFolder dir;
  using testsupport::ArchiveNode;
  testsupport::ArchiveSpec spec;
  spec.root = {ArchiveNode::dir("Presets", {ArchiveNode::file("Kick", "kick")}), ArchiveNode::file("name", "P")};
  testsupport::writeArchive(dir / "pack.hrfs", spec);
  ::mkdir((dir / "Configs").c_str(), 0755);
  writeFileText(dir / "Configs/c.cfg", "cfg");

  // A leading & marks the path as an archive, and isArchive is set even if opening it fails. A
  // start path must name a folder, so the file called name leaves the file system closed.
  struct Case {
    std::string path;
    const char* start;
    bool open;
    bool archive;
    const char* readable;
  } cases[] = {
      {"&" + (dir / "pack.hrfs"), nullptr, true, true, "name"},
      {"&" + (dir / "pack.hrfs"), "Presets", true, true, "Kick"},
      {"&" + (dir / "pack.hrfs"), "name", false, true, nullptr},
      {"&" + (dir / "pack.hrfs"), "missing", false, true, nullptr},
      {"&" + (dir / "missing.hrfs"), nullptr, false, true, nullptr},
      {dir / "pack.hrfs", nullptr, true, false, nullptr},  // without the marker: a folder
      {dir.path(), "Configs", true, false, "c.cfg"},
      {dir.path(), "pack.hrfs", true, true, "Presets/Kick"},  // a folder steps into the archive in it
      {dir.path(), "nothing", false, false, nullptr},
  };
  for (const Case& c : cases) {
    GFileSystemPtr fs = openFileSystem(c.path, c.start);
    // Failed opens hand back an object as well; only isOpen tells them apart.
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->isOpen(), c.open) << c.path << " " << (c.start ? c.start : "");
    EXPECT_EQ(fs->isArchive != 0, c.archive) << c.path << " " << (c.start ? c.start : "");
    // Names count from the start path: with Presets as the start, Kick is read by its bare name.
    if (c.readable) {
      EXPECT_TRUE(fs->readAll(fs->find(c.readable))) << c.path << " " << c.readable;
    }
  }
  // Here the archive is recognised without the marker, whereas openFileSystem above took the same
  // path for a folder.
  EXPECT_TRUE(openFileSystemByKind(dir / "pack.hrfs")->isArchive);
  EXPECT_FALSE(openFileSystemByKind(dir.path())->isArchive);
  EXPECT_TRUE(openAnyFileSystem("&" + (dir / "pack.hrfs"))->isOpen());
}

TEST(OFileSystem, walkGuardStopsAtLinkedLoops) {
  Tree t;
  // Seen from a/b the link leads to a, so an unguarded walk would go round through
  // a/b/back/b/back.
  ASSERT_EQ(::symlink("..", (t.dir / "a/b/back").c_str()), 0);
  OFileSystem fs(t.dir.path());
  DirectoryWalkGuard guard;
  int refused = 0;
  int folders = 0;
  // Each successful enter is paired with one leave, made after the subfolders are done. A refused
  // folder returns early and must not be left.
  std::function<void(const GFSNodeRef&)> walk = [&](const GFSNodeRef& folder) {
    if (!guard.enter(fs, folder)) {
      ++refused;
      return;
    }
    ++folders;
    // The file system runs one listing at a time, so the subfolders are collected first; walking
    // into one inside the loop would replace the listing being read. isDirectory describes the
    // entry that nextEntry has just returned.
    std::vector<GFSNodeRef> subfolders;
    fs.beginListingIn(folder, "*", 0);
    while (GFSNodeRef n = fs.nextEntry())
      if (fs.getNodeName(n)[0] != '.' && fs.isDirectory()) subfolders.push_back(n);
    for (const GFSNodeRef& s : subfolders) walk(s);
    guard.leave();
  };
  walk(fs.find(""));
  EXPECT_EQ(folders, 6) << "root, a, a/b, sub, other, other/sub";
  EXPECT_EQ(refused, 1) << "a/b/back leads to a again";
}
