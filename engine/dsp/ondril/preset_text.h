#pragma once
// The reader of the factory preset text, one line at a time.
//
// Lines are trimmed; empty lines and lines starting with '#' are skipped; "=" starts a preset
// (name | category | description | tags [| level_db]); "@ name" copies an earlier preset's
// parameters and tables; every other line is "section: body" (tables, mod routes, key=value
// pairs with the section's id prefix). The records' texts are views into the text read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/ondril/presets.h"

namespace dsp::ondril::presets {

class TextReader {
 public:
  // Applies one line (without its line ending); answers the line's error message (without the
  // "presets.txt line" framing), or none. A failing line may leave part of its settings written.
  std::optional<std::string> line(std::string_view text);

  const std::vector<Preset>& presets() const { return list_; }
  std::vector<Preset> take() { return std::move(list_); }

 private:
  std::optional<std::string> header(std::string_view text);
  std::optional<std::string> inherit(std::string_view name);
  std::optional<std::string> section(std::string_view text);
  std::optional<std::string> pairs(std::string_view section, std::string_view body, const std::string& prefix);

  std::vector<Preset> list_;
};

}  // namespace dsp::ondril::presets
