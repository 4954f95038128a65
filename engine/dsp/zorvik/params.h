#pragma once
// The Zorvik synth's 195 parameter rows and their lookups: the name index, the value kinds, the
// matching key of a text, the default map, value reading and the changed-value list. The table is
// the single source of the synth's parameters for the processor, the patch edits, the presets,
// the host parameter table and the panel.
//
// Rows 67 + 4(N-1) + k are modulation row N (k: src, dst, amount, wheel); rows 104 + 5(N-1) + k
// are sequencer step N (k: note, on, tie, accent, glide).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"

namespace dsp::zorvik {

inline constexpr size_t kRowCount = 195;
inline constexpr size_t kModRow0 = 67;    // first modulation row (mod1_src)
inline constexpr size_t kStepRow0 = 104;  // first sequencer step row (seq_s1_note)

extern const std::array<ParamSpec, kRowCount> PARAMS;

// What a row's value is, decided by its unit alone.
enum Kind : uint8_t {
  kContinuous = 0,  // dB, ms, Hz, cents and the plain fraction
  kWhole = 1,       // st, oct, steps: rounded when stored
  kSwitch = 2,      // bool: 0 off, 1 on
  kChoice = 3,      // enum: an index into the row's value names
};

// The row called `name`. The index is built once per process on first use and read without
// locking afterwards; the plug-in layer calls this at instance init so the audio thread never
// builds it.
std::optional<size_t> index(std::string_view name);

// The kind of a row. A row number past the table is a broken invariant and stops the process
// (as do the other by-row lookups).
Kind kind(size_t row);

// The matching key of a text: lower-cased ASCII letters, digits, '-' and '/' kept, everything
// else ('_', blanks, punctuation) dropped.
std::string key(std::string_view text);

// The map's value under the row's name, else the row's default.
double value(const ParamMap& map, size_t row);

// Every row at its default.
ParamMap defaults();

// The rows of `map` whose value differs from the row default by more than 1e-9, by name; names
// that are no row and rows absent from `map` are left out.
ParamMap sparse(const ParamMap& map);

// Stops the process for a row number past the table.
[[noreturn]] void row_out_of_range(size_t row);

inline const ParamSpec& row_spec(size_t row) {
  if (row >= kRowCount) row_out_of_range(row);
  return PARAMS[row];
}

}  // namespace dsp::zorvik
