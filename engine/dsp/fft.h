#pragma once
// Complex FFT plans of any length, single and double precision, over KissFFT's C++ template.
//
// A plan is made once for a length and a direction (it allocates) and then transforms without
// allocating. Transforms are unnormalised: forward then inverse gives the input times the length.
#include <complex>
#include <cstddef>
#include <memory>
#include <span>

template <typename T>
class kissfft;

namespace dsp::fft {

enum class Direction { Forward, Inverse };

template <typename T>
class Plan {
 public:
  using Complex = std::complex<T>;

  Plan(size_t size, Direction direction);
  static Plan forward(size_t size) { return Plan(size, Direction::Forward); }
  static Plan inverse(size_t size) { return Plan(size, Direction::Inverse); }

  Plan(const Plan& other);
  Plan& operator=(const Plan& other);
  Plan(Plan&&) noexcept;
  Plan& operator=(Plan&&) noexcept;
  ~Plan();

  size_t size() const { return size_; }
  Direction direction() const { return direction_; }

  // In place: `data` and `scratch` each hold at least size() values; scratch is overwritten.
  void transform(std::span<Complex> data, std::span<Complex> scratch) const;
  // From `in` to `out` (size() values each; the two must not overlap).
  void transform(const Complex* in, Complex* out) const;
  // The forward spectrum of 2 size() real values `in` (a forward plan): bins 0 .. size() - 1
  // into `out` (size() values, not overlapping `in`), with bin 0's imaginary part holding the
  // real bin size() (the Nyquist bin). Half the work of the complex transform of the same
  // values, whose bins it gives up to rounding.
  void transform_real(const T* in, Complex* out) const;

 private:
  size_t size_ = 0;
  Direction direction_ = Direction::Forward;
  // KissFFT sizes a small work buffer for radices above 5 on first use; the constructor runs
  // one transform so that this happens here and never on the audio thread. The buffer is
  // shared by the calls of one plan, so a plan whose length has a prime factor above 5 must not
  // transform on two threads at once.
  std::unique_ptr<kissfft<T>> impl_;
};

extern template class Plan<float>;
extern template class Plan<double>;

}  // namespace dsp::fft
