#pragma once
// Counts heap allocations made on the current thread while a scope is open, through a replaced
// global operator new. Devices assert that process and set_params allocate nothing.
#include <cstdint>

namespace testing_support {

class AllocCounter {
 public:
  AllocCounter();
  ~AllocCounter();
  AllocCounter(const AllocCounter&) = delete;
  AllocCounter& operator=(const AllocCounter&) = delete;
  uint64_t allocations() const;
  uint64_t frees() const;

 private:
  uint64_t start_allocs_;
  uint64_t start_frees_;
};

}  // namespace testing_support
