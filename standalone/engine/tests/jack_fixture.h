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
#include "tests/support/program_path.h"

namespace enginetest {

// An environment variable set for the object's life, then as it was before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) {
      had_ = true;
      before_ = before;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() { had_ ? setenv(name_, before_.c_str(), 1) : unsetenv(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // The variable's value with `word` added after `separator`.
  static std::string with(const char* name, const std::string& word, char separator) {
    const char* now = std::getenv(name);
    return now && *now ? std::string(now) + separator + word : word;
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string before_;
};

// A JACK server with the dummy driver, private to the test (its own server name), started
// and stopped by the test; it may be stopped and started again under the same name, as a
// user's server ends and comes back. It keeps one of the test servers' slots, and its
// name, for its life.
class JackDummyServer {
 public:
  explicit JackDummyServer(int rate) : rate_(rate) {
    int index = 0;
    slot_ = takeJackServerSlot(std::chrono::minutes(5), &index);  // without one, try all the same
    name_ = slot_ >= 0 ? "velmor-test-slot-" + std::to_string(index) : "velmor-test-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    start();
  }
  ~JackDummyServer() {
    stop();
    if (slot_ >= 0) ::close(slot_);
    unsetenv("JACK_DEFAULT_SERVER");
  }
  JackDummyServer(const JackDummyServer&) = delete;
  JackDummyServer& operator=(const JackDummyServer&) = delete;

  // Starts the server (again after `stop`) and waits until it serves its clients. A server
  // that ends at once is started again, for a minute at the most: a user's JACK registry
  // holds a few servers, which other programs' servers may fill for a while. The server
  // holds the slot too (it inherits the lock), so a server that outlives its test keeps
  // its name from the next test's.
  //
  // It runs synchronously (-S): each cycle ends when every client has run it, so a client
  // that a loaded machine runs late still runs every cycle, in the graph's order. Run
  // asynchronously, the server starts the next cycle without a late client, which then
  // misses it while the clients before it do not: a recording client would hear fewer
  // frames than the program played, and the program's output would no longer line up with
  // the input it was given. The client time-out (-t) gives a cycle seconds instead of two
  // periods before the server goes on without a client.
  void start() {
    if (jackd_) return;
    const int starting = lockJackServerStart(std::chrono::minutes(2));
    const std::string r = std::to_string(rate_), ports = std::to_string(kJackTestServerPorts);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      jackd_ = std::make_unique<JackTool>(std::vector<std::string>{"jackd", "-n", name_, "--no-realtime", "-S", "-t",
                                                                   "500", "--port-max", ports, "-d", "dummy", "-r", r,
                                                                   "-p", "64"},
                                          std::string{}, slot_);
      if (waitUntilServing(20) || running()) break;
      jackd_.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } while (std::chrono::steady_clock::now() < until);
    if (starting >= 0) ::close(starting);
  }
  // Ends the server as a user does (SIGTERM) and waits until it has gone.
  void stop() { jackd_.reset(); }
  // False when jackd could not be started or has ended (not installed, say).
  bool running() const { return jackd_ && jackd_->running(); }
  // Waits until the server answers its clients (jack_lsp ends well), up to `seconds`.
  bool waitUntilServing(int seconds = 30) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until && running()) {
      if (JackTool({"jack_lsp"}).wait(std::chrono::seconds(10)) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The server's name, which its clients find in JACK_DEFAULT_SERVER.
  const std::string& name() const { return name_; }

 private:
  // The clients of the programs and tools the test starts take their turns at opening
  // (jack_open_lock.cpp), as the test's own do; a sanitized program takes the preloaded
  // library before its sanitizer's runtime.
  ScopedEnvironment preload_{"LD_PRELOAD", ScopedEnvironment::with("LD_PRELOAD", testsupport::programPath(VELMOR_JACK_OPEN_LOCK_LIB), ' ')};
  ScopedEnvironment asanOrder_{"ASAN_OPTIONS",
                               ScopedEnvironment::with("ASAN_OPTIONS", "verify_asan_link_order=0", ':')};
  int rate_;
  int slot_ = -1;
  std::string name_;
  std::unique_ptr<JackTool> jackd_;
};

inline constexpr const char* kJack = "JACK Audio Connection Kit";

// The host `make` returns (a new one, or the process-wide one created or rebuilt) once it
// sees the server's device "system", else an empty one after a generous limit. PortAudio
// lists JACK's devices only if its client could open when it started, and the server
// needs a moment after its start: a host that came up without them is made again.
template <typename Make>
auto madeSeeingJack(const JackDummyServer& server, Make make) -> decltype(make()) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server.running()) {
    auto host = make();
    if (host && host->getOutputChannelCount(kJack, "system") > 0) return host;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return nullptr;
}

inline std::unique_ptr<AudioHost> hostSeeingJack(const JackDummyServer& server, AudioHost::Listener* listener) {
  return madeSeeingJack(server, [listener] { return std::make_unique<AudioHost>(listener); });
}

}  // namespace enginetest
