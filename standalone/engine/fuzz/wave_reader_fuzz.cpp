// Click files come from disk: any bytes must load or be refused without a crash, a read
// past the file's data, undefined arithmetic or an allocation beyond what the file can hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/support/trace_log.h"
#include "standalone/engine/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = [] {
    setWriteableComFolder("/proc/velmor-fuzz-no-folder");  // reports go nowhere
    return ::memfd_create("wave_reader_fuzz", 0);
  }();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  for (int options : {kWaveFirstChannelOnly, 0}) {
    std::unique_ptr<Farray> second;
    std::unique_ptr<Farray> first = loadWaveFile(path, &second, options, 0);
    if (!first) continue;
    // Every sample comes from the file: at most one sample per bit of it, and a finite one.
    if (first->count > size * 8 + 64) __builtin_trap();
    for (uint32_t i = 0; i < first->count; ++i) {
      if (!std::isfinite(first->samples[i])) __builtin_trap();
    }
    if (second && second->count != first->count) __builtin_trap();
    // As the engine loads a click: brought to the program's rate, in bounded time and memory.
    if (first->resample(static_cast<float>(first->sampleRate) / 44100.0f) &&
        first->count > Farray::kMaxResampledCount) {
      __builtin_trap();
    }
  }
  return 0;
}
