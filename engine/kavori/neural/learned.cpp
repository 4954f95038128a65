/*
 * Maps the network kind to and from its JSON text, and works out how many samples, the current one
 * included, a network's output depends on.
 */
#include "engine/kavori/neural/learned.h"

#include <fmt/format.h>

namespace kavori::neural::net {

bool json_read(json::Reader& r, Kind& out) {
  if (r.peek() != json::Reader::Kind::string) return r.invalid_type("a network kind");
  std::string s;
  if (!r.read_string(s)) return false;
  if (s == "tcn") out = Kind::Tcn;
  else if (s == "gru") out = Kind::Gru;
  else return r.fail(fmt::format("unknown variant `{}`, expected `tcn` or `gru`", s));
  return true;
}

void json_write(json::Writer& w, const Kind& k) { w.string(k == Kind::Tcn ? "tcn" : "gru"); }

std::optional<uint64_t> Arch::receptive() const {
  if (kind == Kind::Gru) return std::nullopt;
  uint64_t sum = 0;
  for (uint32_t d : dilations) sum += d;
  if (kernel == 0) return 1;  // no taps reach into the past
  // Kernel 3 with dilations 1, 2, 4 gives 1 + 2 x 7 = 15.
  return 1 + uint64_t(kernel - 1) * sum;
}

}  // namespace kavori::neural::net
