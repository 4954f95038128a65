#pragma once
// JSON text in and out for the settings files. Kept behind these few functions so that the
// project's own reader and pretty writer can take over without touching the callers.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace util {

// Pretty form: every entry on its own line, two spaces per level, ": " after keys, empty
// containers as [] and {}, no line break after the closing bracket. Non-finite numbers are null.
// Invalid UTF-8 in texts is written as U+FFFD rather than failing the write.
inline std::string pretty_json(const nlohmann::json& v) {
  return v.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}
inline std::string pretty_json(const nlohmann::ordered_json& v) {
  return v.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The parsed value, or none when the text is no JSON document.
inline std::optional<nlohmann::json> parse_json(std::string_view text) {
  nlohmann::json v = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace util
