// Chunks come from hosts' project files and configuration text from disk: any text
// must read through both readers without a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "shell/support/chunk_reader.h"
#include "shell/support/config_file.h"
#include "shell/support/config_file_reader.h"
#include "shell/support/trace_log.h"

namespace {

// Sends each statement down one of several paths by its first token: chunk data, text block,
// nested block or number parsing, so one input can reach them all.
class NestingReader : public ChunkReader {
 public:
  int handleStatement(RawConfigFile& file) override {
    std::string first = file.nextToken();
    if (first == "chunk") {
      file.rewindTokens();
      file.readChunkData();
      return 1;
    }
    if (first == "Text") {
      file.readBlockTextCopy();
      return 1;
    }
    while (*file.nextToken()) {
    }
    // The cap bounds the recursion, since the input decides how deeply braces nest. At depth 8 the
    // line falls through and is handled as a plain statement.
    if (file.endsWithBrace() && depth < 8) {
      ++depth;
      NestingReader inner;
      // The nested reader is a new object starting at 0, so it must be given the raised depth for
      // the cap to hold.
      inner.depth = depth;
      int r = inner.readBlock(file);
      --depth;
      return r;
    }
    parseDouble(first.c_str());
    return 1;
  }
  int depth = 0;
};

class StatementReader : public ConfigFileReader {
 public:
  int handleStatement(RawConfigFile& file) override {
    file.joinTokens();
    // Both answers occur, 0 for a token starting with Q and 1 otherwise, so the reader's handling
    // of each gets exercised.
    return *file.nextToken() == 'Q' ? 0 : 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    setWriteableComFolder("/proc/velmor-fuzz-no-folder");  // reports go nowhere
    return true;
  }();
  (void)once;
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    // Each reader gets its own stream over the same text, because reading uses the stream up.
    std::istringstream in(text);
    ConfigFile f;
    f.openStream(&in, "Save Chunk");
    NestingReader r;
    r.readFile(f);
  }
  {
    std::istringstream in(text);
    ConfigFile f;
    f.openStream(&in, "fuzz");
    StatementReader r;
    r.readFile(f);
  }
  std::string escaped = escapeConfigString(text);
  if (escaped.find('\n') != std::string::npos) __builtin_trap();
  std::vector<uint8_t> decoded = base64Decode(text.c_str(), text.size(), 0);
  // Four characters stand for three bytes, rounded down, whatever the text holds: 10 characters
  // must give 30 / 4 = 7 bytes.
  if (decoded.size() != text.size() * 3 / 4) __builtin_trap();
  parseInt(text.c_str());
  return 0;
}
