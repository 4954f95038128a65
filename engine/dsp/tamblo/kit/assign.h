#pragma once
// A user sample assignment: a pad by MIDI note, a sample file and how the file joins the pad.
// The device state keeps an ordered list of them; its compact text is also what the kit's load
// key covers, so it is always written with all seven keys, absent values as null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/json/reader.h"

namespace dsp::tamblo::kit {

struct Assign {
  uint8_t note = 0;                               // a note the kit has no pad for adds a pad
  std::string file;                               // the sample file
  std::string mode = replace();                   // "replace", "layer", "rr" or "add_layer"
  std::optional<uint64_t> layer;                  // layer index for "layer" and "rr"
  std::optional<std::array<uint8_t, 2>> vel;      // range for "add_layer"
  std::optional<std::string> mic;                 // the kit mic the file is recorded through
  std::optional<std::string> name;                // a new name for the pad
  bool operator==(const Assign&) const = default;
};

inline auto json_fields(const Assign*) {
  return json::fields<Assign>("Assign", json::required("note", &Assign::note), json::required("file", &Assign::file),
                              json::field("mode", &Assign::mode), json::field("layer", &Assign::layer),
                              json::field("vel", &Assign::vel), json::field("mic", &Assign::mic),
                              json::field("name", &Assign::name));
}

// The list as compact JSON, every record with all seven keys.
std::string write_assigns(const std::vector<Assign>& list);
// A list read from JSON text (records as objects or arrays); only white space may follow.
json::Result<std::vector<Assign>> read_assigns(std::string_view text);

}  // namespace dsp::tamblo::kit
