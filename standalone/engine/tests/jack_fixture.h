#pragma once
// A real PortAudio stream for the tests: JACK with its dummy driver, which runs at the
// pace of a sound card without one.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "standalone/engine/audio_host.h"
#include "standalone/engine/tests/jack_tools.h"

extern char** environ;

namespace enginetest {

// A JACK server with the dummy driver, private to the test (its own server name), started
// and stopped by the test.
class JackDummyServer {
 public:
  explicit JackDummyServer(int rate) : name_("velmor-test-" + std::to_string(getpid())) {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    // Spawned, not forked: a child forked from a process with threads (the toolkit's, the
    // plug-in's) may hang on a lock another thread held before it reaches exec.
    const std::string r = std::to_string(rate);
    std::string args[] = {"jackd", "-n", name_, "--no-realtime", "-d", "dummy", "-r", r, "-p", "64"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_ = startJackServer(name_, argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~JackDummyServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    unsetenv("JACK_DEFAULT_SERVER");
  }
  // False when jackd could not be started or has ended (not installed, say).
  bool running() const {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
};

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
