// Reading the Zorvik preset text.
#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/zorvik/merge.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/patch/rows.h"
#include "engine/dsp/zorvik/presets.h"
#include "engine/dsp/zorvik/text.h"
#include "engine/util/decimal.h"
#include "engine/util/utf8.h"

namespace dsp::zorvik::presets {

namespace {

using Error = std::optional<std::string>;
using dsp::ondril::presets::split_fields;
using dsp::ondril::presets::split_nonempty;

// Wraps the value in a one-entry map so that a single setting passes the same checks as a group.
Error merge_one(ParamMap& params, std::string_view name, double v) {
  return merge(params, ParamMap{{std::string(name), v}});
}

// "fenv=A,D,S,R" / "aenv=A,D,S,R".
Error envelope(ParamMap& params, std::string_view token, std::string_view name, std::string_view value) {
  const std::vector<std::string_view> parts = split_fields(value, ',');
  if (parts.size() != 4) return fmt::format("{}=attack,decay,sustain,release", name);
  const char* rows[4] = {"_attack_ms", "_decay_ms", "_sustain", "_release_ms"};
  // The four values are gathered first and merged together, so a bad third number leaves the
  // parameters untouched. Row names are joined from prefix and suffix: "fenv" and "_attack_ms"
  // give "fenv_attack_ms".
  ParamMap four;
  for (size_t i = 0; i < 4; ++i) {
    const auto v = util::read_f64(parts[i]);
    if (!v) return fmt::format("bad number in {}", token);
    four[std::string(name) + rows[i]] = *v;
  }
  return merge(params, four);
}

// "mod=source>destination:amount" / "wmod=...".
Error route(ParamMap& params, std::string_view token, std::string_view name, std::string_view value) {
  const size_t colon = value.find(':');
  // The arrow is looked for only in front of the colon. In "ab>cd:0.5" the arrow is at 2 and the
  // colon at 5, so the destination is the 5 - 2 - 1 = 2 characters between them.
  const size_t arrow = value.substr(0, colon).find('>');
  if (colon == std::string_view::npos || arrow == std::string_view::npos)
    return fmt::format("{}=source>destination:amount", name);
  const auto amount = util::read_f64(value.substr(colon + 1));
  if (!amount) return fmt::format("bad amount in {}", token);
  // The wheel flag is given as a boolean in both forms, so a later "mod=" for the same pair
  // switches off what "wmod=" switched on.
  nlohmann::json r = {{"from", std::string(value.substr(0, arrow))},
                      {"to", std::string(value.substr(arrow + 1, colon - arrow - 1))},
                      {"wheel", name == "wmod"}};
  // An infinite or NaN amount is passed as null, which set_mod rejects as not a number; left as a
  // number, infinity would be clamped to 1.
  r["amount"] = std::isfinite(*amount) ? nlohmann::json(*amount) : nlohmann::json(nullptr);
  return patch::set_mod(params, r);
}

Error setting(ParamMap& params, std::string_view token) {
  const size_t eq = token.find('=');
  if (eq == std::string_view::npos) return fmt::format("'{}' is not name=value", token);
  const std::string_view name = token.substr(0, eq), value = token.substr(eq + 1);
  if (name == "fenv" || name == "aenv") return envelope(params, token, name, value);
  if (name == "mod" || name == "wmod") return route(params, token, name, value);
  const auto row = index(name);
  if (!row) return fmt::format("no parameter '{}'", name);
  // Choice rows skip the number reader and go straight to string_value; other rows get there only
  // when their text does not read as a number.
  std::optional<double> v = kind(*row) == kChoice ? std::nullopt : util::read_f64(value);
  if (!v) {
    const auto typed = string_value(name, value);
    if (!typed->ok()) return typed->error();
    v = typed->value();
  }
  return merge_one(params, name, *v);
}

// Collects presets from lines fed in text order. At most one preset is open at a time: a header
// closes the one before it and opens the next, and the lines that follow change the open one.
class Reader {
 public:
  Error line(std::string_view text) {
    if (text.empty() || text.front() == '#') return std::nullopt;
    if (text.front() == '=') return header(text.substr(1));
    if (!current_) return "settings before the first header";
    // Replaces the whole parameter map, so settings placed above the "@" line in the same preset
    // are lost.
    if (text.front() == '@') return inherit(utf8::trim(text.substr(1)));
    if (text.substr(0, 4) == "seq:") {
      auto steps = patch::parse_pattern(text.substr(4));
      if (!steps) return steps.error();
      patch::set_pattern(current_->params, *steps);
      return std::nullopt;
    }
    for (std::string_view token : utf8::split_white_space(text))
      if (Error e = setting(current_->params, token)) return e;
    return std::nullopt;
  }

  // Closes the last preset, which no further header would do. The list is moved out, so this is
  // the final call on a reader.
  std::vector<Preset> finish() {
    close();
    return std::move(list_);
  }

 private:
  Error header(std::string_view text) {
    close();
    const std::vector<std::string_view> fields = split_fields(text, '|');
    if (fields.size() < 4) return "header is = Name | category | about | tags | level";
    if (std::find(CATEGORIES.begin(), CATEGORIES.end(), fields[1]) == CATEGORIES.end())
      return fmt::format("unknown category '{}'", fields[1]);
    // The text fields are views, so the parsed text must outlive the presets.
    current_ = Preset{fields[0], fields[1], fields[2], split_nonempty(fields[3], ','), defaults()};
    // Cleared so that a header without a level does not take over the previous one's. A fifth
    // field that is unreadable or not finite also leaves it empty, and level_db then stays as the
    // settings made it.
    level_.reset();
    if (fields.size() >= 5)
      if (const auto v = util::read_f64(fields[4]); v && std::isfinite(*v)) level_ = *v;
    return std::nullopt;
  }

  Error inherit(std::string_view name) {
    // Holds closed presets only, so a preset cannot inherit from itself or from a later one. The
    // name must match exactly.
    for (const Preset& p : list_)
      if (p.name == name) {
        current_->params = p.params;
        return std::nullopt;
      }
    return fmt::format("no earlier preset '{}'", name);
  }

  // The header's level is set last, over any level_db setting and any inherited level.
  void close() {
    if (!current_) return;
    if (level_) current_->params["level_db"] = *level_;
    list_.push_back(std::move(*current_));
    // Moving the value out leaves the optional engaged; without the reset the next close would add
    // the emptied preset again.
    current_.reset();
  }

  std::vector<Preset> list_;
  std::optional<Preset> current_;
  std::optional<double> level_;
};

}  // namespace

util::Result<std::vector<Preset>> parse(std::string_view text) {
  Reader reader;
  size_t number = 0;
  // The bound includes text.size(), so text ending in a newline gets one last empty line, and
  // empty text passes through once and yields no presets.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = text.find('\n', start);
    std::string_view one = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    ++number;
    // The count includes blank and comment lines, so the number matches the position in the text.
    // The first failure drops the presets read so far.
    if (Error e = reader.line(utf8::trim(one))) return util::err(ondril::presets::line_error(number, *e));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return reader.finish();
}

}  // namespace dsp::zorvik::presets
