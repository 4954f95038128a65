/*
 * Reads a whole text as a floating-point number, in a grammar checked here rather than left to the
 * library. check strips the sign and accepts or refuses the text, then std::from_chars computes
 * the value of the unsigned rest. When that value does not fit the type, magnitude decides between
 * infinity and zero. Both public readers share one template, so a float is parsed directly and not
 * rounded twice through double.
 */
#include "engine/util/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/util/text.h"

namespace util {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Checks the grammar; on success `body` is the text without its sign, `neg` tells a leading '-'
// and `word` an "inf", "infinity" or "nan".
bool check(std::string_view t, std::string_view& body, bool& neg, bool& word) {
  size_t i = 0;
  neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    neg = t[i] == '-';
    ++i;
  }
  std::string_view rest = t.substr(i);
  std::string low = ascii_lower(rest);
  // Matched in any letter case and only as the entire rest, so "info" falls through to the numeral
  // rules and fails.
  if (low == "inf" || low == "infinity" || low == "nan") {
    word = true;
    body = rest;
    return true;
  }
  word = false;
  size_t j = 0, int_digits = 0, frac_digits = 0;
  while (j < rest.size() && digit(rest[j])) ++j, ++int_digits;
  if (j < rest.size() && rest[j] == '.') {
    ++j;
    while (j < rest.size() && digit(rest[j])) ++j, ++frac_digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "", "+" and "." do
  // not.
  if (int_digits + frac_digits == 0) return false;
  if (j < rest.size() && (rest[j] == 'e' || rest[j] == 'E')) {
    ++j;
    if (j < rest.size() && (rest[j] == '+' || rest[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < rest.size() && digit(rest[j])) ++j, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Anything left over, a trailing space included, refuses the text.
  if (j != rest.size()) return false;
  body = rest;
  return true;
}

// Decimal order of magnitude of a checked unsigned numeral: > 0 means at least 1.
long magnitude(std::string_view s) {
  size_t e = s.find_first_of("eE");
  std::string_view mant = s.substr(0, e);
  long exp = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = s.substr(e + 1);
    bool en = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.remove_prefix(1);
    for (char c : ex) {
      exp = exp * 10 + (c - '0');
      // Stops before a very long exponent can overflow; by then it is far outside the range of
      // either type.
      if (exp > 100000) break;
    }
    if (en) exp = -exp;
  }
  size_t dot = mant.find('.');
  std::string_view ip = mant.substr(0, dot);
  std::string_view fp = dot == std::string_view::npos ? std::string_view() : mant.substr(dot + 1);
  size_t k = 0;
  while (k < ip.size() && ip[k] == '0') ++k;
  // Counts integer digits after the leading zeros: "1e400" gives 1 + 400 = 401, so it overflowed.
  if (k < ip.size()) return long(ip.size() - k) + exp;
  size_t z = 0;
  while (z < fp.size() && fp[z] == '0') ++z;
  // Zeros after the point lower the order: "0.001e-400" gives -2 - 400 = -402, so it underflowed.
  return -long(z) + exp;
}

template <class T>
std::optional<T> read(std::string_view text) {
  std::string_view body;
  bool neg = false, word = false;
  if (!check(text, body, neg, word)) return std::nullopt;
  T v{};
  if (word) {
    v = ascii_lower(body) == "nan" ? std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::infinity();
  } else {
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    // from_chars reports overflow and underflow with the same code and leaves v unchanged, so the
    // text itself has to tell them apart.
    if (ec == std::errc::result_out_of_range)
      v = magnitude(body) > 0 ? std::numeric_limits<T>::infinity() : T(0);
    else if (ec != std::errc() || p != body.data() + body.size())
      return std::nullopt;
  }
  // The sign is applied last, so it also reaches infinity and zero: "-0" gives negative zero.
  return neg ? -v : v;
}

}  // namespace

std::optional<double> read_f64(std::string_view text) { return read<double>(text); }
std::optional<float> read_f32(std::string_view text) { return read<float>(text); }

}  // namespace util
