#pragma once
// Writes packed "hrfs" archives from a description of their tree, for tests and
// benchmarks: the 16-byte head, the user header, then the directory blocks (root
// first, depth first) and the file data, or the data before the blocks. Entries keep
// the order given. Raw fields let a test write broken archives on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ArchiveNode {
  std::string name;
  bool directory = false;
  std::string data;                   // a file's bytes
  std::vector<ArchiveNode> children;  // a directory's entries, in stored order
  // A directory entry that points at the block of the directory `linkUp` levels above
  // the one holding it (0: its own block), instead of a block of its own.
  std::optional<int> linkUp;
  std::optional<int32_t> rawOffset;  // stored in place of the computed offset
  std::optional<uint32_t> rawSize;   // stored in place of the computed size

  static ArchiveNode file(std::string name, std::string data);
  static ArchiveNode dir(std::string name, std::vector<ArchiveNode> children);
  static ArchiveNode loop(std::string name, int levelsUp);
};

struct ArchiveSpec {
  uint16_t version = 1;
  std::string userHeader;
  std::optional<uint16_t> statedHeaderLength;  // written in place of userHeader.size()
  std::vector<ArchiveNode> root;
  bool dataFirst = false;  // file data before the directory blocks
};

std::string buildArchive(const ArchiveSpec& spec);
void writeArchive(const std::string& path, const ArchiveSpec& spec);

}  // namespace testsupport
