// The modulation kit's choices, note steps, rates and display geometry.
#include "panels/fx/space/mod_kit.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "engine/model/project.h"

namespace fx::space {

double kind_factor(Subdivision k) {
  switch (k) {
    case Subdivision::Straight: return 1.0;
    case Subdivision::Dotted: return 1.5;
    case Subdivision::Triplet: return 2.0 / 3.0;
  }
  // Reached only by a value outside the three enumerators, which then counts as straight.
  return 1.0;
}

SyncChoice sync_choice(std::span<const NoteRow> table, double beats) {
  // Not a number reads as free, as a sync of 0 or below does.
  if (!(beats > 0.0)) return {table.empty() ? std::nullopt : std::optional<size_t>(0), std::nullopt};
  if (auto m = split_note(table, beats)) return {m->first, m->second};
  return {};
}

// `i` must be below the table's size, as nothing here checks it. With a dotted kind and `largest`
// 4, a row of 4 beats gives 4 × 1.5 = 6, which is above the limit, so 4 goes out; a row of 2 gives
// 3 and keeps its dot.
double row_pick(std::span<const NoteRow> table, double largest, const SyncChoice& now, size_t i) {
  const double straight = table[i].beats;
  const double v = straight * kind_factor(now.kind.value_or(Subdivision::Straight));
  return v > largest ? straight : v;
}

std::optional<double> kind_pick(std::span<const NoteRow> table, double largest, const SyncChoice& now,
                                Subdivision k) {
  // "Free" does have a row (index 0), so it is the missing kind that stops it here.
  if (!now.row || !now.kind || *now.row >= table.size()) return std::nullopt;
  const double v = table[*now.row].beats * kind_factor(k);
  if (v > largest) return std::nullopt;
  return v;
}

nlohmann::json free_edit(std::string_view sync_name, const std::optional<Extra>& extra) {
  nlohmann::json edit = nlohmann::json::object();
  edit[std::string(sync_name)] = 0.0;
  if (extra) {
    if (std::isfinite(extra->value))
      edit[std::string(extra->name)] = extra->value;
    else
      edit[std::string(extra->name)] = nullptr;
  }
  return edit;
}

void expose_segments(const ui::Ui& ui, ui::Rect r, std::string_view id, size_t count) {
  ui.expose(id, r);
  // The floor of 1 keeps the division defined for a count of 0, when the loop reports no segment.
  const float w = r.width() / float(std::max<size_t>(count, 1));
  for (size_t i = 0; i < count; ++i)
    ui.expose(fmt::format("{}.{}", id, i), {{r.min.x + float(i) * w, r.min.y}, {r.min.x + float(i + 1) * w, r.max.y}});
}

size_t nearest_note(std::span<const double> values, double v) {
  size_t best = 0;
  double gap = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < values.size(); ++i) {
    const double d = std::fabs(values[i] - v);
    // The strict comparison keeps the first of equal gaps; if `v` is not a number it never holds
    // and index 0 stands.
    if (d < gap) {
      gap = d;
      best = i;
    }
  }
  return best;
}

size_t note_step(size_t i0, size_t count, float dy, bool fine) {
  if (count == 0) return 0;
  // From index 3, a drag 40 points up (dy = -40) gives 3 + 2.5 = 5.5, so 5; with `fine` it gives
  // 3.67, so 3.
  const double i = std::trunc(double(i0) - double(dy) / (fine ? 60.0 : 16.0));
  // Handled before the cast, because converting a negative double to an unsigned type is
  // undefined.
  if (!(i > 0.0)) return 0;
  return std::min(size_t(i), count - 1);
}

std::string note_knob_hover(std::string_view help) {
  return fmt::format("{}\nDrag up/down to step through the note values", help);
}

ui::Color note_text_colour(ui::Color accent) {
  // A channel of 100 becomes 100 + 155 × 0.55 = 185.25, so 185.
  auto ch = [](uint8_t c) { return uint8_t(std::clamp(std::trunc(c + (255.0 - c) * 0.55), 0.0, 255.0)); };
  return ui::Color::rgb(ch(accent.r), ch(accent.g), ch(accent.b));
}

double lfo_rate(double sync, double rate_hz, double bpm, double most) {
  // At 120 BPM a sync of half a beat gives 120 / 60 / 0.5 = 4 Hz. The test on `sync` also keeps
  // the division away from 0.
  const double r = sync > 0.0 ? bpm / 60.0 / sync : rate_hz;
  // The rows are checked to allow at least 0.02 Hz; a rate that is not a number shows the least.
  return r > 0.02 ? std::min(r, most) : 0.02;
}

std::string rate_fmt(double hz) { return hz < 1.0 ? fmt::format("{:.2f} Hz", hz) : fmt::format("{:.1f} Hz", hz); }

double tempo_at(const model::Project* project, double position) {
  if (!project) return 120.0;
  if (project->tempo_points.empty()) return std::clamp(project->tempo, tempo::TempoMap::kMinBpm, tempo::TempoMap::kMaxBpm);
  return project->tempo_map().bpm_at_sec(position);
}

double rate_most(const model::Plugin& model) {
  const std::optional<dsp::ParamSpec> row = spec_of(model, "rate_hz");
  return row ? row->max : 10.0;
}

double axis_pos(const Axis& axis, double v) {
  // A log axis needs `lo` above 0. On 50..16000 the middle (0.5) is the geometric mean, about 894.
  // The 1e-6 floor keeps the logarithm finite when `v` is 0 or below.
  const double n = axis.log ? std::log(std::max(v, 1e-6) / axis.lo) / std::log(axis.hi / axis.lo)
                            : (v - axis.lo) / (axis.hi - axis.lo);
  // Written so that a result that is not a number lands at 0, as the comparison fails.
  return n > 0.0 ? std::min(n, 1.0) : 0.0;
}

// The wide left margin leaves room for the tick labels, which `lfo_display` draws from 6 points
// inside `r`.
ui::Rect lfo_plot(ui::Rect r) { return {{r.min.x + 48.0f, r.min.y + 32.0f}, {r.max.x - 12.0f, r.max.y - 12.0f}}; }

uint32_t labelled_ticks(std::span<const float> heights) {
  uint32_t shown = 0;
  // Starting at infinity puts the first tick beyond any gap, so it gets its label. Heights 100,
  // 92, 80 label the first and third (bits 0 and 2): 92 is only 8 from 100, while 80 is measured
  // from 100, not from the skipped 92.
  float last = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < heights.size() && i < 32; ++i) {
    if (!(std::fabs(heights[i] - last) < 13.0f)) {
      shown |= 1u << i;
      last = heights[i];
    }
  }
  return shown;
}

float playhead_x(ui::Rect plot, double phase) {
  // Halved because the plot spans two cycles: phase 2.25 wraps to 0.25 and sits at 0.125 of the
  // width.
  return plot.min.x + float(dsp::modfx::wrap(phase) / 2.0) * (plot.max.x - plot.min.x);
}

}  // namespace fx::space
