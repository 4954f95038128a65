#pragma once
// Widget ids: the enclosing UI's id combined with the id source a caller passes (a tuple of
// texts and numbers). Hashed with SipHash-1-3 so that ids are stable across runs.
#include <cstdint>
#include <string_view>

#include "engine/util/siphash.h"

namespace ui {

struct Id {
  uint64_t value = 0;

  static Id root() { return Id{0x6b73742d726f6f74ULL}; }

  // This id combined with every part of `parts` in order (texts or integers).
  template <class... Parts>
  Id with(const Parts&... parts) const {
    util::SipHasher13 h;
    h.write_u64(value);
    (write(h, parts), ...);
    return Id{h.finish()};
  }

  friend bool operator==(const Id&, const Id&) = default;
  friend auto operator<=>(const Id&, const Id&) = default;

 private:
  static void write(util::SipHasher13& h, std::string_view s) {
    h.write_u8(1);
    h.write_str(s);
  }
  static void write(util::SipHasher13& h, const char* s) { write(h, std::string_view(s)); }
  template <class T>
    requires std::is_integral_v<T>
  static void write(util::SipHasher13& h, T v) {
    h.write_u8(2);
    h.write_i64(static_cast<int64_t>(v));
  }
};

}  // namespace ui
