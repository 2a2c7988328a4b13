/*
 * Wraps POSIX file calls so that interrupted calls are retried, short transfers are continued and
 * descriptors aren't inherited across exec. Reads go through openRegularFile, which turns away
 * folders, pipes and devices. Replacing a file goes through AtomicFile in the order create, write,
 * commit: the data gathers in a temporary file beside the target, which a rename then puts in
 * place. Until that rename the target is untouched, and discard, which the destructor also runs,
 * removes the leftover.
 */
#include "platform/os/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace os {

int openFd(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Checks the path before opening, because merely opening a pipe or device can block or have side
// effects. A missing path passes only with O_CREAT. On a wrong file type errno is EISDIR or
// EINVAL, which readRegularFile uses to tell that case from other failures.
int openRegularFile(const std::string& path, int flags, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return -1;
    }
  } else if (errno != ENOENT || !(flags & O_CREAT)) {
    return -1;
  }
  // O_NONBLOCK keeps the open from hanging if a pipe took the path's place after the check, and
  // O_NOCTTY keeps a terminal from becoming the controlling one. The non-blocking flag is cleared
  // again below, so callers get an ordinary descriptor.
  const int fd = openFd(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  // The path may have changed between the check and the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Worked out before closing, since close may overwrite errno.
    const int kind = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    closeFd(fd);
    errno = kind;
    return -1;
  }
  const int current = ::fcntl(fd, F_GETFL);
  if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) {
    closeFd(fd);
    return -1;
  }
  return fd;
}

void closeFd(int fd) {
  if (fd >= 0) ::close(fd);  // no retry: Linux releases the descriptor even on EINTR
}

// Returns the bytes written; a count below size means failure, so callers must compare the two.
size_t writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Gives -1 only when an error comes before the first byte. After that, an error or end of file
// yields the shorter count.
long long readFull(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return -1;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

bool makeFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  for (size_t i = 1; i < path.size(); ++i) {
    // For "/a//b/c" this makes "/a" and "/a//b", skipping the doubled slash, and the last call
    // makes the full path. Results here are ignored because a missing parent makes that last call
    // fail.
    if (path[i] == '/' && path[i - 1] != '/') makeFolder(path.substr(0, i), mode);
  }
  return makeFolder(path, mode);
}

bool ensurePrivateFolder(const std::string& path, mode_t parentMode) {
  if (path.empty() || path[0] != '/') return false;
  size_t last = path.find_last_of('/');
  if (last > 0) makeFolders(path.substr(0, last), parentMode);
  ::mkdir(path.c_str(), 0700);  // an existing folder is checked below
  // O_NOFOLLOW refuses a link as the last component. The owner check and the mode change then use
  // the descriptor, so both apply to the same folder even if the path is swapped meanwhile.
  int fd = openFd(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // An existing folder of mode 0750 has 050 left under the mask, so it is tightened to 0700.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  closeFd(fd);
  return ok;
}

AtomicFile::~AtomicFile() { discard(); }

// Can be called repeatedly: both members are reset. After a successful commit temp_ is empty, so
// nothing is unlinked.
void AtomicFile::discard() {
  if (fd_ >= 0) closeFd(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool AtomicFile::create(const std::string& path, mode_t mode, Existing existing) {
  discard();
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%ld", static_cast<long>(::getpid()),
                static_cast<long>(std::time(nullptr)));
  // With Keep, links are resolved first, so the rename replaces the file a link points to and the
  // link survives. Otherwise the rename replaces the link itself.
  path_ = existing == Existing::Keep ? linkTarget(path) : path;
  failed_ = false;
  if (path_.empty()) return false;
  fd_ = openFd(path_ + suffix, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (fd_ < 0) return false;
  // Set only once the exclusive open has succeeded, so discard can't unlink a file that someone
  // else created under that name.
  temp_ = path_ + suffix;
  struct stat st;
  if (existing == Existing::Keep && ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Owner and group first (only as far as the user may give them): a change of them
    // clears set-id bits, which the mode then restores.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd_, st.st_uid, st.st_gid) != 0)
      (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(fd_, st.st_mode & 07777) != 0) {
      discard();
      return false;
    }
  }
  return true;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  // A failed write sticks: later writes are refused and commit drops the temporary file, so a
  // partial file never reaches the target.
  if (writeAll(fd_, data, size) != size) failed_ = true;
  return !failed_;
}

bool AtomicFile::commit() {
  if (fd_ < 0) return false;
  // The data must be on disk before the rename, or a power loss could leave the target's name on
  // incomplete contents.
  bool ok = !failed_ && ::fsync(fd_) == 0;
  closeFd(fd_);
  fd_ = -1;
  if (!ok || ::rename(temp_.c_str(), path_.c_str()) != 0) {
    discard();
    return false;
  }
  temp_.clear();
  // Make the rename itself durable.
  size_t slash = path_.rfind('/');
  // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
  std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
  int dfd = openFd(folder, O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    closeFd(dfd);
  }
  return true;
}

bool writeFileAtomically(const std::string& path, const std::string& data, mode_t mode) {
  AtomicFile file;
  return file.create(path, mode) && file.write(data.data(), data.size()) && file.commit();
}

ReadFileStatus readRegularFile(const std::string& path, std::string& out, size_t maxBytes) {
  out.clear();
  int fd = openRegularFile(path, O_RDONLY);
  if (fd < 0) {
    return errno == EISDIR || errno == EINVAL ? ReadFileStatus::NotARegularFile : ReadFileStatus::CannotOpen;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    closeFd(fd);
    return ReadFileStatus::ReadError;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    closeFd(fd);
    return ReadFileStatus::TooLarge;
  }
  // The size may change while reading; never take more than the limit.
  out.resize(static_cast<size_t>(st.st_size));
  long long n = readFull(fd, out.data(), out.size());
  if (n >= 0 && static_cast<size_t>(n) == out.size()) {
    char probe;
    if (readFull(fd, &probe, 1) > 0) n = -1;  // it grew while read: not one consistent file
  }
  closeFd(fd);
  if (n < 0) {
    out.clear();
    return ReadFileStatus::ReadError;
  }
  out.resize(static_cast<size_t>(n));
  return ReadFileStatus::Read;
}

bool readWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
  return readRegularFile(path, out, maxBytes) == ReadFileStatus::Read;
}

std::string linkTarget(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A path that doesn't exist is returned as it stands, so a dangling link leads to the name it
    // points to and create can make that file.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // readlink cuts long targets silently, so one spare byte is kept: for a size of 5 the buffer
    // holds 6, and a result of 6 means the target may be cut and is rejected.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return {};
    target.resize(static_cast<size_t>(n));
    if (target.empty()) return {};
    if (target[0] != '/') {
      const size_t slash = at.rfind('/');
      // A relative target counts from the link's own folder: "/a/link" pointing to "b" becomes
      // "/a/b".
      if (slash != std::string::npos) target = at.substr(0, slash + 1) + target;
    }
    at = target;
  }
  return {};  // ELOOP
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string folder(256, '\0');
  // ERANGE means the buffer is too small, so it doubles from 256 to 512 and on; any other error
  // returns the path unchanged.
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::char_traits<char>::length(folder.c_str()));
  std::string rest = path;
  while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  return folder + (folder.back() == '/' ? "" : "/") + rest;
}

// Waits without a time limit until the exclusive lock is granted. On failure fd_ stays or becomes
// -1 and no lock is held. With kFolder the folder itself is locked and must already exist;
// otherwise the lock file is created when missing.
FileLock::FileLock(const std::string& lockPath, Target target) {
  fd_ = target == kFolder ? openFd(lockPath, O_RDONLY | O_DIRECTORY)
                          : openRegularFile(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  int r;
  do {
    r = ::flock(fd_, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    closeFd(fd_);
    fd_ = -1;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    closeFd(fd_);
  }
}

}  // namespace os
