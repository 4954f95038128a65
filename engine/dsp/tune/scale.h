#pragma once
// The scale table and the rules that turn a device's key and scale parameters, or the project's
// key and scale names, into the pitch classes a voice may be moved to.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/dsp/params.h"
#include "engine/util/pitch_classes.h"

namespace dsp::tune {

// One row of the scale table: semitones above the tonic, ascending.
struct Scale {
  std::string_view id;
  std::string_view label;
  std::span<const uint8_t> intervals;
};

// The names of the twelve pitch classes, C first: the labels of the key rows.
inline constexpr RowLabels kKeyLabels = [] {
  RowLabels labels;
  for (size_t i = 0; i < 12; ++i) labels.items[i] = util::pitch::kSharpNames[i];
  labels.count = 12;
  return labels;
}();

// The labels of the correction mode rows, whose help texts describe the two modes in sentences.
inline constexpr RowLabels kModeLabels{{"live", "mix"}, 2};

inline constexpr int kScaleCount = 14;
inline constexpr int kChromatic = 2;
// The custom scale: the twelve note switches decide, not intervals.
inline constexpr int kCustom = 13;

// The twelve note parameters of the custom scale, C first; each holds a note state of `Mask`.
inline constexpr std::array<std::string_view, 12> kNoteParams = {"note_c",  "note_cs", "note_d",  "note_ds",
                                                                 "note_e",  "note_f",  "note_fs", "note_g",
                                                                 "note_gs", "note_a",  "note_as", "note_b"};

// The fourteen rows in index order; panels list the labels in this order.
std::span<const Scale, kScaleCount> scales();

// A whole-number parameter: through a 32-bit float, the nearest whole number (halves away from
// zero), clamped to lo..hi; missing or not finite gives the fallback. Allocates nothing.
int whole_param(const ParamMap& params, std::string_view name, int fallback, int lo, int hi) noexcept;

// Trimmed, lower-cased, blanks and '-' as '_'; a table id or one of the aliases "ionian",
// "aeolian", "natural_minor", "pentatonic", "pentatonic_major", "pentatonic_minor" and
// "minor_blues".
std::optional<int> scale_index(std::string_view name);

// Twelve bytes, C first: 0 not a target, 1 a target, 2 a target a voice sung nearest to it is
// left as sung (custom scale only).
using Mask = std::array<uint8_t, 12>;

struct KeyScale {
  int key = 0;    // pitch class 0..11
  int scale = 0;  // table index 0..13
  bool operator==(const KeyScale&) const = default;
};

// What a panel shows: the own `key` and `scale` when `follow_project` is present and off, else
// the project key (the own key when it does not parse) and the project scale (chromatic when it
// does not parse).
KeyScale resolve_key(const ParamMap& params, std::string_view project_key, std::string_view project_scale);
Mask resolve_mask(const ParamMap& params, std::string_view project_key, std::string_view project_scale);

// A copy of `params` with `_pkey` (the project key's pitch class, -1 when none parses) and
// `_pscale` (the project scale's index, 2 when none parses) set.
ParamMap with_project(const ParamMap& params, std::string_view project_key, std::string_view project_scale);

// The key, scale and mask a processor works with, from its whole parameter map with the hidden
// entries `_pkey` and `_pscale`. Unlike resolve_key, a project key that did not parse (`_pkey`
// -1 or missing) means the own key and the own scale. A non-finite hidden entry counts as
// missing. Allocates nothing.
struct Tuning {
  KeyScale key_scale;
  Mask mask{};
};
Tuning processor_tuning(const ParamMap& params) noexcept;

}  // namespace dsp::tune
