// The JSON cursor: tokens, strings, numbers, nesting and the places of errors.
//
// Places follow one rule: an error about a value that has been read ("invalid type",
// "missing field" ...) is placed after the last byte read, so its column is that byte's; a
// syntax error is placed at the byte that could not be taken, so its column is that byte's
// own. Positions are only worked out when an error is made, from the byte offset.
#include "engine/json/reader.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

namespace json {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes one to four bytes by the size of the code point: 0x20AC, for example, becomes E2 82 AC.
// The caller has already joined surrogate pairs and refused lone halves, so no surrogate arrives
// here.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void Reader::skip_ws() {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

// Judges by the first byte alone and leaves it unread, so "nope" counts as null here and only
// fails later in parse_ident. Afterwards pos_ stands on that byte, which the parse functions rely
// on.
Reader::Kind Reader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return Kind::end;
  switch (text_[pos_]) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    case '-': return Kind::number;
    default: return is_digit(text_[pos_]) ? Kind::number : Kind::other;
  }
}

// The offset equals the number of bytes read so far, which makes the column that of the last byte
// read. Only the first failure is recorded, so a caller further up may fail again without hiding
// the real cause. The constant false lets callers write `return fail(...)`.
bool Reader::fail(std::string message) {
  if (!failed_) {
    failed_ = true;
    message_ = std::move(message);
    error_offset_ = pos_;
  }
  return false;
}

// Counts the refused byte too: in `[1 2]` the missing comma is noticed at offset 3, so column 4 is
// reported. At the end of the text there is no such byte, and the offset is held to the text's
// size.
bool Reader::fail_here(std::string message) {
  if (!failed_) {
    failed_ = true;
    message_ = std::move(message);
    error_offset_ = std::min(pos_ + 1, text_.size());
  }
  return false;
}

// For a value that has already been read past, such as a number found too large for its target
// only after parsing; pos_ would then point behind it.
bool Reader::fail_at(size_t offset, std::string message) {
  if (!failed_) {
    failed_ = true;
    message_ = std::move(message);
    error_offset_ = std::min(offset + 1, text_.size());
  }
  return false;
}

Error Reader::error() const {
  Error e;
  e.message = message_;
  e.line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < error_offset_ && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++e.line;
      line_start = i + 1;
    }
  }
  e.column = static_cast<uint32_t>(error_offset_ - line_start);
  return e;
}

std::string Reader::describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::u64: return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::i64: return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::f64: break;
  }
  // Plain decimal notation of the shortest digits, and always a decimal point: `24.0`,
  // `18446744073709552000.0`, `0.001`.
  if (!std::isfinite(n.f)) return std::string("floating point `") + (std::isnan(n.f) ? "NaN" : n.f < 0 ? "-inf" : "inf") + "`";
  // The shortest scientific form of a double takes at most 24 characters, so to_chars cannot run
  // out of room and its result needs no check.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, n.f, std::chars_format::scientific);
  std::string_view sci(buf, size_t(res.ptr - buf));
  std::string s;
  if (sci.front() == '-') {
    s += '-';
    sci.remove_prefix(1);
  }
  const size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits += c;
  int exp = 0;
  std::string_view es = sci.substr(e_at + 1);
  // from_chars refuses a leading plus sign, which to_chars writes for exponents that are not
  // negative.
  if (es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  // The number of digits that stand before the decimal point. 24.0 arrives as "2.4e+01": digits
  // "24", point 2, so ".0" is appended. 0.001 arrives as "1e-03": digits "1", point -2, so two
  // zeros go between "0." and the digit. 1.5 has digits "15" and point 1 and is split in the
  // middle.
  const int point = exp + 1;
  if (point <= 0) {
    s += "0.";
    s.append(size_t(-point), '0');
    s += digits;
  } else if (point >= int(digits.size())) {
    s += digits;
    s.append(size_t(point - int(digits.size())), '0');
    s += ".0";
  } else {
    s += digits.substr(0, size_t(point));
    s += '.';
    s += digits.substr(size_t(point));
  }
  return "floating point `" + s + "`";
}

std::string Reader::describe(std::string_view s) {
  std::string out = "string \"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 15];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// ---------------------------------------------------------------------------------------------
// Scalars

bool Reader::parse_ident(std::string_view rest) {
  // The caller has already taken the first letter. pos_ stops on the first byte that differs, so
  // the error is placed there. What follows the word is not looked at: "nullx" passes here, and
  // the x is refused by whichever call comes next.
  for (char c : rest) {
    if (pos_ >= text_.size()) return fail_here("EOF while parsing a value");
    if (text_[pos_] != c) return fail_here("expected ident");
    ++pos_;
  }
  return true;
}

bool Reader::read_null() {
  if (peek() != Kind::null) return invalid_type("null");
  ++pos_;
  return parse_ident("ull");
}

bool Reader::read_bool(bool& out) {
  if (peek() != Kind::boolean) return invalid_type("a boolean");
  out = text_[pos_++] == 't';
  return parse_ident(out ? "rue" : "alse");
}

bool Reader::read_number(Number& out) {
  if (peek() != Kind::number) return invalid_type("a number");
  return parse_number(out);
}

bool Reader::read_string(std::string& out) {
  if (peek() != Kind::string) return invalid_type("a string");
  // parse_string appends, so text left over from an earlier read must go first.
  out.clear();
  return parse_string(&out);
}

// pos_ must stand on a minus sign or a digit, since the first byte is read without a bounds check.
// One pass checks the JSON grammar and gathers the integer part in mant; a number with a fraction
// or exponent, or an integer that does not fit, is converted from the same bytes by from_chars
// afterwards.
bool Reader::parse_number(Number& out) {
  const size_t start = pos_;
  out.at = start;
  const size_t n = text_.size();
  bool neg = false;
  if (text_[pos_] == '-') {
    neg = true;
    ++pos_;
  }
  if (pos_ >= n) return fail_here("EOF while parsing a value");
  uint64_t mant = 0;
  bool overflow = false;
  size_t int_digits = 0;  // significant digits before the point
  long long frac_zeros = 0;  // zeros right after the point when there are none before it
  // A leading zero must stand alone, so "01" fails at its second digit. int_digits stays 0 in this
  // case, which is what makes the fraction loop count the zeros after the point.
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < n && is_digit(text_[pos_])) return fail_here("invalid number");
  } else if (is_digit(text_[pos_])) {
    while (pos_ < n && is_digit(text_[pos_])) {
      const unsigned d = unsigned(text_[pos_] - '0');
      // Tested before multiplying, because the product would wrap unnoticed. With mant at
      // 1844674407370955161 a further 5 still fits and gives the largest uint64_t, while a 6 sets
      // overflow. From then on mant is meaningless and is not used.
      if (mant > (UINT64_MAX - d) / 10) overflow = true;
      mant = mant * 10 + d;
      ++int_digits;
      ++pos_;
    }
  } else {
    return fail_here("invalid number");
  }
  bool is_float = false;
  if (pos_ < n && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (pos_ >= n) return fail_here("EOF while parsing a value");
    if (!is_digit(text_[pos_])) return fail_here("invalid number");
    bool leading = int_digits == 0;
    while (pos_ < n && is_digit(text_[pos_])) {
      if (leading && text_[pos_] == '0') ++frac_zeros;
      else leading = false;
      ++pos_;
    }
  }
  long long exp = 0;
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    bool eneg = false;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) eneg = text_[pos_++] == '-';
    if (pos_ >= n) return fail_here("EOF while parsing a value");
    if (!is_digit(text_[pos_])) return fail_here("invalid number");
    while (pos_ < n && is_digit(text_[pos_])) {
      // Stops growing once it has six digits, so an endless exponent cannot overflow the counter;
      // the remaining digits are still read past. The value only serves the range decision below,
      // as from_chars reads the exponent from the text itself.
      if (exp < 100000) exp = exp * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (eneg) exp = -exp;
  }
  if (!is_float && !overflow) {
    if (!neg) {
      out.kind = Number::Kind::u64;
      out.u = mant;
      return true;
    }
    // The negative range reaches one further than the positive one. 2^63 is mapped to INT64_MIN
    // directly, because negating it as an int64_t would overflow. "-0" becomes the integer 0 here,
    // while "-0.0" stays a float and keeps its sign. Anything below INT64_MIN falls through to the
    // float path.
    if (mant <= (uint64_t(1) << 63)) {
      out.kind = Number::Kind::i64;
      out.i = mant == (uint64_t(1) << 63) ? INT64_MIN : -static_cast<int64_t>(mant);
      return true;
    }
  }
  // Everything else is a 64-bit float, correctly rounded by from_chars (locale independent).
  out.kind = Number::Kind::f64;
  const char* b = text_.data() + start;
  const char* e = text_.data() + pos_;
  auto res = std::from_chars(b, e, out.f);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large is an error; too small reads as zero. The decimal place of the first
    // significant digit tells which one happened.
    const long long first = int_digits > 0 ? static_cast<long long>(int_digits) : -frac_zeros;
    // "1e400" has first 1 and exp 400, a sum above zero, so it is too large. "0.001e-400" has two
    // zeros after the point, so first is -2 and the sum -402: it reads as zero. pos_ goes back to
    // the start so that the error points at the number's first character.
    if (first + exp > 0) {
      pos_ = start;
      return fail_here("number out of range");
    }
    out.f = neg ? -0.0 : 0.0;
  } else if (res.ec != std::errc()) {
    return fail_here("invalid number");
  }
  return true;
}

// pos_ must stand on the opening quote; on success it ends up behind the closing one. Plain ASCII
// is copied in whole runs, and the loop stops only for a quote, a backslash, a control character
// or a non-ASCII byte. With a null `out` the string is checked just as strictly but not kept.
bool Reader::parse_string(std::string* out) {
  ++pos_;  // the opening quote
  const size_t n = text_.size();
  for (;;) {
    size_t run = pos_;
    while (pos_ < n) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++pos_;
    }
    if (out) out->append(text_.data() + run, pos_ - run);
    if (pos_ >= n) return fail_here("EOF while parsing a string");
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (c >= 0x80) {
      // One UTF-8 sequence, checked with ICU's decoder.
      int32_t i = static_cast<int32_t>(pos_);
      UChar32 cp;
      const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
      U8_NEXT(s, i, static_cast<int32_t>(n), cp);
      // pos_ has not moved yet, so the error is placed at the first byte of the bad sequence.
      if (cp < 0) return fail_here("invalid unicode code point");
      if (out) out->append(text_.data() + pos_, size_t(i) - pos_);
      pos_ = size_t(i);
      continue;
    }
    // An escape.
    ++pos_;
    if (pos_ >= n) return fail_here("EOF while parsing a string");
    const char e = text_[pos_++];
    char simple = 0;
    switch (e) {
      case '"': simple = '"'; break;
      case '\\': simple = '\\'; break;
      case '/': simple = '/'; break;
      case 'b': simple = '\b'; break;
      case 'f': simple = '\f'; break;
      case 'n': simple = '\n'; break;
      case 'r': simple = '\r'; break;
      case 't': simple = '\t'; break;
      case 'u': break;
      // The escape letter has already been taken; stepping back puts the error on that letter.
      default: --pos_; return fail_here("invalid escape");
    }
    if (simple) {
      if (out) *out += simple;
      continue;
    }
    // Reads exactly four hex digits. pos_ stays on a digit it refuses, so the error is placed
    // there.
    auto hex4 = [&](uint32_t& v) {
      v = 0;
      for (int k = 0; k < 4; ++k) {
        if (pos_ >= n) return fail_here("EOF while parsing a string");
        const int h = hex_value(text_[pos_]);
        if (h < 0) return fail_here("invalid escape");
        v = v * 16 + uint32_t(h);
        ++pos_;
      }
      return true;
    };
    uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // The surrogate errors use fail, because the digits are well formed and have been read: the
    // place is the last of them.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (pos_ + 1 >= n || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
        return fail("lone leading surrogate in hex escape");
      pos_ += 2;
      uint32_t lo = 0;
      if (!hex4(lo)) return false;
      if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone leading surrogate in hex escape");
      // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200, which is
      // 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
    }
    if (out) append_utf8(*out, cp);
  }
}

bool Reader::invalid_type(std::string_view expected) {
  std::string met;
  switch (peek()) {
    case Kind::null:
      ++pos_;
      if (!parse_ident("ull")) return false;
      met = "null";
      break;
    case Kind::boolean: {
      const bool t = text_[pos_++] == 't';
      if (!parse_ident(t ? "rue" : "alse")) return false;
      met = t ? "boolean `true`" : "boolean `false`";
      break;
    }
    case Kind::number: {
      Number n;
      if (!parse_number(n)) return false;
      met = describe(n);
      break;
    }
    case Kind::string: {
      std::string s;
      if (!parse_string(&s)) return false;
      met = describe(s);
      break;
    }
    case Kind::array: met = "sequence"; break;
    case Kind::object: met = "map"; break;
    case Kind::end: return fail_here("EOF while parsing a value");
    case Kind::other: return fail_here("expected value");
  }
  return fail("invalid type: " + met + ", expected " + std::string(expected));
}

// ---------------------------------------------------------------------------------------------
// Containers

bool Reader::begin_array() {
  if (peek() != Kind::array) return invalid_type("a sequence");
  // depth_ can reach 127 at most, so the slot taken below is never beyond 126 and stays inside
  // first_.
  if (depth_ >= kMaxDepth - 1) return fail_here("recursion limit exceeded");
  // Slots are reused by later containers at the same depth, so the flag has to be set again on
  // each opening.
  first_[size_t(depth_++)] = true;
  ++pos_;
  return true;
}

// Takes the comma between elements but leaves the closing bracket for end_array. When `more` is
// true pos_ stands where the next value should begin. `[,1]` is let through here, as no comma is
// expected before the first element, and then fails in whatever reads the value.
bool Reader::next_element(bool& more) {
  more = false;
  skip_ws();
  if (pos_ >= text_.size()) return fail_here("EOF while parsing a list");
  const char c = text_[pos_];
  if (c == ']') return true;
  bool& first = first_[size_t(depth_ - 1)];
  if (first) {
    first = false;
    more = true;
    return true;
  }
  if (c != ',') return fail_here("expected `,` or `]`");
  ++pos_;
  skip_ws();
  if (pos_ >= text_.size()) return fail_here("EOF while parsing a value");
  if (text_[pos_] == ']') return fail_here("trailing comma");
  more = true;
  return true;
}

bool Reader::end_array() {
  skip_ws();
  if (pos_ >= text_.size()) return fail_here("EOF while parsing a list");
  const char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    --depth_;
    return true;
  }
  // Reached when the caller stops before the list is finished. Reading `[1,2,3]` as a pair gets
  // here at the second comma and fails at the 3, in column 6.
  if (c == ',') {
    ++pos_;
    skip_ws();
    if (pos_ < text_.size() && text_[pos_] == ']') return fail_here("trailing comma");
  }
  return fail_here("trailing characters");
}

bool Reader::begin_object() {
  if (peek() != Kind::object) return invalid_type("a map");
  if (depth_ >= kMaxDepth - 1) return fail_here("recursion limit exceeded");
  first_[size_t(depth_++)] = true;
  ++pos_;
  return true;
}

bool Reader::next_key(bool& more, std::string& key) {
  more = false;
  skip_ws();
  if (pos_ >= text_.size()) return fail_here("EOF while parsing an object");
  char c = text_[pos_];
  if (c == '}') return true;
  bool& first = first_[size_t(depth_ - 1)];
  if (first) {
    first = false;
  } else {
    if (c != ',') return fail_here("expected `,` or `}`");
    ++pos_;
    skip_ws();
    if (pos_ >= text_.size()) return fail_here("EOF while parsing a value");
    c = text_[pos_];
    if (c == '}') return fail_here("trailing comma");
  }
  if (c != '"') return fail_here("key must be a string");
  key.clear();
  if (!parse_string(&key)) return false;
  more = true;
  return true;
}

bool Reader::colon() {
  skip_ws();
  if (pos_ >= text_.size()) return fail_here("EOF while parsing an object");
  if (text_[pos_] != ':') return fail_here("expected `:`");
  ++pos_;
  return true;
}

// Expects next_key to have answered false in `more`, so normally pos_ already stands on the brace.
// depth_ drops only on success.
bool Reader::end_object() {
  skip_ws();
  if (pos_ >= text_.size()) return fail_here("EOF while parsing an object");
  const char c = text_[pos_];
  if (c == '}') {
    ++pos_;
    --depth_;
    return true;
  }
  if (c == ',') return fail_here("trailing comma");
  return fail_here("trailing characters");
}

bool Reader::skip_value() {
  // Iterative: the open containers are the reader's own nesting stack, so a deep value costs
  // no native stack and still meets the nesting limit.
  const int base = depth_;
  // Parallel to first_: the slot at depth_ - 1 tells whether the innermost container closes as an
  // object or an array. Only levels opened by this call, those above base, are looked up.
  std::array<bool, kMaxDepth> is_object{};
  for (;;) {
    // One value.
    switch (peek()) {
      case Kind::array:
        if (!begin_array()) return false;
        is_object[size_t(depth_ - 1)] = false;
        break;
      case Kind::object:
        if (!begin_object()) return false;
        is_object[size_t(depth_ - 1)] = true;
        break;
      case Kind::string:
        // Strings are still checked in full, so a bad escape under an unknown key fails the whole
        // document.
        if (!parse_string(nullptr)) return false;
        break;
      case Kind::number: {
        Number n;
        if (!parse_number(n)) return false;
        break;
      }
      case Kind::null:
        ++pos_;
        if (!parse_ident("ull")) return false;
        break;
      case Kind::boolean: {
        const bool t = text_[pos_++] == 't';
        if (!parse_ident(t ? "rue" : "alse")) return false;
        break;
      }
      case Kind::end: return fail_here("EOF while parsing a value");
      case Kind::other: return fail_here("expected value");
    }
    // Close what is complete, then move to the next element or entry.
    for (;;) {
      // Back at the starting depth, the one value is complete. A lone scalar ends here at once.
      if (depth_ == base) return true;
      bool more = false;
      if (is_object[size_t(depth_ - 1)]) {
        skip_ws();
        // The key is not needed; scratch_ is a member so that its storage can be reused from one
        // key to the next.
        if (!next_key(more, scratch_)) return false;
        if (!more) {
          if (!end_object()) return false;
          // A container just closed is itself a finished value of its parent, so the parent is
          // examined next. In `[[1]]` both brackets are closed this way before the loop returns.
          // The break below leaves for the outer loop when another value is due.
          continue;
        }
        if (!colon()) return false;
      } else {
        if (!next_element(more)) return false;
        if (!more) {
          if (!end_array()) return false;
          continue;
        }
      }
      break;
    }
  }
}

// Catches input such as `{} x`, where the root value alone is valid.
bool Reader::finish() {
  skip_ws();
  if (pos_ < text_.size()) return fail_here("trailing characters");
  return true;
}

// ---------------------------------------------------------------------------------------------
// Generic values

bool Reader::read_generic(nlohmann::json& out) { return read_generic_at(out); }

bool Reader::read_generic_at(nlohmann::json& out) {
  // Recursion here is bounded by the nesting limit that begin_array/begin_object enforce
  // before each descent.
  switch (peek()) {
    case Kind::null:
      out = nullptr;
      return read_null();
    case Kind::boolean: {
      bool b = false;
      if (!read_bool(b)) return false;
      out = b;
      return true;
    }
    case Kind::number: {
      Number n;
      if (!parse_number(n)) return false;
      // The three kinds stay apart, so integers above 2^53 keep their exact value and do not pass
      // through a double.
      if (n.kind == Number::Kind::u64) out = n.u;
      else if (n.kind == Number::Kind::i64) out = n.i;
      else out = n.f;
      return true;
    }
    case Kind::string: {
      std::string s;
      if (!parse_string(&s)) return false;
      out = std::move(s);
      return true;
    }
    case Kind::array: {
      if (!begin_array()) return false;
      out = nlohmann::json::array();
      for (;;) {
        bool more = false;
        if (!next_element(more)) return false;
        if (!more) break;
        // A null placeholder is added first so that the element can be read in place. If reading
        // fails, `out` is left partly filled.
        out.push_back(nullptr);
        if (!read_generic_at(out.back())) return false;
      }
      return end_array();
    }
    case Kind::object: {
      if (!begin_object()) return false;
      out = nlohmann::json::object();
      std::string key;
      for (;;) {
        bool more = false;
        if (!next_key(more, key)) return false;
        if (!more) break;
        if (!colon()) return false;
        nlohmann::json v;
        if (!read_generic_at(v)) return false;
        out[key] = std::move(v);  // a key given twice keeps its last value
      }
      return end_object();
    }
    case Kind::end: return fail_here("EOF while parsing a value");
    case Kind::other: return fail_here("expected value");
  }
  return false;
}

Result<nlohmann::json> parse(std::string_view text) {
  Reader r(text);
  nlohmann::json value;
  // finish() runs only after a successful read. Either way the first error recorded is the one
  // returned.
  if (!r.read_generic(value) || !r.finish()) return r.error();
  return value;
}

namespace detail {
bool fail_length(Reader& r, size_t got, std::string_view expected) {
  // Called when an array ended too soon, with `got` values read. Taking the bracket first places
  // the error on it: `[1]` read as a pair gives "invalid length 1" at column 3. If end_array
  // itself fails, its error stands.
  if (r.end_array()) r.fail("invalid length " + std::to_string(got) + ", expected " + std::string(expected));
  return false;
}
}  // namespace detail

}  // namespace json
