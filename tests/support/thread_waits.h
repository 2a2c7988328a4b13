#pragma once
// Whether code waited, told apart from how long it took: every sleep and every blocking
// wait of a thread is one voluntary context switch, while a loaded machine only stretches
// the time and adds involuntary ones. A test that checks "no wait" counts them.

#include <sys/resource.h>

namespace testsupport {

// The calling thread's voluntary context switches so far.
inline long voluntarySwitches() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

}  // namespace testsupport
