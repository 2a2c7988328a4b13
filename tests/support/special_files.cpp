#include "tests/support/special_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

FifoReleaser::FifoReleaser(std::string fifoPath) : path_(std::move(fifoPath)) {
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      // Succeeds only while a reader has the FIFO open (ENXIO otherwise).
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        // The path may be a file again by now (a reader moved the FIFO aside).
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) releases_.fetch_add(1);
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

FifoReleaser::~FifoReleaser() {
  stop_.store(true);
  thread_.join();
}

}  // namespace testsupport
