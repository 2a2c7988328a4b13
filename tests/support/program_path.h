#pragma once
// Paths the build hands to test programs. The build gives them relative to the program's
// own folder, so that no compile command names the folder of the clone and a clone
// elsewhere hits the compiler cache; here they become absolute again.

#include <string>

namespace testsupport {

// The running program's folder (from /proc/self/exe), read once.
const std::string& programFolder();

// `relative` joined to programFolder() and normalised; an absolute path stays as it is.
std::string programPath(const std::string& relative);

}  // namespace testsupport
