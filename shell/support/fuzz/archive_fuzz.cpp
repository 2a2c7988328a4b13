// Pack archives come from disk: any bytes must open, list, look up and read without a
// crash, an endless walk or a read past the data.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "shell/support/dlx_file_system.h"
#include "shell/support/trace_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One in-memory file serves every run; it is created on the first call and refilled for each
  // input.
  static int fd = [] {
    setWriteableComFolder("/proc/velmor-fuzz-no-folder");  // reports go nowhere
    return ::memfd_create("archive_fuzz", 0);
  }();
  // The memory file has no name in any folder, so this path lets the archive class open it like a
  // file on disk.
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Emptying the file first keeps the tail of a longer earlier input out of this one.
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  DLXFileSystem fs(path);
  if (!fs.isOpen()) return 0;
  for (const char* p : {"name", "Presets/a", "Presets\\a/b", "a/", "", "x/y/z"}) {
    GFSNodeRef n = fs.find(p);
    if (n) {
      uint32_t got = 0;
      GFSBuffer b = fs.readAll(n, &got);
      if (b && b.get()[got] != 0) __builtin_trap();
    }
  }
  DirectoryWalkGuard guard;
  long visited = 0;
  std::function<void(const GFSNodeRef&)> walk = [&](const GFSNodeRef& folder) {
    if (!guard.enter(fs, folder)) return;
    // The file system holds a single listing position, so subfolders are collected and walked
    // after the loop; descending inside it would restart the listing under way.
    std::vector<GFSNodeRef> subfolders;
    fs.beginListingIn(folder, "*", 0);
    while (GFSNodeRef n = fs.nextEntry()) {
      // The count spans the whole walk. Once past the limit, each remaining folder stops at its
      // first entry.
      if (++visited > 100000) break;
      if (fs.isDirectory()) {
        subfolders.push_back(n);
      } else {
        uint32_t got = 0;
        GFSBuffer b = fs.readAll(n, &got);
        if (b && (static_cast<int64_t>(got) > fs.archiveLength() || b.get()[got] != 0)) __builtin_trap();
      }
    }
    for (const GFSNodeRef& s : subfolders) walk(s);
    guard.leave();
  };
  walk(fs.find(""));
  for (const char* pattern : {"im", "*.png", "a*b?c*"}) {
    fs.beginListing(pattern, 0);
    for (int i = 0; i < 1000 && fs.nextEntry(); ++i) {
    }
  }
  return 0;
}
