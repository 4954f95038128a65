// Text layout and the text helpers: letter spacing, paragraph line height, one-row overflow,
// anchoring, and the weights and sizes of the font set.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>

#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"
#include "tests/support/alloc_counter.h"

namespace {

using ui::Family;
using ui::Shape;

// The tests of this fixture share one Headless and only read its fonts, so none can disturb
// another. Tests that need their own frames or no fonts at all are plain TESTs under other suite
// names, because one suite cannot mix TEST and TEST_F.
class Text : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { h_ = new ui::Headless({200, 200}); }
  static void TearDownTestSuite() {
    delete h_;
    h_ = nullptr;
  }
  // A pointer rather than a reference, since the layout functions and the Recorder also accept
  // null in place of a font set.
  const ui::FontSet* fonts() const { return &h_->fonts(); }
  static ui::Headless* h_;
};
ui::Headless* Text::h_ = nullptr;

TEST_F(Text, LetterSpacingAddsBetweenCharactersOnly) {
  const ui::TextStyle plain{Family::Ui, 9.5f};
  const ui::TextStyle spaced{Family::Ui, 9.5f, 400, 0.9f};
  const float w0 = ui::line_width(fonts(), plain, "GAIN");
  EXPECT_GT(w0, 10);
  // Four letters have three gaps, so the spacing adds 2.7 points. A single letter has no gap and
  // keeps its plain width.
  EXPECT_NEAR(ui::line_width(fonts(), spaced, "GAIN"), w0 + 3 * 0.9f, 1e-4);
  EXPECT_NEAR(ui::line_width(fonts(), spaced, "G"), ui::line_width(fonts(), plain, "G"), 1e-6);
}

TEST_F(Text, CapsKeepTheirCaseAndPaintWithSpacing) {
  ui::Recorder r(fonts());
  ui::Rect rect = widgets::caps(r, {50, 50}, ui::Anchor::center(), "Mix", ui::Color::hex(0x6E757F));
  ASSERT_EQ(r.shapes().size(), 1u);
  const Shape& s = r.shapes()[0];
  EXPECT_EQ(s.text, "Mix");
  EXPECT_EQ(s.size, 9.5f);
  EXPECT_EQ(s.spacing, 0.9f);
  // The returned rectangle must include the spacing of the two gaps in "Mix"; measured without it,
  // the centred text would sit off its anchor.
  EXPECT_NEAR(rect.width(), ui::line_width(fonts(), {Family::Ui, 9.5f, 400, 0.9f}, "Mix"), 1e-4);
  EXPECT_NEAR(rect.centre().x, 50, 1e-4);
  EXPECT_NEAR(rect.centre().y, 50, 1e-4);
}

TEST_F(Text, AnEmptyTextPaintsNothingAndAnswersAZeroWidthRectangle) {
  ui::Recorder r(fonts());
  // Three horizontal anchors are used on purpose: with zero width, right, left and centre all put
  // the left edge at x = 30. Vertically the anchor still counts, so the first rectangle is centred
  // on y = 40 and the second begins there.
  ui::Rect a = widgets::text(r, {30, 40}, ui::Anchor::right_center(), "", 12, ui::Color::hex(0xFFFFFF));
  ui::Rect b = widgets::num(r, {30, 40}, ui::Anchor::left_top(), "", 12, ui::Color::hex(0xFFFFFF));
  ui::Rect c = widgets::text(r, {30, 40}, ui::Anchor::center(), "", 12, ui::Color::hex(0xFFFFFF), 600);
  EXPECT_TRUE(r.shapes().empty());
  for (ui::Rect x : {a, b, c}) {
    EXPECT_EQ(x.width(), 0);
    EXPECT_EQ(x.min.x, 30);
  }
  EXPECT_EQ(a.centre().y, 40);
  EXPECT_EQ(b.min.y, 40);
}

TEST_F(Text, TextAtAWeightIsSetWithThatFace) {
  ui::Recorder r(fonts());
  widgets::text(r, {0, 0}, ui::Anchor::left_top(), "Save", 12.5f, ui::Color::hex(0xFFFFFF), 600);
  ASSERT_EQ(r.shapes().size(), 1u);
  EXPECT_EQ(r.shapes()[0].weight, 600);
  ImFont* semibold = fonts()->pick(Family::Ui, 12.5f, 600);
  ImFont* medium = fonts()->pick(Family::Ui, 12.5f, 510);
  ASSERT_TRUE(semibold && medium);
  // The name in the font's configuration tells which face was really picked; a non-null pointer
  // alone would also pass if every weight gave the same font.
  EXPECT_NE(std::string(semibold->ConfigData->Name).find("SemiBold"), std::string::npos);
  EXPECT_NE(std::string(medium->ConfigData->Name).find("Medium"), std::string::npos);
  // Large text is drawn from a face baked at least that large, never scaled up.
  EXPECT_GE(fonts()->pick(Family::Num, 19)->FontSize, 19.0f);
}

TEST_F(Text, ClippedTextEndsInAnEllipsisOnlyWhenItDoesNotFit) {
  const std::string text = "Wide Open Room Reverb";
  ui::Recorder r(fonts());
  const float full = widgets::text_width(r, text, 11);
  // One point wider than the measured text, so rounding cannot cause a cut and the text must come
  // through unchanged.
  widgets::text_clipped(r, {{0, 0}, {full + 1, 20}}, text, ui::Color::hex(0xD9DCE1), 11);
  ASSERT_EQ(r.shapes().size(), 1u);
  EXPECT_EQ(r.shapes()[0].text, text);
  r.clear();
  widgets::text_clipped(r, {{0, 0}, {full / 2, 20}}, text, ui::Color::hex(0xD9DCE1), 11);
  ASSERT_EQ(r.shapes().size(), 1u);
  const std::string cut = r.shapes()[0].text;
  // The ellipsis is one character but three bytes in UTF-8, hence the 3 here and in the prefix
  // check below.
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  EXPECT_LE(ui::line_width(fonts(), {Family::Ui, 11}, cut), full / 2);
  // rfind with position 0 matches only at the very beginning, so this checks that what precedes
  // the ellipsis is an untouched prefix of the text.
  EXPECT_EQ(text.rfind(cut.substr(0, cut.size() - 3), 0), 0u);
  // Vertically centred on the rectangle.
  EXPECT_NEAR(r.shapes()[0].points[0].y, 10 - 5.5f, 1e-4);
  r.clear();
  widgets::text_clipped(r, {{0, 0}, {0.2f, 20}}, text, ui::Color::hex(0xD9DCE1), 11);
  // At 0.2 points not even the ellipsis fits. Painting nothing and painting the ellipsis alone are
  // both accepted, but never a letter of the text.
  ASSERT_LE(r.shapes().size(), 1u);
  if (!r.shapes().empty()) {
    EXPECT_EQ(r.shapes()[0].text, "\u2026");
  }
}

// The one-row cut finds the row the block layout sets on one row, breaking anywhere: across line
// breaks, bytes that do not decode, letter spacing, both families, with and without fonts, and
// widths from below one character to unlimited.
TEST_F(Text, AClippedRowIsTheOneRowOfTheLayout) {
  // The fifth text holds a valid two-byte character, a byte that can never occur in UTF-8 and a
  // sequence broken off at the end, so a cut has to step over each of them the same way as the
  // layout does.
  const std::string texts[] = {"Wide Open Room Reverb", "a\nb", "\n", "abc\n", "\xC3\xA9t\xFF\xE2\x82", "x",
                               "Tape  delay ", "\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6"};
  const float widths[] = {0.2f, 1, 5, 12, 20, 40, 80, 400, std::numeric_limits<float>::infinity()};
  const ui::TextStyle styles[] = {{Family::Ui, 11}, {Family::Num, 10}, {Family::Ui, 9.5f, 400, 0.9f}};
  for (const ui::FontSet* f : {fonts(), static_cast<const ui::FontSet*>(nullptr)})
    for (const ui::TextStyle& style : styles)
      for (const std::string& t : texts)
        for (const float w : widths)
          for (const std::string_view mark : {ui::kEllipsis, std::string_view("..."), std::string_view()}) {
            SCOPED_TRACE(::testing::Message() << t << " at " << w << " mark " << mark << " fonts " << bool(f));
            // This is the reference result: one row at most, breaks allowed inside words, and the
            // mark at the end if text is left over.
            const ui::TextBlock b =
                ui::layout(f, style, t, {.width = w, .max_rows = 1, .break_anywhere = true, .overflow = mark});
            ASSERT_EQ(b.rows.size(), 1u);
            const ui::ClippedRow row = ui::clip_row(f, style, t, w, mark);
            // clip_row does not join the mark to the text; it returns the part that is kept and
            // whether anything was cut. The two are put together here only to compare them with
            // the layout's finished row.
            EXPECT_EQ(row.cut ? std::string(row.head) + std::string(mark) : std::string(row.head), b.rows[0].text);
          }
}

// Anchored text paints the rows the block layout sets without a width limit, where that block
// would be anchored, and measures as the block does: across line breaks (leading, trailing,
// doubled), bytes that do not decode, letter spacing, both families, with and without fonts,
// and every alignment.
TEST_F(Text, AnchoredTextPaintsTheRowsOfItsLayout) {
  const std::string texts[] = {"Wide Open Room Reverb", "", "a\nbc", "\n", "abc\n", "\n\nx\n\n",
                               "\xC3\xA9t\xFF\xE2\x82\n\xE2", "-12.5 dB", "RELEASE"};
  const ui::TextStyle styles[] = {{Family::Ui, 11}, {Family::Num, 10}, {Family::Ui, 9.5f, 400, 0.9f},
                                  {Family::Ui, 12.5f, 600}};
  const ui::Align aligns[] = {ui::Align::Start, ui::Align::Center, ui::Align::End};
  const ui::Color ink = ui::Color::hex(0xD9DCE1);
  for (const ui::FontSet* f : {fonts(), static_cast<const ui::FontSet*>(nullptr)})
    for (const ui::TextStyle& style : styles)
      for (const std::string& t : texts)
        for (const ui::Align h : aligns)
          for (const ui::Align v : aligns) {
            SCOPED_TRACE(::testing::Message() << t << " size " << style.size << " fonts " << bool(f));
            const ui::Anchor anchor{h, v};
            // Fractions on both axes make a difference visible if only one of the two ways rounded
            // its position.
            const ui::Vec2 at{37.25f, 61.5f};
            // Both recorders get the same font set, or none, so any difference comes from the
            // painting and not from the measuring.
            ui::Recorder drawn(f), laid(f);
            const ui::Rect r = ui::text_anchored(drawn, anchor, at, style, ink, t);
            const ui::TextBlock b = ui::layout(f, style, t);
            // The reference goes the long way: lay out the block, turn its size into a rectangle
            // at the anchor, and paint from that corner.
            const ui::Rect want = ui::anchor_rect(anchor, at, b.size);
            ui::paint(laid, want.min, style, ink, b);
            // Compared exactly, without a tolerance: both ways have to arrive at the same floats,
            // not merely close ones.
            EXPECT_EQ(r.min, want.min);
            EXPECT_EQ(r.max, want.max);
            EXPECT_EQ(ui::text_size(f, style, t), b.size);
            // Stops here on a mismatch, because the loop below indexes both lists with the same i.
            ASSERT_EQ(drawn.shapes().size(), laid.shapes().size());
            for (size_t i = 0; i < drawn.shapes().size(); ++i) {
              const Shape &a = drawn.shapes()[i], &e = laid.shapes()[i];
              EXPECT_EQ(a.text, e.text);
              EXPECT_EQ(a.points, e.points);
              EXPECT_EQ(a.family, e.family);
              EXPECT_EQ(a.size, e.size);
              EXPECT_EQ(a.weight, e.weight);
              EXPECT_EQ(a.spacing, e.spacing);
              EXPECT_EQ(a.color, e.color);
            }
          }
}

// A panel drawing the same names, read-outs and captions frame after frame takes nothing from
// the heap for them once the draw list has grown to the frame.
TEST(TextHelpers, DrawingTheSameLinesAgainAllocatesNothing) {
  ui::Headless h({400, 200});
  const ui::Color ink = ui::Color::hex(0xD9DCE1);
  for (int f = 0; f < 4; ++f) {
    const ui::Ui u = h.begin_frame({});
    ui::Painter& p = u.painter();
    // Created after begin_frame and read before end_frame, so the frame's own work stays out of
    // the count and only the text calls are measured.
    testing_support::AllocCounter count;
    widgets::text_clipped(p, {{10, 10}, {300, 30}}, "Wide Open Room Reverb", ink, 11);
    // Only 40 points wide, to take the path that cuts the text and adds an ellipsis; the row above
    // has 290.
    widgets::text_clipped(p, {{10, 40}, {50, 60}}, "Wide Open Room Reverb", ink, 11);
    widgets::text(p, {200, 70}, ui::Anchor::center(), "Wide Open Room Reverb", 12.5f, ink, 600);
    // The largest 64-bit value gives the longest number possible, 20 digits, which must also be
    // turned into text without the heap.
    widgets::text(p, {200, 85}, ui::Anchor::right_center(), uint64_t(18446744073709551615u), 11, ink);
    widgets::num(p, {200, 100}, ui::Anchor::left_top(), "-12.5 dB", 10, ink);
    widgets::num(p, {200, 115}, ui::Anchor::left_center(), uint64_t(1234567890123456789u), 10, ink);
    widgets::caps(p, {10, 130}, ui::Anchor::left_center(), "RELEASE", ink);
    widgets::text_width(p, "Wide Open Room Reverb", 11);
    const uint64_t allocations = count.allocations();
    h.end_frame();
    // Frame 0 is exempt, since buffers may still grow in it; the three frames after it must find
    // everything in place.
    if (f >= 1) EXPECT_EQ(allocations, 0u) << "frame " << f;
  }
}

TEST_F(Text, ParagraphsWrapWithRowsOnePointFortyTwoTimesTheSizeApart) {
  ui::Recorder r(fonts());
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const float h = widgets::paragraph(r, {10, 20}, text, 80, 12, ui::Color::hex(0xD9DCE1));
  // Each row is painted as one shape, so the number of shapes is the number of rows.
  const size_t rows = r.shapes().size();
  ASSERT_GT(rows, 2u);
  EXPECT_NEAR(h, float(rows) * 1.42f * 12, 1e-3);
  for (size_t i = 0; i < rows; ++i) {
    const Shape& s = r.shapes()[i];
    EXPECT_EQ(s.points[0].x, 10);
    // Rows are 1.42 * 12 = 17.04 points apart and the 5.04 points beyond the text size are split
    // evenly above and below, so the first row starts at 20 + 2.52 = 22.52.
    EXPECT_NEAR(s.points[0].y, 20 + float(i) * 1.42f * 12 + (1.42f * 12 - 12) / 2, 1e-3);
    EXPECT_LE(ui::line_width(fonts(), {Family::Ui, 12}, s.text), 80.0f);
  }
  // A line break in the text starts a new row.
  r.clear();
  // At 500 points nothing has to wrap, so both rows come from the line break: 2 * 1.42 * 10 =
  // 28.4.
  EXPECT_NEAR(widgets::paragraph(r, {0, 0}, "one\ntwo", 500, 10, ui::Color::hex(0xFFFFFF)), 2 * 14.2f, 1e-4);
}

TEST_F(Text, ParagraphsNarrowerThanTenPointsWrapAtTen) {
  ui::Recorder a(fonts()), b(fonts()), c(fonts());
  const float h3 = widgets::paragraph(a, {0, 0}, "ab cd ef", 3, 12, ui::Color::hex(0xFFFFFF));
  const float h10 = widgets::paragraph(b, {0, 0}, "ab cd ef", 10, 12, ui::Color::hex(0xFFFFFF));
  // A width that is not a number must end up at the same lower limit of 10. Comparisons with NaN
  // are false, so the order of the operands in such a limit decides whether it holds.
  const float hnan = widgets::paragraph(c, {0, 0}, "ab cd ef", std::numeric_limits<float>::quiet_NaN(), 12,
                                        ui::Color::hex(0xFFFFFF));
  EXPECT_EQ(h3, h10);
  EXPECT_EQ(hnan, h10);
  EXPECT_GE(h10, 3 * 1.42f * 12 - 1e-3);  // every word on its own row at least
}

TEST(TextLayout, WithoutFontsFixedAdvancesAreUsed) {
  // Four characters in 24 points: 6 each, or 0.6 of the size.
  EXPECT_FLOAT_EQ(ui::line_width(nullptr, {Family::Num, 10}, "12.5"), 24);
  // Eight letters need 48 points and only 30 are there. Four letters take 24 and the ellipsis the
  // remaining 6, so a row that fills the width exactly still counts as fitting.
  ui::TextBlock b = ui::layout(nullptr, {Family::Num, 10}, "abcdefgh", {.width = 30, .max_rows = 1, .break_anywhere = true});
  ASSERT_EQ(b.rows.size(), 1u);
  EXPECT_EQ(b.rows[0].text, "abcd\u2026");
}

}  // namespace
