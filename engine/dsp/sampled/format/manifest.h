#pragma once
// instrument.json, the manifest of a multi-sample instrument folder: its nine records with their
// reading defaults and writing rules, reading a folder with its repairs, the clean-up every read
// manifest goes through, the check for problems a user should see, and writing it back.
//
// Records are plain values that own their whole subtree (texts, lists, maps, optional records
// held by value); copying one copies everything. Maps are ordered by key in byte order, and a
// name repeated in one map keeps its last value.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/reader.h"
#include "engine/util/result.h"

namespace dsp::sampled::format {

// The reading defaults of a manifest's profile, an articulation's mode and a manifest's outputs.
// (`switch` is a keyword, hence the trailing underscore.)
std::string generic();
std::string switch_();
std::vector<std::string> main_out();

// Artwork and colours; every text may be empty.
struct Art {
  std::string hero;      // image paths relative to the instrument folder
  std::string thumb;
  std::string backdrop;
  std::string accent;    // a hex colour
  std::vector<std::string> palette;
  std::string credit;
  std::string about;
  bool operator==(const Art&) const = default;

  // All six texts empty and no palette.
  bool is_empty() const;
};

// The image file an art text (hero, thumb, backdrop) names inside the instrument folder: only a
// relative text whose path stays inside the folder after normalisation (no absolute path, no ".."
// leading out) and that names an existing regular file, links followed. The texts come with an
// instrument, which may come from anyone, so they never reach files elsewhere.
std::optional<std::filesystem::path> art_file(const std::filesystem::path& folder, const std::string& text);

struct StringDef {
  std::string name;
  uint8_t open = 0;  // MIDI note of the open string
  bool operator==(const StringDef&) const = default;
};

struct Fretted {
  std::vector<StringDef> strings;  // string 0 first
  uint8_t frets = 24;
  bool operator==(const Fretted&) const = default;
};

// Where a zone's note was played on a fretted instrument.
struct Position {
  uint8_t string = 0;  // index into the fretted strings
  uint8_t fret = 0;
  bool operator==(const Position&) const = default;
};

// One round robin: a file per output, and its corrections.
struct Sample {
  std::map<std::string, std::string> files;  // output name -> path (absolute, or relative to the folder)
  float gain_db = 0.0f;
  float tune_cents = 0.0f;
  std::optional<std::array<uint64_t, 2>> loop_frames;  // start, end
  std::optional<float> peak_db;
  std::optional<uint8_t> heard_vel;
  std::optional<uint8_t> root;
  std::optional<uint64_t> offset;
  std::optional<uint64_t> end;
  bool operator==(const Sample&) const = default;
};

// One velocity layer: an inclusive range, low first, and its round robins.
struct Layer {
  std::array<uint8_t, 2> vel{};
  std::vector<Sample> rr;
  bool operator==(const Layer&) const = default;
};

struct Zone {
  uint8_t root = 0;
  std::optional<std::array<uint8_t, 2>> keys;  // none: the root alone
  std::optional<Position> position;
  std::optional<std::string> pedal;
  std::optional<uint8_t> from;  // the note a legato transition starts from
  std::vector<Layer> layers;
  bool operator==(const Zone&) const = default;
};

struct Articulation {
  std::string id;
  std::string name;
  std::string kind;  // "sustain", "oneshot", "legato", "release", "noise"
  std::string mode = switch_();  // "switch" or "stack"
  std::optional<uint8_t> keyswitch;
  std::optional<std::string> for_;  // key "for": the id of the articulation this one serves
  std::optional<std::string> on;
  std::optional<std::string> via;
  std::vector<Zone> zones;
  bool operator==(const Articulation&) const = default;
};

struct Manifest {
  uint32_t format = 1;
  std::string id;
  std::string name;
  std::string profile = generic();
  std::string family;
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::string source;
  std::vector<std::string> outputs = main_out();
  std::array<uint8_t, 2> range{0, 127};
  float level_db = 0.0f;
  std::optional<Fretted> fretted;
  std::vector<Articulation> articulations;
  std::map<std::string, double> play;       // device parameter name -> value
  std::map<std::string, std::string> made;  // free notes, kept as read
  std::optional<Art> art;
  bool operator==(const Manifest&) const = default;

  // The whole text of an instrument.json as a manifest, or the reader's message (ending with
  // " at line {} column {}"). Nothing is repaired or cleaned up here.
  static util::Result<Manifest> parse(std::string_view text);

  // The instrument in `folder`: "instrument.json" read (at most 16 MiB of UTF-8) and parsed,
  // then repaired (an empty id from the folder's last normal component, an empty name from the
  // id, no outputs as ["main"]) and normalised. Fails with "cannot read {path}: {reason}" or
  // "{path} is not a valid instrument: {reader's message}".
  static util::Result<Manifest> read(const std::filesystem::path& folder);

  // The clean-up, in place and idempotent: per articulation and zone, layers without round
  // robins dropped and the rest sorted stably by low velocity; zones left without layers
  // dropped; zones sorted stably by (root, position string), a zone without a position first at
  // its root. Articulations are never dropped or reordered.
  void normalise();

  // The problems a user should see, one text each, in a fixed order: the profile, a fretted
  // profile without strings, and per articulation its kind, a dangling `for`, and per zone its
  // keys, velocity coverage, fretted position and (with a folder) missing sample files.
  std::vector<std::string> problems(const std::optional<std::filesystem::path>& folder) const;

  // Writes the manifest as pretty JSON to folder/instrument.json (the folder and its parents
  // created first) through a temporary sibling of its own that is renamed over the file, so
  // that the earlier file stays whole whatever fails and concurrent writers never mix. Answers
  // none, or the system's reason.
  std::optional<std::string> write(const std::filesystem::path& folder) const;
};

// The largest instrument.json read.
inline constexpr uint64_t kMaxManifestBytes = 16ull << 20;

// ---------------------------------------------------------------------------------------------
// Field tables: key order is the file's order; `omit_if` gives the writing rules.

namespace detail {
template <class T>
bool absent(const std::optional<T>& v) { return !v; }
inline bool empty_text(const std::string& s) { return s.empty(); }
inline bool zero(const float& v) { return v == 0.0f; }
}  // namespace detail

inline auto json_fields(const Art*) {
  using detail::empty_text;
  return json::fields<Art>(
      "Art", json::field("hero", &Art::hero).omit_if(empty_text), json::field("thumb", &Art::thumb).omit_if(empty_text),
      json::field("backdrop", &Art::backdrop).omit_if(empty_text),
      json::field("accent", &Art::accent).omit_if(empty_text),
      json::field("palette", &Art::palette).omit_if([](const std::vector<std::string>& p) { return p.empty(); }),
      json::field("credit", &Art::credit).omit_if(empty_text), json::field("about", &Art::about).omit_if(empty_text));
}
inline auto json_fields(const StringDef*) {
  return json::fields<StringDef>("StringDef", json::required("name", &StringDef::name),
                                 json::required("open", &StringDef::open));
}
inline auto json_fields(const Fretted*) {
  return json::fields<Fretted>("Fretted", json::required("strings", &Fretted::strings),
                               json::field("frets", &Fretted::frets));
}
inline auto json_fields(const Position*) {
  return json::fields<Position>("Position", json::required("string", &Position::string),
                                json::required("fret", &Position::fret));
}
inline auto json_fields(const Sample*) {
  using detail::absent;
  return json::fields<Sample>(
      "Sample", json::required("files", &Sample::files), json::field("gain_db", &Sample::gain_db).omit_if(detail::zero),
      json::field("tune_cents", &Sample::tune_cents).omit_if(detail::zero),
      json::field("loop_frames", &Sample::loop_frames).omit_if(absent),
      json::field("peak_db", &Sample::peak_db).omit_if(absent),
      json::field("heard_vel", &Sample::heard_vel).omit_if(absent), json::field("root", &Sample::root).omit_if(absent),
      json::field("offset", &Sample::offset).omit_if(absent), json::field("end", &Sample::end).omit_if(absent));
}
inline auto json_fields(const Layer*) {
  return json::fields<Layer>("Layer", json::required("vel", &Layer::vel), json::required("rr", &Layer::rr));
}
inline auto json_fields(const Zone*) {
  using detail::absent;
  return json::fields<Zone>("Zone", json::required("root", &Zone::root), json::field("keys", &Zone::keys).omit_if(absent),
                            json::field("position", &Zone::position).omit_if(absent),
                            json::field("pedal", &Zone::pedal).omit_if(absent),
                            json::field("from", &Zone::from).omit_if(absent),
                            json::required("layers", &Zone::layers));
}
inline auto json_fields(const Articulation*) {
  using detail::absent;
  return json::fields<Articulation>(
      "Articulation", json::required("id", &Articulation::id), json::field("name", &Articulation::name),
      json::required("kind", &Articulation::kind), json::field("mode", &Articulation::mode),
      json::field("keyswitch", &Articulation::keyswitch).omit_if(absent),
      json::field("for", &Articulation::for_).omit_if(absent), json::field("on", &Articulation::on).omit_if(absent),
      json::field("via", &Articulation::via).omit_if(absent), json::field("zones", &Articulation::zones));
}
inline auto json_fields(const Manifest*) {
  return json::fields<Manifest>(
      "Manifest", json::field("format", &Manifest::format), json::field("id", &Manifest::id),
      json::field("name", &Manifest::name), json::field("profile", &Manifest::profile),
      json::field("family", &Manifest::family), json::field("tags", &Manifest::tags),
      json::field("about", &Manifest::about), json::field("license", &Manifest::license),
      json::field("credit", &Manifest::credit), json::field("source", &Manifest::source),
      json::field("outputs", &Manifest::outputs), json::field("range", &Manifest::range),
      json::field("level_db", &Manifest::level_db).omit_if(detail::zero),
      json::field("fretted", &Manifest::fretted).omit_if(detail::absent),
      json::field("articulations", &Manifest::articulations),
      json::field("play", &Manifest::play).omit_if([](const std::map<std::string, double>& m) { return m.empty(); }),
      json::field("made", &Manifest::made).omit_if([](const std::map<std::string, std::string>& m) { return m.empty(); }),
      json::field("art", &Manifest::art).omit_if([](const std::optional<Art>& a) { return !a || a->is_empty(); }));
}

}  // namespace dsp::sampled::format
