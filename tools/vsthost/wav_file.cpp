/*
 * Loads a whole WAVE file into memory, walks its chunks to find the format and the samples, and
 * spreads them into one float array per channel. The way back builds the complete file in a string
 * before anything is written. Both directions use byte-wise little-endian helpers, so the
 * machine's own byte order does not matter. Errors go through a helper that fills the caller's
 * text, if there is one, and gives back false.
 */
#include "tools/vsthost/wav_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The top byte is cast first because shifting a value of 0x80 or more left by 24 does not fit a
// signed int.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool readWav(const std::string& path, WavData& data, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot open " + path);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return fail(error, path + " is not a RIFF WAVE file");

  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  size_t pos = 12;
  // Each pass needs a full eight-byte chunk header, which also keeps `available` from wrapping
  // below zero. Chunks with other names are stepped over.
  while (pos + 8 <= bytes.size()) {
    const uint8_t* head = bytes.data() + pos;
    const uint64_t size = u32(head + 4);
    const uint64_t available = bytes.size() - pos - 8;
    const uint64_t body = size < available ? size : available;  // a cut-off last chunk keeps what is there
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (body < 16) return fail(error, "format chunk too short");
      format = u16(head + 8);
      channels = u16(head + 10);
      rate = u32(head + 12);
      bits = u16(head + 22);
      if (format == kFormatExtensible) {
        // The sub-format GUID starts 24 bytes into the body and is 16 long, hence 40.
        if (body < 40) return fail(error, "extensible format chunk too short");
        format = u16(head + 8 + 24);  // first two bytes of the sub-format GUID
      }
    } else if (std::memcmp(head, "data", 4) == 0) {
      samples = head + 8;
      sampleBytes = static_cast<size_t>(body);
    }
    // Chunks start on even offsets, so an odd body is followed by a pad byte: a body of 5 moves on
    // by 8 + 5 + 1 = 14.
    pos += 8 + static_cast<size_t>(body) + (body & 1);
  }
  if (!format) return fail(error, "no format chunk");
  if (!samples) return fail(error, "no data chunk");
  if (channels == 0 || channels > 64 || rate == 0) return fail(error, "unsupported channel count or rate");
  const bool pcm = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == kFormatFloat && bits == 32;
  if (!pcm && !flt) return fail(error, "unsupported sample format");

  const size_t width = bits / 8;
  // Whole frames only: 10 bytes of 16-bit stereo give 10 / 4 = 2 frames, and the last 2 bytes are
  // dropped.
  const size_t frames = sampleBytes / (width * channels);
  // `data` is first touched here, after the checks, so a refused file leaves the caller's contents
  // alone.
  data.sampleRate = rate;
  data.channels.assign(channels, std::vector<float>(frames));
  for (size_t f = 0; f < frames; ++f) {
    for (size_t c = 0; c < channels; ++c) {
      const uint8_t* p = samples + (f * channels + c) * width;
      float v = 0.0f;
      if (flt) {
        const uint32_t raw = u32(p);
        std::memcpy(&v, &raw, 4);
      } else if (bits == 16) {
        v = static_cast<int16_t>(u16(p)) / 32768.0f;
      } else if (bits == 24) {
        // The three bytes fill the top of the word and the shift brings the sign down: 00 00 80
        // becomes 0x80000000, then -8388608, which scales to -1.0.
        const int32_t raw = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<uint32_t>(p[2]) << 24)) >> 8;
        v = static_cast<float>(raw / 8388608.0);
      } else {
        v = static_cast<float>(static_cast<int32_t>(u32(p)) / 2147483648.0);
      }
      data.channels[c][f] = v;
    }
  }
  return true;
}

bool writeWav(const std::string& path, const WavData& data, std::string* error) {
  const uint16_t channels = static_cast<uint16_t>(data.channels.size());
  if (channels == 0) return fail(error, "nothing to write");
  // The first channel sets the length, so the others must hold at least as many samples.
  const size_t frames = data.frames();
  const uint64_t dataBytes = static_cast<uint64_t>(frames) * channels * 4;
  if (dataBytes > 0xFFFFFFFFull - 64) return fail(error, "too long for a WAVE file");
  const uint32_t rate = static_cast<uint32_t>(data.sampleRate + 0.5);
  std::string out;
  out.reserve(static_cast<size_t>(dataBytes) + 64);
  out += "RIFF";
  // Counts what follows this field: WAVE 4, format chunk 8 + 18, fact chunk 8 + 4, data header 8,
  // then the samples.
  put32(out, static_cast<uint32_t>(4 + 26 + 12 + 8 + dataBytes));
  out += "WAVE";
  out += "fmt ";
  put32(out, 18);
  put16(out, kFormatFloat);
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * channels * 4);
  put16(out, static_cast<uint16_t>(channels * 4));
  put16(out, 32);
  put16(out, 0);
  out += "fact";
  put32(out, 4);
  put32(out, static_cast<uint32_t>(frames));
  out += "data";
  put32(out, static_cast<uint32_t>(dataBytes));
  for (size_t f = 0; f < frames; ++f) {
    for (uint16_t c = 0; c < channels; ++c) {
      uint32_t raw;
      std::memcpy(&raw, &data.channels[c][f], 4);
      put32(out, raw);
    }
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return fail(error, "cannot create " + path);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file.good()) return fail(error, "cannot write " + path);
  return true;
}
