#pragma once
// The editor of the drum kit "drums": a dark box with the kit choice and the twelve pads, lit by
// the tap's per-pad levels through a glow that fades by 0.86 a frame (the pads take no clicks),
// and below it the kit's tone knobs in the track's colour and the six group levels in grey. The
// glow of the pads is its state.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/drums/pads.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/kit/choice.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/theme/theme.h"

namespace fx::drums {

inline constexpr ui::Color kGroupKnobs = palette::kTextDim;  // the group level row

using Glow = std::array<float, dsp::drums::kPads>;

// The accent from the host's "track_color" answer: a text through theme::hex, anything else (or
// none) the default accent; then made legible.
ui::Color accent_of(const std::optional<nlohmann::json>& answer);

// The panel's boxes and knob sizes for the panel rect: the knob-area height H = clamp(0.52 ×
// height, 150, 200), the pad box above it and the two rows' sizes and tops.
struct DrumsLayout {
  float knob_area = 150.0f;
  ui::Rect box;        // the dark box of the kit choice and the pads
  ui::Rect kit;        // the kit choice
  ui::Rect pads;       // the pad grid
  float k1 = 24.0f, k2 = 20.0f;  // the first and second row's knob sizes
  float y1 = 0.0f, y2 = 0.0f;    // the rows' tops
  ui::Rect pad(int i) const;     // pad i's rect: its cell of 6 × 2, inset by 2.5
};
DrumsLayout drums_layout(ui::Rect panel);

// One frame of a pad's glow: max(level, 0.86 × glow), a level that is not a number reading 0;
// and how lit it shows, clamp(2.2 × glow, 0, 1).
float glow_step(float glow, float level);
float lit(float glow);

// A pad's fill and outline for how lit it is, and whether its text is dark (lit above 0.55).
struct PadLook {
  ui::Color fill, outline, text, note;
};
PadLook pad_look(ui::Color accent, float g);

// The pad's note as text: pitch-class name and octave (36 -> "C2").
std::string note_text(uint8_t key);

// The pads: box, caption, pad grid (advancing the glow), outlines and divider. Everything but
// the controls.
void drums_view(ui::Painter& p, const DrumsLayout& l, const dsp::tap::FxTap* tap, Glow& glow, ui::Color accent);

template <class H>
void drums_panel(H& host, const ui::Ui& ui, ui::Rect rect, bool second, Glow& glow, const dsp::tap::FxTap* tap) {
  const ui::Color accent = second ? palette::kTextFaint : accent_of(host.hook("track_color", nlohmann::json()));
  const DrumsLayout l = drums_layout(rect);
  drums_view(ui.painter(), l, tap, glow, accent);

  ui.expose("kit", l.kit);
  if (auto pick = kit::segmented(ui, l.kit, std::tuple("seg", "plugin", "kit"), {"Studio", "Deep", "Electro", "Dusty"},
                                 param::choice_index(host.model("kit")), accent))
    param::send_one(host, "kit", double(*pick), std::nullopt);

  struct Row {
    std::array<std::pair<std::string_view, std::string_view>, 6> knobs;
    size_t n;
    float size, top;
    ui::Color color;
  };
  const Row rows[] = {
      {{{{"tune_st", "TUNE"}, {"decay", "DECAY"}, {"tone", "TONE"}, {"drive", "DRIVE"}, {"gain_db", "LEVEL"}}},
       5, l.k1, l.y1, accent},
      {{{{"kick_db", "KICK"}, {"snare_db", "SNARE"}, {"hats_db", "HATS"}, {"toms_db", "TOMS"},
         {"cymbals_db", "CYMBALS"}, {"perc_db", "PERC"}}},
       6, l.k2, l.y2, kGroupKnobs},
  };
  const ui::Rect& a = l.box;
  for (const Row& r : rows) {
    const float s = std::min(a.width() / float(r.n), r.size + 62);
    const float x0 = a.centre().x - float(r.n) * s / 2;
    for (size_t k = 0; k < r.n; ++k)
      param::knob_fmt(host, ui, r.knobs[k].first, r.knobs[k].second, r.color, param::Formatter{},
                      x0 + s * (float(k) + 0.5f), r.top + r.size / 2 + 2, r.size);
  }
}

// The drum kit panel's state: the twelve pads' glow, 0 when the editor opens the panel.
struct DrumsPanel {
  Glow glow{};

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    drums_panel(fx.host, ui, rect, call.model.bypass != 0, glow, call.meters.tap.get());
  }
};

}  // namespace fx::drums
