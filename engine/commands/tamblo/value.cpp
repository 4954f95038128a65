/*
 * Reads one setting value, absolute or relative, from JSON. Booleans and numbers return at once,
 * and only texts go through trimming, sign detection and decimal parsing.
 */
#include "engine/commands/tamblo/value.h"

#include <string>

#include "engine/util/decimal.h"

namespace commands::tamblo {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

util::Result<double> value_of(const Json& value, std::string_view key, double present) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  // A JSON number is absolute even when negative: -3 sets -3, while the text "-3" lowers the
  // present value by 3.
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return util::err(std::string(key) + ": give a number");

  const std::string& given = value.get_ref<const std::string&>();
  // Only this view is narrowed, so the error below can quote the whole text.
  std::string_view t = given;
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && (blank(t.back()) || letter(t.back()))) t.remove_suffix(1);
  // Must be decided before the plus signs are removed. A minus stays in the text as part of the
  // number, so "-1.5" with a present value of 4 gives 4 + -1.5 = 2.5.
  const bool relative = !t.empty() && (t.front() == '+' || t.front() == '-');
  while (!t.empty() && t.front() == '+') t.remove_prefix(1);
  const auto v = util::read_f64(t);
  if (!v) return util::err(std::string(key) + ": '" + given + "' is not a number (use 3, \"+2\" or \"-1.5\")");
  return relative ? present + *v : *v;
}

}  // namespace commands::tamblo
