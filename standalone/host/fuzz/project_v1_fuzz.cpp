// Project files come from disk and from other people: any bytes must be read (or
// refused) without a crash, a hang or an allocation the file does not pay for, and
// what is accepted must hold only usable values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "standalone/host/project_v1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  host::ProjectV1Contents contents;
  if (host::parseProjectV1(bytes, "vnmp", contents) != host::ProjectReadStatus::Read) return 0;
  if (contents.tempo && !host::projectTempoUsable(*contents.tempo)) std::abort();
  if (contents.timeSigNum && !host::projectNumeratorUsable(*contents.timeSigNum)) std::abort();
  if (contents.timeSigDenum && !host::projectDenominatorUsable(*contents.timeSigDenum)) std::abort();
  if (contents.clickDelta && !host::projectBeatLengthUsable(*contents.clickDelta)) std::abort();
  if (contents.chunk && contents.chunk->size() > size) std::abort();
  return 0;
}
