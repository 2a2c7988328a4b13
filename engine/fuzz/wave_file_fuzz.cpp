// Hostile bytes as a wave file: the reader must refuse or accept without reading past the
// file, and an accepted file must deliver exactly frameCount frames.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/velmor_wave_fuzz_" +
           std::to_string(getpid()) + ".wav";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  WavFile w;
  if (w.openRead(path.c_str()) == 0) {
    const size_t frameBytes = static_cast<size_t>(w.channels * w.bytesPerSample);
    if (static_cast<size_t>(w.dataOffset) + frameBytes * w.frameCount > size) std::abort();
    std::vector<unsigned char> buf(frameBytes * static_cast<size_t>(w.frameCount));
    if (w.readFrames(buf.data(), w.frameCount) != 1) std::abort();
    w.close();
  }
  std::remove(path.c_str());
  return 0;
}
