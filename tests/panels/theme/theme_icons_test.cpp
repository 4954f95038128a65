// The colour helpers and the icon set.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "panels/icons/icons.h"
#include "panels/theme/theme.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/recorder.h"

namespace {

using ui::Color;

// The reader takes the first six characters and ignores what follows, so "123456zz" still gives a
// colour while "12345" is too short. It skips no '#': in "#ff8000" the hash sits where a digit
// must be, and the result is empty.
TEST(ThemeColours, SixHexDigitsReadAsAnOpaqueColourAndNothingElseDoes) {
  struct Case {
    const char* text;
    std::optional<Color> want;
  } cases[] = {
      {"ff8000", Color::rgb(255, 128, 0)}, {"0a0B0c", Color::rgb(10, 11, 12)},
      {"123456zz", Color::rgb(0x12, 0x34, 0x56)}, {"12345", std::nullopt},
      {"12g456", std::nullopt}, {"", std::nullopt}, {"#ff8000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::rgb_hex(c.text), c.want) << c.text;
}

TEST(ThemeColours, AColourTextSkipsItsHashesAndFallsBackWhenItNamesNoColour) {
  const Color fb = Color::hex(0x5B8DEF);
  // The fallback differs from every colour named here, so a wrong parse cannot pass for it. Any
  // number of leading hashes is dropped, and a text of 1048576 hashes leaves nothing to read. The
  // escaped case is three two-byte characters: six bytes, so it passes on length and must fail on
  // its digits.
  struct Case {
    std::string text;
    Color want;
  } cases[] = {
      {"#3366CC", Color::rgb(0x33, 0x66, 0xCC)}, {"3366cc", Color::rgb(0x33, 0x66, 0xCC)},
      {"###3366CCzz", Color::rgb(0x33, 0x66, 0xCC)}, {"", fb}, {"#", fb}, {"#12", fb}, {"#GGGGGG", fb},
      {"red", fb}, {std::string(1 << 20, '#'), fb}, {"#\xC3\xA9\xC3\xA9\xC3\xA9", fb}, {"#12345", fb},
  };
  // The message is cut to 12 characters because one case is a megabyte long.
  for (const auto& c : cases) EXPECT_EQ(theme::hex(c.text), c.want) << c.text.substr(0, 12);
  // A text cut short of six digits is read no further than its end.
  const std::string whole = "#3366CC";
  // The view holds "#3366C", five digits, but the next byte in memory is the missing 'C'. Reading
  // past the view would give 3366CC instead of the fallback.
  EXPECT_EQ(theme::hex(std::string_view(whole).substr(0, 6)), fb);
}

TEST(ThemeColours, AlphaScalesEveryChannelByTheTruncatedOpacity) {
  const Color c = Color::rgb(200, 100, 50);
  EXPECT_EQ(theme::alpha(c, 0.0), Color{});
  EXPECT_EQ(theme::alpha(c, 1.0), c);
  // An opacity above 1 counts as 1.
  EXPECT_EQ(theme::alpha(c, 7.0), c);
  // trunc(0.5 * 255) = 127: 200 * 127 / 255 = 99.6 -> 99.
  EXPECT_EQ(theme::alpha(c, 0.5), (Color{99, 49, 24, 127}));
}

TEST(ThemeColours, MixRoundsHalvesAwayFromZeroAndIsOpaque) {
  // The channels land on 127.5, 0.5 and 1.5 and become 128, 1 and 2. The 0.5 is the telling one,
  // since rounding halves to even would make it 0.
  EXPECT_EQ(ui::mix(Color::rgb(0, 0, 0), Color::rgb(255, 1, 3), 0.5f), Color::rgb(128, 1, 2));
  // The weight is not limited to 1: 10 + 2 * 10 = 30. Only the result is clamped, as the next case
  // shows with 10 + 2 * 240 = 490 held at 255.
  EXPECT_EQ(ui::mix(Color::rgb(10, 10, 10), Color::rgb(20, 20, 20), 2.0), Color::rgb(30, 30, 30));
  EXPECT_EQ(ui::mix(Color::rgb(10, 10, 10), Color::rgb(250, 250, 250), 2.0), Color::rgb(255, 255, 255));
}

TEST(ThemeColours, ReadableLightensDarkColoursAndLeavesLightOnes) {
  EXPECT_EQ(theme::readable(Color::rgb(230, 230, 230)), Color::rgb(230, 230, 230));
  // Black: L = 0, t = 0.52 -> 132.6 -> 133.
  EXPECT_EQ(theme::readable(Color::rgb(0, 0, 0)), Color::rgb(133, 133, 133));
}

size_t count(const ui::Recorder& r, ui::Shape::Kind k) {
  size_t n = 0;
  for (const auto& s : r.shapes()) n += s.kind == k;
  return n;
}

TEST(IconSet, TheMagnifierIsARingWithAHandleToTheLowerRight) {
  ui::Recorder r;
  icons::draw(r, {{0, 0}, {20, 20}}, icons::kMagnifier, Color::rgb(255, 255, 255));
  // These two asserts also guarantee that the shapes indexed below exist. The ring has to be drawn
  // before the handle, as they are told apart by position.
  ASSERT_EQ(count(r, ui::Shape::Kind::Circle), 1u);
  ASSERT_EQ(count(r, ui::Shape::Kind::Line), 1u);
  const ui::Shape& ring = r.shapes()[0];
  const ui::Shape& handle = r.shapes()[1];
  EXPECT_GT(handle.points[1].x, ring.points[0].x + ring.radius);
  // y grows downwards, so a larger y means lower on the screen.
  EXPECT_GT(handle.points[1].y, ring.points[0].y + ring.radius);
}

TEST(IconSet, TheCrossIsTwoDiagonalsScaledWithTheRectangle) {
  ui::Recorder r;
  icons::draw(r, {{0, 0}, {100, 60}}, icons::kCross, Color::rgb(255, 255, 255));  // clamp to 1.5
  ASSERT_EQ(r.shapes().size(), 2u);
  for (const auto& s : r.shapes()) {
    EXPECT_EQ(s.kind, ui::Shape::Kind::Line);
    EXPECT_FLOAT_EQ(std::fabs(s.points[1].x - s.points[0].x), 15.0f);  // 10 units at 1.5
    EXPECT_FLOAT_EQ(s.width, 2.25f);
  }
  // Half of the 15 unit span lies on each side of the middle of the 100 wide rectangle, so the
  // left end is at 42.5.
  EXPECT_FLOAT_EQ(r.shapes()[0].points[0].x, 50 - 7.5f);  // centred
}

TEST(IconSet, EveryNumberDrawsSomethingAndNumbersPastTheSetDrawNothing) {
  for (int i = 0; i < icons::kCount; ++i) {
    // A fresh recorder for each icon, so shapes from an earlier one cannot hide an icon that draws
    // nothing.
    ui::Recorder r;
    icons::draw(r, {{0, 0}, {16, 16}}, uint8_t(i), Color::rgb(255, 255, 255));
    EXPECT_FALSE(r.shapes().empty()) << i;
  }
  ui::Recorder r;
  icons::draw(r, {{0, 0}, {16, 16}}, icons::kNone, Color::rgb(255, 255, 255));
  icons::draw(r, {{0, 0}, {16, 16}}, 56, Color::rgb(255, 255, 255));
  EXPECT_TRUE(r.shapes().empty());
}

}  // namespace
