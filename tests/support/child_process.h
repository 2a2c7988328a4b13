#pragma once
// Programs a test starts (the program under test, a JACK server, an X server) end with
// the test process, however it ends: an Xlib error exit, a crash or ctest's timeout kill.
// A child left behind holds ctest's output pipe (ctest then waits for it) or a JACK
// server slot for good.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ChildIo {
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;  // empty: the test's own
  std::string stderrPath;  // empty: the test's own
  bool truncateOutput = true;
  int fd3 = -1;  // becomes the child's descriptor 3 when set
  std::string folder;  // the child's working folder; empty: the test's
};

// Starts args[0] (searched on PATH when it has no slash) with `env` (nullptr: the test's
// own environment). The child receives SIGKILL when the calling thread ends. -1 when
// the program could not be started.
pid_t spawnChild(const std::vector<std::string>& args, const ChildIo& io = {}, char* const* env = nullptr);

}  // namespace testsupport
