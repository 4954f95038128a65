#pragma once
// The compact in-memory sample of the sample-playing devices: 16-bit samples with one 32-bit float
// scale per block of 256 frames per stored channel, so that memory is about half that of 32-bit
// floats while each block keeps 16-bit resolution relative to its own peak (quiet tails keep
// their detail). Built once by `encode`, then immutable and shared by reference count between
// voices, instances and threads; `read` interpolates at fractional positions with a 4-point
// Catmull-Rom, allocation-free, touching at most four samples and their scales.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dsp::tamblo::pcm {

struct Pcm {
  static constexpr size_t kBlock = 256;  // frames per scale block

  std::vector<int16_t> samples;  // channel c, frame i at c x frames + i; within -32767..32767
  std::vector<float> scales;     // channel c, block b at c x blocks + b; peak / 32767
  size_t frames = 0;             // per channel
  size_t channels = 0;           // stored: 0 (empty input), 1 or 2
  size_t blocks = 1;             // per channel: max(1, ceil(frames / 256))
  float rate = 0.0f;             // Hz, as given to `encode`
  bool source_stereo = false;    // the input had two or more channels (also when one was kept)

  // Decoded channels, one vector each, at `rate`. The frame count is the first channel's; with two
  // or more inputs the first two are stored, or only the first when they never differ by more
  // than 1e-7 (a dual-mono file is stored once); later channels are dropped. A kept second
  // channel shorter than the first counts as 0 past its end. Values that are not finite are left
  // out of the block peaks and stored as 0. Never fails.
  static std::shared_ptr<const Pcm> encode(std::span<const std::vector<float>> input, float rate);

  // The value at a fractional frame position of `channel` (clamped to the stored channels):
  // frames outside the sample count as 0, so the start and the end fade into silence. An empty
  // sample, or a position that is not a number, reads 0.
  float read(size_t channel, double position) const noexcept;

  // Both outputs at one position: `read` (0, position) and `read` (1, position) by the same
  // arithmetic (so the same floats), with the position split once. The stored channels decide,
  // as in `read`: a mono sample gives its one channel to both. Inline for the voices' loops;
  // frames near the ends take the general path.
  void read_pair(double position, float& left, float& right) const noexcept {
    if (channels == 0 || frames < 4 || !(position >= 1.0 && position < double(int64_t(frames)) - 2.0)) {
      left = read(0, position);
      right = read(1, position);
      return;
    }
    // In range here: 1 <= position < frames - 2, so floor is the truncation and c - 1 .. c + 2
    // are frames of the sample.
    const size_t c = size_t(position);
    const float t = float(position - double(c));
    const size_t i = c - 1;
    left = interpolate(0, i, t);
    right = channels == 2 ? interpolate(1, i, t) : left;
  }

  // `read_pair` at each of `n` positions: left[k] and right[k] the same floats as
  // read_pair (positions[k], ...). The interpolation runs over many positions side by side in
  // vector lanes, so a voice that knows its next positions reads them in one call.
  void read_run(const double* positions, size_t n, float* left, float* right) const noexcept;

  // Frame i of a stored channel as the 32-bit float it stands for.
  float value(size_t channel, size_t i) const noexcept {
    return scales[channel * blocks + i / kBlock] * float(samples[channel * frames + i]);
  }

  // The Catmull-Rom value between frames i + 1 and i + 2 of a stored channel at fraction t, from
  // frames i .. i + 3 (all inside the sample).
  float interpolate(size_t channel, size_t i, float t) const noexcept {
    const int16_t* s = samples.data() + channel * frames + i;
    const float* sc = scales.data() + channel * blocks;
    const float x0 = sc[i / kBlock] * float(s[0]), x1 = sc[(i + 1) / kBlock] * float(s[1]),
                x2 = sc[(i + 2) / kBlock] * float(s[2]), x3 = sc[(i + 3) / kBlock] * float(s[3]);
    return x1 + t * (0.5f * (x2 - x0) +
                     t * ((x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3) + t * (1.5f * (x1 - x2) + 0.5f * (x3 - x0))));
  }

  // Bytes the sample data holds: 2 per stored sample plus 4 per block per stored channel.
  size_t bytes() const noexcept { return samples.capacity() * sizeof(int16_t) + scales.capacity() * sizeof(float); }
};

}  // namespace dsp::tamblo::pcm
