// Project files come from disk and from other people: any bytes of either version must
// be read (or refused) without a crash, a hang or an allocation the file does not pay
// for; what is accepted holds only usable values, and writing it and reading it again
// gives the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "standalone/host/project_v2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  host::ProjectFileContents contents;
  if (host::parseProject(bytes, "vnmp", contents) != host::ProjectReadStatus::Read) return 0;
  if (contents.effects.size() > static_cast<size_t>(host::kMaxProjectEffects)) std::abort();
  size_t chunkBytes = 0;
  for (const host::ProjectFileEffect& e : contents.effects) chunkBytes += e.chunk ? e.chunk->size() : 0;
  if (chunkBytes > size) std::abort();

  host::ProjectState state;
  state.master = host::openedProjectMaster(host::ProjectMaster{}, contents);
  const host::ProjectV1Settings& t = state.master.transport;
  if (!host::projectTempoUsable(t.tempo) || !host::projectNumeratorUsable(t.timeSigNum) ||
      !host::projectDenominatorUsable(t.timeSigDenum) || !host::projectBeatLengthUsable(t.clickDelta) ||
      !host::projectGainUsable(t.click1Vol) || !host::projectGainUsable(t.click2Vol) ||
      !host::projectGainUsable(state.master.masterVolume) || !host::projectGainUsable(state.master.metronomeVolume))
    std::abort();
  for (const host::ProjectFileEffect& e : contents.effects)
    state.effects.push_back({e.chunk.value_or(std::string()), e.bypassed, {e.x.value_or(0), e.y.value_or(0), e.shown}});
  const std::string written = host::composeProjectV2("vnmp", state);
  host::ProjectFileContents again;
  if (host::parseProject(written, "vnmp", again) != host::ProjectReadStatus::Read) std::abort();
  if (again.effects.size() != contents.effects.size()) std::abort();
  for (size_t i = 0; i < again.effects.size(); ++i)
    if (again.effects[i].chunk.value_or(std::string()) != state.effects[i].chunk) std::abort();
  return 0;
}
