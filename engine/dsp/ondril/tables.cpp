// The wavetable registry and the rendering of spectra into band-limited mip levels.
//
// The transforms are unscaled in both directions. A 2048-point inverse transform renders a
// cycle from a spectrum; a 16384-point forward transform turns a drawn cycle into harmonics.
// Both lengths are powers of two, so one read-only plan of each serves every thread.
#include "engine/dsp/ondril/tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <mutex>

#include "engine/dsp/fft.h"
#include "engine/dsp/ondril/generated.h"
#include "engine/dsp/ondril/recipes.h"

namespace dsp::ondril::tables {

namespace {

using Plan = fft::Plan<float>;

// Built on the first call. Initialisation of a function's static is thread-safe, so callers on
// several threads share one finished plan.
const Plan& inverse_2048() {
  static const Plan plan = Plan::inverse(kCycle);
  return plan;
}
const Plan& forward_16384() {
  static const Plan plan = Plan::forward(kDrawnSamples);
  return plan;
}

// The cycle of harmonics 1..n of `s` into `out` (2048 samples): the spectrum and its mirror
// image, each half the amplitude, so that the real parts carry Σ |X_k| cos(kθ + arg X_k).
void render_cycle(std::span<const Bin> s, uint32_t n, std::vector<Bin>& buf, std::vector<Bin>& scratch, float* out) {
  std::fill(buf.begin(), buf.end(), Bin{});
  // The empty case is tested first because size() - 1 would wrap around.
  n = std::min<uint32_t>(n, uint32_t(s.empty() ? 0 : s.size() - 1));
  // Stops below the middle bin: at k = 1024, k and kCycle - k would be the same bin and the second
  // write would replace the first.
  n = std::min<uint32_t>(n, kCycle / 2 - 1);
  for (uint32_t k = 1; k <= n; ++k) {
    buf[k] = s[k] * 0.5f;
    buf[kCycle - k] = std::conj(s[k]) * 0.5f;
  }
  inverse_2048().transform(buf, scratch);
  real_parts(buf, std::span<float>(out, kCycle));
}

struct Registry {
  std::mutex lock;
  std::array<std::weak_ptr<const Table>, kFactorySlots> slots;
};
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

uint32_t band_limit(uint32_t level) {
  // Each level lowers the limit by half an octave: level 0 keeps 1023 harmonics, level 1 keeps
  // 723, level 2 keeps 511. At level 20 the floor gives 0, and the lower bound of 1 keeps the
  // fundamental.
  const float h = std::floor(1023.0f / std::exp2(float(level) * 0.5f));
  return std::max(uint32_t(h), 1u);
}

std::vector<float> to_time(std::span<const Bin> s, uint32_t n) {
  std::vector<Bin> buf(kCycle), scratch(kCycle);
  std::vector<float> out(kCycle);
  render_cycle(s, n, buf, scratch, out.data());
  return out;
}

void to_complex(std::span<const float> samples, std::span<Bin> out) {
  const size_t n = std::min(samples.size(), out.size());
  for (size_t i = 0; i < n; ++i) out[i] = Bin(samples[i], 0.0f);
  std::fill(out.begin() + ptrdiff_t(n), out.end(), Bin{});
}

void real_parts(std::span<const Bin> in, std::span<float> out) {
  const size_t n = std::min(in.size(), out.size());
  for (size_t i = 0; i < n; ++i) out[i] = in[i].real();
}

void cycle_spectrum(std::span<const float> cycle, std::span<Bin> bins, uint32_t count) {
  std::vector<Bin> buf(kDrawnSamples), scratch(kDrawnSamples);
  to_complex(cycle, buf);
  forward_16384().transform(buf, scratch);
  const size_t top = std::min({bins.size(), size_t(count), size_t(kBins)});
  // The unscaled forward transform returns half its length, 8192, times the amplitude. This factor
  // brings a sine of amplitude 1 to a bin of magnitude 1. The loop starts at 1, so bin 0 is not
  // touched.
  for (size_t k = 1; k < top; ++k) bins[k] = buf[k] * (1.0f / 8192.0f);
}

Spectrum normalise(Spectrum s) {
  s.resize(kBins);
  s[0] = Bin{};
  const std::vector<float> t = to_time(s, kBins - 1);
  float peak = 0.0f;
  double sum = 0.0;
  for (float v : t) {
    peak = std::max(peak, std::fabs(v));
    sum += double(v) * double(v);
  }
  if (!(peak >= 1e-9f)) {  // silent (or not a number): a plain sine instead
    // The angle of -i is -90 degrees, and cos(θ - 90°) is sin θ.
    s[1] = Bin(0.0f, -1.0f);
    return s;
  }
  const float rms = std::sqrt(float(sum / double(kCycle)));
  // The clamped term is the peak after scaling. With peak 1, an RMS of 0.1 gives 2.5 and reaches
  // 0.25 exactly; an RMS of 0.05 asks for 5, is held at 3.5 and ends at 0.175. A sine asks for
  // 0.35 and is held at 1. Nothing is scaled below peak 1.
  const float gain = std::clamp(0.25f / std::max(rms / peak, 1e-6f), 1.0f, 3.5f) / peak;
  for (Bin& b : s) b *= gain;
  return s;
}

// A generated slot either writes its harmonics directly or draws a cycle that is then transformed;
// later slots run a recipe, and one past the end uses the last recipe. The level is still
// arbitrary here, as normalise sets it.
Spectrum generate(uint32_t slot, float x) {
  Spectrum s(kBins);
  if (slot < DEFS.size()) {
    const Def& d = DEFS[slot];
    if (d.spectral) {
      d.spectral(s, x);
    } else {
      std::vector<float> cycle(kDrawnSamples, 0.0f);
      d.time(cycle, x);
      cycle_spectrum(cycle, s, kBins);
    }
  } else {
    const recipes::Recipe& r = recipes::RECIPES[std::min<uint32_t>(slot - DEFS.size(), recipes::RECIPES.size() - 1)];
    recipes::render(r.method, r.p, s, x);
  }
  s[0] = Bin{};
  return s;
}

Spectrum spectrum(uint32_t slot, float x) { return normalise(generate(slot, x)); }

uint32_t factory_frames(uint32_t slot) {
  slot = std::min(slot, kFactorySlots - 1);
  if (slot < DEFS.size()) return DEFS[slot].frames;
  return recipes::RECIPES[slot - DEFS.size()].frames;
}

std::vector<Spectrum> factory_spectra(uint32_t slot, uint32_t n) {
  std::vector<Spectrum> out;
  out.reserve(n);
  // Five frames sit at 0, 0.25, 0.5, 0.75 and 1. A single frame is handled apart because k / (n -
  // 1) would divide by zero.
  for (uint32_t k = 0; k < n; ++k) out.push_back(spectrum(slot, n < 2 ? 0.0f : float(k) / float(n - 1)));
  return out;
}

Table build(std::span<const Spectrum> spectra) {
  Table t;
  t.frames = uint32_t(std::clamp<size_t>(spectra.size(), 1, kMaxFrames));
  // One frame takes 21 × 2049 = 43029 floats, so a full table of 256 frames is about 44 MB.
  t.samples.assign(size_t(kLevels) * t.frames * kStride, 0.0f);
  if (spectra.empty()) return t;  // one silent frame
  std::vector<Bin> buf(kCycle), scratch(kCycle);
  for (uint32_t f = 0; f < t.frames; ++f) {
    for (uint32_t level = 0; level < kLevels; ++level) {
      float* out = t.samples.data() + (size_t(level) * t.frames + f) * kStride;
      render_cycle(spectra[f], band_limit(level), buf, scratch, out);
      // Gives sample 2047 its next neighbour in place, so reading between two samples needs no
      // wrap.
      out[kCycle] = out[0];
    }
  }
  return t;
}

namespace {
std::atomic<uint64_t> g_get_calls{0};
}

uint64_t get_calls() noexcept { return g_get_calls.load(std::memory_order_relaxed); }

std::shared_ptr<const Table> get(uint32_t slot) {
  // Relaxed order is enough, as the counter guards no other data.
  g_get_calls.fetch_add(1, std::memory_order_relaxed);
  slot = std::min(slot, kFactorySlots - 1);
  Registry& r = registry();
  std::lock_guard<std::mutex> held(r.lock);
  if (auto live = r.slots[slot].lock()) return live;
  const auto spectra = factory_spectra(slot, factory_frames(slot));
  auto table = std::make_shared<const Table>(build(spectra));
  // Stores only a weak reference, so the caller must keep the returned pointer. As the lock is
  // held through the build, two callers wanting one slot can't build it twice.
  r.slots[slot] = table;
  return table;
}

std::shared_ptr<const Table> try_get(uint32_t slot) noexcept {
  slot = std::min(slot, kFactorySlots - 1);
  Registry& r = registry();
  std::unique_lock<std::mutex> held(r.lock, std::try_to_lock);
  // Null means either that the lock is taken, perhaps by a long build, or that no one holds the
  // table. The caller can't tell which and has to ask again later.
  if (!held.owns_lock()) return nullptr;
  return r.slots[slot].lock();
}

std::span<const std::string_view> names() {
  static const std::array<std::string_view, kSlots> list = [] {
    std::array<std::string_view, kSlots> n{};
    for (size_t i = 0; i < DEFS.size(); ++i) n[i] = DEFS[i].name;
    // The two lists together have to fill slots 0..159 exactly, because the user names below sit
    // at fixed places.
    for (size_t i = 0; i < recipes::RECIPES.size(); ++i) n[DEFS.size() + i] = recipes::RECIPES[i].name;
    n[160] = "User 1";
    n[161] = "User 2";
    n[162] = "User 3";
    return n;
  }();
  return list;
}

}  // namespace dsp::ondril::tables
