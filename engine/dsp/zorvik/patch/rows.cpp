// Modulation routes and step patterns on a Zorvik parameter map.
#include "engine/dsp/zorvik/patch/rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/zorvik/choices.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/util/utf8.h"

namespace dsp::zorvik::patch {

namespace {

// Maps modulation routes and step patterns onto flat parameter rows and back. Each route and each
// step is a block of consecutive rows, reached for reading and writing through the same two index
// functions. A route is checked completely before its first row is written, so a rejected one
// leaves the map as it was. Pattern text becomes steps, the steps become rows, and the readers
// rebuild steps and text from the part of the slots that the stored length covers.
constexpr size_t kMods = 6, kSteps = 16;

// Four rows per route, k choosing source, destination, amount or wheel: n = 2, k = 1 gives
// kModRow0 + 9.
size_t mod_row(size_t n, size_t k) { return kModRow0 + 4 * n + k; }   // n from 0
// Five rows per step, k choosing note, on, tie, accent or glide: n = 3, k = 4 gives kStepRow0 +
// 19.
size_t step_row(size_t n, size_t k) { return kStepRow0 + 5 * n + k; }  // n from 0

// Stores the value as given, so callers must bring it into range first. The name string is built
// only when the row is missing from the map.
void put(ParamMap& params, size_t row, double v) {
  const std::string_view name = row_spec(row).name;
  if (auto it = params.find(name); it != params.end())
    it->second = v;
  else
    params.emplace(std::string(name), v);
}

std::string not_a_step(std::string_view token) {
  return fmt::format(
      "'{}' is not a step: a semitone number (0, 12, -5) or r for a rest, with ! accent, / glide, ~ tie", token);
}

// One token of a pattern text.
util::Result<seq::Step> parse_step(std::string_view token) {
  seq::Step s;
  std::string_view body = token;
  // Flags come off the end one at a time, so they may stand in any order or repeat: "7!/" loses
  // "/" and then "!", leaving "7".
  while (!body.empty() && (body.back() == '!' || body.back() == '/' || body.back() == '~')) {
    const char f = body.back();
    s.accent = s.accent || f == '!';
    s.glide = s.glide || f == '/';
    s.tie = s.tie || f == '~';
    body.remove_suffix(1);
  }
  // Tested after the flags are gone, so "r~" is a rest with a tie. A lone "-" is taken here as a
  // rest and does not reach the sign handling below.
  if (body == "r" || body == "R" || body == "_" || body == "-" || body == "." || body == "rest") {
    s.on = false;
    s.note = 0;
    return s;
  }
  while (!body.empty() && body.front() == '+') body.remove_prefix(1);
  // from_chars reads a minus but no plus, which is why plus signs are dropped beforehand and only
  // the minus is stepped over.
  const size_t digits_from = !body.empty() && body.front() == '-' ? 1 : 0;
  if (body.size() == digits_from) return util::err(not_a_step(token));
  for (size_t i = digits_from; i < body.size(); ++i)
    if (body[i] < '0' || body[i] > '9') return util::err(not_a_step(token));
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), n);
  // Only digits are left by now, so this catches numbers too large for 32 bits, such as
  // 99999999999.
  if (ec != std::errc() || end != body.data() + body.size()) return util::err(not_a_step(token));
  s.on = true;
  // Clamped before narrowing to eight bits: 30 becomes 24.
  s.note = int8_t(std::clamp(n, -24, 24));
  return s;
}

bool above_half(const ParamMap& params, size_t row) { return value(params, row) > 0.5; }

}  // namespace

std::optional<std::string> set_mod(ParamMap& params, const nlohmann::json& route) {
  // Each key is tested with contains before it is read, because operator[] on a const object is
  // undefined for a missing key.
  if (!route.is_object() || !route.contains("from") || !route["from"].is_string()) return "each mod needs 'from'";
  if (!route.contains("to") || !route["to"].is_string()) return "each mod needs 'to'";
  const util::Result<double> src = enum_value(kModRow0, route["from"].get_ref<const std::string&>());
  if (!src) return src.error();
  const util::Result<double> dst = enum_value(kModRow0 + 1, route["to"].get_ref<const std::string&>());
  if (!dst) return dst.error();
  if (!route.contains("amount") || !route["amount"].is_number()) return "each mod needs 'amount' (-1 to 1)";
  const double amount = std::clamp(route["amount"].get<double>(), -1.0, 1.0);
  std::optional<bool> wheel;
  if (route.contains("wheel") && route["wheel"].is_boolean()) wheel = route["wheel"].get<bool>();

  std::optional<size_t> row;
  // An existing row for the same pair wins over a free one, so editing a route does not create a
  // second copy of it.
  for (size_t n = 0; n < kMods && !row; ++n)
    if (value(params, mod_row(n, 0)) == *src && value(params, mod_row(n, 1)) == *dst) row = n;
  for (size_t n = 0; n < kMods && !row; ++n)
    if (value(params, mod_row(n, 0)) == 0 || value(params, mod_row(n, 1)) == 0 || value(params, mod_row(n, 2)) == 0)
      row = n;
  if (!row) return "all six modulation rows are in use; set one's amount to 0 to free it";

  if (amount == 0) {
    for (size_t k = 0; k < 4; ++k) put(params, mod_row(*row, k), 0.0);
    return std::nullopt;
  }
  put(params, mod_row(*row, 0), *src);
  put(params, mod_row(*row, 1), *dst);
  put(params, mod_row(*row, 2), amount);
  // Without a boolean "wheel" the stored flag stays, so a change of amount alone keeps the wheel
  // setting.
  if (wheel) put(params, mod_row(*row, 3), *wheel ? 1.0 : 0.0);
  return std::nullopt;
}

util::Result<std::vector<seq::Step>> parse_pattern(std::string_view text) {
  const std::vector<std::string_view> tokens = utf8::split_white_space(text);
  if (tokens.empty()) return util::err("the pattern is empty");
  std::vector<seq::Step> steps;
  for (std::string_view token : tokens) {
    // Checked before the token is parsed, so a seventeenth token reports the length even when it
    // is malformed.
    if (steps.size() == kSteps) return util::err("a pattern has at most 16 steps");
    util::Result<seq::Step> s = parse_step(token);
    if (!s) return util::err(s.error());
    steps.push_back(*s);
  }
  return steps;
}

void set_pattern(ParamMap& params, const std::vector<seq::Step>& steps) {
  // Runs over all slots, not just the given steps, so nothing of a longer earlier pattern remains.
  for (size_t n = 0; n < kSteps; ++n) {
    const seq::Step s = n < steps.size() ? steps[n] : seq::Step{};
    put(params, step_row(n, 0), double(s.note));
    put(params, step_row(n, 1), s.on ? 1.0 : 0.0);
    put(params, step_row(n, 2), s.tie ? 1.0 : 0.0);
    put(params, step_row(n, 3), s.accent ? 1.0 : 0.0);
    put(params, step_row(n, 4), s.glide ? 1.0 : 0.0);
  }
  put(params, *index("seq_length"), double(std::clamp<size_t>(steps.size(), 1, kSteps)));
}

size_t pattern_length(const ParamMap& params) {
  const double r = std::round(value(params, *index("seq_length")));
  // Large values and infinity return here, before the cast, which is undefined for a double that
  // does not fit.
  if (r >= double(kSteps)) return kSteps;
  return r >= 1.0 ? size_t(r) : 1;  // below 1, and not a number, read as 1
}

std::vector<seq::Step> steps_of(const ParamMap& params) {
  const size_t len = pattern_length(params);
  std::vector<seq::Step> steps(len);
  for (size_t n = 0; n < len; ++n) {
    seq::Step& s = steps[n];
    const double note = std::round(value(params, step_row(n, 0)));
    // The limits are tested before the cast for the same reason; note == note fails only for NaN,
    // which becomes 0.
    s.note = note >= 127.0 ? 127 : note <= -128.0 ? -128 : note == note ? int8_t(note) : 0;
    s.on = above_half(params, step_row(n, 1));
    s.tie = above_half(params, step_row(n, 2));
    s.accent = above_half(params, step_row(n, 3));
    s.glide = above_half(params, step_row(n, 4));
  }
  return steps;
}

// A rest prints no note number, so the note stored under it is lost in the text. A stored 30
// prints as "30" but parse_pattern reads it back as 24.
std::string pattern_text(const ParamMap& params) {
  std::string out;
  for (const seq::Step& s : steps_of(params)) {
    if (!out.empty()) out += ' ';
    out += s.on ? std::to_string(int(s.note)) : "r";
    if (s.accent) out += '!';
    if (s.glide) out += '/';
    if (s.tie) out += '~';
  }
  return out;
}

}  // namespace dsp::zorvik::patch
