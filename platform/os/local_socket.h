#pragma once
// A message channel between the processes of one user on this machine: a Unix-domain
// socket whose path lies in a private folder (never a network port). A client opens a
// conversation on a topic and sends pokes (an item name, a format code and bytes), each
// acknowledged by the server; the server watches all its conversations at once on a
// thread of its own and refuses peers that run as another user.
//
// Every length on the wire is checked before anything is allocated, and each message
// must arrive whole within the read limit (as must the next one after it), so no client
// can make the server allocate without bound, read past what was sent, hang it, or hold
// off another client.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace os {

struct LocalPoke {
  std::string topic;
  std::string item;
  uint32_t format = 0;
  std::string data;  // exactly the bytes the client sent, NULs included
  bool execute = false;  // an execute request rather than a poke
};

// Limits of one message; a longer one ends the conversation.
constexpr size_t kLocalNameMax = 1024;
constexpr size_t kLocalDataMax = 64 * 1024;

class LocalServer {
 public:
  // Called on the server's thread for every message of an accepted conversation; the
  // answer is the acknowledgement the client receives.
  using Handler = std::function<bool(const LocalPoke&)>;

  // Listens on `socketPath` (its folder must be private; a stale socket file left by a
  // dead owner is replaced). None when the socket cannot be made; `error` says why.
  static std::unique_ptr<LocalServer> create(const std::string& socketPath, Handler handler,
                                             std::string* error = nullptr, int readLimitMs = 5000);
  ~LocalServer();  // stops the thread and removes the socket file
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  const std::string& path() const { return path_; }
  // Conversations refused because the peer runs as another user (for tests and logs).
  int refusedPeers() const { return refused_.load(); }

 private:
  LocalServer() = default;
  void run();

  std::string path_;
  Handler handler_;
  int listenFd_ = -1;
  int wakeFd_[2] = {-1, -1};
  int readLimitMs_ = 5000;
  std::atomic<int> refused_{0};
  std::thread thread_;
};

class LocalClient {
 public:
  // Connects and opens a conversation on the topic; none when no server answers within
  // the time limit.
  static std::unique_ptr<LocalClient> connect(const std::string& socketPath, const std::string& topic,
                                              int timeoutMs = 5000);
  ~LocalClient();
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  // Sends one poke (or execute request) and waits at most `timeoutMs` for its
  // acknowledgement; true when the server acknowledged it.
  bool poke(const std::string& item, const void* data, size_t size, uint32_t format, int timeoutMs = 5000);
  bool execute(const void* data, size_t size, uint32_t format, int timeoutMs = 5000);
  void disconnect();

 private:
  explicit LocalClient(int fd) : fd_(fd) {}
  bool send(char kind, const std::string& item, const void* data, size_t size, uint32_t format, int timeoutMs);
  int fd_ = -1;
};

}  // namespace os
