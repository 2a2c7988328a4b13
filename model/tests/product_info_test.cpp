/*
 * Checks the maker and product settings and the folders derived from them. The setters change the
 * object in place and return it, and the folder getters build their paths from the names held at
 * the time of the call together with the XDG environment variables. The folder test therefore
 * points those variables into a temporary directory first.
 */
#include "model/product_info.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

TEST(ProductInfo, DefaultsAndChainedSetters) {
  const rk::ProductInfo d;
  EXPECT_EQ(d.getMakerName(), "Harbeck");
  EXPECT_EQ(d.getProductName(), "Zentorum");
  EXPECT_FALSE(d.getUsesDocumentsFolder());
  EXPECT_EQ(d.getPresetsPerBank(), 128);
  EXPECT_FALSE(d.getMovesFactoryDatabase());
  EXPECT_TRUE(d.getReadsInstallationInfo());

  rk::ProductInfo p;
  // Zero presets per bank is stored as given, without a minimum.
  rk::ProductInfo& back = p.setProductName("Other").setPresetsPerBank(0).setMovesFactoryDatabase(true);
  // The chain must return the object itself; a returned copy would leave p unchanged after the
  // first setter.
  EXPECT_EQ(&back, &p);
  EXPECT_EQ(p.getMakerName(), "Harbeck");
  EXPECT_EQ(p.getProductName(), "Other");
  EXPECT_FALSE(p.getUsesDocumentsFolder());
  EXPECT_EQ(p.getPresetsPerBank(), 0);
  EXPECT_TRUE(p.getMovesFactoryDatabase());
  EXPECT_TRUE(p.getReadsInstallationInfo());
  p.setMakerName("M").setUsesDocumentsFolder(true).setReadsInstallationInfo(false);
  EXPECT_EQ(p.getMakerName(), "M");
  EXPECT_TRUE(p.getUsesDocumentsFolder());
  EXPECT_FALSE(p.getReadsInstallationInfo());
}

TEST(ProductInfo, FoldersFollowXdgLocations) {
  testsupport::TempFolder dir;
  // The overrides are objects that live to the end of the test, so the paths below do not depend
  // on the machine's own settings.
  testsupport::ScopedEnv home("HOME", dir.path().c_str());
  testsupport::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  testsupport::ScopedEnv docs("XDG_DOCUMENTS_DIR", (dir / "docs").c_str());
  rk::ProductInfo p;
  const juce::String root(dir.path());
  // While the documents folder is switched off, the answer is an empty path, the same as
  // getEmptyFolder gives.
  EXPECT_EQ(p.getCommonDocumentsFolder().getFullPathName(), "");
  EXPECT_EQ(p.getCommonDataFolder().getFullPathName(), root + "/data/Harbeck/Zentorum");
  EXPECT_EQ(p.getUserDataRoot().getFullPathName(), root + "/config/Harbeck");
  EXPECT_EQ(p.getUserDataFolder().getFullPathName(), root + "/config/Harbeck/Zentorum");
  p.setUsesDocumentsFolder(true);
  EXPECT_EQ(p.getCommonDocumentsFolder().getFullPathName(), root + "/docs/Harbeck/Zentorum");
  EXPECT_EQ(rk::ProductInfo::getEmptyFolder().getFullPathName(), "");
  // A name that would leave the root names no folder.
  p.setProductName("../../etc");
  EXPECT_EQ(p.getUserDataFolder().getFullPathName(), "");
  // The root uses the maker name alone, so the refused product name does not affect it.
  EXPECT_EQ(p.getUserDataRoot().getFullPathName(), root + "/config/Harbeck");
}

}  // namespace
