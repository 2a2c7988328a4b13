#include "tests/support/sanitizer.h"

#if defined(VELMOR_UNDER_ASAN)
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

namespace {
// Where the sanitizer's runtime is linked into the program (clang), its leak check at exit
// runs after every static object of the program and of its libraries is destroyed; by
// then the toolkits' static lists (wxWidgets' image handlers, its class table) no longer
// reach what they keep for the life of the process, and it reads as lost. The check runs
// first instead, while those lists still hold it, as where the runtime is a library of its
// own (GCC). Real leaks are found all the same: the sanitizer checks once per process.
const int registered = std::atexit([] { __lsan_do_leak_check(); });
}  // namespace

// Named by the link of every test program, so that the archive member is linked in.
extern "C" int velmor_leak_check_at_exit() { return registered; }
#endif
