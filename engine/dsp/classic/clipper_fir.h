#pragma once
// The clipper's band-limiting filters: one 129-tap Kaiser-windowed sinc low-pass for the
// four-times rate, cut off at the Nyquist frequency of the base rate. The interpolator runs it as
// four 33-tap polyphase sub-filters; the decimator runs it whole.
#include <array>

namespace dsp::classic {

inline constexpr int kClipTaps = 129;
inline constexpr int kClipPhaseTaps = 33;

// I0 by its power series, 1 + sum over k = 1..39 of prod over j = 1..k of (z / 2j)^2. Always the
// same 39 terms, so that the window's numerator and denominator are truncated alike.
double kaiser_i0(double z);

// The prototype before normalising: sinc at a quarter of the four-times rate, times a Kaiser
// window with beta 7.9. Its taps sum to 0.99997569.
std::array<double, kClipTaps> clipper_prototype_raw();

// The prototype divided by its sum (unity gain at DC), as 32-bit floats.
std::array<float, kClipTaps> clipper_prototype();

}  // namespace dsp::classic
