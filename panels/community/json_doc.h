#pragma once
// A small position-tracking JSON reader for panel documents. No packaged JSON library reports
// where a record field went wrong by line and column, refuses repeated keys, and keeps number
// texts as written (so that 2.0 can be told from 2), all of which the panel format needs; so
// the panel reader parses into this tree of its own and maps the tree onto records.
#include <string>
#include <string_view>
#include <vector>

namespace community::json {

struct Pos {
  int line = 1;
  int column = 0;  // of the last byte read, 1-based; 0 before the first byte of a line
};

struct Value;

struct Member {
  std::string key;
  Pos key_end;
  std::vector<Value> value;  // exactly one element (a vector, because Value is incomplete here)
};

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's content, or a number as written
  std::vector<Value> items;
  std::vector<Member> members;
  Pos end;  // where the reader stood after the value

  const Value& of(const Member& m) const { return m.value.front(); }
};

// Thrown for syntax errors and by the record mapping; `what` is the message with its place.
struct Error {
  std::string message;
};

std::string at(std::string_view problem, Pos pos);

// Parses one JSON value followed by nothing but white space. Keys repeated in one object and
// nesting deeper than `max_depth` are errors.
Value parse(std::string_view text, int max_depth);

// How a value is named in a type error: `number 2.0`, `string "a"`, `null` and so on.
std::string describe(const Value& v);

}  // namespace community::json
