#pragma once
// A JACK server with the dummy driver for tests that need a real, paced audio device, and
// an audio host that waits until PortAudio sees the server's device.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "standalone/engine/audio_host.h"

namespace enginetest {

// A JACK server with the dummy driver, private to its test (its own server name), started
// and stopped by the test.
class JackDummyServer {
 public:
  explicit JackDummyServer(int rate) : name_("velmor-test-" + std::to_string(getpid())) {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    pid_ = fork();
    if (pid_ == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      const std::string r = std::to_string(rate);
      execlp("jackd", "jackd", "-n", name_.c_str(), "--no-realtime", "-d", "dummy", "-r", r.c_str(), "-p", "64",
             static_cast<char*>(nullptr));
      _exit(127);
    }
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
