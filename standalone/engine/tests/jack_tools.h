#pragma once
// JACK's own tools (package jackd2) run by the tests against their dummy server: a tone
// from another client, a recording of any ports, the port list, a port's connections; and
// how the tests start their servers.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A lock file in /tmp that every user's tests share, as a read-only descriptor (flock
// works on one); -1 when it can be neither opened nor made.
inline int openSharedLockFile(const std::string& path) {
  // Opened before it is created: /tmp may refuse O_CREAT on another user's file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  return fd;
}

// JACK keeps one table of at most eight live servers on a machine, and a server started
// while it is full ends at once. Test servers share four slots machine-wide, so parallel
// test runs never fill it and the user's own servers keep their room. A slot's server is
// named after the slot: JACK frees a table entry only for a server of the same name, so an
// entry left by a server that was killed outright is taken over by the slot's next one
// instead of staying full for good.
inline constexpr int kJackTestServerSlots = 4;

// A free slot's lock, as a descriptor, and its number in `index`; -1 when none came free
// within `patience`. A slot is a lock on a file, which the kernel releases when its
// holders end, killed or not.
inline int takeJackServerSlot(std::chrono::seconds patience, int* index) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    for (int i = 0; i < kJackTestServerSlots; ++i) {
      const int fd = openSharedLockFile("/tmp/velmor-jack-slot-" + std::to_string(i));
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        *index = i;
        return fd;
      }
      ::close(fd);
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The ports a test server offers at most. JACK's default (2048) makes a server take
// 103 MiB of /dev/shm; 128, plenty for the program's and the tools' ports, makes it 41 MiB.
inline constexpr int kJackTestServerPorts = 128;
// What a test server with its clients takes of /dev/shm, with a margin.
inline constexpr unsigned long long kJackTestServerShm = 48ull << 20;

// A server takes its shared memory as it starts, and a server or client that finds
// /dev/shm full dies of SIGBUS (a container's /dev/shm is often 64 MiB): a second server
// would end the first one too. Waits, for `patience` at the most, until /dev/shm has room
// for one more test server, and holds the machine-wide start-up lock, so that no other
// test takes the room before this server has it: the lock's descriptor, to be closed once
// the server serves; -1 without the lock file.
inline int lockJackServerStart(std::chrono::seconds patience) {
  const int fd = openSharedLockFile("/tmp/velmor-jack-start");
  if (fd < 0) return -1;
  const auto until = std::chrono::steady_clock::now() + patience;
  auto freeShm = [] {
    struct statvfs shm;
    if (::statvfs("/dev/shm", &shm) != 0) return kJackTestServerShm;  // none: nothing to wait for
    return static_cast<unsigned long long>(shm.f_bavail) * shm.f_frsize;
  };
  while (std::chrono::steady_clock::now() < until) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (freeShm() >= kJackTestServerShm) return fd;
      ::flock(fd, LOCK_UN);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The server starts all the same; say why it may not.
  if (freeShm() < kJackTestServerShm) {
    std::fprintf(stderr, "JACK test server: /dev/shm keeps %llu MiB free, a server takes %llu MiB\n",
                 freeShm() >> 20, kJackTestServerShm >> 20);
  }
  return fd;
}

// One tool as a child process. Its standard output goes to `output` (discarded when
// empty); `handOn`, a descriptor of the caller's, stays open in it (a lock it then holds
// too); a tool still running is ended with the object.
class JackTool {
 public:
  explicit JackTool(std::vector<std::string> args, const std::string& output = {}, int handOn = -1) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // To a number of its own: a descriptor duplicated onto itself would keep its close-on-exec.
    if (handOn >= 0) posix_spawn_file_actions_adddup2(&actions, handOn, handOn == 100 ? 101 : 100);
    if (spawnTiedToTest(&pid_, argv, &actions) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~JackTool() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    wait();
  }
  JackTool(const JackTool&) = delete;
  JackTool& operator=(const JackTool&) = delete;

  // Whether it still runs (one that has ended is reaped: `wait` then answers -1).
  bool running() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) != 0) pid_ = -1;
    return pid_ > 0;
  }
  // The tool's exit code once it has ended; -1 when it did not start, a signal ended it, or
  // it still ran after `patience` (it is then killed): a JACK client can hang for good on
  // a lock that a killed server held.
  int wait(std::chrono::seconds patience = std::chrono::minutes(2)) {
    if (pid_ <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + patience;
    int status = 0;
    auto pause = std::chrono::milliseconds(1);
    pid_t ended;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 || (ended < 0 && errno == EINTR)) {
      if (std::chrono::steady_clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The server's port names as `jack_lsp` lists them; `scratch` is a file for its output.
inline std::vector<std::string> jackPorts(const std::string& scratch) {
  std::vector<std::string> ports;
  if (JackTool({"jack_lsp"}, scratch).wait(std::chrono::seconds(20)) != 0) return ports;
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

// What a JACK tool prints on the test's server (jack_lsp -c, say).
inline std::string jackToolOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(("timeout 60 " + command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The connections jack_lsp -c lists for the port (its lines indented under it), sorted.
inline std::vector<std::string> jackConnectionsOf(const std::string& port) {
  std::vector<std::string> found;
  const std::string listing = jackToolOutput("jack_lsp -c");
  bool under = false;
  size_t at = 0;
  while (at < listing.size()) {
    const size_t end = std::min(listing.find('\n', at), listing.size());
    const std::string line = listing.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line[0] != ' ') {
      under = line == port;
    } else if (under) {
      found.push_back(line.substr(line.find_first_not_of(' ')));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Waits until the port has just these connections (sorted), up to `seconds`: the
// server shows a change of its graph to other clients from its next cycle on.
inline bool jackConnectionsBecome(const std::string& port, const std::vector<std::string>& expected,
                                  int seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (jackConnectionsOf(port) != expected) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace enginetest
