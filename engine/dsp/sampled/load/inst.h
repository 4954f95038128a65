#pragma once
// A loaded instrument: every articulation with its zones, velocity layers and round-robin
// samples held as compact shared samples at the player's rate, the tables the player reads
// (playable articulations, the transitions, releases and noises serving each, keyswitches,
// fretted strings), and the selection rules of the audio thread. Immutable once built and
// shared by reference count between the load cache, players and panels.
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

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/tamblo/pcm.h"

namespace dsp::sampled::load {

using PcmPtr = std::shared_ptr<const tamblo::pcm::Pcm>;

// The manifest's "kind", "via" and "on" texts, matched exactly; anything else is the last
// value (kind: Sustain).
enum class ArtKind : uint8_t { Sustain = 0, Oneshot = 1, Legato = 2, Release = 3, Noise = 4 };
enum class ArtVia : uint8_t { Hammer = 0, Pull = 1, Slide = 2, None = 3 };
enum class ArtOn : uint8_t { Shift = 0, Slide = 1, Release = 2, PedalDown = 3, PedalUp = 4, None = 5 };

ArtKind art_kind(std::string_view kind);
ArtVia art_via(const std::optional<std::string>& via);
ArtOn art_on(const std::optional<std::string>& on);

// One round robin at the loaded rate.
struct Smp {
  std::optional<std::pair<double, double>> loop_span;  // start, end frame; at least 64 frames long
  std::array<PcmPtr, 2> pcm;  // the first and second loaded output; null where that file did not load
  double pitch = 1.0;         // playback-rate factor at the zone's root (sample root and tuning)
  double end = 0.0;           // frame where playback ends
  double start = 0.0;         // first frame played
  float gain = 1.0f;          // linear, the instrument level included
};

struct Layer {
  std::vector<Smp> smps;  // never empty
  uint16_t id = 0;        // instrument-wide, counting kept layers in build order
  uint8_t vel_lo = 1;
  uint8_t vel_hi = 127;
};

struct Zone {
  std::vector<Layer> layers;  // never empty, low velocities first
  int16_t from = -1;          // the note a legato transition starts from; -1 for none
  uint8_t root = 60;
  uint8_t lo = 60;            // key range, the root alone without "keys"
  uint8_t hi = 60;
  uint8_t string = 255;       // fretted position; 255 without one
  uint8_t fret = 0;

  // The first layer holding `vel`; else the first layer below the first range, the last above
  // it (and layer 0 for a zone without layers). Allocation-free.
  size_t layer_for(int vel) const noexcept;
};

struct Art {
  std::optional<size_t> for_index;  // the first articulation whose id is the "for" text exactly
  std::string id;
  std::string name;  // the id when the manifest's name is empty
  std::vector<Zone> zones;
  std::optional<uint8_t> keyswitch;
  bool stack = false;  // mode "stack"
  ArtVia via = ArtVia::None;
  ArtKind kind = ArtKind::Sustain;
  ArtOn on = ArtOn::None;
};

struct Inst {
  std::filesystem::path dir;  // as requested
  format::Manifest manifest;
  std::vector<Art> arts;                      // every articulation, in manifest order
  std::vector<size_t> mains;                  // sustain and oneshot articulations with zones
  std::vector<std::vector<size_t>> legato;    // per articulation: legato articulations serving it
  std::vector<std::vector<size_t>> releases;  // per articulation: release articulations serving it
  std::vector<std::vector<size_t>> noises;    // per articulation: noise articulations serving it
  // Per articulation: `name_hash` of its id and of its name, so the player matches a state's
  // articulation on the audio thread without making texts (`set_art_hashes` fills it).
  std::vector<std::pair<uint64_t, uint64_t>> art_hashes;
  std::vector<std::string> problems;          // one per sample and output whose file did not load
  uint64_t key = 0;
  std::array<int16_t, 128> keyswitch{};       // note -> articulation index, -1 for none
  std::array<uint8_t, 8> opens{};             // open-string notes of a fretted instrument
  uint8_t strings = 0;                        // at most 8; 0 unless fretted
  uint8_t outputs = 1;                        // 1 or 2
  size_t layers = 0;
  uint64_t bytes = 0;                         // memory of the distinct compact samples
  double load_ms = 0.0;
  float rate = 0.0f;
  uint8_t frets = 0;

  void set_art_hashes();

  // The first articulation whose id, or else name, equals `text` ignoring ASCII letter case.
  std::optional<size_t> art_index(std::string_view text) const;

  // The zone of articulation `art` that plays `note`: zones whose key range holds the note
  // score the distance to their root d, others 1000 + 11 d and only within 12 semitones; 300
  // more on another string than `string` (below 128 when asked), 4 per semitone between the
  // zone's "from" and `from` (when both are set). The lowest score wins, the earlier zone on
  // ties; none without a candidate or for an index out of range. Allocation-free.
  std::optional<size_t> zone_for(size_t art, int note, uint8_t string, int16_t from) const noexcept;

  // The zone whose root is nearest `note`, 200 more on another string; key ranges ignored.
  std::optional<size_t> zone_near(size_t art, int note, uint8_t string) const noexcept;
};

}  // namespace dsp::sampled::load
