#pragma once
// JSON writing: compact and pretty text from typed records (the field tables of
// engine/json/reader.h), containers, numbers and generic values.
//
//   std::string kit = json::write_pretty(manifest);   // kit.json, presets, manifests
//   std::string state = json::write(rig);             // compact device state
//
// Compact: no white space at all. Pretty: every object entry and array element on a line of
// its own, two more spaces per level, ": " between key and value, [] and {} when empty, and no
// line break after the last bracket.
//
// Records write their keys in table order (leaving out those whose `omit_if` test answers
// true); std::map keys in the map's order (byte order for string keys); generic objects
// (nlohmann::json) in ascending byte order of their keys. std::optional writes null when
// empty. Integers are written in decimal; float and double in the shortest decimal form that
// reads back to the same 32-bit or 64-bit value, whole numbers with ".0" (-6.0, 0.1, 1e300);
// a non-finite number as null. A type with its own rule gives
// `void json_write(json::Writer&, const T&)` (found by argument-dependent lookup).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/json/reader.h"

namespace json {

enum class Style { compact, pretty };

// Shortest round-trip text of a number, "null" when it is not finite.
std::string number_text(double v);
std::string number_text(float v);

class Writer {
 public:
  explicit Writer(Style style = Style::compact) : style_(style) {}

  void null();
  void boolean(bool v);
  void integer(int64_t v);
  void unsigned_integer(uint64_t v);
  void f32(float v);
  void f64(double v);
  void string(std::string_view v);
  void generic(const nlohmann::json& v);

  void begin_array();
  void end_array();
  void begin_object();
  // The key of the next value in the open object.
  void key(std::string_view k);
  void end_object();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void raw_string(std::string_view v);
  void close(char bracket);

  std::string out_;
  Style style_;
  std::vector<uint32_t> counts_;  // entries written in each open container
  bool after_key_ = false;
};

template <class T>
concept HasWriteRule = requires(Writer& w, const T& v) { json_write(w, v); };

template <class T>
void write_value(Writer& w, const T& v);

namespace detail {
template <class T>
void write_record(Writer& w, const T& v) {
  const auto rec = json_fields(static_cast<const T*>(nullptr));
  w.begin_object();
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fld) {
          const auto& m = v.*(fld.member);
          if (fld.omit && fld.omit(m)) return;
          w.key(fld.name);
          write_value(w, m);
        };
        (one(f), ...);
      },
      rec.list);
  w.end_object();
}
}  // namespace detail

template <class T>
void write_value(Writer& w, const T& v) {
  if constexpr (HasWriteRule<T>) {
    json_write(w, v);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    w.generic(v);
  } else if constexpr (detail::is_optional<T>::value) {
    if (v) write_value(w, *v);
    else w.null();
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (detail::is_integer<T>) {
    if constexpr (std::is_signed_v<T>) w.integer(v);
    else w.unsigned_integer(v);
  } else if constexpr (std::is_same_v<T, float>) {
    w.f32(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.f64(static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.string(v);
  } else if constexpr (detail::is_vector<T>::value || detail::is_std_array<T>::value) {
    w.begin_array();
    for (const auto& e : v) write_value(w, e);
    w.end_array();
  } else if constexpr (detail::is_pair<T>::value) {
    w.begin_array();
    write_value(w, v.first);
    write_value(w, v.second);
    w.end_array();
  } else if constexpr (detail::is_map<T>::value) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      if constexpr (detail::is_integer<typename T::key_type>) w.key(std::to_string(k));
      else w.key(k);
      write_value(w, e);
    }
    w.end_object();
  } else if constexpr (HasFields<T>) {
    detail::write_record(w, v);
  } else {
    static_assert(sizeof(T) == 0, "no JSON writing rule for this type");
  }
}

template <class T>
std::string write(const T& v, Style style = Style::compact) {
  Writer w(style);
  write_value(w, v);
  return w.take();
}

template <class T>
std::string write_pretty(const T& v) {
  return write(v, Style::pretty);
}

}  // namespace json
