#include "tests/support/child_process.h"

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace testsupport {

pid_t spawnChild(const std::vector<std::string>& args, const ChildIo& io, char* const* env) {
  if (args.empty()) return -1;
  // Spawned, not forked: a child forked from a process with threads may hang on a lock
  // another thread held. setpriv sets the parent-death signal and then runs the program,
  // which keeps it across exec.
  std::vector<std::string> line = {"setpriv", "--pdeathsig", "KILL", "--"};
  line.insert(line.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : line) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int outFlags = O_WRONLY | O_CREAT | (io.truncateOutput ? O_TRUNC : O_APPEND);
  posix_spawn_file_actions_addopen(&actions, 0, io.stdinPath.c_str(), O_RDONLY, 0);
  if (!io.stdoutPath.empty()) posix_spawn_file_actions_addopen(&actions, 1, io.stdoutPath.c_str(), outFlags, 0600);
  if (!io.stderrPath.empty()) posix_spawn_file_actions_addopen(&actions, 2, io.stderrPath.c_str(), outFlags, 0600);
  if (io.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, io.fd3, 3);
  if (!io.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, io.folder.c_str());
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env ? env : environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace testsupport
