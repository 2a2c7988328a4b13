/*
 * Checks the layer that maps Unix folders, files and a text-based registry store to the calls the
 * program uses. Environment variables are overridden and point into temporary folders, so both the
 * folder lookup and the registry store work on paths the test controls. Registry content is tested
 * in memory, by writing it as text and parsing it back, and on disk, through transactions opened
 * by two threads. The file tests cover atomic replacement, nested folders and the refusal of
 * anything but regular files.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/os/known_folders.h"
#include "platform/os/posix_file.h"
#include "platform/os/registry_store.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;

TEST(KnownFolders, followTheEnvironmentWithXdgFallbacks) {
  TempFolder dir;
  // The fallbacks are built on HOME, so the expected paths below start with the temporary folder.
  ScopedEnv home("HOME", dir.path().c_str());
  struct Case {
    os::KnownFolder folder;
    const char* var;
    const char* fallback;  // under $HOME
  };
  const Case cases[] = {
      {os::KnownFolder::CommonAppData, "XDG_DATA_HOME", "/.local/share"},
      {os::KnownFolder::RoamingAppData, "XDG_CONFIG_HOME", "/.config"},
      {os::KnownFolder::Documents, "XDG_DOCUMENTS_DIR", "/Documents"},
      {os::KnownFolder::Downloads, "XDG_DOWNLOAD_DIR", "/Downloads"},
      {os::KnownFolder::State, "XDG_STATE_HOME", "/.local/state"},
  };
  for (const Case& c : cases) {
    {
      ScopedEnv unset(c.var, nullptr);
      EXPECT_EQ(os::knownFolderPath(c.folder), dir.path() + c.fallback) << c.var << " unset";
    }
    {
      // The trailing slash is dropped, so callers can append "/name" without doubling it.
      ScopedEnv set(c.var, "/custom/place/");
      EXPECT_EQ(os::knownFolderPath(c.folder), "/custom/place") << c.var;
    }
    {
      // The XDG rules accept only absolute paths, so a relative value counts as if it were unset.
      ScopedEnv relative(c.var, "relative/ignored");
      EXPECT_EQ(os::knownFolderPath(c.folder), dir.path() + c.fallback) << c.var << " relative";
    }
  }
  {
    ScopedEnv t("TMPDIR", "/var/tmp");
    EXPECT_EQ(os::knownFolderPath(os::KnownFolder::Temp), "/var/tmp");
  }
  {
    // The variable holds a colon-separated list in order of preference, and the first entry is
    // taken.
    ScopedEnv m("XDG_CONFIG_DIRS", "/opt/conf:/etc/xdg");
    EXPECT_EQ(os::knownFolderPath(os::KnownFolder::MachineConfig), "/opt/conf");
  }
  {
    ScopedEnv r("XDG_RUNTIME_DIR", "/run/user/7");
    EXPECT_EQ(os::knownFolderPath(os::KnownFolder::Runtime), "/run/user/7");
    ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
    // The state folder's own variable is unset too, so the runtime lookup falls back twice: first
    // to the state folder, then to its default under HOME.
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(os::knownFolderPath(os::KnownFolder::Runtime), dir.path() + "/.local/state")
        << "without a runtime folder the private state folder serves";
  }
  // With neither HOME nor the variable there is nothing to build a path on, and the answer is an
  // empty string. Callers must check for it before appending a name.
  ScopedEnv noHome("HOME", nullptr);
  ScopedEnv noData("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(os::knownFolderPath(os::KnownFolder::CommonAppData), "") << "cannot be named";
}

TEST(RegistryStore, textFormRoundTripsAnyBytes) {
  os::RegKey root;
  // The space, the percent sign and the slash all mean something in the text form: they separate
  // words, start an escape and separate keys. The name survives only if they are escaped.
  os::RegKey& k = root.addSubkey("Soft ware%/x");
  k.addSubkey("");
  k.setValue("name with spaces\n", os::RegValueType::String).data = "value %20 / \x01\x7f\xc3\xa9";
  k.setValue("", os::RegValueType::String).data = "";
  // The length is given because the data starts with a NUL, which would otherwise end the string
  // at once.
  k.setValue("bin", os::RegValueType::Binary).data = std::string("\0\xff\n", 3);
  // The empty text in the middle must keep its place, or the list would come back with two
  // entries.
  k.setValue("multi", os::RegValueType::MultiString).multi = {"a b", "", "c"};
  std::string text = os::serializeRegistry(root);
  os::RegKey back;
  ASSERT_TRUE(os::parseRegistry(text, back)) << text;
  // Writing the parsed tree again must give the same text, so a change of order shows up as well
  // as a loss.
  EXPECT_EQ(os::serializeRegistry(back), text);
  ASSERT_EQ(back.subkeys.size(), 1u);
  EXPECT_EQ(back.subkeys[0]->name, "Soft ware%/x");
  EXPECT_EQ(back.subkeys[0]->subkeys.size(), 1u) << "an empty key survives";
  os::RegValue* v = back.subkeys[0]->findValue("NAME WITH SPACES\n");
  ASSERT_NE(v, nullptr) << "value names match in any case";
  EXPECT_EQ(v->data, "value %20 / \x01\x7f\xc3\xa9");
  EXPECT_EQ(back.subkeys[0]->findValue("bin")->data, std::string("\0\xff\n", 3));
  EXPECT_EQ(back.subkeys[0]->findValue("multi")->multi, (std::vector<std::string>{"a b", "", "c"}));

  // In turn: a wrong first line, a value before any key, an escape without hex digits, an odd
  // number of hex digits and an unknown kind of line.
  for (const char* bad : {"no header\n", "VelmorRegistry 1\nsz x y\n", "VelmorRegistry 1\nkey /a\nsz %zz v\n",
                          "VelmorRegistry 1\nkey /a\nbin x 0\n", "VelmorRegistry 1\nkey /a\nodd x y\n"})
    EXPECT_FALSE(os::parseRegistry(bad, back)) << bad;
  EXPECT_TRUE(os::parseRegistry("", back)) << "an empty file is an empty store";
}

TEST(RegistryStore, concurrentWritersLoseNothing) {
  TempFolder dir;
  ScopedEnv user("XDG_CONFIG_HOME", dir.path().c_str());
  // Each round opens, changes and commits its own transaction. A writer that read the store before
  // the other's commit and saved after it would wipe out that value, so opening for writing has to
  // keep the other writer out until the commit.
  auto writer = [](int id) {
    for (int i = 0; i < 20; ++i) {
      auto t = os::RegistryTransaction::open(os::RegistryRoot::CurrentUser, true);
      ASSERT_NE(t, nullptr);
      t->root().setValue("v" + std::to_string(id) + "_" + std::to_string(i), os::RegValueType::String).data = "x";
      ASSERT_TRUE(t->commit());
    }
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  auto t = os::RegistryTransaction::open(os::RegistryRoot::CurrentUser, false);
  // Two writers with 20 distinct names each, v1_0 to v2_19, make 40; a lost update would leave
  // fewer.
  EXPECT_EQ(t->root().values.size(), 40u);
}

TEST(PosixFile, atomicWriteReplacesWholeAndFoldersNest) {
  TempFolder dir;
  std::string nested = dir / "a/b/c";
  EXPECT_TRUE(os::makeFolders(nested, 0700));
  EXPECT_TRUE(os::makeFolders(nested, 0700)) << "existing is fine";
  testsupport::writeFileText(dir / "file", "x");
  // A regular file stands where a parent folder is needed, so nothing can be made below it.
  EXPECT_FALSE(os::makeFolders(dir / "file/sub", 0700));
  std::string path = nested + "/store";
  ASSERT_TRUE(os::writeFileAtomically(path, "first", 0600));
  ASSERT_TRUE(os::writeFileAtomically(path, "second", 0600));
  std::string back;
  ASSERT_TRUE(os::readWholeFile(path, back));
  EXPECT_EQ(back, "second");
  // Only the store itself is listed, so neither write left a temporary file behind.
  EXPECT_EQ(testsupport::listFolder(nested), (std::vector<std::string>{"store"}));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Unlike makeFolders, the atomic write does not create the folder it needs.
  EXPECT_FALSE(os::writeFileAtomically(dir / "missing/x", "y", 0600));
}

// A FIFO, a device or a folder where a file is expected is refused without blocking; a
// file (or a link to one) reads, and the descriptor it gives blocks again as files do.
TEST(PosixFile, onlyRegularFilesOpen) {
  TempFolder dir;
  testsupport::writeFileText(dir / "file", "text");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link-to-file").c_str()), 0);
  ASSERT_TRUE(testsupport::makeFifo(dir / "fifo"));
  ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "link-to-fifo").c_str()), 0);
  // The null device opens and reads as empty without an error, so only a check of the file type
  // can refuse it.
  ASSERT_EQ(::symlink("/dev/null", (dir / "link-to-device").c_str()), 0);
  ASSERT_TRUE(os::makeFolders(dir / "folder", 0700));
  // Guards the test against hanging: the count checked after the loop stays 0 only if no reader
  // had to be let go.
  testsupport::FifoReleaser release(dir / "fifo");
  struct Case {
    const char* name;
    bool reads;
  };
  const Case cases[] = {{"file", true},         {"link-to-file", true},    {"fifo", false},
                        {"link-to-fifo", false}, {"link-to-device", false}, {"folder", false}};
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(os::readWholeFile(dir / c.name, text), c.reads) << c.name;
    // A refused name must also leave the text empty.
    EXPECT_EQ(text, c.reads ? "text" : "") << c.name;
    const int fd = os::openRegularFile(dir / c.name, O_RDONLY);
    EXPECT_EQ(fd >= 0, c.reads) << c.name;
    if (fd >= 0) {
      // The flag must be gone from the descriptor, or callers would inherit non-blocking behaviour
      // they did not ask for.
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
    }
    // Reached for refused names as well, with a negative descriptor.
    os::closeFd(fd);
  }
  EXPECT_EQ(release.releases(), 0) << "a reader waited on the FIFO";
  // Creating still works, and a lock file cannot be a FIFO.
  const int made = os::openRegularFile(dir / "new", O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_GE(made, 0);
  os::closeFd(made);
  EXPECT_FALSE(os::FileLock(dir / "fifo").locked());
  std::string big;
  testsupport::writeFileText(dir / "big", std::string(10000, 'x'));
  // The file has 10000 bytes: a limit one lower refuses it, and the exact size is still read.
  EXPECT_FALSE(os::readWholeFile(dir / "big", big, 9999));
  EXPECT_TRUE(os::readWholeFile(dir / "big", big, 10000));
}
