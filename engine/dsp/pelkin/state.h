#pragma once
// The slicer state document: the recording the slices play from, where it came from, how it was
// cut, and the cut list in seconds. Read leniently (an absent or unreadable text is the default
// state), written as compact, deterministic JSON so that comparing texts tells a change.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/reader.h"

namespace dsp::pelkin {

// One cut of the recording, bounds in seconds from its start.
struct Slice {
  double s = 0.0;              // start
  double e = 0.0;              // end
  std::optional<float> pitch;  // MIDI note number with fraction (69 = 440 Hz)
  float gain_db = 0.0f;        // level change, applied as 10^(gain_db / 20)
  float tune = 0.0f;           // semitones added to the key's own transposition
  bool rev = false;            // plays backwards
  std::string name;            // the user's label

  bool operator==(const Slice&) const = default;
};

struct State {
  std::optional<std::string> source;  // rendered recording the slices play from
  std::string from;                   // stem of the file the recording was cut from
  std::string how;                    // "notes", "transients" or "grid"
  std::vector<Slice> slices;

  bool operator==(const State&) const = default;

  // No text, or a text that is not exactly one readable state object (white space around it
  // allowed), gives the default state; nothing of a partly read text survives.
  static State parse(std::optional<std::string_view> text);
  // Always a text.
  static std::optional<std::string> encode(const State& state);
};

namespace detail {
inline bool zero_f32(const float& v) { return v == 0.0f; }  // negative zero too
inline bool no_pitch(const std::optional<float>& p) { return !p.has_value(); }
inline bool not_rev(const bool& r) { return !r; }
inline bool empty_text(const std::string& t) { return t.empty(); }
}  // namespace detail

inline auto json_fields(const Slice*) {
  return json::fields<Slice>("Slice", json::required("s", &Slice::s), json::required("e", &Slice::e),
                             json::field("pitch", &Slice::pitch).omit_if(detail::no_pitch),
                             json::field("gain_db", &Slice::gain_db).omit_if(detail::zero_f32),
                             json::field("tune", &Slice::tune).omit_if(detail::zero_f32),
                             json::field("rev", &Slice::rev).omit_if(detail::not_rev),
                             json::field("name", &Slice::name).omit_if(detail::empty_text));
}

inline auto json_fields(const State*) {
  return json::fields<State>("State", json::field("source", &State::source), json::field("from", &State::from),
                             json::field("how", &State::how), json::field("slices", &State::slices));
}

}  // namespace dsp::pelkin
