#pragma once
// The editor of the device "opto": peak reduction and make-up as hero knobs, the gain-reduction
// bar with the held part of the reduction in its tag, the level history, the Compress/Limit
// selector, the warmth and mix knobs and the cell-memory meter. Keeps no state.
#include <algorithm>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/classic/opto.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/classic/bottom_row.h"
#include "panels/fx/classic/gr_history.h"
#include "panels/fx/classic/kit.h"
#include "panels/fx/classic/panel_frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/param/widgets.h"

namespace fx::classic {

inline constexpr ui::Color kOptoAccent = ui::Color::hex(0x57B894);

// The bar's tag while active and the reduction is above 0.3 dB: "HOLDING {:.1} dB · LETS GO
// OVER {:.1} s" of the held reduction and the release the cell is heading for.
std::optional<std::string> opto_tag(bool active, float gr, float held_db, float release_s);
// The cell-memory text: "release {:.1} s" of 1 + 4 × memory while live, else "release 1-5 s".
std::string cell_text(bool live, float memory);

template <class H>
void opto_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, kOptoAccent);
  const bool active = fx.live && model.bypass == 0;
  const PanelFrame pf = panel_frame(host, ui, rect, {"peak_reduction", "PEAK REDUCTION", "HOW HARD"},
                                    {"gain_db", "GAIN", "MAKE-UP"}, accent);
  namespace words = dsp::classic::opto_meter;
  const float gr = meter_word(tap, words::kReduction);
  const std::optional<std::string> tag =
      opto_tag(active, gr, meter_word(tap, words::kSlow), meter_word(tap, words::kSlowRelease));
  std::optional<dynamics::Tag> chip;
  if (tag) chip = dynamics::Tag{*tag, kOptoAccent};
  const ui::Rect box = gr_bar(p, pf.hero.middle, "GAIN REDUCTION", active, chip, gr, 18.0f);
  gr_history(p, box, tap, false, -48.0f);

  const dynamics::FrameLayout& f = pf.f;
  const ui::Rect& k = f.strip;
  const float cy = row_centre(f);
  const Picked mode = selector(ui, "opto_mode", model.instance_id, k.min.x + 10, cy, f.wide ? 190.0f : 140.0f,
                               {"Compress", "Limit"}, host.model("limit") > 0.5 ? 1 : 0, accent, "MODE");
  if (mode.index) {
    nlohmann::json v = nlohmann::json::object();
    v["limit"] = double(*mode.index);
    param::send_json(host, v, std::nullopt);
  }
  const float w = f.wide ? 150.0f : 96.0f;
  const float a = mode.rect.max.x + 12, b = k.max.x - w - 8;
  const float c = std::min((b - a) / 2, f.knob + 62), mid = (a + b) / 2;
  param::knob_fmt(host, ui, "warmth", "WARMTH", accent, param::Formatter{}, mid - c + c * 0.5f, cy + 2, f.knob);
  param::knob_fmt(host, ui, "mix", "MIX", accent, param::Formatter{}, mid - c + c * 1.5f, cy + 2, f.knob);
  // The cell memory follows the live flag alone: it is what the device holds, greyed or not.
  const float memory = std::clamp(meter_word(tap, words::kMemory), 0.0f, 1.0f);
  small_meter(p, k, w, "CELL MEMORY", fx.live ? std::optional<float>(memory) : std::nullopt, accent,
              cell_text(fx.live, memory));
}

}  // namespace fx::classic
