// The wavetable synth panel's style, checked on what its primitives record: the palette rules,
// the knob's geometry at the size where it changes, the text and section anchors, the mark's
// texture slot and fallback, and which frames the swells show where.
#include "panels/ondril/style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "panels/ui/recorder.h"
#include "panels/ui/text_layout.h"
#include "panels/ui/texture.h"
#include "tests/panels/png_fixture.h"

namespace {

namespace st = ondril::style;
using ui::Color;
using ui::Rect;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;
constexpr float kPi = std::numbers::pi_v<float>;

// Keeps the recorded order, so an index into the result counts shapes of that one kind. The result
// is a copy and stays valid after the recorder is cleared or draws again.
std::vector<Shape> of(const std::vector<Shape>& shapes, K kind) {
  std::vector<Shape> out;
  for (const Shape& s : shapes)
    if (s.kind == kind) out.push_back(s);
  return out;
}

float dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Moves atan2's range of −π to π to 0 to 2π, the half-turns the style counts in. With y growing
// downward, a point above the centre reads 1.5π, not −0.5π. An angle past 2π would come back one
// turn smaller, so the checks here pick points below that, such as ang(0.75) = 1.875π.
float angle_of(Vec2 p, Vec2 c) {
  float a = std::atan2(p.y - c.y, p.x - c.x);
  return a < 0 ? a + 2 * kPi : a;
}

TEST(OndrilStyle, PaletteRulesGiveTheExactColours) {
  // The channels are scaled along with the alpha. The highlight's blue is 76 at alpha 76, which
  // means full blue, and at alpha 0 nothing of the colour is left.
  EXPECT_EQ(st::at_alpha(st::ACCENT, 45), (Color{10, 40, 35, 45}));
  EXPECT_EQ(st::at_alpha(st::ACCENT, 25), (Color{5, 22, 19, 25}));
  EXPECT_EQ(st::at_alpha(st::HIGHLIGHT, 76), (Color{64, 69, 76, 76}));
  EXPECT_EQ(st::at_alpha(st::HIGHLIGHT, 255), st::HIGHLIGHT);
  EXPECT_EQ(st::at_alpha(st::HIGHLIGHT, 0), (Color{0, 0, 0, 0}));
  EXPECT_EQ(st::mix(st::ACCENT, st::HIGHLIGHT, 0.3f), Color::rgb(103, 227, 214));
  // A weight of 2 runs past the highlight instead of stopping at it, and the limit applies to each
  // channel: green lands on 234 while red and blue stop at 255.
  EXPECT_EQ(st::mix(st::ACCENT, st::HIGHLIGHT, 2.0f), Color::rgb(255, 234, 255));  // clamped
  EXPECT_EQ(st::OSC_COLORS[0], st::ACCENT);
  EXPECT_EQ(st::OSC_COLORS[2], Color::hex(0x9AB4FF));
  // Runs one past both sides of each group, so a shifted boundary shows: 4 is still ENV and 5
  // already LFO, while 9, 14 and 19 are dim, as are −1 and 0.
  for (int s = -1; s <= 23; ++s) {
    const Color want = s >= 1 && s <= 4 ? st::ENV : s >= 5 && s <= 8 ? st::LFO : s >= 15 && s <= 18 ? st::MACRO : st::TEXT_DIM;
    EXPECT_EQ(st::src_col(s), want) << s;
  }
}

TEST(OndrilStyle, AnglesAndArcs) {
  EXPECT_FLOAT_EQ(st::ang(0), st::SWEEP_START);
  EXPECT_FLOAT_EQ(st::ang(1), st::SWEEP_END);
  EXPECT_FLOAT_EQ(st::ang(0.5f), 1.5f * kPi);  // straight up
  EXPECT_FLOAT_EQ(st::ang(-3), st::SWEEP_START);
  // NaN fails every ordered comparison and would slip through a plain clamp, so it is checked
  // apart from the value that is merely too low.
  EXPECT_FLOAT_EQ(st::ang(NAN), st::SWEEP_START);

  // An arc of no length still gets two segments, hence three points, and they all fall on the same
  // spot.
  const std::vector<Vec2> zero = st::arc(10, 20, 5, 1, 1);
  ASSERT_EQ(zero.size(), 3u);
  for (Vec2 p : zero) EXPECT_NEAR(dist(p, {10 + 5 * std::cos(1.0f), 20 + 5 * std::sin(1.0f)}), 0, 1e-5);
  const std::vector<Vec2> a = st::arc(0, 0, 10, 0.5f, 0.2f);  // backwards: ceil(0.3 / 0.07) = 5
  ASSERT_EQ(a.size(), 6u);
  EXPECT_NEAR(angle_of(a.front(), {0, 0}), 0.5f, 1e-5);
  EXPECT_NEAR(angle_of(a.back(), {0, 0}), 0.2f, 1e-5);
  // The sweep covers 1.5π, about 4.712 radians. At 0.07 a segment that is 67.3, rounded up to 68
  // segments, and so 69 points.
  EXPECT_EQ(st::arc(0, 0, 10, st::SWEEP_START, st::SWEEP_END).size(), 69u);
}

TEST(OndrilStyle, KnobGeometryChangesAtSize44) {
  struct Case {
    float size;
    float track_w, cap, pointer_w;
    bool glow;
  };
  // The two sizes sit on either side of the switch. At 44 the cap is 22 − 8.5 = 13.5, and at 43.9
  // it is 21.95 − 6.5 = 15.45, so the slightly smaller knob has the larger cap.
  const Case cases[] = {{44.0f, 3, 13.5f, 2, true}, {43.9f, 2, 15.45f, 1.5f, false}};
  const Vec2 c{100, 80};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    ui::Recorder rec;
    st::knob(rec, false, st::ACCENT, c.x, c.y, k.size, 0.75f, 0.0f);
    // The polylines are told apart by their place in the paint order. The glow shifts the value
    // arc from index 1 to 2, and the rim is read from the back to avoid that shift.
    const std::vector<Shape> lines = of(rec.shapes(), K::Polyline);
    // track, (glow), value arc, rim
    ASSERT_EQ(lines.size(), k.glow ? 4u : 3u);
    const Shape& track = lines[0];
    EXPECT_EQ(track.points.size(), 69u);
    EXPECT_EQ(track.width, k.track_w);
    EXPECT_EQ(track.color, st::TRACK);
    // The track's radius is half the size less 1.5: 20.5 at size 44 and 20.45 at 43.9.
    EXPECT_NEAR(dist(track.points[0], c), k.size / 2 - 1.5f, 1e-4);
    EXPECT_NEAR(angle_of(track.points[0], c), st::SWEEP_START, 1e-4);
    if (k.glow) {
      EXPECT_EQ(lines[1].width, 9.6f);
      EXPECT_EQ(lines[1].color.a, 17);
      EXPECT_EQ(lines[1].color, st::at_alpha(st::ACCENT, 17));
    }
    const Shape& value = lines[k.glow ? 2 : 1];
    EXPECT_EQ(value.width, k.track_w);
    EXPECT_EQ(value.color, st::ACCENT);
    EXPECT_NEAR(angle_of(value.points.front(), c), st::ang(0), 1e-4);
    EXPECT_NEAR(angle_of(value.points.back(), c), st::ang(0.75f), 1e-4);

    const std::vector<Shape> caps = of(rec.shapes(), K::CircleFilled);
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_NEAR(caps[0].radius, k.cap, 1e-4);
    EXPECT_EQ(caps[0].color, st::FILL);

    const Shape& rim = lines.back();
    // The rim spans 0.7π, about 2.199 radians, which at 0.07 a segment makes 32 segments and 33
    // points. It lies evenly around straight up, 0.35π to each side.
    EXPECT_EQ(rim.points.size(), 33u);
    EXPECT_NEAR(dist(rim.points[0], c), k.cap - 0.5f, 1e-4);
    EXPECT_NEAR(angle_of(rim.points.front(), c), 1.15f * kPi, 1e-4);
    EXPECT_NEAR(angle_of(rim.points.back(), c), 1.85f * kPi, 1e-4);
    EXPECT_EQ(rim.color, st::at_alpha(st::HIGHLIGHT, 40));

    const std::vector<Shape> ptr = of(rec.shapes(), K::Line);
    ASSERT_EQ(ptr.size(), 1u);
    // The pointer runs from a quarter of the cap's radius to 2 short of its edge, so it follows
    // the cap: 3.375 to 11.5 at size 44.
    EXPECT_NEAR(dist(ptr[0].points[0], c), 0.25f * k.cap, 1e-4);
    EXPECT_NEAR(dist(ptr[0].points[1], c), k.cap - 2, 1e-4);
    EXPECT_EQ(ptr[0].width, k.pointer_w);
    EXPECT_EQ(ptr[0].color, st::TEXT);
  }
  // At 44 the numbers are the ones the panel was drawn with.
  ui::Recorder rec;
  // Value and origin are equal here, so both the value arc and its glow drop out, though the size
  // would allow a glow. That leaves the track at index 0 and the rim at index 1.
  st::knob(rec, true, st::OSC2, 0, 0, 44, 0.5f, 0.5f);
  const std::vector<Shape> lines = of(rec.shapes(), K::Polyline);
  ASSERT_EQ(lines.size(), 2u) << "no value arc when value and origin meet";
  EXPECT_EQ(lines[0].color, st::LINE_HOT);
  EXPECT_NEAR(dist(lines[0].points[10], {0, 0}), 20.5f, 1e-4);
  EXPECT_NEAR(dist(lines[1].points[0], {0, 0}), 13.0f, 1e-4);
  EXPECT_EQ(lines[1].color, st::at_alpha(st::HIGHLIGHT, 76));
  EXPECT_EQ(of(rec.shapes(), K::CircleFilled)[0].color, st::FILL_HOT);
  // Copied rather than bound to a reference, because the vector it is taken from is gone at the
  // end of the statement.
  const Shape ptr = of(rec.shapes(), K::Line)[0];
  EXPECT_NEAR(ptr.points[0].y, -3.375f, 1e-4);  // straight up from the centre
  EXPECT_NEAR(ptr.points[1].y, -11.5f, 1e-4);
  EXPECT_EQ(ptr.color, st::HIGHLIGHT);
}

TEST(OndrilStyle, KnobValueArcLimits) {
  struct Case {
    float value, origin;
    bool arc;
    Color colour;
  };
  // The least arc that is drawn is measured in radians, so 0.014 and 0.016 are divided by the 1.5π
  // sweep to get knob values, about 0.0030 and 0.0034. The limit lies between them.
  const float within = 0.014f / (1.5f * kPi), beyond = 0.016f / (1.5f * kPi);
  const Case cases[] = {{0.5f, 0.5f + within, false, st::ACCENT},
                        {0.5f + beyond, 0.5f, true, st::ACCENT},
                        {0.2f, 0.7f, true, st::ACCENT},
                        {0.2f, 0.7f, false, Color{}}};  // a fully transparent colour draws no arc
  // Size 30 is below the glow's threshold, so track and rim make two polylines and a value arc
  // makes exactly one more.
  for (const Case& k : cases) {
    ui::Recorder rec;
    st::knob(rec, false, k.colour, 0, 0, 30, k.value, k.origin);
    EXPECT_EQ(of(rec.shapes(), K::Polyline).size(), k.arc ? 3u : 2u) << k.value << " " << k.origin;
  }
  // Hot: the value arc lightens toward the highlight.
  ui::Recorder rec;
  // The expected colour is the accent mixed 0.3 toward the highlight, the same value the palette
  // test pins down.
  st::knob(rec, true, st::ACCENT, 0, 0, 30, 1.0f, 0.0f);
  EXPECT_EQ(of(rec.shapes(), K::Polyline)[1].color, Color::rgb(103, 227, 214));
}

TEST(OndrilStyle, SimplePrimitives) {
  {  // level bars: the sign does not matter; half a point or less draws no bar
    ui::Recorder a, b, c;
    // The box is 50 high, so a level of 0.4 gives a bar of 20 with its top at 60 − 20 = 40, and
    // 0.5 / 50 gives one of just half a point.
    const Rect r{{10, 10}, {16, 60}};
    st::activity(a, r, st::ENV, -0.4f);
    st::activity(b, r, st::ENV, 0.4f);
    st::activity(c, r, st::ENV, 0.5f / 50.0f);
    ASSERT_EQ(a.shapes().size(), 2u);
    EXPECT_EQ(a.shapes()[0].color, st::WELL);
    EXPECT_EQ(a.shapes()[1].points, b.shapes()[1].points);
    EXPECT_EQ(a.shapes()[1].points[0], (Vec2{10, 40}));
    EXPECT_EQ(a.shapes()[1].radius, 1.0f);
    EXPECT_EQ(c.shapes().size(), 1u);
    ui::Recorder d;
    // A level beyond 1 fills the box and goes no further: the bar's top is the box's own top, 10.
    st::activity(d, r, st::ENV, -7);
    EXPECT_EQ(d.shapes()[1].points[0], (Vec2{10, 10}));
  }
  {  // a line on one pixel row
    ui::Recorder rec;
    st::hline(rec, st::LINE, 3, 40, 12.6f);
    // The height is rounded to 13 and then moved by half a point. A line of width 1 centred on
    // 13.5 covers the row from 13 to 14 exactly instead of blurring over two rows.
    EXPECT_EQ(rec.shapes()[0].points[0], (Vec2{3, 13.5f}));
    EXPECT_EQ(rec.shapes()[0].width, 1.0f);
  }
  {  // the ground's gradient
    ui::Recorder rec;
    st::ground(rec, {{0, 0}, {100, 50}});
    const Shape& m = rec.shapes().at(0);
    ASSERT_EQ(m.kind, K::Mesh);
    ASSERT_EQ(m.indices.size(), 6u);
    // The colours sit on the corners and blend between them, so checking the corners at the top
    // and bottom edges settles the whole gradient.
    for (size_t i = 0; i < m.points.size(); ++i) EXPECT_EQ(m.colors[i], m.points[i].y == 0 ? st::GROUND_TOP : st::GROUND_BOTTOM);
  }
  {  // chevrons
    ui::Recorder rec;
    st::flow(rec, st::ACCENT, 10, 10);
    st::flow_down(rec, st::ACCENT, 10, 10);
    st::flow(rec, Color{}, 10, 10);
    ASSERT_EQ(rec.shapes().size(), 2u);
    // Point 1 is the chevron's tip: 1.5 to the right for flow and 1.5 below for flow_down. The
    // call with the transparent colour in between records nothing.
    EXPECT_EQ(rec.shapes()[0].points[1], (Vec2{11.5f, 10}));
    EXPECT_EQ(rec.shapes()[1].points[1], (Vec2{10, 11.5f}));
    EXPECT_FALSE(rec.shapes()[0].closed);
    EXPECT_EQ(rec.shapes()[0].width, 1.3f);
  }
  {  // wells
    ui::Recorder rec;
    st::well(rec, {{0, 0}, {10, 10}});
    st::well_frame(rec, {{0, 0}, {10, 10}});
    EXPECT_EQ(rec.shapes()[0].color, st::WELL);
    EXPECT_EQ(rec.shapes()[1].kind, K::Rect);
    EXPECT_EQ(rec.shapes()[1].color, st::LINE);
    EXPECT_EQ(rec.shapes()[1].radius, 4.0f);
  }
}

TEST(OndrilStyle, StarsLinesAndFills) {
  ui::Recorder out, in;
  // Both forms have 11 points, for different reasons. The outline has ten corners, alternating
  // between radius 10 and 4.5, plus the first again to close it. The mesh has the centre at index
  // 0 plus the ten corners.
  st::star(out, false, st::MACRO, 50, 50, 10);
  st::star(in, true, st::MACRO, 50, 50, 10);
  const Shape& o = out.shapes().at(0);
  ASSERT_EQ(o.kind, K::Polyline);
  ASSERT_EQ(o.points.size(), 11u);
  EXPECT_FALSE(o.closed);
  EXPECT_EQ(o.points.front(), o.points.back());
  EXPECT_NEAR(o.points[0].x, 50, 1e-4);
  EXPECT_NEAR(o.points[0].y, 40, 1e-4);  // straight up
  EXPECT_NEAR(dist(o.points[1], {50, 50}), 4.5f, 1e-4);
  EXPECT_EQ(o.width, 1.0f);
  const Shape& f = in.shapes().at(0);
  ASSERT_EQ(f.kind, K::Mesh);
  EXPECT_EQ(f.points.size(), 11u);
  ASSERT_EQ(f.indices.size(), 30u);
  EXPECT_EQ(f.indices[27], 0u);  // the last triangle closes back to the first point
  EXPECT_EQ(f.indices[28], 10u);
  EXPECT_EQ(f.indices[29], 1u);

  st::Shapes shapes;
  // A single point makes neither a line nor an area, so both helpers must leave the list
  // untouched.
  st::glow(shapes, {{0, 0}}, st::ACCENT, 2);
  st::grad(shapes, std::vector<Vec2>{{0, 0}}, st::ACCENT, Color{}, 10);
  EXPECT_TRUE(shapes.empty());
  // A glow is two lines over the same points: a faint one four times as wide goes in first, then
  // the core on top of it.
  st::glow(shapes, {{0, 0}, {10, 5}, {20, 0}}, st::ACCENT, 2);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].width, 8.0f);
  EXPECT_EQ(shapes[0].color, st::at_alpha(st::ACCENT, 17));
  EXPECT_EQ(shapes[1].width, 2.0f);
  EXPECT_EQ(shapes[1].color, st::ACCENT);
  st::glow(shapes, {{0, 0}, {10, 5}}, Color{}, 2);
  st::glow(shapes, {{0, 0}, {10, 5}}, st::ACCENT, 0);
  EXPECT_EQ(shapes.size(), 2u) << "an invisible glow adds nothing";

  shapes.clear();
  const std::vector<Vec2> pts{{0, 5}, {10, 2}, {20, 6}};
  // Each point becomes two vertices, the curve's at the even index and the one below it at y = 30
  // at the odd index. Two triangles join each pair of neighbours, so three points give 6 vertices
  // and 12 indices.
  st::grad(shapes, pts, st::ACCENT, Color{}, 30);
  ASSERT_EQ(shapes.size(), 1u);
  const Shape& m = shapes[0];
  ASSERT_EQ(m.points.size(), 6u);
  EXPECT_EQ(m.points[3], (Vec2{10, 30}));
  EXPECT_EQ(m.colors[2], st::ACCENT);
  EXPECT_EQ(m.colors[3], Color{});
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
}

TEST(OndrilStyle, TextAndSections) {
  ui::Recorder rec;
  // Empty text draws nothing but still returns a rectangle of no width and full text height at the
  // anchor, so a caller can go on placing things by it.
  const Rect empty = st::spaced(rec, ui::Anchor::right_center(), "", st::TEXT, {100, 50}, 8.8f, 1.6f);
  EXPECT_TRUE(rec.shapes().empty());
  EXPECT_EQ(empty.width(), 0.0f);
  EXPECT_EQ(empty.min.x, 100.0f);
  EXPECT_NEAR(empty.min.y, 50 - 4.4f, 1e-5);
  EXPECT_NEAR(empty.max.y, 50 + 4.4f, 1e-5);

  const Rect lab = st::label(rec, ui::Anchor::center(), "LFO", st::TEXT_DIM, {100, 50});
  ASSERT_EQ(rec.shapes().size(), 1u);
  const Shape& t = rec.shapes()[0];
  EXPECT_EQ(t.text, "LFO");
  EXPECT_EQ(t.size, 8.8f);
  EXPECT_EQ(t.spacing, 1.6f);
  EXPECT_EQ(t.family, ui::Family::Ui);
  EXPECT_EQ(t.points[0], lab.min);
  EXPECT_NEAR(lab.centre().x, 100, 1e-4);

  rec.clear();
  const Rect r{{20, 30}, {320, 230}};
  const Rect body = st::section(rec, r, "", "SUB", st::OSC2);
  // The body is the section's box less 10 at each side, 28 at the top for the heading and 8 at the
  // bottom.
  EXPECT_EQ(body, (Rect{{30, 58}, {310, 222}}));
  const std::vector<Shape> texts = of(rec.shapes(), K::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "SUB");
  // With no title the second caption moves up to the title's own place, 12 in from the left edge.
  // With a title it starts 8 past the title's end, as checked below.
  EXPECT_EQ(texts[0].points[0].x, 32.0f);
  EXPECT_EQ(texts[0].color, st::TEXT_FAINT);
  EXPECT_EQ(texts[0].spacing, 1.6f);
  EXPECT_EQ(rec.shapes()[0].color, st::PANEL);
  EXPECT_EQ(rec.shapes()[1].color, st::LINE);
  EXPECT_EQ(rec.shapes()[2].color, st::at_alpha(st::OSC2, 25));
  EXPECT_EQ(rec.shapes()[2].points[0], (Vec2{26, 30.5f}));

  rec.clear();
  st::section(rec, r, "FILTER", "SUB", st::ACCENT);
  const std::vector<Shape> both = of(rec.shapes(), K::Text);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].color, st::at_alpha(st::ACCENT, 216));
  EXPECT_EQ(both[0].spacing, 1.0f);
  EXPECT_EQ(both[0].points[0].x, 32.0f);
  EXPECT_NEAR(both[0].points[0].y + 4.4f, 44.0f, 1e-4);  // centred on r.min.y + 14
  // The title's width is measured in its own text style, so the check follows the metrics rather
  // than a fixed number.
  const float title_end = 32 + ui::line_width(nullptr, st::SECTION_TEXT, "FILTER");
  EXPECT_NEAR(both[1].points[0].x, title_end + 8, 1e-4);
}

// --- the mark ---

struct Context {
  ui::Recorder rec;
  ui::Memory memory;
  ui::Input input;
  bool repaint = false;
  // Members are initialised in the order they are declared and this one is built from the four
  // above it, so it has to stay last.
  ui::Ui u{rec, memory, input, repaint};
};

TEST(OndrilStyle, MarkFallsBackOnceToTheVectorMark) {
  ui::HeadlessTextures maker;
  Context c;
  c.u.set_textures(&maker);
  // A PNG signature and header, then nothing but junk.
  std::vector<uint8_t> corrupt = png_fixture::solid(4, 4, 1, 2, 3, 255);
  // The first 33 bytes are kept: 8 of signature and 25 of the header chunk, counting its length,
  // type and checksum.
  std::fill(corrupt.begin() + 33, corrupt.end(), uint8_t(0x5A));
  // The count runs on from test to test, so the checks look at the difference from this starting
  // value.
  const uint64_t before = st::mark_decodes();
  for (int i = 0; i < 3; ++i) st::mark(c.u, c.rec, {{0, 0}, {40, 40}}, 0.5f, corrupt);
  EXPECT_EQ(st::mark_decodes() - before, 1u);
  EXPECT_EQ(maker.made(), 0);
  EXPECT_TRUE(of(c.rec.shapes(), K::Image).empty());
  // Each call drew the vector mark: disc, ring, crescent, three waves.
  EXPECT_EQ(of(c.rec.shapes(), K::Polyline).size(), 9u);
  // The recorder is not cleared between the calls, so nine is three shapes for each of three
  // calls.
  EXPECT_EQ(of(c.rec.shapes(), K::CircleFilled).size(), 9u);
  // The failure is remembered as a slot that exists but holds no texture. That is what keeps the
  // next frames from decoding the same picture again.
  const st::MarkSlot* slot = c.memory.get<st::MarkSlot>(st::mark_slot_id());
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->texture);

  // A picture the texture maker refuses (too large for it) is a failure too.
  ui::HeadlessTextures small(2);
  Context d;
  d.u.set_textures(&small);
  const std::vector<uint8_t> good = png_fixture::solid(4, 4, 1, 2, 3, 255);
  // The picture is 4 by 4 and the maker takes at most 2, so decoding works and making the texture
  // fails. This raises the count by one, and the second call must not raise it further.
  st::mark(d.u, d.rec, {{0, 0}, {40, 40}}, 0, good);
  st::mark(d.u, d.rec, {{0, 0}, {40, 40}}, 0, good);
  EXPECT_EQ(st::mark_decodes() - before, 2u);
  EXPECT_TRUE(of(d.rec.shapes(), K::Image).empty());

  // Without a texture maker nothing is tried or remembered.
  Context e;
  st::mark(e.u, e.rec, {{0, 0}, {40, 40}}, 0, good);
  EXPECT_EQ(st::mark_decodes() - before, 2u);
  // No slot may stay behind here, since one without a texture would stand for a failed attempt
  // that was never made.
  EXPECT_EQ(e.memory.get<st::MarkSlot>(st::mark_slot_id()), nullptr);
  EXPECT_EQ(of(e.rec.shapes(), K::Polyline).size(), 3u);
}

TEST(OndrilStyle, MarkPaintsItsTexture) {
  ui::HeadlessTextures maker;
  Context c;
  c.u.set_textures(&maker);
  const std::vector<uint8_t> png = png_fixture::solid(8, 8, 200, 100, 50, 128);
  const uint64_t before = st::mark_decodes();
  st::mark(c.u, c.rec, {{10, 20}, {74, 84}}, 0, png);
  // The second call must find the texture in the memory's slot: two images are drawn from one
  // decode and one made texture.
  st::mark(c.u, c.rec, {{10, 20}, {74, 84}}, 1, png);
  EXPECT_EQ(st::mark_decodes() - before, 1u);
  EXPECT_EQ(maker.made(), 1);
  ASSERT_EQ(c.rec.shapes().size(), 2u);
  const Shape& im = c.rec.shapes()[0];
  ASSERT_EQ(im.kind, K::Image);
  EXPECT_EQ(im.text, "ondril-mark");
  EXPECT_EQ(im.uv, (Rect{{0, 0}, {1, 1}}));
  EXPECT_EQ(im.color, Color::rgb(255, 255, 255));
  EXPECT_EQ(im.points[0], (Vec2{10, 20}));
  EXPECT_EQ(im.points[1], (Vec2{74, 84}));
  EXPECT_EQ(im.angle, 0.0f);

  // Another texture maker (another GPU context) gets its own texture.
  ui::HeadlessTextures other;
  // The memory still holds the first maker's texture. The slot has to notice that the maker has
  // changed, or the image would be drawn with a texture of another context.
  c.u.set_textures(&other);
  st::mark(c.u, c.rec, {{10, 20}, {74, 84}}, 0, png);
  EXPECT_EQ(other.made(), 1);
}

TEST(OndrilStyle, TheBuiltMarkPictureIsA512SquareWithAlpha) {
  const std::span<const uint8_t> png = st::mark_png();
  if (png.empty()) GTEST_SKIP() << "built without an offscreen renderer: the panel draws the vector mark";
  ui::HeadlessTextures maker;
  Context c;
  c.u.set_textures(&maker);
  const ui::Texture* t = st::mark_texture(c.u);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 512);
  EXPECT_EQ(t->height, 512);
}

// --- the swells ---

namespace tb = dsp::ondril::tables;

// F frames, frame f a sine of amplitude (f + 1) / F.
tb::Display table(uint32_t frames, float scale = 1.0f) {
  // The frames lie one after another in a single array. The last has the full amplitude, so three
  // frames give 1/3, 2/3 and 1, and a scale of 0 gives a silent table of the same shape.
  tb::Display d;
  d.frames = frames;
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t i = 0; i < tb::kDisplayPoints; ++i)
      d.points.push_back(scale * float(f + 1) / float(frames) * std::sin(2 * kPi * float(i) / 256.0f));
  return d;
}

const Rect kR{{40, 30}, {440, 230}};

// The frame a row of F frames was drawn for, read back from where its points start:
// x = r.min.x + 10 + 0.14 W (f / (F − 1))^0.8.
int frame_at(float x0, uint32_t F) {
  // Undoes the offset and the power in turn. For frame 1 of 5, (1/4)^0.8 = 0.33 puts the start
  // 18.5 past the inset, and 0.33^1.25 × 4 leads back to 1. A tiny negative from rounding is cut
  // to 0, because pow of a negative base to a fraction is NaN.
  const float e = (x0 - kR.min.x - 10) / (0.14f * kR.width());
  return int(std::lround(std::pow(std::max(e, 0.0f), 1 / 0.8f) * float(F - 1)));
}

// A row's fill is known by the colour of its lower vertices, which sets it apart from the current
// frame's fill, whose lower vertices are transparent.
bool is_row_fill(const Shape& s) { return s.kind == K::Mesh && s.colors.size() > 1 && s.colors[1] == (Color{4, 12, 16, 249}); }

// Lists the frames in the order they are painted, which is from the back to the front.
std::vector<int> rows_of(const st::Shapes& shapes, uint32_t F) {
  std::vector<int> out;
  for (const Shape& s : shapes)
    if (is_row_fill(s)) out.push_back(frame_at(s.points[0].x, F));
  return out;
}

TEST(OndrilStyle, SwellsShowEvenlySpreadFramesBackToFront) {
  struct Case {
    uint32_t frames;
    std::vector<int> rows;  // front to back
  };
  std::vector<int> every3;
  // At most 22 rows are shown. With 64 frames they are 63 / 21 = 3 apart. With 100 the step is 99
  // / 21 = 4.71 and each is rounded: 4.71 gives 5, 9.43 gives 9. Tables of 5 and 2 frames show
  // each frame once.
  for (int f = 0; f <= 63; f += 3) every3.push_back(f);
  const Case cases[] = {
      {100, {0, 5, 9, 14, 19, 24, 28, 33, 38, 42, 47, 52, 57, 61, 66, 71, 75, 80, 85, 90, 94, 99}},
      {64, every3},
      {5, {0, 1, 2, 3, 4}},
      {2, {0, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frames);
    st::Shapes shapes;
    st::swells(shapes, kR, table(k.frames), 7, st::ACCENT, true);
    std::vector<int> rows = rows_of(shapes, k.frames);
    std::reverse(rows.begin(), rows.end());
    EXPECT_EQ(rows, k.rows);
    // The sky first: a fading mesh and its horizon line.
    ASSERT_GE(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].kind, K::Mesh);
    EXPECT_EQ(shapes[0].colors[0], Color{});
    EXPECT_EQ(shapes[0].colors[2], st::at_alpha(st::HIGHLIGHT, 11));
    EXPECT_EQ(shapes[1].kind, K::Line);
    EXPECT_EQ(shapes[1].color, (Color{13, 14, 15, 15}));
    // The horizon lies a fifth of the height below the top, 30 + 40 = 70, which is also where the
    // base line of the last frame ends up.
    EXPECT_EQ(shapes[1].points[0], (Vec2{48, 70}));
    // The current frame last, on top: its fill fading out, then its glow.
    ASSERT_GE(shapes.size(), 5u);
    // Counted from the back, because the number of shapes before it depends on the number of rows.
    // The last three are the fill, the wide glow line and its core.
    const Shape& fill = shapes[shapes.size() - 3];
    EXPECT_EQ(fill.kind, K::Mesh);
    EXPECT_EQ(fill.colors[0], st::at_alpha(st::ACCENT, 66));
    EXPECT_EQ(fill.colors[1], Color{});
    EXPECT_EQ(frame_at(fill.points[0].x, k.frames), std::min(7, int(k.frames) - 1));
    EXPECT_EQ(shapes.back().width, 1.8f);
    EXPECT_EQ(shapes.back().color, st::mix(st::ACCENT, st::HIGHLIGHT, 0.25f));
    EXPECT_EQ(shapes.back().points.size(), 128u);
  }
}

TEST(OndrilStyle, SwellsOfOneFrameAndOfSilence) {
  st::Shapes one;
  st::swells(one, kR, table(1), 0, st::OSC2, false);
  ASSERT_EQ(one.size(), 5u);  // row fill and outline, current fill and glow (two lines); no sky
  // A single frame has no depth to spread over, so it uses the full width and a base of its own:
  // 130 + 4 = 134 with an amplitude of 72, which puts the crest at 62.
  const float base = (kR.min.y + kR.max.y) / 2 + 4, amp = 0.36f * kR.height();
  for (const Shape* s : {&one[0], &one[2]}) {
    ASSERT_EQ(s->kind, K::Mesh);
    EXPECT_EQ(s->points[0].x, kR.min.x + 10);
    // The fill has two vertices for each of its 128 points, so 254 is the upper vertex of the last
    // point, 127, and 64 below is that of point 32.
    EXPECT_EQ(s->points[254].x, kR.max.x - 10);
    // Point 32 reads sample 64, a quarter of the cycle: the sine's crest.
    EXPECT_NEAR(s->points[64].y, base - amp, 1e-3);
  }
  EXPECT_EQ(one[2].colors[0], st::at_alpha(Color::hex(0x3C6173), 25));  // inactive
  EXPECT_EQ(one[4].color, st::TEXT_FAINT);
  EXPECT_EQ(one[1].color.a, 183);  // the front row's outline: (0.5 + 0.22) × 255

  st::Shapes silent;
  // With all samples at zero there is no peak to scale by. The outlines must come out finite and
  // flat, each at the height of its own row.
  st::swells(silent, kR, table(12, 0.0f), 3, st::ACCENT, true);
  for (const Shape& s : silent) {
    if (s.kind != K::Polyline) continue;
    for (Vec2 p : s.points) {
      ASSERT_TRUE(std::isfinite(p.y));
      EXPECT_EQ(p.y, s.points[0].y);
    }
  }

  // A frame index past the last shows the last frame.
  st::Shapes past;
  st::swells(past, kR, table(12), 400, st::ACCENT, true);
  EXPECT_EQ(frame_at(past[past.size() - 3].points[0].x, 12), 11);
}

TEST(OndrilStyle, LiveSwellFollowsThePosition) {
  const tb::Display d3 = table(3);
  st::Shapes rows;
  st::swells(rows, kR, d3, 0, st::ACCENT, true);
  // Takes the expected line from what swells drew for that frame: a row's outline is the shape
  // right after its fill. If no row matches, the result is empty and the size check below catches
  // it.
  auto outline_of = [&](int frame) {
    for (size_t i = 0; i + 1 < rows.size(); ++i)
      if (is_row_fill(rows[i]) && frame_at(rows[i].points[0].x, 3) == frame) return rows[i + 1].points;
    return std::vector<Vec2>{};
  };
  struct Case {
    float position;
    int frame;
  };
  // The position spans the whole table, so with three frames 0.5 is frame 1 and 1.0 is frame 2.
  // Beyond 1 it stays on the last frame.
  for (const Case k : {Case{0.5f, 1}, Case{1.0f, 2}, Case{7.0f, 2}, Case{0.0f, 0}}) {
    SCOPED_TRACE(k.position);
    ui::Recorder rec;
    st::swell_live(rec, kR, d3, k.position);
    ASSERT_EQ(rec.shapes().size(), 2u);
    EXPECT_EQ(rec.shapes()[0].width, 5.0f);
    EXPECT_EQ(rec.shapes()[0].color, (Color{17, 18, 20, 20}));
    EXPECT_EQ(rec.shapes()[1].width, 1.4f);
    EXPECT_EQ(rec.shapes()[1].color, st::HIGHLIGHT);
    const std::vector<Vec2> want = outline_of(k.frame);
    ASSERT_EQ(want.size(), 128u);
    for (size_t i = 0; i < 128; ++i) {
      EXPECT_NEAR(rec.shapes()[1].points[i].x, want[i].x, 1e-3);
      EXPECT_NEAR(rec.shapes()[1].points[i].y, want[i].y, 1e-3);
    }
  }
  // Between frames the line blends the two nearest: at 0.125, a quarter of the way from frame 0
  // (amplitude 1/3) to frame 1 (2/3), at depth 0.125.
  ui::Recorder rec;
  st::swell_live(rec, kR, d3, 0.125f);
  const Vec2 crest = rec.shapes()[1].points[32];
  // With e about 0.189 the base is 174 − 104e = 154.3 and the amplitude 40 × (1 − 0.62e) = 35.3.
  // The blended sample is 0.4167, so the crest comes out near y = 139.6.
  const float e = std::pow(0.125f, 0.8f), H = kR.height();
  const float base = (kR.max.y - 0.28f * H) + ((kR.min.y + 0.2f * H) - (kR.max.y - 0.28f * H)) * e;
  const float amp = 0.2f * H * (1 - 0.62f * e);
  EXPECT_NEAR(crest.y, base - amp * (0.75f * (1.0f / 3) + 0.25f * (2.0f / 3)), 1e-3);

  ui::Recorder none;
  // With one frame there is nothing to move between, so the live line is left out whatever the
  // position.
  st::swell_live(none, kR, table(1), 0.5f);
  EXPECT_TRUE(none.shapes().empty());
}

}  // namespace
