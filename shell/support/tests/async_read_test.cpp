/*
 * Checks asynchronous reads against a file of known bytes: several requests are started together,
 * waited for as a group and compared with the content they should hold. The waiting call answers
 * the index of a finished request, and the caller retires that request by nulling its slot. A
 * second test covers a read that runs past the end and a negative offset.
 */
#include "shell/support/async_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/support/buffered_file.h"
#include "shell/support/trace_log.h"
#include "shell/support/tests/com_folder.h"
#include "tests/support/temp_folder.h"

using testsupport::TempFolder;

namespace {
std::string data(size_t n) {
  std::string s(n, '\0');
  // The i / 251 term breaks the 256-byte period of i * 7: bytes 4096 apart differ by 16 or 17, so
  // data taken from the wrong page cannot pass.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}
}  // namespace

TEST(AsyncRead, alignedReadsDeliverTheAskedRanges) {
  ComFolder dir;
  std::string content = data(50000);
  testsupport::writeFileText(dir / "f.bin", content);
  auto file = BufferedFile::open(dir / "f.bin", "rb");
  ASSERT_NE(file, nullptr);
  struct Range {
    int64_t offset;
    int32_t length;
  };
  // {4095, 2} straddles a multiple of 4096, {8192, 4096} starts and ends on one, and {49990, 10}
  // stops at the last byte.
  const Range ranges[] = {{0, 1}, {4095, 2}, {5000, 10000}, {8192, 4096}, {49990, 10}};
  std::vector<std::unique_ptr<AsyncRead>> owned;
  std::vector<AsyncRead*> requests;
  for (const Range& r : ranges) {
    owned.push_back(asyncRead(*file, r.offset, r.length));
    ASSERT_NE(owned.back(), nullptr);
    requests.push_back(owned.back().get());
  }
  for (size_t k = 0; k < std::size(ranges); ++k) {
    int i = waitAnyAsyncRead(requests.data(), static_cast<int>(requests.size()));
    ASSERT_GE(i, 0);
    const Range& r = ranges[i];
    EXPECT_TRUE(requests[i]->isDone());
    ASSERT_TRUE(requests[i]->isOk()) << "offset " << r.offset;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(requests[i]->data()), static_cast<size_t>(r.length)),
              content.substr(static_cast<size_t>(r.offset), static_cast<size_t>(r.length)))
        << "offset " << r.offset;
    EXPECT_EQ(waitAnyAsyncRead(requests.data(), static_cast<int>(requests.size())), i) << "done answers at once";
    requests[i] = nullptr;
  }
  EXPECT_EQ(waitAnyAsyncRead(requests.data(), static_cast<int>(requests.size())), -1);
}

TEST(AsyncRead, readPastTheEndIsReportedShort) {
  ComFolder dir;
  testsupport::writeFileText(dir / "f.bin", data(100));
  auto file = BufferedFile::open(dir / "f.bin", "rb");
  auto r = asyncRead(*file, 90, 20);
  ASSERT_NE(r, nullptr);
  AsyncRead* list[] = {r.get()};
  EXPECT_EQ(waitAnyAsyncRead(list, 1), 0);
  EXPECT_TRUE(r->isDone());
  EXPECT_FALSE(r->isOk());
  EXPECT_NE(testsupport::readFileText(dir / "errlog.doc").find("AsyncWair read len too short 100 20\n"),
            std::string::npos);
  int failure = 0;
  EXPECT_EQ(asyncRead(*file, -1, 5, &failure), nullptr);
  EXPECT_EQ(failure, 1);
  // The limit is the end that was asked for, 90 + 20 = 110, not the 100 bytes the file has.
  EXPECT_TRUE(r->covers(110));
  EXPECT_FALSE(r->covers(109));
}
