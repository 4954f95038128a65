// Wavetable thumbnails: a few harmonics of each frame drawn at 256 points, for the panel's
// oscillator display and table picker. Factory thumbnails are built once per process.
#include <algorithm>
#include <array>
#include <mutex>

#include "engine/dsp/ondril/tables.h"
#include "engine/dsp/ondril/user_table.h"

namespace dsp::ondril::tables {

std::span<const float> Display::frame(uint32_t index) const {
  // Empty when there are no frames or too few points; this also keeps frames - 1 below from
  // wrapping around at zero.
  if (frames == 0 || points.size() < size_t(frames) * kDisplayPoints) return {};
  index = std::min(index, frames - 1);
  return std::span<const float>(points).subspan(size_t(index) * kDisplayPoints, kDisplayPoints);
}

Display display_of(std::span<const Spectrum> spectra) {
  Display d;
  d.frames = uint32_t(spectra.size());
  d.points.reserve(size_t(d.frames) * kDisplayPoints);
  // Rounded down, so the last index read, (kDisplayPoints - 1) * step, stays below kCycle.
  constexpr uint32_t step = kCycle / kDisplayPoints;
  for (const Spectrum& s : spectra) {
    const std::vector<float> cycle = to_time(s, kDisplayHarmonics);
    for (uint32_t i = 0; i < kDisplayPoints; ++i) d.points.push_back(cycle[size_t(i) * step]);
  }
  return d;
}

std::shared_ptr<const Display> display(uint32_t slot) {
  struct Cache {
    std::mutex lock;
    std::array<std::shared_ptr<const Display>, kFactorySlots> slots;
  };
  static Cache cache;
  slot = std::min(slot, kFactorySlots - 1);
  // Held while the thumbnail is built, so callers asking for the same slot at once wait and share
  // one result instead of building it twice; requests for other slots wait too.
  std::lock_guard<std::mutex> held(cache.lock);
  if (cache.slots[slot]) return cache.slots[slot];
  const uint32_t n = std::clamp(factory_frames(slot), 1u, kDisplayMaxFrames);
  const std::vector<Spectrum> spectra = factory_spectra(slot, n);
  cache.slots[slot] = std::make_shared<const Display>(display_of(spectra));
  return cache.slots[slot];
}

// Builds afresh on each call, with no cache; every spectrum is normalised before it is drawn.
Display display_user(const recipes::UserTable& user) {
  std::vector<Spectrum> spectra = user.spectra();
  for (Spectrum& s : spectra) s = normalise(std::move(s));
  return display_of(spectra);
}

}  // namespace dsp::ondril::tables
