// The process-wide folders of the plug-in base: settings first, then the product's
// description under the XDG folders, then completed from each other.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/support/registry.h"
#include "shell/support/trace_log.h"
#include "shell/support/version.h"
#include "shell/tests/plug_test_host.h"

using namespace plugtest;

namespace {

// Set while static objects are built, so tempHome() has run before a test of this file reads a
// path from its root.
TempHome* const gTempHome = tempHome();

std::string config() { return gTempHome->root + "/config/Harbeck/Velmor"; }
std::string data() { return gTempHome->root + "/data/Harbeck/Velmor"; }
std::string documents() { return gTempHome->root + "/Documents/Harbeck/Velmor"; }

DkhProduct product(int flags) {
  DkhProduct p;
  // The trailing separator is deliberate: the tests expect it to be cut from the resulting
  // HomePath.
  p.homeFolder = "/opt/velmor/";
  p.writeableSubPath = "/Harbeck/Velmor";
  p.writeableFlags = flags;
  return p;
}

bool isFolder(const std::string& path) { return std::filesystem::is_directory(path); }

}  // namespace

TEST(DkhFolders, productDescriptionUnderTheXdgFolders) {
  // A path whose flag is missing is completed from the others. With user and common data set, the
  // documents path takes the user folder, not the common one. With one flag alone, that folder
  // serves all three, and with no flag all three fall back to the trimmed home.
  const struct {
    int flags;
    std::string user, common, docs;
  } cases[] = {
      {DkhProduct::kUserData | DkhProduct::kCommonData, config(), data(), config()},
      {DkhProduct::kDocuments, documents(), documents(), documents()},
      {DkhProduct::kCommonData, data(), data(), data()},
      {0, "/opt/velmor", "/opt/velmor", "/opt/velmor"},
  };
  for (const auto& c : cases) {
    const DkhFolders f = computeDkhFolders(product(c.flags));
    EXPECT_EQ(f.HomePath, "/opt/velmor") << "the final separator goes";
    EXPECT_EQ(f.SourcePath, f.HomePath);
    EXPECT_EQ(f.WriteablePath, c.user) << "flags " << c.flags;
    EXPECT_EQ(f.WriteableComPath, c.common) << "flags " << c.flags;
    EXPECT_EQ(f.WriteableDocPath, c.docs) << "flags " << c.flags;
    for (const std::string* made : {&f.WriteablePath, &f.WriteableComPath, &f.WriteableDocPath}) {
      // A path that fell back to the home is left out, because only folders chosen by a flag are
      // expected to be created on disk.
      if (*made != f.HomePath) {
        EXPECT_TRUE(isFolder(*made)) << *made << " is made";
      }
    }
  }
}

TEST(DkhFolders, settingsComeFirst) {
  initSettingsKey(nullptr);
  ASSERT_TRUE(setSettingString("HomePath", "/srv/home/"));
  ASSERT_TRUE(setSettingString("SourcePath", "/srv/source/"));
  ASSERT_TRUE(writeRegistryString(1, "WriteableDocPath", "/srv/docs"));
  ASSERT_TRUE(writeRegistryString(1, "WriteableComPath", "/srv/common"));
  // These flags alone would give data() for the common path and config() for the documents path,
  // so the /srv values below can only come from the settings.
  const DkhFolders f = computeDkhFolders(product(DkhProduct::kUserData | DkhProduct::kCommonData));
  EXPECT_EQ(f.HomePath, "/srv/home");
  EXPECT_EQ(f.SourcePath, "/srv/source");
  EXPECT_EQ(f.WriteableComPath, "/srv/common");
  EXPECT_EQ(f.WriteableDocPath, "/srv/docs");
  EXPECT_EQ(f.WriteablePath, config()) << "the one missing setting comes from the product";
  // Empty settings count as none: the home the program's tests share is as it was.
  setSettingString("HomePath", "");
  setSettingString("SourcePath", "");
  writeRegistryString(1, "WriteableDocPath", "");
  writeRegistryString(1, "WriteableComPath", "");
  releaseSettingsKey();
}

TEST(DkhFolders, theFirstPlugInOfTheProcessSetsThemForAll) {
  currentHost() = nullptr;
  {
    VelmorPlug first(nullptr);
    const std::string own = ownModulePath();
    // Cutting at the last slash leaves the folder without a separator: "/a/b/plug.so" gives
    // "/a/b".
    EXPECT_EQ(Dkh::folders().HomePath, own.substr(0, own.rfind('/'))) << "beside the library";
    EXPECT_EQ(Dkh::folders().WriteablePath, config());
    EXPECT_EQ(Dkh::folders().WriteableComPath, data());
    EXPECT_EQ(Dkh::folders().WriteableDocPath, config());
    EXPECT_EQ(writeableComFolder(), data()) << "the error report follows the common folder";
  }
  // If the second plug-in computed the folders afresh, its common path would now start with
  // /nowhere. The first instance is already destroyed here, so the values do not depend on its
  // lifetime.
  setenv("XDG_DATA_HOME", "/nowhere", 1);
  VelmorPlug second(nullptr);
  EXPECT_EQ(Dkh::folders().WriteableComPath, data()) << "kept for the life of the process";
}
