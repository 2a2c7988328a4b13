#include "platform/os/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace os {
namespace {

// Wire format (both ends run on this machine, so integers go in host order):
//   opening:  'T' u32 length, topic          answer 'A'
//   message:  'P' or 'E', u32 length, item, u32 format, u32 length, data
//             answer 'Y' (acknowledged) or 'N'
constexpr char kTopic = 'T', kPoke = 'P', kExecute = 'E', kAccepted = 'A', kYes = 'Y', kNo = 'N';

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, remainingMs(deadline));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads exactly n bytes before the deadline; false on end of data, error or time-out.
bool readExact(int fd, void* out, size_t n, Clock::time_point deadline) {
  char* p = static_cast<char*>(out);
  while (n > 0) {
    if (!waitFor(fd, POLLIN, deadline)) return false;
    ssize_t r = ::recv(fd, p, n, MSG_DONTWAIT);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool writeExact(int fd, const void* data, size_t n, Clock::time_point deadline) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    if (!waitFor(fd, POLLOUT, deadline)) return false;
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void putU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Connects within the time limit; -1 when nobody listens there.
int connectTo(const std::string& path, Clock::time_point deadline) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return -1;
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    int e = errno;
    if (e == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
      int soError = 0;
      socklen_t len = sizeof soError;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) return fd;
    }
    ::close(fd);
    // A full backlog answers EAGAIN: the server is busy, try again until the limit.
    if (e != EAGAIN || remainingMs(deadline) == 0) return -1;
    ::usleep(10000);
  }
}

}  // namespace

std::unique_ptr<LocalServer> LocalServer::create(const std::string& socketPath, Handler handler, std::string* error,
                                                  int readLimitMs) {
  auto fail = [&](const char* why) -> std::unique_ptr<LocalServer> {
    if (error) *error = std::string(why) + ": " + std::strerror(errno);
    return nullptr;
  };
  sockaddr_un addr;
  if (!fillAddress(socketPath, addr)) {
    errno = ENAMETOOLONG;
    return fail("socket path unusable");
  }
  struct stat st;
  if (::lstat(socketPath.c_str(), &st) == 0) {
    // Replace only a socket of ours that nobody answers on; never any other file.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
      errno = EEXIST;
      return fail("socket path taken by another file");
    }
    int probe = connectTo(socketPath, Clock::now());
    if (probe >= 0) {
      ::close(probe);
      errno = EADDRINUSE;
      return fail("another server listens there");
    }
    ::unlink(socketPath.c_str());
  }
  std::unique_ptr<LocalServer> server(new LocalServer);
  server->path_ = socketPath;
  server->handler_ = std::move(handler);
  server->readLimitMs_ = readLimitMs;
  server->listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server->listenFd_ < 0) return fail("socket");
  const mode_t old = ::umask(0177);  // the socket is born 0600
  int bound = ::bind(server->listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0) return fail("bind");
  if (::listen(server->listenFd_, 8) != 0) return fail("listen");
  if (::pipe2(server->wakeFd_, O_CLOEXEC) != 0) return fail("pipe");
  server->thread_ = std::thread([s = server.get()] { s->run(); });
  return server;
}

LocalServer::~LocalServer() {
  if (thread_.joinable()) {
    const char stop = 1;
    while (::write(wakeFd_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
  for (int fd : wakeFd_)
    if (fd >= 0) ::close(fd);
}

namespace {

// One conversation the server holds open: the bytes of a message not yet complete, and
// the time by which it must be (or, between messages, by which the next must begin).
struct Conversation {
  int fd = -1;
  bool opened = false;  // its topic came and was accepted
  std::string topic;
  std::string in;
  Clock::time_point deadline;
};

enum class Parse { More, Bad, Done };

bool takeU32(const std::string& in, size_t& at, uint32_t& v) {
  if (in.size() - at < sizeof v) return false;
  std::memcpy(&v, in.data() + at, sizeof v);
  at += sizeof v;
  return true;
}

// A length-prefixed text at `at`: More while incomplete, Bad when its length passes the
// limit (known as soon as the length is there, before the bytes are waited for).
Parse takeBlock(const std::string& in, size_t& at, size_t limit, std::string* out) {
  uint32_t n = 0;
  if (!takeU32(in, at, n)) return Parse::More;
  if (n > limit) return Parse::Bad;
  if (in.size() - at < n) return Parse::More;
  if (out) out->assign(in, at, n);
  at += n;
  return Parse::Done;
}

// The opening of a conversation at the front of `in`.
Parse parseOpening(const std::string& in, std::string& topic, size_t& used) {
  if (in.empty()) return Parse::More;
  if (in[0] != kTopic) return Parse::Bad;
  size_t at = 1;
  const Parse p = takeBlock(in, at, kLocalNameMax, &topic);
  used = at;
  return p;
}

// One message at the front of `in`.
Parse parseMessage(const std::string& in, LocalPoke& message, size_t& used) {
  if (in.empty()) return Parse::More;
  if (in[0] != kPoke && in[0] != kExecute) return Parse::Bad;
  size_t at = 1;
  // Both lengths are checked as soon as they arrive; the data is copied only once whole.
  Parse p = takeBlock(in, at, kLocalNameMax, nullptr);
  if (p != Parse::Done) return p;
  uint32_t format = 0;
  if (!takeU32(in, at, format)) return Parse::More;
  const size_t dataAt = at;
  p = takeBlock(in, at, kLocalDataMax, nullptr);
  if (p != Parse::Done) return p;
  size_t itemAt = 1;
  takeBlock(in, itemAt, kLocalNameMax, &message.item);
  size_t dataFrom = dataAt;
  takeBlock(in, dataFrom, kLocalDataMax, &message.data);
  message.format = format;
  message.execute = in[0] == kExecute;
  used = at;
  return Parse::Done;
}

bool answer(int fd, char c) { return ::send(fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1; }

// Conversations served at once; more wait in the listen queue until one ends.
constexpr size_t kMaxConversations = 16;

}  // namespace

void LocalServer::run() {
  std::vector<Conversation> open;
  std::vector<pollfd> polled;
  const auto limit = std::chrono::milliseconds(readLimitMs_);
  const auto drop = [&](size_t i) {
    ::close(open[i].fd);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (;;) {
    // Every conversation is watched at once, each against its own deadline, so one that
    // is slow or idle holds up no other.
    polled.clear();
    polled.push_back({wakeFd_[0], POLLIN, 0});
    polled.push_back({open.size() < kMaxConversations ? listenFd_ : -1, POLLIN, 0});
    auto next = Clock::time_point::max();
    for (const Conversation& c : open) {
      polled.push_back({c.fd, POLLIN, 0});
      if (c.deadline < next) next = c.deadline;
    }
    const int timeout = next == Clock::time_point::max() ? -1 : remainingMs(next);
    const int r = ::poll(polled.data(), polled.size(), timeout);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && polled[0].revents) break;
    const auto now = Clock::now();
    // Conversations first (the new one, if any, is appended after them).
    for (size_t i = open.size(); i-- > 0;) {
      Conversation& c = open[i];
      const short events = r > 0 ? polled[i + 2].revents : 0;
      if (!events) {
        if (now >= c.deadline) drop(i);  // a stalled message, or silence for too long
        continue;
      }
      char chunk[4096];
      const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        drop(i);
        continue;
      }
      if (c.in.empty()) c.deadline = now + limit;  // a message begins: it has the limit to end
      c.in.append(chunk, static_cast<size_t>(n));
      bool bad = false;
      while (!bad && !c.in.empty()) {
        size_t used = 0;
        Parse p;
        if (!c.opened) {
          p = parseOpening(c.in, c.topic, used);
          if (p == Parse::Done) {
            c.opened = true;
            bad = !answer(c.fd, kAccepted);
          }
        } else {
          LocalPoke message;
          p = parseMessage(c.in, message, used);
          if (p == Parse::Done) {
            message.topic = c.topic;
            bad = !answer(c.fd, handler_ && handler_(message) ? kYes : kNo);
          }
        }
        if (p == Parse::Bad) bad = true;
        if (p != Parse::Done) break;
        c.in.erase(0, used);
        c.deadline = now + limit;  // the next message, or silence, has the limit again
      }
      if (!bad && !c.in.empty() && now >= c.deadline) bad = true;  // dripped too slowly
      if (bad) drop(i);
    }
    if (r > 0 && (polled[1].revents & POLLIN)) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      ucred cred{};
      socklen_t len = sizeof cred;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        ++refused_;
        ::close(fd);
        continue;
      }
      Conversation c;
      c.fd = fd;
      c.deadline = now + limit;
      open.push_back(std::move(c));
    }
  }
  for (const Conversation& c : open) ::close(c.fd);
}

std::unique_ptr<LocalClient> LocalClient::connect(const std::string& socketPath, const std::string& topic,
                                                  int timeoutMs) {
  if (topic.size() > kLocalNameMax) return nullptr;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int fd = connectTo(socketPath, deadline);
  if (fd < 0) return nullptr;
  std::string opening(1, kTopic);
  putU32(opening, static_cast<uint32_t>(topic.size()));
  opening += topic;
  char answer = 0;
  if (!writeExact(fd, opening.data(), opening.size(), deadline) || !readExact(fd, &answer, 1, deadline) ||
      answer != kAccepted) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<LocalClient>(new LocalClient(fd));
}

LocalClient::~LocalClient() { disconnect(); }

void LocalClient::disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LocalClient::send(char kind, const std::string& item, const void* data, size_t size, uint32_t format,
                       int timeoutMs) {
  if (fd_ < 0 || item.size() > kLocalNameMax || size > kLocalDataMax) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string frame(1, kind);
  putU32(frame, static_cast<uint32_t>(item.size()));
  frame += item;
  putU32(frame, format);
  putU32(frame, static_cast<uint32_t>(size));
  if (size) frame.append(static_cast<const char*>(data), size);
  char answer = 0;
  if (!writeExact(fd_, frame.data(), frame.size(), deadline) || !readExact(fd_, &answer, 1, deadline)) {
    disconnect();  // the conversation is out of step now
    return false;
  }
  return answer == kYes;
}

bool LocalClient::poke(const std::string& item, const void* data, size_t size, uint32_t format, int timeoutMs) {
  return send(kPoke, item, data, size, format, timeoutMs);
}

bool LocalClient::execute(const void* data, size_t size, uint32_t format, int timeoutMs) {
  return send(kExecute, std::string(), data, size, format, timeoutMs);
}

}  // namespace os
