/*
 * Reads an archive whose directories are blocks of a four-byte count followed by entries of
 * offset, size and zero-terminated name. The constructor checks the head and finds the root block;
 * lookups and listings then walk the blocks. They share one file position and one current node,
 * which each entry read overwrites, so the questions about directory, file and size concern the
 * entry read or selected last. A listing keeps its own position and seeks back after a lookup or
 * an opened file has moved the shared one. Wildcard matching and the in-place rewrite of the user
 * header stand apart from that state.
 */
#include "shell/support/dlx_file_system.h"

#include <sys/stat.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "shell/support/trace_log.h"

namespace {

constexpr char kMagic[4] = {'h', 'r', 'f', 's'};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Each failure drops file_, and that is how isValid and isOpen learn of it; callers must ask one
// of them after construction.
DLXFileSystem::DLXFileSystem(const std::string& path) {
  isArchive = 1;
  file_ = BufferedFile::open(path, "r");
  if (!file_) return;
  struct stat st;
  if (::fstat(file_->descriptor(), &st) != 0) {
    file_.reset();
    return;
  }
  length_ = static_cast<int64_t>(st.st_size);
  for (char m : kMagic) {
    // The end of the file gives a negative value, which equals no byte, so a file shorter than the
    // mark is refused here too.
    if (file_->getc() != static_cast<unsigned char>(m)) {
      file_.reset();
      return;
    }
  }
  uint32_t v = 0;
  uint32_t h = 0;
  bool head = readLittleEndian(2, v) && readLittleEndian(2, h);
  // These eight bytes are only required to exist. With the mark and the two 16-bit values, 4 + 2 +
  // 2 + 8 = 16 bytes are consumed before the user header.
  for (int i = 0; head && i < 8; ++i) head = file_->getc() >= 0;
  if (!head) {
    // A file that ends inside the head has no defined header length: not an archive.
    file_.reset();
    return;
  }
  version = static_cast<int32_t>(v);
  userHeaderLength = static_cast<int32_t>(h);
  rootOffset_ = kHeadSize + userHeaderLength;
  currentDirectory_ = rootOffset_;
  if (userHeaderLength == 0) return;
  userHeader.reset(new unsigned char[static_cast<size_t>(userHeaderLength)]);
  size_t got = file_->read(userHeader.get(), 1, static_cast<size_t>(userHeaderLength));
  if (got < static_cast<size_t>(userHeaderLength)) {
    reportError("Could not read 'user header' %d(%d) of DLX file: %s\n", static_cast<int>(got), userHeaderLength,
                path.c_str());
    file_.reset();
  }
}

DLXFileSystem::~DLXFileSystem() = default;

int DLXFileSystem::isValid() { return file_ ? valid : 0; }
bool DLXFileSystem::isOpen() { return file_ && valid != 0; }

// The lowest byte comes first: 0x34 0x12 with count 2 gives 0x1234. `out` changes only when all
// bytes were there, and count must not exceed 4.
bool DLXFileSystem::readLittleEndian(int count, uint32_t& out) {
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    int c = file_->getc();
    if (c < 0) return false;
    sum |= static_cast<uint32_t>(c) << (8 * i);
  }
  out = sum;
  return true;
}

// Succeeds only for a name of at least one byte whose zero fits in the buffer: with maximum 4,
// "abc" passes and "abcd" fails. On failure the buffer may lack a terminator.
bool DLXFileSystem::readArchiveName(BufferedFile& file, char* buffer, int maximum, int* length) {
  int stored = 0;
  while (stored < maximum) {
    const int c = file.getc();
    // Past the end of the file the buffer fills with 0xFF and no zero, so a cut-off name fails as
    // too long.
    const char byte = c < 0 ? static_cast<char>(0xFF) : static_cast<char>(c);
    buffer[stored++] = byte;
    if (byte == 0) break;
  }
  const int n = stored > 0 && buffer[stored - 1] == 0 ? stored - 1 : stored;
  if (length) *length = n;
  return n >= 1 && n < maximum;
}

void DLXFileSystem::readDirectoryCount() {
  entriesLeft_ = 0;
  uint32_t count = 0;
  if (readLittleEndian(4, count)) entriesLeft_ = count;
}

// Offset or size bytes that are missing leave a 0, and the name read after them then fails. The
// current node is overwritten even when the answer is false.
bool DLXFileSystem::readEntry(std::string& name) {
  nodeOffset_ = 0;
  nodeSize_ = 0;
  uint32_t v = 0;
  if (readLittleEndian(4, v)) nodeOffset_ = static_cast<int32_t>(v);
  v = 0;
  if (readLittleEndian(4, v)) nodeSize_ = v;
  char buffer[kNameBufferSize];
  int length = 0;
  if (!readArchiveName(*file_, buffer, kNameBufferSize, &length)) return false;
  name.assign(buffer, static_cast<size_t>(length));
  return true;
}

GFSNodeRef DLXFileSystem::findInDirectory(const char* path) {
  // The path shrinks with every level, so a lookup always ends; a directory that
  // points back at the chain or a chain deeper than the bound is a broken archive.
  std::vector<int32_t> chain{nodeOffset_};
  const char* rest = path;
  std::string name;
  for (;;) {
    if (file_->seek(nodeOffset_, BufferedFile::kBegin) != 0) return {};
    uint32_t count = 0;
    if (!readLittleEndian(4, count)) return {};
    bool descended = false;
    for (uint32_t i = 0; i < count && !descended; ++i) {
      if (!readEntry(name)) return {};
      size_t n = name.size();
      // The entry name is tested as a prefix of the remaining path, in exact case. The byte after
      // it decides: for "Kits/a", an entry "Kit" is passed over because 's' follows, while "Kits"
      // is entered.
      if (std::strncmp(rest, name.c_str(), n) != 0) continue;
      char after = rest[n];
      if (after == 0) return GFSNodeRef(new DFSNodeBox(name, 0, nodeOffset_, nodeSize_));
      if (!isSeparator(after)) continue;
      if (!isDirectory()) return {};
      if (static_cast<int>(chain.size()) >= DirectoryWalkGuard::kMaxDepth) return {};
      for (int32_t block : chain)
        if (block == nodeOffset_) return {};
      chain.push_back(nodeOffset_);
      // Steps over the name and one separator. After "Kits/" the rest is empty and matches no
      // entry, so a path with a trailing separator finds nothing.
      rest += n + 1;
      descended = true;
    }
    if (!descended) return {};
  }
}

GFSNodeRef DLXFileSystem::find(const char* path) {
  // A lookup moves the shared read position: a running listing seeks back first.
  listingPositionValid_ = false;
  nodeOffset_ = currentDirectory_;
  nodeSize_ = 0;
  // A null or empty path means the current directory itself and needs no read.
  if (!path || !*path) return GFSNodeRef(new DFSNodeBox(std::string(), 0, currentDirectory_, 0));
  if (!file_) return {};
  return findInDirectory(path);
}

void DLXFileSystem::setDirectory(const char* path) {
  // Going to the root first makes the path relative to the root, and a failed lookup leaves the
  // root current.
  currentDirectory_ = rootOffset_;
  // Only a directory becomes current: a file's data are no directory block.
  if (find(path) && isDirectory()) currentDirectory_ = nodeOffset_;
}

void DLXFileSystem::changeDirectory(const GFSNodeRef& node) {
  DFSNodeBox* d = node.as<DFSNodeBox>();
  // Size 0 marks a directory; other nodes leave the current directory as it was.
  if (d && d->offset >= 0 && d->size == 0) currentDirectory_ = d->offset;
}

bool DLXFileSystem::selectNode(const GFSNodeRef& node) {
  DFSNodeBox* d = node.as<DFSNodeBox>();
  if (!d) return false;
  nodeOffset_ = d->offset;
  nodeSize_ = d->size;
  return true;
}

void DLXFileSystem::setPattern(const char* pattern, int mode) {
  // Only the pointer is kept, so the caller's pattern text must live as long as the listing.
  pattern_ = pattern;
  mode_ = mode;
  prefixLength_ = 0;
  if (!pattern || !*pattern || std::strcmp(pattern, "*") == 0) {
    pattern_ = nullptr;
    mode_ = 0;
  } else if (mode == 0 && pattern[0] != '*') {
    prefixLength_ = static_cast<int>(std::strlen(pattern));
  }
}

void DLXFileSystem::startListing(int32_t block, const char* pattern, int mode) {
  // Cleared before the seek, so a failed start leaves an empty listing and not the rest of the
  // previous one.
  entriesLeft_ = 0;
  pattern_ = nullptr;
  if (!file_ || file_->seek(block, BufferedFile::kBegin) != 0) return;
  readDirectoryCount();
  if (entriesLeft_ != 0) setPattern(pattern, mode);
  listingPosition_ = file_->tell();
  listingPositionValid_ = true;
}

void DLXFileSystem::beginListing(const char* pattern, int mode) { startListing(currentDirectory_, pattern, mode); }

void DLXFileSystem::beginListingIn(const GFSNodeRef& node, const char* pattern, int mode) {
  entriesLeft_ = 0;
  DFSNodeBox* d = node.as<DFSNodeBox>();
  if (!d || d->offset < 0 || d->size != 0) return;
  startListing(d->offset, pattern, mode);
}

GFSNodeRef DLXFileSystem::nextEntry() {
  if (!file_ || entriesLeft_ == 0) return {};
  if (!listingPositionValid_) {
    if (file_->seek(listingPosition_, BufferedFile::kBegin) != 0) {
      entriesLeft_ = 0;
      return {};
    }
    listingPositionValid_ = true;
  }
  std::string name;
  while (entriesLeft_ != 0) {
    // Counted before the filter, since entries that do not match use up the block's count as well.
    --entriesLeft_;
    if (!readEntry(name)) {
      entriesLeft_ = 0;
      return {};
    }
    int nameOffset = 0;
    if (pattern_) {
      if (mode_ == 0 && pattern_[0] != '*') {
        if (std::strncmp(name.c_str(), pattern_, static_cast<size_t>(prefixLength_)) != 0) continue;
        nameOffset = prefixLength_;
      } else {
        std::optional<size_t> m = wildcardMatch(pattern_, name.c_str());
        if (!m) continue;
        // In mode 0 the shown name starts where the match ended: "*Kit*" on "BigKit01" gives 6,
        // which leaves "01".
        nameOffset = mode_ == 0 ? static_cast<int>(*m) : 0;
      }
    }
    listingPosition_ = file_->tell();
    return GFSNodeRef(new DFSNodeBox(name, nameOffset, nodeOffset_, nodeSize_));
  }
  return {};
}

std::string DLXFileSystem::getNodeName(const GFSNodeRef& node) {
  DFSNodeBox* d = node.as<DFSNodeBox>();
  return d ? d->name : std::string();
}

// A node with offset 0 and size 0 is neither a directory nor a file.
int DLXFileSystem::isDirectory() { return nodeSize_ == 0 && nodeOffset_ > 0; }
int DLXFileSystem::isFile() { return nodeSize_ != 0 || nodeOffset_ < 0; }

uint32_t DLXFileSystem::getSize(const GFSNodeRef& node) {
  DFSNodeBox* d = node.as<DFSNodeBox>();
  return d ? d->size : 0;
}

uint32_t DLXFileSystem::getCurrentSize() { return nodeSize_; }

BufferedFile* DLXFileSystem::openFile(const GFSNodeRef& node) {
  DFSNodeBox* d = node.as<DFSNodeBox>();
  if (!file_ || !d || d->offset < 0 || d->size == 0) return nullptr;
  // Entries that reach past the end of the archive are broken, whatever they claim.
  if (static_cast<int64_t>(d->offset) + static_cast<int64_t>(d->size) > length_) return nullptr;
  listingPositionValid_ = false;
  if (file_->seek(d->offset, BufferedFile::kBegin) != 0) return nullptr;
  // This is the archive's own file, set to the first data byte. It does not stop at the entry's
  // end, so the reader must count the size itself, and finish before another lookup or listing
  // moves the position.
  return file_.get();
}

// Nothing to close: the pointer from openFile still belongs to file_.
void DLXFileSystem::closeFile(BufferedFile*) {}

// Answers the position in the name where the match ended, or nothing. Without a star the pattern
// must cover the whole name; letters compare in exact case.
std::optional<size_t> wildcardMatch(const char* pattern, const char* name) {
  std::string_view p(pattern ? pattern : "");
  std::string_view n(name ? name : "");
  auto matchesAt = [&n](std::string_view segment, size_t at) {
    if (at > n.size() || segment.size() > n.size() - at) return false;
    for (size_t i = 0; i < segment.size(); ++i)
      if (segment[i] != '?' && segment[i] != n[at + i]) return false;
    return true;
  };
  size_t star = p.find('*');
  if (star == std::string_view::npos) {
    if (p.size() == n.size() && matchesAt(p, 0)) return n.size();
    return std::nullopt;
  }
  if (!matchesAt(p.substr(0, star), 0)) return std::nullopt;
  size_t pos = star;
  size_t last = p.rfind('*');
  // Each segment between two stars commits to the first place it matches.
  while (star < last) {
    size_t next = p.find('*', star + 1);
    std::string_view segment = p.substr(star + 1, next - star - 1);
    star = next;
    if (segment.empty()) continue;
    // The earliest place leaves the most room for the segments that follow, so no backtracking is
    // needed.
    size_t at = pos;
    while (at <= n.size() && !matchesAt(segment, at)) ++at;
    if (at > n.size()) return std::nullopt;
    pos = at + segment.size();
  }
  std::string_view tail = p.substr(last + 1);
  if (tail.empty()) return pos;
  // The tail must end the name without overlapping what is already matched: "a*a" on "a" needs two
  // bytes and fails.
  if (n.size() < pos + tail.size() || !matchesAt(tail, n.size() - tail.size())) return std::nullopt;
  return n.size();
}

bool rewriteUserHeader(const std::string& archivePath, const void* bytes, int length) {
  if (length < 0) return false;
  {
    // The inner scope closes this reader before the file is opened for writing. The length must be
    // equal because the root block's place is computed from it and directory entries hold absolute
    // offsets.
    DLXFileSystem archive(archivePath);
    if (!archive.isOpen() || archive.userHeaderLength != length) return false;
  }
  BufferedFilePtr f = BufferedFile::open(archivePath, "r+");
  if (!f || f->seek(DLXFileSystem::kHeadSize, BufferedFile::kBegin) != 0) return false;
  size_t n = static_cast<size_t>(length);
  // With length 0 nothing is written and `bytes` may be null.
  if (n > 0 && f->write(bytes, 1, n) != n) return false;
  return f->flush() == 0;
}
