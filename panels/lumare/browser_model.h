#pragma once
// What the chord panel's set browser shows, apart from drawing: its twelve moods, the genre
// column ("all" and the sets' distinct genres in byte order), the filters of a frame, the sets
// in the grid and each genre's count, the grid's geometry and each set's fixed texts.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/lumare/state.h"

namespace lumare {

inline constexpr std::array<std::string_view, 12> kMoods = {"happy",     "sad",      "dark",      "dreamy",
                                                            "tense",     "uplifting", "romantic", "nostalgic",
                                                            "smooth",    "warm",     "euphoric",  "hypnotic"};

// The search texts' cap: longer texts are cut (at a character boundary) before they filter.
inline constexpr size_t kSearchCap = 256;

// `text` cut to at most `cap` bytes without splitting a UTF-8 sequence.
void cap_text(std::string& text, size_t cap);

// "all", then every distinct set genre sorted by bytes; built once.
const std::vector<std::string>& genre_rows();

// The filters of this frame.
struct SetFilter {
  std::string mood;    // empty: none
  std::string search;  // empty: none (a text that is blank once trimmed)
  std::string genre;   // "all" or a set genre
};
SetFilter set_filter(const LumareUi& st);

// What the filters leave: the library indices of the sets the grid lists (in library order),
// and per genre row the count of sets that pass the mood and search filters and, for rows other
// than "all", have exactly that genre. The mood and search filters run once per set.
struct Browse {
  std::vector<size_t> shown;
  std::vector<size_t> counts;  // one per genre row
};
Browse browse(const SetFilter& f);

struct SetGrid {
  size_t columns = 1, rows = 0;
  float cell_w = 0;
  float content = 0;  // 70 per row
};
inline constexpr float kCellStep = 70, kCellH = 64, kCellGap = 6;
SetGrid set_grid(float width, size_t count);

// A set's lines in the grid: "{genre}  ·  {key}  ·  {moods}" and its seven main chords in its own
// key joined by two blanks; made once per set.
struct SetLines {
  std::string meta, chords;
};
const SetLines& set_lines(size_t index);

}  // namespace lumare
