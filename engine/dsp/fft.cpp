/*
 * Runs each plan through a KissFFT object that exists only for lengths of 2 and up. The transforms
 * test that pointer first: without it, length 1 is worked out by hand and length 0 writes nothing.
 * Both template members are instantiated at the end, matching the header's extern declarations.
 */
#include "engine/dsp/fft.h"

#include <kissfft.hh>

#include <algorithm>
#include <vector>

namespace dsp::fft {

template <typename T>
Plan<T>::Plan(size_t size, Direction direction) : size_(size), direction_(direction) {
  if (size_ < 2) return;  // lengths 0 and 1 are the identity
  impl_ = std::make_unique<kissfft<T>>(size_, direction_ == Direction::Inverse);
  std::vector<Complex> in(size_), out(size_);
  impl_->transform(in.data(), out.data());
}

template <typename T>
Plan<T>::Plan(const Plan& other)
    : size_(other.size_),
      direction_(other.direction_),
      impl_(other.impl_ ? std::make_unique<kissfft<T>>(*other.impl_) : nullptr) {}

template <typename T>
Plan<T>& Plan<T>::operator=(const Plan& other) {
  // The copy is finished before the move replaces anything, so an allocation that throws leaves
  // this plan as it was.
  if (this != &other) *this = Plan(other);
  return *this;
}

template <typename T>
Plan<T>::Plan(Plan&&) noexcept = default;
template <typename T>
Plan<T>& Plan<T>::operator=(Plan&&) noexcept = default;
template <typename T>
Plan<T>::~Plan() = default;

template <typename T>
void Plan<T>::transform(const Complex* in, Complex* out) const {
  if (impl_) {
    impl_->transform(in, out);
  } else if (size_ == 1) {
    out[0] = in[0];
  }
}

template <typename T>
void Plan<T>::transform_real(const T* in, Complex* out) const {
  if (impl_) {
    impl_->transform_real(in, out);
  } else if (size_ == 1) {
    // Two reals make two real bins, sum and difference: 3 and 1 give {4, 2}.
    out[0] = {in[0] + in[1], in[0] - in[1]};
  }
}

template <typename T>
void Plan<T>::transform(std::span<Complex> data, std::span<Complex> scratch) const {
  if (size_ < 2) return;
  // The input moves to scratch because KissFFT reads and writes separate buffers.
  std::copy_n(data.begin(), size_, scratch.begin());
  impl_->transform(scratch.data(), data.data());
}

template class Plan<float>;
template class Plan<double>;

}  // namespace dsp::fft
