/*
 * Opens a configuration source, hands out its lines and cuts them into tokens. The source is a
 * caller's stream, a file on disk or an entry of a packed file system, and readLine(), readRaw()
 * and unreadLine() share consumed_, readLimit_ and lineNumber_ whichever it is. splitStatement()
 * keeps a private copy of one line, and its tokens point into that copy until the next split. Data
 * sections follow their statement as base64 text, so readChunkData() must run before another line
 * is read. The number and base64 helpers at the end report no errors: bad input gives zero or a
 * clamped value.
 */
#include "shell/support/config_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <sstream>

#include "shell/support/trace_log.h"

namespace {

std::string g_sourcePath;

// Data sections are read into memory whole: their stated length comes from the text.
constexpr int64_t kMaxChunkDataSize = 64LL << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

std::string formatMessage(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  // The first pass only measures. The second may use one byte more than the size because the
  // terminator falls on the string's own.
  int n = std::vsnprintf(nullptr, 0, format, args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

}  // namespace

void setConfigSourcePath(const std::string& path) { g_sourcePath = path; }
const std::string& configSourcePath() { return g_sourcePath; }

RawConfigFile::~RawConfigFile() { close(); }

void RawConfigFile::resetCounters() {
  lineNumber_ = 0;
  consumed_ = 0;
  readLimit_ = 0;
}

bool RawConfigFile::openStream(std::istream* stream, const char* name) {
  close();
  stream_ = stream;
  streamMode_ = 1;
  // Tells beginOpen(), reached through open() below, that the stream is the source of this very
  // open. Without the mark it would drop the stream and look for a file.
  streamPending_ = true;
  return open(name, nullptr);
}

void RawConfigFile::beginOpen(const char* name, const char* base) {
  // A stream set by openStream just before stays the source; any other open is a file.
  bool fromStream = streamPending_;
  streamPending_ = false;
  // close() leaves stream_ and streamMode_ alone, so a stream set just before survives it.
  close();
  base_ = base;
  if (!fromStream) {
    stream_ = nullptr;
    streamMode_ = 0;
  }
  name_ = name ? name : "";
}

bool RawConfigFile::openPath(const std::string& path) {
  ownedFile_ = BufferedFile::open(path, "r");
  if (!ownedFile_) {
    debugTrace("Could not open %s %s\n", name_.c_str(), path.c_str());
    // path may be a reference to name_ itself, as in RawConfigFile::open(), so name_ is cleared
    // only after the last use of path.
    name_.clear();
    return false;
  }
  file_ = ownedFile_.get();
  return true;
}

bool RawConfigFile::open(const char* name, const char* base) {
  beginOpen(name, base);
  if (!stream_ && !openPath(name_)) return false;
  resetCounters();
  return true;
}

void RawConfigFile::close() {
  // The held-back errors are reported first, while name_ still says which file they belong to.
  if (unreportedErrors_ > 0)
    reportError("Error in configfile '%s': %d more errors not reported\n", name_.c_str(), unreportedErrors_);
  reportedErrors_ = 0;
  unreportedErrors_ = 0;
  name_.clear();
  ownedStream_.reset();
  if (fileSystem_) {
    // A file from a file system goes back to it before that system is released; a file opened by
    // path is closed through ownedFile_ below.
    fileSystem_->closeFile(file_);
    fileSystem_.reset();
  }
  ownedFile_.reset();
  file_ = nullptr;
  variables_.clear();
  templates_.clear();
  expansions_.clear();
  recording_ = nullptr;
  conditions_.clear();
  expandedLines_ = 0;
  tokens_.clear();
  endMarks_.clear();
  cursor_ = 0;
  pushedBack_.reset();
  resetCounters();
}

// Returns the number of bytes consumed, 0 at the end. The newline is counted in both cases but
// kept only for files: "a\n" gives 2 with the text "a" from a stream and "a\n" from a file. An
// empty line in a stream thus returns 1 with no text, so callers must test the count and not the
// text.
int64_t RawConfigFile::readLine(std::string& line) {
  line.clear();
  // A line that was put back comes before the limit check and restores the same count and line
  // number that unreadLine() took away.
  if (pushedBack_) {
    line = pushedBack_->first;
    int64_t length = pushedBack_->second;
    pushedBack_.reset();
    consumed_ += length;
    ++lineNumber_;
    return length;
  }
  if (readLimit_ > 0 && consumed_ >= readLimit_) return 0;
  ++lineNumber_;
  int64_t room = readLimit_ > 0 ? readLimit_ - consumed_ : std::numeric_limits<int64_t>::max();
  int64_t count = 0;
  // Lines of any length: a long line never cuts off the rest of the source.
  if (stream_) {
    std::streambuf* sb = stream_->rdbuf();
    while (count < room) {
      int c = sb ? sb->sbumpc() : std::char_traits<char>::eof();
      if (c == std::char_traits<char>::eof()) break;
      ++count;
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
  } else if (file_) {
    while (count < room) {
      int c = file_->getc();
      if (c < 0) break;
      ++count;
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
  }
  consumed_ += count;
  return count;
}

size_t RawConfigFile::readRaw(char* buffer, size_t count) {
  int64_t room = readLimit_ > 0 ? readLimit_ - consumed_ : std::numeric_limits<int64_t>::max();
  if (room <= 0) return 0;
  if (stream_) {
    std::streambuf* sb = stream_->rdbuf();
    if (!sb) return 0;
    int c = sb->sgetc();
    // One line end in front of the data is skipped. It counts towards consumed_ and the limit, but
    // not towards the returned size.
    if (c == '\r' || c == '\n') {
      sb->sbumpc();
      ++consumed_;
      --room;
    }
    size_t n = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(count)));
    size_t got = static_cast<size_t>(sb->sgetn(buffer, static_cast<std::streamsize>(n)));
    consumed_ += static_cast<int64_t>(got);
    return got;
  }
  if (!file_) return 0;
  int c = file_->getc();
  if (c == '\r' || c == '\n') {
    ++consumed_;
    --room;
  } else if (c >= 0) {
    // There is no way to peek into the file, so the byte just taken is put back by stepping the
    // cursor one back in the buffer.
    file_->seek(-1, BufferedFile::kCurrent);
  }
  size_t n = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(count)));
  size_t got = n > 0 ? file_->read(buffer, 1, n) : 0;
  consumed_ += static_cast<int64_t>(got);
  return got;
}

// There is a single slot: a second call before the next readLine() replaces the first line. length
// has to be the count readLine() returned, since the text alone may lack the newline.
void RawConfigFile::unreadLine(const std::string& text, int64_t length) {
  pushedBack_.emplace(text, length);
  consumed_ -= length;
  --lineNumber_;
}

const char* RawConfigFile::nextToken() {
  if (cursor_ >= tokens_.size()) return "";
  return tokens_[cursor_++].text;
}

// Turns the terminators between tokens back into spaces, so the first token reads as the whole
// statement: "a", "b", "c" becomes "a b c". The last terminator stays, and tokens without a mark
// are passed over because their text is not in statement_.
void RawConfigFile::joinTokens() {
  for (size_t i = 0; i + 1 < endMarks_.size(); ++i)
    if (endMarks_[i]) *endMarks_[i] = ' ';
}

bool RawConfigFile::endsWithBrace() const { return !tokens_.empty() && std::strcmp(tokens_.back().text, "{") == 0; }

// Bounds the buffers for data sections. A stream is measured by seeking to its end and back; one
// that cannot seek gives 0, and a data section in it is then read as empty.
int64_t RawConfigFile::remainingBytes() {
  if (readLimit_ > 0) return std::max<int64_t>(0, readLimit_ - consumed_);
  if (stream_) {
    std::streambuf* sb = stream_->rdbuf();
    if (!sb) return 0;
    std::streampos here = sb->pubseekoff(0, std::ios::cur, std::ios::in);
    std::streampos end = sb->pubseekoff(0, std::ios::end, std::ios::in);
    sb->pubseekpos(here, std::ios::in);
    if (here < 0 || end < 0) return 0;
    return std::max<int64_t>(0, static_cast<int64_t>(end - here));
  }
  if (!file_) return 0;
  struct stat st;
  if (::fstat(file_->descriptor(), &st) != 0) return 0;
  return std::max<int64_t>(0, static_cast<int64_t>(st.st_size) - file_->tell());
}

void RawConfigFile::defineVariable(const std::string& name, const std::string& value) { variables_[name] = value; }

const std::string* RawConfigFile::lookupVariable(const std::string& name) const {
  auto it = variables_.find(name);
  return it == variables_.end() ? nullptr : &it->second;
}

ConfigTemplate* RawConfigFile::findTemplate(const std::string& name) {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second.get();
}

void RawConfigFile::error(const char* format, ...) {
  // Past the maximum, errors are only counted; close() reports how many there were.
  if (reportedErrors_ >= kMaxReportedErrors) {
    ++unreportedErrors_;
    return;
  }
  ++reportedErrors_;
  va_list args;
  va_start(args, format);
  std::string message = formatMessage(format, args);
  va_end(args);
  reportError("Error in configfile '%s' line %d :%s\n", name_.c_str(), lineNumber_, message.c_str());
}

// Cuts the line in place by writing zeros into statement_, so tokens cost no copies but die with
// the next split. Under the block rules, a "b ""c""" { gives the tokens a, b "c" and {, with the
// second marked as quoted. An opening brace must come last: anything after it is reported and
// dropped, while the tokens before it stay.
void RawConfigFile::splitStatement(const std::string& line, TokenRules rules) {
  tokens_.clear();
  endMarks_.clear();
  cursor_ = 0;
  statement_.assign(line.begin(), line.end());
  statement_.push_back(0);
  const bool block = rules == TokenRules::kBlock;
  char* p = statement_.data();
  bool opened = false;
  for (;;) {
    while (isBlank(*p)) ++p;
    if (*p == 0 || isLineEnd(*p)) break;
    char* start;
    char* endMark;
    bool quoted = false;
    bool atEnd = false;
    if (*p == '"') {
      quoted = true;
      start = ++p;
      // The text is rewritten over itself: a doubled quote shrinks to one, so w falls behind p and
      // never overtakes it.
      char* w = p;
      for (;;) {
        char c = *p;
        if (c == 0 || isLineEnd(c)) break;
        if (c == '"') {
          if (block && p[1] == '"') {
            *w++ = '"';
            p += 2;
            continue;
          }
          break;
        }
        // Only the block rules know doubled quotes; under the others, byte 0x94 inside a quoted
        // token becomes a quote. The cast matters where char is signed.
        if (!block && static_cast<unsigned char>(c) == 0x94) c = '"';
        *w++ = c;
        ++p;
      }
      atEnd = *p == 0;
      if (*p) ++p;
      *w = 0;
      endMark = w;
      quoted = block;  // the statement tokenizer keeps no mark: a quoted "{" opens there
    } else {
      start = p;
      while (*p && !isBlank(*p) && !isLineEnd(*p)) ++p;
      // Has to be noted before the terminator is written. It holds only when the text itself ends
      // here, not when a blank or a line end follows.
      atEnd = *p == 0;
      endMark = p;
      if (*p) *p++ = 0;
    }
    if (*start == 0) break;  // an empty token ends the statement
    if (!block && *start == '$') {
      const std::string* value = lookupVariable(start + 1);
      // An undefined or empty variable leaves no token at all, so the tokens after it move up by
      // one.
      if (!value || value->empty()) continue;
      // The value lives with the variable table, which outlives the statement.
      if (opened) {
        error("Extras found after '{' : %s\n", value->c_str());
        break;
      }
      tokens_.push_back({value->c_str(), false});
      // No mark, because joinTokens() must not write into the variable's value.
      endMarks_.push_back(nullptr);
      continue;
    }
    if (opened) {
      error("Extras found after '{' : %s\n", start);
      break;
    }
    bool opensByRule = !(block && quoted);
    size_t length = std::strlen(start);
    if (opensByRule && start[0] == '{') {
      opened = true;
    } else if (opensByRule && length > 1 && start[length - 1] == '{' && atEnd) {
      start[length - 1] = 0;
      tokens_.push_back({start, quoted});
      endMarks_.push_back(start + length - 1);
      tokens_.push_back({"{", false});
      endMarks_.push_back(nullptr);
      opened = true;
      continue;
    }
    tokens_.push_back({start, quoted});
    endMarks_.push_back(endMark);
  }
}

// Collects the lines of a block up to the one that closes it. That line is put back whole, so the
// caller meets the closing brace itself: for the lines "a {", "}" and "}" the depth goes 1, 0, -1
// and the third is returned. Braces inside quotes count as well.
int RawConfigFile::readBlockText(std::string& text) {
  std::string line;
  int depth = 0;
  while (int64_t count = readLine(line)) {
    for (char c : line) {
      if (c == '{') ++depth;
      else if (c == '}') --depth;
      // Stops at the first brace that closes the block, so a later "{" on the same line cannot
      // hide it.
      if (depth < 0) break;
    }
    if (depth < 0) {
      unreadLine(line, count);
      break;
    }
    std::string body = line;
    while (!body.empty() && isLineEnd(body.back())) body.pop_back();
    text += body;
    text += '\n';
    // A data section carries its bytes after the statement: copy them unread.
    size_t at = body.find_first_not_of(" \t");
    if (at != std::string::npos && body.compare(at, 6, "chunk ") == 0) {
      size_t number = body.find_first_not_of(" \t", at + 6);
      int n = number == std::string::npos ? 0 : parseInt(body.c_str() + number);
      // With a length outside this range nothing is copied as data, and the lines that follow are
      // treated as ordinary text.
      if (n > 0 && n <= kMaxChunkDataSize) {
        std::string raw(static_cast<size_t>(std::min<int64_t>(n, remainingBytes())), '\0');
        raw.resize(readRaw(raw.data(), raw.size()));
        text += raw;
      }
    }
  }
  return 1;
}

std::string RawConfigFile::readBlockTextCopy() {
  std::string text;
  readBlockText(text);
  return text;
}

void RawConfigFile::writeChunkData(std::ostream& stream, const void* data, size_t length, const char* name) {
  std::string encoded = base64Encode(data, length);
  // The encoded length comes first because a reader needs it to know how much text to take; the
  // raw length then bounds the decoding. Four bytes encode to six characters, so the line starts
  // with "chunk 6 4".
  stream << "chunk " << encoded.size() << ' ' << length;
  if (name) stream << ' ' << name;
  stream << '\n' << encoded << '\n';
}

std::optional<std::vector<uint8_t>> RawConfigFile::readChunkData() {
  if (tokens_.size() < 3 || std::strcmp(tokens_[0].text, "chunk") != 0) return std::nullopt;
  int encoded = parseInt(tokens_[1].text);
  int raw = parseInt(tokens_[2].text);
  if (encoded <= 0 || raw <= 0 || encoded > kMaxChunkDataSize) {
    rewindTokens();
    return std::nullopt;
  }
  // The stated length is never trusted for the allocation beyond what the source holds.
  std::string text(static_cast<size_t>(std::min<int64_t>(encoded, remainingBytes())), '\0');
  text.resize(readRaw(text.data(), text.size()));
  // The raw length only cuts the result. A larger one adds nothing, since the decoder yields no
  // more than the text holds.
  return base64Decode(text.data(), text.size(), static_cast<size_t>(raw));
}

ConfigFile::~ConfigFile() { close(); }

// A stream wins over everything. A relative name is looked up in the base file system, then among
// its "Configs", then under the source path; without a source path it is opened as given. An
// absolute name skips these steps.
bool ConfigFile::open(const char* name, const char* base) {
  beginOpen(name, base);
  if (stream_) {
    resetCounters();
    return true;
  }
  std::string path = name_;
  // Backslashes and drive letters count as absolute too, so such names are never joined to a
  // folder.
  bool absolute = !name_.empty() && (name_[0] == '/' || name_[0] == '\\' || (name_.size() > 1 && name_[1] == ':'));
  if (!absolute) {
    debugTrace("Not an absolute path: %s\n", name_.c_str());
    if (base && *base) {
      GFileSystemPtr fs = openFileSystem(base);
      if (fs->isOpen()) {
        GFSNodeRef node = fs->find(name_.c_str());
        if (!node) {
          GFSNodeRef configs = fs->find("Configs");
          if (configs && enterNode(fs, configs)) node = fs->find(name_.c_str());
        }
        if (node) {
          file_ = fs->openFile(node);
          if (file_) {
            // The entry is read through a file handle, and this limit keeps readLine() and
            // readRaw() from running on past the entry's size.
            readLimit_ = fs->getSize(node);
            fileSystem_ = std::move(fs);
          }
        }
      }
      // With fileSystemOnly set, a name missing from the base never falls through to a file on
      // disk.
      if (!file_ && fileSystemOnly) {
        name_.clear();
        return false;
      }
    }
    if (!file_) {
      // The module carries no configuration resources: nothing is found among them.
      debugTrace(" Checking among Resources\n");
    }
    if (!file_ && !configSourcePath().empty()) {
      path = configSourcePath();
      char last = path.back();
      if (last != '/' && last != '\\' && last != ':') path += '/';
      path += name_;
      debugTrace("Looking in SOURCEDIR: %s\n", path.c_str());
    }
  }
  if (!file_) {
    debugTrace("Open %p %s\n", static_cast<void*>(this), path.c_str());
    if (!openPath(path)) return false;
  }
  // resetCounters() would also clear readLimit_, which was just set for an entry of a file system.
  lineNumber_ = 0;
  consumed_ = 0;
  return true;
}

// Prepares text for a quoted token under the block rules, where a quote is doubled. Zeros and line
// ends would end the statement early, so they become spaces.
std::string escapeConfigString(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == 0 || c == '\n' || c == '\r') out += ' ';
    else if (c == '"') out += "\"\"";
    else out += c;
  }
  return out;
}

double parseDouble(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  const char* start = p;
  if (*p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  // Without a single digit, as in "-", "." or "-.", the result is 0.
  if (p == digits || (p == digits + 1 && *digits == '.')) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '-' || *e == '+') ++e;
    // The exponent counts only when digits follow: "2e" and "2e+" both give 2.
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  double value = 0.0;
  auto [end, ec] = std::from_chars(start, p, value);
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero, both with the sign of the text.
    const char* e = static_cast<const char*>(std::memchr(start, 'e', static_cast<size_t>(p - start)));
    if (!e) e = static_cast<const char*>(std::memchr(start, 'E', static_cast<size_t>(p - start)));
    bool tiny = e && e[1] == '-';
    double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return *start == '-' ? -magnitude : magnitude;
  }
  (void)end;
  return ec == std::errc() ? value : 0.0;
}

int parseInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  // Saturates instead of overflowing on long digit runs from data.
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    // The cap is one above INT_MAX so that "-2147483648" comes out exactly; a positive value is
    // clamped to INT_MAX at the end. Parsing stops at the first character that is no digit, so "12
    // 34" gives 12.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(std::min<long long>(value, INT_MAX));
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  // The slash sits right below '0', but any other character below it except '+' gives 63 as well.
  // What remains, '=' included, counts as 0, so invalid text is not detected.
  if (c < '0') return 63;
  return 0;
}
}  // namespace

std::string base64Encode(const void* data, size_t length) {
  const unsigned char* in = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve((4 * length + 2) / 3);
  for (size_t i = 0; i < length; i += 3) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    if (i + 1 < length) v |= static_cast<uint32_t>(in[i + 1]) << 8;
    if (i + 2 < length) v |= in[i + 2];
    // Rounds up to the characters the remaining bytes need, without padding: one byte gives 2, two
    // give 3, three or more give 4.
    size_t chars = std::min<size_t>(4, (4 * (length - i) + 2) / 3);
    for (size_t k = 0; k < chars; ++k) out += kBase64[(v >> (18 - 6 * k)) & 63];
  }
  return out;
}

std::vector<uint8_t> base64Decode(const char* text, size_t textLength, size_t wanted) {
  if (!text) return {};
  // A length of 0 means the text is zero-terminated and gets measured here.
  if (textLength == 0) textLength = std::strlen(text);
  size_t length = textLength * 3 / 4;
  if (wanted > 0 && wanted < length) length = wanted;
  std::vector<uint8_t> out(length);
  for (size_t i = 0; i < length; ++i) {
    // Byte i takes bits 8i .. 8i+7 of the 6-bit stream.
    size_t bit = 8 * i;
    size_t c = bit / 6;
    uint32_t pair = static_cast<uint32_t>(base64Value(static_cast<unsigned char>(text[c]))) << 6;
    if (c + 1 < textLength) pair |= static_cast<uint32_t>(base64Value(static_cast<unsigned char>(text[c + 1])));
    // The pair holds 12 bits, of which 8 are wanted: byte 0 uses shift 4, byte 1 starts at bit 8,
    // two bits into character 1, and uses shift 2, byte 2 uses shift 0.
    size_t shift = 12 - 8 - (bit % 6);
    out[i] = static_cast<uint8_t>((pair >> shift) & 0xFF);
  }
  return out;
}
