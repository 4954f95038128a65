// Reading the factory preset text into preset records.
#include "engine/dsp/ondril/preset_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_edit.h"
#include "engine/util/utf8.h"
#include "engine/util/decimal.h"

namespace dsp::ondril::presets {

namespace {

// Sections whose unit lives in the effect rack under "fx_<section>_".
constexpr std::string_view kRackSections[] = {"eq",      "dist",    "comp",    "gate",      "tape",      "pump",
                                              "delay",   "chorus",  "phaser",  "reverb",    "flanger",   "shimmer",
                                              "shifter", "dimension", "resonator", "wah"};

// The envelope sections' short keys.
constexpr std::pair<std::string_view, std::string_view> kEnvKeys[] = {
    {"a", "attack_ms"},      {"d", "decay_ms"},       {"h", "hold_ms"},         {"r", "release_ms"},
    {"s", "sustain"},        {"ac", "attack_curve"},  {"dc", "decay_curve"},    {"rc", "release_curve"},
};


std::optional<std::string> merge_one(ParamMap& params, const std::string& id, double value) {
  return merge(params, ParamMap{{id, value}});
}

// One "mod" route token: source>destination=amount[*via].
std::optional<std::string> route(ParamMap& params, std::string_view token) {
  // The first "=" splits the token, and ">" is sought only to its left. "lfo1>cutoff=0.5*macro1"
  // gives source "lfo1", destination "cutoff", amount 0.5 and via "macro1".
  const size_t eq = token.find('=');
  if (eq == std::string_view::npos) return fmt::format("bad mod '{}'", token);
  const std::string_view left = token.substr(0, eq);
  const size_t gt = left.find('>');
  if (gt == std::string_view::npos) return fmt::format("bad mod '{}'", token);
  std::string_view right = token.substr(eq + 1);
  std::optional<std::string_view> via;
  if (const size_t star = right.find('*'); star != std::string_view::npos) {
    // A star with nothing after it leaves `via` unset, as if the star were not there. The star is
    // cut off either way, because the amount must be read from the number alone.
    if (star + 1 < right.size()) via = right.substr(star + 1);
    right = right.substr(0, star);
  }
  const auto amount = util::read_f64(right);
  if (!amount) return fmt::format("bad amount in '{}'", token);
  auto slot = patch::set_mod(params, left.substr(0, gt), left.substr(gt + 1), via, *amount);
  if (!slot) return slot.error();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> set_kv(ParamMap& params, std::string_view id, std::string_view value) {
  const auto row = index(id);
  if (!row) return fmt::format("no parameter '{}'", id);
  double v = 0.0;
  // The number is tried first, so only a value that doesn't read as a decimal goes to the row's
  // own words.
  if (const auto number = util::read_f64(value)) {
    v = *number;
  } else {
    auto typed = string_value(id, value);
    if (!*typed) return typed->error();
    v = typed->value();
  }
  return merge_one(params, std::string(id), v);
}

std::optional<std::string> TextReader::line(std::string_view text) {
  text = utf8::trim(text);
  // "#" marks a comment only at the start of a line; further along it is part of the text.
  if (text.empty() || text.front() == '#') return std::nullopt;
  if (text.front() == '=') return header(text.substr(1));
  // This check keeps `list_.back()` valid in `inherit`, `section` and `pairs`. The header test has
  // to stand above it, since a header is what adds the first preset.
  if (list_.empty()) return "settings before the first preset";
  if (text.front() == '@') return inherit(utf8::trim(text.substr(1)));
  return section(text);
}

std::optional<std::string> TextReader::header(std::string_view text) {
  const auto fields = split_fields(text, '|');
  // The level is an optional fifth field, and fields past it are ignored.
  if (fields.size() < 4) return "header needs name | category | description | tags";
  if (std::find(CATEGORIES.begin(), CATEGORIES.end(), fields[1]) == CATEGORIES.end())
    return fmt::format("unknown category '{}'", fields[1]);
  Preset p;
  p.name = fields[0];
  p.category = fields[1];
  p.description = fields[2];
  p.tags = split_nonempty(fields[3], ',');
  if (fields.size() >= 5) {
    const auto level = util::read_f64(fields[4]);
    if (!level) return "bad level";
    if (auto e = merge_one(p.params, "level_db", *level)) return e;
  }
  // The preset joins the list only after every check has passed, so a failing header adds nothing
  // and the previous preset stays the current one.
  list_.push_back(std::move(p));
  return std::nullopt;
}

std::optional<std::string> TextReader::inherit(std::string_view name) {
  // The name must match exactly, and the earliest preset of that name wins. The current preset is
  // in the list too, so its own name can be found.
  const auto found = std::find_if(list_.begin(), list_.end(), [&](const Preset& p) { return p.name == name; });
  if (found == list_.end()) return fmt::format("no earlier preset '{}'", name);
  Preset& self = list_.back();
  // The level belongs to the preset's own header and is not inherited. If the source has -3 and
  // this header gives -6, the result keeps -6; if this header gives none, the copied -3 is erased.
  std::optional<double> own_level;
  if (const auto it = self.params.find("level_db"); it != self.params.end()) own_level = it->second;
  ParamMap params = found->params;  // copies first: the preset may inherit from itself
  std::vector<std::string_view> tables = found->tables;
  // The copy replaces the whole map, so settings written above the "@" line are lost, apart from
  // the level. Such a line belongs directly under the header.
  self.params = std::move(params);
  self.tables = std::move(tables);
  if (own_level) {
    self.params.insert_or_assign("level_db", *own_level);
  } else {
    self.params.erase("level_db");
  }
  return std::nullopt;
}

std::optional<std::string> TextReader::section(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return "expected 'section: key=value'";
  const std::string_view name = utf8::trim(text.substr(0, colon));
  const std::string_view body = text.substr(colon + 1);
  Preset& p = list_.back();

  if (name == "tables") {
    auto names = utf8::split_white_space(body);
    if (names.size() > kMaxTables) return fmt::format("a preset carries at most {} tables", kMaxTables);
    // The names replace the earlier list, including inherited ones, so a "tables:" line with an
    // empty body clears it.
    p.tables = std::move(names);
    return std::nullopt;
  }
  if (name == "mod") {
    for (const std::string_view token : utf8::split_white_space(body))
      if (auto e = route(p.params, token)) return e;
    return std::nullopt;
  }
  // Keys under "set" are full parameter ids: they get no prefix, and no unit is switched on.
  if (name == "set") return pairs(name, body, "");

  // The unit or source the section names, switched on before its body is read.
  std::string prefix;
  bool switched = true;
  const bool rack = std::find(std::begin(kRackSections), std::end(kRackSections), name) != std::end(kRackSections);
  if (name == "sub" || name == "noise") {
    prefix = fmt::format("{}_", name);
  } else if (rack) {
    prefix = fmt::format("fx_{}_", name);
  } else if (name == "fxfilter") {
    prefix = "fx_filter_";
  } else if (name.starts_with("osc") || (name.size() > 5 && name.starts_with("filter"))) {
    prefix = fmt::format("{}_", name);
  } else if (name.starts_with("env") || name.starts_with("lfo")) {
    prefix = fmt::format("{}_", name);
    // Envelopes and LFOs get the prefix only; no "on" parameter is written for them.
    switched = false;
  } else {
    return fmt::format("unknown section '{}'", name);
  }
  // Switching on comes before the pairs, so a section with an empty body still turns its unit on,
  // and an "on=0" in the body is applied after this and has the last word.
  if (switched)
    if (auto e = merge_one(p.params, prefix + "on", 1.0)) return e;
  return pairs(name, body, prefix);
}

std::optional<std::string> TextReader::pairs(std::string_view section, std::string_view body,
                                             const std::string& prefix) {
  ParamMap& params = list_.back().params;
  const bool env = section.starts_with("env");
  const bool lfo = section.starts_with("lfo");
  for (const std::string_view token : utf8::split_white_space(body)) {
    // Only the first "=" splits the token; a later one stays in the value.
    const size_t eq = token.find('=');
    if (eq == std::string_view::npos) return fmt::format("expected key=value, got '{}'", token);
    std::string_view key = token.substr(0, eq);
    const std::string_view value = token.substr(eq + 1);
    auto fail = [&](const std::string& inner) { return fmt::format("{}: {}: {}", section, token, inner); };
    if (env) {
      // The short key "a" in section "env1" becomes "attack_ms" and so writes "env1_attack_ms".
      // Long keys match no short key and pass unchanged. The loop may run on after a hit because
      // no long key is also a short one.
      for (const auto& [short_key, long_key] : kEnvKeys)
        if (key == short_key) key = long_key;
    }
    // The comma tells the two forms apart: "steps=8" falls through and sets just the count, while
    // "steps=0,0.5,1" on "lfo1" sets "lfo1_steps" to 3, "lfo1_shape" to "steps" and "lfo1_s1" to
    // "lfo1_s3".
    if (lfo && key == "steps" && value.find(',') != std::string_view::npos) {
      // A drawn step list: the count, the drawn shape, then each step in order.
      std::vector<std::string_view> pieces;
      // Empty pieces are kept, so a trailing comma adds one more step to the count, with an empty
      // text as its value.
      for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        pieces.push_back(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      if (auto e = set_kv(params, prefix + "steps", fmt::format("{}", pieces.size()))) return fail(*e);
      if (auto e = set_kv(params, prefix + "shape", "steps")) return fail(*e);
      // Step ids count from 1. Only as many steps as the list has are written; later ones keep
      // what they held, for example from an inherited preset.
      for (size_t i = 0; i < pieces.size(); ++i)
        if (auto e = set_kv(params, fmt::format("{}s{}", prefix, i + 1), pieces[i])) return fail(*e);
      continue;
    }
    if (auto e = set_kv(params, prefix + std::string(key), value)) return fail(*e);
  }
  return std::nullopt;
}

util::Result<std::vector<Preset>> parse_src(std::string_view text) {
  TextReader reader;
  size_t number = 1;
  // `start` may equal the text's size, which happens for an empty text or after a final newline.
  // That last empty line is skipped by `line`. Blank and comment lines advance `number` too, so an
  // error names the true line of the text.
  for (size_t start = 0; start <= text.size(); ++number) {
    const size_t end = text.find('\n', start);
    const std::string_view one = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The first failing line ends the reading, and the presets read before it are dropped with the
    // reader.
    if (auto e = reader.line(one)) return util::err(line_error(number, *e));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return reader.take();
}

}  // namespace dsp::ondril::presets
