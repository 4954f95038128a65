#pragma once
// A learned amp model as a rig carries it under "learned": a small network ("tcn", a stack of
// dilated convolutions, or "gru", a gated recurrent layer) and a cabinet impulse response of
// its own, all values packed as little-endian 32-bit floats in one Base64 text (the network's
// values first, then the cabinet taps).
//
//   {"arch":{"kind":"gru","inputs":1,"width":16,"kernel":0,"dilations":[]},
//    "in_gain":[1.0],"cab_taps":1024,"weights":"...","solo":true}
//
// Reading ignores unknown keys and refuses a key given twice or a value of the wrong type;
// `kernel` and `dilations` default to 0 and empty, `solo` to false; every other key is
// required. Writing gives all five architecture keys and `solo` only when it is true.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/reader.h"
#include "engine/json/writer.h"

namespace kavori::neural {

namespace net {

enum class Kind : uint8_t { Tcn, Gru };

// "tcn" or "gru"; any other text makes the document unreadable.
bool json_read(json::Reader& r, Kind& out);
void json_write(json::Writer& w, const Kind& k);

struct Arch {
  Kind kind = Kind::Tcn;
  uint32_t inputs = 0;
  uint32_t width = 0;
  uint32_t kernel = 0;
  std::vector<uint32_t> dilations;

  // The receptive field in samples: 1 + (kernel - 1) x the sum of the dilations for a tcn (1
  // without dilations); none for a gru.
  std::optional<uint64_t> receptive() const;

  bool operator==(const Arch&) const = default;
};

inline auto json_fields(const Arch*) {
  return json::fields<Arch>("Arch", json::required("kind", &Arch::kind), json::required("inputs", &Arch::inputs),
                            json::required("width", &Arch::width), json::field("kernel", &Arch::kernel),
                            json::field("dilations", &Arch::dilations));
}

}  // namespace net

struct Learned {
  net::Arch arch;
  std::vector<float> in_gain;  // one gain per network input
  uint32_t cab_taps = 0;       // cabinet taps stored after the network's values
  std::string weights;         // every value, packed as standard Base64
  bool solo = false;

  // Equal when every field is: gains compare as floats (a NaN never equals), the weights text
  // byte for byte. The rig processor tells a new learned model from the one it plays by this.
  bool operator==(const Learned&) const = default;
};

namespace detail {
inline bool not_solo(const bool& v) { return !v; }
}  // namespace detail

inline auto json_fields(const Learned*) {
  return json::fields<Learned>("Learned", json::required("arch", &Learned::arch),
                               json::required("in_gain", &Learned::in_gain),
                               json::required("cab_taps", &Learned::cab_taps),
                               json::required("weights", &Learned::weights),
                               json::field("solo", &Learned::solo).omit_if(detail::not_solo));
}

}  // namespace kavori::neural
