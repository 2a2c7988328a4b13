/*
 * Gathers all of /proc/self/cmdline before splitting it, so an argument cut by a chunk boundary
 * still comes out whole.
 */
#include "platform/os/process_arguments.h"

#include <fcntl.h>

#include "platform/os/posix_file.h"

namespace os {

std::vector<std::string> processArguments() {
  // NUL-separated, each argument ending with its NUL.
  std::vector<std::string> args;
  const int fd = openFd("/proc/self/cmdline", O_RDONLY);
  if (fd < 0) return args;
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const long long n = readFull(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    // readFull comes back short only at the end of the file or on an error.
    if (static_cast<size_t>(n) < sizeof chunk) break;
  }
  closeFd(fd);
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string::npos) {
      args.push_back(bytes.substr(at));
      break;
    }
    // "a\0\0b\0" gives "a", "" and "b": empty arguments are kept, and the last NUL adds none.
    args.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

}  // namespace os
