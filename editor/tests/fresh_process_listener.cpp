// Every test of the editor's program starts as a fresh process would: the shell's
// process-wide state (shell/tests/fresh_process.h) and the filter area height all editors
// of a process share.

#include "editor/editor_settings.h"
#include "shell/tests/fresh_process.h"

namespace {

class FreshEditorProcess : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { setFilterAreaHeight(kNoFiltersHeightYet); }
};

[[maybe_unused]] const bool installed = [] {
  presettest::installFreshProcessPerTest();
  testing::UnitTest::GetInstance()->listeners().Append(new FreshEditorProcess);
  return true;
}();

}  // namespace
