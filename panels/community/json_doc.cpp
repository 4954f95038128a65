/*
 * Reads JSON text into a tree of Values by recursive descent and words the error messages. parse
 * hands the text to a Parser, whose document() calls value(), which calls object() and array(),
 * and these call value() again for what they hold. They share one cursor: i_ is the next byte and
 * pos_ the place of the last byte read, and bump() moves both. A failure throws Error from
 * wherever it is found, so no partial tree gets out.
 */
#include "panels/community/json_doc.h"

#include <fmt/format.h>

namespace community::json {

std::string at(std::string_view problem, Pos pos) {
  return fmt::format("{} at line {} column {}", problem, pos.line, pos.column);
}

namespace {

// Holds a view of the text, so the text must outlive the parser; the Values it returns own their
// strings.
class Parser {
 public:
  Parser(std::string_view s, int max_depth) : s_(s), max_depth_(max_depth) {}

  Value document() {
    skip_ws();
    Value v = value(0);
    skip_ws();
    if (i_ < s_.size()) {
      // Reads the offending byte first, so that the message gives its place and not that of the
      // byte before.
      bump();
      fail("trailing characters");
    }
    return v;
  }

 private:
  [[noreturn]] void fail(std::string_view problem) { throw Error{at(problem, pos_)}; }

  bool eof() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  // Must not be called at the end of the text: it does not check. Columns count bytes, so a
  // two-byte character advances by two.
  char bump() {
    char c = s_[i_++];
    if (c == '\n') {
      ++pos_.line;
      pos_.column = 0;
    } else {
      ++pos_.column;
    }
    return c;
  }
  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) bump();
  }
  void expect_word(std::string_view w) {
    for (char c : w) {
      if (eof()) fail("EOF while parsing a value");
      if (bump() != c) fail("expected ident");
    }
  }

  // Expects the cursor on the first byte of the value: white space is the caller's to skip.
  // `depth` is the number of containers already open.
  Value value(int depth) {
    if (eof()) fail("EOF while parsing a value");
    Value v;
    char c = peek();
    if (c == '{' || c == '[') {
      // With max_depth 1, `[1]` passes and `[[1]]` fails at the second bracket. The check comes
      // before the recursion, which bounds the stack use.
      if (depth + 1 > max_depth_) {
        bump();
        fail("recursion limit exceeded");
      }
      if (c == '{') object(v, depth + 1);
      else array(v, depth + 1);
    } else if (c == '"') {
      bump();
      v.kind = Value::Kind::String;
      v.text = string_body();
    } else if (c == 't') {
      expect_word("true");
      v.kind = Value::Kind::Bool;
      v.boolean = true;
    } else if (c == 'f') {
      expect_word("false");
      v.kind = Value::Kind::Bool;
    } else if (c == 'n') {
      expect_word("null");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = Value::Kind::Number;
      v.text = number();
    } else {
      bump();
      fail("expected value");
    }
    v.end = pos_;
    return v;
  }

  void object(Value& v, int depth) {
    v.kind = Value::Kind::Object;
    bump();  // {
    skip_ws();
    if (!eof() && peek() == '}') {
      bump();
      return;
    }
    while (true) {
      skip_ws();
      if (eof()) fail("EOF while parsing an object");
      if (peek() != '"') {
        // Also reached by a trailing comma, as in `{"a":1,}`.
        bump();
        fail("key must be a string");
      }
      bump();
      Member m;
      m.key = string_body();
      m.key_end = pos_;
      for (const Member& o : v.members)
        if (o.key == m.key) fail(fmt::format("duplicate field `{}`", m.key));
      skip_ws();
      if (eof()) fail("EOF while parsing an object");
      if (bump() != ':') fail("expected `:`");
      skip_ws();
      m.value.push_back(value(depth));
      v.members.push_back(std::move(m));
      skip_ws();
      if (eof()) fail("EOF while parsing an object");
      char c = bump();
      if (c == '}') return;
      if (c != ',') fail("expected `,` or `}`");
    }
  }

  void array(Value& v, int depth) {
    v.kind = Value::Kind::Array;
    bump();  // [
    skip_ws();
    if (!eof() && peek() == ']') {
      bump();
      return;
    }
    while (true) {
      skip_ws();
      // After a comma a value is required, so `[1,]` fails here with "expected value".
      v.items.push_back(value(depth));
      skip_ws();
      if (eof()) fail("EOF while parsing a list");
      char c = bump();
      if (c == ']') return;
      if (c != ',') fail("expected `,` or `]`");
    }
  }

  std::string number() {
    size_t b = i_;
    if (peek() == '-') bump();
    if (eof() || !digit(peek())) fail("invalid number");
    if (peek() == '0') {
      // A leading zero stands alone: in `01` the number ends after `0`, and the caller rejects the
      // `1`.
      bump();
    } else {
      while (!eof() && digit(peek())) bump();
    }
    if (!eof() && peek() == '.') {
      bump();
      if (eof() || !digit(peek())) fail("invalid number");
      while (!eof() && digit(peek())) bump();
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      bump();
      if (!eof() && (peek() == '+' || peek() == '-')) bump();
      if (eof() || !digit(peek())) fail("invalid number");
      while (!eof() && digit(peek())) bump();
    }
    // The text as written, with no conversion, so size and precision are not checked here.
    return std::string(s_.substr(b, i_ - b));
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  unsigned hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) fail("EOF while parsing a string");
      char c = bump();
      v <<= 4;
      if (c >= '0' && c <= '9') v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
      else fail("invalid escape");
    }
    return v;
  }

  // Spreads the code point over one to four bytes, six bits in each byte after the first: U+00E9
  // becomes C3 A9.
  static void put_utf8(std::string& out, unsigned cp) {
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

  // After the opening quote, up to and including the closing one.
  std::string string_body() {
    std::string out;
    while (true) {
      if (eof()) fail("EOF while parsing a string");
      char c = bump();
      if (c == '"') return out;
      // Without the cast, where char is signed, UTF-8 bytes from 0x80 up would be negative and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (eof()) fail("EOF while parsing a string");
      char e = bump();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The order of the || terms matters: the end is tested before each bump().
            if (eof() || bump() != '\\' || eof() || bump() != 'u') fail("unexpected end of hex escape");
            unsigned lo = hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default: fail("invalid escape");
      }
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  Pos pos_;
  int max_depth_;
};

}  // namespace

Value parse(std::string_view text, int max_depth) { return Parser(text, max_depth).document(); }

std::string describe(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Number: return fmt::format("number `{}`", v.text);
    case Value::Kind::String: return fmt::format("string \"{}\"", v.text);
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "value";
}

}  // namespace community::json
