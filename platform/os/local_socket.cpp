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

// A length-prefixed text of at most `limit` bytes; the length is checked before the
// bytes are allocated.
bool readBlock(int fd, std::string& out, size_t limit, Clock::time_point deadline) {
  uint32_t n = 0;
  if (!readExact(fd, &n, sizeof n, deadline) || n > limit) return false;
  out.assign(n, '\0');
  return n == 0 || readExact(fd, out.data(), n, deadline);
}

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

void LocalServer::run() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
      ++refused_;
      ::close(fd);
      continue;
    }
    serve(fd);
    ::close(fd);
  }
}

void LocalServer::serve(int fd) {
  auto limit = [this] { return Clock::now() + std::chrono::milliseconds(readLimitMs_); };
  char kind = 0;
  LocalPoke message;
  if (!readExact(fd, &kind, 1, limit()) || kind != kTopic) return;
  if (!readBlock(fd, message.topic, kLocalNameMax, limit())) return;
  if (!writeExact(fd, &kAccepted, 1, limit())) return;
  for (;;) {
    // Between messages the client may wait as long as it likes; within one it may not.
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    int r = ::poll(p, 2, readLimitMs_);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || p[1].revents) return;
    if (!readExact(fd, &kind, 1, limit()) || (kind != kPoke && kind != kExecute)) return;
    const auto deadline = limit();
    if (!readBlock(fd, message.item, kLocalNameMax, deadline)) return;
    if (!readExact(fd, &message.format, sizeof message.format, deadline)) return;
    if (!readBlock(fd, message.data, kLocalDataMax, deadline)) return;
    message.execute = kind == kExecute;
    const char answer = handler_ && handler_(message) ? kYes : kNo;
    if (!writeExact(fd, &answer, 1, limit())) return;
  }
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
