#include "text/base64.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace rk {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Alphabet values by byte; every other byte takes 255.
struct DecodeTable {
  uint8_t values[256];
  constexpr DecodeTable() : values() {
    for (auto& v : values) v = 255;
    for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr DecodeTable kDecode;

// The two characters of every 12-bit value, so that a group of three bytes takes two
// look-ups instead of four.
struct EncodeTable {
  char pairs[4096][2];
  constexpr EncodeTable() : pairs() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = kAlphabet[i >> 6];
      pairs[i][1] = kAlphabet[i & 0x3F];
    }
  }
};
constexpr EncodeTable kEncode;

// True additions taken modulo 256, so a foreign value spills into neighbouring bits.
void formBytes(const uint8_t v[4], uint8_t out[3]) {
  out[0] = static_cast<uint8_t>((v[0] << 2) + ((v[1] & 0x30) >> 4));
  out[1] = static_cast<uint8_t>(((v[1] & 0x0F) << 4) + ((v[2] & 0x3C) >> 2));
  out[2] = static_cast<uint8_t>(((v[2] & 0x03) << 6) + v[3]);
}
}  // namespace

juce::String Base64::encode(const juce::MemoryBlock& block) {
  const auto* bytes = static_cast<const uint8_t*>(block.getData());
  const size_t n = block.getSize();
  const size_t length = (n + 2) / 3 * 4;
  // The text is written straight into the string's own storage: base64 is ASCII, so
  // the bytes are valid UTF-8 as they are, and a large state is not copied twice.
  juce::String text;
  text.preallocateBytes(length + 1);
  char* const start = text.getCharPointer().getAddress();
  char* o = start;
  size_t i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const uint32_t g = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    std::memcpy(o, kEncode.pairs[g >> 12], 2);
    std::memcpy(o + 2, kEncode.pairs[g & 0xFFF], 2);
  }
  if (i < n) {  // one or two bytes left
    const uint8_t b0 = bytes[i];
    const uint8_t b1 = i + 1 < n ? bytes[i + 1] : 0;
    o[0] = kAlphabet[b0 >> 2];
    o[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    o[2] = i + 1 < n ? kAlphabet[(b1 & 0x0F) << 2] : '=';
    o[3] = '=';
    o += 4;
  }
  *o = '\0';
  jassert(static_cast<size_t>(o - start) == length);
  return text;
}

void Base64::decode(juce::MemoryBlock& destination, const juce::String& text) {
  const char* p = text.toRawUTF8();
  const char* end = p + std::strlen(p);
  if (const void* stop = std::memchr(p, '=', static_cast<size_t>(end - p))) end = static_cast<const char*>(stop);
  const size_t len = static_cast<size_t>(end - p);
  destination.setSize(0);
  destination.setSize(len / 4 * 3 + 3);
  auto* out = static_cast<uint8_t*>(destination.getData());
  size_t written = 0;
  uint8_t group[4];
  size_t i = 0;
  for (; i + 4 <= len; i += 4, written += 3) {
    for (int j = 0; j < 4; ++j) group[j] = kDecode.values[static_cast<uint8_t>(p[i + j])];
    formBytes(group, out + written);
  }
  const size_t k = len - i;
  if (k > 0) {
    uint8_t bytes[3];
    for (size_t j = 0; j < 4; ++j) group[j] = j < k ? kDecode.values[static_cast<uint8_t>(p[i + j])] : 255;
    formBytes(group, bytes);  // a NUL is outside the alphabet
    for (size_t j = 0; j + 1 < k; ++j) out[written++] = bytes[j];
  }
  destination.setSize(written);
}

juce::MemoryBlock Base64::decodeToBlock(const juce::String& text) {
  juce::MemoryBlock block;
  decode(block, text);
  return block;
}

}  // namespace rk
