#pragma once
// A real PortAudio stream for the tests: JACK with its dummy driver, which runs at the
// pace of a sound card without one.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "standalone/engine/audio_host.h"

extern char** environ;

namespace enginetest {

// A JACK server with the dummy driver, private to the test (its own server name), started
// and stopped by the test; it may be stopped and started again under the same name, as a
// user's server ends and comes back.
class JackDummyServer {
 public:
  explicit JackDummyServer(int rate) : name_("velmor-test-" + std::to_string(getpid())), rate_(rate) {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    start();
  }
  ~JackDummyServer() {
    stop();
    unsetenv("JACK_DEFAULT_SERVER");
  }
  // Starts the server again after `stop` (a running one stays).
  void start() {
    if (pid_ > 0) return;
    // Spawned, not forked: a child forked from a process with threads (the toolkit's, the
    // plug-in's) may hang on a lock another thread held before it reaches exec.
    const std::string r = std::to_string(rate_);
    std::string args[] = {"jackd", "-n", name_, "--no-realtime", "-d", "dummy", "-r", r, "-p", "64"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ends the server as a user does (SIGTERM) and waits until it has gone.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // False when jackd could not be started or has ended (not installed, say).
  bool running() const {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
  }
  // Waits until the server answers its clients (jack_lsp ends well), up to `seconds`.
  bool waitUntilServing(int seconds = 30) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until && running()) {
      if (std::system("jack_lsp >/dev/null 2>&1") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string name_;
  int rate_;
  pid_t pid_ = -1;
};

// What a JACK tool prints on the test's server (jack_lsp -c, say).
inline std::string jackToolOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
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

inline constexpr const char* kJack = "JACK Audio Connection Kit";

// A new audio host once PortAudio sees the server's device "system"; PortAudio lists
// JACK's devices only if the server answers when it starts, and the server needs a moment.
inline std::unique_ptr<AudioHost> hostSeeingJack(const JackDummyServer& server, AudioHost::Listener* listener) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until && server.running()) {
    auto host = std::make_unique<AudioHost>(listener);
    if (host->getOutputChannelCount(kJack, "system") > 0) return host;
    host.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return nullptr;
}

}  // namespace enginetest
