// Any bytes as a settings store file: the reader keeps what is well formed and skips the
// rest without a crash, and what it kept writes out and reads back the same, with no
// line skipped.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  os::RegKey root;
  size_t skipped = 0, first = 0;
  const bool clean = os::parseRegistry(text, root, &skipped, &first);
  if (clean != (skipped == 0) || (skipped > 0 && first == 0)) __builtin_trap();
  const std::string written = os::serializeRegistry(root);
  os::RegKey back;
  if (!os::parseRegistry(written, back, &skipped)) __builtin_trap();
  if (os::serializeRegistry(back) != written) __builtin_trap();
  return 0;
}
