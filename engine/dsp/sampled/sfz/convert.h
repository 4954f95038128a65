#pragma once
// Turning a read SFZ instrument into an instrument manifest and a conversion report: which
// regions play, how their opcodes map onto samples, keyswitched articulations with release and
// legato triggers, key zones with velocity layers and round robins, the family and playing
// profile, the strings of a bass or guitar, and everything that was not carried over.
//
//   auto parsed = sfz::parse(path);
//   auto [manifest, report] = sfz::convert(path, *parsed, "Upright Bass");
//
// The conversion never fails: what cannot be used is counted in the report. It reads only the
// headers of the sample files it resolves (once per file).
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/sfz/reader.h"
#include "engine/json/reader.h"

namespace dsp::sampled::sfz {

// Why a region was left out, in the order the conversion tests them.
inline constexpr std::array<std::string_view, 6> kSkipReasons = {
    "no sample",
    "built-in generator sample (*sine, *noise ...)",
    "needs a controller away from its default (locc/hicc)",
    "sample file not found",
    "empty key range",
    "empty velocity range",
};

// One articulation of the converted instrument.
struct ArtReport {
  std::string id;
  std::string name;
  std::string kind;
  std::optional<uint8_t> keyswitch;
  std::optional<std::string> for_;  // key "for"
  uint64_t zones = 0;
  uint64_t layers = 0;        // the most velocity layers of one zone
  uint64_t round_robins = 0;  // the most samples of one layer
  bool operator==(const ArtReport&) const = default;
};

struct Report {
  std::string sfz;  // the SFZ path as text
  uint64_t regions = 0;
  uint64_t imported_regions = 0;
  std::map<std::string, uint64_t> skipped;  // reason -> regions
  std::string profile;
  std::string family;
  std::array<uint8_t, 2> range{0, 127};
  std::vector<ArtReport> articulations;
  std::map<std::string, uint64_t> used;     // understood opcode class -> times found
  std::map<std::string, uint64_t> ignored;  // other opcode classes and dropped conditions
  std::vector<std::string> ignored_control;
  std::map<std::string, uint64_t> skipped_headers;
  std::vector<std::string> notes;
  std::vector<std::string> missing_files;  // at most 20, sorted
  uint64_t files = 0;                      // distinct sample file texts of the manifest
  // The licence files an import with copying wrote into the instrument folder: file name ->
  // SHA-256 of the bytes written. A later import counts only these as its own, unchanged.
  std::map<std::string, std::string> licence_copies;
  bool operator==(const Report&) const = default;
};

inline auto json_fields(const ArtReport*) {
  return json::fields<ArtReport>(
      "ArtReport", json::field("id", &ArtReport::id), json::field("name", &ArtReport::name),
      json::field("kind", &ArtReport::kind),
      json::field("keyswitch", &ArtReport::keyswitch).omit_if([](const std::optional<uint8_t>& v) { return !v; }),
      json::field("for", &ArtReport::for_).omit_if([](const std::optional<std::string>& v) { return !v; }),
      json::field("zones", &ArtReport::zones), json::field("layers", &ArtReport::layers),
      json::field("round_robins", &ArtReport::round_robins));
}
inline auto json_fields(const Report*) {
  return json::fields<Report>(
      "Report", json::field("sfz", &Report::sfz), json::field("regions", &Report::regions),
      json::field("imported_regions", &Report::imported_regions), json::field("skipped", &Report::skipped),
      json::field("profile", &Report::profile), json::field("family", &Report::family),
      json::field("range", &Report::range), json::field("articulations", &Report::articulations),
      json::field("used", &Report::used), json::field("ignored", &Report::ignored),
      json::field("ignored_control", &Report::ignored_control),
      json::field("skipped_headers", &Report::skipped_headers), json::field("notes", &Report::notes),
      json::field("missing_files", &Report::missing_files), json::field("files", &Report::files),
      json::field("licence_copies", &Report::licence_copies)
          .omit_if([](const std::map<std::string, std::string>& m) { return m.empty(); }));
}

// The class an opcode name counts under: trailing digits after at least one other character
// become one "N" ("locc64" -> "loccN"); any other name is its own class ("64" stays "64").
std::string op_class(std::string_view name);

// The instrument in `parsed` (read from `path`) as a normalised manifest named `name`, and the
// report of the conversion. Sample files are looked up from the SFZ's folder (`resolve_path`).
std::pair<format::Manifest, Report> convert(const std::filesystem::path& path, const Parsed& parsed,
                                            std::string_view name);

}  // namespace dsp::sampled::sfz
