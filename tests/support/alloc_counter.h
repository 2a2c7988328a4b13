#pragma once
// Counts heap allocations made by the calling thread while a scope is armed, so a test
// can prove that a processing call allocates nothing.
//
//   AllocationScope scope;
//   chain.process(...);
//   EXPECT_EQ(scope.count(), 0);

#include <cstddef>

namespace testsupport {

void armAllocationCounter(bool on);
size_t allocationCount();
void resetAllocationCount();

class AllocationScope {
 public:
  AllocationScope() {
    resetAllocationCount();
    armAllocationCounter(true);
  }
  ~AllocationScope() { armAllocationCounter(false); }
  size_t count() const { return allocationCount(); }
};

}  // namespace testsupport
