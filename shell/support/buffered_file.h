#pragma once
// The shell's own buffered file on a POSIX descriptor: a 32 KB buffer behind C-style
// operations (open with a mode text, getc, gets, read, write, printf, seek, tell).
// A file is either a reading file or a writing file for its whole life.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class BufferedFile;
using BufferedFilePtr = std::unique_ptr<BufferedFile>;

class BufferedFile {
 public:
  static constexpr size_t kBufferSize = 32768;
  static constexpr size_t kPrintfReserve = 4096;

  enum Origin { kBegin = 0, kCurrent = 1, kEnd = 2 };  // FILE_BEGIN, FILE_CURRENT, FILE_END
  enum OpenFlags { kNormal = 0, kNoFollow = 1 };       // kNoFollow: refuse a symbolic link

  // Modes: "r" (reading), "r+" (positioned writes into an existing file), "w" (create or
  // truncate), "a" (create or append); 'b' is ignored, the last kind letter counts.
  // "w+", "a+", an empty mode or a path that is not UTF-8 give none.
  // New files get mode 0644 (owner writes, others read). Only regular files open: a
  // folder, FIFO, device or socket gives none, without waiting on it.
  static BufferedFilePtr open(const std::string& path, const char* mode, int flags = kNormal);
  // Takes over a descriptor that is open already (a pipe's end too); none for -1.
  static BufferedFilePtr adopt(int fd, bool writing);
  // Closing flushes a writing file first (the result is not used).
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  int getc();
  bool refill();
  char* gets(char* buffer, int maximum);
  size_t read(void* destination, size_t itemSize, size_t count);
  size_t write(const void* source, size_t itemSize, size_t count);
  int putc(int byte);
  int puts(const char* text);
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  int flush();
  int flushAndSync();
  int seek(int32_t offset, int origin);
  int32_t tell();

  bool isWriting() const { return writing_; }
  int descriptor() const { return fd_; }

 private:
  BufferedFile(int fd, bool writing);
  size_t pending() const { return writing_ ? static_cast<size_t>(cursor_ - buffer_.get()) : 0; }
  size_t freeSpace() const { return static_cast<size_t>(limit_ - cursor_); }

  std::unique_ptr<unsigned char[]> buffer_;
  unsigned char* cursor_;
  unsigned char* limit_;
  int fd_;
  bool writing_;
};
