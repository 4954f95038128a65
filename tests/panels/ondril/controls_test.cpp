// The wavetable synth panel's parameter controls in headless frames with a recording host: the
// reach of a knob's modulation rows and its ring in the row's taper, the knob's drag, double
// click, source drop and context menu, the numeric fields, the choice list and the switches.
#include "panels/ondril/controls.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <numbers>
#include <string>
#include <vector>

#include "tests/panels/ondril/ondril_host.h"
#include "tests/support/alloc_counter.h"
#include "tests/panels/panel_rig.h"

namespace {

namespace st = ondril::style;
using nlohmann::json;
using testing_ondril::Host;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;
using Ev = host::TestHost::Event;

// The name must exist in the synth's parameter table, because the lookup's result is dereferenced
// without a check.
uint32_t row_of(std::string_view name) { return *dsp::ondril::index(name); }

// A Live with the given modulation rows (slot, source, destination, amount, via).
ondril::Live live_with(std::initializer_list<dsp::ondril::ModRow> rows) {
  // Rows are packed from position 0 in the order given, while the slot number travels inside each
  // row. A row's position in the list and its slot can therefore differ, which the removal tests
  // below rely on.
  ondril::Live l;
  for (const auto& r : rows) l.mods.rows[l.mods.count++] = r;
  // Without this flag the modulation sums are ignored and a knob reports its plain value.
  l.live = true;
  return l;
}

// One knob of size 54 (radius 27) centred at (200, 150) in a 400 x 300 frame. Host, panel state
// and modulation persist between frames, so a gesture is a series of frame calls and a test can
// change any of them in between. Set the row before the first frame of a gesture.
struct Knobs {
  Host host;
  ondril::OndrilUi ui;
  ondril::Live live;
  model::Plugin model{.instance_id = "plugin", .device_id = "ondril"};
  testing_host::Rig rig{{400, 300}};
  uint32_t row = row_of("filter1_cutoff");
  double shown = 0;
  Knobs() { rig.record = true; }
  // Draws a single frame with the given pointer and buttons. No pointer means nothing is hovered;
  // a click needs separate frames for the press and the release. The value the knob returns is
  // kept in `shown`.
  void frame(std::optional<Vec2> pointer = std::nullopt, bool down = false, bool secondary = false) {
    rig.frame(pointer, down, [&](const ui::Ui& u) {
      shown = ondril::tk(host, u, ui, live, "plugin", model, row, 200, 150, 54, "CUTOFF", st::ACCENT);
    }, secondary);
  }
  // Starts at the knob's centre; a positive dy moves down and lowers the value.
  void drag(float dy) {
    testing_host::Rig::drag({200, 150}, dy, false, [&](std::optional<Vec2> p, bool down, bool) { frame(p, down); });
  }
  // Leaves out the gesture's begin and end events, so that tests can look at the sent values
  // alone.
  std::vector<Ev> values() const {
    std::vector<Ev> v;
    for (const Ev& e : host.events)
      if (e.kind == Ev::Value) v.push_back(e);
    return v;
  }
};

TEST(OndrilControls, ReachWidensBothWaysForBipolarSourcesAndSumsTheLiveValues) {
  const uint32_t r = row_of("filter1_cutoff");
  // The first row's source swings both ways, so 0.5 widens the ring to -0.5 and +0.5. The second
  // is one-sided and its -0.2 extends only the lower end: -0.5 - 0.2 = -0.7, with the upper end
  // left at 0.5. The third row goes to another parameter and must not count.
  ondril::Live l = live_with({{0, 5, r, 0.5, 0}, {3, 1, r, -0.2, 0}, {4, 9, row_of("osc1_level"), 0.4, 0}});
  l.vals[5] = 0.4f;
  l.vals[1] = 0.9f;
  const auto reach = l.reach(r);
  ASSERT_TRUE(reach);
  EXPECT_FLOAT_EQ(reach->lower, -0.7f);
  EXPECT_FLOAT_EQ(reach->upper, 0.5f);
  EXPECT_EQ(reach->colour, st::LFO);
  // Live values are indexed by source number: 0.4 x 0.5 - 0.9 x 0.2 = 0.02.
  EXPECT_FLOAT_EQ(reach->sum, 0.4f * 0.5f - 0.9f * 0.2f);
  EXPECT_FALSE(l.reach(row_of("osc1_semi")));

  // A via source at 0 adds nothing to the sum but still widens the ring.
  ondril::Live v = live_with({{0, 1, r, 0.3, 12}});
  v.vals[1] = 1.0f;
  v.vals[12] = 0.0f;
  EXPECT_FLOAT_EQ(v.reach(r)->upper, 0.3f);
  EXPECT_EQ(v.reach(r)->sum, 0.0f);
  EXPECT_EQ(v.modulated(r, 1000), 1000);  // a zero sum leaves the value
  // The via value scales the row's contribution: 1.0 x 0.3 x 0.5 = 0.15.
  v.vals[12] = 0.5f;
  EXPECT_FLOAT_EQ(v.reach(r)->sum, 0.15f);
  // The sum is added on the synth's 0 to 1 taper and then turned back into hertz; it is not an
  // offset in hertz.
  EXPECT_NEAR(v.modulated(r, 1000),
              ondril::from_norm(r, dsp::ondril::to_norm(r, 1000) + 0.15f), 1e-3);
  // The sum is still 0.15 here, so the unchanged 1000 comes from the flag alone.
  v.live = false;
  EXPECT_EQ(v.modulated(r, 1000), 1000);
}

TEST(OndrilControls, FromNormInvertsTheSynthsTaper) {
  for (const char* name : {"filter1_cutoff", "osc1_level", "osc1_semi", "env1_attack_ms"}) {
    const uint32_t r = row_of(name);
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
      EXPECT_NEAR(dsp::ondril::to_norm(r, ondril::from_norm(r, t)), t, 1e-4) << name << " " << t;
  }
  // Positions outside 0 to 1 are clamped to the ends of the parameter's range, so a modulation sum
  // that overshoots still gives a legal value.
  EXPECT_FLOAT_EQ(ondril::from_norm(row_of("filter1_cutoff"), 2.0f), 20000.0f);
  EXPECT_FLOAT_EQ(ondril::from_norm(row_of("filter1_cutoff"), -1.0f), 20.0f);
}

TEST(OndrilControls, TheRingEndsAreTheTapersEndsPlacedOnTheKnobsScale) {
  Knobs k;
  k.host.values["filter1_cutoff"] = 1000;
  k.live = live_with({{0, 1, k.row, 0.25, 0}});
  k.frame();
  const dsp::ParamSpec& spec = dsp::ondril::PARAMS[k.row];
  // Two scales meet here. The amount is added on the synth's taper, where the knob sits at t and
  // the one-sided row reaches t + 0.25. Each end is then turned into a value and placed on the
  // knob's own scale, which gives a and b. Adding 0.25 directly on the knob's scale would put the
  // end in the wrong place wherever the two scales differ.
  const float t = dsp::ondril::to_norm(k.row, 1000);
  const float a = float(param::norm_of(spec, ondril::from_norm(k.row, t)));
  const float b = float(param::norm_of(spec, ondril::from_norm(k.row, t + 0.25f)));
  const auto rings = k.rig.polylines(2.5f, st::at_alpha(st::ENV, 158));
  ASSERT_EQ(rings.size(), 1u);
  const auto& pts = rings[0].points;
  // atan2 answers within half a turn of zero, but the knob's sweep can run past that, so full
  // turns are added until the angle is at or after the sweep's start. The 0.01 of slack keeps a
  // point lying on the start from being pushed a whole turn on by rounding.
  auto angle = [](Vec2 p) {
    float x = std::atan2(p.y - 150, p.x - 200);
    while (x < st::SWEEP_START - 0.01f) x += 2 * std::numbers::pi_v<float>;
    return x;
  };
  EXPECT_NEAR(angle(pts.front()), st::ang(a), 1e-3);
  EXPECT_NEAR(angle(pts.back()), st::ang(b), 1e-3);
  // The ring lies 4 points outside the knob's radius of 27.
  EXPECT_NEAR(std::hypot(pts.front().x - 200, pts.front().y - 150), 27 + 4, 1e-3);
  // No live dot without a live sum.
  size_t dots = 0;
  for (const Shape& s : k.rig.shapes_of(K::CircleFilled)) dots += s.radius == 2.4f;
  EXPECT_EQ(dots, 0u);
  // The row now contributes 0.5 x 0.25 = 0.125, and a sum other than zero brings out the dot.
  k.live.vals[1] = 0.5f;
  k.frame();
  dots = 0;
  for (const Shape& s : k.rig.shapes_of(K::CircleFilled)) dots += s.radius == 2.4f && s.color == st::HIGHLIGHT;
  EXPECT_EQ(dots, 1u);
}

TEST(OndrilControls, AKnobDragIsOneGestureOnTheStandardKnobScale) {
  Knobs k;
  k.host.values["filter1_cutoff"] = 20000;
  // The full scale takes 190 points of travel, so 95 down goes from 1 to 0.5, and the 19 up
  // further below add 0.1.
  k.drag(95);
  ASSERT_GE(k.host.events.size(), 3u);
  EXPECT_EQ(k.host.events.front(), (Ev{Ev::Begin, "filter1_cutoff", 0}));
  EXPECT_EQ(k.host.events.back(), (Ev{Ev::End, "filter1_cutoff", 0}));
  EXPECT_EQ(k.values().back().value, 632);  // norm 0.5 -> 632.46, whole hertz from 100 up

  Knobs l;
  l.row = row_of("osc1_level");
  l.drag(-19);
  ASSERT_FALSE(l.values().empty());
  EXPECT_NEAR(l.values().back().value, 0.8, 1e-9);
}

TEST(OndrilControls, ADoubleClickSendsTheDefaultOnlyAwayFromIt) {
  // The first frame places the pointer before any press; then come press, release, press, release,
  // one frame each.
  auto double_click = [](Knobs& k) {
    const Vec2 c{200, 150};
    k.frame(c);
    k.frame(c, true);
    k.frame(c);
    k.frame(c, true);
    k.frame(c);
  };
  Knobs at;
  double_click(at);
  // At the default the gesture may send nothing or the default itself; any other value fails.
  for (const Ev& e : at.values()) EXPECT_EQ(e.value, 20000);
  Knobs away;
  away.host.values["filter1_cutoff"] = 500;
  double_click(away);
  size_t defaults = 0;
  // Counts the default alone, since the presses may also send the knob's current value.
  for (const Ev& e : away.values()) defaults += e.value == 20000;
  EXPECT_EQ(defaults, 1u);
}

TEST(OndrilControls, ADroppedSourceAddsItsRowOnceOnDestinationsOnly) {
  struct Case {
    uint32_t source;
    double amount;
    const char* from;
  } cases[] = {{6, 0.2, "lfo2"}, {15, 0.3, "macro1"}, {1, 0.3, "env1"}};
  for (const Case& c : cases) {
    Knobs k;
    // The drag is set directly in the panel's state, as if a source had been picked up elsewhere.
    // The pointer at (210, 160) is about 14 points from the centre, well inside the knob.
    k.ui.src_drag = ondril::SrcDrag{c.source, {10, 10}};
    k.frame(Vec2{210, 160}, true);
    // The target ring while the source hovers the knob.
    size_t target = 0;
    for (const Shape& s : k.rig.shapes_of(K::Circle))
      target += s.radius == 27 + 7 && s.width == 2 && s.color == st::at_alpha(st::src_col(int(c.source)), 242);
    EXPECT_EQ(target, 1u) << c.from;
    // Releasing the button over the knob is what sends the command, and the knob itself then
    // clears the drag.
    k.frame(Vec2{210, 160}, false);
    ASSERT_EQ(k.host.commands.size(), 1u) << c.from;
    EXPECT_EQ(k.host.commands[0].name, "synth_patch");
    EXPECT_EQ(k.host.commands[0].args,
              (json{{"track", "plugin"},
                    {"mods", json::array({json{{"from", c.from}, {"to", "filter1_cutoff"}, {"amount", c.amount}}})}}));
    EXPECT_FALSE(k.ui.src_drag);
  }
  // Again where the row exists: nothing.
  Knobs again;
  // Source 6 already feeds this row from slot 2, so a second drop must not add a duplicate or
  // change the existing depth.
  again.live = live_with({{2, 6, again.row, 0.2, 0}});
  again.ui.src_drag = ondril::SrcDrag{6, {10, 10}};
  again.frame(Vec2{210, 160}, true);
  again.frame(Vec2{210, 160}, false);
  EXPECT_TRUE(again.host.commands.empty());
  // A row that is no destination shows no target and takes no drop.
  Knobs none;
  none.row = row_of("voices");
  ASSERT_FALSE(dsp::ondril::dest_id(none.row));
  none.ui.src_drag = ondril::SrcDrag{6, {10, 10}};
  none.frame(Vec2{210, 160}, true);
  // 27 + 7 is the radius of the target ring checked above.
  for (const Shape& s : none.rig.shapes_of(K::Circle)) EXPECT_NE(s.radius, 27 + 7);
  none.frame(Vec2{210, 160}, false);
  EXPECT_TRUE(none.host.commands.empty());
}

TEST(OndrilControls, TheKnobShowsItsValueTextAndLabel) {
  Knobs k;
  k.host.values["filter1_cutoff"] = 1000;
  k.frame();
  // The expected text comes from the synth's own formatter, so the knob has to agree with it on
  // rounding and unit.
  const Shape* value = k.rig.text_shape(dsp::ondril::patch::text(k.row, 1000));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->color, st::TEXT);  // away from the default
  EXPECT_EQ(value->size, 11);
  const Shape* label = k.rig.text_shape("CUTOFF");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->color, st::TEXT_FAINT);
  EXPECT_EQ(label->spacing, 1.6f);
}

// The context menu's rows: the remove lines name each row with its depth; a shared source and
// destination takes out exactly the listed slot.
TEST(OndrilControls, RemoveLinesAndTheirEdits) {
  const uint32_t r = row_of("filter1_cutoff");
  // Slots 2 and 5 hold the same source and destination, so naming the pair cannot tell them apart.
  const ondril::Live l = live_with({{2, 5, r, 0.5, 0}, {4, 15, r, -0.25, 0}, {5, 5, r, 0.1, 0}});
  const std::vector<std::string> lines = ondril::remove_lines(l, r);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Remove lfo1 \u2192 filter1_cutoff  (" + dsp::ondril::patch::depth_text(r, 0.5) + ")");
  EXPECT_EQ(lines[1], "Remove macro1 \u2192 filter1_cutoff  (" + dsp::ondril::patch::depth_text(r, -0.25) + ")");
  const json first = ondril::remove_edit(l, r, 0, "plugin");
  EXPECT_EQ(first, (json{{"track", "plugin"},
                         {"mods", json::array({json{{"from", "lfo1"}, {"to", "filter1_cutoff"}, {"amount", 0}}})}}));
  // The JSON library treats 0 and 0.0 as equal, so the comparison above would accept either; the
  // number's type needs its own check.
  EXPECT_TRUE(first["mods"][0]["amount"].is_number_integer());
  EXPECT_EQ(ondril::remove_edit(l, r, 1, "plugin")["mods"][0]["from"], "macro1");
  // The second row of the same pair is removed through its slot's parameters. Slots count from 0
  // and parameter names from 1, so slot 5 is cleared as mod6.
  EXPECT_EQ(ondril::remove_edit(l, r, 2, "plugin"),
            (json{{"track", "plugin"}, {"params", {{"mod6_src", 0}, {"mod6_dst", 0}, {"mod6_amt", 0}, {"mod6_via", 0}}}}));
  EXPECT_NE(ondril::knob_tip(l, r, "cutoff", "1 kHz").find("modulated by lfo1 "), std::string::npos);
  EXPECT_EQ(ondril::knob_tip(ondril::Live{}, r, "cutoff", "1 kHz"),
            "cutoff\n1 kHz\nDrag up/down \u00B7 Shift for fine \u00B7 double-click to reset");
}

// The centre of row i of the open popup (rows of equal height from its top).
Vec2 menu_row(size_t i) {
  // Reads ImGui's internal popup stack. With no popup open it answers a point outside the frame,
  // so a click there hits nothing and the test's expectations fail instead of a null window being
  // read. The even pitch holds only down to the first separator.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.Size == 0 || !g.OpenPopupStack[0].Window) return {-100, -100};
  ImGuiWindow* w = g.OpenPopupStack[0].Window;
  const float pitch = g.FontSize + g.Style.ItemSpacing.y;
  return {w->Pos.x + 20, w->Pos.y + w->WindowPadding.y + pitch * float(i) + g.FontSize / 2};
}
// The centre of the popup's last row.
Vec2 menu_last() {
  // Measured up from the bottom edge, so the number of rows and separators above does not matter.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.Size == 0 || !g.OpenPopupStack[0].Window) return {-100, -100};
  ImGuiWindow* w = g.OpenPopupStack[0].Window;
  return {w->Pos.x + 20, w->Pos.y + w->Size.y - w->WindowPadding.y - g.FontSize / 2};
}

TEST(OndrilControls, TheContextMenuRemovesResetsAndForgetsTheController) {
  // Hover, secondary press, release, then one more frame so that the popup is laid out before its
  // rows are located.
  auto open = [](Knobs& k) {
    const Vec2 c{200, 150};
    k.frame(c);
    k.frame(c, false, true);
    k.frame(c, false, false);
    k.frame(c);
  };
  auto pick = [](Knobs& k, Vec2 at) {
    k.frame(at);
    k.frame(at, true);
    k.frame(at);
  };
  Knobs reset;
  reset.host.values["filter1_cutoff"] = 500;
  open(reset);
  // The menu's last row is the reset to the default.
  pick(reset, menu_last());
  ASSERT_FALSE(reset.values().empty());
  EXPECT_EQ(reset.values().back().value, 20000);

  // With a controller routed to the knob the MIDI rows name it: the second forgets it.
  Knobs midi;
  midi.host.controllers["filter1_cutoff"] = "CC 1";
  open(midi);
  pick(midi, menu_row(1));
  EXPECT_EQ(midi.host.forgotten, std::vector<std::string>{"filter1_cutoff"});

  // A modulated knob's remove line (the row after the MIDI rows and the separator).
  Knobs mod;
  mod.live = live_with({{0, 5, mod.row, 0.5, 0}});
  open(mod);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const Vec2 learn = menu_row(0);
  // A separator takes one point of line plus the usual spacing. With no controller routed there is
  // a single MIDI row, so the remove line is one row pitch and one separator below it.
  const float sep = g.Style.ItemSpacing.y + 1;
  pick(mod, {learn.x, learn.y + g.FontSize + g.Style.ItemSpacing.y + sep});
  ASSERT_EQ(mod.host.commands.size(), 1u);
  EXPECT_EQ(mod.host.commands[0].args["mods"][0]["amount"], 0);
}

// --- fields, lists and switches ---

struct Controls {
  // Like the knob fixture but with no control of its own: the test passes the drawing code, which
  // runs once in each frame.
  Host host;
  model::Plugin model{.instance_id = "plugin", .device_id = "ondril"};
  testing_host::Rig rig{{400, 300}};
  Controls() { rig.record = true; }
  template <class Draw>
  void frame(Draw&& draw, std::optional<Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down, [&](const ui::Ui& u) { draw(u); });
  }
};

TEST(OndrilControls, NumericFieldsShowSignedWholeNumbersAndPercents) {
  const ui::Rect r{{100, 100}, {150, 118}};
  // Values are rounded before the sign and colour are chosen: -0.4 becomes a plain 0 in the faint
  // colour, not "-0". Percent fields multiply by 100 and carry no plus sign.
  struct Case {
    const char* row;
    double value;
    bool pct;
    const char* text;
    ui::Color colour;
  } cases[] = {{"osc1_semi", 7.2, false, "+7", st::TEXT},    {"osc1_semi", -0.4, false, "0", st::TEXT_FAINT},
               {"osc1_semi", -3, false, "-3", st::TEXT},     {"osc1_octave", 2, false, "+2", st::TEXT},
               {"osc1_level", 0.42, true, "42%", st::TEXT}};
  for (const Case& c : cases) {
    Controls k;
    k.host.values[c.row] = c.value;
    k.frame([&](const ui::Ui& u) {
      if (c.pct)
        ondril::tnum_pct(k.host, u, r, k.model, row_of(c.row));
      else
        ondril::tnum(k.host, u, r, k.model, row_of(c.row));
    });
    const Shape* t = k.rig.text_shape(c.text);
    ASSERT_NE(t, nullptr) << c.row << " " << c.value;
    EXPECT_EQ(t->color, c.colour);
    EXPECT_EQ(t->family, ui::Family::Num);
    EXPECT_EQ(t->size, 10);
  }
}

TEST(OndrilControls, ANumericFieldDragMovesByTheRange) {
  // The travel does not depend on the field's size: 110 points cover the whole range, here 8
  // octaves, although the field is 50 points wide.
  const ui::Rect r{{100, 100}, {150, 118}};
  Controls k;
  const uint32_t row = row_of("osc1_octave");
  testing_host::Rig::drag(r.centre(), -14, false, [&](std::optional<Vec2> p, bool down, bool) {
    k.frame([&](const ui::Ui& u) { ondril::tnum(k.host, u, r, k.model, row); }, p, down);
  });
  ASSERT_GE(k.host.events.size(), 3u);
  EXPECT_EQ(k.host.events.front().kind, Ev::Begin);
  EXPECT_EQ(k.host.events.back().kind, Ev::End);
  EXPECT_EQ(k.host.values["osc1_octave"], 1);  // 14 x 8 / 110 = 1.02, in whole octaves
}

TEST(OndrilControls, AChoiceListStartsAtItsRowsMinimum) {
  const uint32_t row = row_of("fx_gate_rate");
  const auto names = *dsp::ondril::enum_names(row);
  const std::vector<std::string_view> items = ondril::choice_items(row);
  // This row's minimum is 1, so the name for 0 is left out and entry i stands for the value i + 1.
  ASSERT_EQ(items.size(), names.size() - 1);
  EXPECT_EQ(items[0], names[1]);
  Controls k;
  k.host.values["fx_gate_rate"] = 1;
  k.frame([&](const ui::Ui& u) { ondril::tdrop(k.host, u, {{50, 50}, {200, 72}}, k.model, row, st::ACCENT); });
  EXPECT_NE(k.rig.text_shape(names[1]), nullptr);  // entry 0 for the value 1
}

// Every row's list is its names from the row's minimum on; a list drawn frame after frame is read
// from where it is kept, not made again.
TEST(OndrilControls, ChoiceListsAreKeptAndHoldEachRowsNamesFromItsMinimum) {
  // Counts the rows that have a list, so that the test cannot pass with every list empty.
  size_t lists = 0;
  for (uint32_t row = 0; row < dsp::ondril::kRows; ++row) {
    SCOPED_TRACE(dsp::ondril::PARAMS[row].name);
    const auto names = dsp::ondril::enum_names(row);
    const std::vector<std::string_view>& items = ondril::choice_items(row);
    if (!names) {
      EXPECT_TRUE(items.empty());
      continue;
    }
    // A negative minimum is raised to 0 before it is used as an index into the names.
    const size_t m = size_t(std::max(0.0, std::round(dsp::ondril::PARAMS[row].min)));
    ASSERT_LE(m, names->size());
    EXPECT_EQ(items, std::vector<std::string_view>(names->begin() + ptrdiff_t(m), names->end()));
    // Counting starts after the first request, which may build the list; the second must return
    // the same object without allocating.
    testing_support::AllocCounter count;
    const std::vector<std::string_view>& again = ondril::choice_items(row);
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_EQ(&again, &items);
    lists += !items.empty();
  }
  EXPECT_GT(lists, 10u);
  // One past the last row is answered with an empty list.
  EXPECT_TRUE(ondril::choice_items(dsp::ondril::kRows).empty());
}

TEST(OndrilControls, SwitchesToggleTheirRowAndAnswerTheStateTheyRead) {
  const uint32_t row = row_of("osc1_on");
  for (double start : {0.0, 1.0}) {
    for (bool lamp : {true, false}) {
      Controls k;
      k.host.values["osc1_on"] = start;
      const ui::Rect r{{100, 100}, {160, 122}};
      bool answered = false;
      auto draw = [&](const ui::Ui& u) {
        answered = lamp ? ondril::tlamp(k.host, u, r, k.model, row, st::ACCENT)
                        : ondril::tlatch(k.host, u, r, k.model, row, "OSC 1", st::ACCENT);
      };
      k.frame(draw, r.centre());
      // Hovering alone changes nothing; the answer is the row's current state.
      EXPECT_EQ(answered, start > 0.5);
      k.frame(draw, r.centre(), true);
      k.frame(draw, r.centre());
      EXPECT_EQ(answered, start > 0.5);  // the state read at the frame's start
      // The whole event list is compared, so one click must give exactly one gesture with one
      // value, the opposite of the starting state.
      EXPECT_EQ(k.host.events, (std::vector<Ev>{{Ev::Begin, "osc1_on", 0}, {Ev::Value, "osc1_on", 1 - start},
                                                {Ev::End, "osc1_on", 0}}));
    }
  }
}

TEST(OndrilControls, AKnobRowIsCentredInCellsOfAtMostSizePlus46) {
  Controls k;
  ondril::OndrilUi ui;
  ondril::Live live;
  const std::pair<uint32_t, std::string_view> items[] = {
      {row_of("osc1_level"), "LEVEL"}, {row_of("osc1_semi"), "SEMI"}, {row_of("filter1_cutoff"), "CUTOFF"}};
  std::map<std::string, ui::Rect> exposed;
  k.frame([&](const ui::Ui& base) {
    // The exposer is set on a copy of the frame's Ui. It is a plain function with a context
    // pointer, so the lambda captures nothing and gets the map through that pointer.
    ui::Ui u = base;
    u.set_exposer([](void* to, std::string_view n, ui::Rect r) { (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(n)] = r; },
                  &exposed);
    ondril::tk_row(k.host, u, ui, live, {{0, 20}, {400, 120}}, "plugin", k.model, 36, items, st::ACCENT);
  });
  // Cells of 82 points centred on 200: 118, 200, 282; centres 5 + 18 below the top.
  EXPECT_FLOAT_EQ(exposed.at("osc1_level").centre().x, 118);
  // An even share would be 400 / 3 = 133 points, more than the limit of 36 + 46 = 82. Three cells
  // of 82 take 246, which leaves 77 on either side, so the first centre is 77 + 41 = 118.
  EXPECT_FLOAT_EQ(exposed.at("osc1_semi").centre().x, 200);
  EXPECT_FLOAT_EQ(exposed.at("filter1_cutoff").centre().x, 282);
  EXPECT_FLOAT_EQ(exposed.at("osc1_semi").centre().y, 43);
}

}  // namespace
