#pragma once
// A broken invariant of the program (an index outside its table, a slice shorter than its reader
// needs): no input can cause it, so it is no result to handle but a stop, with the reason on
// standard error.
#include <cstdio>
#include <cstdlib>

namespace dsp::common {

[[noreturn]] inline void broken_invariant(const char* what) noexcept {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

}  // namespace dsp::common
