#pragma once
// What a command handler answers: a JSON value, an error text, or the mark that the command is
// not its own (so that the dispatcher asks the next handler).
#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace commands {

// Generic JSON value of the command protocol; objects keep their keys sorted.
using Json = nlohmann::json;

struct Outcome {
  enum class Code : uint8_t { Value = 0, Error = 1, NotMine = 254 };

  Code code = Code::NotMine;
  Json value;         // set when code is Value
  std::string error;  // set when code is Error

  static Outcome ok(Json v) { return {Code::Value, std::move(v), {}}; }
  static Outcome fail(std::string text) { return {Code::Error, nullptr, std::move(text)}; }
  static Outcome not_mine() { return {}; }

  bool is_value() const { return code == Code::Value; }
  bool is_error() const { return code == Code::Error; }
  bool is_not_mine() const { return code == Code::NotMine; }
};

}  // namespace commands
