/*
 * Wraps POSIX calls that query, copy, create, move and remove files and folders, and grades names
 * by the special characters in them. The functions share no state and need no order of calls.
 * FileAttributes takes its snapshot in the constructor, and isDirectoryPath reads one;
 * makeDirectories calls createDirectory for each level, and deleteTree builds on deleteFile and
 * removeDirectory. The bool functions answer true on success, while the int functions that change
 * the disk answer 0.
 */
#include "shell/support/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/posix_file.h"
#include "shell/support/text_helpers.h"

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr size_t kMaxPath = 1024;

// 100 ns units since 1601-01-01, the Windows file time.
uint64_t fileTime(const struct timespec& ts) {
  // Seconds from 1601 to 1970, where POSIX time starts. For 1 s and 500 ns the result is
  // 11644473601 * 10000000 + 5 = 116444736010000005.
  constexpr uint64_t kEpochDifference = 11644473600ull;
  return (static_cast<uint64_t>(ts.tv_sec) + kEpochDifference) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

}  // namespace

FileAttributes::FileAttributes(const std::string& path) {
  struct stat st;
  // Returning here leaves the defaults in place, so valid stays false and every other field is 0.
  if (!isValidUtf8(path) || path.empty() || ::stat(path.c_str(), &st) != 0) return;
  valid = true;
  attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeNormal;
  if (::access(path.c_str(), W_OK) != 0) attributes |= kFileAttributeReadOnly;
  creationTime = fileTime(st.st_ctim);
  lastAccessTime = fileTime(st.st_atim);
  lastWriteTime = fileTime(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  // The halves join as high * 2^32 + low: 5 GiB (5368709120 bytes) gives high 1 and low
  // 1073741824.
  sizeHigh = static_cast<uint32_t>(size >> 32);
  sizeLow = static_cast<uint32_t>(size);
}

bool fileExists(const std::string& path) {
  if (!isValidUtf8(path) || path.empty()) return false;
  // Existence is tested by opening, so a file this process may not read counts as missing.
  int fd = os::openRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  os::closeFd(fd);
  return true;
}

bool isDirectoryPath(const std::string& path) {
  FileAttributes a(path);
  return a.valid && (a.attributes & kFileAttributeDirectory) != 0;
}

bool copyFile(const std::string& source, const std::string& target, bool failIfExists) {
  if (!isValidUtf8(source) || !isValidUtf8(target)) return false;
  int in = os::openRegularFile(source, O_RDONLY);
  if (in < 0) return false;
  // O_EXCL makes the open itself fail on an existing target, which leaves no gap between a check
  // and the creation. O_TRUNC instead empties the old file, so no tail of longer old contents
  // remains.
  int out = os::openRegularFile(target, O_WRONLY | O_CREAT | (failIfExists ? O_EXCL : O_TRUNC), 0644);
  if (out < 0) {
    os::closeFd(in);
    return false;
  }
  std::vector<char> chunk(65536);
  bool ok = true;
  for (;;) {
    long long n = os::readFull(in, chunk.data(), chunk.size());
    if (n < 0) {
      ok = false;
      break;
    }
    if (os::writeAll(out, chunk.data(), static_cast<size_t>(n)) != static_cast<size_t>(n)) {
      ok = false;
      break;
    }
    // A short chunk marks the end of the source. A file of exactly 65536 bytes therefore takes a
    // second pass that reads and writes 0 bytes.
    if (n < static_cast<long long>(chunk.size())) break;
  }
  os::closeFd(in);
  os::closeFd(out);
  return ok;
}

int createDirectory(const std::string& path, int /*mode: permissions are always 0755*/) {
  if (!isValidUtf8(path) || path.empty()) return 1;
  return ::mkdir(path.c_str(), kFolderMode) == 0 ? 0 : 1;
}

void makeDirectories(const std::string& path, int startIndex, int flags) {
  std::string copy = path.substr(0, kMaxPath - 1);
  // Both separators count; only '/' separates on this file system.
  for (char& c : copy)
    if (c == '\\') c = '/';
  // Creates each parent, outermost first, since mkdir makes one level at a time. "/a/b/c" with
  // startIndex 0 skips the leading slash and creates "/a" and "/a/b"; bit 0 of flags adds "/a/b/c"
  // below. Results are ignored because mkdir also fails for a level that already exists.
  for (size_t i = 0; i < copy.size(); ++i)
    if (copy[i] == '/' && static_cast<int>(i) > startIndex) createDirectory(copy.substr(0, i), flags);
  if ((flags & 1) && !copy.empty() && copy.back() != '/') createDirectory(copy, flags);
}

int replaceFile(const std::string& source, const std::string& target) {
  if (!isValidUtf8(source) || !isValidUtf8(target)) return 1;
  // rename replaces the target in one step: no moment without either file.
  return std::rename(source.c_str(), target.c_str()) == 0 ? 0 : 1;
}

int removeDirectory(const std::string& path) {
  if (!isValidUtf8(path) || path.empty()) return 1;
  return ::rmdir(path.c_str()) == 0 ? 0 : 1;
}

int deleteFile(const std::string& path) {
  if (!isValidUtf8(path) || path.empty()) return 1;
  return ::unlink(path.c_str()) == 0 ? 0 : 1;
}

int deleteTree(const std::string& folder) {
  if (!isValidUtf8(folder) || folder.empty()) return 1;
  if (DIR* dir = ::opendir(folder.c_str())) {
    // Names are gathered and the directory closed before anything is removed, so the listing is
    // not disturbed and the recursion does not hold one open handle per level.
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
      std::string child = folder + "/" + name;
      struct stat st;
      // lstat: a link to a folder is removed as a link, never followed.
      if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) deleteTree(child);
      else deleteFile(child);
    }
  }
  // Results for the children are not collected: rmdir refuses a folder that is not empty, so
  // anything left behind shows up here as 1.
  return removeDirectory(folder);
}

int grantSharedReadAccess(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself; chmod below would follow it and change the target's mode.
  if (!isValidUtf8(path) || path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return -1;
  return ::chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0755 : 0644) == 0 ? 0 : -1;
}

int classifyFileName(const char* text, char* offending) {
  int level = 4;
  for (const char* p = text; p && *p; ++p) {
    char c = *p;
    int l = 4;
    if (std::strchr("\"*:<>?\\|", c)) l = 0;
    else if (c == '/') l = 1;
    else if (std::strchr("#$&'();`", c)) l = 2;
    // The strict comparison keeps the first character of the lowest level found. "a$b#" answers 2
    // with '$', while "a$/b" goes from 2 to 1 and answers 1 with '/'. Null or empty text answers 4
    // and leaves offending untouched.
    if (l < level) {
      level = l;
      if (offending) *offending = c;
      if (l == 0) return 0;
    }
  }
  return level;
}
