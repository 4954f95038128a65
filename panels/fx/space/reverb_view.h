#pragma once
// The reverb view: an estimate of the reverb's answer to a click. The direct sound, the
// pre-delay, the early reflections, the build-up and the decay in two bands (250 Hz and 6 kHz) on
// a time grid scaled to the tail; built once per change of its inputs and kept in the view cache
// with its estimates, with the moving shimmer and the live tail's level dot drawn over it.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"
#include "panels/fx/space/cache.h"
#include "panels/fx/space/kit.h"
#include "panels/theme/palette.h"

namespace fx::space {

// The reverb's 14 parameters in the order the view hashes them; the tempo follows them.
inline constexpr std::array<std::string_view, 14> kVerbParams = {
    "size",  "damping",  "predelay_ms", "low_cut", "width",   "mix",   "algo",
    "decay_s", "predelay_sync", "high_cut", "mod_depth", "mod_rate", "early", "duck"};
using VerbValues = std::array<double, 15>;

// The algorithm names by index, and the order the selector lists them in.
inline constexpr std::array<std::string_view, 6> kAlgoNames = {"Classic", "Plate", "Hall", "Room", "Chamber", "Space"};
inline constexpr std::array<int, 6> kAlgoOrder = {1, 2, 3, 4, 5, 0};
// The name of the algorithm a host value selects: rounded and clamped to 0..5 first (as the
// reverb takes it), so that a stale or foreign value never reads past the list.
std::string_view algo_name(double value);
// The position of that algorithm in the selector's order.
size_t algo_position(double value);

// What the reverb panel hands over each frame.
struct VerbInput {
  VerbValues values{};  // kVerbParams, then the tempo in BPM
  ui::Rect display;     // D
  ui::Rect view;        // V
  ui::Color accent = palette::kVerbAccent;
  float sample_rate = 48000.0f;
};

// The decay to -60 dB at 250 Hz and at 6 kHz, and the pre-delay, in seconds.
struct Estimates {
  float lo = 1, hi = 1, pre = 0;
  friend bool operator==(const Estimates&, const Estimates&) = default;
};
Estimates estimate(const dsp::ParamMap& map, float sample_rate, double bpm);
// The estimates kept in an entry's points: (1, 1, 0) for an entry with none, the first point and 0
// for one with a single point.
Estimates estimates_of(const Points& pts);

// The time grid's step for a span in seconds: 0.1 s up to 1 s, then 0.25, 0.5, 1, 5, 10 and 20 s.
float grid_step(float span);
// The view's span in seconds for the estimates.
float verb_span(const Estimates& e);
// The 91 points of a decay curve of `decay` seconds after the build-up of `build` seconds.
Points decay_curve(const VerbInput& in, const Estimates& e, float decay, float build);

// The drawing; `points` holds (lo, hi), (pre, 0) and the 91 points of the low-band curve.
Built verb_build(const VerbInput& in, const Estimates& e, const dsp::ParamMap* map);
// The live overlay from the kept points: the shimmer while `movement` is above 0.01 (its phase
// `phase` in cycles) and the dot at the live tail level `tail_db` when that is above -59 dB.
void verb_overlay(ui::Painter& p, const Points& pts, const ui::Rect& view, float movement, float phase, float tail_db);

// The movement the shimmer shows: `mod_depth`, or 0 for the classic algorithm, which has none.
float verb_movement(const VerbValues& v);
// The live tail level in dB: the output meter's level, 20 log10 of the largest of the newest
// values of the output ring (at least 1e-7).
float tail_level_db(std::span<const float> newest);

// One frame of the view of instance `instance_id`. When the entry is missing or stale the
// parameter map is collected (`collect()`), the estimates computed from it and the drawing
// rebuilt; otherwise the estimates are read back from the entry. The overlay is drawn when
// `live` holds (phase, tail level), clipped to the display shrunk by 1 point. Answers the
// estimates the frame used.
struct VerbLive {
  float phase = 0, tail_db = -140;
};
template <class Collect>
Estimates verb_view(ui::Painter& p, float pixels_per_point, std::string_view instance_id, const VerbInput& in,
                    Collect&& collect, std::optional<VerbLive> live) {
  const uint64_t k = key(instance_id, uint8_t(View::Reverb));
  const uint64_t s = sig(in.values, in.display, 0);
  std::optional<dsp::ParamMap> map;
  Estimates e;
  const std::optional<bool> old = stale(k, s);
  if (!old || *old) {
    map = collect();
    e = estimate(*map, in.sample_rate, std::max(in.values[14], 20.0));
  } else {
    e = with(k, [](const Cached& c) { return estimates_of(c.points); }).value_or(Estimates{});
  }
  cached(p, pixels_per_point, k, s, [&] { return verb_build(in, e, map ? &*map : nullptr); });
  if (live) {
    p.push_clip(in.display.inset(1.0f));
    with(k, [&](const Cached& c) {
      verb_overlay(p, c.points, in.view, verb_movement(in.values), live->phase, live->tail_db);
      return true;
    });
    p.pop_clip();
  }
  return e;
}

// Knob texts of the reverb panel.
std::string verb_width_fmt(double w);  // "mono", "120 %"
std::string early_fmt(double x);       // "tail only", "early only", "50 %"
std::string speed_fmt(double hz);      // "0.60 Hz"

}  // namespace fx::space
