#include "shell/support/threads.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

Thread::~Thread() {
  if (state_.load() == kStarted) requestStop();
  join();
}

bool Thread::start() {
  ScopedLock hold(startLock_);
  if (state_.load() != kCreated) return false;
  try {
    thread_ = std::thread(&Thread::threadEntry, this);
  } catch (const std::system_error&) {
    return false;
  }
  state_.store(kStarted);
  return true;
}

void Thread::threadEntry(Thread* self) {
  // The body starts only after start() has stored the thread and its state.
  self->startLock_.lock();
  self->startLock_.unlock();
  self->exitCode_ = self->run();
  self->state_.store(kReturned);
}

void Thread::join() {
  ScopedLock hold(joinLock_);
  const State s = state_.load();
  if ((s == kStarted || s == kReturned) && thread_.joinable()) {
    thread_.join();
    state_.store(kJoined);
  }
}

namespace {

// Lock-file names keep letters and digits and escape every other byte, so that no name
// can leave the folder or meet another name.
std::string encodeName(const std::string& name) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string localLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;
  // A private folder of our own in /tmp; refused when someone else made it.
  std::string folder = "/tmp/velmor-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  return folder;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name, bool global) {
  if (name.empty()) return;
  fullName_ = (global ? "Global\\" : "Local\\") + name;
  const std::string folder = global ? std::string("/tmp") : localLockFolder();
  if (!folder.empty()) lockPath_ = folder + "/velmor-mutex-" + encodeName(name);
}

bool NamedMutex::acquire() {
  if (fd_ >= 0 || lockPath_.empty()) return false;
  const int fd = open(lockPath_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool NamedMutex::exists() const {
  if (fd_ >= 0) return true;
  if (lockPath_.empty()) return false;
  const int fd = open(lockPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

void NamedMutex::release() {
  if (fd_ < 0) return;
  close(fd_);  // closing drops the lock; the file stays for the next holder
  fd_ = -1;
}
