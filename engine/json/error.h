#pragma once
// The error of a JSON reading and the result type the readers answer with.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace json {

// One reader error: the message and the place where it was found, both counted from 1
// (a column counts bytes; an error found before the first byte of a line reads column 0).
struct Error {
  std::string message;
  uint32_t line = 0;
  uint32_t column = 0;

  // "missing field `id` at line 1 column 2"
  std::string text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
  }
  bool operator==(const Error&) const = default;
};

// A value or the error that stopped its reading.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace json
