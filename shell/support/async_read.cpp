/*
 * Reads ranges of a file on one worker thread per request, widened to whole sectors. asyncRead()
 * checks the range, prepares the buffer, registers the request and starts run();
 * waitAnyAsyncRead() then sleeps until a request has finished, joins its worker and settles done_
 * and ok_. One mutex guards finished_, cancelled_, bytesRead_ and the list of live requests, and
 * one condition variable wakes all waiters. A request that nobody waits for never becomes done,
 * even when its worker has ended.
 */
#include "shell/support/async_read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "shell/support/buffered_file.h"
#include "shell/support/trace_log.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_finished;
std::vector<AsyncRead*> g_inFlight;  // for cancelling by file

constexpr int kMaxWaited = 64;

}  // namespace

void AsyncRead::run() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A request cancelled before its worker got here must still finish and notify, or a waiter
    // would sleep forever. bytesRead_ stays 0, so it ends as not ok.
    if (cancelled_) {
      finished_ = true;
      g_finished.notify_all();
      return;
    }
  }
  long long total = 0;
  while (total < static_cast<long long>(alignedSize_)) {
    ssize_t n = ::pread(fd_, aligned_ + total, alignedSize_ - static_cast<size_t>(total), alignedOffset_ + total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  // A cancel does not interrupt a running pread; it only discards the count here.
  bytesRead_ = cancelled_ ? 0 : total;
  finished_ = true;
  g_finished.notify_all();
}

AsyncRead::~AsyncRead() {
  // The worker uses the buffer, the descriptor and this object, so it has to end before any of
  // them goes away.
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_inFlight.erase(std::remove(g_inFlight.begin(), g_inFlight.end(), this), g_inFlight.end());
  }
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<AsyncRead> asyncRead(BufferedFile& file, int64_t offset, int32_t length, int* failure) {
  auto fail = [&]() -> std::unique_ptr<AsyncRead> {
    if (failure) *failure = 1;
    return nullptr;
  };
  if (offset < 0 || length <= 0) return fail();
  std::unique_ptr<AsyncRead> r(new AsyncRead());
  r->sourceFd_ = file.descriptor();
  r->fd_ = ::dup(file.descriptor());
  if (r->fd_ < 0) {
    reportError("AsyncRead error: %d\n", errno);
    return fail();
  }
  r->length_ = length;
  r->alignedOffset_ = offset / AsyncRead::kSector * AsyncRead::kSector;
  r->offsetInSector_ = static_cast<size_t>(offset % AsyncRead::kSector);
  // Offset 5000 with length 4000 ends at byte 8999: alignedOffset_ is 4096, offsetInSector_ 904
  // and alignedSize_ 8192, two sectors.
  r->alignedSize_ = static_cast<size_t>((offset + length - 1) / AsyncRead::kSector * AsyncRead::kSector -
                                        r->alignedOffset_ + AsyncRead::kSector);
  r->raw_.reset(new unsigned char[r->alignedSize_ + AsyncRead::kSector]);
  uintptr_t p = reinterpret_cast<uintptr_t>(r->raw_.get());
  // The outer remainder keeps the shift at 0 when the address is aligned already.
  r->aligned_ = r->raw_.get() + ((AsyncRead::kSector - p % AsyncRead::kSector) % AsyncRead::kSector);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_inFlight.push_back(r.get());
  }
  r->worker_ = std::thread(&AsyncRead::run, r.get());
  return r;
}

int waitAnyAsyncRead(AsyncRead* const* requests, int count) {
  // A request that is done wins at once, on every call, so a caller that loops must take handled
  // entries out of the array.
  for (int i = 0; i < count; ++i)
    if (requests[i] && requests[i]->done_) return i;
  std::vector<int> waited;
  for (int i = 0; i < count && static_cast<int>(waited.size()) < kMaxWaited; ++i)
    if (requests[i]) waited.push_back(i);
  if (waited.empty()) return -1;
  int index = -1;
  long long bytes = 0;
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_finished.wait(lock, [&] {
      for (int i : waited)
        if (requests[i]->finished_) {
          index = i;
          return true;
        }
      return false;
    });
    bytes = requests[index]->bytesRead_;
  }
  AsyncRead* r = requests[index];
  if (r->worker_.joinable()) r->worker_.join();
  r->done_ = true;
  if (r->covers(bytes)) r->ok_ = true;
  else reportError("AsyncWair read len too short %d %d\n", static_cast<int>(bytes), r->length_);
  return index;
}

void cancelAsyncReads(BufferedFile& file) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (AsyncRead* r : g_inFlight)
    if (r->sourceFd_ == file.descriptor() && !r->finished_) r->cancelled_ = true;
}
