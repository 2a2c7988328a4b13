#pragma once
// The shell's read-only file-system interface: one set of operations over a packed
// archive (`DLXFileSystem`) or an ordinary folder (`OFileSystem`), so that readers do
// not care which they were given. Entries travel as reference-counted node boxes.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class BufferedFile;

class GFSRefCounted {
 public:
  GFSRefCounted() = default;
  GFSRefCounted(const GFSRefCounted&) = delete;
  GFSRefCounted& operator=(const GFSRefCounted&) = delete;
  virtual ~GFSRefCounted() = default;
  int32_t refCount = 0;
};

class GFSNodeBox : public GFSRefCounted {};

// Counted handle of a node box: the box is deleted when its last handle goes.
class GFSNodeRef {
 public:
  GFSNodeRef() = default;
  explicit GFSNodeRef(GFSNodeBox* box) : box_(box) { retain(); }
  GFSNodeRef(const GFSNodeRef& other) : box_(other.box_) { retain(); }
  GFSNodeRef(GFSNodeRef&& other) noexcept : box_(other.box_) { other.box_ = nullptr; }
  GFSNodeRef& operator=(GFSNodeRef other) noexcept {
    std::swap(box_, other.box_);
    return *this;
  }
  ~GFSNodeRef() { release(); }

  GFSNodeBox* get() const { return box_; }
  explicit operator bool() const { return box_ != nullptr; }
  template <class T>
  T* as() const { return dynamic_cast<T*>(box_); }

 private:
  void retain() {
    if (box_) ++box_->refCount;
  }
  void release() {
    if (box_ && --box_->refCount <= 0) delete box_;
    box_ = nullptr;
  }
  GFSNodeBox* box_ = nullptr;
};

// A whole entry read into memory from the C allocator, with a 0 byte after its data.
struct GFSFree {
  void operator()(char* p) const { std::free(p); }
};
using GFSBuffer = std::unique_ptr<char, GFSFree>;

class GFileSystem : public GFSRefCounted {
 public:
  // Entries read whole are refused above this size: sizes come from files on disk.
  static constexpr uint32_t kMaxReadAllSize = 64u << 20;

  int16_t isArchive = 0;
  int16_t valid = 1;
  void invalidate() { valid = 0; }

  virtual bool isNative() { return false; }
  virtual int isValid() { return valid; }
  virtual bool isOpen() { return valid != 0; }
  virtual void changeDirectory(const GFSNodeRef& node) = 0;
  virtual void setDirectory(const char* path) = 0;
  virtual GFSNodeRef find(const char* path) = 0;
  virtual GFSNodeRef lookup(const char* path) { return find(path); }
  virtual bool selectNode(const GFSNodeRef& node) = 0;
  virtual void beginListing(const char* pattern, int mode) = 0;
  virtual void beginListingIn(const GFSNodeRef& node, const char* pattern, int mode) = 0;
  virtual GFSNodeRef nextEntry() = 0;
  virtual std::string getNodeName(const GFSNodeRef& node) = 0;
  virtual int isDirectory() = 0;
  virtual int isFile() = 0;
  virtual uint32_t getSize(const GFSNodeRef& node) = 0;
  virtual uint32_t getCurrentSize() = 0;
  virtual BufferedFile* openFile(const GFSNodeRef& node) = 0;
  virtual void closeFile(BufferedFile* file) = 0;
  // The whole entry; none for directories, empty or unreadable entries and entries
  // larger than kMaxReadAllSize. A short read gives none.
  virtual GFSBuffer readAll(const GFSNodeRef& node, uint32_t* sizeOut = nullptr);

 protected:
  // Reads `size` bytes of an opened file, closes it and answers the buffer.
  GFSBuffer readOpenedFile(BufferedFile* file, uint64_t size, uint32_t* sizeOut);
};

using GFileSystemPtr = std::unique_ptr<GFileSystem>;

// A path beginning with '&' opens the archive named by the rest, any other a folder.
// A start path that cannot be entered leaves the file system not open.
GFileSystemPtr openFileSystem(const std::string& path, const char* startPath = nullptr);
// The kind from the disk: an existing non-folder is an archive, anything else a folder.
GFileSystemPtr openFileSystemByKind(const std::string& path, const char* startPath = nullptr);
GFileSystemPtr openAnyFileSystem(const std::string& path, const char* startPath = nullptr);
// Makes a directory node current; in a folder, a file node opens the archive it holds
// and the holder takes it in place of the folder.
bool enterNode(GFileSystemPtr& holder, const GFSNodeRef& node);

// Guards a depth-first walk over a file system whose tree comes from data: refuses a
// folder that is already on the walked chain (a loop) and chains deeper than
// kMaxDepth. Walkers call `enter` before listing a folder and `leave` after it.
class DirectoryWalkGuard {
 public:
  static constexpr int kMaxDepth = 32;
  // False (and nothing entered) when the folder cannot be identified, is an ancestor
  // of itself or the chain would be too deep.
  bool enter(GFileSystem& fs, const GFSNodeRef& directory);
  void leave();
  int depth() const { return static_cast<int>(chain_.size()); }

 private:
  std::vector<uint64_t> chain_;
};
