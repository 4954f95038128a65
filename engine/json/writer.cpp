// JSON text output. Written over std::to_chars rather than nlohmann's dump because 32-bit
// floats must print in their own shortest form (nlohmann keeps only doubles) and whole floats
// carry ".0"; nlohmann values are walked and written by the same code.
#include "engine/json/writer.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace json {

namespace {

// Lays out the shortest digits that to_chars finds in scientific form: plain decimals for
// points from 1e-5 up to 1e16, exponent notation beyond ("1e300", "1.5e-7").
template <class F>
std::string shortest(F v) {
  // JSON has no spelling for infinity or NaN. They leave here because to_chars would give them
  // text without the 'e' that the parsing below splits on.
  if (!std::isfinite(v)) return "null";
  char buf[64];
  // With no precision given, to_chars picks the fewest digits that read back to the same F, so
  // 0.1f gives "1e-01" and not the longer digits of its double value.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, size_t(res.ptr - buf));
  std::string out;
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const size_t e_at = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e_at))
    if (c != '.') digits += c;
  int exp = 0;
  std::string_view es = s.substr(e_at + 1);
  // from_chars takes a minus sign but no plus; left in place, the '+' would make it fail and exp
  // would stay 0.
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  const int len = int(digits.size());
  // For 1234.5 the text is "1.2345e+03": digits 12345, exp 3, point 4, written as 1234.5.
  const int point = exp + 1;  // digits before the decimal point
  if (point >= len && point <= 16) {
    out += digits;
    // Whole numbers are padded up to the point: 1200 has digits 12 and point 4, so two zeros
    // follow. Zero itself has digit 0 and point 1 and comes out as "0.0".
    out.append(size_t(point - len), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, size_t(point));
    out += '.';
    out += digits.substr(size_t(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    // 0.00015 is 1.5e-04, so point is -3 and three zeros go before 15.
    out.append(size_t(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (len > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace

std::string number_text(double v) { return shortest(v); }
std::string number_text(float v) { return shortest(v); }

// Writes the comma, line break and indent due before an entry. A value that follows its key needs
// none of them, so it only clears the flag; a top-level value has no open container and gets
// nothing.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_ += ',';
  if (style_ == Style::pretty) {
    out_ += '\n';
    out_.append(counts_.size() * 2, ' ');
  }
}

// Needs an open container. The count is popped first so that the bracket is indented at the
// parent's level, and an empty container keeps both brackets on one line.
void Writer::close(char bracket) {
  const uint32_t n = counts_.back();
  counts_.pop_back();
  if (style_ == Style::pretty && n > 0) {
    out_ += '\n';
    out_.append(counts_.size() * 2, ' ');
  }
  out_ += bracket;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void Writer::integer(int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::unsigned_integer(uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::f32(float v) {
  before_value();
  out_ += shortest(v);
}

void Writer::f64(double v) {
  before_value();
  out_ += shortest(v);
}

// Adds no separator itself, so key and string can share it after calling before_value. Bytes from
// 0x20 up, UTF-8 sequences included, pass through unchanged apart from the quote and backslash.
void Writer::raw_string(std::string_view v) {
  static const char* hex = "0123456789abcdef";
  out_ += '"';
  for (char c : v) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without the cast.
        if (static_cast<unsigned char>(c) < 0x20) {
          out_ += "\\u00";
          out_ += hex[(c >> 4) & 15];
          out_ += hex[c & 15];
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
}

void Writer::string(std::string_view v) {
  before_value();
  raw_string(v);
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  // Pushed after before_value, which has to count this array in its parent and indent at the
  // parent's depth.
  counts_.push_back(0);
}

void Writer::end_array() { close(']'); }

void Writer::begin_object() {
  before_value();
  out_ += '{';
  counts_.push_back(0);
}

// The key takes the entry's comma and its place in the count; the flag then lets the value follow
// on the same line.
void Writer::key(std::string_view k) {
  before_value();
  raw_string(k);
  out_ += style_ == Style::pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::end_object() { close('}'); }

// Recurses through the same public calls as typed records, so separators and number text match
// theirs. Binary and discarded values have no JSON form and become null.
void Writer::generic(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
    case T::binary: null(); break;
    case T::boolean: boolean(v.get<bool>()); break;
    case T::number_integer: integer(v.get<int64_t>()); break;
    case T::number_unsigned: unsigned_integer(v.get<uint64_t>()); break;
    case T::number_float: f64(v.get<double>()); break;
    case T::string: string(v.get_ref<const std::string&>()); break;
    case T::array:
      begin_array();
      for (const auto& e : v) generic(e);
      end_array();
      break;
    case T::object:
      // nlohmann's default object is a std::map: its items come in ascending byte order.
      begin_object();
      for (const auto& [k, e] : v.items()) {
        key(k);
        generic(e);
      }
      end_object();
      break;
  }
}

}  // namespace json
