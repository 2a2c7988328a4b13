/*
 * Runs the file helpers on real files in temporary folders and checks both their return values and
 * what is left on disk. The conventions differ between helpers: some answer true for success,
 * others 0 for success and 1 or -1 for failure, so each has to be read by its own rule. Steps
 * within a test build on each other, as when a file is copied, replaced and then deleted twice.
 */
#include "shell/support/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_folder.h"

using testsupport::listFolder;
using testsupport::readFileText;
using testsupport::TempFolder;
using testsupport::writeFileText;

namespace {
// Does not follow links, and answers 0 for a path that cannot be examined.
mode_t modeOf(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}
}  // namespace

TEST(FileHelpers, existenceAttributesAndFolders) {
  TempFolder dir;
  writeFileText(dir / "f.txt", "12345");
  EXPECT_TRUE(fileExists(dir / "f.txt"));
  EXPECT_FALSE(fileExists(dir.path())) << "a folder is no file";
  EXPECT_FALSE(fileExists(dir / "none"));
  EXPECT_TRUE(isDirectoryPath(dir.path()));
  EXPECT_FALSE(isDirectoryPath(dir / "f.txt"));
  FileAttributes a(dir / "f.txt");
  ASSERT_TRUE(a.valid);
  // The size is split into two halves; five bytes fit into the lower one.
  EXPECT_EQ(a.sizeLow, 5u);
  EXPECT_EQ(a.sizeHigh, 0u);
  EXPECT_EQ(a.attributes & kFileAttributeDirectory, 0u);
  EXPECT_GT(a.lastWriteTime, 116444736000000000ull) << "after 1970 in 1601-based units";
  EXPECT_FALSE(FileAttributes(std::string("\xff")).valid);
  EXPECT_FALSE(FileAttributes("").valid);
}

TEST(FileHelpers, makeDirectoriesCreatesEveryLevelAfterTheStart) {
  TempFolder dir;
  std::string base = dir.path();
  // Creation begins behind this position, so the temporary folder itself is taken as given.
  int start = static_cast<int>(base.size());
  // Backslashes separate levels just as slashes do, and the result is found under the path with
  // slashes.
  makeDirectories(base + "\\A\\B\\C", start, 1);
  EXPECT_TRUE(isDirectoryPath(base + "/A/B/C"));
  // Write permission for group and others is masked out, because it depends on the umask of the
  // tester: 0775 passes as well as 0755.
  EXPECT_EQ(modeOf(base + "/A") & 0777 & ~0022u, 0755u & ~0022u) << "ordinary permissions";
  makeDirectories(base + "/X/Y/", start, 1);
  EXPECT_TRUE(isDirectoryPath(base + "/X/Y"));
  makeDirectories(base + "/P/Q", start, 0);
  EXPECT_TRUE(isDirectoryPath(base + "/P"));
  EXPECT_FALSE(isDirectoryPath(base + "/P/Q")) << "without flag 1 the last level is not made";
  makeDirectories(base + "/A/B/C", start, 1);  // existing levels pass silently
  // 1 reports that the folder could not be created, here because it exists; 0 reports success.
  EXPECT_EQ(createDirectory(base + "/A", 0), 1);
  EXPECT_EQ(createDirectory(base + "/New", 0), 0);
}

TEST(FileHelpers, copyReplaceDeleteAndTrees) {
  TempFolder dir, outside;
  writeFileText(dir / "src", "content");
  EXPECT_TRUE(copyFile(dir / "src", dir / "copy", true));
  EXPECT_EQ(readFileText(dir / "copy"), "content");
  EXPECT_FALSE(copyFile(dir / "src", dir / "copy", true)) << "fail if exists";
  writeFileText(dir / "src", "newer");
  EXPECT_TRUE(copyFile(dir / "src", dir / "copy", false));
  EXPECT_EQ(readFileText(dir / "copy"), "newer");
  // The source takes the place of the target and its old name disappears, which is why the same
  // call fails with 1 the second time.
  EXPECT_EQ(replaceFile(dir / "src", dir / "copy"), 0);
  EXPECT_FALSE(fileExists(dir / "src"));
  EXPECT_EQ(replaceFile(dir / "src", dir / "copy"), 1);
  EXPECT_EQ(deleteFile(dir / "copy"), 0);
  EXPECT_EQ(deleteFile(dir / "copy"), 1);

  std::string tree = dir / "tree";
  // Starting at 0 walks the absolute path from its beginning, over levels that already exist.
  makeDirectories(tree + "/a/b", 0, 1);
  writeFileText(tree + "/a/b/f", "x");
  writeFileText(tree + "/top", "x");
  writeFileText(outside / "keep", "safe");
  // The link points out of the tree at a folder with a file in it, which would be lost if the
  // deletion went through links.
  ASSERT_EQ(::symlink(outside.path().c_str(), (tree + "/a/link").c_str()), 0);
  EXPECT_EQ(deleteTree(tree), 0);
  EXPECT_FALSE(isDirectoryPath(tree));
  EXPECT_EQ(readFileText(outside / "keep"), "safe") << "a link inside the tree is removed, not followed";
  EXPECT_EQ(deleteTree(tree), 1);
  EXPECT_EQ(removeDirectory(tree), 1);
}

TEST(FileHelpers, sharedAccessIsReadOnlyForOthers) {
  TempFolder dir;
  std::string folder = dir / "shared";
  // Folder and file start out private, so the modes checked below can only come from the call.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  writeFileText(folder + "/f", "x");
  ::chmod((folder + "/f").c_str(), 0600);
  EXPECT_EQ(grantSharedReadAccess(folder), 0);
  EXPECT_EQ(grantSharedReadAccess(folder + "/f"), 0);
  // Others may enter and list the folder (0755) and read the file (0644), but write to neither.
  EXPECT_EQ(modeOf(folder), 0755u);
  EXPECT_EQ(modeOf(folder + "/f"), 0644u);
  ASSERT_EQ(::symlink((folder + "/f").c_str(), (dir / "link").c_str()), 0);
  // A link is refused rather than resolved, so the call cannot change the mode of something
  // elsewhere.
  EXPECT_EQ(grantSharedReadAccess(dir / "link"), -1);
  EXPECT_EQ(grantSharedReadAccess(dir / "missing"), -1);
}

TEST(FileHelpers, classifyFileNameTable) {
  // The lowest level found wins, wherever it stands: "a(1)/b" gives 1 for the slash although the
  // bracket comes first. Within one level the first character is reported, as the semicolon in
  // "x;y`". 4 means that nothing was objected to.
  struct Case {
    const char* name;
    int level;
    char offending;
  };
  const Case cases[] = {
      {"plain name.wav", 4, 0}, {"a/b", 1, '/'}, {"a(1)", 2, '('}, {"a:b(1)", 0, ':'},
      {"a(1)/b", 1, '/'},       {"x;y`", 2, ';'}, {"q?", 0, '?'},   {"", 4, 0},
  };
  for (const Case& c : cases) {
    char off = 0;
    EXPECT_EQ(classifyFileName(c.name, &off), c.level) << c.name;
    EXPECT_EQ(off, c.offending) << c.name;
  }
  // The second argument may be left out when just the level matters.
  EXPECT_EQ(classifyFileName("a|b"), 0);
}
