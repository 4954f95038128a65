#pragma once
// The instrument a rig is voiced for: it picks the voicing list and the cabinet prior. Written
// in JSON as "guitar" or "bass"; any other text makes the document that holds it unreadable.
//
//   kavori::Instrument::parse("  Bass Guitar  ")   // bass: what a user or command argument says
#include <optional>
#include <string_view>

#include "engine/json/reader.h"
#include "engine/json/writer.h"

namespace kavori {

struct Instrument {
  enum Kind : uint8_t { Guitar, Bass };
  Kind kind = Guitar;

  constexpr Instrument(Kind k = Guitar) noexcept : kind(k) {}
  bool operator==(const Instrument&) const = default;
  bool bass() const { return kind == Bass; }
  // "guitar" or "bass".
  std::string_view word() const { return kind == Bass ? "bass" : "guitar"; }

  // Free text, trimmed and lower-cased: "gtr", "guitar", "electric guitar"; "bass", "bass guitar".
  static std::optional<Instrument> parse(std::string_view text);
};

bool json_read(json::Reader& r, Instrument& out);
void json_write(json::Writer& w, const Instrument& i);

}  // namespace kavori
