#pragma once
// The editor of the device "retro" (the lo-fi colour box): six module cards side by side, each
// with a picture of what its module does at its present amount and the amount's knob, over a
// strip with the noise type and the WOW, BITS, RATE, TONE, MASTER, MIX and OUTPUT knobs. A
// module's card is lit while its effective amount (value × magnitude) is above 0.001. The
// panel keeps nothing between frames; its pictures live in the colour panels' cache.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/color/curve_cache.h"
#include "panels/fx/color/retro_views.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kit/choice.h"
#include "panels/kitx/meters.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::color {

// The values the pictures are drawn from, read through the host as 32-bit floats.
template <class H>
RetroSettings retro_settings(H& host) {
  RetroSettings s;
  const float magnitude = float(host.model("magnitude"));
  for (size_t i = 0; i < kRetroModules.size(); ++i) s.amount[i] = float(host.model(kRetroModules[i].param)) * magnitude;
  s.noise_type = noise_index(float(host.model("noise_type")));
  s.wobble_rate = float(host.model("wobble_rate_hz"));
  s.bits = float(host.model("bits"));
  s.rate = float(host.model("rate_hz"));
  return s;
}

// A card is lit while its effective amount is above 0.001 and the model's second flag is clear.
inline bool retro_lit(const model::Plugin& model, float amount) { return amount > 0.001f && !model.bypass; }

template <class H>
void retro_panel(H& host, bool live, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model,
                 const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const dynamics::FrameLayout f = dynamics::frame(p, rect, 1);
  const RetroLayout l = retro_layout(f);
  const RetroSettings s = retro_settings(host);
  const std::string_view inst = model.instance_id;
  const dsp::tap::FxTap* shown = live ? tap : nullptr;
  const param::Formatter percent = [](double v) { return pct(v); };

  // The cards: picture, then the amount's knob in the module's colour (lit or not), then the edges.
  for (size_t i = 0; i < kRetroModules.size(); ++i) {
    const RetroModule& m = kRetroModules[i];
    retro_card(p, l, i, s, retro_lit(model, s.amount[i]), inst, shown);
    const std::string_view caption = i == kRetroNoise ? kNoiseCaps[s.noise_type] : std::string_view("AMOUNT");
    param::knob_fmt(host, ui, m.param, caption, inline_panel::accent(model, m.color), percent, l.cards[i].centre().x,
                    l.knob_y, l.knob);
    kitx::well_frame(p, l.cards[i]);
  }

  // The strip: the noise type, then the shared knobs.
  widgets::caps(p, l.noise_caption, ui::Anchor::left_center(), "NOISE TYPE", palette::kTextFaint);
  ui.expose("rnoise", l.noise_type);
  if (std::optional<size_t> pick = kit::dropdown(ui, l.noise_type, std::tuple("rnoise", inst), kNoiseNames, s.noise_type)) {
    nlohmann::json edit = nlohmann::json::object();
    edit["noise_type"] = double(*pick);
    param::send_json(host, edit, std::nullopt);
  }
  const ui::Color accent = inline_panel::accent(model, palette::kAccent);
  struct Knob {
    std::string_view name, caption;
    ui::Color color;
    param::Formatter format;
  };
  const std::array<Knob, 7> knobs = {{
      {"wobble_rate_hz", "WOW", palette::kTextDim, {}},
      {"bits", "BITS", palette::kTextDim, [](double v) { return bits_text(v); }},
      {"rate_hz", "RATE", palette::kTextDim, {}},
      {"tone", "TONE", accent, [](double v) { return tone_text(v); }},
      {"magnitude", "MASTER", accent, percent},
      {"mix", "MIX", accent, percent},
      {"output_db", "OUTPUT", accent, {}},
  }};
  for (size_t j = 0; j < knobs.size(); ++j)
    param::knob_fmt(host, ui, knobs[j].name, knobs[j].caption, knobs[j].color, knobs[j].format, l.strip_x[j], l.strip_y,
                    l.strip_size);
}

// The lo-fi colour box panel's state: none.
struct RetroPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    retro_panel(fx.host, fx.live, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::color
