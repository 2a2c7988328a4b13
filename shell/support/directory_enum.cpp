/*
 * Takes a sorted snapshot of a folder's matching names in the constructor and then hands them out
 * one by one. Files added later do not appear, while the attributes are looked up only when an
 * entry is handed out. A folder that is empty, not UTF-8 or cannot be opened gives an empty
 * listing.
 */
#include "shell/support/directory_enum.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "shell/support/text_helpers.h"

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool foldedLess(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(fold(a[i]));
    unsigned char y = static_cast<unsigned char>(fold(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Names equal but for case fall back to byte order, "Ab" before "ab", so the order does not
  // depend on how the folder was read.
  return a < b;
}

bool matchFrom(const char* p, const char* n) {
  // Backtracking over the last '*' only: linear enough for file names.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*n) {
    if (*p == '*') {
      starP = ++p;
      starN = n;
    } else if (*p && (*p == '?' || fold(*p) == fold(*n))) {
      ++p;
      ++n;
    } else if (starP) {
      // Lets the star take one more byte and tries again: "*ab" on "aab" fails at the second 'a',
      // restarts there and matches.
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

}  // namespace

bool matchesFolderPattern(const char* pattern, const char* name) { return matchFrom(pattern, name); }

DirectorySearch::DirectorySearch(const std::string& folder, const char* pattern, int mode)
    : folder_(folder), mode_(mode) {
  std::string p = pattern ? pattern : "";
  prefixLength_ = static_cast<int>(p.size());
  // In mode 0 "Kick" becomes "Kick*" with prefix length 4, so "Kick 01" is handed out as " 01".
  if (mode == 0 && (p.empty() || p[0] != '*')) {
    p += '*';
  } else {
    prefixLength_ = 0;
  }
  if (folder.empty() || !isValidUtf8(folder)) return;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    // Names that are not UTF-8 cannot be opened through the support library: skip
    // them and go on rather than end the listing.
    std::string name = e->d_name;
    if (isValidUtf8(name) && matchFrom(p.c_str(), name.c_str())) names_.push_back(std::move(name));
  }
  ::closedir(d);
  std::sort(names_.begin(), names_.end(), foldedLess);
}

const char* DirectorySearch::next(std::string* wholeName) {
  if (index_ >= names_.size()) return nullptr;
  name_ = names_[index_++];
  std::string path = folder_;
  if (path.empty() || path.back() != '/') path += '/';
  current_.emplace(path + name_);
  if (wholeName) *wholeName = name_;
  if (mode_ != 0) return name_.c_str();
  // The clamp matters when the prefix holds a star: "a*b" counts 3 but matches the two-byte "ab".
  return name_.c_str() + std::min(name_.size(), static_cast<size_t>(prefixLength_));
}
