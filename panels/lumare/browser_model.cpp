/*
 * Turns the browser's state into filters, lists, counts and geometry. set_filter reduces the state
 * to a SetFilter, browse runs it over the library, and set_grid sizes the grid for the resulting
 * count. genre_rows and set_lines are built from library::sets() on first use and then kept, so
 * their indices rely on the library not changing afterwards.
 */
#include "panels/lumare/browser_model.h"

#include <algorithm>
#include <cmath>

#include "engine/lumare/library.h"

namespace lumare {

void cap_text(std::string& text, size_t cap) {
  if (text.size() <= cap) return;
  // Steps back while the first dropped byte is a UTF-8 continuation byte. With cap 4, "abcé" (5
  // bytes) has one at index 4, so the cut moves to 3 and leaves "abc".
  size_t n = cap;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
}

const std::vector<std::string>& genre_rows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> g;
    for (const auto& s : library::sets()) g.push_back(s.genre);
    // unique removes only adjacent duplicates, hence the sort; "all" goes in afterwards so that it
    // stays first.
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    g.insert(g.begin(), "all");
    return g;
  }();
  return rows;
}

SetFilter set_filter(const LumareUi& st) {
  SetFilter f;
  if (st.mood && *st.mood < kMoods.size()) f.mood = kMoods[*st.mood];
  // The cap works on a copy, as st is const here.
  std::string search = st.set_search;
  cap_text(search, kSearchCap);
  if (search.find_first_not_of(" \t\r\n\f\v") != std::string::npos) f.search = std::move(search);
  const auto& rows = genre_rows();
  f.genre = st.genre_row < rows.size() ? rows[st.genre_row] : rows[0];
  return f;
}

Browse browse(const SetFilter& f) {
  Browse b;
  const auto& sets = library::sets();
  const auto& rows = genre_rows();
  b.counts.assign(rows.size(), 0);
  for (size_t i = 0; i < sets.size(); ++i) {
    // The chosen genre is tested separately below, so the counts cover the other genres too.
    if (!sets[i].matches("", f.mood, f.search)) continue;
    ++b.counts[0];
    for (size_t k = 1; k < rows.size(); ++k)
      if (sets[i].genre == rows[k]) ++b.counts[k];
    if (f.genre == "all" || sets[i].genre == f.genre) b.shown.push_back(i);
  }
  return b;
}

SetGrid set_grid(float width, size_t count) {
  SetGrid g;
  // A negative width is raised to 0 before the cast, which would be undefined for it. A width of
  // 650 gives 2 columns of 322.
  g.columns = std::max<size_t>(size_t(std::max(std::floor(width / 300.0f), 0.0f)), 1);
  // Rounds up: 5 sets in 2 columns take 3 rows, so content is 210.
  g.rows = (count + g.columns - 1) / g.columns;
  g.cell_w = (width - kCellGap * float(g.columns - 1)) / float(g.columns);
  g.content = kCellStep * float(g.rows);
  return g;
}

const SetLines& set_lines(size_t index) {
  static const std::vector<SetLines> lines = [] {
    std::vector<SetLines> out;
    for (const auto& s : library::sets()) {
      SetLines l;
      std::string moods;
      for (size_t i = 0; i < s.moods.size(); ++i) moods += (i ? " " : "") + s.moods[i];
      l.meta = s.genre + "  \xC2\xB7  " + s.key.name() + "  \xC2\xB7  " + moods;
      const library::SetChords c = s.chords();
      for (size_t i = 0; i < c.main.size(); ++i) l.chords += (i ? "  " : "") + c.main[i].name();
      out.push_back(std::move(l));
    }
    return out;
  }();
  // An index past the end gets a reference to this lasting empty entry.
  static const SetLines none;
  return index < lines.size() ? lines[index] : none;
}

}  // namespace lumare
