#pragma once
// The loaded kit: pads, velocity layers and round robins pointing at compact samples shared with
// every other kit that uses the same file at the same rate. Built once by `load` (build.h), then
// immutable and shared by reference count between the load cache, processors, panels and
// commands, so the audio thread reads it without locks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/pcm.h"

namespace dsp::tamblo::kit {

// The note_map entry of a note without a pad.
inline constexpr uint16_t kNoPad = 0xFFFF;

// One loaded round robin.
struct Rr {
  // One entry per kit mic in the manifest's mic order; empty for a muted mic, a mic without a
  // file here, and a file that failed.
  std::vector<std::shared_ptr<const pcm::Pcm>> pcms;
  // Waveform overview: (minimum, maximum) per point, 16 to 1024 points.
  std::vector<std::pair<float, float>> env;
  double secs = 0.0;  // the longest sample present; 0 for a silent round robin
  float gain = 1.0f;  // kit level times the round robin's own gain, linear
  float peak = 0.0f;  // the largest absolute value in `env`
};

struct Layer {
  std::vector<Rr> rrs;  // never empty
  uint8_t lo = 1;       // inclusive velocity range
  uint8_t hi = 127;
};

struct Pad {
  std::optional<int64_t> choke;
  std::string name;
  std::string group;
  std::vector<Layer> layers;  // never empty
  uint8_t note = 0;           // 0..127

  // The index of the layer that plays `velocity`: the first containing it; else the last when
  // the velocity is at least the first layer's low bound, else the first; 0 without layers.
  size_t layer_for(uint8_t velocity) const noexcept;
};

struct Kit {
  std::filesystem::path dir;
  Manifest manifest;  // the effective manifest the kit was built from
  uint64_t key = 0;   // the load key
  std::vector<Pad> pads;  // pads with at least one layer, in manifest order
  std::array<uint16_t, 128> note_map = filled_note_map();  // note -> index in `pads`, or kNoPad
  std::vector<uint64_t> mic_ids;   // name_hash of each kit mic, in mic order
  std::vector<std::string> errors;  // "{file}: {reason}" per place a sample could not be attached
  size_t bytes = 0;     // distinct samples (2 per 16-bit value, 4 per block scale) and overviews
  double load_ms = 0.0;  // build time, monotonic clock
  float rate = 0.0f;     // the rate the kit was built for

  static std::array<uint16_t, 128> filled_note_map() {
    std::array<uint16_t, 128> m{};
    m.fill(kNoPad);
    return m;
  }
};

// The mic id: SipHash-1-3 (zero keys) of the Unicode lower-cased name as UTF-8 plus one 0xFF, so
// names differing only in letter case share an id. Every value is kept as it comes.
uint64_t name_hash(std::string_view name);

}  // namespace dsp::tamblo::kit
