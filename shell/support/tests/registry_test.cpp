/*
 * Checks reading and writing of registry values against two stores, one for the user and one for
 * the machine, both kept as files in a temporary folder. The fixture points the environment there
 * before each test body runs. Its put and get work on one named root, so a test can prepare and
 * inspect either store without relying on the scope numbers, which decide the root to use first
 * and whether the other one steps in. Later tests turn to key matching, deletion, value types, the
 * counted settings key and damaged store files.
 */
#include "shell/support/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/registry_store.h"
#include "shell/support/trace_log.h"
#include "tests/support/temp_folder.h"

using os::RegistryRoot;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

// The settings key takes this same value when initSettingsKey is given null.
constexpr const char* kKey = "SOFTWARE/Harbeck/Velmor2";

// Per-user and machine stores in a temporary folder, reached through the environment.
class RegistryTest : public testing::Test {
 protected:
  // Members are built in order of declaration, and the three variables below take their paths from
  // dir, so it has to come first.
  TempFolder dir;
  ScopedEnv home{"HOME", dir.path().c_str()};
  ScopedEnv user{"XDG_CONFIG_HOME", (dir / "user").c_str()};
  ScopedEnv machine{"XDG_CONFIG_DIRS", (dir / "machine").c_str()};

  // Writes to one root directly, past the scope rules. Subkeys are reused only on an exact match
  // of the name, and a null value creates the keys alone. A failed ASSERT leaves this helper, not
  // the calling test.
  static void put(RegistryRoot root, const std::string& path, const char* name, const char* value) {
    auto t = os::RegistryTransaction::open(root, true);
    ASSERT_NE(t, nullptr);
    os::RegKey* k = &t->root();
    size_t i = 0;
    // For a/b the parts are cut at i=0, j=1 and at i=2, j=3. Then i is 4, past the size of 3, and
    // the loop ends.
    while (i <= path.size()) {
      size_t j = path.find('/', i);
      if (j == std::string::npos) j = path.size();
      std::string part = path.substr(i, j - i);
      os::RegKey* next = nullptr;
      for (auto& s : k->subkeys)
        if (s->name == part) next = s.get();
      k = next ? next : &k->addSubkey(part);
      i = j + 1;
    }
    if (value) k->setValue(name, os::RegValueType::String).data = value;
    ASSERT_TRUE(t->commit());
  }
  // Looks at one root only, so a value that is missing there is not hidden by a fallback to the
  // other root.
  static std::optional<std::string> get(RegistryRoot root, const char* name) {
    RegistryReadAction a(name);
    if (!walkRegistry(root, kKey, a)) return std::nullopt;
    return a.take();
  }
  // The machine store can still be read but no longer written: its lock cannot be taken.
  void lockMachineStore() {
    ::unlink((dir / "machine/Harbeck/registry.lock").c_str());
    // A folder under the lock's name is what blocks it. The unlink comes first because mkdir fails
    // on an existing name, and machine/Harbeck must already exist, so a value has to be put in the
    // machine store beforehand.
    ASSERT_EQ(::mkdir((dir / "machine/Harbeck/registry.lock").c_str(), 0755), 0);
  }
};

// Turns an absent value into text, so that one comparison covers both outcomes and a failure
// prints readably.
std::string show(const std::optional<std::string>& v) { return v ? *v : "(none)"; }

}  // namespace

TEST_F(RegistryTest, readScopesPickTheirFirstRootAndFallback) {
  struct Case {
    int scope;
    bool user, machine;
    const char* expect;
  };
  // Scope 1 reads the user store only and 6 the machine store only. Scopes 3 and 5 try the user
  // first and then the machine, 2 and 4 the other way round. Of the numbers outside 1 to 6, 7 and
  // 9 reach the machine store, and 0 does not find the user's value.
  const Case cases[] = {
      {1, true, true, "U"},  {1, false, true, nullptr}, {2, true, true, "M"},  {2, true, false, "U"},
      {3, true, true, "U"},  {3, false, true, "M"},     {4, true, true, "M"},  {4, true, false, "U"},
      {5, true, true, "U"},  {5, false, true, "M"},     {6, true, true, "M"},  {6, true, false, nullptr},
      {7, false, true, "M"}, {0, true, false, nullptr}, {9, false, true, "M"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The stores last for the whole test, so a fresh name for each case keeps earlier values out
    // of later reads.
    std::string name = "Value" + std::to_string(n++);
    if (c.user) put(RegistryRoot::CurrentUser, kKey, name.c_str(), "U");
    if (c.machine) put(RegistryRoot::LocalMachine, kKey, name.c_str(), "M");
    EXPECT_EQ(show(readRegistryString(c.scope, name.c_str(), kKey)), c.expect ? c.expect : "(none)")
        << "scope " << c.scope << " user " << c.user << " machine " << c.machine;
  }
}

TEST_F(RegistryTest, writeScopesPickTheirRootAndCleanUpTheFallback) {
  struct Case {
    int scope;
    bool machineWritable;
    bool answer;
    const char* user;     // afterwards
    const char* machine;  // afterwards
  };
  // Both stores hold old before each write. Scopes 2 and 4 write the machine store and turn to the
  // user store when it is locked. Scopes 4 and 5 also delete the other root's copy; for 5 with the
  // machine locked that copy stays, yet the answer is still true. Scope 6 has no second choice and
  // fails.
  const Case cases[] = {
      {1, true, true, "new", "old"},   {2, true, true, "old", "new"},   {2, false, true, "new", "old"},
      {3, true, true, "new", "old"},   {4, true, true, nullptr, "new"}, {4, false, true, "new", "old"},
      {5, true, true, "new", nullptr}, {5, false, true, "new", "old"},  {6, true, true, "old", "new"},
      {6, false, false, "old", "old"}, {7, true, true, "old", "new"},
  };
  // The name comes from the position in the table, so c must refer to the element itself; the
  // address of a copy would give a meaningless index.
  auto nameOf = [&](const Case& c) { return "W" + std::to_string(&c - cases); };
  auto check = [&](const Case& c) {
    std::string name = nameOf(c);
    EXPECT_EQ(writeRegistryString(c.scope, name.c_str(), "new", kKey), c.answer) << "scope " << c.scope;
    EXPECT_EQ(show(get(RegistryRoot::CurrentUser, name.c_str())), c.user ? c.user : "(none)")
        << "user store, scope " << c.scope << " machine writable " << c.machineWritable;
    EXPECT_EQ(show(get(RegistryRoot::LocalMachine, name.c_str())), c.machine ? c.machine : "(none)")
        << "machine store, scope " << c.scope << " machine writable " << c.machineWritable;
  };
  // All old values are stored before the lock is blocked, since put could not commit to the
  // machine store afterwards. For the same reason the writable cases run first.
  for (const Case& c : cases) {
    put(RegistryRoot::CurrentUser, kKey, nameOf(c).c_str(), "old");
    put(RegistryRoot::LocalMachine, kKey, nameOf(c).c_str(), "old");
  }
  for (const Case& c : cases)
    if (c.machineWritable) check(c);
  lockMachineStore();
  for (const Case& c : cases)
    if (!c.machineWritable) check(c);
}

TEST_F(RegistryTest, keyPartsMatchInAnyCaseAndMissingKeysAreCreated) {
  enableConsoleTrace();
  // The capture has to begin before the write, because the trace lines go to standard output while
  // the keys are being made.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(writeRegistryString(1, "KnobMode", "2", "Software/harbeck/NEW/Deeper"));
  std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(trace.find("RegistryDoValue Would like to create Software\nCould create\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("RegistryDoValue Would like to create Deeper\nCould create\n"), std::string::npos) << trace;
  // The name of the value is matched in any case as well, not just the parts of the key.
  EXPECT_EQ(show(readRegistryString(1, "knobmode", "SOFTWARE/HARBECK/new/deeper")), "2");
  EXPECT_TRUE(writeRegistryString(1, "KnobMode", "3", "software/Harbeck/new/DEEPER"));
  auto t = os::RegistryTransaction::open(RegistryRoot::CurrentUser, false);
  ASSERT_EQ(t->root().subkeys.size(), 1u) << "the same key was reached, none added";
  // The spelling of the first write stays, although the later one said software.
  EXPECT_EQ(t->root().subkeys[0]->name, "Software");
  EXPECT_EQ(show(readRegistryString(1, "KnobMode", "Software/Harbeck/New/Deeper")), "3");
}

TEST_F(RegistryTest, emptyTextDeletesAndDeletingMissingValuesSucceeds) {
  ASSERT_TRUE(writeRegistryString(1, "Gone", "x", kKey));
  // Empty text is a request to delete and is not stored as an empty string, so the read below
  // finds no value at all.
  EXPECT_TRUE(writeRegistryString(1, "Gone", "", kKey));
  EXPECT_FALSE(readRegistryString(1, "Gone", kKey));
  EXPECT_TRUE(writeRegistryString(1, "Gone", nullptr, kKey)) << "a missing value counts as deleted";
  EXPECT_TRUE(writeRegistryString(1, "Other", "", "No/Such/Key")) << "nothing to delete";
  auto t = os::RegistryTransaction::open(RegistryRoot::CurrentUser, false);
  for (auto& k : t->root().subkeys) EXPECT_NE(k->name, "No") << "no key is created for a deletion";
}

TEST_F(RegistryTest, failedWriteUnderANewKeyIsAFailure) {
  // A value name that is not UTF-8 makes the write itself fail after the keys were made.
  EXPECT_FALSE(writeRegistryString(1, "\xff\xfe", "v", "Brand/New"));
}

TEST_F(RegistryTest, stringLimitTypesBinaryAndMultiStrings) {
  std::string ok(1022, 'a'), tooLong(1023, 'a');  // UTF-16 with terminator: 2046 and 2048 bytes
  ASSERT_TRUE(writeRegistryString(1, "Ok", ok.c_str(), kKey));
  // The limit acts on reading: this write succeeds, but the value needs (1023 + 1) * 2 = 2048
  // bytes and is not read back.
  ASSERT_TRUE(writeRegistryString(1, "Long", tooLong.c_str(), kKey));
  EXPECT_EQ(readRegistryString(1, "Ok", kKey).value_or("").size(), 1022u);
  EXPECT_FALSE(readRegistryString(1, "Long", kKey));

  // The store is a text file of lines, so the zero, the newline and the space come back only if
  // they are encoded on the way in.
  const uint8_t bytes[] = {0, 1, 0xFF, '\n', ' '};
  ASSERT_TRUE(writeRegistryBinary(1, "Bin", bytes, 5, kKey));
  auto bin = readRegistryBinary(1, "Bin", kKey);
  ASSERT_TRUE(bin);
  EXPECT_EQ(*bin, std::vector<uint8_t>(bytes, bytes + 5));
  EXPECT_FALSE(readRegistryString(1, "Bin", kKey)) << "another type";
  EXPECT_FALSE(readRegistryBinary(1, "Ok", kKey));
  // A negative length counts as zero and stores an empty value. The one-byte default in the next
  // check gives a missing value the size 1, so 0 means present and empty.
  ASSERT_TRUE(writeRegistryBinary(1, "Empty", bytes, -3, kKey));
  EXPECT_EQ(readRegistryBinary(1, "Empty", kKey).value_or(std::vector<uint8_t>{9}).size(), 0u);
  // Null data deletes the value, whereas a real pointer with no length stored an empty one above.
  EXPECT_TRUE(writeRegistryBinary(1, "Bin", nullptr, 0, kKey));
  EXPECT_FALSE(readRegistryBinary(1, "Bin", kKey));

  {
    auto t = os::RegistryTransaction::open(RegistryRoot::CurrentUser, true);
    // The writes above made SOFTWARE, Harbeck and Velmor2 as the only subkeys at their levels, so
    // index 0 reaches kKey. The pointer belongs to the transaction and must not be used after it.
    os::RegKey* k = t->root().subkeys[0]->subkeys[0]->subkeys[0].get();
    // Reading stops at the empty item, so d is lost, and the others come back reversed. A value
    // without items reads as none rather than as an empty list.
    k->setValue("Multi", os::RegValueType::MultiString).multi = {"a", "b", "c", "", "d"};
    k->setValue("NoItems", os::RegValueType::MultiString);
    ASSERT_TRUE(t->commit());
  }
  auto list = readRegistryMultiString(1, "Multi", kKey);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (RegistryStringList{"c", "b", "a"})) << "head first, up to the first empty text";
  EXPECT_FALSE(readRegistryMultiString(1, "NoItems", kKey));
}

TEST_F(RegistryTest, listGathersMatchingNamesOfBothRoots) {
  put(RegistryRoot::LocalMachine, kKey, "PackA", "1");
  put(RegistryRoot::LocalMachine, kKey, "Other", "1");
  put(RegistryRoot::CurrentUser, kKey, "packB", "1");
  put(RegistryRoot::CurrentUser, kKey, "PACKA", "1");
  // The prefix is matched in any case, which leaves out Other. Names that differ only in case are
  // not merged across the roots, so PACKA and PackA both appear.
  auto list = listRegistryValues(2, "pack", kKey);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (RegistryStringList{"PACKA", "packB", "PackA"}));
  EXPECT_FALSE(listRegistryValues(1, "zzz", kKey));
  // A null prefix accepts every name. Scope 6 sees only the machine store, with its PackA and
  // Other.
  EXPECT_EQ(listRegistryValues(6, nullptr, kKey).value_or(RegistryStringList{}).size(), 2u);
}

TEST_F(RegistryTest, settingsKeyAndItsOperations) {
  EXPECT_EQ(initSettingsKey(nullptr), 0) << "no string 2";
  EXPECT_EQ(settingsKey(), "SOFTWARE/Harbeck/Velmor2");
  // The key is ignored but the call still counts as a use, which is why two releases follow before
  // Custom/Key can be set.
  EXPECT_EQ(initSettingsKey("Other/Key"), 0);
  EXPECT_EQ(settingsKey(), "SOFTWARE/Harbeck/Velmor2") << "a set key stays";
  put(RegistryRoot::LocalMachine, "SOFTWARE/Harbeck/Velmor2", "HostPath64", "/opt/velmor");
  EXPECT_EQ(show(getSettingString("HostPath64")), "/opt/velmor");
  EXPECT_TRUE(setSettingString("IncompatiblePacks", "a b"));
  // A null key stands for the settings key. Scope 6 reads the machine store alone, so the value
  // cannot have come from the user store.
  EXPECT_EQ(show(readRegistryString(6, "IncompatiblePacks", nullptr)), "a b") << "scope 4 writes the machine";
  EXPECT_EQ(show(readKeyString("SOFTWARE/Harbeck/Velmor2", "IncompatiblePacks")), "a b");
  EXPECT_TRUE(writeKeyString("SOFTWARE/Other", "X", "y"));
  EXPECT_EQ(show(readKeyString("software/other", "x")), "y");
  releaseSettingsKey();
  releaseSettingsKey();
  EXPECT_EQ(initSettingsKey("Custom/Key"), 0);
  EXPECT_EQ(settingsKey(), "Custom/Key") << "after the last release a new key may be set";
  releaseSettingsKey();
}

// Instances may be made and destroyed on several host threads at once.
TEST_F(RegistryTest, settingsKeyUseIsSafeFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      const std::string key = "Thread/Key" + std::to_string(t);
      for (int i = 0; i < 2000; ++i) {
        initSettingsKey(key.c_str());
        const std::string seen = settingsKey();
        // The key may be another thread's, since the first use sets it for all, so only the shared
        // prefix is compared. This thread's own use keeps it from being cleared before the
        // release.
        EXPECT_EQ(seen.rfind("Thread/Key", 0), 0u) << seen;
        releaseSettingsKey();
      }
    });
  for (auto& th : threads) th.join();
  // With a use left over, some thread's key would still be set and this one would be ignored.
  EXPECT_EQ(initSettingsKey("After/Key"), 0);
  EXPECT_EQ(settingsKey(), "After/Key") << "every use was released";
  releaseSettingsKey();
}

TEST_F(RegistryTest, storeFilesArePrivateAtomicAndSurviveCorruption) {
  ASSERT_TRUE(writeRegistryString(1, "A", "1", kKey));
  struct stat st;
  ASSERT_EQ(::stat((dir / "user/Harbeck/registry.conf").c_str(), &st), 0);
  // The mask removes the file type bits of st_mode; what remains must give access to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "user/Harbeck").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const std::string& name : testsupport::listFolder(dir / "user/Harbeck"))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "temporary file left: " << name;

  testsupport::writeFileText(dir / "user/Harbeck/registry.conf", "garbage that is no store\n");
  EXPECT_FALSE(readRegistryString(1, "A", kKey));
  // This write starts a new store and moves the unreadable file to registry.conf.bad, so A is gone
  // while B can be read.
  EXPECT_TRUE(writeRegistryString(1, "B", "2", kKey));
  EXPECT_EQ(testsupport::readFileText(dir / "user/Harbeck/registry.conf.bad"), "garbage that is no store\n")
      << "the unreadable store is kept aside, not overwritten";
  EXPECT_EQ(show(readRegistryString(1, "B", kKey)), "2");
}

namespace {

// A store line of only spaces once crashed every program that read the settings.
TEST_F(RegistryTest, aDamagedLineCostsOnlyItselfAndOverDeepPathsAreRefused) {
  ASSERT_TRUE(writeRegistryString(1, "A", "1", kKey));
  const std::string store = dir / "user/Harbeck/registry.conf";
  // The appended lines fall under kKey, whose values end the file: first a blank line, then a
  // string value B with the text 2.
  testsupport::writeFileText(store, testsupport::readFileText(store) + "   \nsz B 2\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(show(readRegistryString(1, "A", kKey)), "1");
  EXPECT_EQ(show(readRegistryString(1, "B", kKey)), "2") << "the values after the bad line read too";
  // Writing C replaces the damaged store, so B must have been taken in by the read that precedes
  // the write.
  EXPECT_TRUE(writeRegistryString(1, "C", "3", kKey));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed"), std::string::npos);
  EXPECT_EQ(show(readRegistryString(1, "B", kKey)), "2") << "a write keeps them";
  EXPECT_EQ(show(readRegistryString(1, "C", kKey)), "3");

  std::string deep = kKey;
  // kKey already has three parts, so the path ends three levels over the limit, whatever its
  // value.
  for (size_t i = 0; i < os::kMaxRegistryKeyDepth; ++i) deep += "/k";
  EXPECT_FALSE(writeRegistryString(1, "D", "4", deep.c_str()));
  EXPECT_FALSE(readRegistryString(1, "D", deep.c_str()));
}

}  // namespace
