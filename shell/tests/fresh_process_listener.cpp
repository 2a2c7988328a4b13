// Every test of the shell's program starts as a fresh process would (fresh_process.h).

#include "shell/tests/fresh_process.h"

namespace {
[[maybe_unused]] const bool installed = presettest::installFreshProcessPerTest();
}  // namespace
