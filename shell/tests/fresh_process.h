#pragma once
// The shell keeps process-wide state the way a host process has it: the error report's
// "first message of the process", the folders the first plug-in computes and the packs it
// discovers. Tests that stand for separate sessions start each from that state as a
// fresh process has it, so a test program passes run whole as well as one test per process.

#include <gtest/gtest.h>

#include <new>

#include "shell/dkh.h"
#include "shell/preset_library.h"
#include "shell/support/trace_log.h"

namespace presettest {

inline void startAsAFreshProcess() {
  resetTraceLog();
  Dkh::forgetProcessFolders();
  PresetLibrary& library = presetLibrary();
  if (library.instanceCount() != 0) return;  // a test that leaves a plug-in behind keeps its packs
  ScopedLock hold(library.lock);
  library.packData.~PresetPackLibrary();
  new (&library.packData) PresetPackLibrary();
}

class FreshProcessPerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { startAsAFreshProcess(); }
};

// Installs the listener once per test program (from one source file of the program).
inline bool installFreshProcessPerTest() {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessPerTest);
  return true;
}

}  // namespace presettest
