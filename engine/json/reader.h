#pragma once
// Typed JSON reading: records declared by a field table, read from text with the studio's own
// error texts ("missing field `id` at line 1 column 2").
//
// Declaring a record: next to the struct (same namespace, or as a hidden friend inside it),
// give a `json_fields` function that answers the record's name and its keys in order. Member
// initialisers are the defaults of absent keys; `json::required` keys must be present;
// `std::optional` members take null (or absence) as none.
//
//   struct Layer {
//     std::array<uint8_t, 2> vel{0, 127};
//     std::vector<std::string> files;
//     std::optional<std::string> label;
//     float gain_db = 0.0f;
//   };
//   inline auto json_fields(const Layer*) {
//     return json::fields<Layer>("Layer",                  // "expected struct Layer"
//                                json::required("vel", &Layer::vel),
//                                json::field("files", &Layer::files),
//                                json::field("label", &Layer::label),
//                                json::field("gain_db", &Layer::gain_db)
//                                    .omit_if([](const float& v) { return v == 0.0f; }));
//   }
//
//   json::Result<Layer> r = json::read<Layer>(text);
//   if (!r) return fmt::format("{} is not a valid kit: {}", path, r.error().text());
//
// The same table drives the writer (engine/json/writer.h): keys in table order, `omit_if`
// leaves a key out when its test answers true.
//
// Readable value types: bool; integers (checked against their width: "u8", "u32", "u64" ...);
// float ("f32") and double ("f64"), which also take integers; std::string; std::optional<T>;
// std::vector<T> ("a sequence"); std::array<T, N> ("an array of length N"); std::pair<A, B>
// ("a tuple of size 2"); std::map<K, V> from an object (K a string or an integer written as
// text; a key given twice keeps its last value); nlohmann::json (any value); records as above.
// A record is also read from an array of its values in table order; values missing at the end
// take their defaults.
//
// A type with its own rule gives `bool json_read(json::Reader&, T&)` (found by argument-
// dependent lookup) and uses the Reader's calls below.
//
// Limits: arrays and objects nest at most 127 deep, values skipped under unknown keys
// included, so hostile documents cannot exhaust the stack. Readers keep no state between
// calls and run on any number of threads.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/json/error.h"

namespace json {

// A JSON number as met: a non-negative integer, a negative integer or a floating point number.
struct Number {
  enum class Kind { u64, i64, f64 };
  Kind kind = Kind::u64;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0.0;
  size_t at = 0;  // the offset of its first character in the text
};

// The position-tracking cursor over one text. Written here because no library gives the
// studio's error texts and positions; every call that fails records the first error and
// answers false, and the caller returns at once.
class Reader {
 public:
  // Nesting limit: a 128th level of arrays and objects fails.
  static constexpr int kMaxDepth = 128;

  enum class Kind { null, boolean, number, string, array, object, end, other };

  explicit Reader(std::string_view text) : text_(text) {}

  // Skips white space (space, tab, line feed, carriage return) and names the next value.
  Kind peek();

  // Scalars at the next position; on another kind each fails with the invalid-type text.
  bool read_null();
  bool read_bool(bool& out);
  bool read_number(Number& out);
  bool read_string(std::string& out);
  // Any value, as a generic one.
  bool read_generic(nlohmann::json& out);

  // Arrays: begin_array, then next_element until it answers false in `more`, then end_array.
  // end_array may also be called early (a fixed number of values taken): further values fail
  // with "trailing characters", a comma before the bracket with "trailing comma".
  bool begin_array();
  bool next_element(bool& more);
  bool end_array();

  // Objects: begin_object, then next_key until it answers false in `more` (after each key,
  // colon and one value), then end_object.
  bool begin_object();
  bool next_key(bool& more, std::string& key);
  bool colon();
  bool end_object();

  // Reads past one value of any kind without keeping it (iteratively).
  bool skip_value();
  // After the root value: only white space may follow, else "trailing characters".
  bool finish();

  // Fails with "invalid type: <value met>, expected <expected>", reading past a scalar first
  // so that the place is after it (as for any value error).
  bool invalid_type(std::string_view expected);
  // Fails with `message` at the place after what has been read.
  bool fail(std::string message);
  // Fails with `message` at the next byte (syntax errors).
  bool fail_here(std::string message);
  // Fails with `message` at the value that starts at `offset` (a number out of range).
  bool fail_at(size_t offset, std::string message);

  void skip_ws();
  bool failed() const { return failed_; }
  Error error() const;

  // How the value met is named in messages: string "x", integer `5`, floating point `2.0`,
  // boolean `true`.
  static std::string describe(const Number& n);
  static std::string describe(std::string_view s);

 private:
  bool parse_string(std::string* out);
  bool parse_number(Number& out);
  bool parse_ident(std::string_view rest);
  bool read_generic_at(nlohmann::json& out);

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::array<bool, kMaxDepth> first_{};  // per open container: no element read yet
  bool failed_ = false;
  std::string message_;
  size_t error_offset_ = 0;
  std::string scratch_;  // keys skipped by skip_value
};

// ---------------------------------------------------------------------------------------------
// Field tables

template <class T, class M>
struct Field {
  using Record = T;
  using Member = M;
  std::string_view name;
  M T::*member;
  bool required;
  bool (*omit)(const M&) = nullptr;

  // Leave the key out when writing while `test` answers true (the reader still takes it).
  constexpr Field omit_if(bool (*test)(const M&)) const {
    Field f = *this;
    f.omit = test;
    return f;
  }
};

// A key that must be present (std::optional members are never required).
template <class T, class M>
constexpr Field<T, M> required(std::string_view name, M T::*member) {
  return {name, member, true};
}
// A key whose absence leaves the member's initial value.
template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
  return {name, member, false};
}

template <class T, class... F>
struct Fields {
  std::string_view name;  // as in "struct <name>"
  std::tuple<F...> list;
  static constexpr size_t size = sizeof...(F);
};

template <class T, class... F>
constexpr Fields<T, F...> fields(std::string_view name, F... f) {
  static_assert((std::is_same_v<typename F::Record, T> && ...), "every field belongs to T");
  return {name, std::tuple<F...>(f...)};
}

// ---------------------------------------------------------------------------------------------
// Type traits of the readable and writable kinds

namespace detail {
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_std_array : std::false_type {};
template <class T, size_t N> struct is_std_array<std::array<T, N>> : std::true_type {};
template <class T> struct is_pair : std::false_type {};
template <class A, class B> struct is_pair<std::pair<A, B>> : std::true_type {};
template <class T> struct is_map : std::false_type {};
template <class K, class V, class C, class A> struct is_map<std::map<K, V, C, A>> : std::true_type {};

template <class T>
concept is_integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;
}  // namespace detail

template <class T>
concept HasFields = requires { json_fields(static_cast<const T*>(nullptr)); };
template <class T>
concept HasReadRule = requires(Reader& r, T& v) {
  { json_read(r, v) } -> std::same_as<bool>;
};

// What a reader of T expects, as named in "invalid type: ..., expected <name>".
template <class T>
std::string expected_name() {
  if constexpr (std::is_same_v<T, bool>) {
    return "a boolean";
  } else if constexpr (detail::is_integer<T>) {
    return std::string(std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
  } else if constexpr (std::is_same_v<T, float>) {
    return "f32";
  } else if constexpr (std::is_same_v<T, double>) {
    return "f64";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "a string";
  } else if constexpr (detail::is_vector<T>::value) {
    return "a sequence";
  } else if constexpr (detail::is_std_array<T>::value) {
    return "an array of length " + std::to_string(std::tuple_size_v<T>);
  } else if constexpr (detail::is_pair<T>::value) {
    return "a tuple of size 2";
  } else if constexpr (detail::is_map<T>::value) {
    return "a map";
  } else if constexpr (HasFields<T>) {
    return "struct " + std::string(json_fields(static_cast<const T*>(nullptr)).name);
  } else if constexpr (detail::is_optional<T>::value) {
    return expected_name<typename T::value_type>();
  } else {
    return "a value";
  }
}

template <class T>
bool read_value(Reader& r, T& out);

namespace detail {

bool fail_length(Reader& r, size_t got, std::string_view expected);

template <class T>
bool number_to(Reader& r, const Number& n, T& out) {
  if constexpr (std::is_floating_point_v<T>) {
    if constexpr (std::is_same_v<T, float>) {
      // A number that would round to an infinity is out of range, as one beyond the 64-bit range
      // is. The smallest such magnitude lies half a step above the largest float (3.4028235e38,
      // the largest float's own shortest text, still reads as that float).
      constexpr double kPastLargest = 0x1.ffffffp127;
      if (n.kind == Number::Kind::f64 && !(n.f < kPastLargest && n.f > -kPastLargest))
        return r.fail_at(n.at, "number out of range");
    }
    out = n.kind == Number::Kind::u64   ? static_cast<T>(n.u)
          : n.kind == Number::Kind::i64 ? static_cast<T>(n.i)
                                        : static_cast<T>(n.f);
    return true;
  } else {
    using L = std::numeric_limits<T>;
    bool fits = false;
    if (n.kind == Number::Kind::f64) {
      r.fail("invalid type: " + Reader::describe(n) + ", expected " + expected_name<T>());
      return false;
    }
    if (n.kind == Number::Kind::u64) {
      fits = n.u <= static_cast<uint64_t>(L::max());
      if (fits) out = static_cast<T>(n.u);
    } else {
      fits = std::is_signed_v<T> && n.i >= static_cast<int64_t>(L::min());
      if (fits) out = static_cast<T>(n.i);
    }
    if (!fits) r.fail("invalid value: " + Reader::describe(n) + ", expected " + expected_name<T>());
    return fits;
  }
}

template <class K>
bool key_to(Reader& r, std::string& key, K& out) {
  if constexpr (std::is_same_v<K, std::string>) {
    out = std::move(key);
    return true;
  } else {
    static_assert(is_integer<K>, "map keys are strings or integers");
    Number n;
    const char* b = key.data();
    const char* e = b + key.size();
    std::from_chars_result res{};
    if (!key.empty() && key[0] == '-') {
      n.kind = Number::Kind::i64;
      res = std::from_chars(b, e, n.i);
    } else {
      res = std::from_chars(b, e, n.u);
    }
    if (key.empty() || res.ec != std::errc() || res.ptr != e) {
      r.fail("invalid type: " + Reader::describe(key) + ", expected " + expected_name<K>());
      return false;
    }
    return number_to(r, n, out);
  }
}

// Calls fn(field) for the field at index `i` of the tuple.
template <class Tuple, class Fn, size_t... I>
void with_field(Tuple& t, size_t i, Fn&& fn, std::index_sequence<I...>) {
  ((I == i ? (fn(std::get<I>(t)), 0) : 0), ...);
}

template <class Tuple, size_t... I>
size_t index_of(const Tuple& t, std::string_view key, std::index_sequence<I...>) {
  size_t found = sizeof...(I);
  ((found == sizeof...(I) && std::get<I>(t).name == key ? (found = I, 0) : 0), ...);
  return found;
}

template <class F>
constexpr bool field_required(const F& f) {
  return f.required && !is_optional<typename F::Member>::value;
}

template <class T>
bool read_record(Reader& r, T& out) {
  const auto rec = json_fields(static_cast<const T*>(nullptr));
  constexpr size_t n = decltype(rec)::size;
  using Seq = std::make_index_sequence<n>;
  T tmp{};
  Reader::Kind kind = r.peek();
  if (kind == Reader::Kind::array) {
    if (!r.begin_array()) return false;
    bool ok = true, stopped = false;
    size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& fld) {
            if (!ok) return;
            bool more = false;
            if (!stopped) {
              if (!r.next_element(more)) { ok = false; return; }
              stopped = !more;
            }
            if (more) {
              ok = read_value(r, tmp.*(fld.member));
            } else if (field_required(fld)) {
              ok = false;
              if (r.end_array())
                r.fail("invalid length " + std::to_string(i) + ", expected struct " +
                       std::string(rec.name) + " with " + std::to_string(n) + " elements");
            }
            ++i;
          };
          (one(f), ...);
        },
        rec.list);
    if (!ok || !r.end_array()) return false;
  } else if (kind == Reader::Kind::object) {
    if (!r.begin_object()) return false;
    std::array<bool, n> seen{};
    std::string key;
    for (;;) {
      bool more = false;
      if (!r.next_key(more, key)) return false;
      if (!more) break;
      size_t at = index_of(rec.list, key, Seq{});
      if (at == n) {
        if (!r.colon() || !r.skip_value()) return false;
        continue;
      }
      if (seen[at]) {
        r.skip_ws();
        return r.fail("duplicate field `" + key + "`");
      }
      seen[at] = true;
      if (!r.colon()) return false;
      bool ok = true;
      with_field(rec.list, at, [&](const auto& fld) { ok = read_value(r, tmp.*(fld.member)); }, Seq{});
      if (!ok) return false;
    }
    if (!r.end_object()) return false;
    std::string_view missing;
    size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          ((missing.empty() && field_required(f) && !seen[i] ? (missing = f.name, 0) : 0, ++i), ...);
        },
        rec.list);
    if (!missing.empty()) return r.fail("missing field `" + std::string(missing) + "`");
  } else {
    return r.invalid_type(expected_name<T>());
  }
  out = std::move(tmp);
  return true;
}

}  // namespace detail

// Reads one value of type T at the reader's position.
template <class T>
bool read_value(Reader& r, T& out) {
  using Kind = Reader::Kind;
  if constexpr (HasReadRule<T>) {
    return json_read(r, out);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return r.read_generic(out);
  } else if constexpr (detail::is_optional<T>::value) {
    if (r.peek() == Kind::null) {
      out.reset();
      return r.read_null();
    }
    typename T::value_type v{};
    if (!read_value(r, v)) return false;
    out = std::move(v);
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (r.peek() != Kind::boolean) return r.invalid_type(expected_name<T>());
    return r.read_bool(out);
  } else if constexpr (std::is_arithmetic_v<T>) {
    if (r.peek() != Kind::number) return r.invalid_type(expected_name<T>());
    Number n;
    return r.read_number(n) && detail::number_to(r, n, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (r.peek() != Kind::string) return r.invalid_type(expected_name<T>());
    return r.read_string(out);
  } else if constexpr (detail::is_vector<T>::value) {
    if (r.peek() != Kind::array) return r.invalid_type(expected_name<T>());
    if (!r.begin_array()) return false;
    out.clear();
    for (;;) {
      bool more = false;
      if (!r.next_element(more)) return false;
      if (!more) break;
      if (!read_value(r, out.emplace_back())) return false;
    }
    return r.end_array();
  } else if constexpr (detail::is_std_array<T>::value || detail::is_pair<T>::value) {
    if (r.peek() != Kind::array) return r.invalid_type(expected_name<T>());
    if (!r.begin_array()) return false;
    T tmp{};
    bool ok = true;
    size_t i = 0;
    auto one = [&](auto& slot) {
      if (!ok) return;
      bool more = false;
      ok = r.next_element(more);
      if (ok && !more) {
        ok = false;
        detail::fail_length(r, i, expected_name<T>());
        return;
      }
      ok = ok && read_value(r, slot);
      ++i;
    };
    std::apply([&](auto&... slot) { (one(slot), ...); }, tmp);
    if (!ok || !r.end_array()) return false;
    out = std::move(tmp);
    return true;
  } else if constexpr (detail::is_map<T>::value) {
    if (r.peek() != Kind::object) return r.invalid_type(expected_name<T>());
    if (!r.begin_object()) return false;
    out.clear();
    std::string key;
    for (;;) {
      bool more = false;
      if (!r.next_key(more, key)) return false;
      if (!more) break;
      typename T::key_type k{};
      if (!detail::key_to(r, key, k) || !r.colon()) return false;
      typename T::mapped_type v{};
      if (!read_value(r, v)) return false;
      out.insert_or_assign(std::move(k), std::move(v));  // a key given twice: the last wins
    }
    return r.end_object();
  } else if constexpr (HasFields<T>) {
    return detail::read_record(r, out);
  } else {
    static_assert(sizeof(T) == 0, "no JSON reading rule for this type");
  }
}

// Reads a whole text as one T; only white space may follow the value.
template <class T>
Result<T> read(std::string_view text) {
  Reader r(text);
  T value{};
  if (!read_value(r, value) || !r.finish()) return r.error();
  return value;
}

// Reads a whole text as a generic value, with the same limits and error texts. Objects keep
// their keys sorted; a key given twice keeps its last value.
Result<nlohmann::json> parse(std::string_view text);

}  // namespace json
