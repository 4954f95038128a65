#pragma once
// The editor of the device "fet": input and output as hero knobs, the gain-reduction bar, the
// level history, the ratio selector with ALL, the attack, release and mix knobs and the colour
// meter. Keeps no state.
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/classic/fet.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/classic/bottom_row.h"
#include "panels/fx/classic/gr_history.h"
#include "panels/fx/classic/kit.h"
#include "panels/fx/classic/panel_frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kit/fmt.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"

namespace fx::classic {

inline constexpr ui::Color kFetAccent = palette::kAccent;
inline constexpr std::array<double, 4> kFetRatioSteps = {4, 8, 12, 20};

// The colour meter's fill at amount c (clamped to 0..1): (227 - 3c, 165 - 59c, 69 + 5c), each
// channel rounded, #E3A545 at 0 to #E06A4A at 1.
ui::Color fet_colour(float c);
// "rises with GR" while not active, else "clean", "warm", "gritty" or "crushed".
std::string_view fet_colour_word(bool active, float c);
// The attack's value text: the microseconds in their shortest form and " µs".
std::string fet_attack_text(double us);

template <class H>
void fet_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, kFetAccent);
  const bool active = fx.live && model.bypass == 0;
  const bool all = host.model("all") > 0.5;
  const PanelFrame pf =
      panel_frame(host, ui, rect, {"input_db", "INPUT", "DRIVE IN"}, {"output_db", "OUTPUT", "LEVEL OUT"}, accent);
  std::optional<dynamics::Tag> chip;
  if (all) chip = dynamics::Tag{"ALL RATIOS IN", accent};
  const ui::Rect box = gr_bar(p, pf.hero.middle, "GAIN REDUCTION", active, chip, meter_word(tap, dsp::classic::fet_meter::kReduction), 24.0f);
  gr_history(p, box, tap, false, -48.0f);

  const dynamics::FrameLayout& f = pf.f;
  const ui::Rect& k = f.strip;
  const float cy = row_centre(f);
  const size_t shown = all ? kFetRatioSteps.size() : nearest_step(kFetRatioSteps, host.model("ratio"));
  const Picked ratio = selector(ui, "fet_ratio", model.instance_id, k.min.x + 10, cy, f.wide ? 230.0f : 168.0f,
                                {"4", "8", "12", "20", "ALL"}, shown, accent, "RATIO");
  if (ratio.index) send_pick(host, *ratio.index, kFetRatioSteps, "all", "ratio");
  const float w = f.wide ? 120.0f : 74.0f;
  const float a = ratio.rect.max.x + 12, span = k.max.x - w - 8 - a;
  param::knob_fmt(host, ui, "attack_us", "ATTACK", accent, param::Formatter(&fet_attack_text), a + span * 0.5f / 3,
                  cy + 2, f.knob);
  param::knob_fmt(host, ui, "release_ms", "RELEASE", accent, param::Formatter{}, a + span * 1.5f / 3, cy + 2, f.knob);
  param::knob_fmt(host, ui, "mix", "MIX", accent, param::Formatter{}, a + span * 2.5f / 3, cy + 2, f.knob);
  const float c = std::clamp(meter_word(tap, dsp::classic::fet_meter::kColour), 0.0f, 1.0f);
  small_meter(p, k, w, "COLOUR", active ? std::optional<float>(c) : std::nullopt, fet_colour(c),
              fet_colour_word(active, c));
}

}  // namespace fx::classic
