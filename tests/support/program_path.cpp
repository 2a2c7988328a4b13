/*
 * Turns paths relative to the executable into absolute ones, whatever the working directory; the
 * folder is looked up on first use and kept.
 */
#include "tests/support/program_path.h"

#include <filesystem>
#include <stdexcept>

namespace testsupport {

const std::string& programFolder() {
  static const std::string folder = [] {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("cannot read /proc/self/exe: " + error.message());
    return program.parent_path().string();
  }();
  return folder;
}

std::string programPath(const std::string& relative) {
  const std::filesystem::path path(relative);
  if (path.is_absolute()) return relative;
  // From /b/tests, "../data/." normalises to "/b/data/" and is returned as "/b/data"; a lone "/"
  // stays.
  std::string absolute = (std::filesystem::path(programFolder()) / path).lexically_normal().string();
  // "." and ".." at the end leave a separator behind.
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

}  // namespace testsupport
