#pragma once
// Thin, retrying wrappers over POSIX file descriptors: every call restarts after EINTR,
// and whole-buffer reads and writes loop until done, so a short transfer is never
// mistaken for success.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace os {

// open(2) with O_CLOEXEC added; -1 on failure (errno set).
int openFd(const std::string& path, int flags, mode_t mode = 0);
void closeFd(int fd);
// openFd for a path that must name a regular file (a link to one counts): a FIFO, a
// device, a socket or a folder is refused (-1, errno EINVAL or EISDIR) before anything
// could block on it. The open itself is non-blocking, so a FIFO or device swapped in
// after the check cannot stall it either; the flag is cleared again once the descriptor
// is known to be a file. Every file read from a folder a user can write goes through here.
int openRegularFile(const std::string& path, int flags, mode_t mode = 0);

// Writes all `size` bytes; answers the bytes written (less than size only on error).
size_t writeAll(int fd, const void* data, size_t size);
// Reads until `size` bytes or the end of the file; -1 when the first read fails,
// otherwise the bytes read (an error after some bytes ends the read early).
long long readFull(int fd, void* data, size_t size);

// Creates one folder with the mode; true when it was made or already exists as a folder.
bool makeFolder(const std::string& path, mode_t mode);
// Creates every missing level of the path (like mkdir -p); true when the path is a folder.
bool makeFolders(const std::string& path, mode_t mode);

// Creates the folder (missing parents with `parentMode`) and makes sure it is ours
// alone: a real folder, not a link, owned by the effective user, mode 0700 (a looser
// mode of our own folder is tightened). False when it exists but is not such a folder.
bool ensurePrivateFolder(const std::string& path, mode_t parentMode = 0700);

// Writes `data` to `path` atomically: a temporary file beside it, fsync, rename.
// A crash at any moment leaves either the old or the new content.
bool writeFileAtomically(const std::string& path, const std::string& data, mode_t mode);

// The same in steps, for callers that report creating and writing apart: the target
// is replaced only by commit, after every byte reached the disk; a file never
// committed is removed when the object goes.
//
// A user's document is saved with `Existing::Keep`: a symbolic link is followed to the
// file it names (the temporary file goes beside that file, so the link stays a link),
// and an existing file keeps its permission bits and, where the user may give it, its
// group. Another hard link to the old file keeps the old content: the rename that makes
// the save atomic gives the path a new file.
class AtomicFile {
 public:
  enum class Existing { Replace, Keep };
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Creates the temporary file beside `path` (or beside the file a link names, with
  // Keep); `mode` is for a file that does not exist yet. False when it cannot be created.
  bool create(const std::string& path, mode_t mode, Existing existing = Existing::Replace);
  bool write(const void* data, size_t size);
  // Syncs, renames over the target and syncs the folder; false (target untouched) on
  // any failure of this or an earlier write.
  bool commit();

 private:
  void discard();
  std::string path_, temp_;
  int fd_ = -1;
  bool failed_ = false;
};

enum class ReadFileStatus { Read, CannotOpen, NotARegularFile, TooLarge, ReadError };
// Reads a regular file of at most `maxBytes` whole. Opening never blocks (a FIFO or a
// device where a file should be is refused, not waited on).
ReadFileStatus readRegularFile(const std::string& path, std::string& out, size_t maxBytes);
// Reads a whole regular file; false when it is none, cannot be read or holds more than
// maxBytes.
bool readWholeFile(const std::string& path, std::string& out, size_t maxBytes = static_cast<size_t>(-1));

// The file a path names once symbolic links at its end are followed (a relative link
// is taken from the link's folder); the path itself when it is no link or does not
// exist. Empty for a loop of links.
std::string linkTarget(const std::string& path);
// The path made absolute against the current folder (no link is resolved, nothing is
// looked up); an absolute path comes back as it is, an empty one stays empty.
std::string absolutePath(const std::string& path);

// Holds an exclusive advisory lock (flock) on a lock file while it lives; with kFolder,
// on an existing folder itself (no lock file is made).
class FileLock {
 public:
  enum Target { kLockFile, kFolder };
  explicit FileLock(const std::string& lockPath, Target target = kLockFile);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace os
