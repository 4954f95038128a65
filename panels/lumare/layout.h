#pragma once
// Where the chord panel's parts go: the top bar's controls and the body's split into the set
// browser, the compact body (pads over the key map, with the now-playing box when wide) or the
// full body (pads, key map and now-playing, the three control cards, and the progressions card
// when room is left). Pure geometry, in the editor's points, from the panel's drawing area.
#include <array>
#include <optional>

#include "panels/ui/geom.h"

namespace lumare {

struct TopBar {
  float W = 0;              // the inner width: area width less 16
  ui::Rect mark;            // the wordmark's 26 x 26 square
  std::array<ui::Rect, 2> step;  // "‹" and "›"
  ui::Rect setname;         // the set name box
  ui::Rect mode;            // Chords / Scale lock
  std::optional<ui::Rect> match;  // only when W >= 820 and the host knows the song's key
  ui::Rect scale, key;      // the two drop-downs
  bool key_caption = false;  // "KEY" left of the key drop-down, from W = 820
  float reserved = 0;        // R: the room kept for the right-hand controls
};
TopBar top_bar_layout(ui::Rect area, bool song_key_known);

struct Body {
  enum class Kind { browser, compact, full } kind = Kind::full;
  ui::Rect browser;                   // the whole body while the browser is open
  ui::Rect pads, keys;                // pads and the key map (compact and full)
  std::optional<ui::Rect> now;        // the now-playing box (full, and compact when W > 900)
  std::array<ui::Rect, 3> controls{}; // VOICING, PLAYING, ARPEGGIATOR (full only)
  std::optional<ui::Rect> progressions;  // full, when more than 60 points remain
};
Body body_layout(ui::Rect area, bool browser_open);

}  // namespace lumare
