/*
 * Tests WavFile on files built byte by byte and on files it wrote itself. The helpers assemble a
 * RIFF file from separate chunks, so that one test can reorder or pad them and another can spoil
 * one property at a time and expect the open to be refused. The remaining tests write through
 * WavFile, inspect the raw header bytes and read the data back, which relies on close having
 * brought the header up to date.
 */
#include "engine/wave_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// RIFF numbers are little-endian, so the lowest byte goes first.
void add32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void add16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void addTag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
}

// The defaults describe a valid 16-bit stereo format; a refusal case changes one field and leaves
// the rest usable.
struct Fmt {
  uint32_t channels = 2, rate = 44100, bits = 16;
  int32_t blockAlign = -1;  // -1: channels * bits / 8
};

// A complete 24-byte chunk: 8 bytes of tag and size, then the 16-byte PCM body. For the defaults
// the byte rate is 44100 * 2 * 16 / 8 = 176400 and the block align 4.
Bytes fmtChunk(const Fmt& f) {
  Bytes b;
  addTag(b, "fmt ");
  add32(b, 16);
  add16(b, 1);
  add16(b, f.channels);
  add32(b, f.rate);
  add32(b, f.rate * f.channels * f.bits / 8);
  add16(b, f.blockAlign < 0 ? f.channels * f.bits / 8 : static_cast<uint32_t>(f.blockAlign));
  add16(b, f.bits);
  return b;
}

// RIFF/WAVE around the given chunks; `dataBytes` payload bytes follow a "data" header
// that announces `dataSize`.
Bytes waveFile(const std::vector<Bytes>& chunks, uint32_t dataSize, uint32_t dataBytes,
               const char* form = "WAVE") {
  Bytes b;
  addTag(b, "RIFF");
  // The RIFF size stays 0 even in the files that must open, so the reader cannot depend on it.
  add32(b, 0);
  addTag(b, form);
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  addTag(b, "data");
  add32(b, dataSize);
  // The 7-step pattern gives each early byte its own value, which lets a test detect a wrong data
  // offset.
  for (uint32_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<unsigned char>(i * 7));
  return b;
}

// RIFF pads odd chunks to an even length without counting the pad byte: size 9 is followed by 10
// bytes. A reader that skips only 9 would miss the next tag.
Bytes listChunk(uint32_t size) {
  Bytes b;
  addTag(b, "LIST");
  add32(b, size);
  b.insert(b.end(), size + (size & 1), 'x');
  return b;
}

// Takes off the last 8 bytes, so it fits only a file built with no payload, where the data header
// comes last.
Bytes withoutDataHeader(Bytes b) {
  b.resize(b.size() - 8);
  return b;
}

// Case names become file names here, so they must be unique within a test and valid in a path.
std::string put(const testsupport::TempFolder& dir, const char* name, const Bytes& b) {
  const std::string path = dir / name;
  testsupport::writeFileText(path, std::string(b.begin(), b.end()));
  return path;
}

TEST(WavFile, OpensWithChunksBeforeFormatAndData) {
  testsupport::TempFolder dir;
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
  } cases[] = {
      {"list_before_fmt", {listChunk(10), fmtChunk({})}},
      {"odd_list_before_fmt", {listChunk(9), fmtChunk({})}},
      {"odd_list_after_fmt", {fmtChunk({}), listChunk(3)}},
  };
  for (const Case& c : cases) {
    WavFile w;
    const std::string path = put(dir, c.name, waveFile(c.chunks, 400, 400));
    ASSERT_EQ(w.openRead(path.c_str()), 0) << c.name;
    // 400 payload bytes at 4 bytes per stereo frame make 100 frames.
    EXPECT_EQ(w.frameCount, 100) << c.name;
    EXPECT_EQ(w.channels, 2) << c.name;
    EXPECT_EQ(w.sampleRate, 44100) << c.name;
    EXPECT_EQ(w.bytesPerSample, 2) << c.name;
    unsigned char first[4];
    ASSERT_EQ(w.readFrames(first, 1), 1) << c.name;
    EXPECT_EQ(first[1], 7) << c.name;  // the payload's second byte, so the offset is right
    EXPECT_EQ(w.position, w.dataOffset + 4) << c.name;
    EXPECT_EQ(w.close(), 0) << c.name;
  }
}

// A refused open must also leave the object closed, so close then reports -1 instead of
// succeeding.
TEST(WavFile, RefusesUnusableOrLyingFiles) {
  testsupport::TempFolder dir;
  Fmt bits8;
  bits8.bits = 8;
  Fmt five;
  five.channels = 5;
  Fmt lowRate;
  lowRate.rate = 4000;
  Fmt highRate;
  highRate.rate = 200000;
  Fmt wideChannels;  // low byte 2, but 258 channels
  wideChannels.channels = 258;
  Fmt badAlign;
  badAlign.blockAlign = 9000;
  Fmt bits20;
  bits20.bits = 20;
  Bytes shortFmt = fmtChunk({});
  // Byte 4 is the low byte of the chunk size. Size and content agree at 12 bytes, but the block
  // align and bit depth, which come last, are gone.
  shortFmt[4] = 12;
  shortFmt.resize(8 + 12);
  Bytes hugeList;
  addTag(hugeList, "LIST");
  // Added to a 32-bit file offset, this size would wrap round to a small number and point back
  // into the file.
  add32(hugeList, 0xFFFFFFF0u);
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"8_bit", waveFile({fmtChunk(bits8)}, 400, 400)},
      {"5_channels", waveFile({fmtChunk(five)}, 400, 400)},
      {"4000_hz", waveFile({fmtChunk(lowRate)}, 400, 400)},
      {"200000_hz", waveFile({fmtChunk(highRate)}, 400, 400)},
      {"empty_data", waveFile({fmtChunk({})}, 0, 0)},
      {"not_wave", waveFile({fmtChunk({})}, 400, 400, "AVI ")},
      {"258_channels", waveFile({fmtChunk(wideChannels)}, 400, 400)},
      {"block_align", waveFile({fmtChunk(badAlign)}, 400, 400)},
      {"20_bits", waveFile({fmtChunk(bits20)}, 400, 400)},
      {"truncated_data", waveFile({fmtChunk({})}, 400, 399)},
      {"partial_frame", waveFile({fmtChunk({})}, 398, 398)},
      {"short_fmt", waveFile({shortFmt}, 400, 400)},
      {"no_fmt", waveFile({}, 400, 400)},
      {"chunk_past_end", waveFile({fmtChunk({}), hugeList}, 400, 400)},
      {"no_data", withoutDataHeader(waveFile({fmtChunk({})}, 0, 0))},
      {"tiny", Bytes{'R', 'I', 'F', 'F'}},
  };
  for (const Case& c : cases) {
    WavFile w;
    const std::string path = put(dir, c.name, c.file);
    EXPECT_EQ(w.openRead(path.c_str()), -1) << c.name;
    EXPECT_EQ(w.isOpen, 0) << c.name;
    EXPECT_EQ(w.close(), -1) << c.name;
  }
  WavFile w;
  EXPECT_EQ(w.openRead((dir / "missing.wav").c_str()), -1);
}

// Covers 2, 3 and 4 bytes per sample, mono and stereo, down to a single frame.
TEST(WavFile, WrittenFileReadsBackEqual) {
  testsupport::TempFolder dir;
  struct Case {
    int32_t channels, bytes, rate, frames;
  } cases[] = {{1, 2, 44100, 1000}, {2, 3, 48000, 37}, {2, 4, 96000, 5}, {1, 4, 8000, 1}};
  for (const Case& c : cases) {
    const std::string path = dir / "rt.wav";
    std::vector<unsigned char> data(static_cast<size_t>(c.frames * c.channels * c.bytes));
    // 31 is odd, so the values run through all 256 bytes before repeating, and swapped or shifted
    // bytes show up.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + 5);
    {
      WavFile w;
      ASSERT_EQ(w.openWrite(path.c_str(), c.rate, c.channels, c.bytes, 0), 0);
      EXPECT_EQ(w.writeFrames(data.data(), c.frames), 1);
      EXPECT_EQ(w.close(), 0);
    }
    const std::string text = testsupport::readFileText(path);
    const Bytes file(text.begin(), text.end());
    ASSERT_EQ(file.size(), 44 + data.size());
    const uint32_t size = static_cast<uint32_t>(data.size());
    // The RIFF size leaves out its own 8 bytes: 44 + data - 8 = data + 36. Three bytes suffice for
    // the comparison, since the largest case has 2000 data bytes.
    EXPECT_EQ(file[4] | file[5] << 8 | file[6] << 16, int(size + 36)) << c.frames;
    EXPECT_EQ(file[40] | file[41] << 8 | file[42] << 16, int(size)) << c.frames;
    // Format code 3 is IEEE float, used for 4-byte samples; 1 is integer PCM.
    EXPECT_EQ(file[20], c.bytes == 4 ? 3 : 1) << c.bytes;

    WavFile r;
    ASSERT_EQ(r.openRead(path.c_str()), 0);
    EXPECT_EQ(r.sampleRate, c.rate);
    EXPECT_EQ(r.channels, c.channels);
    EXPECT_EQ(r.bytesPerSample, c.bytes);
    EXPECT_EQ(r.frameCount, c.frames);
    std::vector<unsigned char> back(data.size());
    ASSERT_EQ(r.readFrames(back.data(), c.frames), 1);
    EXPECT_EQ(back, data);
    EXPECT_EQ(r.readFrames(back.data(), 1), 0);  // past the end: no whole block
    // seekFrame returns a byte position: for 2 channels of 3 bytes, frame 1 is at 44 + 6 = 50. In
    // the one-frame case this is the end of the file, which is still a valid target.
    EXPECT_EQ(r.seekFrame(1), 44 + c.channels * c.bytes);
    // A request for zero frames succeeds, unlike the read past the end above.
    ASSERT_EQ(r.readFrames(back.data(), 0), 1);
  }
}

TEST(WavFile, HeaderPatchAndRefusedWrites) {
  testsupport::TempFolder dir;
  WavFile w;
  EXPECT_EQ(w.patchHeader(10), -1);
  EXPECT_EQ(w.openWrite((dir / "x.wav").c_str(), 44100, 3, 2, 0), -1);
  EXPECT_EQ(w.openWrite((dir / "no/such/folder.wav").c_str(), 44100, 1, 2, 0), -1);
  // The count of 500 given here does not survive: three frames are written and three are read
  // back.
  ASSERT_EQ(w.openWrite((dir / "p.wav").c_str(), 44100, 2, 2, 500), 0);
  EXPECT_EQ(w.openWrite((dir / "q.wav").c_str(), 44100, 2, 2, 500), -1);  // already open
  EXPECT_EQ(w.patchHeader(0), 0);
  EXPECT_EQ(w.framesWritten, 0);
  // Six 16-bit values are three stereo frames.
  std::vector<int16_t> frames(6, 1);
  w.writeFrames(frames.data(), 3);
  EXPECT_EQ(w.close(), 0);
  WavFile r;
  ASSERT_EQ(r.openRead((dir / "p.wav").c_str()), 0);
  EXPECT_EQ(r.frameCount, 3);  // the close patched the header with the frames counted
}

}  // namespace
