/*
 * Exercises a file class with its own 32768-byte buffer, mostly by comparing what it reports with
 * what is really on disk. Read tests place lines, blocks and seeks on both sides of the buffer's
 * edge; write tests look at the file before and after the object is closed, because pending bytes
 * reach the disk only on a flush or at the end. Other tests cover which paths and modes are
 * refused and what a flush that is cut short leaves behind.
 */
#include "shell/support/buffered_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"

using testsupport::readFileText;
using testsupport::TempFolder;
using testsupport::writeFileText;

namespace {

// Asks the file system rather than the object, so bytes still waiting in a buffer are not counted.
// A missing file gives -1, which sets it apart from an empty one.
long fileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The period of 23 shares no factor with a power of two, so data shifted by a whole buffer does
// not compare equal: 32768 % 23 is 16, which turns 'a' into 'q'.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

}  // namespace

TEST(BufferedFile, modesOpenCreateAppendOrRefuse) {
  TempFolder dir;
  std::string missing = dir / "missing.txt";
  EXPECT_EQ(BufferedFile::open(missing, "r"), nullptr) << "r of a missing file";
  EXPECT_EQ(BufferedFile::open(missing, "w+"), nullptr);
  EXPECT_EQ(BufferedFile::open(missing, "a+"), nullptr);
  EXPECT_EQ(BufferedFile::open(missing, ""), nullptr);
  EXPECT_EQ(fileSize(missing), -1) << "refused modes create nothing";

  std::string path = dir / "f.txt";
  { auto f = BufferedFile::open(path, "wb"); ASSERT_NE(f, nullptr); EXPECT_TRUE(f->isWriting()); }
  EXPECT_EQ(fileSize(path), 0) << "w creates the file empty";

  writeFileText(path, "old");
  { auto f = BufferedFile::open(path, "a"); ASSERT_NE(f, nullptr); EXPECT_EQ(f->tell(), 3); f->puts("+new"); }
  EXPECT_EQ(readFileText(path), "old+new");

  { auto f = BufferedFile::open(path, "r"); ASSERT_NE(f, nullptr); EXPECT_FALSE(f->isWriting());
    EXPECT_EQ(f->write("x", 1, 1), 0u) << "a reading file never writes"; }
  { auto f = BufferedFile::open(path, "r+"); ASSERT_NE(f, nullptr); EXPECT_TRUE(f->isWriting());
    ASSERT_EQ(f->seek(1, BufferedFile::kBegin), 0); f->write("LD", 1, 2); }
  EXPECT_EQ(readFileText(path), "oLD+new") << "r+ writes in place";

  EXPECT_EQ(BufferedFile::open(std::string("\xff\xfe", 2), "w"), nullptr) << "a path that is not UTF-8";
  EXPECT_EQ(BufferedFile::open(dir.path(), "r"), nullptr) << "a folder is no file";
}

// Packs, settings and logs are opened through here: a FIFO (or a link to one) or a
// device in their place is refused in every mode, at once.
TEST(BufferedFile, fifosAndDevicesAreRefusedWithoutWaiting) {
  TempFolder dir;
  ASSERT_TRUE(testsupport::makeFifo(dir / "fifo"));
  ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "device").c_str()), 0);
  // Counts the opens that had to be released from waiting on the FIFO. The count must still be 0
  // after the loops, since a refusal that first blocked would also answer null.
  testsupport::FifoReleaser release(dir / "fifo");
  for (const char* name : {"fifo", "link", "device"})
    for (const char* mode : {"r", "r+", "w", "a"})
      EXPECT_EQ(BufferedFile::open(dir / name, mode), nullptr) << name << " " << mode;
  EXPECT_EQ(release.releases(), 0) << "an open waited on the FIFO";
}

// The link points at an ordinary file that append mode would otherwise accept, so the null can
// only come from the flag. The target is read back to show that the refusal left it alone.
TEST(BufferedFile, noFollowRefusesALink) {
  TempFolder dir;
  writeFileText(dir / "target", "keep");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(BufferedFile::open(dir / "link", "a", BufferedFile::kNoFollow), nullptr);
  EXPECT_EQ(readFileText(dir / "target"), "keep");
}

TEST(BufferedFile, getsEdgeCases) {
  TempFolder dir;
  writeFileText(dir / "l.txt", "first line\nabcdefghij\nlast");
  auto f = BufferedFile::open(dir / "l.txt", "r");
  ASSERT_NE(f, nullptr);
  char buf[64];
  // The 'X' makes the stored NUL visible: without it, a call that left the buffer untouched could
  // pass by chance.
  buf[0] = 'X';
  EXPECT_EQ(f->gets(buf, 1), nullptr) << "maximum 1 stores only the NUL";
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(f->gets(buf, 0), nullptr);
  ASSERT_NE(f->gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "first line\n");
  // A line longer than maximum - 1 comes back in pieces.
  ASSERT_NE(f->gets(buf, 5), nullptr);
  EXPECT_STREQ(buf, "abcd");
  ASSERT_NE(f->gets(buf, 5), nullptr);
  EXPECT_STREQ(buf, "efgh");
  ASSERT_NE(f->gets(buf, 5), nullptr);
  EXPECT_STREQ(buf, "ij\n");
  ASSERT_NE(f->gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "last") << "a last line without a line end";
  EXPECT_EQ(f->gets(buf, sizeof buf), nullptr);
  EXPECT_EQ(f->getc(), -1);
}

TEST(BufferedFile, linesAcrossTheBufferBoundary) {
  TempFolder dir;
  // The first line takes 32766 + 1 = 32767 bytes. That leaves 'y' as the last byte of the first
  // buffer and puts 'z' in the next, so the second line has to be joined over a refill.
  std::string text = std::string(32766, 'x') + "\nyz\n";
  writeFileText(dir / "b.txt", text);
  auto f = BufferedFile::open(dir / "b.txt", "r");
  std::vector<char> buf(40000);
  ASSERT_NE(f->gets(buf.data(), static_cast<int>(buf.size())), nullptr);
  EXPECT_EQ(std::string(buf.data()).size(), 32767u);
  ASSERT_NE(f->gets(buf.data(), static_cast<int>(buf.size())), nullptr);
  EXPECT_STREQ(buf.data(), "yz\n");
}

TEST(BufferedFile, largeReadsAndSeeksInsideAndOutsideTheBuffer) {
  TempFolder dir;
  std::string data = pattern(100000);
  writeFileText(dir / "d.bin", data);
  {
    auto f = BufferedFile::open(dir / "d.bin", "rb");
    std::vector<char> out(100000);
    // 100000 bytes are more than three buffers (3 * 32768 = 98304), so a single call has to go on
    // past one refill.
    EXPECT_EQ(f->read(out.data(), 1, out.size()), 100000u) << "one call returns the whole block";
    EXPECT_EQ(std::string(out.begin(), out.end()), data);
    EXPECT_EQ(f->tell(), 100000);
    EXPECT_EQ(f->read(out.data(), 1, 10), 0u) << "at the end";
  }
  {
    auto f = BufferedFile::open(dir / "d.bin", "rb");
    char small[10];
    ASSERT_EQ(f->read(small, 1, 10), 10u);
    EXPECT_EQ(f->seek(-5, BufferedFile::kCurrent), 0);
    EXPECT_EQ(f->tell(), 5) << "seek inside the buffer";
    EXPECT_EQ(f->getc(), static_cast<unsigned char>(data[5]));
  }
  {
    auto f = BufferedFile::open(dir / "d.bin", "rb");
    std::vector<char> out(40000);
    ASSERT_EQ(f->read(out.data(), 1, out.size()), 40000u);
    // The target 40000 - 10000 = 30000 is counted from the caller's position, not from how far the
    // descriptor has read ahead.
    EXPECT_EQ(f->seek(-10000, BufferedFile::kCurrent), 0);
    EXPECT_EQ(f->tell(), 30000);
    EXPECT_EQ(f->getc(), static_cast<unsigned char>(data[30000]));
    EXPECT_EQ(f->seek(-1, BufferedFile::kEnd), 0);
    EXPECT_EQ(f->getc(), static_cast<unsigned char>(data.back()));
    EXPECT_EQ(f->seek(0, 7), -1) << "unknown origin";
  }
  {
    // Items: a partial last item is not counted.
    auto f = BufferedFile::open(dir / "d.bin", "rb");
    std::vector<char> out(100004);
    EXPECT_EQ(f->read(out.data(), 8, 12501), 12500u);
  }
}

TEST(BufferedFile, writesAtTheBufferBoundary) {
  TempFolder dir;
  struct Case {
    size_t pendingBefore, size;
    long onDiskAfter;  // bytes in the file before closing
  };
  // The last case splits its body: 32768 - 32760 = 8 bytes fill the buffer and go out with it, and
  // the other 92 stay pending until the file is closed.
  const Case cases[] = {
      {0, 32768, 0},           // exactly one buffer: stays in the buffer
      {0, 32769, 32769},       // larger: written directly
      {10, 32769, 10 + 32769}, // directly, after the pending bytes
      {32760, 100, 32768},     // does not fit: the full buffer is flushed, the rest waits
  };
  for (const Case& c : cases) {
    std::string path = dir / ("w" + std::to_string(c.pendingBefore) + "_" + std::to_string(c.size));
    std::string head = pattern(c.pendingBefore), body = std::string(c.size, 'Z');
    {
      auto f = BufferedFile::open(path, "w");
      ASSERT_EQ(f->write(head.data(), 1, head.size()), head.size());
      EXPECT_EQ(f->write(body.data(), 1, body.size()), body.size());
      // Has to be measured while f is still open, because closing writes the pending rest and
      // would make the cases look alike.
      EXPECT_EQ(fileSize(path), c.onDiskAfter) << "pending " << c.pendingBefore << " write " << c.size;
      // The position includes pending bytes, so it runs ahead of the size on disk: in the first
      // case it is 32768 while the file is still empty.
      EXPECT_EQ(f->tell(), static_cast<int32_t>(head.size() + body.size()));
    }
    EXPECT_EQ(readFileText(path), head + body) << "pending " << c.pendingBefore << " write " << c.size;
  }
}

TEST(BufferedFile, printfPutcAndLongFormattedTexts) {
  TempFolder dir;
  std::string path = dir / "p.txt";
  std::string longName(10000, 'n');  // far beyond the 4096 bytes a formatted text used to get
  {
    auto f = BufferedFile::open(path, "w");
    // Each writer answers differently: printf the number of bytes, putc 1, and puts the last
    // character written, or 1 for an empty text.
    EXPECT_EQ(f->printf("%d-%s\n", 42, "x"), 5);
    EXPECT_EQ(f->putc('!'), 1);
    EXPECT_EQ(f->puts(""), 1);
    EXPECT_EQ(f->puts("ab"), 'b');
    // With the 8 bytes before it, this filler brings the pending count to 28776. The 10024 bytes
    // of the next printf then fit neither in the 3992 bytes left nor in 4096.
    std::string filler(32768 - 4000, '.');
    f->write(filler.data(), 1, filler.size());
    EXPECT_EQ(f->printf("Couldn't read preset \"%s\"\n", longName.c_str()), static_cast<int>(longName.size() + 24));
    EXPECT_EQ(f->flushAndSync(), 0);
  }
  std::string expect = "42-x\n!ab" + std::string(32768 - 4000, '.') + "Couldn't read preset \"" + longName + "\"\n";
  EXPECT_EQ(readFileText(path), expect);
}

TEST(BufferedFile, writeSeekKeepsPendingBytesInPlace) {
  TempFolder dir;
  std::string path = dir / "s.txt";
  {
    auto f = BufferedFile::open(path, "w");
    f->puts("hello world");
    // The eleven bytes are still pending here. The seek must neither drop them nor move them, so
    // that "J" replaces only the 'h'.
    ASSERT_EQ(f->seek(0, BufferedFile::kBegin), 0);
    f->puts("J");
  }
  EXPECT_EQ(readFileText(path), "Jello world");
}

TEST(BufferedFile, failedFlushReportsAndKeepsTheBytes) {
  // /dev/full accepts the open and fails every write with ENOSPC.
  auto f = BufferedFile::open("/dev/full", "r+");
  if (!f) GTEST_SKIP() << "/dev/full not available";
  f->puts("data");
  EXPECT_EQ(f->flush(), -1);
  EXPECT_EQ(f->flushAndSync(), -1);
  std::string big(40000, 'b');
  EXPECT_EQ(f->write(big.data(), 1, big.size()), 0u) << "direct write after a failed flush";
}

TEST(BufferedFile, shortWriteIsRetriedNeverLostOrRepeated) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The object owns the writing end from here on. Only the reading end is closed by hand; closing
  // both would close this descriptor twice.
  auto f = BufferedFile::adopt(fds[1], true);
  ASSERT_NE(f, nullptr);
  // Nothing reads the pipe while flush runs, so a blocking descriptor would hang the test instead
  // of giving a short write.
  ASSERT_EQ(::fcntl(f->descriptor(), F_SETFL, O_NONBLOCK), 0);
  // Leave two pages of room in the pipe so that the flush is cut short.
  std::string filler(65536 - 8192, 'f');
  ASSERT_EQ(::write(fds[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  std::string data = pattern(20000);
  ASSERT_EQ(f->write(data.data(), 1, data.size()), data.size());
  // The 20000 bytes fitted in the buffer, so write took them all, but the pipe has room for only
  // 8192. The rest must stay pending for the next flush.
  EXPECT_EQ(f->flush(), -1) << "a short write is not success";
  std::string got;
  std::vector<char> chunk(70000);
  auto drain = [&] {
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = ::read(fds[0], chunk.data(), chunk.size())) > 0) got.append(chunk.data(), static_cast<size_t>(n));
  };
  drain();
  EXPECT_EQ(f->flush(), 0);
  drain();
  // Comparing the whole stream catches both faults at once: a lost tail would make it too short,
  // and a flush that started over would repeat the first part.
  EXPECT_EQ(got, filler + data);
  f.reset();  // closes the writing end it took over
  ::close(fds[0]);
}
