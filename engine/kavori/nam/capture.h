#pragma once
// A NAM capture as the amp-capture device keeps it: the network's architecture, configuration,
// weights (packed 32-bit floats as unpadded Base64) and rate, plus a few descriptive texts.
// Read from a NAM file (`Capture::parse`) or from the compact embedded form a rig state
// carries (the field table below, through engine/json).
//
//   auto c = kavori::nam::Capture::parse(text, "/captures/Warm Lead.nam");
//   if (!c) return c.error();             // "not a NAM capture: no \"config\"" ...
//   c->about();                           // "WaveNet (standard), 16 channels, 10 + 10 layers"
//   std::string embedded = json::write(*c);
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/json/reader.h"
#include "engine/json/writer.h"
#include "engine/util/result.h"

namespace kavori::nam {

struct Capture {
  std::string name;
  std::string file;          // last path component read from, empty when none
  std::string architecture;  // exactly as the file writes it
  nlohmann::json config;     // the file's "config", whole
  std::string weights;       // little-endian 32-bit floats, standard Base64 without padding
  double sample_rate = 48000.0;
  std::string version;
  std::string gear_type;
  std::string gear;  // make and model joined by one space
  std::string tone_type;
  std::string modeled_by;
  std::optional<double> loudness;

  // Reads a NAM file's text; only the last component of `path` is used. The first failing
  // step decides the message; the capture is returned only when its network also builds.
  static util::Result<Capture> parse(std::string_view text, const std::filesystem::path& path);

  // One-line description of the network ("LSTM, 1 x 1 hidden", "Linear, 2 taps" ...).
  std::string about() const;
  // Whether the captured gear includes a cabinet.
  bool has_cab() const;
  // The decoded weights; none when the Base64 text is damaged. Trailing "=" are ignored and
  // 1 to 3 bytes left over at the end are dropped.
  std::optional<std::vector<float>> decoded_weights() const;

  bool operator==(const Capture&) const = default;
};

// The check that a capture builds into a playable network, run last by `Capture::parse`:
// answers the builder's message, or none when the capture can be played.
std::optional<std::string> build_check(const Capture& capture);

namespace detail {
inline bool empty_text(const std::string& s) { return s.empty(); }
inline bool no_number(const std::optional<double>& v) { return !v; }
}  // namespace detail

// The embedded form: compact, in this key order; texts after sample_rate only when not empty
// and loudness only when present. Reading requires name, architecture, config, weights and
// sample_rate, ignores unknown keys and refuses a key given twice; it checks nothing beyond
// the JSON types (the network builder checks the rest).
inline auto json_fields(const Capture*) {
  return json::fields<Capture>(
      "Capture", json::required("name", &Capture::name), json::field("file", &Capture::file),
      json::required("architecture", &Capture::architecture), json::required("config", &Capture::config),
      json::required("weights", &Capture::weights), json::required("sample_rate", &Capture::sample_rate),
      json::field("version", &Capture::version).omit_if(detail::empty_text),
      json::field("gear_type", &Capture::gear_type).omit_if(detail::empty_text),
      json::field("gear", &Capture::gear).omit_if(detail::empty_text),
      json::field("tone_type", &Capture::tone_type).omit_if(detail::empty_text),
      json::field("modeled_by", &Capture::modeled_by).omit_if(detail::empty_text),
      json::field("loudness", &Capture::loudness).omit_if(detail::no_number));
}

}  // namespace kavori::nam
