/*
 * Chooses between archive and folder access, moves between them, and reads entries whole. The open
 * functions build one of the two file systems and pass it through enterStart, which uses enterNode
 * to go to the start path. enterNode may replace the object in the holder, so plain pointers to
 * the old file system must not be used after it. DirectoryWalkGuard keeps the identities of the
 * folders on the current chain, for recursive walks over either kind.
 */
#include "shell/support/gfile_system.h"

#include <sys/stat.h>

#include <algorithm>

#include "shell/support/buffered_file.h"
#include "shell/support/dlx_file_system.h"
#include "shell/support/file_helpers.h"
#include "shell/support/o_file_system.h"

GFSBuffer GFileSystem::readAll(const GFSNodeRef& node, uint32_t* sizeOut) {
  BufferedFile* file = openFile(node);
  if (!file) return {};
  return readOpenedFile(file, getSize(node), sizeOut);
}

// Takes over the opened file: every path closes it, so callers must not close it again. sizeOut is
// written on success and when the allocation fails; after a refused size or a short read it keeps
// its old value.
GFSBuffer GFileSystem::readOpenedFile(BufferedFile* file, uint64_t size, uint32_t* sizeOut) {
  // The size comes from the data: capped before allocating, so size + 1 cannot wrap.
  if (size == 0 || size > kMaxReadAllSize) {
    closeFile(file);
    return {};
  }
  GFSBuffer buffer(static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1)));
  if (!buffer) {
    closeFile(file);
    if (sizeOut) *sizeOut = static_cast<uint32_t>(size);
    return {};
  }
  size_t got = file->read(buffer.get(), 1, static_cast<size_t>(size));
  closeFile(file);
  if (got != size) return {};
  buffer.get()[size] = 0;
  if (sizeOut) *sizeOut = static_cast<uint32_t>(size);
  return buffer;
}

static GFileSystemPtr enterStart(GFileSystemPtr fs, const char* startPath) {
  if (startPath && fs->isOpen()) {
    GFSNodeRef node = fs->find(startPath);
    if (!enterNode(fs, node)) fs->invalidate();
  }
  return fs;
}

GFileSystemPtr openFileSystem(const std::string& path, const char* startPath) {
  GFileSystemPtr fs;
  // The marker is cut off before opening: "&packs/a" opens the archive "packs/a".
  if (!path.empty() && path[0] == '&') fs = std::make_unique<DLXFileSystem>(path.substr(1));
  else fs = std::make_unique<OFileSystem>(path);
  return enterStart(std::move(fs), startPath);
}

GFileSystemPtr openFileSystemByKind(const std::string& path, const char* startPath) {
  FileAttributes a(path);
  GFileSystemPtr fs;
  if (a.valid && !(a.attributes & kFileAttributeDirectory)) fs = std::make_unique<DLXFileSystem>(path);
  else fs = std::make_unique<OFileSystem>(path);
  return enterStart(std::move(fs), startPath);
}

GFileSystemPtr openAnyFileSystem(const std::string& path, const char* startPath) {
  if (!path.empty() && path[0] == '&') return openFileSystem(path, startPath);
  return openFileSystemByKind(path, startPath);
}

bool enterNode(GFileSystemPtr& holder, const GFSNodeRef& node) {
  if (!node || !holder) return false;
  if (holder->isArchive) {
    // isDirectory and isFile take no node and answer for the selected one, so selectNode has to
    // run first.
    if (!holder->selectNode(node) || !holder->isDirectory()) return false;
    holder->changeDirectory(node);
    return true;
  }
  if (!holder->selectNode(node) || !holder->isFile()) {
    holder->changeDirectory(node);
    return true;
  }
  OFileSystem* folder = dynamic_cast<OFileSystem*>(holder.get());
  OFSNodeBox* box = node.as<OFSNodeBox>();
  std::optional<std::string> full = folder && box ? folder->fullPath(box->path) : std::nullopt;
  if (!full) return false;
  auto archive = std::make_unique<DLXFileSystem>(*full);
  if (!archive->isOpen()) return false;
  // The folder is destroyed by this assignment, so the full path was taken from it beforehand. A
  // failed open returns earlier and leaves the holder on the folder.
  holder = std::move(archive);
  return true;
}

bool DirectoryWalkGuard::enter(GFileSystem& fs, const GFSNodeRef& directory) {
  uint64_t id = 0;
  if (DFSNodeBox* d = directory.as<DFSNodeBox>()) {
    if (d->offset <= 0 || d->size != 0) return false;
    // The block's offset identifies an archive folder, so two entries with different names that
    // point at the same block count as one folder.
    id = static_cast<uint64_t>(d->offset);
  } else if (OFSNodeBox* o = directory.as<OFSNodeBox>()) {
    OFileSystem* folder = dynamic_cast<OFileSystem*>(&fs);
    std::optional<std::string> full = folder ? folder->fullPath(o->path) : std::nullopt;
    struct stat st;
    if (!full || ::stat(full->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Device and inode identify the folder behind the path; as stat follows links, a link back to
    // an ancestor gets the ancestor's id and is refused.
    id = (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
  } else {
    return false;
  }
  if (static_cast<int>(chain_.size()) >= kMaxDepth) return false;
  // Compares with the ancestors alone: a folder reached again from a sibling branch is walked
  // again, which the depth limit keeps finite.
  if (std::find(chain_.begin(), chain_.end(), id) != chain_.end()) return false;
  chain_.push_back(id);
  return true;
}

// Call it once for each enter that answered true. After a refused enter it would remove the
// parent's id and let a loop through.
void DirectoryWalkGuard::leave() {
  if (!chain_.empty()) chain_.pop_back();
}
