/*
 * Prepares and paints the sampled instrument's panel. `derive` follows the model's state to a
 * loaded instrument and hands it to `take`, which builds the labels, key range and look once so
 * that painting can reuse them; `lights` turns the audio tap's values into fading glows.
 * `header_layout` comes first, and `body_layout` builds on its result. The keyboard and the
 * fretboard each have one geometry object, made by `keys_of` and `board_of`, which both the
 * painter and the hit test read, so what is clicked matches what is drawn.
 */
#include "panels/sampled/view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/sampled/player/player.h"
#include "engine/dsp/sampled/resolve.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/fx.h"
#include "panels/kit/fmt.h"
#include "panels/sampled/mark.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"

namespace panels::sampled {

namespace {

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// Calls f(upper-case form of s) and answers what f answers; the letters are changed in a
// buffer on the stack (a text longer than it, wider than any header, on the heap).
template <class F>
decltype(auto) with_upper_ascii(std::string_view s, F&& f) {
  // A text of exactly 256 bytes still fits. The view given to `f` points into this buffer, or into
  // a temporary string for longer texts, so `f` must neither keep it nor return it.
  char buf[256];
  if (s.size() > sizeof buf) return f(std::string_view(upper_ascii(s)));
  for (size_t i = 0; i < s.size(); ++i) buf[i] = s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 'a' + 'A') : s[i];
  return f(std::string_view(buf, s.size()));
}

// Counts characters, not bytes. The summary's middle dot takes two bytes in UTF-8 and its dash
// three, so `size()` would overstate the width that `paint_header` estimates from this count.
size_t chars_of(std::string_view s) {
  size_t n = 0;
  ui::for_each_char(s, [&](std::string_view, char32_t) { ++n; });
  return n;
}

// MIDI note 0 is a C, so the remainder by 12 is the step above C, and 1, 3, 6, 8 and 10 are the
// sharps.
bool is_white(int n) {
  switch (n % 12) {
    case 1: case 3: case 6: case 8: case 10: return false;
    default: return true;
  }
}

// The colour of the light on a key or string: the colour mixed toward the accent by the light.
ui::Color lit(ui::Color c, ui::Color accent, float glow) { return glow > 0 ? ui::mix(c, accent, glow) : c; }

// Must stay in ascending order: `paint_board` stops its loop at the first number beyond the last
// fret.
constexpr int kInlays[] = {3, 5, 7, 9, 12, 15, 17, 19, 21, 24};
bool is_inlay(int k) { return std::find(std::begin(kInlays), std::end(kInlays), k) != std::end(kInlays); }

}  // namespace

std::string note_name(uint8_t n) { return kit::note_name(n); }

// A stored articulation that this instrument does not have is treated like none stored: the first
// main articulation is answered, or 0 when there are no mains.
size_t stored_articulation(const load::Inst& inst, const std::optional<std::string>& state) {
  const dsp::sampled::state::State st = dsp::sampled::state::State::parse(state);
  if (st.articulation)
    if (auto i = inst.art_index(*st.articulation)) return *i;
  return inst.mains.empty() ? 0 : inst.mains.front();
}

void SampledUi::derive(const model::Plugin& model, double rate) {
  // `key_rate` changes only together with the key, so small drifts are measured from the rate the
  // key was made with and cannot add up unnoticed. Going from 48000 to 48000.4 keeps the
  // instrument; going to 44100 drops it.
  const bool same_text = seen && *seen == model.state;
  if (!same_text || std::abs(rate - key_rate) >= 0.5) {
    seen = model.state;
    key_rate = rate;
    const dsp::sampled::state::State st = dsp::sampled::state::State::parse(model.state);
    const std::optional<std::filesystem::path> dir = dsp::sampled::resolve_dir(st);
    // Key 0 stands for no instrument folder; the status texts here and in the painters test for
    // it.
    load_key = dir ? load::LoadSpec::key({*dir, rate}) : 0;
    // The old instrument goes at once, so it is not shown under the new state. If only other parts
    // of the state changed, the key comes out the same and a ready load is taken again further
    // down in this call.
    inst.reset();
    look.reset();
  }
  // Once the held instrument matches the key, later calls end here and do not ask for the status
  // again.
  if (inst && inst->key == load_key) return;
  const load::Status s = status_of(load_key);
  switch (s.kind) {
    case load::Status::Kind::Unknown: status_text = load_key != 0 ? "Waiting" : "No instrument"; break;
    case load::Status::Kind::Loading: status_text = fmt::format("Loading {:.0f}%", 100.0 * double(s.progress)); break;
    case load::Status::Kind::Ready:
      status_text.clear();
      if (s.inst) take(s.inst);
      break;
    case load::Status::Kind::Failed: status_text = "Could not load: " + s.text; break;
  }
}

// Everything built here is derived from the instrument alone and replaced as a whole, so each list
// is cleared before it is filled; otherwise labels of the previous instrument would remain.
void SampledUi::take(load::InstPtr instrument) {
  inst = std::move(instrument);
  const load::Inst& in = *inst;
  const auto& m = in.manifest;
  choices.clear();
  for (size_t idx : in.mains) {
    // The list keeps the articulation's own index beside its label, because skipped entries make
    // the position in `choices` differ from the index in `arts`.
    if (idx >= in.arts.size()) continue;
    const load::Art& a = in.arts[idx];
    choices.emplace_back(idx, a.keyswitch ? fmt::format("{}  {}", a.name, note_name(*a.keyswitch)) : a.name);
  }
  look = art::Look::of(in.dir, m, palette::kPendraShadeBase);
  string_names.clear();
  if (m.fretted)
    for (size_t i = 0; i < m.fretted->strings.size() && i < 8; ++i) string_names.push_back(m.fretted->strings[i].name);
  lock_labels.assign(1, "Auto");
  for (int i = 1; i <= int(in.strings); ++i) {
    // Players count strings from the highest, while the manifest's order is read here from the
    // other end. With four strings named E, A, D, G the labels after Auto are 1 G, 2 D, 3 A, 4 E,
    // so a label's position equals its string number.
    const size_t at = size_t(int(in.strings) - i);
    lock_labels.push_back(fmt::format("{} {}", i, at < string_names.size() ? string_names[at] : std::string()));
  }
  switches.clear();
  // 128 lies above every MIDI note, so without keyswitches the minimum below falls to the playing
  // range.
  int lowest_switch = 128;
  for (int n = 0; n < 128; ++n)
    if (in.keyswitch[size_t(n)] != -1) {
      switches.emplace_back(uint8_t(n), size_t(in.keyswitch[size_t(n)]));
      lowest_switch = std::min(lowest_switch, n);
    }
  const int lo = std::min(int(m.range[0]), lowest_switch);
  const int hi = std::max(int(m.range[1]), lo + 12);
  // Widens the keyboard to whole octaves, from a C up to a B. A range of 40 to 88 without
  // keyswitches gives 36 to 95. A top note of 120 would give 131, so the result is capped at 127,
  // the last MIDI note.
  key_lo = uint8_t(12 * (lo / 12));
  key_hi = uint8_t(std::min(12 * (hi / 12) + 11, 127));
  fret_labels.clear();
  for (int k = 0; k <= int(in.frets); ++k) fret_labels.push_back(std::to_string(k));
  summary.clear();
  if (!m.family.empty()) summary = upper_ascii(m.family) + "  \u00b7  ";
  summary += upper_ascii(m.profile);
  if (in.strings > 0) summary += fmt::format("  \u00b7  {} STRINGS  \u00b7  {} FRETS", in.strings, in.frets);
  summary += fmt::format("  \u00b7  {}\u2013{}", note_name(m.range[0]), note_name(m.range[1]));
}

// Call it once per painted frame, since each call is one step of the fade. The answer is true
// while some glow is above 0.01, which tells the caller to keep repainting; a full glow of 1
// without new sound gets there after 21 steps of 0.8.
bool SampledUi::lights(const dsp::tap::FxTap* tap) {
  bool animating = false;
  for (int i = 0; i < 8; ++i) {
    // Words 8 to 15 hold the fret plus one, so 0 means no note, 1 the open string and 6 fret 5.
    // Words 16 to 23 hold the matching levels.
    const int f = int(fx::meter_word_or(tap, 8 + i, 0.0f)) - 1;
    const float v = fx::meter_word_or(tap, 16 + i, 0.0f);
    if (tap && f >= 0) {
      voice_fret[size_t(i)] = f;
      // A new level shows at once, while a falling one fades at 0.8 per call. A sounding voice
      // keeps at least 0.25 however quiet it is; a level of 0.1 gives 0.6.
      voice_glow[size_t(i)] = std::max(std::clamp(6.0f * v, 0.25f, 1.0f), 0.8f * voice_glow[size_t(i)]);
    } else {
      // `voice_fret` is left as it was, so the dot fades out at the fret where the note was
      // played.
      voice_glow[size_t(i)] *= 0.8f;
    }
    animating = animating || voice_glow[size_t(i)] > 0.01f;
  }
  std::array<float, 128> level{};
  if (const dsp::tap::TapRing* ring = tap ? tap->ring(dsp::sampled::player::trace::kKeyLevels) : nullptr) {
    const size_t n = std::min<size_t>(ring->capacity(), 128);
    // The newest values go to the end of the array. A ring with a capacity under 128 leaves the
    // first entries at 0, and without a ring all stay 0 and the glows just fade.
    ring->read_newest(std::span<float>(level).subspan(128 - n));
  }
  for (size_t n = 0; n < 128; ++n) {
    // An infinite or NaN level counts as silence, so it cannot reach the glow and the colour mix.
    const float l = std::isfinite(level[n]) ? level[n] : 0.0f;
    key_glow[n] = std::max(std::min(6.0f * l, 1.0f), 0.8f * key_glow[n]);
    animating = animating || key_glow[n] > 0.01f;
  }
  return animating;
}

HeaderLayout header_layout(ui::Rect rect) {
  HeaderLayout h;
  h.L = rect.min.x + 10;
  h.R = rect.max.x - 10;
  h.W = h.R - h.L;
  h.H = rect.height();
  // `W` is already 20 less than the rectangle's width, so the limit of 760 is reached at a panel
  // width of 780.
  h.compact = h.H < 470 || h.W < 760;
  // The full band is a fifth of the height within limits: 600 gives 120, while 500 gives 100 and
  // is raised to 112.
  const float height = h.compact ? 58.0f : std::clamp(0.2f * h.H, 112.0f, 150.0f);
  h.band = {rect.min, {rect.max.x, rect.min.y + height}};
  h.y0 = h.band.max.y + (h.compact ? 3.0f : 2.0f);
  h.s = h.compact ? 13.0f : 14.0f;
  h.cy = h.compact ? h.band.centre().y : rect.min.y + 22;
  h.mark = {{h.L, h.cy - h.s}, {h.L + 2 * h.s, h.cy + h.s}};
  h.word_size = h.compact ? 10.0f : 11.0f;
  h.word_x = h.L + 2 * h.s + 9;
  // Depends on the width alone, so a low but wide panel has a compact header and still gets the
  // wide picker.
  const float w = h.W < 760 ? 168.0f : 236.0f;
  h.picker = {{h.R - w, h.cy - 13}, {h.R, h.cy + 13}};
  return h;
}

// `h` must come from `header_layout` for the same `rect`, because the top and sides are taken from
// the header and the bottom from `rect`.
BodyLayout body_layout(const HeaderLayout& h, ui::Rect rect) {
  BodyLayout b;
  b.art_row = {{h.L, h.y0 + 9}, {h.R, h.y0 + 35}};
  const float top = b.art_row.max.y + 10, bottom = rect.max.y - 10;
  const float hh = h.H - 20;
  b.ks = h.W < 760 ? 26.0f : hh >= 420 ? 36.0f : 30.0f;
  // A wide but low panel, under 440 high, puts the controls to the right of the playing area, as
  // stacking them would take too much height from it. Between 440 and 470 the header is compact
  // but the body is still stacked.
  b.side = h.W >= 760 && hh < 420;
  if (b.side) {
    const float cw = std::clamp(0.36f * h.W, 330.0f, 470.0f);
    b.controls = {{h.R - cw, top}, {h.R, bottom}};
    b.area = {{h.L, top}, {h.R - cw - 12, bottom}};
  } else {
    // The height leaves `ks` for the knob and 62 for the rest, so knobs of 36 give a strip of 98.
    b.controls = {{h.L, bottom - (b.ks + 62)}, {h.R, bottom}};
    b.area = {{h.L, top}, {h.R, b.controls.min.y - 10}};
  }
  return b;
}

// The first five knobs apply to every instrument; the others appear only when the instrument has
// strings, noise or release articulations, or exactly two outputs. The count thus runs from 5 to
// 9, and `knob_centres` has to be given the matching number.
std::vector<KnobItem> knob_items(const load::Inst& inst, bool short_labels) {
  std::vector<KnobItem> k = {{"level_db", "Level"},
                             {"tone", "Tone"},
                             {"release_ms", "Release"},
                             {"vel_curve", "Velocity"},
                             {"humanize", "Humanize"}};
  const auto has = [&](load::ArtKind kind) {
    return std::any_of(inst.arts.begin(), inst.arts.end(), [&](const load::Art& a) { return a.kind == kind; });
  };
  if (inst.strings > 0) k.push_back({"slide_ms", "Slide"});
  if (has(load::ArtKind::Noise)) k.push_back({"fret_noise", short_labels ? "Fret nz" : "Fret noise"});
  if (has(load::ArtKind::Release)) k.push_back({"release_noise", short_labels ? "Rel. nz" : "Release noise"});
  if (inst.outputs == 2) k.push_back({"blend", short_labels ? "Blend" : "Output blend"});
  return k;
}

std::vector<ui::Vec2> knob_centres(float cx, float right, float top, float ks, size_t n, float* end) {
  std::vector<ui::Vec2> out;
  const float cwid = right - cx;
  auto row = [&](size_t count, float at) {
    if (count == 0) return;
    // Slots share the width but grow no wider than `ks` + 62, and the row is centred. With `cx` 0,
    // `right` 500, `ks` 36 and five knobs the slot is 98 and the centres lie at 54, 152, 250, 348
    // and 446.
    const float slot = std::min(cwid / float(count), ks + 62);
    for (size_t i = 0; i < count; ++i)
      out.push_back({(cx + right) / 2 - float(count) * slot / 2 + slot * (float(i) + 0.5f), at + ks / 2 + 2});
  };
  if (cwid >= 400) {
    row(n, top);
    if (end) *end = top + ks + 30;
  } else {
    // Under 400 wide the knobs go in two rows, and an odd one goes to the first: nine become five
    // and four. The centres stay in item order, so they can be matched to the items by index.
    const size_t second = n / 2;
    row(n - second, top);
    const float top2 = top + ks + 30 + 6;
    row(second, top2);
    if (end) *end = top2 + ks + 30;
  }
  return out;
}

Keys keys_of(ui::Rect rect, uint8_t lo, uint8_t hi) {
  Keys k{rect, lo, hi, 0, 0};
  for (int n = lo; n <= hi; ++n) k.whites += is_white(n);
  // The divisor is at least 1, so a range without white keys does not divide by zero.
  k.ww = rect.width() / float(std::max(k.whites, 1));
  return k;
}

std::optional<uint8_t> key_at(const Keys& k, float x) {
  // Without this, the clamp below would get an upper bound of -1, under its lower bound, which
  // `std::clamp` does not allow.
  if (k.whites == 0) return std::nullopt;
  // A click on the right edge itself counts as the last key, not one past it.
  const int want = std::clamp(int(std::floor((x - k.rect.min.x) / k.ww)), 0, k.whites - 1);
  int seen = 0;
  // Walks the notes until the wanted white key; `seen` goes up only on white ones because `&&`
  // stops early. From note 36, a click 2.5 key widths in wants index 2 and passes 36 and 38 to
  // answer 40.
  for (int n = k.lo; n <= k.hi; ++n)
    if (is_white(n) && seen++ == want) return uint8_t(n);
  return std::nullopt;
}

void paint_keys(ui::Painter& p, const Keys& k, const SampledUi& s, const load::Inst& inst, int live, ui::Color accent) {
  const ui::Rect& r = k.rect;
  p.rect_filled(r, 3.0f, palette::kPendraCard);
  // A negative `live` lights the keyswitch of articulation 0.
  const int on = std::max(live, 0);
  const auto& range = inst.manifest.range;
  const auto in_range = [&](int n) { return n >= range[0] && n <= range[1]; };
  int w = 0;
  // White keys are painted in a first pass and black ones in a second, since the black keys
  // overlap their neighbours and must end up on top.
  for (int n = k.lo; n <= k.hi; ++n) {
    if (!is_white(n)) continue;
    const float x = r.min.x + float(w) * k.ww;
    ui::Color c;
    if (const int a = inst.keyswitch[size_t(n)]; a != -1)
      c = a == on ? ui::mix(palette::kPendraWhiteKey, accent, 0.75f) : ui::mix(palette::kPendraSwitchKey, accent, 0.35f);
    else
      c = in_range(n) ? palette::kPendraWhiteKey : palette::kPendraWhiteOut;
    p.rect_filled({{x + 0.5f, r.min.y}, {x + k.ww - 0.5f, r.max.y}}, 1.0f, lit(c, accent, s.key_glow[size_t(n)]));
    if (k.ww >= 9 && n % 12 == 0)
      widgets::text(p, {x + k.ww / 2, r.max.y - 6}, ui::Anchor::center(), note_name(uint8_t(n)), 7.5f,
                    palette::kPendraKeyName);
    ++w;
  }
  w = 0;
  for (int n = k.lo; n <= k.hi; ++n) {
    if (is_white(n)) {
      ++w;
      continue;
    }
    if (w == 0) continue;  // a black key with no white key before it on this keyboard
    // `w` counts the white keys passed so far, so the black key is centred on the border after the
    // last of them. On a keyboard starting at C, the first C sharp has `w` 1 and sits one key
    // width in.
    const float edge = r.min.x + float(w) * k.ww, bw = 0.64f * k.ww;
    ui::Color c = inst.keyswitch[size_t(n)] != -1 ? palette::kPendraBlackSwitch
                  : in_range(n)                   ? palette::kPendraBlackKey
                                                  : palette::kPendraBlackOut;
    p.rect_filled({{edge - bw / 2, r.min.y}, {edge + bw / 2, r.min.y + 0.6f * r.height()}}, 1.0f,
                  lit(c, accent, s.key_glow[size_t(n)]));
  }
  p.rect(r, 3.0f, palette::kPendraRule, 1.0f);
}

float Board::x(int k) const {
  // Keeps a board without frets from dividing zero by zero.
  if (k <= 0 || f <= 0) return xn;
  // Wires get closer toward the body, but less than on a real neck, where the factor would be 1
  // and not 0.55, so high frets stay wide enough to hit. The division makes fret `f` land on the
  // neck's right end. With 24 frets, fret 12 lies at about 0.59 of the span, against 0.67 at true
  // scale.
  const double num = 1.0 - std::exp2(-0.55 * double(k) / 12.0), den = 1.0 - std::exp2(-0.55 * double(f) / 12.0);
  return xn + span * float(num / den);
}

float Board::string_y(int i) const {
  // String 0 is drawn in the bottom row. `board_hit` undoes the same reversal, so the two must
  // change together.
  const int r = n - 1 - i;
  return std::round(neck.min.y + sp * (float(r) + 0.5f)) + 0.5f;
}

Board board_of(ui::Rect board, int strings, int frets) {
  Board b;
  b.board = board;
  b.neck = {{board.min.x + 54, board.min.y}, {board.max.x - 4, board.max.y - 16}};
  b.n = strings;
  b.f = frets;
  // The zone left of the nut, for open strings, is about one average fret wide: a neck of 960 with
  // 22 frets gives 40.
  b.w0 = std::clamp(b.neck.width() / float(frets + 2), 22.0f, 44.0f);
  b.xn = b.neck.min.x + b.w0;
  b.span = b.neck.width() - b.w0;
  b.sp = b.neck.height() / float(std::max(strings, 1));
  return b;
}

std::optional<BoardHit> board_hit(const Board& b, ui::Vec2 at) {
  if (b.n <= 0) return std::nullopt;
  BoardHit h;
  // The row is clamped, so a point above or below the neck takes the nearest string. With six
  // strings 20 apart, a point 45 below the neck's top is row 2, which is string 3.
  h.row = std::clamp(int(std::floor((at.y - b.neck.min.y) / b.sp)), 0, b.n - 1);
  h.string = b.n - 1 - h.row;
  // Everything left of the nut, the string names included, counts as the open zone and answers
  // with `fret` at its default.
  if (at.x < b.xn) return h;
  // Each fret includes its left wire and excludes its right one, so neighbours never both match. A
  // point at or beyond the last wire matches none, and the answer is empty.
  for (int k = 1; k <= b.f; ++k)
    if (at.x >= b.x(k - 1) && at.x < b.x(k)) {
      h.fret = k;
      return h;
    }
  return std::nullopt;
}

void paint_board(ui::Painter& p, const Board& b, const SampledUi& s, const load::Inst& inst, float hand,
                 ui::Color accent, ui::Color shade) {
  const ui::Rect& neck = b.neck;
  p.rect_filled(b.board, 4.0f, palette::kPendraCard);
  p.rect_filled(neck, 0.0f, shade);
  // The middle of the space a finger plays, between wires k - 1 and k; for 0 it is the middle of
  // the open zone. Inlays, fret numbers and note dots share it and so line up.
  const auto mid = [&](int k) { return k == 0 ? (neck.min.x + b.xn) / 2 : (b.x(k - 1) + b.x(k)) / 2; };
  for (int k : kInlays) {
    if (k > b.f) break;
    const float r = std::clamp(0.16f * (b.x(k) - b.x(k - 1)), 3.0f, 7.0f);
    if (k % 12 == 0) {
      p.circle_filled({mid(k), neck.min.y + 0.25f * neck.height()}, r, palette::kPendraInlay);
      p.circle_filled({mid(k), neck.min.y + 0.75f * neck.height()}, r, palette::kPendraInlay);
    } else {
      p.circle_filled({mid(k), neck.centre().y}, r, palette::kPendraInlay);
    }
  }
  if (hand >= 1) {
    const int at = int(hand);
    // The band covers four frets starting at the hand's position, cut at the last fret: a hand at
    // 5 runs from wire 4 to wire 8. It is painted before the wires and strings so that they stay
    // visible over it.
    const float x0 = b.x(std::max(at, 1) - 1), x1 = b.x(std::min(at + 3, b.f));
    p.rect_filled({{x0, neck.min.y}, {x1, neck.max.y}}, 0.0f, ui::mix(shade, accent, 0.07f));
    if (b.sp >= 24)
      widgets::caps(p, {x0 + 3, neck.min.y + 7}, ui::Anchor::left_center(), "HAND", palette::kPendraHand);
  }
  for (int k = 1; k <= b.f; ++k) {
    const float x = std::round(b.x(k)) + 0.5f;
    p.line({x, neck.min.y}, {x, neck.max.y}, palette::kPendraFret, k % 12 == 0 ? 2.0f : 1.0f);
  }
  p.line({b.xn, neck.min.y}, {b.xn, neck.max.y}, palette::kPendraNut, 3.0f);
  for (int k = 0; k <= b.f && size_t(k) < s.fret_labels.size(); ++k)
    widgets::text(p, {mid(k), neck.max.y + 9}, ui::Anchor::center(), s.fret_labels[size_t(k)], 9.0f,
                  k > 0 && is_inlay(k) ? palette::kPendraSecondary : palette::kPendraDim);
  const float name_size = std::clamp(0.8f * b.sp, 8.0f, 13.0f);
  const float rr = std::clamp(0.42f * b.sp, 5.0f, 15.0f);
  for (int i = 0; i < b.n; ++i) {
    const int r = b.n - 1 - i;
    const float y = b.string_y(i);
    // Strings thicken downwards: of six, the top one is 1 wide and the bottom one 3.2. Taking at
    // least 2 keeps the divisor from being 0 on a single string.
    const float width = 1.0f + 2.2f * float(r) / float(std::max(b.n, 2) - 1);
    p.line({neck.min.x, y}, {neck.max.x, y}, palette::kPendraString, width);
    const std::string_view name = size_t(i) < s.string_names.size() ? std::string_view(s.string_names[size_t(i)]) : "";
    widgets::text(p, {b.board.min.x + 10, y}, ui::Anchor::left_center(), name, name_size, palette::kPendraLight, 600);
    if (b.sp >= 14)
      widgets::text(p, {neck.min.x - 8, y}, ui::Anchor::right_center(), note_name(inst.opens[size_t(i)]), 9.0f,
                    palette::kPendraDim);
  }
  // A second pass, so that the lit strings and dots lie over all the plain strings. The glow
  // arrays have eight places, one per string index, which limits the loop.
  for (int i = 0; i < b.n && i < 8; ++i) {
    const float glow = s.voice_glow[size_t(i)];
    if (glow <= 0.01f || s.voice_fret[size_t(i)] < 0) continue;
    // A fret beyond the drawn neck is shown at the last one, and the dot is labelled with that
    // fret's note.
    const int f = std::min(int(s.voice_fret[size_t(i)]), b.f);
    const float r = float(b.n - 1 - i), y = b.string_y(i), x = mid(f);
    p.line({neck.min.x, y}, {neck.max.x, y}, ui::mix(palette::kPendraString, accent, glow),
           1.0f + 2.2f * r / float(std::max(b.n, 2) - 1) + 1.2f);
    p.circle_filled({x, y}, rr, ui::mix(shade, accent, 0.25f + 0.75f * glow));
    p.circle({x, y}, rr, palette::kPendraDotEdge, 1.0f);
    widgets::text(p, {x, y}, ui::Anchor::center(), note_name(uint8_t(std::min(int(inst.opens[size_t(i)]) + f, 127))),
                  std::clamp(0.8f * rr, 8.0f, 11.0f), palette::kPendraDotText);
  }
  p.rect(b.board, 4.0f, palette::kPendraRule, 1.0f);
}

void paint_header(const ui::Ui& ui, const HeaderLayout& h, SampledUi& s) {
  ui::Painter& p = ui.painter();
  // The hero picture is optional: until the cache has a texture, the rest of the header is painted
  // without it.
  if (s.look)
    if (auto t = s.art_cache.get(ui, s.look->hero_key, [&] { return s.look->hero_source(); }, art::kHeroLimit))
      art::hero(p, h.band, *t, palette::kPendraGround, 0.5f);
  const float split = h.L + 0.62f * h.W;
  art::gradient(p, {{h.L, h.y0}, {split, h.y0 + 1}}, palette::kPendraAccent, palette::kPendraRule, palette::kPendraRule,
                palette::kPendraAccent);
  p.line({split, h.y0 + 0.5f}, {h.R, h.y0 + 0.5f}, palette::kPendraRule, 1.0f);
  pendra_mark::paint(ui, h.mark);
  const ui::Rect word = wordmark(p, palette::kPendraLight, h.word_x, h.cy, h.word_size);
  if (h.compact) {
    const float x = word.max.x + 9;
    p.line({x, h.cy - 9}, {x, h.cy + 9}, palette::kPendraStroke, 1.0f);
  }

  // The title: the instrument's name, else the load status or that nothing is loaded.
  const std::string_view title = s.inst ? std::string_view(s.inst->manifest.name)
                                 : s.load_key != 0 ? std::string_view(s.status_text)
                                                   : std::string_view("No instrument loaded");
  const float size = h.compact ? 20.0f : 34.0f;
  const std::optional<std::string> serif = s.art_cache.serif(ui);
  // Without the serif font the interface font stands in, a tenth smaller and heavier: 34 becomes
  // 30.6.
  ui::TextStyle style = serif ? ui::TextStyle{ui::Family::Ui, size, 560, 0.0f, *serif}
                              : ui::TextStyle{ui::Family::Ui, 0.9f * size, 600, 0.0f};
  const float left = h.compact ? word.max.x + 20 : h.L + 2;
  const float cy = h.compact ? h.band.centre().y : h.band.centre().y + 6;
  // The title ends 22 before the picker, and at least 40 is left for it even when the two come
  // close.
  const float room = std::max(h.picker.min.x - left - 22, 40.0f);
  const ui::Rect t = ui::with_row_text(ui::clip_row(p.fonts(), style, title, room), [&](std::string_view row) {
    return ui::text_anchored(p, ui::Anchor::left_center(), {left, cy}, style,
                             s.inst ? palette::kPendraLight : palette::kPendraSecondary, row);
  });

  // The summary in small capitals.
  const bool status = !s.inst && s.load_key != 0 && !s.status_text.empty();
  if (!h.compact) {
    const ui::Color c = s.look ? ui::mix(palette::kPendraSecondary, s.look->accent, 0.35f) : palette::kPendraDim;
    if (s.inst)
      widgets::caps(p, {h.L + 3, t.max.y + 9}, ui::Anchor::left_center(), s.summary, c);
    else if (status)
      with_upper_ascii(s.status_text, [&](std::string_view caps) {
        return widgets::caps(p, {h.L + 3, t.max.y + 9}, ui::Anchor::left_center(), caps, c);
      });
  } else {
    // Starts at the right end of the title as it was actually drawn, after clipping.
    const ui::Vec2 at{t.max.x + 14, t.centre().y};
    if (s.inst) {
      // The width is estimated at 7 per character, which saves measuring the text. If the summary
      // does not fit between the title and the picker it is left out entirely: 40 characters need
      // more than 280.
      if (7.0f * float(chars_of(s.summary)) < h.picker.min.x - 12 - t.max.x - 14)
        widgets::caps(p, at, ui::Anchor::left_center(), s.summary, palette::kPendraSecondary);
    } else if (status) {
      with_upper_ascii(s.status_text, [&](std::string_view caps) {
        return widgets::caps(p, at, ui::Anchor::left_center(), caps, palette::kPendraSecondary);
      });
    }
  }
}

// Meant for when no instrument is held: it shows the load status that `derive` wrote, or the pick
// line when the key is 0.
void paint_status_line(ui::Painter& p, const HeaderLayout& h, ui::Rect rect, const SampledUi& s) {
  const float cx = (h.L + h.R) / 2, cy = (rect.min.y + 10 + rect.max.y - 10) / 2;
  widgets::text(p, {cx, cy}, ui::Anchor::center(), s.load_key != 0 ? std::string_view(s.status_text) : kPickLine, 13.0f,
                palette::kPendraDim);
}

// Describes only the first imported instrument. Every field is checked on its own, so a missing or
// mistyped one falls back to the name SFZ, a count of 0 or no path, and the others are still used.
std::pair<std::string, std::optional<std::string>> import_message(const nlohmann::json& reply) {
  nlohmann::json first;
  if (reply.is_object())
    if (auto it = reply.find("imported"); it != reply.end() && it->is_array() && !it->empty()) first = it->front();
  size_t ignored = 0;
  std::string name = "SFZ";
  std::optional<std::string> path;
  if (first.is_object()) {
    // The count is the number of members in the `ignored` object, so an opcode listed there counts
    // once whatever value it holds.
    if (auto r = first.find("report"); r != first.end() && r->is_object())
      if (auto ig = r->find("ignored"); ig != r->end() && ig->is_object()) ignored = ig->size();
    if (auto n = first.find("name"); n != first.end() && n->is_string()) name = n->get<std::string>();
    if (auto pth = first.find("path"); pth != first.end() && pth->is_string()) path = pth->get<std::string>();
  }
  return {fmt::format("Imported {} ({} opcodes not used; sfz-import.json in its folder lists them)", name, ignored),
          path};
}

}  // namespace panels::sampled
