// The error report and the trace are process-wide ("the first message of a process" gets
// the time stamp). Every test here starts with them as a fresh process has them, so the
// program passes run whole as well as one test per process.

#include <gtest/gtest.h>

#include "shell/support/trace_log.h"

namespace {

class FreshTraceLog : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { resetTraceLog(); }
};

[[maybe_unused]] const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshTraceLog);
  return true;
}();

}  // namespace
