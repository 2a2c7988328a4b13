#pragma once
// Asynchronous sector-aligned reads of a buffered file: each request reads a whole
// number of 4096-byte sectors covering the asked range on a worker thread (pread on
// its own copy of the descriptor, so the file may be closed meanwhile), and callers
// wait for whichever request finishes first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

class BufferedFile;

class AsyncRead {
 public:
  static constexpr int64_t kSector = 4096;
  ~AsyncRead();
  AsyncRead(const AsyncRead&) = delete;
  AsyncRead& operator=(const AsyncRead&) = delete;

  bool isDone() const { return done_; }
  bool isOk() const { return ok_; }
  // Whether a byte count reaches the end of the asked range.
  bool covers(long long bytes) const { return bytes >= static_cast<long long>(offsetInSector_) + length_; }
  // The asked bytes (valid once done and ok).
  const unsigned char* data() const { return aligned_ + offsetInSector_; }
  int32_t length() const { return length_; }

 private:
  friend std::unique_ptr<AsyncRead> asyncRead(BufferedFile&, int64_t, int32_t, int*);
  friend int waitAnyAsyncRead(AsyncRead* const*, int);
  friend void cancelAsyncReads(BufferedFile&);
  AsyncRead() = default;
  void run();

  int fd_ = -1;
  int sourceFd_ = -1;
  int64_t alignedOffset_ = 0;
  int32_t length_ = 0;
  size_t offsetInSector_ = 0;
  size_t alignedSize_ = 0;
  std::unique_ptr<unsigned char[]> raw_;
  unsigned char* aligned_ = nullptr;
  bool done_ = false;
  bool ok_ = false;
  // Written by the worker under the shared lock.
  bool finished_ = false;
  bool cancelled_ = false;
  long long bytesRead_ = 0;
  std::thread worker_;
};

// Starts a read of `length` bytes at `offset`; none (and *failure = 1) when it cannot.
std::unique_ptr<AsyncRead> asyncRead(BufferedFile& file, int64_t offset, int32_t length, int* failure = nullptr);
// Index of a finished request (the first already done one, else the first of at most
// 64 entries to finish); -1 when the array holds no request.
int waitAnyAsyncRead(AsyncRead* const* requests, int count);
// Pending reads of the file end without data.
void cancelAsyncReads(BufferedFile& file);
