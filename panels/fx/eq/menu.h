#pragma once
// The EQ graph's band menu, opened by a right-click on the graph: over a band that is on, every
// setting of that band (type, slope of a cut, placement, dynamics of a gain type, bypass, listen,
// delete); elsewhere the eight types to add a band at the pointer's frequency and gain. The band
// and the position are those recorded at the right-click (`EqPanel::menu_band`, `menu_freq`,
// `menu_gain`), so moving the pointer while the menu is open changes nothing.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dsp/eq/band.h"
#include "panels/fx/eq/edit.h"
#include "panels/fx/eq/graph.h"
#include "panels/fx/eq/state.h"
#include "panels/fx/fx.h"
#include "panels/kit/menu.h"
#include "panels/ui/response.h"

namespace fx::eq {

// The band types as the menu and the strip's drop-down list them, in type-code order.
inline constexpr std::array<const char*, 8> kTypeLabels = {"Bell",    "Low Shelf", "High Shelf", "Low Cut",
                                                           "High Cut", "Notch",    "Band Pass",  "Tilt"};
// The eight slopes a cut offers and their labels.
inline constexpr std::array<double, 8> kSlopes = {6, 12, 18, 24, 36, 48, 72, 96};
inline constexpr std::array<const char*, 8> kSlopeLabels = {"6 dB/oct",  "12 dB/oct", "18 dB/oct", "24 dB/oct",
                                                            "36 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct"};
inline constexpr std::array<const char*, 5> kPlaceLabels = {"Stereo", "Left", "Right", "Mid", "Side"};

inline constexpr float kMenuWidth = 150.0f;

// The menu's label over band k: "Band N  ·  1.00 kHz".
std::string band_label(uint32_t k, double freq);
// The label over empty space: "Add a band at 2.00 kHz".
std::string add_label(double freq);
// The band number `solo_band` holds, rounded to the nearest integer.
inline long solo_of(double v) { return std::isfinite(v) ? std::lround(v) : 0; }

// Paints a menu label in a colour at the menu's 11-point face.
void menu_label(const ui::Ui& u, const std::string& text, ui::Color color);

// The band menu of the graph widget `w`; opens on its right-click (after `edit` has recorded
// what lies under the pointer).
template <class H>
void band_menu(Fx<H>& fx, EqPanel& st, const ui::Ui& u, const ui::Response& w, const Snapshot& s,
               std::string_view target, const model::Plugin& model) {
  namespace f = dsp::eq::field;
  if (!kit::begin_menu(w.id, w.secondary_clicked, kMenuWidth)) return;
  const bool over_band = st.menu_band && *st.menu_band < uint32_t(dsp::eq::kBands) && s.bands[*st.menu_band].on;
  if (over_band) {
    const uint32_t k = *st.menu_band;
    const dsp::eq::BandCfg& b = s.bands[k];
    menu_label(u, band_label(k, b.freq), kPalette[k % 8]);
    kit::menu_separator();
    if (kit::submenu(u, "Type")) {
      for (size_t i = 0; i < kTypeLabels.size(); ++i)
        if (kit::menu_entry(u, kTypeLabels[i], b.type.index() == i))
          eq_set_type(fx, k, b, dsp::eq::BandType(dsp::eq::BandType::Value(i)));
      kit::end_submenu();
    }
    if (is_cut(b.type) && kit::submenu(u, "Slope")) {
      // The parameter as it is: the band's configuration holds it snapped to the nearest slope.
      const double slope = fx.pv(dsp::eq::band_name(int(k), f::slope));
      for (size_t i = 0; i < kSlopes.size(); ++i)
        if (kit::menu_entry(u, kSlopeLabels[i], slope == kSlopes[i])) eq_set(fx, k, {{f::slope, kSlopes[i]}});
      kit::end_submenu();
    }
    if (kit::submenu(u, "Placement")) {
      for (size_t i = 0; i < kPlaceLabels.size(); ++i)
        if (kit::menu_entry(u, kPlaceLabels[i], b.place.index() == i)) eq_set(fx, k, {{f::place, double(i)}});
      kit::end_submenu();
    }
    if (!b.type.gainless()) {
      const bool dynamic = std::fabs(b.dyn_range) > 0.05;
      if (kit::menu_entry(u, "Dynamic", dynamic)) eq_set(fx, k, {{f::dyn_range, dynamic ? 0.0 : -6.0}});
    }
    if (kit::menu_entry(u, "Bypass band", b.bypass)) eq_set(fx, k, {{f::bypass, b.bypass ? 0.0 : 1.0}, {f::on, 1.0}});
    const bool listened = solo_of(fx.pv("solo_band")) == long(k) + 1;
    if (kit::menu_entry(u, "Listen to band", listened))
      fx.fx_send(nlohmann::json{{"solo_band", listened ? 0.0 : double(k + 1)}});
    kit::menu_separator();
    if (kit::menu_entry(u, "Delete band")) eq_remove_band(fx, st, k);
  } else {
    menu_label(u, add_label(st.menu_freq), palette::kTextDim);
    kit::menu_separator();
    for (size_t i = 0; i < kTypeLabels.size(); ++i)
      if (kit::menu_entry(u, kTypeLabels[i]))
        eq_add_band(fx, target, model, dsp::eq::BandType(dsp::eq::BandType::Value(i)), st.menu_freq, st.menu_gain);
  }
  kit::end_menu();
}

}  // namespace fx::eq
