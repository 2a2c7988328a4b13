/*
 * Converts between binary blocks and Base64 text with the standard alphabet and '=' padding.
 * Encoding looks up four 6-bit indices for each three bytes; decoding maps characters back to
 * values, gathers them in fours and packs each group into three bytes. Both directions build the
 * result in a std::string first, and no state outlives a call.
 */
#include "framework/gui/util/base64.h"

#include <cstdint>
#include <string>

namespace rk {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint8_t valueOf(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Valid values end at 63, so 255 marks a foreign character. It still takes a place in its group
  // of four, and so does a line break.
  return 255;
}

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
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    const size_t left = n - i;
    const uint8_t b0 = bytes[i];
    const uint8_t b1 = left > 1 ? bytes[i + 1] : 0;
    const uint8_t b2 = left > 2 ? bytes[i + 2] : 0;
    const char chars[4] = {kAlphabet[b0 >> 2], kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)],
                           kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)], kAlphabet[b2 & 0x3F]};
    // One leftover byte needs two characters, two need three, and '=' fills up the group. The
    // single byte 0x4D gives indices 19 and 16, hence TQ==.
    const size_t emit = left >= 3 ? 4 : left + 1;
    out.append(chars, emit);
    out.append(4 - emit, '=');
  }
  return juce::String(out.data(), out.size());
}

void Base64::decode(juce::MemoryBlock& destination, const juce::String& text) {
  destination.setSize(0);
  const char* p = text.toRawUTF8();
  const size_t len = text.getNumBytesAsUTF8();
  std::string out;
  out.reserve(len / 4 * 3 + 3);
  uint8_t group[4];
  int k = 0;
  uint8_t bytes[3];
  for (size_t i = 0; i < len; ++i) {
    const auto c = static_cast<uint8_t>(p[i]);
    if (c == '=') break;
    group[k++] = valueOf(c);
    if (k == 4) {
      formBytes(group, bytes);
      out.append(reinterpret_cast<const char*>(bytes), 3);
      k = 0;
    }
  }
  // A cut group of k characters yields k - 1 bytes, and the filler bits land only in the bytes
  // dropped: TQ gives one byte, a lone character none.
  if (k > 0) {
    for (int j = k; j < 4; ++j) group[j] = 255;  // a NUL is outside the alphabet
    formBytes(group, bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(k - 1));
  }
  destination.append(out.data(), out.size());
}

juce::MemoryBlock Base64::decodeToBlock(const juce::String& text) {
  juce::MemoryBlock block;
  decode(block, text);
  return block;
}

}  // namespace rk
