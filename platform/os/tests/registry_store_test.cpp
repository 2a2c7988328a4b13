// The settings store read from hostile or damaged files: a bad line costs only itself,
// deep and large stores read and write without recursion or quadratic work, and a file
// is parsed again only when it changed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/os/registry_store.h"
#include "tests/support/temp_folder.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

const std::string kHead = "VelmorRegistry 1\nkey /\nkey /SOFTWARE\nsz Before 1\n";
const std::string kTail = "key /SOFTWARE/Next\nsz After 2\n";

std::string valueOf(os::RegKey& root, const char* key, const char* name) {
  for (auto& k : root.subkeys)
    if (k->name == "SOFTWARE") {
      os::RegKey* at = k.get();
      if (*key) {
        at = nullptr;
        for (auto& sub : k->subkeys)
          if (sub->name == key) at = sub.get();
      }
      const os::RegValue* v = at ? at->findValue(name) : nullptr;
      return v ? v->data : "<none>";
    }
  return "<none>";
}

TEST(RegistryStoreFile, aMalformedLineIsSkippedAndEveryOtherLineRead) {
  const char* bad[] = {
      "   ",               // only spaces
      " ",                 // one space
      "sz",                // cut
      "sz x",              // cut
      "sz a b c",          // a word too many
      "sz %zz v",          // bad escape in the name
      "sz n %4",           // cut escape in the data
      "bin x 0",           // odd hex
      "bin x zz",          // not hex
      "odd x y",           // no such line
      "multi",             // no name
      "multi n %g0",       // bad escape in a text
      "\x01\xff",          // bytes
  };
  for (const char* line : bad) {
    os::RegKey root;
    size_t skipped = 0, first = 0;
    EXPECT_FALSE(os::parseRegistry(kHead + line + "\n" + kTail, root, &skipped, &first)) << line;
    EXPECT_EQ(skipped, 1u) << line;
    EXPECT_EQ(first, 5u) << line;
    EXPECT_EQ(valueOf(root, "", "Before"), "1") << line;
    EXPECT_EQ(valueOf(root, "Next", "After"), "2") << line;
  }
  // A key line that cannot be read takes the values under it along: they belong to no
  // key the store knows.
  for (const std::string keyLine : {"key", "key a", "key /a b", "key /%zz", "key /a/%4", "key /a b/c"}) {
    os::RegKey root;
    size_t skipped = 0, first = 0;
    EXPECT_FALSE(os::parseRegistry(kHead + keyLine + "\nsz Lost 3\n" + kTail, root, &skipped, &first)) << keyLine;
    EXPECT_EQ(skipped, 2u) << keyLine;
    EXPECT_EQ(first, 5u) << keyLine;
    EXPECT_EQ(valueOf(root, "", "Lost"), "<none>") << keyLine;
    EXPECT_EQ(valueOf(root, "Next", "After"), "2") << keyLine;
  }
  os::RegKey root;
  size_t skipped = 0, first = 0;
  EXPECT_FALSE(os::parseRegistry("no header\nkey /SOFTWARE\nsz Before 1\n", root, &skipped, &first));
  EXPECT_EQ(skipped, 1u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(valueOf(root, "", "Before"), "1") << "a wrong first line costs only itself";
  EXPECT_FALSE(os::parseRegistry("VelmorRegistry 1\nsz Early 1\n" + kHead, root, &skipped, &first));
  EXPECT_EQ(first, 2u) << "a value before any key";
}

TEST(RegistryStoreFile, keysDeeperThanTheLimitAreSkippedAndDeepTreesWriteAndFree) {
  std::string deep = "key ";
  for (int i = 0; i < 200000; ++i) deep += "/a";  // 400 KB on one line
  os::RegKey root;
  size_t skipped = 0;
  EXPECT_FALSE(os::parseRegistry(kHead + deep + "\nsz Deep 1\n" + kTail, root, &skipped));
  EXPECT_EQ(skipped, 2u);
  EXPECT_EQ(valueOf(root, "Next", "After"), "2");

  std::string limit = "key ";
  for (size_t i = 0; i < os::kMaxRegistryKeyDepth; ++i) limit += "/a";
  EXPECT_TRUE(os::parseRegistry(kHead + limit + "\nsz Deep 1\n", root)) << "the limit itself reads";
  EXPECT_FALSE(os::parseRegistry(kHead + limit + "/a\nsz Deep 1\n", root)) << "one more does not";

  // A tree at the limit writes and reads back; one built deeper in memory frees without
  // nesting a call per level.
  os::RegKey tree;
  os::RegKey* k = &tree;
  for (size_t i = 0; i < os::kMaxRegistryKeyDepth; ++i) k = &k->addSubkey("a");
  k->setValue("v", os::RegValueType::String).data = "x";
  os::RegKey back;
  EXPECT_TRUE(os::parseRegistry(os::serializeRegistry(tree), back));
  EXPECT_EQ(os::serializeRegistry(back), os::serializeRegistry(tree));
  auto deeper = std::make_unique<os::RegKey>();
  k = deeper.get();
  for (int i = 0; i < 1000000; ++i) k = &k->addSubkey("a");
  deeper.reset();
}

TEST(RegistryStoreFile, aStoreOfManyKeysAndValuesReadsWhole) {
  std::string text = "VelmorRegistry 1\nkey /\n";
  for (int i = 0; i < 100000; ++i) text += "sz v" + std::to_string(i) + " " + std::to_string(i) + "\n";
  for (int i = 0; i < 200000; ++i) text += "key /k" + std::to_string(i) + "\nsz V " + std::to_string(i) + "\n";
  text += "sz V%20 again\nkey /k7\nsz v later\nkey /\nsz V5 five\n";
  os::RegKey root;
  ASSERT_TRUE(os::parseRegistry(text, root));
  ASSERT_EQ(root.values.size(), 100000u);
  EXPECT_EQ(root.findValue("v5")->data, "five") << "a value named again is replaced, in any case";
  ASSERT_EQ(root.subkeys.size(), 200000u) << "a key named again is the same key";
  EXPECT_EQ(root.subkeys[199999]->name, "k199999");
  EXPECT_EQ(root.subkeys[199999]->values.size(), 2u);
  EXPECT_EQ(root.subkeys[199999]->findValue("V ")->data, "again");
  EXPECT_EQ(root.subkeys[7]->findValue("v")->data, "later");
  os::RegKey back;
  EXPECT_TRUE(os::parseRegistry(os::serializeRegistry(root), back));
  EXPECT_EQ(os::serializeRegistry(back), os::serializeRegistry(root));
}

class StoreFolder : public testing::Test {
 protected:
  TempFolder dir;
  ScopedEnv user{"XDG_CONFIG_HOME", dir.path().c_str()};
  const std::string store = dir / "Harbeck/registry.conf";

  static std::string read(const char* name) {
    auto t = os::RegistryTransaction::open(os::RegistryRoot::CurrentUser, false);
    const os::RegValue* v = t->root().findValue(name);
    return v ? v->data : "<none>";
  }
  static bool write(const char* name, const char* value) {
    auto t = os::RegistryTransaction::open(os::RegistryRoot::CurrentUser, true);
    if (!t) return false;
    t->root().setValue(name, os::RegValueType::String).data = value;
    return t->commit();
  }
};

TEST_F(StoreFolder, aDamagedStoreIsReportedOnceKeptAsideAndRepairedByTheNextWrite) {
  ASSERT_TRUE(write("Kept", "1"));
  const std::string damaged = "VelmorRegistry 1\nkey /\nsz Kept 1\n   \nsz Other 2\n";
  testsupport::writeFileText(store, damaged);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read("Kept"), "1");
  EXPECT_EQ(read("Other"), "2");
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("1 malformed line (the first is line 4)"), std::string::npos) << report;
  EXPECT_EQ(report.find('\n'), report.size() - 1) << "one report for any number of reads: " << report;

  testing::internal::CaptureStderr();
  ASSERT_TRUE(write("New", "3"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the same content is not reported again";
  EXPECT_EQ(testsupport::readFileText(store + ".bad"), damaged) << "the damaged file is kept whole";
  EXPECT_EQ(testsupport::readFileText(store), "VelmorRegistry 1\nkey /\nsz Kept 1\nsz Other 2\nsz New 3\n")
      << "the write keeps every value that read";
  testing::internal::CaptureStderr();
  EXPECT_EQ(read("Other"), "2");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StoreFolder, aReadParsesTheFileOnlyWhenItsStampChanged) {
  ASSERT_TRUE(write("Value", "1"));
  EXPECT_EQ(read("Value"), "1");
  struct stat before;
  ASSERT_EQ(::stat(store.c_str(), &before), 0);

  // The same size in the same file with the same time: the tree read before serves.
  const std::string text = testsupport::readFileText(store);
  std::string changed = text;
  changed[changed.size() - 2] = '2';
  testsupport::writeFileText(store, changed);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, store.c_str(), times, 0), 0);
  struct stat same;
  ASSERT_EQ(::stat(store.c_str(), &same), 0);
  ASSERT_EQ(same.st_ino, before.st_ino);
  EXPECT_EQ(read("Value"), "1") << "an unchanged stamp is not read again";

  // One nanosecond later is another content.
  struct timespec later[2] = {before.st_atim, before.st_mtim};
  later[1].tv_nsec = (later[1].tv_nsec + 1) % 1000000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, store.c_str(), later, 0), 0);
  EXPECT_EQ(read("Value"), "2");

  // So is another size, and another file of the same size and time.
  testsupport::writeFileText(store, text + "sz More 3\n");
  EXPECT_EQ(read("More"), "3");
  testsupport::writeFileText(store + ".new", changed);
  ASSERT_EQ(::utimensat(AT_FDCWD, (store + ".new").c_str(), later, 0), 0);
  testsupport::writeFileText(store, text);
  ASSERT_EQ(::utimensat(AT_FDCWD, store.c_str(), later, 0), 0);
  EXPECT_EQ(read("Value"), "1");
  ASSERT_EQ(::rename((store + ".new").c_str(), store.c_str()), 0);
  EXPECT_EQ(read("Value"), "2") << "a file renamed over the store is another inode";

  // A write leaves its own tree for the reads that follow; a removed store is empty.
  ASSERT_TRUE(write("Value", "4"));
  EXPECT_EQ(read("Value"), "4");
  ASSERT_EQ(::unlink(store.c_str()), 0);
  EXPECT_EQ(read("Value"), "<none>");
}

}  // namespace
