#pragma once
// A real PortAudio stream for the tests: JACK with its dummy driver, which runs at the
// pace of a sound card without one.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "standalone/engine/audio_host.h"
#include "standalone/engine/tests/jack_tools.h"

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
  // Starts the server (again after `stop`) and waits until it serves its clients. A server
  // that ends at once is started again, for a minute at the most: a user's JACK registry
  // holds a few servers, which other programs' servers may fill for a while.
  // The server holds one of the test servers' slots while it runs (it inherits the lock).
  void start() {
    if (jackd_) return;
    const int slot = takeJackServerSlot(std::chrono::minutes(5));  // without one, try all the same
    const std::string r = std::to_string(rate_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      jackd_ = std::make_unique<JackTool>(
          std::vector<std::string>{"jackd", "-n", name_, "--no-realtime", "-d", "dummy", "-r", r, "-p", "64"},
          std::string{}, slot);
      if (waitUntilServing(20) || running()) break;
      jackd_.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } while (std::chrono::steady_clock::now() < until);
    if (slot >= 0) ::close(slot);
  }
  // Ends the server as a user does (SIGTERM) and waits until it has gone.
  void stop() { jackd_.reset(); }
  // False when jackd could not be started or has ended (not installed, say).
  bool running() const { return jackd_ && jackd_->running(); }
  // Waits until the server answers its clients (jack_lsp ends well), up to `seconds`.
  bool waitUntilServing(int seconds = 30) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until && running()) {
      if (JackTool({"jack_lsp"}).wait() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string name_;
  int rate_;
  std::unique_ptr<JackTool> jackd_;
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
