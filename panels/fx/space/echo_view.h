#pragma once
// The delay's echo view: what one click becomes. The dry click and a bar for every repeat on a
// beat grid, as tall as the repeat is loud, coloured by how much of the tone it has kept, widened
// by wobble, up for the left channel and down for the right; built once per change of its inputs
// and kept in the view cache, with the ducking drawn live over the cached bars.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"
#include "panels/fx/space/cache.h"
#include "panels/fx/space/kit.h"
#include "panels/theme/palette.h"

namespace fx::space {

// The delay's 14 parameters in the order the view hashes them; the tempo follows them.
inline constexpr std::array<std::string_view, 14> kEchoParams = {
    "time_ms", "sync", "feedback", "ping_pong", "low_cut", "high_cut", "mix",
    "style",   "feel", "saturation", "wobble", "duck",     "width",    "heads"};
using EchoValues = std::array<double, 15>;

// What the delay panel hands over each frame.
struct EchoInput {
  EchoValues values{};   // kEchoParams, then the tempo in BPM
  ui::Rect display;      // D: the well the view sits in
  ui::Rect view;         // V: where time and level map
  ui::Color accent = palette::kRight;
};

// The view's time figures: the delay time T, the beat B, the bars shown N, the span S = 4 B N and
// the repeat count R the span is sized for.
struct EchoSpan {
  double delay = 0, beat = 0, span = 0;
  int bars = 1, repeats = 1;
};
EchoSpan echo_span(const EchoValues& v);

// The drawing: grid, level lines, dry click, blur bars and repeat bars; `bars` holds each repeat
// bar's rectangle and level. `map` is the delay's parameter map (none: every default).
Built echo_build(const EchoInput& in, const dsp::ParamMap* map);
// Darkens the part of every bar the ducking reduction `reduction_db` takes away.
void echo_overlay(ui::Painter& p, const Bars& bars, const ui::Rect& view, float reduction_db);

// One frame of the view of instance `instance_id`: the cached drawing (rebuilt from `collect()`,
// the delay's parameter map, only when missing or stale) and, when `reduction_db` is above 0.2,
// the ducking over it, clipped to the display shrunk by 1 point. Answers whether it was built.
template <class Collect>
bool echo_view(ui::Painter& p, float pixels_per_point, std::string_view instance_id, const EchoInput& in,
               Collect&& collect, std::optional<float> reduction_db) {
  const uint64_t k = key(instance_id, uint8_t(View::Echo));
  const uint64_t s = sig(in.values, in.display, 0);
  std::optional<dsp::ParamMap> map;
  const std::optional<bool> old = stale(k, s);
  if (!old || *old) map = collect();
  cached(p, pixels_per_point, k, s, [&] { return echo_build(in, map ? &*map : nullptr); });
  if (reduction_db && *reduction_db > 0.2f) {
    p.push_clip(in.display.inset(1.0f));
    with(k, [&](const Cached& c) {
      echo_overlay(p, c.bars, in.view, *reduction_db);
      return true;
    });
    p.pop_clip();
  }
  return !old || *old;
}

// Knob texts of the delay panel.
std::string feedback_fmt(double gain);  // "50 % · 10 rep."
std::string feel_fmt(double percent);   // "straight", "+33 %"
std::string echo_width_fmt(double w);   // "as is", "mono", "150 %"

}  // namespace fx::space
