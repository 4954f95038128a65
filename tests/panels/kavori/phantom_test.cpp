// The amp-capture panel's widget set through the recording painter: opacity scaling, rules
// snapped to pixel centres, labels and headings, the progress line, the glow and the echoes,
// the knob face, and the mark's artwork uploaded once per context or replaced by the vector
// mark for good when it does not decode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "panels/community/png.h"
#include "panels/kavori/phantom.h"
#include "panels/theme/palette.h"
#include "panels/ui/recorder.h"
#include "tests/panels/null_painter.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace ph = kavori::phantom;
using ui::Color;
using ui::Shape;
using ui::Vec2;

// Calls the phantom drawing helpers directly and reads back the shapes they leave in a
// ui::Recorder. Shapes are kept in drawing order and the tests index them by it, so changing the
// order of strokes in a helper changes which shape a check looks at. Helpers that measure text
// need the fonts of a testing_host::Rig. The mark's artwork is tested through MarkContext instead,
// because what matters there is remembered by the UI context from frame to frame.
constexpr Color kAccent{156, 230, 238, 255};
constexpr float kPi = std::numbers::pi_v<float>;

TEST(Phantom, OpacityScalesEveryChannelAndTheAlpha) {
  struct Case {
    float opacity;
    Color want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{0.5f, {78, 115, 119, 127}}, Case{0.0f, {0, 0, 0, 0}}, Case{-1.0f, {0, 0, 0, 0}},
                        Case{nan, {0, 0, 0, 0}}, Case{1.0f, kAccent}, Case{2.0f, kAccent}}) {
    SCOPED_TRACE(c.opacity);
    EXPECT_EQ(ph::a(kAccent, c.opacity), c.want);
  }
}

TEST(Phantom, RulesSitOnPixelCentres) {
  struct Case {
    float at, want;
  };
  // The position is rounded and a half is added, so a line one point wide covers a single row of
  // pixels. Halves round away from zero: 10.5 goes to 11 and then 11.5, while -2.5 goes to -3 and
  // comes back to -2.5.
  for (const Case& c : {Case{10.4f, 10.5f}, Case{10.6f, 11.5f}, Case{10.5f, 11.5f}, Case{-2.5f, -2.5f}}) {
    SCOPED_TRACE(c.at);
    ui::Recorder rec;
    ph::hline(rec, 3, 40, c.at);
    ph::vline(rec, c.at, 0, 9);
    ASSERT_EQ(rec.shapes().size(), 2u);
    EXPECT_EQ(rec.shapes()[0].points, (std::vector<Vec2>{{3, c.want}, {40, c.want}}));
    EXPECT_EQ(rec.shapes()[1].points, (std::vector<Vec2>{{c.want, 0}, {c.want, 9}}));
    for (const Shape& s : rec.shapes()) {
      EXPECT_EQ(s.width, 1.0f);
      EXPECT_EQ(s.color, palette::kPhantomRule);
    }
  }
}

TEST(Phantom, GhostEchoesFadeWithTheSquareOfTheirDistance) {
  const std::vector<Vec2> pts{{0, 50}, {10, 60}, {20, 55}};
  struct Case {
    int n;
    std::vector<uint8_t> alphas;  // farthest first
  };
  // The nearest echo has alpha 33, and the others follow 33 / k² cut to a whole number: 8, 3, 2
  // and 1 for k from 2 to 5. Asking for nine still draws five; a sixth would come to 33 / 36,
  // which is less than 1.
  for (const Case& c : {Case{4, {2, 3, 8, 33}}, Case{5, {1, 2, 3, 8, 33}}, Case{9, {1, 2, 3, 8, 33}}, Case{0, {}}}) {
    SCOPED_TRACE(c.n);
    ui::Recorder rec;
    ph::ghost_echo(rec, pts, kAccent, c.n, 9.0f);
    ASSERT_EQ(rec.shapes().size(), c.alphas.size());
    for (size_t i = 0; i < c.alphas.size(); ++i) {
      const Shape& s = rec.shapes()[i];
      // The farthest echo is drawn first, so the index runs against the distance. With four
      // echoes, shape 0 has k = 4 and its middle point lies at 60 - 36 = 24.
      const int k = int(c.alphas.size() - i);
      EXPECT_EQ(s.color.a, c.alphas[i]);
      EXPECT_EQ(s.width, 1.0f);
      EXPECT_FALSE(s.closed);
      EXPECT_FLOAT_EQ(s.points[1].y, 60.0f - 9.0f * float(k));
    }
  }
}

TEST(Phantom, GlowLineStrokesThreePassesAndNothingForOnePoint) {
  ui::Recorder rec;
  const std::vector<Vec2> one{{1, 1}};
  ph::glow_line(rec, one, kAccent, 1.4f);
  EXPECT_TRUE(rec.shapes().empty());
  const std::vector<Vec2> two{{1, 1}, {5, 5}};
  // The passes go from widest to narrowest, so the full colour ends up on top. A width of 2 gives
  // a halo of 10 (5 times) and an inner one of 4.8 (2.4 times), both faint.
  ph::glow_line(rec, two, kAccent, 2.0f);
  ASSERT_EQ(rec.shapes().size(), 3u);
  EXPECT_FLOAT_EQ(rec.shapes()[0].width, 10.0f);
  EXPECT_EQ(rec.shapes()[0].color, ph::with_alpha(kAccent, 11));
  EXPECT_FLOAT_EQ(rec.shapes()[1].width, 4.8f);
  EXPECT_EQ(rec.shapes()[1].color.a, 25);
  EXPECT_EQ(rec.shapes()[2].color, kAccent);
  rec.clear();
  ph::glow_line(rec, two, kAccent, 0.0f);
  EXPECT_TRUE(rec.shapes().empty());
}

TEST(Phantom, SectionHeadingAndContentRectangle) {
  testing_host::Rig rig;
  ui::Recorder rec(&rig.h.fonts());
  const ui::Rect card{{10, 20}, {200, 300}};
  // The content starts 22 below the card's top, 20 + 22 = 42, with or without a heading, so cards
  // side by side stay aligned when one has no title.
  EXPECT_EQ(ph::section(rec, card, ""), (ui::Rect{{10, 42}, {200, 300}}));
  EXPECT_TRUE(rec.shapes().empty());
  EXPECT_EQ(ph::section(rec, card, "TONE"), (ui::Rect{{10, 42}, {200, 300}}));
  ASSERT_FALSE(rec.shapes().empty());
  for (const Shape& s : rec.shapes()) {
    EXPECT_EQ(s.kind, Shape::Kind::Text);
    EXPECT_EQ(s.color, palette::kPhantomDim);
    EXPECT_FLOAT_EQ(s.size, ph::kLabelSize);
    EXPECT_FLOAT_EQ(s.spacing, ph::kLabelSpacing);
    EXPECT_EQ(s.points[0].x, 10.0f);
  }
}

TEST(Phantom, LabelAnchorsItsRectangle) {
  testing_host::Rig rig;
  ui::Recorder rec(&rig.h.fonts());
  const ui::Rect box{{100, 40}, {260, 80}};
  const ui::Rect r = ph::label(rec, ui::Anchor::center(), "MATCH", kAccent, box.centre());
  EXPECT_GT(r.width(), 10.0f);
  EXPECT_NEAR(r.centre().x, box.centre().x, 1e-4);
  EXPECT_NEAR(r.centre().y, box.centre().y, 1e-4);
  // With both anchors at the end, the given point is the bottom right corner. The returned
  // rectangle is the one the text takes up, and its width does not depend on the anchor.
  const ui::Rect right = ph::label(rec, ui::Anchor{ui::Align::End, ui::Align::End}, "MATCH", kAccent, {300, 90});
  EXPECT_FLOAT_EQ(right.max.x, 300);
  EXPECT_FLOAT_EQ(right.max.y, 90);
  EXPECT_FLOAT_EQ(right.width(), r.width());
}

TEST(Phantom, LabelsAndHeadingsDrawnAgainTakeNothingFromTheHeap) {
  testing_host::Rig rig;
  // A painter that keeps nothing is used here, since a recorder would store the shapes and its own
  // allocations would be counted.
  testing_host::NullPainter p(&rig.h.fonts());
  for (int f = 0; f < 3; ++f) {
    testing_support::AllocCounter count;
    ph::label(p, ui::Anchor::right_center(), "LISTEN", kAccent, {300, 40});
    ph::label(p, ui::Anchor::center(), "A much longer caption under a knob", kAccent, {100, 80});
    ph::section(p, {{10, 20}, {200, 300}}, "TONE SHAPING");
    // The first frame may allocate; from the second on, the same texts must be drawn without
    // touching the heap.
    if (f >= 1) EXPECT_EQ(count.allocations(), 0u) << "frame " << f;
  }
}

TEST(Phantom, ProgressDrawsTheFillOnlyWhenItReachesHalfAPointIn) {
  struct Case {
    ui::Rect rect;
    float fraction;
    size_t shapes;
    float head_x;
  };
  const ui::Rect wide{{10, 20}, {110, 31}};
  // The fill's length is the width times the fraction held to 1. A bar 0.8 wide at one half gives
  // 0.4, under half a point, so only the track is drawn. At 0.25 the head stands at 10 + 25 = 35,
  // and 1.7 ends at 110.
  for (const Case& c : {Case{wide, 0.0f, 1, 0}, Case{{{10, 20}, {10.8f, 31}}, 0.5f, 1, 0}, Case{wide, 1.7f, 4, 110},
                        Case{wide, 0.25f, 4, 35}}) {
    SCOPED_TRACE(c.fraction);
    ui::Recorder rec;
    ph::progress(rec, c.rect, kAccent, c.fraction);
    ASSERT_EQ(rec.shapes().size(), c.shapes);
    const Shape& track = rec.shapes()[0];
    // The middle of 20 to 31 is 25.5, which rounds to 26 and becomes 26.5, as with the rules.
    EXPECT_EQ(track.points, (std::vector<Vec2>{{c.rect.min.x, 26.5f}, {c.rect.max.x, 26.5f}}));
    EXPECT_EQ(track.color, palette::kPhantomTrack);
    if (c.shapes == 1) continue;
    EXPECT_EQ(rec.shapes()[1].points[1], (Vec2{c.head_x, 26.5f}));
    EXPECT_FLOAT_EQ(rec.shapes()[1].width, 1.5f);
    EXPECT_FLOAT_EQ(rec.shapes()[2].radius, 4.5f);
    EXPECT_EQ(rec.shapes()[2].color.a, 30);
    EXPECT_EQ(rec.shapes()[3].points[0], (Vec2{c.head_x, 26.5f}));
    EXPECT_FLOAT_EQ(rec.shapes()[3].radius, 1.8f);
  }
}

TEST(Phantom, KnobTrackArcHeadAndPointer) {
  const Vec2 c{100, 100};
  const float size = 44, R = size / 2 - 2;
  // A point on the knob's circle. As y grows downwards, angles run clockwise: the track goes from
  // 0.75 pi at the lower left over the top at 1.5 pi to 2.25 pi at the lower right.
  auto on = [&](float th, float r) { return Vec2{c.x + r * std::cos(th), c.y + r * std::sin(th)}; };
  auto near = [](Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; };

  {  // A bipolar knob at its zero: track, head and pointer at the top, no arc.
    ui::Recorder rec;
    // The last two arguments are the value and the zero that the arc starts from, both as
    // fractions of the sweep. When they are equal there is no arc, and neither its glow nor its
    // stroke is recorded.
    ph::knob_draw(rec, false, false, c, size, 0.5f, 0.5f);
    ASSERT_EQ(rec.shapes().size(), 3u);
    const Shape& track = rec.shapes()[0];
    ASSERT_EQ(track.points.size(), 60u);
    EXPECT_EQ(track.color, palette::kPhantomTrackIdle);
    EXPECT_TRUE(near(track.points.front(), on(0.75f * kPi, R)));
    EXPECT_TRUE(near(track.points.back(), on(2.25f * kPi, R)));
    EXPECT_TRUE(near(rec.shapes()[1].points[0], Vec2{c.x, c.y - R}));
    EXPECT_FLOAT_EQ(rec.shapes()[1].radius, 2.4f);
    EXPECT_TRUE(near(rec.shapes()[2].points[1], Vec2{c.x, c.y - 0.62f * R}));
    EXPECT_EQ(rec.shapes()[2].color, palette::kPhantomDim);
  }
  {  // A full unipolar sweep while hot: the arc in 59 segments, twice.
    ui::Recorder rec;
    ph::knob_draw(rec, true, false, c, size, 1.0f, 0.0f);
    ASSERT_EQ(rec.shapes().size(), 5u);
    EXPECT_EQ(rec.shapes()[0].color, palette::kPhantomTrack);
    const Shape& glow = rec.shapes()[1];
    const Shape& arc = rec.shapes()[2];
    EXPECT_EQ(glow.points.size(), 60u);
    EXPECT_EQ(arc.points.size(), 60u);
    EXPECT_FLOAT_EQ(glow.width, 4.0f);
    EXPECT_EQ(glow.color, ph::with_alpha(kAccent, 17));
    EXPECT_FLOAT_EQ(arc.width, 1.5f);
    EXPECT_EQ(arc.color, kAccent);
    EXPECT_FLOAT_EQ(rec.shapes()[3].radius, 3.2f);
    EXPECT_EQ(rec.shapes()[3].color, palette::kWhite);
    EXPECT_EQ(rec.shapes()[4].color, palette::kPhantomBright);
  }
  {  // A short arc still has two segments; a dimmed one is in the heading colour.
    ui::Recorder rec;
    // One hundredth of the sweep is less than one of its 59 segments, yet the arc keeps at least
    // two, hence three points.
    ph::knob_draw(rec, false, true, c, size, 0.01f, 0.0f);
    ASSERT_EQ(rec.shapes().size(), 5u);
    EXPECT_EQ(rec.shapes()[2].points.size(), 3u);
    EXPECT_EQ(rec.shapes()[2].color, palette::kPhantomDim);
  }
}

TEST(Phantom, VectorMarkRingAndSwellingSine) {
  ui::Recorder rec;
  ph::vector_mark(rec, {{0, 0}, {41, 41}});
  ASSERT_EQ(rec.shapes().size(), 3u);
  EXPECT_EQ(rec.shapes()[0].kind, Shape::Kind::Circle);
  EXPECT_FLOAT_EQ(rec.shapes()[0].radius, 20.0f);
  EXPECT_EQ(rec.shapes()[0].color, palette::kPhantomMarkRing);
  const Shape& echo = rec.shapes()[1];
  const Shape& curve = rec.shapes()[2];
  ASSERT_EQ(curve.points.size(), 29u);
  EXPECT_FLOAT_EQ(curve.width, 1.3f);
  // The ring's radius is 41 / 2 - 0.5 = 20. The curve begins 0.62 of that left of the centre and
  // runs 1.5 below it, and its echo is the same curve raised by 3.
  EXPECT_FLOAT_EQ(curve.points[0].x, 20.5f - 0.62f * 20);
  EXPECT_FLOAT_EQ(curve.points[0].y, 22.0f);  // no swell at the start
  EXPECT_FLOAT_EQ(echo.points[10].y, curve.points[10].y - 3.0f);
  EXPECT_EQ(echo.color, palette::kPhantomMarkEcho);
}

TEST(Phantom, TheArtworkIsA256SquareRgbaPicture) {
  const util::Result<ui::Image> img = community::decode_png(ph::mark_artwork());
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(img->width, 256);
  EXPECT_EQ(img->height, 256);
  EXPECT_EQ(img->rgba.size(), 256u * 256u * 4u);
}

// One UI context with its texture store, so that a test can tell what is remembered between
// frames. The rig points at the store inside the same object, so a MarkContext must not be copied
// or moved.
struct MarkContext {
  testing_host::Rig rig;
  ui::HeadlessTextures textures;
  MarkContext() {
    rig.record = true;
    rig.textures = &textures;
  }
  std::vector<Shape> paint(std::span<const uint8_t> png) {
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) { ph::mark_png(u, u.painter(), {{0, 0}, {36, 36}}, png); });
    return rig.rec.shapes();
  }
};

TEST(Phantom, MarkArtworkIsDecodedOncePerContext) {
  MarkContext m;
  for (int f = 0; f < 5; ++f) {
    const std::vector<Shape> s = m.paint(ph::mark_artwork());
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].kind, Shape::Kind::Image);
    EXPECT_EQ(s[0].text, "phantom-mark");
    EXPECT_EQ(s[0].color, palette::kWhite);
  }
  // The mark goes undrawn for many frames here. Its texture has to last through them, as the next
  // paint must not upload a second one.
  for (int f = 0; f < 700; ++f) m.rig.frame(std::nullopt, false, [](const ui::Ui&) {});
  m.paint(ph::mark_artwork());
  EXPECT_EQ(m.textures.made(), 1);
}

TEST(Phantom, ACorruptArtworkDrawsTheVectorMarkEveryFrameAndIsNeverDecodedAgain) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cut copy keeps the real beginning of the picture and loses the rest, so decoding has to
  // fail later than it does for bytes that are no picture at all.
  std::vector<uint8_t> cut(ph::mark_artwork().begin(), ph::mark_artwork().begin() + 300);
  std::vector<uint8_t> garbage(400, 0x5a);
  for (const Case& c : {Case{"cut short", cut}, Case{"not a picture", garbage}}) {
    SCOPED_TRACE(c.what);
    // A failure is remembered in the context, so each case needs a new one.
    MarkContext m;
    // Three shapes are the vector mark's ring, echo and curve; the artwork would be a single
    // image.
    for (int f = 0; f < 3; ++f) EXPECT_EQ(m.paint(c.bytes).size(), 3u);
    // The failure stands: the good artwork is not tried again in this context.
    EXPECT_EQ(m.paint(ph::mark_artwork()).size(), 3u);
    EXPECT_EQ(m.textures.made(), 0);
  }
}

}  // namespace
