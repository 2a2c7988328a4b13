#pragma once
// The writable common folder of a test: $XDG_DATA_HOME points at a temporary folder
// that holds "Harbeck/Velmor", the folder the error report and trace log default to.

#include <sys/stat.h>

#include <string>

#include "tests/support/temp_folder.h"

class ComFolder {
 public:
  ComFolder() : env_("XDG_DATA_HOME", data_.path().c_str()) {
    ::mkdir((data_ / "Harbeck").c_str(), 0755);
    ::mkdir(path_.c_str(), 0755);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  testsupport::TempFolder data_;
  testsupport::ScopedEnv env_;
  std::string path_ = data_.path() + "/Harbeck/Velmor";
};
