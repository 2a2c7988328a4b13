/*
 * Reads and writes uncompressed WAVE audio through one C file handle, which is in read mode or
 * write mode until close(). openRead walks the chunk list up to the data chunk and fills the
 * format fields. openWrite takes the same fields from its arguments and writes a fixed 44-byte
 * header before the samples. Both modes size their transfers with frameBytes(), so the format
 * fields must not change while a file is open. Since the header is written before the samples,
 * close() goes back and corrects its two size fields from framesWritten.
 */
#include "engine/wave_file.h"

#include <cstring>

namespace {

// Built byte by byte, so the result does not depend on the host's byte order or on alignment. The
// casts come before the shifts because a top byte of 0x80 or more would otherwise reach the sign
// bit of an int. Bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// The parameters are 64-bit so that a full unsigned 32-bit rate from a file header can be compared
// without turning negative.
bool validFormat(int64_t rate, int64_t channels, int64_t bytes) {
  return bytes >= 2 && bytes <= 4 && (channels == 1 || channels == 2) && rate >= 8000 &&
         rate <= 192000;
}

}  // namespace

WavFile::~WavFile() {
  // A writer that goes out of scope still gets its sizes corrected, because close() does that. The
  // result is lost here, so a caller who needs it calls close() first.
  if (isOpen) close();
}

// The common failure exit of both open methods. It drops the handle without touching the header,
// unlike close().
void WavFile::abandon() {
  if (file) std::fclose(file);
  file = nullptr;
  isOpen = 0;
}

int32_t WavFile::openRead(const char* path) {
  if (isOpen || !path) return -1;
  file = std::fopen(path, "rb");
  if (!file) return -1;
  writing_ = false;

  // Every size in the file is checked against the file's real length, so a truncated or
  // lying file is refused here instead of being over-read later.
  if (std::fseek(file, 0, SEEK_END) != 0) return abandon(), -1;
  const long fileLength = std::ftell(file);
  // A failed ftell gives -1 and is caught by the lower bound. The upper bound keeps later offsets
  // within the int32_t fields.
  if (fileLength < 12 || fileLength > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0)
    return abandon(), -1;

  unsigned char riff[12];
  if (std::fread(riff, 1, 12, file) != 12 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return abandon(), -1;

  int64_t offset = 12;
  bool haveFormat = false;
  int64_t rate = 0, chans = 0, bytes = 0, blockAlign = 0;
  // Ends for certain: a pass either returns or moves offset forward by at least 8, and a file
  // without a data chunk runs out of room for another header.
  for (;;) {
    unsigned char header[8];
    if (offset + 8 > fileLength || std::fread(header, 1, 8, file) != 8) return abandon(), -1;
    offset += 8;
    const int64_t size = le32(header + 4);
    if (std::memcmp(header, "data", 4) == 0) {
      if (!haveFormat || size == 0 || offset + size > fileLength) return abandon(), -1;
      // The frame must be packed and the data must hold whole frames. Stereo 24-bit has 6-byte
      // frames, so 996 bytes are accepted as 166 frames while 1000 are refused.
      if (!validFormat(rate, chans, bytes) || blockAlign != chans * bytes ||
          size % (chans * bytes) != 0)
        return abandon(), -1;
      // The fields are stored once the format and sizes have passed, so these casts cannot lose
      // anything.
      sampleRate = static_cast<int32_t>(rate);
      channels = static_cast<int32_t>(chans);
      bytesPerSample = static_cast<int32_t>(bytes);
      dataOffset = static_cast<int32_t>(offset);
      frameCount = static_cast<int32_t>(size / frameBytes());
      position = dataOffset;
      if (std::fseek(file, dataOffset, SEEK_SET) != 0) return abandon(), -1;
      isOpen = 1;
      return 0;
    }
    // Chunks are word-aligned: an odd size is followed by one pad byte.
    const int64_t next = offset + size + (size & 1);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      // A longer format chunk is accepted; the seek to next passes over what follows its first 16
      // bytes.
      if (size < 16 || offset + size > fileLength || std::fread(fmt, 1, 16, file) != 16)
        return abandon(), -1;
      chans = le16(fmt + 2);
      rate = le32(fmt + 4);
      blockAlign = le16(fmt + 12);
      const int64_t bits = le16(fmt + 14);
      // Only whole-byte containers: 20 bits in 3 bytes would mislead the frame size.
      bytes = bits % 8 == 0 ? bits / 8 : 0;
      // A bytes value of 0 is not refused yet; validFormat turns it down when the data chunk is
      // reached.
      haveFormat = true;
    }
    if (next > fileLength || std::fseek(file, static_cast<long>(next), SEEK_SET) != 0)
      return abandon(), -1;
    offset = next;
  }
}

int32_t WavFile::readFrames(void* buffer, int32_t frames) {
  if (!isOpen || writing_ || frames < 0 || !buffer) return 0;
  const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(frameBytes());
  const size_t got = std::fread(buffer, 1, bytes, file);
  // Counts the bytes really delivered, so after a short read position still matches the file even
  // though the result is 0.
  position += static_cast<int32_t>(got);
  return got == bytes ? 1 : 0;
}

// Takes a frame but answers with a byte position from the start of the file. With dataOffset 44
// and 4-byte frames, frame 100 gives 444. A refused target returns the old position unchanged.
int32_t WavFile::seekFrame(int32_t frame) {
  if (!isOpen) return position;
  const int64_t target = int64_t(dataOffset) + int64_t(frame) * frameBytes();
  if (target < dataOffset || target > INT32_MAX) return position;
  position = static_cast<int32_t>(target);
  std::fseek(file, position, SEEK_SET);
  return position;
}

int32_t WavFile::openWrite(const char* path, int32_t rate, int32_t chans, int32_t bytes,
                           int32_t frames) {
  // The 36 leaves room for the header bytes that the RIFF size also counts. The product is taken
  // in 64 bits, so a huge frame count is refused before it can wrap.
  if (isOpen || !path || !validFormat(rate, chans, bytes) || frames < 0 ||
      int64_t(frames) * chans * bytes > INT32_MAX - 36)
    return -1;
  sampleRate = rate;
  channels = chans;
  bytesPerSample = bytes;
  framesWritten = 0;
  frameCount = frames;
  file = std::fopen(path, "wb");
  if (!file) return -1;
  writing_ = true;
  isOpen = 1;
  dataOffset = 44;
  position = 44;

  unsigned char h[44] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put32(h + 16, 16);
  // Format tag 3 is IEEE float and 1 is integer PCM, so 4-byte samples are labelled float, 2- and
  // 3-byte ones integer.
  put16(h + 20, bytes == 4 ? 3 : 1);
  put16(h + 22, static_cast<uint32_t>(chans));
  put32(h + 24, static_cast<uint32_t>(rate));
  put32(h + 28, static_cast<uint32_t>(rate * chans * bytes));
  put16(h + 32, static_cast<uint32_t>(chans * bytes));
  put16(h + 34, static_cast<uint32_t>(bytes * 8));
  std::memcpy(h + 36, "data", 4);
  const uint32_t dataSize = static_cast<uint32_t>(frames) * static_cast<uint32_t>(chans * bytes);
  // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36. For 1000 stereo 16-bit
  // frames the two fields are 4036 and 4000.
  put32(h + 4, dataSize + 36);
  put32(h + 40, dataSize);
  if (std::fwrite(h, 1, 44, file) != 44) return abandon(), -1;
  return 0;
}

int32_t WavFile::writeFrames(const void* buffer, int32_t frames) {
  if (!isOpen || !writing_ || frames < 0 || !buffer) return 0;
  framesWritten += frames;
  // The block is passed as one item, so the result is 1 or 0 and not a frame count. Zero frames
  // also give 0.
  return static_cast<int32_t>(
      std::fwrite(buffer, static_cast<size_t>(frames) * static_cast<size_t>(frameBytes()), 1, file));
}

// Rewrites the sizes at bytes 4 and 40, then returns to the old place so that writing can go on.
// It also replaces framesWritten, from which later writes continue and which close() uses.
int32_t WavFile::patchHeader(int32_t frames) {
  if (!isOpen || !writing_ || frames < 0) return -1;
  framesWritten = frames;
  const uint32_t dataSize = static_cast<uint32_t>(frames) * static_cast<uint32_t>(frameBytes());
  unsigned char v[4];
  const long here = std::ftell(file);
  put32(v, dataSize + 36);
  bool ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(v, 1, 4, file) == 4;
  put32(v, dataSize);
  ok = ok && std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(v, 1, 4, file) == 4;
  ok = ok && std::fseek(file, here, SEEK_SET) == 0;
  return ok ? 0 : -1;
}

int32_t WavFile::close() {
  if (!isOpen) return -1;
  bool ok = true;
  if (writing_) ok = patchHeader(framesWritten) == 0;
  // fclose stands first in the expression so that the handle is released even when the header
  // patch failed. The patch itself needs the file open and so runs earlier.
  ok = std::fclose(file) == 0 && ok;
  file = nullptr;
  isOpen = 0;
  writing_ = false;
  return ok ? 0 : -1;
}
