#pragma once
// Where the product looks for its plug-in library: the folder the installer recorded
// for the machine, the folder the user chose before, the common VST folder, in this
// order; a folder counts only when it holds the library file.

#include <string>

namespace velmor {

// The folder the machine record names ("PlugPath64"); empty until the search ran.
std::string& installedPlugFolder();

// folder + "/" (unless it ends with one) + file name; empty when the folder is empty or
// the file is not there.
std::string candidatePath(const std::string& folder, const std::string& fileName);

}  // namespace velmor
