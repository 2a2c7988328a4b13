#pragma once
// A small PNG made in memory, for tests of readers and decoders of pictures.

#include <cstdint>
#include <string>

namespace testsupport {

// The PNG file bytes of a w by h RGBA picture, every byte 0x80 except the first pixel's
// red (0x11), so a decoder's channel order and premultiplication show.
std::string tinyPng(uint32_t w, uint32_t h);

}  // namespace testsupport
