/*
 * Puts one buffer between callers and a descriptor, with a meaning that depends on the direction.
 * When reading, the bytes from cursor_ to limit_ are fetched but not yet consumed, and refill()
 * replaces them. When writing, the bytes from the start of the buffer to cursor_ are pending,
 * limit_ stays at the buffer's end, and flush() empties it. The descriptor's own position
 * therefore runs ahead of the caller's when reading and behind it when writing, which seek() and
 * tell() have to correct.
 */
#include "shell/support/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/posix_file.h"
#include "shell/support/text_helpers.h"

BufferedFilePtr BufferedFile::open(const std::string& path, const char* mode, int flags) {
  if (!mode || !isValidUtf8(path)) return nullptr;
  char kind = 0;
  bool plus = false;
  for (const char* m = mode; *m; ++m) {
    if (*m == 'b') continue;
    if (*m == '+') plus = true;
    else kind = *m;
  }
  int extra = (flags & kNoFollow) ? O_NOFOLLOW : 0;
  int fd = -1;
  bool writing = false;
  if (kind == 'r') {
    fd = os::openRegularFile(path, (plus ? O_RDWR : O_RDONLY) | extra);
    writing = plus;
  } else if (kind == 'w' && !plus) {
    fd = os::openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC | extra, 0644);
    writing = true;
  } else if (kind == 'a' && !plus) {
    // O_APPEND: writers of several threads or processes never overwrite each other.
    fd = os::openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND | extra, 0644);
    // O_APPEND moves the position only when a write happens; without this seek tell() would start
    // at 0 in a file that already has content.
    if (fd >= 0) ::lseek(fd, 0, SEEK_END);
    writing = true;
  }
  // Folders, FIFOs and devices are refused: only files are streams here.
  if (fd < 0) return nullptr;
  return BufferedFilePtr(new BufferedFile(fd, writing));
}

BufferedFilePtr BufferedFile::adopt(int fd, bool writing) {
  return fd < 0 ? nullptr : BufferedFilePtr(new BufferedFile(fd, writing));
}

BufferedFile::BufferedFile(int fd, bool writing)
    : buffer_(new unsigned char[kBufferSize]), fd_(fd), writing_(writing) {
  cursor_ = buffer_.get();
  // A reading file starts with nothing between cursor_ and limit_, so the first access refills; a
  // writing file starts with the whole buffer free.
  limit_ = writing ? buffer_.get() + kBufferSize : buffer_.get();
}

BufferedFile::~BufferedFile() {
  if (writing_) flush();
  os::closeFd(fd_);
}

bool BufferedFile::refill() {
  if (writing_) return false;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.get(), kBufferSize);
  } while (n < 0 && errno == EINTR);
  // End of file and a read error look the same to callers. The cursor is left alone, so a later
  // call simply tries the descriptor again.
  if (n <= 0) return false;
  cursor_ = buffer_.get();
  limit_ = buffer_.get() + n;
  return true;
}

int BufferedFile::getc() {
  if (writing_) return -1;
  if (cursor_ >= limit_ && !refill()) return -1;
  // The byte is unsigned, so 0xFF comes back as 255 and cannot be taken for the -1 that means the
  // end.
  return *cursor_++;
}

// Copies up to and including a newline, at most maximum - 1 bytes, and always terminates what it
// stored. A line longer than that continues with the next call. With a maximum of 1 there is no
// room for text and the result is null, as at the end of the file.
char* BufferedFile::gets(char* buffer, int maximum) {
  if (maximum < 1 || writing_) return nullptr;
  size_t room = static_cast<size_t>(maximum) - 1;
  size_t stored = 0;
  while (room > 0) {
    if (cursor_ >= limit_ && !refill()) break;
    size_t n = std::min(static_cast<size_t>(limit_ - cursor_), room);
    size_t k = 0;
    bool line = false;
    while (k < n) {
      char c = static_cast<char>(cursor_[k++]);
      buffer[stored++] = c;
      if (c == '\n') {
        line = true;
        break;
      }
    }
    cursor_ += k;
    if (line) break;
    room -= n;
  }
  buffer[stored] = 0;
  return stored > 0 ? buffer : nullptr;
}

size_t BufferedFile::read(void* destination, size_t itemSize, size_t count) {
  if (itemSize == 0 || writing_) return 0;
  size_t total = itemSize * count;
  size_t buffered = std::min(static_cast<size_t>(limit_ - cursor_), total);
  std::memcpy(destination, cursor_, buffered);
  cursor_ += buffered;
  if (buffered == total) return buffered / itemSize;
  // Large reads go straight into the destination; the buffer stays empty.
  long long got = os::readFull(fd_, static_cast<char*>(destination) + buffered, total - buffered);
  if (got < 0) got = 0;
  // Only whole items are counted, but the position moves past all bytes read: with 10 bytes left
  // and items of 4 the result is 2 and the file is at its end.
  return (buffered + static_cast<size_t>(got)) / itemSize;
}

int BufferedFile::flush() {
  if (!writing_) return 0;
  size_t n = pending();
  if (n == 0) return 0;
  size_t done = os::writeAll(fd_, buffer_.get(), n);
  if (done == n) {
    cursor_ = buffer_.get();
    return 0;
  }
  // Keep exactly the bytes not yet written, so a retry neither loses nor repeats any.
  std::memmove(buffer_.get(), buffer_.get() + done, n - done);
  cursor_ = buffer_.get() + (n - done);
  return -1;
}

int BufferedFile::flushAndSync() {
  if (flush() != 0) return -1;
  return ::fsync(fd_) == 0 ? 0 : -1;
}

size_t BufferedFile::write(const void* source, size_t itemSize, size_t count) {
  if (!writing_ || itemSize == 0) return 0;
  size_t total = itemSize * count;
  const unsigned char* src = static_cast<const unsigned char*>(source);
  // Data larger than the whole buffer bypasses it. The pending bytes go out first, since they come
  // earlier in the file.
  if (total > kBufferSize) {
    if (flush() != 0) return 0;
    return os::writeAll(fd_, src, total) / itemSize;
  }
  size_t fit = std::min(freeSpace(), total);
  std::memcpy(cursor_, src, fit);
  cursor_ += fit;
  if (fit < total) {
    if (flush() != 0) return 0;
    // At most kBufferSize bytes reach this path and the buffer has just been emptied, so the rest
    // fits.
    std::memcpy(cursor_, src + fit, total - fit);
    cursor_ += total - fit;
  }
  return count;
}

int BufferedFile::putc(int byte) {
  if (!writing_) return -1;
  if (freeSpace() == 0 && flush() != 0) return -1;
  *cursor_++ = static_cast<unsigned char>(byte);
  return 1;
}

// Returns the last byte written, or 1 for an empty text, so that only -1 means failure.
int BufferedFile::puts(const char* text) {
  int last = 1;
  for (const char* p = text; *p; ++p) {
    if (putc(static_cast<unsigned char>(*p)) < 0) return -1;
    last = static_cast<unsigned char>(*p);
  }
  return last;
}

int BufferedFile::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vprintf(format, args);
  va_end(args);
  return n;
}

int BufferedFile::vprintf(const char* format, va_list args) {
  if (!writing_) return -1;
  if (freeSpace() < kPrintfReserve) flush();
  va_list again;
  // The first vsnprintf uses up args; formatting a second time needs its own copy.
  va_copy(again, args);
  size_t room = freeSpace();
  int n = std::vsnprintf(reinterpret_cast<char*>(cursor_), room, format, args);
  // The terminator needs a place too: with 4096 bytes free, a text of 4095 characters fits and one
  // of 4096 does not. A cut text lies beyond cursor_, so it is not pending and gets overwritten.
  if (n >= 0 && static_cast<size_t>(n) < room) {
    cursor_ += n;
  } else if (n >= 0) {
    // Longer than the free space: format in full and write it in pieces.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    if (write(text.data(), 1, static_cast<size_t>(n)) != static_cast<size_t>(n)) n = -1;
  }
  va_end(again);
  return n;
}

int BufferedFile::seek(int32_t offset, int origin) {
  int whence = origin == kBegin ? SEEK_SET : origin == kCurrent ? SEEK_CUR : origin == kEnd ? SEEK_END : -1;
  if (whence < 0) return -1;
  int64_t distance = offset;
  if (writing_) {
    // Pending bytes belong at the old position: never move past them unwritten.
    if (flush() != 0) return -1;
  } else {
    if (origin == kCurrent) {
      if (offset >= -(cursor_ - buffer_.get()) && offset < limit_ - cursor_) {
        cursor_ += offset;
        return 0;
      }
      // The descriptor is ahead of the caller by the unread bytes: with 100 of them left, a move
      // of 300 from the caller's position is a move of 200 for lseek.
      distance += cursor_ - limit_;
    }
    cursor_ = limit_;
  }
  return ::lseek(fd_, static_cast<off_t>(distance), whence) < 0 ? -1 : 0;
}

// Corrects the descriptor's position by the buffer: after a first refill of 32768 bytes with 10
// consumed, 32768 - 32758 gives 10.
int32_t BufferedFile::tell() {
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return -1;
  if (writing_) pos += static_cast<off_t>(pending());
  else pos -= limit_ - cursor_;
  return static_cast<int32_t>(pos);
}
