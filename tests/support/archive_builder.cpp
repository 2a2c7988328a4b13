/*
 * Turns a tree of nodes into the bytes of an archive, in memory or as a file, with optional
 * overrides for the stated offsets and sizes. buildArchive measures the tree to size a zero-filled
 * buffer and writes the header; writeBlock then fills in the entries while two cursors in Layout
 * hand out room for directory blocks and file data. measure and writeBlock must agree on what
 * takes room, or the two regions would overlap or run past the end.
 */
#include "tests/support/archive_builder.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace {

void put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

size_t blockSize(const std::vector<ArchiveNode>& entries) {
  // Four bytes of entry count, then for each entry its offset and size (8 bytes), its name and a
  // closing zero: a single entry "a.txt" takes 4 + 8 + 5 + 1 = 18.
  size_t n = 4;
  for (const ArchiveNode& e : entries) n += 8 + e.name.size() + 1;
  return n;
}

struct Layout {
  std::string out;
  size_t nextBlock = 0;
  size_t nextData = 0;
};

// Lays out one block at `at`; `ancestors` are the blocks above it, innermost last.
void writeBlock(Layout& l, const std::vector<ArchiveNode>& entries, size_t at, std::vector<size_t>& ancestors) {
  put32(l.out, at, static_cast<uint32_t>(entries.size()));
  size_t pos = at + 4;
  ancestors.push_back(at);
  for (const ArchiveNode& e : entries) {
    uint32_t offset = 0;
    uint32_t size = 0;
    if (e.linkUp) {
      // A linkUp of 0 is this block itself and 1 its parent; the value must stay below the number
      // of ancestors, or the index wraps.
      offset = static_cast<uint32_t>(ancestors[ancestors.size() - 1 - static_cast<size_t>(*e.linkUp)]);
    } else if (e.directory) {
      size_t child = l.nextBlock;
      // The child's whole block is reserved before the recursion, so its own subdirectories land
      // behind it and not on top of it.
      l.nextBlock += blockSize(e.children);
      offset = static_cast<uint32_t>(child);
      writeBlock(l, e.children, child, ancestors);
    } else {
      offset = static_cast<uint32_t>(l.nextData);
      size = static_cast<uint32_t>(e.data.size());
      l.out.replace(l.nextData, e.data.size(), e.data);
      l.nextData += e.data.size();
    }
    // The overrides change just the stated fields; the data stays where the layout put it.
    put32(l.out, pos, e.rawOffset ? static_cast<uint32_t>(*e.rawOffset) : offset);
    put32(l.out, pos + 4, e.rawSize ? *e.rawSize : size);
    l.out.replace(pos + 8, e.name.size(), e.name);
    l.out[pos + 8 + e.name.size()] = 0;
    pos += 8 + e.name.size() + 1;
  }
  ancestors.pop_back();
}

void measure(const std::vector<ArchiveNode>& entries, size_t& blocks, size_t& data) {
  blocks += blockSize(entries);
  for (const ArchiveNode& e : entries) {
    if (e.linkUp) continue;
    if (e.directory) measure(e.children, blocks, data);
    else data += e.data.size();
  }
}

}  // namespace

ArchiveNode ArchiveNode::file(std::string name, std::string data) {
  ArchiveNode n;
  n.name = std::move(name);
  n.data = std::move(data);
  return n;
}

ArchiveNode ArchiveNode::dir(std::string name, std::vector<ArchiveNode> children) {
  ArchiveNode n;
  n.name = std::move(name);
  n.directory = true;
  n.children = std::move(children);
  return n;
}

ArchiveNode ArchiveNode::loop(std::string name, int levelsUp) {
  ArchiveNode n;
  n.name = std::move(name);
  n.directory = true;
  n.linkUp = levelsUp;
  return n;
}

std::string buildArchive(const ArchiveSpec& spec) {
  size_t blocks = 0;
  size_t data = 0;
  measure(spec.root, blocks, data);
  size_t head = 16 + spec.userHeader.size();
  Layout l;
  l.out.assign(head + blocks + data, '\0');
  l.out.replace(0, 4, "hrfs");
  l.out[4] = static_cast<char>(spec.version & 0xFF);
  l.out[5] = static_cast<char>(spec.version >> 8);
  // The stated length may differ from the real one; the layout goes by the real size.
  uint16_t stated = spec.statedHeaderLength ? *spec.statedHeaderLength : static_cast<uint16_t>(spec.userHeader.size());
  l.out[6] = static_cast<char>(stated & 0xFF);
  l.out[7] = static_cast<char>(stated >> 8);
  l.out.replace(16, spec.userHeader.size(), spec.userHeader);
  // The root block always sits right after the user header, where readers look for it.
  size_t root = head;
  size_t rest = head + blockSize(spec.root);
  // With a 16-byte head, an 18-byte root block, 30 bytes of other blocks and 10 of data, the data
  // starts at 34 and the other blocks at 44; without dataFirst the blocks start at 34 and the data
  // at 64.
  if (spec.dataFirst) {
    l.nextData = rest;
    l.nextBlock = rest + data;
  } else {
    l.nextBlock = rest;
    l.nextData = head + blocks;
  }
  std::vector<size_t> ancestors;
  writeBlock(l, spec.root, root, ancestors);
  return l.out;
}

void writeArchive(const std::string& path, const ArchiveSpec& spec) {
  std::string bytes = buildArchive(spec);
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers it too.
  if (!f) throw std::runtime_error("cannot write archive " + path);
}

}  // namespace testsupport
