#pragma once
// Turns three block-level switches into compile-time constants, so that a device's per-sample
// loop is instantiated once per combination and carries no branches on them.
#include <type_traits>

namespace dsp::common {

template <class F>
inline void with_flags(bool a, bool b, bool c, F&& f) {
  auto third = [&](auto A, auto B) { c ? f(A, B, std::true_type{}) : f(A, B, std::false_type{}); };
  auto second = [&](auto A) { b ? third(A, std::true_type{}) : third(A, std::false_type{}); };
  a ? second(std::true_type{}) : second(std::false_type{});
}

}  // namespace dsp::common
