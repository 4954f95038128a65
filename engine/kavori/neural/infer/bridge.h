#pragma once
// The sample-rate bridge around a network that only sounds right at its own rate: host samples
// are converted to the network rate (the down stage), each network-rate sample goes through the
// network step, and the results are converted back (the up stage), one host sample out for each
// host sample in, with a fixed latency. Both stages interpolate with a Kaiser-windowed sinc
// table; times are ratio x count - offset in 64-bit floats, so no error builds up.
//
//   Bridge b(44100.0f, 48000.0f);                 // off the audio thread: allocates
//   float y = b.step(x, [&](float v) { return net.tick(v); });
//   b.latency;                                    // 34 host samples
//
// step, clear and copy_state allocate nothing.
#include <cmath>
#include <cstdint>
#include <vector>

namespace kavori::neural::infer {

// 257 rows of 2h taps; row i interpolates at the fractional position i / 256 (row 256 is only the
// upper neighbour of row 255). Every row sums to 1.
struct Kernel {
  uint32_t half = 16;
  std::vector<float> table;  // row-major, 257 x 2h

  // For `ratio` input samples per output sample: cutoff at the lower of the two Nyquist
  // frequencies (a NaN ratio counts as 1).
  explicit Kernel(double ratio);
  const float* row(uint32_t i) const { return table.data() + size_t(i) * 2 * half; }
};

// One direction of conversion.
struct Stage {
  Kernel kernel;
  std::vector<float> ring;  // input samples at written & mask; a power of two >= 4h + 8
  uint64_t mask = 0;
  uint64_t written = 0;
  double ratio = 1.0;   // input samples per output sample
  double offset = 0.0;  // how far the output time lags ratio x produced
  uint64_t produced = 0;

  Stage(double a, double b, double offset);

  void push(float x) noexcept {
    ring[written & mask] = x;
    ++written;
  }
  double next_time() const noexcept { return ratio * double(produced) - offset; }
  // Whether the newest input the next output needs has arrived.
  bool due() const noexcept {
    const double t = next_time();
    return int64_t(std::floor(t)) + int64_t(kernel.half) < int64_t(written);
  }
  // The next output; call only when due.
  float pull() noexcept {
    const float y = at(next_time());
    ++produced;
    return y;
  }
  float at(double t) const noexcept;
  void clear() noexcept;
};

struct Bridge {
  Stage down;  // host rate to network rate
  Stage up;    // network rate to host rate
  uint32_t latency = 0;

  // Rates must be finite, 8000 .. 384000 Hz (checked in debug builds).
  Bridge(float host_rate, float net_rate);

  // One host sample through the network step `net` (float -> float), called zero or more
  // times; the host output is 0 until the up stage's window reaches the first network sample.
  template <class Net>
  float step(float x, Net&& net) noexcept {
    down.push(x);
    while (down.due()) up.push(net(down.pull()));
    return up.due() ? up.pull() : 0.0f;
  }

  void clear() noexcept;
  // Takes the rings and counts of each stage of `other` whose ring length equals this one's.
  void copy_state(const Bridge& other) noexcept;
};

}  // namespace kavori::neural::infer
