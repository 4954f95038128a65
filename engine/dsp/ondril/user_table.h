#pragma once
// A patch's own wavetable as a text record: per frame, `harm` harmonics quantised to a 16-bit
// magnitude and a 16-bit phase, Base64 in "data". The JSON form keeps the keys in the order
// "name", "about", "frames", "harm", "data"; reading requires all five, skips unknown keys and
// refuses a repeated one (also read from an array of the five values in that order).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dsp/ondril/tables.h"
#include "engine/json/reader.h"

namespace dsp::ondril::recipes {

struct UserTable {
  std::string name;
  std::string about;
  // Read as unsigned 32-bit numbers: a larger one refuses the record instead of wrapping.
  uint32_t frames = 0;
  uint32_t harm = 0;
  std::string data;

  bool operator==(const UserTable&) const = default;

  // One spectrum of 1024 bins per frame (frames read as 1..32, harm as 1..1023), not
  // normalised: harmonic h of frame f from the 4 bytes at 4 × (f × harm + h - 1), magnitude
  // m / 65535 (little-endian) and angle 2π p / 65536; bytes that are missing, or all of them
  // when "data" is not strict padded Base64, leave their harmonics silent.
  std::vector<tables::Spectrum> spectra() const;
};

inline auto json_fields(const UserTable*) {
  return json::fields<UserTable>("UserTable", json::required("name", &UserTable::name),
                                 json::required("about", &UserTable::about),
                                 json::required("frames", &UserTable::frames),
                                 json::required("harm", &UserTable::harm), json::required("data", &UserTable::data));
}

inline constexpr uint32_t kUserMaxFrames = 32;
inline constexpr uint32_t kUserMaxHarm = 1023;

}  // namespace dsp::ondril::recipes
