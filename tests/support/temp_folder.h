#pragma once
// A fresh folder on the real file system for one test, removed with everything in it
// when the test ends, and environment variables set for the test's lifetime.

#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or, with a null value, unsets) a variable; the old value returns on destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadOld_;
};

std::string readFileText(const std::string& path);
void writeFileText(const std::string& path, const std::string& text);
// Names in the folder, sorted, without "." and "..".
std::vector<std::string> listFolder(const std::string& path);

}  // namespace testsupport
