#pragma once
// The slicer's editor panel ("pelkin", also drawn for "halvo"): a header with the device mark, the
// title, a one-line summary and the open button; the slice view (the waveform strip of the source
// recording with the cuts over it, and a grid of pads below it, one per cut); a row of choice
// controls; a row of ten knobs; and on wide panels a bottom row with the filter mode, the wobble
// rate and ten numeric fields.
//
// Bringing a recording in (the open dialog, a file drop, a re-cut) runs the slicer's "pelkin"
// command as a host request on a worker; auditioning and reversing a cut are synchronous
// commands, so the editor host plays the audition and owes its note-off (also past closing). The
// waveform overview is made on a background thread of its own ("pelkin-overview"), never on the
// editor thread: the strip reads "Loading the recording…" until it arrives, and a source that
// cannot be read is remembered, so it is asked for again only once the state names another.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/commands/outcome.h"
#include "engine/dsp/pelkin/source.h"
#include "engine/dsp/pelkin/state.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/kit/choice.h"
#include "panels/kit/fmt.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/align.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/context.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace panels::pelkin {

// The overview's columns, whatever the recording's length.
inline constexpr size_t kOverviewColumns = 1200;
// A panel at least this wide takes the wide layout.
inline constexpr float kWideFrom = 780.0f;

// The waveform overview of one source recording: (minimum, maximum) per column and its length.
struct Overview {
  std::string path;
  std::vector<std::pair<float, float>> peaks;
  double seconds = 0.0;
};

// One overview being made on a background thread. The thread holds its own reference, so the
// panel may drop the job (another source, another instance, the editor closing) while it runs.
class OverviewJob {
 public:
  // Starts making the overview of `path`; a job that cannot start is done at once, with none.
  static std::shared_ptr<OverviewJob> start(std::string path);
  // A job that makes nothing: done at once with `result` (tests, and a thread that cannot start).
  static std::shared_ptr<OverviewJob> finished(std::string path, std::optional<Overview> result);

  const std::string& path() const { return path_; }
  // Whether the thread has answered.
  bool done() const;
  // The answer of a finished job (none when the recording did not load), handed out once.
  std::optional<Overview> take();

  explicit OverviewJob(std::string path) : path_(std::move(path)) {}

 private:
  void finish(std::optional<Overview> result);

  const std::string path_;
  mutable std::mutex mutex_;
  bool done_ = false;
  std::optional<Overview> result_;
};

// How the panel starts an overview job; the editor's is `OverviewJob::start`, tests put their own.
using OverviewStarter = std::shared_ptr<OverviewJob> (*)(std::string path);

// The panel's own state, kept by the editor as long as it is open.
struct PelkinUi {
  std::string shown_id;                   // the instance the state belongs to
  std::vector<float> flash;               // per cut, 0..1, decaying
  std::optional<Overview> overview;       // the strip's waveform
  std::optional<std::string> cutting;     // set while a cut request is out: its file name, or "re-cut"
  std::shared_ptr<OverviewJob> job;       // the overview on its way
  std::optional<std::string> unreadable;  // the source whose overview could not be made
  OverviewStarter start_overview = &OverviewJob::start;

  // Empties everything for the instance `id`.
  void reset(std::string id);
};

// The keymap modes.
enum Keymap : int { kSplit = 0, kPads = 1, kKeys = 2 };

// The bands of one panel rectangle.
struct Layout {
  bool wide = false;
  float P = 10, x0 = 0, R = 0, y0 = 0, B = 0;  // margin, left, right, top, bottom
  float K = 30, Q = 0;                          // knob size, bottom-row reserve
  float KR = 0;                                 // the knob row's top
  float Y = 0;                                  // the header line
  // The slice view: T..PB, its pads PT..PB (H high), its strip T..SB.
  float T = 0, PB = 0, H = 0, PT = 0, SB = 0;
  ui::Rect strip() const { return {{x0, T}, {R, SB}}; }
};
Layout layout(ui::Rect rect);

// The pad grid of n cuts in a pad area of `width` × `height`: 8 columns up to 8 cuts, n for 9
// to 16, max(ceil(n / 2), 12) beyond; each pad pw × ph with 4-point gaps.
struct PadGrid {
  size_t columns = 8, rows = 0;
  float pw = 0, ph = 0;
};
// The control row's six boxes: keymap, playback, stutter, cut mode, mono, pitch lock; with
// u = (R - x0 - 40) / 100 they are 21u, 25u, 15u, 17u, 11u - 4 and 11u - 4 wide, 8 apart.
std::array<ui::Rect, 6> control_row(const Layout& l);

PadGrid pad_grid(size_t n, float width, float height);
// Pad i of the grid whose top-left corner is `origin`.
ui::Rect pad_rect(const PadGrid& g, ui::Vec2 origin, size_t i);

// The keymap mode of the parameter "keymap": rounded half away from zero, held to 0..2.
int keymap_mode(double value);
// The selected cut: the word or parameter truncated to an unsigned number (negative and not a
// number give 0), at most n - 1 (0 without cuts).
size_t selected_of(double value, size_t n);

// A MIDI note's name: "C4" for 60, sharps only, octave n / 12 - 1.
std::string note_text(long note);
// The header's summary for the state, mode, selected cut and the "split" key.
std::string summary(const dsp::pelkin::State& state, int mode, size_t selected, double split);
// The open button's caption.
std::string_view open_caption(bool cutting, size_t n);
// The file name a cut shows while it runs: the path's last normal component as UTF-8 text
// (invalid bytes replaced), empty when it has none.
std::string cut_name(std::string_view path);
// Whether the path ends (in any letter case) in one of the audio extensions the panel takes.
bool is_audio_path(std::string_view path);
// The extensions of the open dialog and of a drop.
inline constexpr std::string_view kAudioExtensions[] = {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"};
inline constexpr std::string_view kNotAudio = "Pelkin cuts audio files (wav, aiff, flac, mp3, ogg)";

// What a re-cut asks for each entry of the cut-mode drop-down: the mode and the grid in beats.
struct Recut {
  std::string_view how;
  double grid;
};
inline constexpr Recut kRecuts[] = {{"notes", 0.5}, {"transients", 0.5}, {"grid", 0.5}, {"grid", 0.25}};
// The drop-down's entry for the state's `how`.
size_t how_index(std::string_view how);

// The status text of a "pelkin_cut" answer that is a JSON value: "Cut {from} into {cuts}
// pieces" for an object whose "cuts" is an unsigned integer and whose "from" is a text, else none.
std::optional<std::string> cut_done_text(const nlohmann::json& answer);
// The hover text of cut i's band in the strip.
std::string band_hover(const dsp::pelkin::Slice& s, size_t i);

// The device mark centred on `centre`: a stepped sine in four runs and three dim bars.
void mark(ui::Painter& p, ui::Color c, ui::Vec2 centre);
// A small label (the "ui" family at 8.8 points, 1.5 points of letter spacing) anchored at `at`;
// answers its rectangle. An empty text paints nothing.
ui::Rect label(ui::Painter& p, ui::Anchor anchor, std::string_view text, ui::Color color, ui::Vec2 at);

// The frame's bookkeeping: the flash levels from the tap's hit words (taken, so each hit counts
// once) decaying at 2.5 per second over `dt` (at most 0.1 s), and the overview of `source`.
void update_flash(PelkinUi& st, size_t n, dsp::tap::FxTap* tap, double dt);
void update_overview(PelkinUi& st, const std::optional<std::string>& source);

// A pad's fill at flash level f (0 on a dimmed device): the pad colour toward the accent by 0.85 f.
ui::Color pad_fill(float f, bool dimmed);

// The slice view's strip: the bands, labels, waveform and play position of an overview, or the
// line that says why there is none; the cut widgets. Answers the cut clicked, if any.
std::optional<size_t> draw_strip(const ui::Ui& ui, const Layout& l, const dsp::pelkin::State& state, const PelkinUi& st,
                                 int mode, size_t selected, bool dimmed, float position, std::string_view inst);
// The pads of the slice view. Answers the pad clicked and whether with the secondary button.
struct PadClick {
  size_t index = 0;
  bool secondary = false;
};
std::optional<PadClick> draw_pads(const ui::Ui& ui, const Layout& l, const dsp::pelkin::State& state, const PelkinUi& st,
                                  int mode, size_t selected, bool dimmed, std::string_view inst);

// The widget id text kst-host --click-id finds a widget by: its parts joined by ":".
std::string test_id(std::string_view a, std::string_view b);
std::string test_id(std::string_view a, std::string_view b, size_t i);

// Starts cutting a recording: cutting becomes its file name, and the request "pelkin" goes out
// under "pelkin_cut" with the source and the cut mode ("notes" when empty).
template <class H>
void cut_file(H& host, PelkinUi& st, std::string_view path, std::string_view how) {
  st.cutting = cut_name(path);
  nlohmann::json args = nlohmann::json::object();
  args["source"] = std::string(path);
  args["how"] = how.empty() ? std::string("notes") : std::string(how);
  host.request("pelkin_cut", "pelkin", args);
}

// Auditions cut `index` and, except in Pads mode, selects it (see the panel's header comment).
template <class H>
void pick_cut(H& host, std::string_view target, const model::Plugin& model, size_t index, int mode) {
  nlohmann::json args = nlohmann::json::object();
  args["target"] = std::string(target);
  if (mode != kPads) param::send_json(host, nlohmann::json{{"slice", double(index)}}, std::nullopt);
  if (mode == kKeys) {
    const dsp::pelkin::State state = dsp::pelkin::State::parse(model.state);
    long note = 0;
    if (index < state.slices.size() && state.slices[index].pitch && std::isfinite(*state.slices[index].pitch))
      note = std::lround(std::clamp(*state.slices[index].pitch, -1.0e6f, 1.0e6f));
    else {
      const double root = host.model("root");
      note = std::isfinite(root) ? long(std::trunc(std::clamp(root, -1.0e6, 1.0e6))) : 0;
    }
    args["note"] = note;
  } else {
    args["slice"] = index;
  }
  host.command("pelkin_audition", args);
}

// One frame of the panel into `rect`, with the instance's tap (null without one).
template <class H>
void panel(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view target, const model::Plugin& model,
           PelkinUi& st, dsp::tap::FxTap* tap) {
  namespace pal = palette;
  using dsp::pelkin::engine::meter::kPosition;
  using dsp::pelkin::engine::meter::kSelected;
  ui::Painter& p = ui.painter();
  p.rect_filled(rect, 0, pal::kPelkinGround);
  const bool dimmed = model.bypass != 0;
  const ui::Color accent = dimmed ? pal::kPelkinGrey : pal::kPelkinAccent;
  const dsp::pelkin::State state = dsp::pelkin::State::parse(model.state);
  const size_t n = state.slices.size();
  const int mode = keymap_mode(host.model("keymap"));

  // The open dialog's answer: a path is cut; a cancelled or failed dialog is dropped.
  if (std::optional<commands::Outcome> picked = host.reply("pelkin_pick"))
    if (picked->is_value() && picked->value.is_string())
      cut_file(host, st, picked->value.template get<std::string>(), state.how);
  // The cut's answer ends the cut, whatever it is.
  if (std::optional<commands::Outcome> cut = host.reply("pelkin_cut")) {
    st.cutting.reset();
    if (cut->is_error())
      host.status(cut->error, true);
    else if (cut->is_value())
      if (std::optional<std::string> done = cut_done_text(cut->value)) host.status(*done, false);
  }

  const size_t selected = selected_of(tap ? double(tap->load(kSelected)) : host.model("slice"), n);
  if (model.instance_id != st.shown_id) st.reset(model.instance_id);
  update_flash(st, n, tap, host.dt());
  update_overview(st, state.source);

  const Layout l = layout(rect);
  const std::string_view inst = model.instance_id;

  // Header: the mark, the title, the summary and the open button.
  mark(p, accent, {l.x0 + 12, l.Y});
  const ui::Rect title = label(p, ui::Anchor::left_center(), "PELKIN", pal::kPelkinBright, {l.x0 + 30, l.Y});
  const float bw = l.wide ? 220.0f : 150.0f;
  const ui::Rect button{{l.R - bw, l.Y - 11}, {l.R, l.Y + 11}};
  widgets::text_clipped(p, {{title.max.x + 14, l.Y - 8}, {button.min.x - 10, l.Y + 8}},
                        summary(state, mode, selected, host.model("split")), pal::kPelkinDim, 11.5f);
  {
    ui.expose(test_id("pelkin_open", inst), button);
    const ui::Response resp = ui::sense(ui, button, ui.make_id("pelkin_open", inst));
    p.rect_filled(button, 4, resp.hovered ? pal::kPelkinRaised : pal::kPelkinFill);
    p.rect(button, 4, resp.hovered ? accent : pal::kPelkinBorder, 1);
    widgets::text(p, button.centre(), ui::Anchor::center(), open_caption(st.cutting.has_value(), n), 11.5f,
                  resp.hovered ? pal::kPelkinBright : pal::kPelkinDim);
    if (resp.clicked && !st.cutting) {
      std::vector<std::string> exts(std::begin(kAudioExtensions), std::end(kAudioExtensions));
      host.pick_file("pelkin_pick", "A vocal (or any audio) to cut into a Pelkin", "Audio", exts);
    }
  }

  // A drop is the panel's while the pointer is outside the window or over the panel.
  if (host.pending_drop()) {
    const std::optional<ui::Vec2> at = ui.input().pointer;
    if (!at || rect.contains(*at)) {
      const std::optional<std::vector<std::string>> paths = host.take_drop();
      const auto audio = std::find_if(paths->begin(), paths->end(), [](const std::string& s) { return is_audio_path(s); });
      if (audio != paths->end())
        cut_file(host, st, *audio, state.how);
      else
        host.status(kNotAudio, true);
    }
  }

  // The slice view.
  const float position = tap ? tap->load(kPosition) : 0.0f;
  if (std::optional<size_t> cut = draw_strip(ui, l, state, st, mode, selected, dimmed, position, inst))
    pick_cut(host, target, model, *cut, mode);
  if (std::optional<PadClick> pad = draw_pads(ui, l, state, st, mode, selected, dimmed, inst)) {
    if (!pad->secondary) {
      pick_cut(host, target, model, pad->index, mode);
    } else {
      nlohmann::json args = nlohmann::json::object();
      args["target"] = std::string(target);
      args["slice"] = pad->index;
      args["reverse"] = !state.slices[pad->index].rev;
      host.command("pelkin_slice", args);
    }
  }

  // The control row: keymap, playback, stutter, cut mode, mono and pitch lock.
  {
    const std::array<ui::Rect, 6> box = control_row(l);
    param::choice_param(host, ui, box[0], "keymap", {"Split", "Pads", "Keys"}, accent);
    if (l.wide)
      param::choice_param(host, ui, box[1], "play", {"Gate", "One-shot", "Loop"}, accent);
    else
      param::choice_param(host, ui, box[1], "play", {"Gate", "1-shot", "Loop"}, accent);
    const double stutter = host.model("stutter");
    const size_t stut = std::isfinite(stutter) ? size_t(std::clamp(std::round(stutter), 0.0, 5.0)) : 0;
    ui.expose(test_id("pelkin_stut", inst), box[2]);
    const std::optional<size_t> stut_pick =
        l.wide ? kit::dropdown(ui, box[2], std::tuple("pelkin_stut", inst),
                               {"Stutter off", "Stutter 1/8", "Stutter 1/16", "Stutter 1/32", "Stutter 1/8T",
                                "Stutter 1/16T"},
                               stut)
               : kit::dropdown(ui, box[2], std::tuple("pelkin_stut", inst),
                               {"No stutter", "1/8", "1/16", "1/32", "1/8T", "1/16T"}, stut);
    if (stut_pick) param::send_json(host, nlohmann::json{{"stutter", double(*stut_pick)}}, std::nullopt);
    ui.expose(test_id("pelkin_how", inst), box[3]);
    const std::optional<size_t> how_pick =
        l.wide ? kit::dropdown(ui, box[3], std::tuple("pelkin_how", inst),
                               {"Cut by notes", "Cut by transients", "Cut on 1/8 grid", "Cut on 1/16 grid"},
                               how_index(state.how))
               : kit::dropdown(ui, box[3], std::tuple("pelkin_how", inst), {"Notes", "Hits", "1/8 grid", "1/16 grid"},
                               how_index(state.how));
    // A re-cut of the device's own recording, refused without cuts and while a cut runs.
    if (how_pick && *how_pick < std::size(kRecuts) && n > 0 && !st.cutting) {
      st.cutting = "re-cut";
      nlohmann::json args = nlohmann::json::object();
      args["how"] = std::string(kRecuts[*how_pick].how);
      args["grid"] = kRecuts[*how_pick].grid;
      args["slices"] = std::max<size_t>(n, 16);
      host.request("pelkin_cut", "pelkin", args);
    }
    param::toggle_param(host, ui, box[4], "mono", "MONO", accent);
    param::toggle_param(host, ui, box[5], "pitch_lock", l.wide ? "IN TUNE" : "TUNE", accent);
    p.line({l.x0, l.KR - 0.5f}, {l.R, l.KR - 0.5f}, pal::kPelkinRaised, 1);
  }

  // The knob row.
  {
    struct KnobLine {
      std::string_view name, caption;
      kit::Fmt::Kind format;
    };
    static constexpr KnobLine kKnobs[] = {
        {"cutoff", "FILTER", kit::Fmt::Hz}, {"resonance", "RESO", kit::Fmt::Pct}, {"wobble", "WOBBLE", kit::Fmt::Pct},
        {"drive", "DRIVE", kit::Fmt::Pct},  {"crush", "CRUSH", kit::Fmt::Pct},    {"squash", "SQUASH", kit::Fmt::Pct},
        {"comp", "COMP", kit::Fmt::Pct},    {"delay", "DELAY", kit::Fmt::Pct},    {"reverb", "REVERB", kit::Fmt::Pct},
        {"glide_ms", "GLIDE", kit::Fmt::Ms}};
    const double filter = host.model("filter");
    const bool filter_off = !(std::fabs(filter) >= 0.5);  // rounds to 0 (or is not a number)
    const float w = std::min((l.R - l.x0) / 10, l.K + 60);
    const float y = l.KR + 10 + l.K / 2;
    for (size_t i = 0; i < std::size(kKnobs); ++i) {
      const KnobLine& k = kKnobs[i];
      ui::Color c = pal::kPelkinKnob;
      if (dimmed || (filter_off && i < 3))
        c = pal::kPelkinGrey;
      else if (k.name == "squash" || k.name == "comp")
        c = accent;
      const kit::Fmt::Kind f = k.format;
      param::knob_fmt(host, ui, k.name, k.caption, c, [f](double v) { return kit::Fmt::show(f, v); },
                      l.x0 + w * (float(i) + 0.5f), y, l.K);
    }
  }

  // The bottom row of a wide panel: the filter mode, the wobble rate and ten fields.
  if (l.wide) {
    const float yb = l.B - 34;
    label(p, ui::Anchor::left_center(), "FILTER", pal::kPelkinGrey, {l.x0 + 1, yb + 5});
    param::choice_param(host, ui, {{l.x0, yb + 12}, {l.x0 + 230, l.B}}, "filter", {"Off", "Low", "High", "Band"}, accent);
    label(p, ui::Anchor::left_center(), "WOBBLE", pal::kPelkinGrey, {l.x0 + 245, yb + 5});
    const ui::Rect wr{{l.x0 + 244, yb + 12}, {l.x0 + 334, l.B}};
    const double rate = host.model("wobble_rate");
    const size_t rate_index = std::isfinite(rate) ? size_t(std::clamp(std::round(rate), 0.0, 5.0)) : 0;
    ui.expose(test_id("pelkin_wr", inst), wr);
    if (std::optional<size_t> pick = kit::dropdown(ui, wr, std::tuple("pelkin_wr", inst),
                                                   {"1/1", "1/2", "1/4", "1/8", "1/16", "1/4t"}, rate_index))
      param::send_json(host, nlohmann::json{{"wobble_rate", double(*pick)}}, std::nullopt);
    struct FieldLine {
      std::string_view name, caption;
      kit::Fmt::Kind format;
    };
    static constexpr FieldLine kFields[] = {
        {"transpose", "TRANSPOSE", kit::Fmt::Semis}, {"attack_ms", "ATTACK", kit::Fmt::Ms},
        {"release_ms", "RELEASE", kit::Fmt::Ms},     {"velocity", "VELOCITY", kit::Fmt::Pct},
        {"delay_sync", "DELAY BEATS", kit::Fmt::Num}, {"delay_feedback", "REPEATS", kit::Fmt::Pct},
        {"reverb_size", "SIZE", kit::Fmt::Pct},      {"width", "WIDTH", kit::Fmt::Pct},
        {"split", "KEYS FROM", kit::Fmt::Note},      {"level_db", "LEVEL", kit::Fmt::Db}};
    const float X = l.x0 + 348;
    const float s = (l.R - X) / 10;
    for (size_t i = 0; i < std::size(kFields); ++i) {
      ui::Rect r{{X + s * float(i), yb}, {X + s * float(i) + s - 6, l.B}};
      param::field_param(host, ui, r, kFields[i].name, kFields[i].caption, kFields[i].format);
    }
  }
}

// The same with the host's tap.
template <class H>
void panel(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view target, const model::Plugin& model,
           PelkinUi& st) {
  panel(host, ui, rect, target, model, st, host.tap().get());
}

// The slicer's line in the panel list: its state, drawn with the tap the editor stores.
struct PelkinPanel {
  PelkinUi state;

  template <class H>
  void draw(fx::Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const fx::FxCall& call) {
    panel(fx.host, ui, rect, call.target, call.model, state, call.meters.tap.get());
  }
};

}  // namespace panels::pelkin
