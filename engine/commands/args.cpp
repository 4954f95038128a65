/*
 * Turns loosely typed JSON arguments into typed values without throwing on a wrong shape. The
 * readers share one lookup that yields a null pointer for a missing key or for arguments that are
 * no object, and each then checks the JSON type itself, so a wrong type counts as absent. The
 * note-length parser is separate: it strips a suffix, reads a fraction or a plain number, and
 * scales the result.
 */
#include "engine/commands/args.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace commands {
namespace {

// The pointer refers into `args`, so it is valid only as long as `args` lives unchanged.
const Json* entry(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view t) {
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  return t;
}

// A whole-text decimal number, or none.
std::optional<double> number(std::string_view t) {
  if (t.empty() || t.front() == '+') return std::nullopt;
  double v = 0.0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

util::Result<std::string> s(const Json& args, std::string_view key) {
  const Json* v = entry(args, key);
  if (v == nullptr || !v->is_string()) return util::err(fmt::format("missing '{}'", key));
  return v->get<std::string>();
}

std::optional<std::string> os(const Json& args, std::string_view key) {
  const Json* v = entry(args, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> ob(const Json& args, std::string_view key) {
  const Json* v = entry(args, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<double> of(const Json& args, std::string_view key) {
  const Json* v = entry(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

util::Result<double> grid_beats(std::string_view text) {
  auto fail = [&] { return util::err(fmt::format("'{}' is not a note value", text)); };
  std::string_view t = trim(text);
  double factor = 1.0;
  // The suffix has to go before the number is read, since number() accepts only text it can use to
  // the last character.
  if (!t.empty() && (t.back() == 'T' || t.back() == 't')) {
    factor = 2.0 / 3.0;
    t.remove_suffix(1);
  } else if (!t.empty() && (t.back() == 'D' || t.back() == '.')) {
    // A final dot is taken as the dotted mark, not as a decimal point: "2." gives 2 x 1.5 = 3
    // beats.
    factor = 1.5;
    t.remove_suffix(1);
  }
  double beats = 0.0;
  if (size_t slash = t.find('/'); slash != std::string_view::npos) {
    auto a = number(trim(t.substr(0, slash)));
    auto b = number(trim(t.substr(slash + 1)));
    if (!a || !b || *b == 0.0) return fail();
    // "1/16" gives 4 x 1 / 16 = 0.25 beats; with "." it becomes 0.375, with "T" about 0.167.
    beats = 4.0 * *a / *b;
  } else {
    auto v = number(t);
    if (!v) return fail();
    beats = *v;
  }
  beats *= factor;
  // from_chars also reads "inf" and "nan", so those texts are turned away here.
  if (!std::isfinite(beats) || beats <= 0.0) return fail();
  return beats;
}

}  // namespace commands
