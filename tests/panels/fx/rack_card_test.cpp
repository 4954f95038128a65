// The rack-unit panel's pieces: a device row by name, the card and its content rectangle, the
// split of rows into knobs, choices and toggles, choice labels read from help texts, and the
// values shown by name.
#include "panels/fx/rack/card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/fx/param_row.h"
#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/fake_panel_host.h"

namespace {

using ui::Shape;

TEST(FxSpecOf, FindsTheFirstRowOfTheNameOrNone) {
  const model::Plugin dist{.instance_id = "plugin", .device_id = "distortion"};
  const auto type = fx::spec_of(dist, "type");
  ASSERT_TRUE(type);
  EXPECT_EQ(type->name, "type");
  EXPECT_EQ(type->unit, "enum");
  // Names match by exact case, and an empty name matches no row.
  EXPECT_FALSE(fx::spec_of(dist, "Type"));
  EXPECT_FALSE(fx::spec_of(dist, ""));
  // A device without a registered row list gives an empty result, the same answer as a missing
  // name.
  const model::Plugin unknown{.instance_id = "plugin", .device_id = "no-such-device"};
  EXPECT_FALSE(fx::spec_of(unknown, "type"));
  EXPECT_FALSE(fx::spec_of(model::Plugin{}, "mix"));
}

TEST(FxRackCard, DrawsTheCardAndAnswersTheSameContentWithOrWithoutATitle) {
  ui::Headless h({900, 500});
  ui::Recorder rec(&h.fonts());
  const ui::Rect r{{10, 10}, {810, 470}};
  const ui::Color accent = ui::Color::hex(0xE3A545);
  const ui::Rect content = fx::rack::card(rec, r, "DRIVE", accent);
  // The content is inset by 8 at the left and right, 24 at the top and 6 at the bottom: 10 + 8 =
  // 18, 10 + 24 = 34, 810 - 8 = 802, 470 - 6 = 464.
  EXPECT_EQ(content, (ui::Rect{{18, 34}, {802, 464}}));
  const auto& s = rec.shapes();
  // Shapes are recorded in drawing order, so the indices below also pin what lies on top: fill,
  // outline, accent tick, title.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].kind, Shape::Kind::RectFilled);
  EXPECT_EQ(s[0].color, ui::Color::hex(0x202327));
  EXPECT_EQ(s[0].radius, 5.0f);
  EXPECT_EQ(s[1].kind, Shape::Kind::Rect);
  EXPECT_EQ(s[1].color, ui::Color::hex(0x0A0B0C));
  EXPECT_EQ(s[2].kind, Shape::Kind::RectFilled);
  // The tick is 3 wide and 9 high, and its middle, (18 + 27) / 2 = 22.5, is the line the title is
  // centred on.
  EXPECT_EQ(s[2].points[0], (ui::Vec2{19, 18}));
  EXPECT_EQ(s[2].points[1], (ui::Vec2{22, 27}));
  EXPECT_EQ(s[2].color, accent);
  EXPECT_EQ(s[2].radius, 1.0f);
  ASSERT_EQ(s[3].kind, Shape::Kind::Text);
  EXPECT_EQ(s[3].text, "DRIVE");
  EXPECT_EQ(s[3].color, ui::Color::hex(0x9AA0A9));
  EXPECT_FLOAT_EQ(s[3].points[0].x, 27.0f);
  EXPECT_FLOAT_EQ(s[3].spacing, 0.9f);
  // Left-centre: the text's vertical centre on 22.5.
  const ui::Rect shown = ui::anchor_rect(ui::Anchor::left_top(), s[3].points[0],
                                         ui::layout(&h.fonts(), {ui::Family::Ui, 9.5f, 400, 0.9f}, "DRIVE").size);
  EXPECT_NEAR(shown.centre().y, 22.5f, 1e-4);

  // Without this the second card's shapes would be added to the first four and the count would be
  // wrong.
  rec.clear();
  // An empty title still leaves the 24 points of header space, so content does not shift between
  // titled and untitled cards.
  EXPECT_EQ(fx::rack::card(rec, r, "", accent), content);
  ASSERT_EQ(rec.shapes().size(), 2u);  // the fill and the outline only
}

TEST(FxRackCard, RowsSplitByUnitText) {
  struct Case {
    std::string_view unit;
    bool knob, choice, toggle;
  };
  // Only the exact texts "enum" and "bool" are special. Any other unit, even an empty one or
  // "Enum", makes a knob, so each row here lands in one group.
  for (const Case& c : {Case{"enum", false, true, false}, Case{"bool", false, false, true}, Case{"dB", true, false, false},
                        Case{"", true, false, false}, Case{"slot", true, false, false}, Case{"Enum", true, false, false}}) {
    const dsp::ParamSpec row{.name = "x", .unit = c.unit};
    EXPECT_EQ(fx::rack::is_knob(row), c.knob) << c.unit;
    EXPECT_EQ(fx::rack::is_choice(row), c.choice) << c.unit;
    EXPECT_EQ(fx::rack::is_toggle(row), c.toggle) << c.unit;
  }
}

TEST(FxRackCard, ChoiceLabelsFromHelpTexts) {
  using L = std::vector<std::string>;
  struct Case {
    std::string_view help;
    double min, max;
    L want;
  };
  // Numbers part the labels, and text before the first number, an "=" or a bracketed note is
  // dropped. A "+" belongs to a number only when a digit follows. The range caps the count at max
  // - min + 1: 0 to 1 keeps two of four labels, and 2 to 3 also keeps "a" and "b", because labels
  // are taken from the front and not by their numbers. Text without a number stays whole as one
  // label.
  const Case cases[] = {
      {"0 soft (tape), 1 tube, 2 hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold, 8 downsample, "
       "9 asymmetric",
       0, 9, L{"soft", "tube", "hard clip", "fuzz", "fold", "bitcrush", "diode", "sine fold", "downsample", "asymmetric"}},
      {"steps shape: 0 = hard steps, 1 = straight lines between the points", 0, 1,
       L{"hard steps", "straight lines between the points"}},
      {"one label only", 0, 3, L{"one label only"}},
      {"+ abc", 0, 0, L{"+ abc"}},
      {"+2 abc", 0, 0, L{"abc"}},
      {"0 a, 1 b, 2 c, 3 d", 0, 1, L{"a", "b"}},
      {"0 a, 1 b, 2 c, 3 d", 2, 3, L{"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(fx::rack::choice_labels(c.help, c.min, c.max), c.want) << c.help;
}

TEST(FxRackCard, ShownValuesAreTheHostsValuesByName) {
  // Only "drive" gets a set value below, so "mix" has to fall back to its default of 0.5.
  testing_host::FakeHost host({dsp::ParamSpec{.name = "mix", .def = 0.5}, dsp::ParamSpec{.name = "drive", .def = 2}});
  host.values["drive"] = 7.5;
  const std::string_view names[] = {"mix", "drive", "absent"};
  const dsp::ParamMap shown = fx::rack::shown_values(host, names);
  // A name the host has no row for still gets an entry, with the value 0. The size is asserted
  // because the iterator steps below rely on three entries.
  ASSERT_EQ(shown.size(), 3u);
  auto it = shown.begin();
  // The map iterates in key order, not in the order the names were asked for.
  EXPECT_EQ(it->first, "absent");
  EXPECT_EQ(it->second, 0.0);
  EXPECT_EQ((++it)->first, "drive");
  EXPECT_EQ(it->second, 7.5);
  EXPECT_EQ((++it)->first, "mix");
  EXPECT_EQ(it->second, 0.5);
}

}  // namespace
