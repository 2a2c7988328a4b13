#pragma once
// JACK's own tools (package jackd2) run by the tests against their dummy server: a tone
// from another client, a recording of any ports, the port list; and how the tests start
// their servers.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace enginetest {

// Spawns `argv` (ending in nullptr) through util-linux's setpriv, which asks the kernel to
// end it with SIGTERM when the spawning thread dies: a test killed at its time-out or by a
// crash runs no destructor, and would leave its server or tool running. The signal
// follows the thread, not the process: spawn from the test's own thread. Spawned, not
// forked: a fork of a process with threads may hang before it reaches exec.
inline int spawnTiedToTest(pid_t* pid, const std::vector<char*>& argv, const posix_spawn_file_actions_t* actions) {
  static char setpriv[] = "setpriv", option[] = "--pdeathsig", term[] = "TERM", end[] = "--";
  std::vector<char*> tied{setpriv, option, term, end};
  tied.insert(tied.end(), argv.begin(), argv.end());
  return posix_spawnp(pid, setpriv, actions, nullptr, tied.data(), environ);
}

// JACK keeps one table of at most eight live servers on a machine, and a server started
// while it is full ends at once. Test servers share four slots machine-wide, so parallel
// test runs never fill it and the user's own servers keep their room.
inline constexpr int kJackTestServerSlots = 4;

// A free slot's lock, as a descriptor; -1 when none came free within `patience`. A slot is
// a lock on a file, which the kernel releases when its holders end, killed or not.
inline int takeJackServerSlot(std::chrono::seconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    for (int i = 0; i < kJackTestServerSlots; ++i) {
      const std::string path = "/tmp/velmor-jack-slot-" + std::to_string(i);
      // Opened before it is created: /tmp may refuse O_CREAT on another user's file.
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
      ::close(fd);
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Starts the JACK server `argv` runs (named `name`) as spawnTiedToTest does, in a slot the
// server itself holds (it inherits the lock), and waits until it listens; a server that
// ended at once (another program's may have filled the table) is started again. Its pid,
// or -1 when none could be started.
inline pid_t startJackServer(const std::string& name, const std::vector<char*>& argv,
                             posix_spawn_file_actions_t* actions) {
  const int slot = takeJackServerSlot(std::chrono::minutes(5));  // without one, try all the same
  if (slot >= 0) posix_spawn_file_actions_adddup2(actions, slot, slot == 100 ? 101 : 100);
  const std::string socket = "/dev/shm/jack_" + name + "_" + std::to_string(::getuid()) + "_0";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t pid = -1;
  for (;;) {
    if (spawnTiedToTest(&pid, argv, actions) != 0) {
      pid = -1;
      break;
    }
    while (std::chrono::steady_clock::now() < until && ::access(socket.c_str(), F_OK) != 0) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid > 0 || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (slot >= 0) ::close(slot);
  return pid;
}

// One tool as a child process. Its standard output goes to `output` (discarded when
// empty); a tool still running is ended with the object.
class JackTool {
 public:
  explicit JackTool(std::vector<std::string> args, const std::string& output = {}) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (spawnTiedToTest(&pid_, argv, &actions) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~JackTool() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    wait();
  }
  JackTool(const JackTool&) = delete;
  JackTool& operator=(const JackTool&) = delete;

  // The tool's exit code once it has ended; -1 when it did not start or a signal ended it.
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The server's port names as `jack_lsp` lists them; `scratch` is a file for its output.
inline std::vector<std::string> jackPorts(const std::string& scratch) {
  std::vector<std::string> ports;
  if (JackTool({"jack_lsp"}, scratch).wait() != 0) return ports;
  std::FILE* f = std::fopen(scratch.c_str(), "r");
  if (!f) return ports;
  char line[512];
  while (std::fgets(line, sizeof(line), f)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) ports.push_back(name);
  }
  std::fclose(f);
  return ports;
}

// The first port, within ten seconds, whose name ends in `suffix` and whose client is none
// of `others`; "" when none shows.
inline std::string waitForJackPort(const std::string& suffix, const std::vector<std::string>& others,
                                   const std::string& scratch) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    for (const std::string& port : jackPorts(scratch)) {
      if (port.size() < suffix.size() || port.compare(port.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      const std::string client = port.substr(0, port.find(':'));
      bool other = false;
      for (const std::string& o : others) other = other || client == o;
      if (!other) return port;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

}  // namespace enginetest
