#pragma once
// The wavetable picker of the wavetable synth's panel (`ondril_picker`): while the panel state
// names an oscillator for it, it fills the body with every table slot listed by category in a
// grid of columns, previews the table under the pointer (else the selected one) beside the grid
// or, in a narrow body, as its description in the header, sets the oscillator's table (and
// switches the oscillator on) with one click, and closes with Done, Escape or a double-click.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/voice/rows.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/displays.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_widgets.h"
#include "panels/param/widgets.h"
#include "panels/ui/keys.h"

namespace ondril::browser {

// The categories in display order; the last is the user slots'.
inline constexpr std::array<std::string_view, 13> kCategories = {
    "analog", "sync", "digital", "spectral", "evolving", "vocal", "fm", "growl", "metallic", "organ", "noise", "chiptune",
    "user"};
// The slots of category c (0..12), in slot order.
std::span<const uint32_t> category_slots(size_t c);
// A slot's category and one-line description; the user slots' (160 and up) are "user" and the
// text about tables made with synth_wavetable_make.
std::string_view slot_category(uint32_t slot);
std::string_view slot_description(uint32_t slot);

// The grid in a picker's body.
struct PickerGeom {
  float side = 0;  // the side pane's width: 312 above 900 points of body width, else 0
  ui::Rect grid;
  size_t cols = 3;
  float cw = 0;                   // column width
  size_t rows = 0;                // grid rows
  std::array<float, 13> heights{};  // each grid row's height
  float total = 0;                // all rows' height
  float scroll_most() const { return std::max(0.0f, total - grid.height()); }
};
PickerGeom picker_geom(ui::Rect body);

// What a frame of the grid did.
struct PickerHits {
  std::optional<uint32_t> chosen;  // a slot clicked
  bool close = false;              // a slot double-clicked
  uint32_t preview = 0;            // the hovered slot, else the selected one
};
// The grid: scrolling, the category blocks and their entries.
PickerHits picker_grid(const ui::Ui& u, OndrilUi& st, const PickerGeom& g, ui::Color accent, uint32_t selected);
// The preview of a slot: the side pane, or the description in the header of a narrow body.
void picker_preview(const ui::Ui& u, OndrilUi& st, ui::Rect outer, ui::Rect body, const PickerGeom& g, ui::Color accent,
                    uint32_t slot);
// Closes the picker.
void close_picker(OndrilUi& st);

// The picker of oscillator `osc` (0..2) in `r`.
template <host::PanelHost H>
void ondril_picker(H& host, const ui::Ui& u, OndrilUi& st, ui::Rect r, std::string_view track, const model::Plugin& model,
                   uint32_t osc) {
  (void)track, (void)model;
  namespace rows = dsp::ondril::rows;
  const uint32_t o = std::min(osc, 2u);
  const ui::Color accent = style::OSC_COLORS[o];
  ui::Painter& p = u.painter();
  static constexpr std::string_view kTitles[3] = {"WAVETABLE FOR OSCILLATOR 1", "WAVETABLE FOR OSCILLATOR 2",
                                                  "WAVETABLE FOR OSCILLATOR 3"};
  const ui::Rect body = style::section(p, r, "01", kTitles[o], accent);
  const ui::Rect done{{r.max.x - 82, r.min.y + 4}, {r.max.x - 10, r.min.y + 26}};
  u.expose("ondril_pclose", done);
  const ui::TakenKeys keys({ui::Key::Escape});
  if (style::btn(u, done, "ondril_pclose", "Done", false).clicked || keys.pressed(ui::Key::Escape)) {
    close_picker(st);
    return;
  }
  const uint32_t table_row = rows::osc_row(o, rows::osc::table);
  const PickerGeom g = picker_geom(body);
  const PickerHits hits = picker_grid(u, st, g, accent, table_slot(tv(host, table_row)));
  if (hits.chosen)
    param::send_json(host,
                     nlohmann::json{{std::string(dsp::ondril::PARAMS[table_row].name), double(*hits.chosen)},
                                    {std::string(dsp::ondril::PARAMS[rows::osc_row(o, rows::osc::on)].name), 1.0}},
                     std::nullopt);
  if (hits.close) {
    close_picker(st);
    return;
  }
  picker_preview(u, st, r, body, g, accent, hits.preview);
}

}  // namespace ondril::browser
