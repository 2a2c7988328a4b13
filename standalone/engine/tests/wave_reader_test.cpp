// The click readers on files written by the test: sample conversions, loops, the packed
// form, and broken headers, each refused with its own text.

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standalone/engine/wave_reader.h"
#include "tests/support/temp_folder.h"

namespace {

// Builds file images byte by byte, low byte first, whatever the host's byte order. Every method
// returns the object itself, so a header reads as one chain of fields in file order. Nothing is
// checked against a format, which lets the tests write headers that contradict themselves.
struct Bytes {
  std::vector<uint8_t> b;
  // Copies exactly four characters, so a three-letter id has to carry its trailing space, as in
  // "fmt " and "cue ".
  Bytes& tag(const char* t) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(t[k]));
    return *this;
  }
  // Only the low 16 bits of v are stored; the rest is dropped silently. u32 relies on this order,
  // low half first and then high half.
  Bytes& u16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Bytes& u32(uint32_t v) {
    u16(v & 0xFFFF);
    return u16(v >> 16);
  }
  Bytes& raw(std::vector<uint8_t> more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  // The size field holds the body length without the pad byte that brings an odd body to an even
  // length. A 3-byte body writes size 3 but takes 12 bytes: 4 for the id, 4 for the size, 3 of
  // body and 1 of padding. The size always matches the body, so tests that need a lying size write
  // tag and u32 themselves.
  Bytes& chunk(const char* id, const Bytes& body) {
    tag(id).u32(static_cast<uint32_t>(body.b.size())).raw(body.b);
    if (body.b.size() & 1) b.push_back(0);
    return *this;
  }
};

// The RIFF size counts the form tag and the chunks but not the 8 bytes before them, hence 4 plus
// the chunk bytes.
Bytes riff(const char* form, const Bytes& chunks) {
  Bytes r;
  r.tag("RIFF").u32(static_cast<uint32_t>(4 + chunks.b.size())).tag(form).raw(chunks.b);
  return r;
}

// The 16-byte basic format body. Tag 1 is integer PCM, 3 is float and 0xFFFE is extensible, where
// the caller appends the extra fields. align is passed in rather than worked out from channels and
// bits, so a test can make them disagree.
Bytes pcmFormat(int tag, int channels, int rate, int align, int bits) {
  Bytes f;
  f.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
  return f;
}

class WaveReaderTest : public ::testing::Test {
 protected:
  // The default name is reused, so a second write in the same test replaces the first file. A
  // returned path stands for its bytes only until then.
  std::string write(const Bytes& file, const std::string& name = "t.wav") {
    const std::string path = folder / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.b.data(), 1, file.b.size(), f);
    std::fclose(f);
    return path;
  }
  // Passes null for the second channel, so only the first one comes back. error may be null when a
  // test doesn't look at the text.
  std::unique_ptr<Farray> load(const Bytes& file, std::string* error = nullptr) {
    return loadWaveFile(write(file), nullptr, kWaveFirstChannelOnly, 0, error);
  }
  // The null check is an EXPECT, not an ASSERT, so the text is still returned and compared when a
  // broken file loads by mistake.
  std::string failure(const Bytes& file) {
    std::string error;
    auto a = load(file, &error);
    EXPECT_EQ(a, nullptr);
    return error;
  }
  testsupport::TempFolder folder;
};

TEST_F(WaveReaderTest, IntegerSamplesOfEveryWidth) {
  struct Row {
    int bits;
    std::vector<uint8_t> sample;
    float expected;
  };
  // 8-bit samples are unsigned around 128, so 255 gives (255 - 128) / 128. The wider ones are
  // signed with the low byte first: FF 3F is 0x3FFF, or 16383 / 32768, and 00 00 40 in 24 bits is
  // 0x400000 / 0x800000 = 0.5.
  const Row rows[] = {
      {8, {0}, -1.0f},          {8, {128}, 0.0f},           {8, {255}, 127.0f / 128.0f},
      {16, {0x00, 0x80}, -1.0f}, {16, {0xFF, 0x3F}, 16383.0f / 32768.0f},
      {24, {0x00, 0x00, 0x80}, -1.0f}, {24, {0x00, 0x00, 0x40}, 0.5f},
      {32, {0x00, 0x00, 0x00, 0x40}, 0.5f}, {32, {0x00, 0x00, 0x00, 0x80}, -1.0f},
  };
  for (const Row& r : rows) {
    const int align = (r.bits + 7) / 8;
    Bytes data;
    // The sample is written twice so that the count of 2 also proves the bytes per sample: a wrong
    // stride would give another count.
    data.raw(r.sample).raw(r.sample);
    auto a = load(riff("WAVE", Bytes().chunk("fmt ", pcmFormat(1, 1, 44100, align, r.bits)).chunk("data", data)));
    ASSERT_NE(a, nullptr) << r.bits;
    ASSERT_EQ(a->count, 2u);
    EXPECT_FLOAT_EQ((*a)[0], r.expected) << r.bits << " bits";
    EXPECT_EQ(a->sourceBits, r.bits);
  }
}

TEST_F(WaveReaderTest, FloatAndStereoFilesKeepTheirFirstChannel) {
  Bytes data;
  // Two interleaved stereo frames: 0.25 and 0.75 belong to the first channel, -0.5 and 1.5 to the
  // second. Float samples come through unscaled, so the checks below use exact equality.
  for (float v : {0.25f, -0.5f, 0.75f, 1.5f}) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    data.u32(u);
  }
  auto a = load(riff("WAVE", Bytes().chunk("fmt ", pcmFormat(3, 2, 48000, 8, 32)).chunk("data", data)));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 2u);
  EXPECT_EQ((*a)[0], 0.25f);
  EXPECT_EQ((*a)[1], 0.75f);
  EXPECT_EQ(a->sampleRate, 48000);
  // A stereo 16-bit file, and its second channel when asked for.
  Bytes pcm;
  // Frames (0.5, -0.5) and (0.25, -0.25): 0x2000 is 8192 / 32768 and 0xE000 is -8192 / 32768. The
  // channels differ in sign, so a swap would show.
  pcm.u16(0x4000).u16(0xC000).u16(0x2000).u16(0xE000);
  const std::string path = write(riff("WAVE", Bytes().chunk("fmt ", pcmFormat(1, 2, 44100, 4, 16)).chunk("data", pcm)));
  std::unique_ptr<Farray> right;
  // A non-null second argument brings back the second channel too, even with
  // kWaveFirstChannelOnly.
  auto left = loadWaveFile(path, &right, kWaveFirstChannelOnly, 0);
  ASSERT_TRUE(left && right);
  EXPECT_FLOAT_EQ((*left)[1], 0.25f);
  EXPECT_FLOAT_EQ((*right)[1], -0.25f);
}

TEST_F(WaveReaderTest, LoopsFromSamplerAndCueChunks) {
  Bytes smpl;
  // Nine header words. The third is the sample period in nanoseconds, about 1/44100 s, the fourth
  // the unity note 60 and the eighth the number of loops that follow.
  for (uint32_t v : {0u, 0u, 22675u, 60u, 0u, 0u, 0u, 1u, 0u}) smpl.u32(v);
  smpl.u32(0).u32(0).u32(100).u32(900).u32(0).u32(0);  // one forward loop
  Bytes data;
  // 1000 silent samples, so that both loops, ending at 900 and 700, lie inside the sound.
  for (int i = 0; i < 1000; ++i) data.u16(0);
  auto a = load(riff("WAVE", Bytes().chunk("fmt ", pcmFormat(1, 1, 44100, 2, 16)).chunk("smpl", smpl).chunk("data", data)));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->loopStart, 100);
  EXPECT_EQ(a->loopEnd, 900);
  EXPECT_EQ(a->unityNote, 60);

  Bytes cue;
  cue.u32(2);
  // Each cue point is six words with its sample offset last. The two offsets become loop start and
  // loop end. A cue chunk carries no note, and unityNote then reads 255.
  for (uint32_t offset : {50u, 700u}) cue.u32(1).u32(0).tag("data").u32(0).u32(0).u32(offset);
  auto b = load(riff("WAVE", Bytes().chunk("fmt ", pcmFormat(1, 1, 44100, 2, 16)).chunk("cue ", cue).chunk("data", data)));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->loopStart, 50);
  EXPECT_EQ(b->loopEnd, 700);
  EXPECT_EQ(b->unityNote, 255);
}

TEST_F(WaveReaderTest, BrokenHeadersAreRefusedWithTheirOwnText) {
  Bytes data;
  // Four bytes of good sample data, so in the rows that use it only the format chunk can be at
  // fault.
  data.u16(0).u16(0);
  auto withFormat = [&](const Bytes& fmt) { return riff("WAVE", Bytes().chunk("fmt ", fmt).chunk("data", data)); };
  // The extension adds 2 + 2 + 4 + 16 bytes to the basic 16, making 40; the 22 counts what follows
  // it. The expected text lists the sixteen sub-format bytes in decimal, so 0x10 shows as 16 and
  // 0xAA as 170.
  Bytes floatGuid = pcmFormat(0xFFFE, 1, 44100, 4, 32);
  floatGuid.u16(22).u16(32).u32(4).raw({0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                                        0x38, 0x9B, 0x71});
  Bytes smallCb = pcmFormat(0xFFFE, 1, 44100, 2, 16);
  smallCb.u16(10).u16(16).u32(4).raw(std::vector<uint8_t>(16, 0));
  // An extension of 30 bytes after the first 18 would need 48, but the chunk holds 40.
  Bytes bigCb = pcmFormat(0xFFFE, 1, 44100, 2, 16);
  bigCb.u16(30).u16(16).u32(4).raw(std::vector<uint8_t>(16, 0));
  // Two bytes, just the format tag, so the chunk ends before the channel count.
  Bytes tiny;
  tiny.u16(1);
  struct Row {
    Bytes file;
    std::string text;
  };
  // Except where a row tests the tag itself, each file is sound up to its one fault. The smpl and
  // cue rows have no data chunk at all, yet expect the text about the short chunk: that refusal
  // has to come before the one for absent data.
  const std::vector<Row> rows = {
      {Bytes().tag("RIFX").u32(4).tag("WAVE"), "No RIFF found\n"},
      {Bytes().tag("RIFF").u32(4).u16(0), "No RIFF Form found\n"},
      {riff("AIFF", Bytes()), "Form is not WAVE. 'AIFF'\n"},
      {riff("WAVE", Bytes().chunk("data", data)), "No 'fmt ' found\n"},
      {withFormat(pcmFormat(2, 1, 44100, 2, 16)), "Not PCM but 2\n"},
      {withFormat(pcmFormat(1, 3, 44100, 6, 16)), "Nr of channels 3 ??\n"},
      {withFormat(tiny), "Couldnt read nr of channels\n"},
      {withFormat(pcmFormat(3, 1, 44100, 2, 16)), "Non 32-bit IEEE 16 1 2\n"},
      {withFormat(floatGuid),
       "Unsupported EXTENSIBLE format:  3 0 0 0 0 0 16 0 128 0 0 170 0 56 155 113\n"},
      {withFormat(smallCb), "cbsize 10 smaller than standardized 22\n"},
      {withFormat(bigCb), "cbsize 30 larger than fmt_len 40\n"},
      {withFormat(pcmFormat(1, 1, 44100, 0, 16)), "Block align 0 does not fit 1 channels of 16 bits\n"},
      {withFormat(pcmFormat(1, 1, 44100, 1, 0)), "Unsupported bits/sample 0\n"},
      {withFormat(pcmFormat(1, 1, 44100, 5, 40)), "Unsupported bits/sample 40\n"},
      {riff("WAVE", Bytes().chunk("fmt ", pcmFormat(1, 1, 44100, 2, 16)).chunk("data", Bytes())),
       "No data chunk found\n"},
      {riff("WAVE", Bytes().chunk("fmt ", pcmFormat(1, 1, 44100, 2, 16)).chunk("smpl", Bytes().u32(0))),
       "smpl chunk size too small 4\n"},
      {riff("WAVE", Bytes().chunk("fmt ", pcmFormat(1, 1, 44100, 2, 16)).chunk("cue ", Bytes().u16(0))),
       "cue chunk size too small 2\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(failure(r.file), r.text);
}

TEST_F(WaveReaderTest, DataSizeBeyondTheFileReadsWhatIsThere) {
  Bytes chunks = Bytes().chunk("fmt ", pcmFormat(1, 1, 44100, 2, 16));
  // Written without chunk(), which would store the true size. The header claims 0x7FFFFFF0 bytes
  // and 6 are there, so the count must be 6 / 2 = 3.
  chunks.tag("data").u32(0x7FFFFFF0).u16(0x4000).u16(0x4000).u16(0x4000);
  auto a = load(riff("WAVE", chunks));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 3u);
  EXPECT_FLOAT_EQ((*a)[2], 0.5f);
}

TEST_F(WaveReaderTest, FifoIsRefusedWithoutBlocking) {
  const std::string path = folder / "pipe.wav";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string error;
  // Opened for reading and writing so the open itself does not wait for a writer.
  std::FILE* keep = std::fopen(path.c_str(), "r+");
  // Nothing is ever written to the pipe, so a reader that tried to read a header would wait
  // forever. The refusal has to come from the file type, and keep stays open until after the call.
  EXPECT_EQ(loadWaveFile(path, nullptr, kWaveFirstChannelOnly, 0, &error), nullptr);
  EXPECT_EQ(error, "Not a regular file\n");
  if (keep) std::fclose(keep);
}

// ---- the packed form

std::vector<float> decaying(int n, double frequency = 1000.0) {
  std::vector<float> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<float>(0.9 * std::exp(-i / 600.0) * std::sin(i * frequency * 2 * M_PI / 44100.0));
  return s;
}

TEST_F(WaveReaderTest, PackedFilesLoadAsTheirArrays) {
  const std::vector<float> s = decaying(5000);
  // Plain, bit-packed, and bit-packed with differences, each at three widths. The cast is needed
  // because | yields an int, and the list must hold a single type.
  for (int16_t flags : {int16_t{0}, PackedArray::kBitPacked, int16_t(PackedArray::kBitPacked | PackedArray::kDifferential)}) {
    for (int16_t width : {int16_t{8}, int16_t{16}, int16_t{24}}) {
      PackedArray p;
      p.width = width;
      p.flags = flags;
      p.pack(s.data(), static_cast<int>(s.size()), 2048);
      const std::string path = folder / "p.wav";
      ASSERT_TRUE(writePackedWaveFile(path, p, 22050, 2));
      auto a = loadWaveFile(path, nullptr, kWaveFirstChannelOnly, 0);
      ASSERT_NE(a, nullptr) << flags << " " << width;
      ASSERT_EQ(a->count, s.size());
      EXPECT_EQ(a->sampleRate, 22050);
      EXPECT_EQ(a->sourceBits, width);
      // Two references are used. What p itself reads back must match the loaded file exactly, as
      // the file holds the same packed data; the original samples need only match within one
      // quantising step.
      std::vector<float> direct(s.size());
      p.read(direct.data(), 0, static_cast<int>(s.size()));
      for (size_t i = 0; i < s.size(); i += 7) ASSERT_EQ((*a)[static_cast<uint32_t>(i)], direct[i]) << i;
      // One step at this width: 2^-7 for 8 bits, 2^-15 for 16 bits.
      const double lsb = std::ldexp(1.0, -(width - 1));
      for (size_t i = 0; i < s.size(); i += 13) ASSERT_NEAR((*a)[static_cast<uint32_t>(i)], s[i], lsb) << i;
    }
  }
}

// A packed file by hand. fmt: mode, channels, rate, depth, segments, count, raw length,
// then the segments (end, first word, width); no data chunk when `words` is null.
Bytes packedFile(int mode, int channels, int depth, const std::vector<std::array<uint32_t, 3>>& segs, uint32_t count,
                 uint32_t raw, const std::vector<uint32_t>* words, int fmtSlack = 0, uint32_t rate = 44100) {
  Bytes fmt;
  fmt.u16(mode).u16(channels).u32(rate).u16(depth).u16(static_cast<uint32_t>(segs.size())).u32(count).u32(raw);
  for (auto& s : segs) fmt.u32(s[0]).u32(s[1]).u32(s[2]);
  // Cuts bytes off the end while the stored segment count stays. With two segments and a slack of
  // 12, the body shrinks from 44 to 32 bytes and holds only the first. The slack must not exceed
  // the body size, or the subtraction wraps.
  fmt.b.resize(fmt.b.size() - static_cast<size_t>(fmtSlack));
  Bytes chunks;
  chunks.chunk("fmt ", fmt);
  if (words) {
    Bytes data;
    for (uint32_t w : *words) data.u32(w);
    chunks.chunk("data", data);
  }
  return riff("hrpw", chunks);
}

TEST_F(WaveReaderTest, BrokenPackedHeadersAreRefused) {
  // dataWords counts zero words in the data chunk; -1 leaves the chunk out, which is a different
  // case from an empty one.
  auto packed = [](int mode, int channels, int depth, std::vector<std::array<uint32_t, 3>> segs, uint32_t count,
                   uint32_t raw, int dataWords, int fmtSlack = 0) {
    const std::vector<uint32_t> zeros(static_cast<size_t>(std::max(dataWords, 0)), 0);
    return packedFile(mode, channels, depth, segs, count, raw, dataWords >= 0 ? &zeros : nullptr, fmtSlack);
  };
  struct Row {
    Bytes file;
    std::string text;
  };
  // 64 samples of 8 bits fill 64 * 8 / 32 = 16 words, the raw length in most rows. Starting that
  // segment at word 10 needs 26 words, beyond the raw length. The data chunk must hold the raw
  // length once per channel, so 16 words are too few for two channels. In mode 0, without
  // segments, 64 samples of 16 bits need 32 words.
  const std::vector<Row> rows = {
      {packed(1, 3, 16, {{64, 0, 8}}, 64, 16, 48), "Nr of channels 3 ??\n"},
      {packed(1, 1, 0, {{64, 0, 8}}, 64, 16, 16), "Bad packed header: bit depth 0\n"},
      {packed(1, 1, 16, {{64, 0, 40}}, 64, 80, 80), "Bad packed header: segment 0 (end 64, width 40)\n"},
      {packed(1, 1, 16, {{64, 0, 0}}, 64, 16, 16), "Bad packed header: segment 0 (end 64, width 0)\n"},
      {packed(1, 1, 16, {{64, 0, 8}, {32, 16, 4}}, 96, 32, 32), "Bad packed header: segment 1 (end 32, width 4)\n"},
      {packed(1, 1, 16, {{40, 0, 8}, {64, 10, 4}}, 64, 32, 32), "Bad packed header: segment 0 (end 40, width 8)\n"},
      {packed(1, 1, 16, {{64, 0, 8}}, 100, 16, 16), "Bad packed header: segment 0 (end 64, width 8)\n"},
      {packed(1, 1, 16, {{64, 10, 8}}, 64, 16, 16), "Bad packed header: segment 0 beyond the raw length 16\n"},
      {packed(1, 1, 16, {{64, 0, 8}}, 64, 16, 4, 0), "Bad packed header: data chunk shorter than 16 words per channel\n"},
      {packed(1, 2, 16, {{64, 0, 8}}, 64, 16, 16, 0), "Bad packed header: data chunk shorter than 16 words per channel\n"},
      {packed(1, 1, 16, {{64, 0, 8}}, 64, 16, -1), "No data chunk found\n"},
      {packed(1, 1, 16, {{64, 0, 8}, {128, 16, 8}}, 128, 32, 32, 12), "Bad packed header: 2 segments beyond the format chunk\n"},
      {packed(1, 1, 16, {}, 64, 16, 16), "Bad packed header: no segments\n"},
      {packed(0, 1, 16, {}, 64, 16, 16), "Bad packed header: raw length 16 too short\n"},
      {packed(9, 1, 16, {{64, 0, 8}}, 64, 16, 16), "Bad packed header: mode 9\n"},
      {packed(1, 1, 16, {{64, 0, 8}}, 0, 16, 16), "Bad packed header: sample count 0\n"},
      {riff("hrpw", Bytes().chunk("fmt ", Bytes().u16(1))), "Couldnt read nr of channels\n"},
      {riff("hrpw", Bytes().chunk("data", Bytes().u32(0))), "No 'fmt ' found\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(failure(r.file), r.text);
  // A sound header of the same shape loads.
  EXPECT_NE(load(packed(1, 1, 16, {{64, 0, 8}}, 64, 16, 16)), nullptr);
}

TEST_F(WaveReaderTest, DifferentialSumsOutsideTheirWidthAreRefused) {
  // 16-bit nominal width, one segment of 64 steps of 32 bits each, one step per word: the
  // running sum must stay within -32768 .. 32767.
  struct Row {
    std::vector<int32_t> steps;  // the rest are 0
    float last;                  // the 64th sample, when it loads
  };
  // 32767 - 65535 is -32768, the lowest value allowed, so that row loads as -1.0; one more step of
  // -1 leaves the range. A single step may exceed 16 bits, since only the running sum is limited.
  // NAN marks rows that must be refused.
  const Row rows[] = {
      {{32767}, 32767.0f / 32768.0f},
      {{32767, -65535}, -1.0f},
      {{32767, -65535, -1}, NAN},
      {{-32768, -1}, NAN},
      // Every step the largest 32-bit integer: 32 bits of sum overflow at the second.
      {std::vector<int32_t>(64, 0x7FFFFFFF), NAN},
  };
  for (const Row& r : rows) {
    std::vector<uint32_t> words(64, 0);
    // The cast keeps the bit pattern of negative steps. The zero steps after them hold the sum
    // steady, so the 64th sample shows the final sum.
    for (size_t i = 0; i < r.steps.size(); ++i) words[i] = static_cast<uint32_t>(r.steps[i]);
    const Bytes file = packedFile(3, 1, 16, {{64, 0, 32}}, 64, 64, &words);
    // 12 bytes of RIFF header, 8 + 32 for the format chunk and 8 + 256 for the 64 data words.
    ASSERT_EQ(file.b.size(), 316u);
    std::string error;
    auto a = load(file, &error);
    if (std::isnan(r.last)) {
      EXPECT_EQ(a, nullptr) << r.steps.size();
      EXPECT_EQ(error, "Bad packed data: differential steps leave the 16-bit range\n");
    } else {
      ASSERT_NE(a, nullptr) << error;
      EXPECT_EQ((*a)[63], r.last);
    }
  }
}

TEST_F(WaveReaderTest, SampleRatesOutsideWhatDevicesPlayAreRefused) {
  Bytes pcm;
  pcm.u16(0x4000).u16(0x4000);
  const std::vector<uint32_t> words(16, 0);
  struct Row {
    uint32_t rate;
    bool loads;
  };
  // Both limits, 8000 and 384000, are themselves accepted. 0x80000000 would be negative as a
  // signed 32-bit number, and the text must still show it as 2147483648.
  const Row rows[] = {{1, false}, {7999, false}, {8000, true}, {44100, true}, {384000, true}, {384001, false},
                      {0x7FFFFFFF, false}, {0x80000000u, false}};
  for (const Row& r : rows) {
    Bytes fmt;
    // Spelled out instead of using pcmFormat, whose int rate can't hold 0x80000000. Here the byte
    // rate is unsigned and simply wraps.
    fmt.u16(1).u16(1).u32(r.rate).u32(r.rate * 2).u16(2).u16(16);
    const Bytes standard = riff("WAVE", Bytes().chunk("fmt ", fmt).chunk("data", pcm));
    const Bytes packed = packedFile(1, 1, 16, {{64, 0, 8}}, 64, 16, &words, 0, r.rate);
    // Both forms must accept and refuse the same rates. Looping over pointers lets the address
    // tell which wording to expect.
    for (const Bytes* file : {&standard, &packed}) {
      std::string error;
      auto a = load(*file, &error);
      EXPECT_EQ(a != nullptr, r.loads) << r.rate << " " << error;
      if (a) {
        EXPECT_EQ(static_cast<uint32_t>(a->sampleRate), r.rate);
      } else {
        EXPECT_EQ(error, (file == &standard ? "Unsupported sample rate " : "Bad packed header: sample rate ") +
                             std::to_string(r.rate) + "\n");
      }
    }
  }
}

TEST_F(WaveReaderTest, ExtensibleHeaderCutShortIsRefusedWithAFixedText) {
  // The format chunk announces its full 40 bytes; the file ends inside the channel mask
  // or the sub-format, so the text must not show bytes that were never read.
  struct Row {
    size_t keep;  // bytes of the format chunk present
    std::string text;
  };
  // The channel mask takes bytes 20 to 23 and the sub-format bytes 24 to 39. Keeping 22 cuts the
  // mask in half; 24, 27 and 39 leave 0, 3 and 15 bytes of the sub-format.
  const Row rows[] = {{22, "Couldnt read dwChannelMask\n"}, {24, "Couldnt read SubFormat\n"},
                      {27, "Couldnt read SubFormat\n"}, {39, "Couldnt read SubFormat\n"}};
  for (const Row& r : rows) {
    Bytes fmt = pcmFormat(0xFFFE, 1, 44100, 2, 16);
    fmt.u16(22).u16(16).u32(4).raw({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                                    0x38, 0x9B, 0x71});
    ASSERT_EQ(fmt.b.size(), 40u);
    fmt.b.resize(r.keep);
    Bytes chunks;
    // chunk() would store the shortened size and pad the odd lengths. Here the size stays 40 and
    // the file ends right after the kept bytes.
    chunks.tag("fmt ").u32(40).raw(fmt.b);
    EXPECT_EQ(failure(riff("WAVE", chunks)), r.text) << r.keep;
  }
}

TEST_F(WaveReaderTest, NonFiniteFloatSamplesAreRefused) {
  auto bitsOf = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    int channels;
    std::vector<float> samples;  // interleaved
    int frame;                   // the first bad frame, or -1 when it loads
  };
  // The text names the frame, not the sample: in the stereo row the bad value is sample 3, which
  // is frame 3 / 2 = 1. The last row shows that size is no ground for refusal: values far above
  // 1.0 and the tiniest denormals are finite and load unclipped.
  const Row rows[] = {
      {1, {0.5f, nan, 0.25f}, 1},
      {1, {inf, 0.0f}, 0},
      {1, {0.0f, 0.0f, -inf}, 2},
      {2, {0.5f, 0.5f, 0.5f, nan}, 1},  // in the channel the click drops, all the same
      {1, {-1.0f, 3.0e38f, 1.0e-45f}, -1},
  };
  for (const Row& r : rows) {
    Bytes data;
    for (float v : r.samples) data.u32(bitsOf(v));
    std::string error;
    auto a = load(riff("WAVE", Bytes().chunk("fmt ", pcmFormat(3, r.channels, 44100, 4 * r.channels, 32)).chunk("data", data)),
                  &error);
    if (r.frame < 0) {
      ASSERT_NE(a, nullptr) << error;
      EXPECT_EQ((*a)[1], 3.0e38f);
    } else {
      EXPECT_EQ(a, nullptr);
      EXPECT_EQ(error, "Non-finite float sample at frame " + std::to_string(r.frame) + "\n");
    }
  }
}

}  // namespace
