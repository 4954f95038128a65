#pragma once
// kit.json, the manifest of a drum kit folder: the records of the file, reading a folder with
// its repairs, the clean-up every read manifest goes through, and the pretty form user kit
// saving writes.
//
// Records own their strings, lists and maps; maps are ordered by key in byte order, in memory
// and in the file. Copying a record copies everything it holds.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/reader.h"
#include "engine/util/result.h"

namespace dsp::tamblo::kit {

// Setting name -> value.
using Settings = std::map<std::string, double>;

// The mic list of a kit that names none, and the mode of an assignment that names none.
std::vector<std::string> main_mic();
std::string replace();

// One round robin: one hit, recorded through every mic.
struct RrDef {
  std::map<std::string, std::string> files;  // mic name -> path (absolute, or relative to the kit)
  float gain_db = 0.0f;
  bool operator==(const RrDef&) const = default;
};

// One velocity layer: an inclusive range, low first (1 to 127 after the clean-up).
struct LayerDef {
  std::array<uint8_t, 2> vel{};
  std::vector<RrDef> rr;
  bool operator==(const LayerDef&) const = default;
};

// One pad, identified by its MIDI note (notes above 127 are read, then dropped by the clean-up).
struct PadDef {
  uint8_t note = 0;
  std::string name;
  std::string group;
  std::optional<int64_t> choke;  // the kit's choke group; none when null or absent
  std::vector<LayerDef> layers;
  Settings settings;
  bool operator==(const PadDef&) const = default;
};

// One produced mix the user can select.
struct MixDef {
  std::string name;
  std::string about;
  std::map<std::string, Settings> pads;  // pad selector -> settings
  std::map<std::string, Settings> mics;  // mic name -> settings
  Settings bus;
  bool operator==(const MixDef&) const = default;
};

struct Manifest {
  uint32_t format = 1;
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::string source;
  std::vector<std::string> mics = main_mic();
  float level_db = 0.0f;
  std::vector<PadDef> pads;
  std::map<std::string, Settings> mix;  // mic name -> settings
  std::vector<MixDef> mixes;
  bool operator==(const Manifest&) const = default;

  // The kit in `folder`: its kit.json read and repaired (an empty id from the folder's name, an
  // empty name from the id, no mics as ["main"], at most 8 mics), then cleaned up. Fails with
  // "cannot read {path}: {reason}" or "{path} is not a valid kit: {reader's message}"; a file
  // larger than 16 MiB is refused before it is read.
  static util::Result<Manifest> read(const std::filesystem::path& folder);

  // The clean-up: notes above 127 dropped; pads sorted by note, stably, the first of each note
  // kept; per pad, velocity bounds clamped to 1..127 and put in order, layers without round
  // robins dropped, layers sorted by low bound, stably, and an unnamed pad named "Pad {note}".
  void normalise();

  // The first pad on `note`, or none.
  const PadDef* pad(uint8_t note) const;
};

// The largest kit.json read.
inline constexpr uint64_t kMaxManifestBytes = 16ull << 20;

// The manifest as kit.json: pretty-printed, keys in record order, "level_db" left out when 0,
// "mix", "mixes" and a pad's "settings" left out when empty, no line break at the end.
std::string write_pretty(const Manifest& m);

inline auto json_fields(const RrDef*) {
  return json::fields<RrDef>("RrDef", json::field("files", &RrDef::files), json::field("gain_db", &RrDef::gain_db));
}
inline auto json_fields(const LayerDef*) {
  return json::fields<LayerDef>("LayerDef", json::required("vel", &LayerDef::vel), json::field("rr", &LayerDef::rr));
}
inline auto json_fields(const PadDef*) {
  return json::fields<PadDef>(
      "PadDef", json::required("note", &PadDef::note), json::field("name", &PadDef::name),
      json::field("group", &PadDef::group), json::field("choke", &PadDef::choke),
      json::field("layers", &PadDef::layers),
      json::field("settings", &PadDef::settings).omit_if([](const Settings& s) { return s.empty(); }));
}
inline auto json_fields(const MixDef*) {
  return json::fields<MixDef>("MixDef", json::required("name", &MixDef::name), json::field("about", &MixDef::about),
                              json::field("pads", &MixDef::pads), json::field("mics", &MixDef::mics),
                              json::field("bus", &MixDef::bus));
}
inline auto json_fields(const Manifest*) {
  using Mix = std::map<std::string, Settings>;
  return json::fields<Manifest>(
      "Manifest", json::field("format", &Manifest::format), json::field("id", &Manifest::id),
      json::field("name", &Manifest::name), json::field("category", &Manifest::category),
      json::field("tags", &Manifest::tags), json::field("about", &Manifest::about),
      json::field("license", &Manifest::license), json::field("credit", &Manifest::credit),
      json::field("source", &Manifest::source), json::field("mics", &Manifest::mics),
      json::field("level_db", &Manifest::level_db).omit_if([](const float& v) { return v == 0.0f; }),
      json::field("pads", &Manifest::pads),
      json::field("mix", &Manifest::mix).omit_if([](const Mix& m) { return m.empty(); }),
      json::field("mixes", &Manifest::mixes).omit_if([](const std::vector<MixDef>& m) { return m.empty(); }));
}

}  // namespace dsp::tamblo::kit
