#pragma once
// Things that are not files, made where a reader expects one: a FIFO (and a writer that
// keeps trying to open it, so a reader that blocked on it wakes up with an empty read
// instead of hanging the test), links to a FIFO and to a device.

#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

// mkfifo; false when it could not be made.
bool makeFifo(const std::string& path);

// While it lives, opens the FIFO for writing whenever a reader waits on it and closes it
// again at once. A reader that opened the FIFO blocking is released with end of file;
// a reader that refused it never meets the writer.
class FifoReleaser {
 public:
  explicit FifoReleaser(std::string fifoPath);
  ~FifoReleaser();
  FifoReleaser(const FifoReleaser&) = delete;
  FifoReleaser& operator=(const FifoReleaser&) = delete;
  // How many times a reader was found waiting.
  int releases() const { return releases_.load(); }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<int> releases_{0};
  std::thread thread_;
};

}  // namespace testsupport
