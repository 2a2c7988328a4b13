#pragma once
// The packed archive ("hrfs") in which preset packs ship, read in place through the
// file-system interface. Layout (little-endian): "hrfs", u16 version, u16 user-header
// length H, 8 reserved bytes, H user-header bytes, then the root directory block: a
// u32 count and per entry an i32 offset, a u32 size and a name of 1..254 bytes ending
// in 0. Size 0 with offset > 0 is a directory whose block lies at the offset.
//
// Archives come from disk and are treated as hostile: entry data reaching past the
// end of the file are refused before anything is read or allocated.

#include <cstdint>
#include <optional>
#include <string>

#include "shell/support/buffered_file.h"
#include "shell/support/gfile_system.h"

class DFSNodeBox : public GFSNodeBox {
 public:
  DFSNodeBox(std::string n, int32_t nameOff, int32_t off, uint32_t sz)
      : name(std::move(n)), nameOffset(nameOff), offset(off), size(sz) {}
  std::string name;
  int32_t nameOffset;
  int32_t offset;
  uint32_t size;
};

class DLXFileSystem : public GFileSystem {
 public:
  static constexpr int kNameBufferSize = 255;
  static constexpr int kHeadSize = 16;

  explicit DLXFileSystem(const std::string& path);
  ~DLXFileSystem() override;

  int isValid() override;
  bool isOpen() override;
  void changeDirectory(const GFSNodeRef& node) override;
  void setDirectory(const char* path) override;
  GFSNodeRef find(const char* path) override;
  bool selectNode(const GFSNodeRef& node) override;
  void beginListing(const char* pattern, int mode) override;
  void beginListingIn(const GFSNodeRef& node, const char* pattern, int mode) override;
  GFSNodeRef nextEntry() override;
  std::string getNodeName(const GFSNodeRef& node) override;
  int isDirectory() override;
  int isFile() override;
  uint32_t getSize(const GFSNodeRef& node) override;
  uint32_t getCurrentSize() override;
  BufferedFile* openFile(const GFSNodeRef& node) override;
  void closeFile(BufferedFile* file) override;

  int32_t version = 0;
  int32_t userHeaderLength = 0;
  std::unique_ptr<unsigned char[]> userHeader;
  int64_t archiveLength() const { return length_; }

  // Reads an entry name: stores bytes until a 0 byte or `maximum` bytes have been stored
  // (the end of the file reads as the byte 0xFF); valid when 1 <= length < maximum.
  // The length goes to `length` whether or not the name is valid.
  static bool readArchiveName(BufferedFile& file, char* buffer, int maximum, int* length = nullptr);

 private:
  bool readLittleEndian(int count, uint32_t& out);
  void readDirectoryCount();
  bool readEntry(std::string& name);
  GFSNodeRef findInDirectory(const char* path);
  void setPattern(const char* pattern, int mode);
  void startListing(int32_t block, const char* pattern, int mode);

  BufferedFilePtr file_;
  int64_t length_ = 0;
  int32_t rootOffset_ = kHeadSize;
  int32_t currentDirectory_ = kHeadSize;
  int64_t entriesLeft_ = 0;
  int32_t nodeOffset_ = 0;
  uint32_t nodeSize_ = 0;
  const char* pattern_ = nullptr;
  int mode_ = 0;
  int prefixLength_ = 0;
  int32_t listingPosition_ = 0;
  bool listingPositionValid_ = false;
};

// Matches '*' (any run) and '?' (one byte) case-sensitively against the whole name.
// Answers where the final '*' begins to match when the pattern ends with '*', else the
// end of the name; none when the name does not match.
std::optional<size_t> wildcardMatch(const char* pattern, const char* name);

// Writes a new user header over the old one in place. Only a header of the archive's
// own length is written: any other length would overwrite the directory.
bool rewriteUserHeader(const std::string& archivePath, const void* bytes, int length);
