/*
 * Checks that preferences are stored as text in the current user's registry store, survive the end
 * of the process and stay apart from machine-wide values. The preference tests first point the
 * home and configuration variables at a temporary folder, then write through one route and read
 * back through another, so both sides must agree on key and store. The last test instead reads a
 * machine record that the build itself left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "shell/support/registry.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/host_preferences.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_folder.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

// The members are set up in this order: the folder must exist first, as the three variables are
// built from its path. They are destroyed in reverse, so the folder outlasts them.
struct PrefsHome {
  TempFolder dir;
  ScopedEnv home{"HOME", dir.path().c_str()};
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  ScopedEnv machine{"XDG_CONFIG_DIRS", (dir / "machine").c_str()};
  PrefsHome() { host::prefsKeyUtf8() = "SOFTWARE/Harbeck/Velmor/Host64"; }
};

}  // namespace

TEST(HostPreferences, readIntKeepsItsFirstCharacterRule) {
  const struct {
    std::string text;
    int value;
  } cases[] = {
      {"12", 12},          {"256", 256},        {"", 0},     {"-1", 0},  // '-' + 48 is ']'
      {std::string(1, '\x05'), 5},  {"\x01" "2", 12},  {"abc", 0},  {"7x", 7},
      {" 3", 0},  // ' ' + 48 is 'P'
      {"99999999999", 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(host::preferenceTextToInt(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(HostPreferences, valuesSurviveARestartOfTheProgram) {
  PrefsHome h;
  // Another process writes and ends, as the program does at exit.
  const pid_t child = ::fork();
  // The child leaves through _exit, which runs no destructors, so each write must have reached the
  // store by itself.
  if (child == 0) {
    host::HostPreferences p;
    p.writeString("AudioOutDevice", "Ger\xc3\xa4t \xe2\x80\x93 Ausgang");
    p.writeInt("BufferSize", 512);
    p.writeInt("EffectRouting0", 2);
    p.writeInt("Minus", -1);
    p.writeString("Path0", "/home/user/Pl\xc3\xbcg-ins");
    p.clearValue("OutChannel_L0");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  host::HostPreferences p;
  EXPECT_EQ(p.readString("AudioOutDevice"), "Ger\xc3\xa4t \xe2\x80\x93 Ausgang") << "UTF-8 both ways";
  EXPECT_EQ(p.readInt("BufferSize"), 512);
  EXPECT_EQ(p.readInt("EffectRouting0"), 2);
  EXPECT_EQ(p.readString("Minus"), "-1") << "written with %i";
  EXPECT_EQ(p.readInt("Minus"), 0) << "and read back as 0";
  EXPECT_EQ(p.readString("Path0"), "/home/user/Pl\xc3\xbcg-ins");
  EXPECT_EQ(p.readInt("Absent"), 0);
  EXPECT_EQ(p.readString("Absent"), "");
  // A cleared value is still there, empty (the program empties 64 channel values so).
  auto cleared = readRegistryString(1, "OutChannel_L0", "SOFTWARE/Harbeck/Velmor/Host64");
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(*cleared, "");
}

TEST(HostPreferences, areTheCurrentUsersOnlyNeverTheMachines) {
  PrefsHome h;
  // A machine-wide value under the same key is not a preference.
  ::mkdir((h.dir / "machine").c_str(), 0755);
  // Must succeed, or the empty read below would prove nothing.
  ASSERT_TRUE(writeRegistryString(0, "Path0", "/machine/folder", "SOFTWARE/Harbeck/Velmor/Host64"));
  host::HostPreferences p;
  EXPECT_EQ(p.readString("Path0"), "");
  p.writeString("Path0", "/mine");
  EXPECT_EQ(readRegistryString(0, "Path0", "SOFTWARE/Harbeck/Velmor/Host64").value_or(""), "/machine/folder")
      << "a preference write never reaches the machine store";
}

TEST(MachineRecords, theBuildRecordsWhereItPutTheLibraryForProgramsRunFromTheBuildTree) {
  // Unsets the variable, so the record has to be found without any help from the environment.
  ScopedEnv noDirs("XDG_CONFIG_DIRS", nullptr);
  auto folder = readRegistryString(0, "PlugPath64", "SOFTWARE/Harbeck/Velmor2", 1);
  ASSERT_TRUE(folder.has_value()) << "record in " << testsupport::programPath(VELMOR_MACHINE_CONFIG_DIR);
  EXPECT_EQ(*folder, testsupport::programPath(VELMOR_PLUG_FOLDER));
  EXPECT_FALSE(readRegistryString(1, "PlugPath64", "SOFTWARE/Harbeck/Velmor2", 1).has_value())
      << "a machine record, not the user's";
}
