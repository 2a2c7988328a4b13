/*
 * Serves a folder on disk through the file-system interface, with paths kept below a root. Paths
 * to look up, list or open go through fullPath(), which joins them to the current directory and
 * answers nothing when they would leave the root. Lookups and listings produce nodes that carry a
 * path and the offset of its name, and later calls resolve that path again. Between calls the
 * object holds at most one open listing and one set of attributes, from which isDirectory(),
 * isFile() and getCurrentSize() answer.
 */
#include "shell/support/o_file_system.h"

#include <cstring>

#include "shell/support/buffered_file.h"

namespace {

std::string withSlashes(const char* path) {
  std::string p = path ? path : "";
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// True when the relative path, taken from the root, never climbs above it.
bool staysInside(const std::string& relative) {
  // Named parts count up and ".." counts down, on the text alone: "a/../b" runs 1, 0, 1 and
  // passes, while "a/../../b" reaches -1 and fails at once. Empty and "." parts leave the depth as
  // it is.
  int depth = 0;
  size_t pos = 0;
  while (pos <= relative.size()) {
    size_t end = relative.find('/', pos);
    if (end == std::string::npos) end = relative.size();
    std::string_view part(relative.data() + pos, end - pos);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    pos = end + 1;
  }
  return true;
}

// Offset just behind the last separator: "packs/a.txt" gives 6. Index 0 is not looked at, so a
// path whose only separator is its first character gives 0.
int32_t nameOffsetOf(const std::string& path) {
  for (size_t i = path.size(); i > 1; --i)
    if (path[i - 1] == '/' || path[i - 1] == '\\') return static_cast<int32_t>(i);
  return 0;
}

}  // namespace

OFileSystem::OFileSystem(const std::string& root) : root_(root), currentDirectory_(root) {}

OFileSystem::~OFileSystem() { closeListing(); }

int OFileSystem::isValid() { return currentDirectory_.empty() ? 0 : valid; }
bool OFileSystem::isOpen() { return !currentDirectory_.empty() && valid != 0; }

std::optional<std::string> OFileSystem::fullPath(const std::string& relative) const {
  if (currentOutside_) return std::nullopt;
  if (relative.empty()) return currentDirectory_;
  std::string rel = withSlashes(relative.c_str());
  // The current directory counts towards the depth: with "packs/user" current, "../x" passes (2,
  // 1, 2) but "../../../x" does not.
  if (!staysInside(currentRelative_ + "/" + rel)) return std::nullopt;
  return currentDirectory_ + "/" + rel;
}

void OFileSystem::setDirectory(const char* path) {
  currentRelative_ = withSlashes(path);
  // A path that leaves the root is not refused here; the flag makes fullPath() answer nothing
  // until a later setDirectory() stays inside.
  currentOutside_ = !staysInside(currentRelative_);
  currentDirectory_ = root_;
  if (!currentRelative_.empty()) currentDirectory_ += "/" + currentRelative_;
}

void OFileSystem::changeDirectory(const GFSNodeRef& node) {
  if (OFSNodeBox* o = node.as<OFSNodeBox>()) setDirectory(o->path.c_str());
}

GFSNodeRef OFileSystem::makeNode(const char* path, FileAttributes& attributes) {
  if (!attributes.valid) return {};
  std::string p = path ? path : "";
  int32_t offset = nameOffsetOf(p);
  return GFSNodeRef(new OFSNodeBox(std::move(p), offset));
}

GFSNodeRef OFileSystem::find(const char* path) {
  // An open listing takes precedence in describedAttributes(), so it has to go before the entry
  // found here can be described.
  closeListing();
  std::optional<std::string> full = fullPath(path ? path : "");
  if (!full) return {};
  currentAttributes_ = std::make_unique<FileAttributes>(*full);
  return makeNode(path, *currentAttributes_);
}

// Unlike find(), this leaves the listing and the described attributes alone, so it can be called
// in the middle of a listing.
GFSNodeRef OFileSystem::lookup(const char* path) {
  std::optional<std::string> full = fullPath(path ? path : "");
  if (!full) return {};
  FileAttributes attributes(*full);
  return makeNode(path, attributes);
}

bool OFileSystem::selectNode(const GFSNodeRef& node) {
  OFSNodeBox* o = node.as<OFSNodeBox>();
  if (!o) return false;
  std::optional<std::string> full = fullPath(o->path);
  currentAttributes_ = std::make_unique<FileAttributes>(full ? *full : std::string());
  return currentAttributes_->valid;
}

void OFileSystem::closeListing() {
  search_.reset();
  currentAttributes_.reset();
}

void OFileSystem::beginListing(const char* pattern, int mode) {
  closeListing();
  listingDirectory_.clear();
  std::optional<std::string> full = fullPath(std::string());
  search_ = std::make_unique<DirectorySearch>(full ? *full : std::string(), pattern, mode);
}

void OFileSystem::beginListingIn(const GFSNodeRef& node, const char* pattern, int mode) {
  closeListing();
  OFSNodeBox* o = node.as<OFSNodeBox>();
  // With no usable node no search is opened, and nextEntry() answers an empty reference at once.
  if (!o) return;
  listingDirectory_ = o->path;
  std::optional<std::string> full = fullPath(o->path);
  search_ = std::make_unique<DirectorySearch>(full ? *full : std::string(), pattern, mode);
}

GFSNodeRef OFileSystem::nextEntry() {
  if (!search_) return {};
  std::string whole;
  if (!search_->next(&whole)) return {};
  // The name starts behind the directory, its slash and the search's prefix: for "packs" and a
  // prefix length of 0 that is 6. After beginListing() the directory is empty and the path starts
  // with the slash.
  int32_t offset = static_cast<int32_t>(listingDirectory_.size() + 1) + search_->prefixLength();
  return GFSNodeRef(new OFSNodeBox(listingDirectory_ + "/" + whole, offset));
}

std::string OFileSystem::getNodeName(const GFSNodeRef& node) {
  OFSNodeBox* o = node.as<OFSNodeBox>();
  if (!o) return std::string();
  // Clamped to the range from 0 to the path's length, because substr() throws for a start beyond
  // the end.
  size_t at = std::min(o->path.size(), static_cast<size_t>(std::max(o->nameOffset, 0)));
  return o->path.substr(at);
}

const FileAttributes* OFileSystem::describedAttributes() const {
  if (search_) return search_->current();
  return currentAttributes_ && currentAttributes_->valid ? currentAttributes_.get() : nullptr;
}

int OFileSystem::isDirectory() {
  const FileAttributes* a = describedAttributes();
  return a && (a->attributes & kFileAttributeDirectory) ? 1 : 0;
}

int OFileSystem::isFile() {
  const FileAttributes* a = describedAttributes();
  return a && !(a->attributes & kFileAttributeDirectory) ? 1 : 0;
}

uint32_t OFileSystem::getSize(const GFSNodeRef& node) {
  OFSNodeBox* o = node.as<OFSNodeBox>();
  if (!o) return 0;
  std::optional<std::string> full = fullPath(o->path);
  if (!full) return 0;
  FileAttributes a(*full);
  return a.valid ? a.sizeLow : 0;
}

uint32_t OFileSystem::getCurrentSize() {
  const FileAttributes* a = describedAttributes();
  return a ? a->sizeLow : 0;
}

BufferedFile* OFileSystem::openFile(const GFSNodeRef& node) {
  OFSNodeBox* o = node.as<OFSNodeBox>();
  if (!o) return nullptr;
  std::optional<std::string> full = fullPath(o->path);
  if (!full) return nullptr;
  // Ownership passes to the caller, who gives the file back through closeFile().
  return BufferedFile::open(*full, "r").release();
}

void OFileSystem::closeFile(BufferedFile* file) { delete file; }

GFSBuffer OFileSystem::readAll(const GFSNodeRef& node, uint32_t* sizeOut) {
  BufferedFile* file = openFile(node);
  if (!file) return {};
  // Stays -1 when the seek fails, so a failed seek and an empty file share the exit below, which
  // closes the file and leaves *sizeOut untouched.
  int32_t size = -1;
  if (file->seek(0, BufferedFile::kEnd) == 0) size = file->tell();
  if (size <= 0 || file->seek(0, BufferedFile::kBegin) != 0) {
    closeFile(file);
    return {};
  }
  return readOpenedFile(file, static_cast<uint64_t>(size), sizeOut);
}
