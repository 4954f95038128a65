#pragma once
// The editor of the device "saturator": the character bar, the classic drop-down, the auto gain
// switch and the oversampling choice on top; the transfer view, the drive meter, a sine through
// the device and its harmonics; the knob strip with DRIVE, the punish switch and five small
// knobs. Every curve comes from the device's own response; the panel never reads audio. The
// live and drive levels are kept in its `SaturatorPanel` between frames.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "engine/dsp/color/saturator.h"
#include "engine/model/plugin.h"
#include "panels/fx/color.h"
#include "panels/fx/color/sat_response.h"
#include "panels/fx/color/sat_views.h"
#include "panels/fx/dynamics/comp_panel.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kit/choice.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"

namespace fx::color {

// The settings as the panel reads them this frame (auto gain counts only when the model's map
// holds "auto_gain", as the device does).
template <class H>
SatSettings sat_settings(const Fx<H>& fx, const model::Plugin& model) {
  SatSettings s;
  s.mode = sat_mode(fx.pv("mode"));
  s.drive_db = float(fx.pv("drive_db"));
  s.punish = fx.pv("punish") > 0.5;
  s.auto_gain = model.params.contains("auto_gain") && fx.pv("auto_gain") > 0.5;
  s.mix = float(fx.pv("mix"));
  s.output_db = float(fx.pv("output_db"));
  return s;
}

template <class H>
void saturator_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, FxMeters& meters,
                     SatLevels& levels) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const dsp::tap::FxTap* tap = fx.live ? meters.tap.get() : nullptr;
  sat_meters(levels, tap);
  const float level = levels.level, drive = levels.drive;
  const ui::Color accent = inline_panel::accent(model, kSatAccent);
  const std::string_view inst = model.instance_id;
  const SatSettings s = sat_settings(fx, model);
  const SatResponse f(s);

  const dynamics::FrameLayout fr = dynamics::frame(p, rect, 1);
  const SatLayout l = sat_layout(fr);

  // Top row: the modern characters in the bar, the classic ones in the drop-down.
  auto send_one = [&](std::string_view name, double v) {
    nlohmann::json edit = nlohmann::json::object();
    edit[std::string(name)] = v;
    fx.fx_send(edit);
  };
  static constexpr std::array<std::string_view, 5> kBar = {kSatNames[4], kSatNames[5], kSatNames[6], kSatNames[7],
                                                           kSatNames[8]};
  ui.expose("mode", l.modes);
  ui.expose("satclassic", l.classic);
  ui.expose("oversample", l.oversample);
  if (std::optional<size_t> pick =
          kit::segmented(ui, l.modes, std::tuple("satmode", inst), kBar, s.mode >= 4 ? s.mode - 4u : kBar.size(), accent))
    send_one("mode", double(*pick + 4));
  static constexpr std::array<std::string_view, 5> kClassic = {"Classic\xE2\x80\xA6", kSatNames[0], kSatNames[1],
                                                               kSatNames[2], kSatNames[3]};
  if (std::optional<size_t> pick =
          kit::dropdown(ui, l.classic, std::tuple("satclassic", inst), kClassic, s.mode < 4 ? s.mode + 1u : 0u);
      pick && *pick > 0)
    send_one("mode", double(*pick - 1));
  toggle_switch(fx, ui, l.auto_gain, inst, "auto_gain", "AUTO GAIN", s.auto_gain, kSatAutoGain,
                "keep the output about as loud as the input whatever the drive");
  if (std::optional<size_t> pick = kit::segmented(ui, l.oversample, std::tuple("satos", inst), {"2x", "4x"},
                                                  fx.pv("oversample") > 0.5 ? 1u : 0u, palette::kTextDim))
    send_one("oversample", double(*pick));

  // The displays.
  sat_transfer(p, l.transfer, s, f, inst, level, accent);
  sat_drive(p, l.drive, drive, s.auto_gain, meter_word(tap, dsp::color::saturator::meter::kMakeup));
  sat_sine(p, l.sine, s, f, inst, level, accent);
  sat_harmonics_view(p, l.harmonics, l.sine, s, f, inst, level, accent);

  // The knob strip.
  param::knob_fmt(host, ui, "drive_db", "DRIVE", accent, param::Formatter{}, l.drive_knob.x, l.drive_knob.y,
                  l.drive_size);
  toggle_switch(fx, ui, l.punish, inst, "punish", "PUNISH +18", s.punish, kSatPunish,
                "18 dB of extra drive, for crushed and destroyed sounds");
  p.line({l.separator_x, fr.strip.min.y + 8}, {l.separator_x, fr.strip.max.y - 8}, palette::kSeparator, 1.0f);
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"tilt_db", "TILT"}, {"low_cut_hz", "LOW CUT"}, {"tone_hz", "HIGH CUT"}, {"mix", "MIX"}, {"output_db", "OUTPUT"}};
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{}, l.knob_x[i], l.knob_y,
                    l.knob_size);
}

// The saturator panel's state: the smoothed live and drive levels between frames.
struct SaturatorPanel {
  SatLevels levels;

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    saturator_panel(fx, ui, rect, call.model, call.meters, levels);
  }
};

}  // namespace fx::color
