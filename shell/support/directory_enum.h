#pragma once
// Enumerates one folder by pattern. Names come sorted (ASCII case folded, then byte
// order), so that callers that keep the first of several equal names behave the same
// on every machine. Patterns match as Windows does: '*' and '?', letters in any case;
// with mode 0 a pattern that does not begin with '*' is a name prefix.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/support/file_helpers.h"

class DirectorySearch {
 public:
  DirectorySearch(const std::string& folder, const char* pattern, int mode);
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // The next entry: the whole name in a non-zero mode, else the name after the prefix.
  // `wholeName` receives the whole name. The text stays valid until the next call.
  const char* next(std::string* wholeName = nullptr);
  bool available() const { return index_ < names_.size(); }
  // Attributes of the entry `next` returned last (none before the first).
  const FileAttributes* current() const { return current_ ? &*current_ : nullptr; }
  int prefixLength() const { return prefixLength_; }

 private:
  std::string folder_;
  std::vector<std::string> names_;
  size_t index_ = 0;
  int prefixLength_ = 0;
  int mode_ = 0;
  std::string name_;
  std::optional<FileAttributes> current_;
};

// The Windows wildcard test: '*' any run, '?' one byte, ASCII letters in any case.
bool matchesFolderPattern(const char* pattern, const char* name);
