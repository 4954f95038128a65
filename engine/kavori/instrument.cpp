/*
 * Reads an instrument from text in two ways: parse is lenient and knows several aliases, while the
 * JSON reader accepts just the two exact words that the JSON writer emits.
 */
#include "engine/kavori/instrument.h"

#include <fmt/format.h>

#include "engine/util/utf8.h"

namespace kavori {

std::optional<Instrument> Instrument::parse(std::string_view text) {
  const std::string t = utf8::lower(utf8::trim(text));
  if (t == "gtr" || t == "guitar" || t == "electric guitar") return Instrument(Guitar);
  if (t == "bass" || t == "bass guitar") return Instrument(Bass);
  return std::nullopt;
}

bool json_read(json::Reader& r, Instrument& out) {
  if (r.peek() != json::Reader::Kind::string) return r.invalid_type("an instrument");
  std::string s;
  if (!r.read_string(s)) return false;
  // The match is case-sensitive, so "Guitar" fails here, and a failure leaves out unchanged.
  if (s == "guitar") out = Instrument::Guitar;
  else if (s == "bass") out = Instrument::Bass;
  else return r.fail(fmt::format("unknown variant `{}`, expected `guitar` or `bass`", s));
  return true;
}

void json_write(json::Writer& w, const Instrument& i) { w.string(i.word()); }

}  // namespace kavori
