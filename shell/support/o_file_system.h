#pragma once
// An ordinary folder through the file-system interface. Paths are joined with '/';
// '\' in a relative path counts as a separator too. Every path handed in is taken
// relative to the root, and one that would climb out of it ("..") finds nothing, so
// names that come from data never reach files outside the root.

#include <memory>
#include <optional>
#include <string>

#include "shell/support/directory_enum.h"
#include "shell/support/file_helpers.h"
#include "shell/support/gfile_system.h"

class OFSNodeBox : public GFSNodeBox {
 public:
  OFSNodeBox(std::string p, int32_t nameOff) : path(std::move(p)), nameOffset(nameOff) {}
  std::string path;
  int32_t nameOffset;
};

class OFileSystem : public GFileSystem {
 public:
  explicit OFileSystem(const std::string& root);
  ~OFileSystem() override;

  bool isNative() override { return true; }
  int isValid() override;
  bool isOpen() override;
  void changeDirectory(const GFSNodeRef& node) override;
  void setDirectory(const char* path) override;
  GFSNodeRef find(const char* path) override;
  GFSNodeRef lookup(const char* path) override;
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
  GFSBuffer readAll(const GFSNodeRef& node, uint32_t* sizeOut = nullptr) override;

  const std::string& currentDirectory() const { return currentDirectory_; }
  // The disk path of a path relative to the current directory; none when it would
  // leave the root.
  std::optional<std::string> fullPath(const std::string& relative) const;

 private:
  GFSNodeRef makeNode(const char* path, FileAttributes& attributes);
  void closeListing();
  const FileAttributes* describedAttributes() const;

  std::string root_;
  std::string currentDirectory_;
  std::string currentRelative_;  // current directory below the root
  bool currentOutside_ = false;  // setDirectory was given a path that leaves the root
  std::string listingDirectory_;
  std::unique_ptr<DirectorySearch> search_;
  std::unique_ptr<FileAttributes> currentAttributes_;
};
