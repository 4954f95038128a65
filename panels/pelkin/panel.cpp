/*
 * Draws a recording as a waveform strip with its cuts and a grid of pads, and holds the geometry,
 * texts and bookkeeping behind them. update_overview runs a background job for the current source
 * and moves its result into PelkinUi, and update_flash turns hit levels into fading brightness.
 * draw_strip and draw_pads only read that state, so a frame shows fresh values when the updates
 * run first. Both take their geometry from the Layout and hand a click back as a return value
 * instead of acting on it. OverviewJob is shared with its worker thread under its mutex.
 */
#include "panels/pelkin/panel.h"

#include <array>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "engine/dsp/pelkin/measures.h"
#include "engine/util/background.h"
#include "engine/util/paths.h"
#include "panels/ui/text_layout.h"

namespace panels::pelkin {

namespace pal = palette;
namespace meter = dsp::pelkin::engine::meter;

// ---- the overview job ----

std::shared_ptr<OverviewJob> OverviewJob::start(std::string path) {
  // The worker's lambda holds its own pointer to the job, so a panel that drops the job neither
  // frees it under the worker nor stops the work.
  auto job = std::make_shared<OverviewJob>(std::move(path));
  try {
    util::background::start("pelkin-overview", [job] {
      std::optional<dsp::pelkin::engine::Overview> made = dsp::pelkin::engine::overview(job->path(), kOverviewColumns);
      // A failed read must still finish the job, or update_overview would poll it for ever.
      if (!made) return job->finish(std::nullopt);
      job->finish(Overview{job->path(), std::move(made->columns), made->seconds});
    });
  } catch (const std::system_error&) {
    job->finish(std::nullopt);  // no thread (or the module is stopping): no overview
  }
  return job;
}

// Answers a job that is already done, so the first poll takes the result without a thread.
std::shared_ptr<OverviewJob> OverviewJob::finished(std::string path, std::optional<Overview> result) {
  auto job = std::make_shared<OverviewJob>(std::move(path));
  job->finish(std::move(result));
  return job;
}

bool OverviewJob::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

// Moves the result out. A second call answers nothing although done() stays true, so the caller
// has to keep what it took.
std::optional<Overview> OverviewJob::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(result_, std::nullopt);
}

// Result and flag change under one lock, so whoever sees done() true also finds the result stored.
void OverviewJob::finish(std::optional<Overview> result) {
  std::lock_guard lock(mutex_);
  result_ = std::move(result);
  done_ = true;
}

// Binds the state to another id and drops what was gathered for the previous one. Resetting the
// job only releases this reference.
void PelkinUi::reset(std::string id) {
  shown_id = std::move(id);
  flash.clear();
  overview.reset();
  cutting.reset();
  job.reset();
  unreadable.reset();
}

// ---- layout and texts ----

Layout layout(ui::Rect rect) {
  // The vertical positions depend on each other: KR is measured up from the bottom edge, PB from
  // KR, PT from PB and SB from PT, so the order of these lines matters. A wide rectangle from y 0
  // to 400 gives B 384, KR 252, PB 208 and T 44.
  Layout l;
  l.wide = rect.width() >= kWideFrom;
  l.P = l.wide ? 16.0f : 10.0f;
  l.x0 = rect.min.x + l.P;
  l.R = rect.max.x - l.P;
  l.y0 = rect.min.y + l.P;
  l.B = rect.max.y - l.P;
  l.K = l.wide ? 40.0f : 30.0f;
  l.Q = l.wide ? 48.0f : 0.0f;
  l.KR = l.B - l.Q - l.K - 44;
  l.Y = l.y0 + 10;
  l.T = l.y0 + 28;
  l.PB = l.KR - 34 - 10;
  // The pads take 42 % of the height from T to PB, held within 44 to 120 points; the strip gets
  // what is left above them. With T 44 and PB 208 that is 68.88 points.
  l.H = std::clamp(0.42f * (l.PB - l.T), 44.0f, 120.0f);
  l.PT = l.PB - l.H;
  l.SB = l.PT - 10;
  return l;
}

std::array<ui::Rect, 6> control_row(const Layout& l) {
  // One percent of the width that remains after the five gaps of 8 between the six boxes.
  const float u = (l.R - l.x0 - 40) / 100;
  const float widths[] = {21 * u, 25 * u, 15 * u, 17 * u, 11 * u - 4, 11 * u - 4};
  std::array<ui::Rect, 6> box;
  float x = l.x0;
  for (size_t i = 0; i < box.size(); ++i) {
    box[i] = {{x, l.KR - 34}, {x + widths[i], l.KR - 10}};
    x += widths[i] + 8;
  }
  return box;
}

PadGrid pad_grid(size_t n, float width, float height) {
  PadGrid g;
  // Up to 8 cuts keep 8 columns, so few cuts do not stretch the pads; up to 16 share one row; more
  // go into two rows of at least 12 columns. So 17 cuts give 12 columns and 30 give 15.
  g.columns = n <= 8 ? 8 : n <= 16 ? n : std::max<size_t>((n + 1) / 2, 12);
  g.rows = (n + g.columns - 1) / g.columns;
  // Without cuts rows is 0; counting it as 1 here keeps the pad height from dividing by zero.
  const float cols = float(g.columns), rows = float(std::max<size_t>(g.rows, 1));
  // The 4-point gaps lie only between pads: 8 columns in 828 points leave (828 − 28) / 8 = 100
  // each.
  g.pw = (width - 4 * (cols - 1)) / cols;
  g.ph = (height - 4 * (rows - 1)) / rows;
  return g;
}

ui::Rect pad_rect(const PadGrid& g, ui::Vec2 origin, size_t i) {
  // Pads fill row by row: with 12 columns, pad 13 lands in column 1 of row 1, both counted from 0.
  const float col = float(i % g.columns), row = float(i / g.columns);
  const ui::Vec2 at{origin.x + (g.pw + 4) * col, origin.y + (g.ph + 4) * row};
  return {at, {at.x + g.pw, at.y + g.ph}};
}

int keymap_mode(double value) {
  // A value that is not finite has no nearest mode, and converting a NaN to int would be
  // undefined.
  if (!std::isfinite(value)) return kSplit;
  return int(std::clamp(std::round(value), 0.0, 2.0));
}

size_t selected_of(double value, size_t n) {
  // Written as a negated comparison so that a NaN also selects the first cut.
  if (n == 0 || !(value > 0)) return 0;
  // Compares before converting, so a huge value never reaches the cast. Fractions are cut off:
  // with 5 cuts, 2.9 selects index 2 and 7.2 selects index 4.
  return value >= double(n - 1) ? n - 1 : size_t(value);
}

std::string note_text(long note) { return dsp::pelkin::note_name(float(note)); }

namespace {

// Empty when the index is past the last cut or the cut has no pitch, so the caller can append it
// unconditionally.
std::string sung_part(const dsp::pelkin::State& state, size_t selected) {
  if (selected >= state.slices.size() || !state.slices[selected].pitch) return {};
  return fmt::format(" (sung {})", dsp::pelkin::note_name(*state.slices[selected].pitch));
}

// The clamp comes before lround, whose result is unspecified when the value does not fit a long.
long rounded_note(double v) { return std::isfinite(v) ? std::lround(std::clamp(v, -1.0e6, 1.0e6)) : 0; }

}  // namespace

std::string summary(const dsp::pelkin::State& state, int mode, size_t selected, double split) {
  const size_t n = state.slices.size();
  if (n == 0) return "Open or drop a recording to cut it into a playable instrument";
  switch (mode) {
    case kPads:
      return fmt::format("{} cuts of {}, one per key from {}", n, state.from, "C2");
    case kKeys:
      return fmt::format("Cut {} of {}{} across the whole keyboard", selected + 1, state.from, sung_part(state, selected));
    default:
      // The first pad is note 36, so the last of n pads is 35 + n: 8 cuts end at note 43.
      return fmt::format("{} cuts of {}. Pads {}\u2013{} pick a cut, keys from {} play cut {}{}", n, state.from, "C2",
                         note_text(long(35 + n)), note_text(rounded_note(split)), selected + 1,
                         sung_part(state, selected));
  }
}

std::string_view open_caption(bool cutting, size_t n) {
  if (cutting) return "Cutting\u2026";
  return n == 0 ? "Open audio file\u2026" : "Pelkin another file\u2026";
}

std::string cut_name(std::string_view path) { return util::last_normal_name(std::filesystem::path(std::string(path))); }

bool is_audio_path(std::string_view path) {
  // Lowers only ASCII letters, independent of the locale; bytes of other characters in the path
  // stay as they are.
  std::string lower(path);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (std::string_view ext : kAudioExtensions) {
    // The name must hold the extension and its dot; without this check the substr start below
    // would wrap around.
    if (lower.size() < ext.size() + 1) continue;
    const std::string_view tail = std::string_view(lower).substr(lower.size() - ext.size() - 1);
    if (tail[0] == '.' && tail.substr(1) == ext) return true;
  }
  return false;
}

// Any word other than the two known ones falls back to index 0.
size_t how_index(std::string_view how) {
  if (how == "grid") return 2;
  if (how == "transients") return 1;
  return 0;
}

std::optional<std::string> cut_done_text(const nlohmann::json& answer) {
  // Every check comes before the reads, because find and get on the wrong JSON type do not give a
  // usable value; an answer that fails one yields no text.
  if (!answer.is_object()) return std::nullopt;
  const auto cuts = answer.find("cuts");
  const auto from = answer.find("from");
  if (cuts == answer.end() || from == answer.end() || !from->is_string()) return std::nullopt;
  // The library reports signed and unsigned integers alike as integers, so a signed one is also
  // tested for being negative before it is read as unsigned.
  if (!cuts->is_number_integer() || (!cuts->is_number_unsigned() && cuts->get<int64_t>() < 0)) return std::nullopt;
  return fmt::format("Cut {} into {} pieces", from->get<std::string>(), cuts->get<uint64_t>());
}

std::string band_hover(const dsp::pelkin::Slice& s, size_t i) {
  const std::string sung = s.pitch ? fmt::format(" \u00b7 sung {}", dsp::pelkin::note_name(*s.pitch)) : std::string();
  const std::string tune = s.tune != 0.0f ? fmt::format(" \u00b7 {:+} st", s.tune) : std::string();
  // Cut bounds are in seconds, hence the factor 1000, and the number counts from 1 while the index
  // counts from 0.
  return fmt::format("Cut {} \u00b7 {:.0f} ms{}{}{} \u00b7 click to hear", i + 1, (s.e - s.s) * 1000, sung,
                     s.rev ? " \u00b7 reversed" : "", tune);
}

std::string test_id(std::string_view a, std::string_view b) { return fmt::format("{}:{}", a, b); }
std::string test_id(std::string_view a, std::string_view b, size_t i) { return fmt::format("{}:{}:{}", a, b, i); }

// ---- painting ----

void mark(ui::Painter& p, ui::Color c, ui::Vec2 centre) {
  std::array<ui::Vec2, 25> pts;
  for (size_t i = 0; i < pts.size(); ++i) {
    const float t = float(i) / 24;
    // The curve is cut into four quarters, each moved 1.2 further right and 0.8 further up than
    // the one before. The minimum keeps the last point, where t is 1, in the fourth quarter.
    const float q = std::min(std::floor(4 * t), 3.0f);
    pts[i] = {centre.x - 11 + 22 * t + 1.2f * q,
              centre.y + 5 * std::sin(-2 * std::numbers::pi_v<float> * 1.2f * t) - 0.8f * (q - 1.5f)};
  }
  static constexpr uint32_t kRuns[] = {7, 14, 21, 25};
  p.polylines(pts, kRuns, c, 1.6f);
  const ui::Color bar = ui::at_opacity(c, 114);
  // The bars stand in the middle of each sideways step: the first quarter ends at −5.5 and the
  // second starts at −4.3, which gives −4.9.
  for (const float dx : {-4.9f, 1.8f, 8.5f}) p.line({centre.x + dx, centre.y - 8}, {centre.x + dx, centre.y + 8}, bar, 1);
}

ui::Rect label(ui::Painter& p, ui::Anchor anchor, std::string_view text, ui::Color color, ui::Vec2 at) {
  // Nothing is painted for an empty text; the caller still gets a rectangle, of zero size at the
  // anchor point.
  if (text.empty()) return {at, at};
  return ui::text_anchored(p, anchor, at, {ui::Family::Ui, 8.8f, 400, 1.5f}, color, text);
}

ui::Color pad_fill(float f, bool dimmed) {
  // A full flash goes 85 % of the way from the fill to the accent; a dimmed pad stays at the plain
  // fill.
  const float lit = dimmed ? 0.0f : 0.85f * f;
  auto ch = [lit](uint8_t from, uint8_t to) {
    // Clamped before the cast, since a float outside 0 to 255 must not be converted to a byte.
    return uint8_t(std::clamp(std::trunc(float(from) + (float(to) - float(from)) * lit), 0.0f, 255.0f));
  };
  const ui::Color a = pal::kPelkinFill, b = pal::kPelkinAccent;
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
}

// ---- bookkeeping ----

void update_flash(PelkinUi& st, size_t n, dsp::tap::FxTap* tap, double dt) {
  // A missing, negative or very long frame time is limited to 0.1, so one frame lowers a flash by
  // at most 0.25 and a stall does not wipe it out.
  const float step = float(std::clamp(std::isfinite(dt) ? dt : 0.0, 0.0, 0.1));
  // Follows the number of cuts; new entries start dark and kept ones go on fading.
  st.flash.resize(n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    float hit = 0.0f;
    // The tap has slots for only kHitCuts cuts, so cuts beyond that get no hit and just fade.
    if (tap && i < size_t(meter::kHitCuts)) hit = tap->take(meter::kHitFirst + int(i));
    if (!std::isfinite(hit)) hit = 0.0f;
    const float v = std::min(3 * hit, 1.0f);
    float& level = st.flash[i];
    // Rises at once and falls by 2.5 per unit of time, so a full flash fades in 0.4. A hit of 0.2
    // lights to 0.6, and one third or more lights fully.
    level = v > level ? v : std::max(level - 2.5f * step, 0.0f);
  }
}

// One step of a small state machine, meant to be called repeatedly: keep a matching overview, else
// poll the running job, else start one. It never waits for the worker.
void update_overview(PelkinUi& st, const std::optional<std::string>& source) {
  if (!source) {
    st.overview.reset();
    st.job.reset();
    st.unreadable.reset();
    return;
  }
  if (st.overview && st.overview->path == *source) return;
  st.overview.reset();
  if (st.job && st.job->path() != *source) st.job.reset();  // made for another source: left to finish unread
  if (st.job) {
    if (!st.job->done()) return;
    st.overview = st.job->take();
    // Remembers the failed path; otherwise the next call would find neither overview nor job and
    // start the same read again.
    if (!st.overview) st.unreadable = *source;
    st.job.reset();
    return;
  }
  if (st.unreadable == *source) return;  // asked once; a new source asks again
  st.unreadable.reset();
  st.job = st.start_overview(*source);
}

// ---- the slice view ----

namespace {

// The part of `r` inside `clip` (empty rectangles stay empty).
ui::Rect clipped(ui::Rect r, ui::Rect clip) {
  ui::Rect out{{std::max(r.min.x, clip.min.x), std::max(r.min.y, clip.min.y)},
               {std::min(r.max.x, clip.max.x), std::min(r.max.y, clip.max.y)}};
  // Rectangles that do not meet collapse to zero size instead of a negative one, which the
  // callers' size tests then skip.
  if (out.max.x < out.min.x) out.max.x = out.min.x;
  if (out.max.y < out.min.y) out.max.y = out.min.y;
  return out;
}

bool in_some_cut(const dsp::pelkin::State& state, double t) {
  // The end is exclusive, so the moment where two cuts meet belongs to the later one.
  for (const dsp::pelkin::Slice& s : state.slices)
    if (s.s <= t && t < s.e) return true;
  return false;
}

}  // namespace

std::optional<size_t> draw_strip(const ui::Ui& ui, const Layout& l, const dsp::pelkin::State& state, const PelkinUi& st,
                                 int mode, size_t selected, bool dimmed, float position, std::string_view inst) {
  ui::Painter& p = ui.painter();
  const ui::Rect strip = l.strip();
  p.rect_filled(strip, 4, pal::kPelkinFill);
  const ui::Rect visible = strip.inset(1);
  // Everything up to pop_clip is confined to the strip's inside, so bands and lines cannot paint
  // over its border.
  p.push_clip(visible);
  const float IL = l.x0 + 10, IR = l.R - 10, IT = l.T + 8, IB = l.SB - 8;
  const float IW = IR - IL;
  const ui::Color orange = pal::kPelkinAccent;
  // In pads mode every cut has its own key, so no single one is marked as selected.
  const bool marks_selected = mode != kPads;
  std::optional<size_t> clicked;

  if (const std::optional<Overview>& ov = st.overview) {
    // The floor keeps the wave scale finite for a silent recording, just as the floor on total
    // below does for one of zero length.
    float peak = 0.0001f;
    for (const auto& [lo, hi] : ov->peaks) peak = std::max({peak, hi, -lo});
    const double total = std::max(ov->seconds, 0.000001);
    for (size_t i = 0; i < state.slices.size(); ++i) {
      const dsp::pelkin::Slice& s = state.slices[i];
      // Seconds map linearly onto the inner width: a cut from 2 s to 3 s of a 10 s recording
      // covers 20 % to 30 % of IW.
      const float xs = IL + float(double(IW) * s.s / total), xe = IL + float(double(IW) * s.e / total);
      const ui::Rect band{{xs, IT}, {xe, IB}};
      const bool sel = marks_selected && i == selected;
      p.rect_filled(band, 0, ui::at_opacity(pal::kPelkinRaised, i % 2 == 0 ? 140 : 63));
      if (sel) p.rect_filled(band, 0, ui::at_opacity(orange, 35));
      // The flash list may be shorter than the cut list when it was sized for an earlier state;
      // such cuts count as dark.
      const float f = i < st.flash.size() ? st.flash[i] : 0.0f;
      if (f > 0.01f) p.rect_filled(band, 0, ui::at_opacity(orange, uint8_t(std::min(std::trunc(255 * 0.22f * f), 255.0f))));
      p.line({xs, IT}, {xs, IB}, sel ? orange : pal::kPelkinBorder, 1);
      // Narrow bands drop their texts: the name needs more than 14 points, the pitch below more
      // than 34.
      if (xe - xs > 14) {
        const std::string name = s.name.empty() ? std::to_string(i + 1) : s.name;
        widgets::num(p, {xs + 3, IT + 7}, ui::Anchor::left_center(), name, 8.5f, sel ? orange : pal::kPelkinGrey);
      }
      if (xe - xs > 34 && s.pitch)
        widgets::num(p, {xs + 3, IB - 7}, ui::Anchor::left_center(), dsp::pelkin::note_name(*s.pitch), 8.5f,
                     pal::kPelkinGrey);
      const ui::Rect sense = clipped(band, visible);
      // A band with no visible part gets no widget, so it can be neither clicked nor found by its
      // test id.
      if (sense.width() > 0 && sense.height() > 0) {
        ui.expose(test_id("pelkin_cut", inst, i), sense);
        const ui::Response resp = ui::sense(ui, sense, ui.make_id("pelkin_cut", inst, i));
        if (resp.clicked) clicked = i;
        if (resp.hovered) ui::hover_text(ui, resp, band_hover(s, i));
      }
    }
    // The waveform: one 1-point column per point of width, grey inside a cut, dim outside.
    const size_t N = ov->peaks.size();
    if (N > 0) {
      const size_t C = size_t(std::max(IW, 1.0f));
      const float mid = (IT + IB) / 2, scale = 0.46f * (IB - IT) / peak;
      const ui::Color inside = pal::kPelkinWave, outside = ui::at_opacity(pal::kPelkinWave, 89);
      for (size_t c = 0; c < C; ++c) {
        // Column c covers the peaks from c·N/C up to the next column's start: 2000 peaks on 500
        // columns give four each. With fewer peaks than columns the range is still widened to one
        // peak, so no column is empty.
        const size_t a = c * N / C;
        const size_t b = std::min(std::max((c + 1) * N / C, a + 1), N);
        // Starting at zero makes every column touch the middle line, even where all its peaks lie
        // on one side.
        float lo = 0.0f, hi = 0.0f;
        for (size_t k = a; k < b; ++k) {
          lo = std::min(lo, ov->peaks[k].first);
          hi = std::max(hi, ov->peaks[k].second);
        }
        const float x = IL + float(c) + 0.5f;
        // Takes the time at the column's centre, which decides whether it is coloured as inside a
        // cut.
        const double t = ov->seconds * (double(c) + 0.5) / double(C);
        p.line({x, mid - scale * hi}, {x, mid - scale * lo}, in_some_cut(state, t) ? inside : outside, 1);
      }
    }
    // A negative or non-finite position draws no playhead, nor does a dimmed strip.
    if (std::isfinite(position) && position >= 0 && !dimmed) {
      const float x = IL + float(double(IW) * double(position) / total);
      p.line({x, IT}, {x, IB}, pal::kPelkinBright, 1.5f);
    }
  } else {
    // A running cut is announced first, then the missing source; what remains is a source whose
    // overview is not there.
    const std::string line = st.cutting              ? fmt::format("Cutting {}\u2026", *st.cutting)
                             : !state.source         ? std::string("Drop a vocal (or any audio file) here, or open one above")
                                                     : std::string("Loading the recording\u2026");
    widgets::text(p, strip.centre(), ui::Anchor::center(), line, 12, pal::kPelkinGrey);
    if (ui.input().hovering_files) p.rect(strip.inset(3), 4, orange, 1.5f);
  }
  p.pop_clip();
  // Drawn after the clip is lifted, because the clip ends one point inside this edge.
  p.rect(strip, 4, pal::kPelkinRaised, 1);
  return clicked;
}

std::optional<PadClick> draw_pads(const ui::Ui& ui, const Layout& l, const dsp::pelkin::State& state, const PelkinUi& st,
                                  int mode, size_t selected, bool dimmed, std::string_view inst) {
  const size_t n = state.slices.size();
  if (n == 0) return std::nullopt;
  ui::Painter& p = ui.painter();
  const PadGrid g = pad_grid(n, l.R - l.x0, l.H);
  const ui::Color orange = pal::kPelkinAccent;
  std::optional<PadClick> out;
  for (size_t i = 0; i < n; ++i) {
    const dsp::pelkin::Slice& s = state.slices[i];
    const ui::Rect r = pad_rect(g, {l.x0, l.PT}, i);
    const float f = i < st.flash.size() ? st.flash[i] : 0.0f;
    const bool sel = mode != kPads && i == selected;
    // On a brightly lit pad the texts switch to the ground colour to stay readable against the
    // accent.
    const bool dark = f > 0.5f;
    p.rect_filled(r, 4, pad_fill(f, dimmed));
    if (sel)
      p.rect(r, 4, orange, 1.5f);
    else
      p.rect(r, 4, pal::kPelkinBorder, 1);
    const float x = r.min.x, y = r.min.y;
    widgets::num(p, {x + 6, y + 9}, ui::Anchor::left_center(), uint64_t(i + 1), 10.5f,
                 dark ? pal::kPelkinGround : sel ? orange : pal::kPelkinBright);
    // The key name is left out on narrow pads and in keys mode, where one cut spans the whole
    // keyboard and pads have no key of their own.
    if (g.pw >= 46 && mode != kKeys)
      widgets::num(p, {x + g.pw - 5, y + 9}, ui::Anchor::right_center(), note_text(long(36 + i)), 8.5f,
                   dark ? pal::kPelkinGround : pal::kPelkinGrey);
    if (g.ph > 34) {
      // Falls back from the cut's name to its sung note and then to a plain dot.
      const std::string name = !s.name.empty() ? s.name : s.pitch ? dsp::pelkin::note_name(*s.pitch) : "\u00b7";
      widgets::text(p, {x + 6, y + g.ph - 9}, ui::Anchor::left_center(), name, 10, dark ? pal::kPelkinGround : pal::kPelkinDim);
    }
    if (s.rev)
      widgets::num(p, {x + g.pw - 5, y + g.ph - 9}, ui::Anchor::right_center(), "REV", 8,
                   dark ? pal::kPelkinGround : pal::kPelkinGrey);
    // Only the part inside the pad area reacts to the pointer, though the pad itself is painted
    // unclipped.
    const ui::Rect sense = clipped(r, ui::Rect{{l.x0, l.PT}, {l.R, l.PB}});
    if (sense.width() <= 0 || sense.height() <= 0) continue;
    ui.expose(test_id("pelkin_pad", inst, i), sense);
    const ui::Response resp = ui::sense(ui, sense, ui.make_id("pelkin_pad", inst, i));
    if (resp.clicked) out = PadClick{i, false};
    // The flag tells the caller to reverse the cut rather than play and pick it.
    if (resp.secondary_clicked) out = PadClick{i, true};
    if (resp.hovered) ui::hover_text(ui, resp, "Click to hear (and pick it for the keys). Right-click to reverse it.");
  }
  return out;
}

}  // namespace panels::pelkin
