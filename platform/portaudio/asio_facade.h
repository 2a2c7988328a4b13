#pragma once
// The ASIO pieces of PortAudio the audio host uses. PortAudio on this platform has no
// ASIO host API: the system backend refuses every call, and the host's ASIO branches run
// only with a backend that offers a host API of this type.

#include <cstdint>

namespace pa {

constexpr int kHostApiTypeAsio = 3;
constexpr const char* kAsioHostApiName = "ASIO";

// PortAudio's ASIO stream record (its Windows layout: 24 bytes).
struct AsioStreamInfo {
  uint32_t size = sizeof(AsioStreamInfo);
  int32_t hostApiType = kHostApiTypeAsio;
  uint32_t version = 1;
  uint32_t flags = 0;
  int* channelSelectors = nullptr;
};
static_assert(sizeof(AsioStreamInfo) == 24);

constexpr uint32_t kAsioUseChannelSelectors = 1;

}  // namespace pa
