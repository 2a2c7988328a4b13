#pragma once
// The arguments this process was started with, as the bytes the system passed: no
// conversion of any locale has touched them.

#include <string>
#include <vector>

namespace os {

// Empty when they cannot be read.
std::vector<std::string> processArguments();

}  // namespace os
