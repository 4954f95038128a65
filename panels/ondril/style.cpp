/*
 * Draws the panel's look, from lines and labels up to knobs, the device mark and the wavetable
 * pictures. Some functions paint at once through the Painter, while glow, grad and swells append
 * shapes to a list, where the order of appending is the order of stacking. Knob values pass
 * through ang to become angles, and arc turns angles into points. The wavetable pictures share
 * row_at and peak_of, so the live curve of swell_live lines up with the rows laid down by swells.
 */
#include "panels/ondril/style.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "panels/community/png.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/text_layout.h"

namespace ondril::style {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The arc's points for a given number of segments.
std::vector<Vec2> arc_n(float cx, float cy, float radius, float start, float end, int n) {
  // A run of n segments has n + 1 points, both ends included; n must be at least 1, as the loop
  // divides by it.
  std::vector<Vec2> pts(size_t(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float a = start + (end - start) * float(i) / float(n);
    pts[size_t(i)] = {cx + radius * std::cos(a), cy + radius * std::sin(a)};
  }
  return pts;
}

ui::Shape polyline_shape(std::vector<Vec2> points, Color colour, float width) {
  ui::Shape s;
  s.kind = ui::Shape::Kind::Polyline;
  s.points = std::move(points);
  s.color = colour;
  s.width = width;
  return s;
}

bool visible(Color c) { return c.a != 0; }

}  // namespace

// --- simple primitives ---

float ang(float value) {
  // Written as comparisons so that a value that is not a number takes the start of the sweep.
  const float v = value > 1.0f ? 1.0f : value >= 0.0f ? value : 0.0f;
  // The full range covers three quarters of a turn, so 0.5 lies 3π/4 past SWEEP_START.
  return v * 3.0f * kPi / 2.0f + SWEEP_START;
}

std::vector<Vec2> arc(float cx, float cy, float radius, float start, float end) {
  // One segment covers at most 0.07 radians: the knob's full sweep of about 4.71 needs 68, the
  // count the knob's track uses.
  const float steps = std::ceil(std::abs(end - start) / 0.07f);
  // A sweep that is not a number, or absurdly long, is cut to a bounded point list.
  const int n = steps >= 2.0f ? int(std::min(steps, 4096.0f)) : 2;
  return arc_n(cx, cy, radius, start, end, n);
}

Color mix(Color a, Color b, float t) { return ui::mix(a, b, t); }

// Envelopes are sources 1 to 4, LFOs 5 to 8 and macros 15 to 18; any other number, 0 and negatives
// included, takes the dim text colour.
Color src_col(int source) {
  if (source >= 1 && source <= 4) return ENV;
  if (source >= 5 && source <= 8) return LFO;
  if (source >= 15 && source <= 18) return MACRO;
  return TEXT_DIM;
}

void well(ui::Painter& p, Rect r) { p.rect_filled(r, 4, WELL); }

void well_frame(ui::Painter& p, Rect r) { p.rect(r, 4, LINE, 1); }

void hline(ui::Painter& p, Color colour, float x0, float x1, float y) {
  // The half pixel centres a line of width 1 on one pixel row instead of straddling two: y = 10.3
  // becomes 10.5.
  const float yy = std::round(y) + 0.5f;
  p.line({x0, yy}, {x1, yy}, colour, 1);
}

void ground(ui::Painter& p, Rect r) {
  // The corners run clockwise from the top left, and the colour is set per corner so that the mesh
  // blends from top to bottom.
  const ui::MeshVertex v[4] = {{r.min, GROUND_TOP},
                               {{r.max.x, r.min.y}, GROUND_TOP},
                               {r.max, GROUND_BOTTOM},
                               {{r.min.x, r.max.y}, GROUND_BOTTOM}};
  const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  p.mesh(v, idx);
}

void flow(ui::Painter& p, Color colour, float x, float y) {
  if (!visible(colour)) return;
  const Vec2 pts[3] = {{x - 3, y - 4}, {x + 1.5f, y}, {x - 3, y + 4}};
  p.polyline(pts, false, colour, 1.3f);
}

void flow_down(ui::Painter& p, Color colour, float x, float y) {
  if (!visible(colour)) return;
  const Vec2 pts[3] = {{x - 4, y - 3}, {x, y + 1.5f}, {x + 4, y - 3}};
  p.polyline(pts, false, colour, 1.3f);
}

void activity(ui::Painter& p, Rect r, Color colour, float level) {
  p.rect_filled(r, 1, WELL);
  // The bar shows magnitude, so a level of -0.25 in a well 40 high fills the lowest 10. A bar of
  // half a pixel or less is left out.
  const float h = std::min(std::abs(level), 1.0f) * r.height();
  if (h > 0.5f) p.rect_filled({{r.min.x, r.max.y - h}, r.max}, 1, colour);
}

// --- text ---

Rect spaced(ui::Painter& p, ui::Anchor anchor, std::string_view text, Color colour, Vec2 pos, float size,
            float spacing) {
  return ui::text_anchored(p, anchor, pos, {ui::Family::Ui, size, 400, spacing}, colour, text);
}

// Changes ASCII letters only; other bytes pass through, which leaves multi-byte UTF-8 characters
// whole.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

Rect label(ui::Painter& p, ui::Anchor anchor, std::string_view text, Color colour, Vec2 pos) {
  return spaced(p, anchor, text, colour, pos, LABEL_TEXT.size, LABEL_TEXT.spacing);
}

// --- composite primitives ---

Rect section(ui::Painter& p, Rect r, std::string_view title, std::string_view subtitle, Color accent) {
  // Paints the frame and its heading, then answers the area left for content: a section of 200 by
  // 100 at the origin gives x 10..190 and y 28..92. Without a title the subtitle starts in the
  // title's place.
  p.rect_filled(r, 6, PANEL);
  p.rect(r, 6, LINE, 1);
  p.line({r.min.x + 6, r.min.y + 0.5f}, {r.max.x - 6, r.min.y + 0.5f}, at_alpha(accent, 25), 1);
  float x = r.min.x + 12;
  const float y = r.min.y + 14;
  if (!title.empty()) {
    const Rect t = spaced(p, ui::Anchor::left_center(), title, at_alpha(accent, 216), {x, y}, SECTION_TEXT.size,
                          SECTION_TEXT.spacing);
    x = t.max.x + 8;
  }
  if (!subtitle.empty()) spaced(p, ui::Anchor::left_center(), subtitle, TEXT_FAINT, {x, y}, LABEL_TEXT.size, LABEL_TEXT.spacing);
  return {{r.min.x + 10, r.min.y + 28}, {r.max.x - 10, r.max.y - 8}};
}

void glow(Shapes& shapes, std::vector<Vec2> points, Color colour, float width) {
  if (points.size() < 2) return;
  // An invisible line is left out: the draw list would still feather a line of width 0.
  if (!(width > 0.0f) || !visible(colour)) return;
  // The wide, faint halo goes in first so that the line lies over it. It takes a copy of the
  // points, since the line's shape moves them away.
  shapes.push_back(polyline_shape(points, at_alpha(colour, 17), 4 * width));
  shapes.push_back(polyline_shape(std::move(points), colour, width));
}

// Fills the area between a curve and the level base_y. Each curve point makes two vertices, itself
// at an even index and its foot on base_y at the next odd one, so 3 points give 6 vertices and 12
// indices.
void grad(Shapes& shapes, std::span<const Vec2> points, Color top, Color bottom, float base_y) {
  const size_t n = points.size();
  if (n < 2) return;
  ui::Shape s;
  s.kind = ui::Shape::Kind::Mesh;
  s.color = top;
  s.points.resize(2 * n);
  s.colors.resize(2 * n);
  s.indices.resize(6 * (n - 1));
  for (size_t i = 0; i < n; ++i) {
    s.points[2 * i] = points[i];
    s.points[2 * i + 1] = {points[i].x, base_y};
    s.colors[2 * i] = top;
    s.colors[2 * i + 1] = bottom;
  }
  for (size_t i = 1; i < n; ++i) {
    // a and b are neighbouring curve points, a2 and b2 their feet. The first step makes the
    // triangles 0, 1, 2 and 1, 3, 2.
    const uint32_t a = uint32_t(2 * (i - 1)), a2 = a + 1, b = a + 2, b2 = a + 3;
    uint32_t* t = &s.indices[6 * (i - 1)];
    t[0] = a, t[1] = a2, t[2] = b;
    t[3] = a2, t[4] = b2, t[5] = b;
  }
  shapes.push_back(std::move(s));
}

void star(ui::Painter& p, bool filled, Color colour, float cx, float cy, float radius) {
  Vec2 pts[11];
  for (int i = 0; i < 10; ++i) {
    // The first point is straight up, since y grows downwards. Even points lie on the radius and
    // odd ones at 0.45 of it, which gives five tips.
    const float a = float(i) * kPi / 5.0f - kPi / 2.0f;
    const float d = i % 2 == 0 ? radius : 0.45f * radius;
    pts[i] = {cx + d * std::cos(a), cy + d * std::sin(a)};
  }
  if (filled) {
    // The outline is concave, so it is filled as a fan of ten triangles around the centre, vertex
    // 0.
    ui::MeshVertex v[11];
    v[0] = {{cx, cy}, colour};
    for (int i = 0; i < 10; ++i) v[i + 1] = {pts[i], colour};
    uint32_t idx[30];
    for (uint32_t i = 0; i < 10; ++i) {
      idx[3 * i] = 0;
      idx[3 * i + 1] = i + 1;
      // The last triangle has to close the ring: i = 9 gives vertex 1, not 11.
      idx[3 * i + 2] = (i + 1) % 10 + 1;
    }
    p.mesh(v, idx);
    return;
  }
  // The polyline is open, so the first point is repeated to join the ends.
  pts[10] = pts[0];
  p.polyline(pts, false, colour, visible(colour) ? 1.0f : 0.0f);
}

// The coloured arc joins origin and value whichever is larger, so with an origin of 0.5 a value of
// 0.25 fills the stretch between them. Track, arc, cap and pointer are painted in that order, each
// over the one before.
void knob(ui::Painter& p, bool hot, Color colour, float cx, float cy, float size, float value, float origin) {
  const bool big = size >= 44;
  const float r = size / 2 - 1.5f;
  const float tw = big ? 3.0f : 2.0f;
  p.polyline(arc_n(cx, cy, r, SWEEP_START, SWEEP_END, 68), false, hot ? LINE_HOT : TRACK, tw);

  const float lo = ang(std::min(value, origin)), hi = ang(std::max(value, origin));
  // About 0.3 percent of the sweep; a value resting on its origin shows no arc.
  if (hi - lo > 0.015f) {
    const std::vector<Vec2> pts = arc(cx, cy, r, lo, hi);
    if (visible(colour)) {
      if (big) p.polyline(pts, false, at_alpha(colour, 17), 9.6f);
      p.polyline(pts, false, hot ? style::mix(colour, HIGHLIGHT, 0.3f) : colour, tw);
    }
  }

  // The cap sits inside the ring: size 48 has r 22.5 and a cap of 15.5. Small knobs need a size
  // above 13, or the cap's radius is no longer positive.
  const float cap = r - tw - (big ? 4.0f : 3.0f);
  p.circle_filled({cx, cy}, cap, hot ? FILL_HOT : FILL);
  // The rim light is centred on 1.5π, the top of the cap, as y grows downwards.
  p.polyline(arc_n(cx, cy, cap - 0.5f, 1.15f * kPi, 1.85f * kPi, 32), false, at_alpha(HIGHLIGHT, hot ? 76 : 40), 1);

  const float a = ang(value);
  const float dx = std::cos(a), dy = std::sin(a);
  p.line({cx + 0.25f * cap * dx, cy + 0.25f * cap * dy}, {cx + (cap - 2) * dx, cy + (cap - 2) * dy},
         hot ? HIGHLIGHT : TEXT, big ? 2.0f : 1.5f);
}

// --- the device mark ---

namespace {
std::atomic<uint64_t> g_mark_decodes{0};
}

// The id hangs off the root rather than a caller's id, so panels using the same memory share one
// slot.
ui::Id mark_slot_id() { return ui::Id::root().with("ondril-mark-texture"); }

uint64_t mark_decodes() { return g_mark_decodes.load(); }

// The slot is matched by the maker's serial alone, not by the picture's bytes: a later call with
// another picture gets the first one's texture. The pointer leads into the slot held by the
// memory, so use it at once instead of keeping it.
const ui::Texture* mark_texture(const ui::Ui& u, std::span<const uint8_t> png) {
  ui::TextureMaker* maker = u.textures();
  if (!maker) return nullptr;
  const ui::Id id = mark_slot_id();
  MarkSlot* slot = u.memory().get<MarkSlot>(id);
  // A slot made with another maker holds a texture of another GPU context: try again.
  if (!slot || slot->maker != maker->serial()) {
    MarkSlot made;
    made.maker = maker->serial();
    // Counted before decoding, so a refused picture counts as well.
    ++g_mark_decodes;
    // The decoder holds the picture to its size and memory limits; a picture it refuses, or a
    // texture the renderer refuses, is remembered as failed so the mark never tries again.
    if (util::Result<ui::Image> img = community::decode_png(png)) made.texture = maker->make("ondril-mark", *img);
    slot = &u.memory().insert(id, std::move(made));
  }
  return slot->texture ? &*slot->texture : nullptr;
}

void mark(const ui::Ui& u, ui::Painter& p, Rect r, float phase, std::span<const uint8_t> png) {
  if (const ui::Texture* t = mark_texture(u, png)) {
    p.image(*t, r, {{0, 0}, {1, 1}}, palette::kWhite, 0);
    return;
  }
  // Reached without a texture maker or after a failed try; phase matters only here.
  vector_mark(p, r, phase);
}

// --- the wavetable swells ---

namespace {

using dsp::ondril::tables::Display;

// Where the frames of a table stand: a frame at depth d (0 front, 1 back), or the single frame
// of a one-frame table.
struct Row {
  // x0 is the left end, base the y of the zero line, and amp the height that a sample at the
  // table's peak reaches above it.
  float x0, width, base, amp;
};

// Deeper rows are narrower, higher and flatter. In a 200 by 100 rectangle at the origin, depth 0
// gives x0 10, width 180, base 72 and amp 20, and depth 1 gives 38, 124, 20 and 7.6.
Row row_at(Rect r, uint32_t frames, float d) {
  const float W = r.width(), H = r.height();
  if (frames < 2) return {r.min.x + 10, W - 20, (r.min.y + r.max.y) / 2 + 4, 0.36f * H};
  const float e = std::pow(d, 0.8f);
  const float front = r.max.y - 0.28f * H, back = r.min.y + 0.2f * H;
  const float inset = 0.14f * W * e;
  return {r.min.x + 10 + inset, (W - 20) - 2 * inset, front + (back - front) * e, 0.2f * H * (1 - 0.62f * e)};
}

float sample(const Display& d, uint32_t frame, size_t i) {
  const std::span<const float> f = d.frame(frame);
  // A frame shorter than expected reads as silence past its end.
  return i < f.size() ? f[i] : 0.0f;
}

float peak_of(const Display& d) {
  // The tiny floor keeps a silent table from dividing by zero. The peak is taken over the whole
  // table, not per frame, so quiet frames stay lower than loud ones.
  float peak = 0.000001f;
  const size_t n = std::min(d.points.size(), size_t(d.frames) * dsp::ondril::tables::kDisplayPoints);
  for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(d.points[i]));
  return peak;
}

constexpr int kSwellPoints = 128;

std::vector<Vec2> frame_points(const Display& d, uint32_t frame, const Row& g, float peak) {
  std::vector<Vec2> pts(kSwellPoints);
  for (int i = 0; i < kSwellPoints; ++i)
    pts[size_t(i)] = {g.x0 + g.width * float(i) / float(kSwellPoints - 1),
                      g.base - g.amp * sample(d, frame, size_t(2 * i)) / peak};
  return pts;
}

}  // namespace

void swells(Shapes& shapes, Rect r, const Display& display, uint32_t frame, Color colour, bool active) {
  const uint32_t F = display.frames;
  const float H = r.height();
  const float peak = peak_of(display);

  if (F >= 2) {
    // This is the base line of the deepest row in row_at; change both together, or the rearmost
    // frame leaves the horizon.
    const float sky = r.min.y + 0.2f * H;
    const Color clear{};
    const Color low = at_alpha(HIGHLIGHT, active ? 11 : 5);
    const Vec2 top[2] = {r.min, {r.max.x, r.min.y}};
    const Vec2 bottom[2] = {{r.min.x, sky}, {r.max.x, sky}};
    ui::Shape s;
    s.kind = ui::Shape::Kind::Mesh;
    s.color = clear;
    s.points = {top[0], top[1], bottom[1], bottom[0]};
    s.colors = {clear, clear, low, low};
    s.indices = {0, 1, 2, 0, 2, 3};
    shapes.push_back(std::move(s));
    ui::Shape line;
    line.kind = ui::Shape::Kind::Line;
    line.points = {{r.min.x + 8, sky}, {r.max.x - 8, sky}};
    line.color = at_alpha(HIGHLIGHT, 15);
    line.width = 1;
    shapes.push_back(std::move(line));
  }

  const Color c = active ? colour : palette::kOndrilSwellIdle;
  const Color fill_bottom = at_alpha(WELL, 249);
  // At most 22 rows are drawn however many frames there are. A table of 0 frames counts as one,
  // and from 2 frames on n is at least 2, so the division by n - 1 holds.
  const uint32_t n = std::min(std::max(F, 1u), 22u);
  // Runs from the back to the front, because each row's nearly opaque fill hides what lies behind
  // it.
  for (uint32_t j = n; j-- > 0;) {
    // Spreads the rows evenly, rounded to the nearest frame, and hits both ends: with 100 frames,
    // j = 1 gives frame 5 and j = 21 gives frame 99.
    const uint32_t f = F < 2 ? 0 : (j * (F - 1) + (n - 1) / 2) / (n - 1);
    const float d = F < 2 ? 0.0f : float(f) / float(F - 1);
    std::vector<Vec2> pts = frame_points(display, f, row_at(r, F, d), peak);
    const Color c1 = style::mix(c, palette::kOndrilDepth, 0.4f * d + 0.55f);
    const Color c2 = style::mix(c1, WELL, 0.3f * d + 0.55f);
    grad(shapes, pts, at_alpha(c2, 234), fill_bottom, r.max.y - 1);
    const float a = std::min(((1 - d) * 0.5f + 0.22f) * 255.0f, 255.0f);
    if (uint8_t(a) > 0)
      shapes.push_back(polyline_shape(std::move(pts), at_alpha(style::mix(c, palette::kOndrilDepth, std::min(1.1f * d, 0.9f)), uint8_t(a)), 1));
  }

  // The chosen frame is added after the rows and at its own depth, so it shows even when it is not
  // among those drawn. A number past the end takes the last frame.
  const uint32_t q = F == 0 ? 0 : std::min(frame, F - 1);
  const Row g = row_at(r, F, F < 2 ? 0.0f : float(q) / float(F - 1));
  std::vector<Vec2> pts = frame_points(display, q, g, peak);
  // The fill ends just below the deepest trough the curve can reach, which is one amp under the
  // base.
  grad(shapes, pts, at_alpha(c, active ? 66 : 25), Color{}, g.base + 1.05f * g.amp);
  glow(shapes, std::move(pts), active ? style::mix(c, HIGHLIGHT, 0.25f) : TEXT_FAINT, 1.8f);
}

// Draws the curve at a moving position between frames, at the matching depth. With 5 frames,
// position 0.6 gives t = 2.4, so the curve lies 40 percent of the way from frame 2 to frame 3.
void swell_live(ui::Painter& p, Rect r, const Display& display, float position) {
  const uint32_t F = display.frames;
  if (F < 2) return;
  const float peak = peak_of(display);
  // A position that is not a number fails both comparisons and takes the first frame.
  const float x = position > 1.0f ? 1.0f : position >= 0.0f ? position : 0.0f;
  const float t = x * float(F - 1);
  const uint32_t i0 = std::min(uint32_t(t), F - 1);
  const float u = t - float(i0);
  // At position 1 both indices are the last frame, so nothing is read past the table.
  const uint32_t i1 = std::min(i0 + 1, F - 1);
  const Row g = row_at(r, F, t / float(F - 1));
  std::vector<Vec2> pts(kSwellPoints);
  for (int k = 0; k < kSwellPoints; ++k) {
    const float a = sample(display, i0, size_t(2 * k)), b = sample(display, i1, size_t(2 * k));
    pts[size_t(k)] = {g.x0 + g.width * float(k) / float(kSwellPoints - 1), g.base - g.amp * (a + (b - a) * u) / peak};
  }
  p.polyline(pts, false, at_alpha(HIGHLIGHT, 20), 5);
  p.polyline(pts, false, HIGHLIGHT, 1.4f);
}

}  // namespace ondril::style
