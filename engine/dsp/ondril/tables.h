#pragma once
// The wavetable registry: band-limited, immutable wavetables shared by reference counting, the
// spectrum of any factory frame, and the 163 slot names.
//
// A table is a list of harmonic spectra (one per frame, bin k = harmonic k as a complex peak
// amplitude, x(θ) = Σ |X_k| cos(kθ + arg X_k)) rendered into 21 mip levels of one 2048-sample
// cycle per frame. Slots 0..51 are generated tables, 52..159 recipe tables, 160..162 the
// patch's user tables (built per synth, never registered). The registry keeps one weak
// reference per factory slot under one mutex, so a table lives exactly while someone holds it.
#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace dsp::ondril::recipes {
struct UserTable;
}

namespace dsp::ondril::tables {

using Bin = std::complex<float>;
using Spectrum = std::vector<Bin>;

inline constexpr uint32_t kLevels = 21;
inline constexpr uint32_t kCycle = 2048;       // samples per cycle
inline constexpr uint32_t kStride = 2049;      // one guard sample repeats sample 0
inline constexpr uint32_t kBins = 1024;        // bins 1..1023 are harmonics; bin 0 stays 0
inline constexpr uint32_t kMaxFrames = 256;
inline constexpr uint32_t kFactorySlots = 160;
inline constexpr uint32_t kSlots = 163;

// Mip levels are level-major: level L, frame f, sample s at (L × frames + f) × 2049 + s.
struct Table {
  std::vector<float> samples;
  uint32_t frames = 1;
  const float* cycle(uint32_t level, uint32_t frame) const {
    return samples.data() + (size_t(level) * frames + frame) * kStride;
  }
};

// The highest harmonic of mip level L: max(floor(1023 / 2^(L/2)), 1), in single precision.
uint32_t band_limit(uint32_t level);

// The live table of a factory slot (above 159 reads as 159), built and registered when none is
// alive. Holds the registry lock for the whole call, a build included: main thread.
std::shared_ptr<const Table> get(uint32_t slot);
// How often `get` has been called in this process (tests check that the audio path never does).
uint64_t get_calls() noexcept;
// The slot's table only when it is alive and the registry lock is free at once: never builds,
// never waits, so the audio thread may ask.
std::shared_ptr<const Table> try_get(uint32_t slot) noexcept;

// Renders normalised spectra (at most 256 are used; none gives one silent frame) into a table.
Table build(std::span<const Spectrum> spectra);

// One frame of a factory slot at position x (0..1): its generator's or recipe's spectrum,
// before and after `normalise`.
Spectrum generate(uint32_t slot, float x);
Spectrum spectrum(uint32_t slot, float x);
// The n frames of a factory slot, frame k at position k / (n - 1) (one frame at 0).
std::vector<Spectrum> factory_spectra(uint32_t slot, uint32_t n);
// The frame count of a factory slot's table.
uint32_t factory_frames(uint32_t slot);

// 1024 bins with bin 0 cleared, scaled so that the cycle's RMS is 0.25 while its peak stays
// within 1..3.5; a silent frame (peak below 1e-9) becomes a sine of amplitude 1 instead.
Spectrum normalise(Spectrum s);

// 2048 samples of one cycle from harmonics 1..n (n is cut to the bins the spectrum has).
std::vector<float> to_time(std::span<const Bin> s, uint32_t n);

// Samples as transform input: out[i] = (samples[i], 0), zero past the end of the samples.
void to_complex(std::span<const float> samples, std::span<Bin> out);
// A transform's result as samples: out[i] = real part of in[i], for the shorter of the two.
void real_parts(std::span<const Bin> in, std::span<float> out);
// The spectrum of one drawn cycle of 16384 points (shorter cycles read as zero past
// their end): bins 1 .. min(count, bins, 1024) - 1 take the cycle's harmonics times 2^-13; bin 0
// is left as it is.
void cycle_spectrum(std::span<const float> cycle, std::span<Bin> bins, uint32_t count);

// The 163 slot names in slot order: generated tables, recipe tables, "User 1".."User 3".
std::span<const std::string_view> names();

// A user table's frames, each normalised, built for one synth; not registered, not cached.
std::shared_ptr<const Table> get_user(const recipes::UserTable& user);

// A thumbnail: 256 points of one cycle per frame (every eighth sample of harmonics 1..100).
inline constexpr uint32_t kDisplayPoints = 256;
inline constexpr uint32_t kDisplayHarmonics = 100;
inline constexpr uint32_t kDisplayMaxFrames = 48;  // factory thumbnails only
struct Display {
  std::vector<float> points;  // frames × 256
  uint32_t frames = 0;
  // The points of frame `index`; an index past the last frame reads the last frame.
  std::span<const float> frame(uint32_t index) const;
};

Display display_of(std::span<const Spectrum> spectra);
// The thumbnail of a factory slot (above 159 reads as 159), at most 48 frames, built once per
// process and kept under its own lock (held during a build): main thread.
std::shared_ptr<const Display> display(uint32_t slot);
// The thumbnail of every frame of a user table, built on each call.
Display display_user(const recipes::UserTable& user);

}  // namespace dsp::ondril::tables
