#pragma once
// Path helpers of the support library on POSIX calls. Paths are UTF-8; a path that is
// not valid UTF-8 is treated like an empty one (not found, nothing created). None of
// them reports anything.

#include <cstdint>
#include <string>

constexpr uint32_t kFileAttributeReadOnly = 0x1;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

// What the file system says about a path, in the Windows layout: attribute bits, the
// three times as 100 ns units since 1601, and the size in two 32-bit halves. The
// creation time is the status-change time, the nearest POSIX has.
struct FileAttributes {
  bool valid = false;
  uint32_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
  uint32_t sizeHigh = 0;
  uint32_t sizeLow = 0;

  explicit FileAttributes(const std::string& path);
};

bool fileExists(const std::string& path);       // opens for reading as a file
bool isDirectoryPath(const std::string& path);  // attributes carry the directory bit
bool copyFile(const std::string& source, const std::string& target, bool failIfExists);
int createDirectory(const std::string& path, int mode);  // 0 on success, 1 on failure
void makeDirectories(const std::string& path, int startIndex, int flags);
int replaceFile(const std::string& source, const std::string& target);  // 0 when moved
int removeDirectory(const std::string& path);                           // 0 on success
int deleteFile(const std::string& path);                                // 0 on success
int deleteTree(const std::string& folder);  // 0 when the folder itself was removed

// Opens a shared file or folder to every user for reading only: folders 0755, files
// 0644. Write access is never granted to others; links are refused. 0 or -1.
int grantSharedReadAccess(const std::string& path);

// 4 harmless; 2 for # $ & ' ( ) ; `; 1 for '/'; 0 at once for " * : < > ? \ |.
// `offending` receives the character that lowered the level last.
int classifyFileName(const char* text, char* offending = nullptr);
