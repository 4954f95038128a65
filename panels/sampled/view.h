#pragma once
// The sample instrument panel's state and the parts of its frame that need no host: the state
// record, what it derives from the device state and the load cache, the lights read from the
// player's tap, the layout of header, body and controls, and the keyboard and fretboard with
// their hit tests. panel.h puts them together with the host's commands and parameters.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/sampled/load/cache.h"
#include "engine/model/plugin.h"
#include "panels/sampled/picker.h"
#include "panels/sampled_art/art.h"
#include "panels/ui/context.h"

namespace dsp::tap {
struct FxTap;
}

namespace panels::sampled {

namespace load = dsp::sampled::load;

// Sharp note names with the octave n / 12 − 1: 60 is "C4", 0 "C-1".
std::string note_name(uint8_t n);

// Where the panel asks for the status of a load key (the process's load cache; tests give their
// own).
using StatusOf = load::Status (*)(uint64_t key);

// The panel's state, made when the editor makes the panel and kept for the editor's life.
struct SampledUi {
  art::ArtCache art_cache;
  std::string status_text;                          // the load status; empty with an instrument
  std::vector<std::pair<size_t, std::string>> choices;  // (articulation index, label), in `mains` order
  std::vector<std::string> string_names;            // the first eight strings, lowest first
  std::vector<std::string> lock_labels;             // "Auto", then one per string, highest first
  std::vector<std::pair<uint8_t, size_t>> switches; // (note, articulation index), by note
  std::vector<std::string> fret_labels;             // "0" .. frets
  std::array<float, 128> key_glow{};                // per note, 0..1
  std::string summary;
  std::optional<std::vector<Entry>> catalog;        // absent until a listing arrives
  std::optional<art::Look> look;
  std::optional<std::optional<std::string>> seen;   // the state text last derived from; none: never
  uint64_t load_key = 0;                            // 0: the state names no instrument
  load::InstPtr inst;
  std::array<float, 8> voice_glow{};
  std::array<int32_t, 8> voice_fret{};
  uint8_t key_lo = 0, key_hi = 0;
  bool listing = false;
  bool importing = false;
  double key_rate = 0.0;  // the rate `load_key` was made for
  StatusOf status_of = &load::status;

  // Brings `seen`, `load_key`, `inst`, `status_text` and the instrument's lists up to date. The
  // key is made again when the state text changed or the rate moved by 0.5 Hz or more (the
  // player reloads at a new rate); while the held instrument matches the key this is one text
  // and two number comparisons.
  void derive(const model::Plugin& model, double rate);

  // One frame of the lights from the tap (none: every light fades); answers whether any is
  // still above 0.01.
  bool lights(const dsp::tap::FxTap* tap);

  // The editor's call (panel.h): one frame of `panel` with the editor's host, tap and rate.
  template <class Fx, class Call>
  void draw(Fx& fx, const ui::Ui& ui, ui::Rect rect, const Call& call);

 private:
  void take(load::InstPtr instrument);
};

// The stored articulation of the state text: the one `Inst::art_index` finds, else the first
// playable one, else 0.
size_t stored_articulation(const load::Inst& inst, const std::optional<std::string>& state);

// The header and what sits in it, for the panel's rectangle.
struct HeaderLayout {
  bool compact = false;
  float L = 0, R = 0, W = 0, H = 0;
  ui::Rect band;      // the header: full width, from the top
  float y0 = 0;       // the rule's top
  float s = 14, cy = 0;  // the mark's half side and the mark row's centre
  ui::Rect mark;
  float word_size = 11;
  float word_x = 0;
  ui::Rect picker;
};
HeaderLayout header_layout(ui::Rect rect);

// The body under the articulation row with an instrument: knob size, controls and the
// instrument's area.
struct BodyLayout {
  ui::Rect art_row;
  float ks = 36;
  bool side = false;
  ui::Rect controls;  // cx .. R from the controls' top to the body's bottom
  ui::Rect area;      // the keyboard or fretboard area
};
BodyLayout body_layout(const HeaderLayout& h, ui::Rect rect);

// The knobs of an instrument in their order, with the long or short labels.
struct KnobItem {
  std::string_view name, label;
};
std::vector<KnobItem> knob_items(const load::Inst& inst, bool short_labels);
// The knob centres of n knobs laid out from x = cx to `right` starting at `top` (one row when
// the width is 400 or more, else two); `end` receives the bottom of the last row.
std::vector<ui::Vec2> knob_centres(float cx, float right, float top, float ks, size_t n, float* end);

// The keyboard over `rect` from `lo` to `hi`: white keys side by side, black keys over them.
struct Keys {
  ui::Rect rect;
  uint8_t lo = 0, hi = 0;
  int whites = 0;
  float ww = 0;
};
Keys keys_of(ui::Rect rect, uint8_t lo, uint8_t hi);
// The white note whose column holds x (the last one at and past the right edge), or none when
// the keyboard has no white note.
std::optional<uint8_t> key_at(const Keys& k, float x);
void paint_keys(ui::Painter& p, const Keys& k, const SampledUi& s, const load::Inst& inst, int live, ui::Color accent);

// The fretboard over `board` for N strings and F frets: the neck, the nut and the fret lines.
struct Board {
  ui::Rect board, neck;
  int n = 0, f = 0;
  float w0 = 0, xn = 0, span = 0, sp = 0;
  // Fret k's line: x(0) is the nut; the spacing of a real neck with its exponent compressed.
  float x(int k) const;
  // The row (0 on top) of the manifest's string i, and its y.
  float string_y(int i) const;
};
Board board_of(ui::Rect board, int strings, int frets);
// The string row (0 on top), the manifest's string index and the fret a click at p means; none
// at and beyond the last fret.
struct BoardHit {
  int row = 0, string = 0, fret = 0;
};
std::optional<BoardHit> board_hit(const Board& b, ui::Vec2 p);
void paint_board(ui::Painter& p, const Board& b, const SampledUi& s, const load::Inst& inst, float hand,
                 ui::Color accent, ui::Color shade);

// The panel's header without the picker: hero, rule, mark, wordmark, divider, title, summary.
// Answers the title's box.
void paint_header(const ui::Ui& ui, const HeaderLayout& h, SampledUi& s);
// The body without an instrument: the one line (the empty-library card is drawn by the panel).
void paint_status_line(ui::Painter& p, const HeaderLayout& h, ui::Rect rect, const SampledUi& s);

// The line shown under a non-empty library while the state names no instrument.
inline constexpr std::string_view kPickLine =
    "Pendra plays recorded instruments. Pick one above: an Kestrune Orvane recording or an SFZ import.";

// The message of an import reply: "Imported {} ({} opcodes not used; sfz-import.json in its
// folder lists them)" with the first entry's name (else "SFZ") and its ignored opcodes, and the
// path to load (none without one).
std::pair<std::string, std::optional<std::string>> import_message(const nlohmann::json& reply);

}  // namespace panels::sampled
