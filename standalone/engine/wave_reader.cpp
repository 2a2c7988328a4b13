/*
 * Turns RIFF click files into Farray arrays and writes the packed form back out. loadWaveFile
 * opens the file, picks a reader by form type, calls readHeader and then readFrames. The header
 * step must succeed first, as it fills the channel count, widths and frame count that size
 * everything after it. ReaderBase holds what both readers share: chunk walking, reads bounded by
 * the current chunk, loop parsing and error texts. WAVE data is converted block by block, while
 * hrpw words are loaded whole, split per channel and decoded by PackedArray. writePackedWaveFile
 * emits the fields in the order the packed reader takes them.
 */
#include "standalone/engine/wave_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "shell/support/trace_log.h"

namespace {

// Largest click a file may announce (frames per channel); far beyond any click, it keeps
// a corrupt header from asking for gigabytes.
constexpr int64_t kMaxFrames = int64_t{1} << 26;
constexpr size_t kReadBlockBytes = 32768;

// A click is resampled to the program's rate when it loads; a rate outside what any audio
// device plays would only make that a runaway.
bool playableRate(uint32_t rate) { return rate >= kWaveMinSampleRate && rate <= kWaveMaxSampleRate; }

bool readBytes(std::FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

// Puts the value together low byte first, so the host's byte order does not matter: the bytes 44
// AC give 0xAC44, or 44100. v is untouched when the read fails.
bool readU16(std::FILE* f, uint16_t& v) {
  uint8_t b[2];
  if (!readBytes(f, b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool readU32(std::FILE* f, uint32_t& v) {
  uint8_t b[4];
  if (!readBytes(f, b, 4)) return false;
  v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
      (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool seekTo(std::FILE* f, int64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0; }

struct Chunk {
  char id[4];
  uint32_t size = 0;
  int64_t body = 0;  // file offset of the body
  // RIFF pads odd bodies to an even length without counting the pad byte: a body at 20 with size 5
  // is followed by a chunk at 26. The sum is 64-bit because body is, so a size near 4 GB cannot
  // wrap.
  int64_t next() const { return body + size + (size & 1); }
  bool is(const char* name) const { return std::memcmp(id, name, 4) == 0; }
};

// Seeks by itself, so callers may leave the read position anywhere, and leaves it at the body on
// success. Only the 8 header bytes must lie before end; the body may claim to run past it.
bool readChunkHeader(std::FILE* f, int64_t at, int64_t end, Chunk& c) {
  if (at + 8 > end || !seekTo(f, at)) return false;
  if (!readBytes(f, c.id, 4) || !readU32(f, c.size)) return false;
  c.body = at + 8;
  return true;
}

constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The file position is shared state here: enter sets limit_ for a chunk, and r16 and r32 then read
// on from wherever the file stands. The file itself is borrowed, since loadWaveFile opens and
// closes it.
class ReaderBase : public WaveFileReader {
 public:
  using WaveFileReader::WaveFileReader;

  // The loop and unity note found in the file.
  int32_t loopStart = 0;
  int32_t loopEnd = -1;
  // The two flags tell a found value from a default and settle precedence: readCue fills only what
  // is not yet set, while readSampler overwrites both.
  bool loopStartSet = false;
  bool loopEndSet = false;
  uint8_t unityNote = 255;

 protected:
  // Reads inside the current chunk only: a field beyond it is a read failure.
  bool r16(uint16_t& v) { return within(2) && readU16(file_, v); }
  bool r32(uint32_t& v) { return within(4) && readU32(file_, v); }
  // Tests where the coming read would end: with 2 bytes left in the chunk, within(2) holds and
  // within(4) does not. limit_ starts at 0, so reads fail until enter has been called.
  bool within(int n) const { return static_cast<int64_t>(ftello(file_)) + n <= limit_; }
  void enter(const Chunk& c) { limit_ = c.body + c.size; }
  int64_t limit_ = 0;

  // Reports through the trace, or through the error report for the packed header.
  bool fail(bool toErrorReport, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    lastError = text;
    if (toErrorReport) {
      reportError("%s", text);
    } else {
      debugTrace("%s", text);
    }
    // The constant false lets a parser report and leave in one return statement; lastError keeps
    // the text for loadWaveFile to pass on.
    return false;
  }

  // Reads nine 32-bit fields and the first loop record; further loops are ignored. It fails only
  // when bytes are missing, so a loop it does not accept still leaves the file loadable.
  bool readSampler(const Chunk& c, bool toErrorReport) {
    enter(c);
    // Nine fields of 4 bytes make 36, so a failed read in the loop below means that the file
    // itself ends early.
    if (c.size < 36) return fail(toErrorReport, "smpl chunk size too small %d\n", static_cast<int>(c.size));
    uint32_t v[9];
    for (int i = 0; i < 9; ++i) {
      if (!r32(v[i])) {
        return fail(toErrorReport, i < 7 ? "smpl chunk size too small %d\n" : "Couldnt read nr loops in smpl chunk\n",
                    static_cast<int>(c.size));
      }
    }
    const uint32_t loops = v[7];
    if (loops > 0) {
      uint32_t cueId, type, start, end, fraction, playCount;
      static const char* const kTexts[] = {
          "Couldnt read loop type in smpl chunk loop\n", "Couldnt read start byte of loop in smpl chunk\n",
          "Couldnt read end byte of loop in smpl chunk\n", "Couldnt read fraction of loop in smpl chunk\n",
          "Couldnt read play count of loop in smpl chunk\n"};
      uint32_t* fields[] = {&type, &start, &end, &fraction, &playCount};
      // A loop record is six fields of 4 bytes, so a chunk that announces loops needs at least 60.
      const bool inside = c.size >= 36 + 24;
      if (!inside || !r32(cueId)) return fail(toErrorReport, "%s", kTexts[0]);
      for (int i = 0; i < 5; ++i) {
        if (!r32(*fields[i])) return fail(toErrorReport, "%s", kTexts[i]);
      }
      const int32_t s = static_cast<int32_t>(start);
      const int32_t e = static_cast<int32_t>(end);
      // Type 0 is a forward loop. Other types and empty or reversed ranges keep the earlier
      // values, as do numbers from 0x80000000 up, which the casts made negative. The unity note is
      // taken only with an accepted loop.
      if (type == 0 && s >= 0 && s < e) {
        loopStart = s;
        loopEnd = e;
        loopStartSet = loopEndSet = true;
        unityNote = static_cast<uint8_t>(v[3] & 0xFF);
      }
    }
    return true;
  }

  // The first chunk of that name after the form type; its body is the read position.
  bool findChunk(const char* name, int64_t riffEnd, Chunk& c) {
    // The first chunk starts at 12, behind the RIFF tag, the size and the form type. next() lies
    // at least 8 bytes further on, so the walk ends even with chunks of size 0.
    for (int64_t at = 12; readChunkHeader(file_, at, riffEnd, c); at = c.next()) {
      if (c.is(name)) return true;
    }
    return false;
  }

  void giveLoop(Farray* a) const {
    if (!a) return;
    a->loopStart = loopStart;
    a->loopEnd = loopEnd;
    a->unityNote = unityNote;
    a->sampleRate = sampleRate;
    a->sourceBits = bits;
  }
};

// Reads mono or stereo frames of integer or float samples. Each readFrames call continues at
// position_, so calls in a row stream through the file.
class StandardWaveFileReader : public ReaderBase {
 public:
  using ReaderBase::ReaderBase;

  int64_t dataSize() override { return static_cast<int64_t>(bits / 8) * std::max(frames, 0) * channels; }

  // Needs the fmt chunk before the others, because the frame size turns data bytes into a frame
  // count. Chunks ahead of fmt are passed over, and the second walk starts behind it.
  bool readHeader(int64_t riffEnd) override {
    Chunk c;
    const bool haveFormat = findChunk("fmt ", riffEnd, c);
    int64_t at = 0;
    if (!haveFormat) return fail(false, "No 'fmt ' found\n");
    enter(c);
    if (!readFormat(c)) return false;

    // data, smpl and cue in file order; a smpl after the data is read as well.
    at = c.next();
    bool haveData = false;
    while (readChunkHeader(file_, at, riffEnd, c)) {
      if (c.is("smpl")) {
        if (!readSampler(c, false)) return false;
      } else if (c.is("cue ") && !haveData) {
        if (!readCue(c)) return false;
      } else if (c.is("data") && c.size > 0 && !haveData) {
        haveData = true;
        dataStart_ = c.body;
        // Never more than the file holds.
        dataBytes_ = std::min<int64_t>(c.size, std::max<int64_t>(0, riffEnd - c.body));
      }
      // Steps by the claimed size, however much the parsers above have read. A size that runs past
      // riffEnd makes the next readChunkHeader fail, which ends the walk.
      at = c.next();
    }
    if (!haveData) return fail(false, "No data chunk found\n");
    // Counts whole frames only: 4410 bytes at 4 per frame give 1102, and the last 2 bytes are
    // dropped. readFormat has made sure that the divisor is at least 1.
    const int64_t n = dataBytes_ / blockAlign_;
    if (n > kMaxFrames) return fail(false, "Data chunk too large %lld\n", static_cast<long long>(n));
    frames = static_cast<int32_t>(n);
    bytesPerSample_ = blockAlign_ / channels;
    position_ = 0;
    return seekTo(file_, dataStart_) || fail(false, "No data chunk found\n");
  }

  // Returns the frames delivered, fewer than wanted if the file ends early. It needs a successful
  // readHeader: with frames still at -1, the clamp would get an upper bound below its lower one.
  int readFrames(float* left, float* right, int wanted) override {
    wanted = std::clamp(wanted, 0, frames - position_);
    if (wanted <= 0) return 0;
    if (!seekTo(file_, dataStart_ + static_cast<int64_t>(position_) * blockAlign_)) return 0;
    std::vector<uint8_t> block(std::min<size_t>(kReadBlockBytes, static_cast<size_t>(wanted) * blockAlign_));
    const int perBlock = std::max(1, static_cast<int>(block.size() / static_cast<size_t>(blockAlign_)));
    int done = 0;
    while (done < wanted) {
      const int n = std::min(perBlock, wanted - done);
      const size_t got = std::fread(block.data(), 1, static_cast<size_t>(n) * blockAlign_, file_);
      const int whole = static_cast<int>(got / static_cast<size_t>(blockAlign_));
      // Tested before convert, so a bad block is not written out. Blocks converted earlier stay in
      // the buffers, so a caller must discard them when 0 comes back; position_ has not moved.
      if (const int bad = firstNonFinite(block.data(), whole); bad >= 0) {
        // A NaN or infinity would pass through every gain into the output.
        fail(false, "Non-finite float sample at frame %d\n", position_ + done + bad);
        return 0;
      }
      convert(block.data(), whole, left ? left + done : nullptr, right ? right + done : nullptr);
      done += whole;
      if (whole < n) break;
    }
    position_ += done;
    return done;
  }

  // Passes the arrays' buffers to the float version; an array that is missing or has no buffer
  // becomes null there, and that side is left out.
  int readFrames(Farray* left, Farray* right, int wanted) override {
    giveLoop(left);
    giveLoop(right);
    return readFrames(left ? left->samples : nullptr, right ? right->samples : nullptr, wanted);
  }

 private:
  bool readFormat(const Chunk& c) {
    uint16_t tag = 0, ch = 0, align = 0, bitsPerSample = 0;
    uint32_t rate = 0, byteRate = 0;
    if (!r16(tag)) return fail(false, "Not PCM but %d\n", -1);
    if (tag != 1 && tag != 3 && tag != 0xFFFE) return fail(false, "Not PCM but %d\n", tag);
    formatTag_ = tag;
    isFloat_ = tag == 3;
    if (!r16(ch)) return fail(false, "Couldnt read nr of channels\n");
    // The limit of two also protects convert, whose frame buffer has two entries indexed by
    // channel.
    if (ch != 1 && ch != 2) return fail(false, "Nr of channels %d ??\n", ch);
    if (!r32(rate)) return fail(false, "Couldnt read samplerate\n");
    if (!r32(byteRate)) return fail(false, "Couldnt read byterate\n");
    if (!r16(align)) return fail(false, "Couldnt read bytes/sample\n");
    if (!r16(bitsPerSample)) return fail(false, "Couldnt read bits/sample\n");
    channels = ch;
    sampleRate = static_cast<int32_t>(rate);
    bits = bitsPerSample;
    blockAlign_ = align;
    byteRate_ = byteRate;
    // firstNonFinite and sampleAt copy exactly 4 bytes per channel, so no other float layout may
    // pass.
    if (isFloat_ && (bits != 32 || align != ch * 4)) return fail(false, "Non 32-bit IEEE %d %d %d\n", bits, ch, align);
    if (c.size > 16) {
      if (tag == 0xFFFE) {
        uint16_t cbSize = 0, validBits = 0;
        uint32_t mask = 0;
        uint8_t guid[16];
        if (!r16(cbSize)) return fail(false, "cbsize %d smaller than standardized 22\n", 0);
        if (cbSize < 22) return fail(false, "cbsize %d smaller than standardized 22\n", cbSize);
        // Reading cbSize took bytes 16 and 17 of the chunk, so c.size is at least 18 here and the
        // subtraction cannot wrap.
        if (cbSize > c.size - 18) return fail(false, "cbsize %d larger than fmt_len %d\n", cbSize, static_cast<int>(c.size));
        if (!r16(validBits)) return fail(false, "Couldnt read wValidBitsPerSample\n");
        // A header cut short has no sub-format to show.
        if (!r32(mask)) return fail(false, "Couldnt read dwChannelMask\n");
        if (!within(16) || !readBytes(file_, guid, 16)) return fail(false, "Couldnt read SubFormat\n");
        if (std::memcmp(guid, kPcmSubFormat, 16) != 0) {
          std::string text = "Unsupported EXTENSIBLE format: ";
          for (uint8_t b : guid) text += " " + std::to_string(static_cast<int>(b));
          text += "\n";
          return fail(false, "%s", text.c_str());
        }
      }
    }
    // The sizes must agree before they size anything.
    if (!isFloat_) {
      if (bits < 1 || bits > 32) return fail(false, "Unsupported bits/sample %d\n", bits);
      // A sample takes its bit width rounded up to whole bytes: 12-bit stereo needs 2 * ((12 + 7)
      // / 8) = 4.
      if (align != ch * ((bits + 7) / 8)) return fail(false, "Block align %d does not fit %d channels of %d bits\n", align, ch, bits);
    }
    if (!playableRate(rate)) return fail(false, "Unsupported sample rate %u\n", rate);
    return true;
  }

  // Takes the first two cue points as loop start and end, leaving alone a loop already found in a
  // smpl chunk.
  bool readCue(const Chunk& c) {
    enter(c);
    if (c.size < 4) return fail(false, "cue chunk size too small %d\n", static_cast<int>(c.size));
    uint32_t points = 0;
    if (!r32(points)) return fail(false, "Couldnt read nr points in cue chunk\n");
    for (uint32_t p = 0; p < std::min<uint32_t>(points, 2); ++p) {
      uint32_t offset = 0;
      // The count takes 4 bytes and each point 24, with the sample offset in its last 4. For the
      // second point that is body + 4 + 24 + 20, or body + 48.
      const int64_t at = c.body + 4 + static_cast<int64_t>(p) * 24 + 20;
      if (at + 4 > c.body + c.size || !seekTo(file_, at) || !r32(offset)) {
        return fail(false, "Couldnt read cue position in cue chunk point %d\n", static_cast<int>(p));
      }
      const int32_t value = static_cast<int32_t>(offset);
      if (p == 0 && !loopStartSet) {
        loopStart = value;
        loopStartSet = true;
      } else if (p == 1 && !loopEndSet && loopStartSet && loopStart < value) {
        // Taken only when it lies behind the start; otherwise loopEnd stays at -1.
        loopEnd = value;
        loopEndSet = true;
      }
    }
    return true;
  }

  // The first of n frames with a float sample that is not finite, or -1 (integer data
  // always is).
  int firstNonFinite(const uint8_t* bytes, int n) const {
    if (!isFloat_) return -1;
    for (int i = 0; i < n; ++i) {
      for (int ch = 0; ch < channels; ++ch) {
        float f;
        std::memcpy(&f, bytes + static_cast<size_t>(i) * blockAlign_ + static_cast<size_t>(ch) * 4, 4);
        if (!std::isfinite(f)) return i;
      }
    }
    return -1;
  }

  void convert(const uint8_t* bytes, int n, float* left, float* right) const {
    const int stride = blockAlign_;
    for (int i = 0; i < n; ++i) {
      const uint8_t* frame = bytes + static_cast<size_t>(i) * stride;
      float v[2] = {0.0f, 0.0f};
      for (int ch = 0; ch < channels; ++ch) v[ch] = sampleAt(frame + ch * bytesPerSample_);
      if (left) left[i] = v[0];
      if (right) right[i] = channels == 2 ? v[1] : (isFloat_ ? right[i] : v[0]);
    }
  }

  // Integer samples are scaled to the range -1 to 1, while float samples pass through as stored.
  float sampleAt(const uint8_t* p) const {
    if (isFloat_) {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    uint32_t raw = 0;
    for (int b = 0; b < bytesPerSample_ && b < 4; ++b) raw |= static_cast<uint32_t>(p[b]) << (8 * b);
    // Widths up to 8 bits are unsigned with silence in the middle: at 8 bits, 0 gives -1, 128
    // gives 0 and 255 gives 127/128.
    if (bits <= 8) {
      const double half = static_cast<double>(1u << (bits - 1));
      return static_cast<float>((static_cast<double>(raw & ((1u << bits) - 1)) - half) / half);
    }
    // Two's complement with the sign at bit bits - 1.
    int64_t v = raw;
    // At 16 bits, 0xFFFF has its sign bit set, so 65536 is subtracted and -1 remains, which scales
    // to -1/32768.
    if (bits < 32) {
      v &= (int64_t{1} << bits) - 1;
      if (v & (int64_t{1} << (bits - 1))) v -= int64_t{1} << bits;
    } else {
      v = static_cast<int32_t>(raw);
    }
    return static_cast<float>(static_cast<double>(v) / static_cast<double>(int64_t{1} << (bits - 1)));
  }

  int formatTag_ = 0;
  uint32_t byteRate_ = 0;
  int blockAlign_ = 0;
  bool isFloat_ = false;
  int bytesPerSample_ = 0;
  int32_t position_ = 0;
  int64_t dataStart_ = 0;
  int64_t dataBytes_ = 0;
};

// Reads files whose samples are PackedArray words. Unlike the standard reader it keeps no
// position: each readFrames call decodes from frame 0, and the first successful one loads all the
// words.
class PackedWaveFileReader : public ReaderBase {
 public:
  using ReaderBase::ReaderBase;

  int64_t dataSize() override { return static_cast<int64_t>(layout_.byteSize) * channels; }

  bool readHeader(int64_t riffEnd) override {
    Chunk c;
    const bool haveFormat = findChunk("fmt ", riffEnd, c);
    int64_t at = 0;
    if (!haveFormat) return fail(true, "No 'fmt ' found\n");
    enter(c);
    uint16_t mode = 0, ch = 0, depth = 0, delims = 0;
    uint32_t rate = 0, count = 0, rawLength = 0;
    if (!r16(mode)) return fail(true, "Couldn't read mode\n");
    if (!r16(ch)) return fail(true, "Couldnt read nr of channels\n");
    if (ch != 1 && ch != 2) return fail(true, "Nr of channels %d ??\n", ch);
    if (!r32(rate)) return fail(true, "Couldnt read samplerate\n");
    if (!r16(depth)) return fail(true, "Couldnt read bit depth\n");
    if (!r16(delims)) return fail(true, "Couldnt read nr_delims\n");
    if (!r32(count)) return fail(true, "Couldnt read nr samples\n");
    if (!r32(rawLength)) return fail(true, "Couldnt read nr raw length\n");
    channels = ch;
    sampleRate = static_cast<int32_t>(rate);
    bits = depth;

    // Every field is checked before it sizes or indexes anything.
    if (mode > 3) return fail(true, "Bad packed header: mode %d\n", mode);
    if (depth < 1 || depth > 32) return fail(true, "Bad packed header: bit depth %d\n", depth);
    if (!playableRate(rate)) return fail(true, "Bad packed header: sample rate %u\n", rate);
    if (count == 0 || count > kMaxFrames) return fail(true, "Bad packed header: sample count %u\n", count);
    // The fixed fields take 20 bytes and each segment 12, so two segments need a format chunk of
    // at least 44.
    if (static_cast<int64_t>(delims) * 12 + 20 > c.size) return fail(true, "Bad packed header: %d segments beyond the format chunk\n", delims);
    layout_.width = static_cast<int16_t>(depth);
    layout_.flags = static_cast<int16_t>(mode);
    layout_.setSegmentCount(delims);
    int32_t previousEnd = 0;
    for (int s = 0; s < delims; ++s) {
      uint32_t end = 0, first = 0, width = 0;
      if (!r32(end) || !r32(first) || !r32(width)) {
        return fail(true, "Bad packed header: segment %d cannot be read\n", s);
      }
      const bool last = s + 1 == delims;
      // Segment ends are running frame positions, so the length is the distance from the previous
      // end. Demanding more than 0 makes the ends rise strictly, and the last one must equal the
      // sample count.
      const int64_t length = static_cast<int64_t>(end) - previousEnd;
      if (width < 1 || width > 32 || length <= 0 || end > count || (last && end != count) ||
          (!last && length % 32 != 0)) {
        return fail(true, "Bad packed header: segment %d (end %u, width %u)\n", s, end, width);
      }
      // Rounds up to whole words: 64 samples of 5 bits are 320 bits, or 10 words, and a last
      // segment of 10 samples needs 2. Earlier segments fill their words exactly, as their lengths
      // are multiples of 32.
      const int64_t words = (length * width + 31) / 32;
      if (static_cast<int64_t>(first) + words > rawLength) {
        return fail(true, "Bad packed header: segment %d beyond the raw length %u\n", s, rawLength);
      }
      layout_.segments[static_cast<size_t>(s)] = PackedArray::Segment{static_cast<int32_t>(end), static_cast<int32_t>(first),
                                                                     static_cast<int32_t>(width)};
      previousEnd = static_cast<int32_t>(end);
    }
    if (mode & PackedArray::kBitPacked) {
      if (delims == 0) return fail(true, "Bad packed header: no segments\n");
    } else {
      // Without bit packing a sample takes whole bytes: 1000 samples at 16 bits need 2000 bytes,
      // so rawLength must be at least 500.
      const int bytes = depth <= 8 ? 1 : (depth <= 16 ? 2 : 3);
      if (static_cast<int64_t>(count) * bytes > static_cast<int64_t>(rawLength) * 4) {
        return fail(true, "Bad packed header: raw length %u too short\n", rawLength);
      }
    }
    rawLength_ = rawLength;
    frames = static_cast<int32_t>(count);

    at = c.next();
    bool haveData = false;
    while (readChunkHeader(file_, at, riffEnd, c)) {
      if (c.is("smpl")) {
        if (!readSampler(c, true)) return false;
      } else if (c.is("data") && !haveData) {
        haveData = true;
        dataStart_ = c.body;
        // rawLength counts words per channel, so stereo needs twice the bytes. Measuring against
        // what the file really holds also bounds the buffers that load allocates later.
        const int64_t available = std::min<int64_t>(c.size, riffEnd - c.body);
        if (available < static_cast<int64_t>(rawLength) * 4 * channels) {
          return fail(true, "Bad packed header: data chunk shorter than %u words per channel\n", rawLength);
        }
      }
      at = c.next();
    }
    // A file without its data is no click, whatever its header announces.
    if (!haveData) return fail(true, "No data chunk found\n");
    return true;
  }

  // Null sides are skipped, and a mono file serves both sides from channel_[0]. A failed decode
  // gives 0, not a partial count.
  int readFrames(float* left, float* right, int wanted) override {
    if (!load()) return 0;
    wanted = std::clamp(wanted, 0, frames);
    PackedArray::DecodeState states[2];
    if (left && !channel_[0].read(left, 0, wanted, &states[0])) return corrupt();
    if (right && !channel_[channels == 2 ? 1 : 0].read(right, 0, wanted, &states[1])) return corrupt();
    return wanted;
  }

  int readFrames(Farray* left, Farray* right, int wanted) override {
    giveLoop(left);
    giveLoop(right);
    if (!load()) return 0;
    wanted = std::clamp(wanted, 0, frames);
    Farray* targets[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
      Farray* a = targets[i];
      if (!a) continue;
      PackedArray& source = channel_[channels == 2 ? i : 0];
      if (a->samples) {
        PackedArray::DecodeState state;
        if (!source.read(a->samples, 0, wanted, &state)) return corrupt();
      } else {
        // Kept packed: decoded once all the same, so a corrupt array is not kept.
        std::vector<float> check(static_cast<size_t>(wanted));
        if (!source.read(check.data(), 0, wanted)) return corrupt();
        auto copy = std::make_unique<PackedArray>();
        copy->width = source.width;
        copy->flags = source.flags;
        copy->segments = source.segments;
        copy->segmentCount = source.segmentCount;
        // The words are copied because the reader keeps its own array, which in a mono file may
        // serve the other side too.
        copy->adoptWords(std::vector<uint32_t>(source.data.begin(), source.data.begin() + rawLength_), frames);
        a->adoptPacked(std::move(copy));
      }
    }
    return wanted;
  }

 private:
  int corrupt() {
    fail(true, "Bad packed data: differential steps leave the %d-bit range\n", bits);
    return 0;
  }

  // Reads and de-interleaves the channels' words (once).
  bool load() {
    // A failed load leaves this flag false, so a later call tries again. It sets no lastError, and
    // loadWaveFile then supplies a text of its own.
    if (loaded_) return true;
    std::vector<uint32_t> all(static_cast<size_t>(rawLength_) * channels);
    std::vector<uint8_t> bytes(all.size() * 4);
    if (!seekTo(file_, dataStart_) || !readBytes(file_, bytes.data(), bytes.size())) return false;
    for (size_t k = 0; k < all.size(); ++k) {
      all[k] = static_cast<uint32_t>(bytes[4 * k]) | (static_cast<uint32_t>(bytes[4 * k + 1]) << 8) |
               (static_cast<uint32_t>(bytes[4 * k + 2]) << 16) | (static_cast<uint32_t>(bytes[4 * k + 3]) << 24);
    }
    for (int ch = 0; ch < channels; ++ch) {
      std::vector<uint32_t> words(rawLength_);
      // Channels alternate by word, not by sample: in stereo, word 1 of the right channel is all[1
      // * 2 + 1], or all[3].
      for (uint32_t k = 0; k < rawLength_; ++k) words[k] = all[static_cast<size_t>(k) * channels + ch];
      channel_[ch].width = layout_.width;
      channel_[ch].flags = layout_.flags;
      channel_[ch].segments = layout_.segments;
      channel_[ch].segmentCount = layout_.segmentCount;
      channel_[ch].adoptWords(std::move(words), frames);
    }
    loaded_ = true;
    return true;
  }

  PackedArray layout_;
  PackedArray channel_[2];
  uint32_t rawLength_ = 0;
  int64_t dataStart_ = 0;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<Farray> loadWaveFile(const std::string& path, std::unique_ptr<Farray>* second, int options,
                                     int /*bitLimit*/, std::string* error) {
  // Ends a failed load with a null result. *second is assigned only at the very end, so on failure
  // the caller's pointer stays as it was.
  auto failWith = [&](const std::string& text) -> std::unique_ptr<Farray> {
    if (error) *error = text;
    return nullptr;
  };
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return failWith("Cannot open file\n");
  // Closes the file on each return path. It is declared ahead of the reader, so the reader, which
  // only borrows f, is destroyed first.
  struct FileCloser {
    std::FILE* f;
    ~FileCloser() { std::fclose(f); }
  } closer{f};
  struct stat st {};
  // A FIFO or device would block or never end.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return failWith("Not a regular file\n");
  const int64_t fileSize = st.st_size;

  char id[4];
  uint32_t size = 0;
  if (!readBytes(f, id, 4) || std::memcmp(id, "RIFF", 4) != 0 || !readU32(f, size)) {
    debugTrace("No RIFF found\n");
    return failWith("No RIFF found\n");
  }
  char form[4];
  if (!readBytes(f, form, 4)) {
    debugTrace("No RIFF Form found\n");
    return failWith("No RIFF Form found\n");
  }
  std::unique_ptr<ReaderBase> reader;
  if (std::memcmp(form, "WAVE", 4) == 0) {
    reader = std::make_unique<StandardWaveFileReader>(f);
  } else if (std::memcmp(form, "hrpw", 4) == 0) {
    reader = std::make_unique<PackedWaveFileReader>(f);
  } else {
    char text[64];
    std::snprintf(text, sizeof(text), "Form is not WAVE. '%c%c%c%c'\n", form[0], form[1], form[2], form[3]);
    debugTrace("%s", text);
    return failWith(text);
  }
  // The claimed size counts from byte 8 on. The smaller of that end and the real file length is
  // what the chunk walks obey.
  const int64_t riffEnd = std::min<int64_t>(8 + static_cast<int64_t>(size), fileSize);
  if (!reader->readHeader(riffEnd)) return failWith(reader->lastError);
  if (reader->frames <= 0) return failWith("No frames\n");

  auto first = std::make_unique<Farray>();
  if (!first->allocate(static_cast<uint32_t>(reader->frames))) return failWith("Farray: Really!! Couldn't allocate memory\n");
  std::unique_ptr<Farray> other;
  // A mono file still gets a second array when one is asked for, unless the option restricts that
  // to files with two channels.
  const bool wantSecond = second && (!(options & kWaveFirstChannelOnly) || reader->channels == 2);
  if (wantSecond) {
    other = std::make_unique<Farray>();
    if (!other->allocate(static_cast<uint32_t>(reader->frames))) return failWith("Farray: Really!! Couldn't allocate memory\n");
  }
  const int read = reader->readFrames(first.get(), other.get(), reader->frames);
  if (read <= 0) return failWith(reader->lastError.empty() ? "No frames could be read\n" : reader->lastError);
  if (read < reader->frames) {
    first->shrink(static_cast<uint32_t>(read));
    if (other) other->shrink(static_cast<uint32_t>(read));
  }
  if (second) *second = std::move(other);
  return first;
}

// Writes the same words for each channel, so a stereo file has two equal sides. Opening with "wb"
// empties an existing file at once, so a failed write does not leave the old content.
bool writePackedWaveFile(const std::string& path, const PackedArray& array, int32_t sampleRate, int channels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
  };
  auto tag = [&](const char* t) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(t[k]));
  };
  const uint32_t rawLength = static_cast<uint32_t>((array.byteSize + 3) / 4);
  // Sized by segmentCount, while the table below is written from segments; the two must agree, or
  // the data chunk would not start where the header says.
  const uint32_t fmtSize = 20 + 12 * static_cast<uint32_t>(array.segmentCount);
  const uint32_t dataSize = rawLength * 4 * static_cast<uint32_t>(channels);
  tag("RIFF");
  // Counts all that follows this field. One segment and 100 words in mono give 4 + 8 + 32 + 8 +
  // 400 = 452, in a file of 460 bytes. Both bodies have even sizes, so no pad bytes are needed.
  u32(4 + 8 + fmtSize + 8 + dataSize);
  tag("hrpw");
  tag("fmt ");
  u32(fmtSize);
  u16(static_cast<uint16_t>(array.flags));
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(sampleRate));
  u16(static_cast<uint16_t>(array.width));
  u16(static_cast<uint16_t>(array.segmentCount));
  u32(static_cast<uint32_t>(array.sampleCount()));
  u32(rawLength);
  for (const auto& s : array.segments) {
    u32(static_cast<uint32_t>(s.end));
    u32(static_cast<uint32_t>(s.firstWord));
    u32(static_cast<uint32_t>(s.width));
  }
  tag("data");
  u32(dataSize);
  for (uint32_t k = 0; k < rawLength; ++k) {
    for (int ch = 0; ch < channels; ++ch) u32(k < array.data.size() ? array.data[k] : 0);
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}
