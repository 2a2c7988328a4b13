// The shared resources live from the first engine object to the last; a test that builds a
// preset without one acquires them and nobody releases them. Each test here ends with them
// released once no engine object is left, so every test starts as a fresh process would.

#include <gtest/gtest.h>

#include "model/core.h"
#include "model/shared_res.h"

namespace {

class ReleaseSharedResources : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    if (Core::getNumCores() == 0) SharedRes::deleteInstance();
  }
};

[[maybe_unused]] const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ReleaseSharedResources);
  return true;
}();

}  // namespace
