// The amp-capture panel frame by frame with a recording host: its requests and answers, the rig
// rows and their detail lines, the layout's choice and geometry, the top bar with the A/B switch,
// the rig list with saving and loading, and the panel's knob.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/kavori/rig.h"
#include "panels/host/test_host.h"
#include "panels/kavori/panel.h"
#include "tests/panels/kavori/kv_host.h"
#include "tests/panels/rig.h"
#include "tests/support/nam_fixtures.h"

namespace {

using nlohmann::json;
using Outcome = commands::Outcome;
using kavori_test::KvHost;

// Drives the whole panel frame by frame and checks what it draws, asks for and sends. PanelRig
// holds everything that lives across frames: the host, the panel's UI state, the model and the
// recording painter. Each draw refills a map from widget names to rectangles, and clicks find
// their target there. Answers travel the other way: a test puts an Outcome in the host's replies
// under the request's key, and the next frame takes it. Drawing therefore has to come between a
// reply and the checks on its effect.
model::Plugin model_of(const kavori::Rig& rig) {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "kavori";
  m.state = rig.to_state();
  return m;
}

// The guitar default, "crunch", is what later checks rely on: the summary "Crunch voicing" and the
// save name "Crunch guitar" both come from it.
kavori::Rig starter(bool bass = false) {
  return kavori::Rig::starter(bass ? kavori::Instrument::Bass : kavori::Instrument::Guitar, bass ? "grit" : "crunch");
}

// Builds the answer to the rig list request from kavori::factory() itself, so the starting rows
// keep the order of that table. The user rigs default to an empty array, which gives the list an
// empty section instead of a null.
json factory_answer(json users = json::array()) {
  json starting = json::array();
  for (const kavori::Rig& r : kavori::factory())
    starting.push_back({{"name", r.name}, {"instrument", std::string(r.instrument.word())}, {"voicing", r.voicing},
                        {"about", std::string(r.voicing_record().about)}});
  return {{"folder", "/x"}, {"starting_rigs", starting}, {"user_rigs", users}};
}

// One panel with its state, kept across frames as an editor would keep it. The model may be
// replaced freely before the first frame; a test that replaces it after a frame has been drawn
// raises revision as well.
struct PanelRig {
  rig::Rig frames;
  KvHost host;
  kavori::KavoriUi st;
  model::Plugin model = model_of(starter());
  ui::Rect rect{{0, 0}, {1160, 718}};
  uint64_t revision = 1;
  std::map<std::string, ui::Rect> exposed;

  // The size goes to the frame rig and to the rectangle alike, so the panel fills its window. It
  // replaces the default member value of rect, and 700 x 400 is enough to get the compact layout.
  explicit PanelRig(ui::Vec2 size = {1160, 718}) : frames(size), rect{{0, 0}, size} {}

  // The Ui is copied because the exposer is set on it and the base is const. The map is emptied
  // first, so that a name found in it was drawn in the latest frame and no rectangle is left over
  // from an earlier one.
  void draw(const ui::Ui& base) {
    ui::Ui u = base;
    exposed.clear();
    // The lambda captures nothing; the object reaches it through the pointer given as the second
    // argument.
    u.set_exposer([](void* to, std::string_view name, ui::Rect r) {
      static_cast<PanelRig*>(to)->exposed[std::string(name)] = r;
    }, this);
    kavori::panel(host, u, rect, "plugin", model, st, revision);
  }
  // Without arguments this is a frame with no pointer position, the button up and nothing typed,
  // which is enough to let the panel take an answer.
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, std::string typed = {}) {
    frames.frame({at, down, std::move(typed)}, [&](const ui::Ui& u) { draw(u); });
  }
  // Draws a frame first, so that the target comes from the current state and not from the one
  // before the last reply. A missing name ends only this helper, as a fatal assertion returns from
  // the function it stands in; the test body goes on.
  void click(std::string_view name) {
    frame();
    ASSERT_TRUE(exposed.count(std::string(name))) << name;
    // Taken by value before the click, since drawing the click's frames empties the map.
    const ui::Vec2 at = exposed[std::string(name)].centre();
    frames.click(at, [&](const ui::Ui& u) { draw(u); });
  }
  // The answer to the first rig request, and the frame that takes it.
  void rigs(json answer) {
    // The first frame sends the request and the second one reads the reply, so the reply is set
    // between them.
    frame();
    host.replies["kv_rigs"] = Outcome::ok(std::move(answer));
    frame();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const ui::Shape& s : frames.rec.shapes())
      if (s.kind == ui::Shape::Kind::Text) out.push_back(s.text);
    return out;
  }
  // Compares whole strings, so a text that was clipped or broken into lines does not count as
  // shown.
  bool shows(std::string_view t) const {
    for (const std::string& s : texts())
      if (s == t) return true;
    return false;
  }
  // The pointer leads into the recorder's own shapes and is meant for use before the next frame.
  // It is null when no such text was drawn.
  const ui::Shape* text(std::string_view t) const {
    for (const ui::Shape& s : frames.rec.shapes())
      if (s.kind == ui::Shape::Kind::Text && s.text == t) return &s;
    return nullptr;
  }
};

// The detail line takes the first field that is there. A user rig tries the capture, then the
// source, then the voicing with its underscores as blanks; a starting rig tries the capture, then
// its description. Null counts as absent, so a row with null source and capture falls through to
// "high gain voicing".
TEST(KavoriRigRows, DetailLinesAndOddShapes) {
  struct Case {
    json row;
    bool user;
    std::string detail;
  };
  const Case cases[] = {
      {{{"nam", "LSTM, 1 x 8 hidden"}, {"source", "Song A"}, {"voicing", "nam"}}, true, "NAM capture: LSTM, 1 x 8 hidden"},
      {{{"nam", "Linear, 2 taps"}, {"about", "x"}}, false, "NAM capture: Linear, 2 taps"},
      {{{"source", "Song A"}, {"voicing", "high_gain"}}, true, "captured from Song A"},
      {{{"voicing", "high_gain"}, {"source", nullptr}, {"nam", nullptr}}, true, "high gain voicing"},
      {json::object(), true, " voicing"},
      {{{"about", "two stages; chords stay readable"}, {"voicing", "crunch"}}, false, "two stages; chords stay readable"},
      {json::object(), false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kavori::rig_detail(c.row, c.user), c.detail) << c.row.dump();

  // A field of the wrong type is read as absent and not converted: the score "80" is a string, so
  // the row has no score, and the number 3 gives an empty name.
  const kavori::RigRow odd = kavori::rig_row({{"name", 3}, {"score", "80"}, {"instrument", true}}, true);
  EXPECT_EQ(odd.name, "");
  EXPECT_EQ(odd.instrument, "");
  EXPECT_FALSE(odd.score);
  const kavori::RigRow not_object = kavori::rig_row(json::array({1, 2}), false);
  EXPECT_EQ(not_object.name, "");
  EXPECT_EQ(not_object.detail, "");
  // Whole numbers and fractions both count as scores, and a negative one passes through without
  // being clamped.
  EXPECT_EQ(kavori::rig_row({{"score", 81}}, true).score, std::optional<double>(81));
  EXPECT_EQ(kavori::rig_row({{"score", -2.5}}, true).score, std::optional<double>(-2.5));
}

TEST(KavoriPanel, AskForTheRigListOnceAndReadItsAnswer) {
  PanelRig r;
  r.frame();
  // A second frame while the request is still open must not send it again, hence the count of one
  // below.
  r.frame();
  ASSERT_EQ(r.host.requests.size(), 1u);
  EXPECT_EQ(r.host.requests[0].key, "kv_rigs");
  EXPECT_EQ(r.host.requests[0].name, "kavori_rigs");
  EXPECT_EQ(r.host.requests[0].args, json::object());
  EXPECT_TRUE(r.shows("Reading rigs\xE2\x80\xA6"));

  // The answer names the starting rigs first, but the rows put the user's first: Mine, Other and
  // the bare 5 take indices 0 to 2, and Crunch guitar comes to 3.
  const json answer = {{"starting_rigs", {{{"name", "Crunch guitar"}, {"about", "a"}}}},
                       {"user_rigs", {{{"name", "Mine"}, {"source", "S"}}, {{"name", "Other"}, {"score", 70}}, 5}}};
  r.host.replies["kv_rigs"] = Outcome::ok(answer);
  r.frame();
  ASSERT_TRUE(r.st.rigs);
  ASSERT_EQ(r.st.rigs->size(), 4u);  // the entry that is no object still makes a row
  EXPECT_EQ((*r.st.rigs)[0].name, "Mine");
  EXPECT_TRUE((*r.st.rigs)[0].user);
  EXPECT_EQ((*r.st.rigs)[3].name, "Crunch guitar");
  EXPECT_FALSE((*r.st.rigs)[3].user);
  EXPECT_EQ(r.host.requests.size(), 1u);

  PanelRig e;
  e.frame();
  // A failure leaves a list that is set but empty. That differs from an unset list, which the
  // panel asks for again, and the error stays off the status line.
  e.host.replies["kv_rigs"] = Outcome::fail("no presets folder");
  e.frame();
  ASSERT_TRUE(e.st.rigs);
  EXPECT_TRUE(e.st.rigs->empty());
  EXPECT_TRUE(e.host.status_text.empty());
}

// A successful save drops the rig list and clears the typed name, so the panel asks for a fresh
// list that can contain the new rig. A failed save only reports its text as an error.
TEST(KavoriPanel, SaveAnswers) {
  PanelRig r;
  r.rigs(factory_answer());
  r.st.save_name = "Lead";
  // The reply is planted without a click on Save, so no save request is recorded. The two requests
  // counted below are both for the rig list.
  r.host.replies["kv_save"] = Outcome::ok({{"file", "/p/Lead.json"}, {"save", "Lead"}});
  r.frame();
  EXPECT_FALSE(r.st.rigs);
  EXPECT_EQ(r.st.save_name, "");
  EXPECT_EQ(r.host.status_text, "Saved rig Lead");
  EXPECT_FALSE(r.host.status_error);
  r.frame();
  ASSERT_EQ(r.host.requests.size(), 2u);
  EXPECT_EQ(r.host.requests[1].key, "kv_rigs");

  r.host.replies["kv_save"] = Outcome::fail("the preset needs a name");
  r.frame();
  EXPECT_EQ(r.host.status_text, "the preset needs a name");
  EXPECT_TRUE(r.host.status_error);
}

// Follows the whole chain: the click opens a dialog, the dialog's answer starts the load, and the
// load's answer becomes the status line. The instrument is noted at the click, because the path
// arrives in a later frame.
TEST(KavoriPanel, LoadingANamFile) {
  PanelRig r;
  r.model = model_of(starter(true));
  r.click("kv_nam_plug");
  ASSERT_EQ(r.host.dialogs.size(), 1u);
  EXPECT_EQ(r.host.dialogs[0], (std::vector<std::string>{"kv_pick_nam", "Load a NAM capture", "NAM capture", "nam"}));
  EXPECT_EQ(r.st.nam_instrument, "bass");
  // The rig list request is already recorded by now, so the checks compare with this count instead
  // of zero.
  const size_t before = r.host.requests.size();
  // A dialog that fails is treated as cancelled and stays silent, whereas a load that fails
  // further down is shown as an error.
  r.host.replies["kv_pick_nam"] = Outcome::fail("cancelled");
  r.frame();
  EXPECT_EQ(r.host.requests.size(), before);
  EXPECT_TRUE(r.host.status_text.empty());
  // The dialog answers with a plain string, the path, which goes into the load request unchanged
  // along with the remembered "bass".
  r.host.replies["kv_pick_nam"] = Outcome::ok("captures/y.nam");
  r.frame();
  ASSERT_EQ(r.host.requests.size(), before + 1);
  EXPECT_EQ(r.host.requests.back().key, "kv_load_nam");
  EXPECT_EQ(r.host.requests.back().name, "kavori_load");
  EXPECT_EQ(r.host.requests.back().args,
            (json{{"track", "plugin"}, {"file", "captures/y.nam"}, {"instrument", "bass"}}));
  r.host.replies["kv_load_nam"] = Outcome::ok({{"rig", "Warm Lead"}});
  r.frame();
  EXPECT_EQ(r.host.status_text, "Loaded NAM capture Warm Lead");
  EXPECT_FALSE(r.host.status_error);
  // The answer's warning (a capture too heavy to play live) follows on the status line.
  r.host.replies["kv_load_nam"] = Outcome::ok({{"rig", "Big"}, {"warning", "it plays in offline renders only"}});
  r.frame();
  EXPECT_EQ(r.host.status_text, "Loaded NAM capture Big: it plays in offline renders only");
  EXPECT_FALSE(r.host.status_error);
  r.host.replies["kv_load_nam"] = Outcome::fail("not a NAM capture: no \"weights\"");
  r.frame();
  EXPECT_TRUE(r.host.status_error);
  // An answer of an unexpected shape shows an empty name, never fails.
  r.host.replies["kv_load_nam"] = Outcome::ok(json::array({1}));
  r.frame();
  EXPECT_EQ(r.host.status_text, "Loaded NAM capture ");
}

// The layout turns compact below a width of 800 or a height of 460. The cases sit on both edges:
// 799 fails by its width alone, 459 by its height alone, and 800 x 460 is just wide enough. Within
// the compact layout, nine knobs need a width of 549.
TEST(KavoriLayout, CompactOrWide) {
  struct Case {
    float w, h;
    bool compact;
  };
  for (const Case& c : {Case{799, 740, true}, Case{800, 459, true}, Case{800, 460, false}, Case{1160, 718, false}})
    EXPECT_EQ(kavori::compact_layout({{0, 0}, {c.w, c.h}}), c.compact) << c.w << " x " << c.h;
  EXPECT_EQ(kavori::compact_layout_of({{0, 0}, {548, 400}}).knobs, 6);
  EXPECT_EQ(kavori::compact_layout_of({{0, 0}, {549, 400}}).knobs, 9);
}

TEST(KavoriLayout, WideGeometry) {
  const kavori::Wide L = kavori::wide_layout({{0, 0}, {1160, 718}});
  EXPECT_EQ(L.right_left, 804);
  EXPECT_EQ(L.inner.max.x, 1134);
  EXPECT_EQ(L.left, 26);
  EXPECT_EQ(L.left_right, 752);
  // The separator lies halfway between the two columns: (752 + 804) / 2 = 778. Rounding and adding
  // a half puts the line on a pixel centre.
  EXPECT_EQ(std::round(L.vsep) + 0.5f, 778.5f);
  EXPECT_EQ(std::round(L.hsep) + 0.5f, 57.5f);
  EXPECT_EQ(L.reset, (ui::Rect{{696, 603}, {752, 622}}));
  EXPECT_EQ(L.result, (ui::Rect{{26, 238}, {752, 566}}));
  // Nine knobs of 74 in three groups with 30 more between groups fill the width: 9 x 74 + 2 x 30 =
  // 726, which is 752 - 26. The first centre is 26 + 37 = 63, and the group separators fall midway
  // between neighbours, such as (211 + 315) / 2 = 263.
  const float xs[9] = {63, 137, 211, 315, 389, 463, 537, 641, 715};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(L.knobs[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(L.knobs[i].y, 649);
  }
  EXPECT_EQ(std::round(L.group_seps[0]) + 0.5f, 263.5f);
  EXPECT_EQ(std::round(L.group_seps[1]) + 0.5f, 589.5f);

  // Drawn: the separators, the knobs where the layout puts them, and Reset.
  PanelRig r;
  r.frame();
  // The points are compared exactly and in drawing order. That works because these coordinates are
  // whole or half numbers, which a float holds without error.
  auto has_line = [&](ui::Vec2 a, ui::Vec2 b) {
    for (const ui::Shape& s : r.frames.rec.shapes())
      if (s.kind == ui::Shape::Kind::Line && s.points[0] == a && s.points[1] == b && s.width == 1.0f &&
          s.color == palette::kPhantomRule)
        return true;
    return false;
  };
  EXPECT_TRUE(has_line({0, 57.5f}, {1160, 57.5f}));
  EXPECT_TRUE(has_line({778.5f, 57}, {778.5f, 718}));
  EXPECT_TRUE(has_line({263.5f, 637}, {263.5f, 661}));
  EXPECT_TRUE(has_line({589.5f, 637}, {589.5f, 661}));
  EXPECT_EQ(r.exposed["gain"], ui::Rect::centred({137, 649}, 44));
  EXPECT_EQ(r.exposed["level_db"], ui::Rect::centred({715, 649}, 44));
  EXPECT_EQ(r.exposed["kv_reset"], (ui::Rect{{696, 603}, {752, 622}}));
  // Reset goes out as one command carrying a flag, not as a separate edit for every knob.
  r.click("kv_reset");
  ASSERT_EQ(r.host.commands.size(), 1u);
  EXPECT_EQ(r.host.commands[0].name, "kavori_set");
  EXPECT_EQ(r.host.commands[0].args, (json{{"track", "plugin"}, {"reset", true}}));
}

// Two things decide the switch and its note. A target makes the record selectable; without one, a
// rig that carries a report says that it was loaded, and a rig with neither says there is nothing
// to compare yet.
TEST(KavoriTopBar, TheABSwitchAndTheTexts) {
  {  // No record to compare with: drawn, but clicks do nothing.
    PanelRig r;
    r.frame();
    EXPECT_TRUE(r.shows("My guitar through the rig"));
    EXPECT_TRUE(r.shows("The record"));
    EXPECT_TRUE(r.shows("LISTEN"));
    EXPECT_TRUE(r.shows("nothing to compare yet"));
    EXPECT_TRUE(r.shows("Crunch voicing  \xC2\xB7  a starting rig, nothing captured yet"));
    EXPECT_TRUE(r.shows("GUITAR"));
    r.click("kv_ab.1");
    EXPECT_TRUE(r.host.commands.empty());
    EXPECT_EQ(r.text("The record")->color, palette::kPhantomQuiet);
  }
  {  // With a target: picking the record sends the switch, picking the selected option nothing.
    PanelRig r;
    kavori::Rig rig = starter();
    rig.target = "section";
    rig.report.emplace();
    rig.report->source = "Song A";
    r.model = model_of(rig);
    r.frame();
    EXPECT_TRUE(r.shows("Crunch voicing  \xC2\xB7  captured from Song A"));
    EXPECT_FALSE(r.shows("no record to compare: this rig was loaded"));
    // Option 0 is the player's own rig and is selected to begin with, so clicking it sends
    // nothing.
    r.click("kv_ab.0");
    EXPECT_TRUE(r.host.commands.empty());
    r.click("kv_ab.1");
    ASSERT_EQ(r.host.commands.size(), 1u);
    EXPECT_EQ(r.host.commands[0].name, "kavori_ab");
    EXPECT_EQ(r.host.commands[0].args, (json{{"track", "plugin"}, {"target", true}}));
  }
  {  // A NAM rig's summary; a name too long for its room is clipped short of the switch.
    PanelRig r;
    kavori::Rig rig = starter();
    rig.nam = kst::nam_fixture::one_tap(48000, 0.5f);
    rig.nam->file = "Warm Lead.nam";
    rig.name = "Warm Lead";
    r.model = model_of(rig);
    r.frame();
    EXPECT_TRUE(r.shows("NAM capture  \xC2\xB7  Warm Lead.nam"));
    EXPECT_TRUE(r.shows("nothing to compare yet"));
    rig.name = std::string(120, 'W');
    rig.report.emplace();
    r.model = model_of(rig);
    // The model has changed since the last frame, so its revision goes up with it.
    ++r.revision;
    r.frame();
    EXPECT_TRUE(r.shows("no record to compare: this rig was loaded"));
    EXPECT_FALSE(r.shows(rig.name));
    const ui::Rect sw = r.exposed["kv_ab.0"];
    for (const ui::Shape& s : r.frames.rec.shapes())
      if (s.kind == ui::Shape::Kind::Text && s.text.starts_with("WWW")) {
        EXPECT_TRUE(s.text.ends_with("\xE2\x80\xA6"));
        // The width is measured at 15.5, which has to stay the size the panel draws the name at,
        // or the right edge worked out here is not the one on screen.
        EXPECT_LT(s.points[0].x + widgets::text_width(r.frames.rec, s.text, 15.5f), sw.min.x);
      }
  }
  {  // Compact: "Rig" / "Record", 120 wide, no LISTEN, instrument or summary.
    // 700 lies below the 800 of the wide layout but above the 549 from which the compact one has
    // room for all nine knobs.
    PanelRig r({700, 400});
    r.frame();
    EXPECT_TRUE(r.shows("Rig"));
    EXPECT_TRUE(r.shows("Record"));
    EXPECT_FALSE(r.shows("LISTEN"));
    EXPECT_FALSE(r.shows("GUITAR"));
    EXPECT_FLOAT_EQ(r.exposed["kv_ab.0"].width() + r.exposed["kv_ab.1"].width(), 120);
    EXPECT_TRUE(r.exposed.count("tight"));
  }
}

TEST(KavoriRigList, SectionsScrollingLoadingAndSaving) {
  PanelRig r;
  r.rigs(factory_answer());
  EXPECT_TRUE(r.shows("YOUR RIGS"));
  EXPECT_TRUE(r.shows("None saved yet. A captured tone saved here loads in any project."));
  EXPECT_TRUE(r.shows("STARTING RIGS"));
  // The first argument counts all rows and the second the user's among them: here eight starting
  // rigs and none saved.
  EXPECT_EQ(kavori::rigs_content(8, 0), 378);
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(r.exposed.count("kv_rig." + std::to_string(k))) << k;
  // The list is shorter than its area: the wheel does not move it.
  r.frames.frame({r.exposed["kv_rig.3"].centre(), false}, [&](const ui::Ui& u) { r.draw(u); });
  // An offset left from a longer list is pulled back to 0 by the next frame, since everything
  // fits.
  r.st.rig_scroll = 40;
  r.frame(r.exposed["kv_rig.3"].centre());
  EXPECT_EQ(r.st.rig_scroll, 0);

  r.click("kv_rig.1");
  ASSERT_EQ(r.host.commands.size(), 1u);
  EXPECT_EQ(r.host.commands[0].name, "kavori_load");
  EXPECT_EQ(r.host.commands[0].args, (json{{"track", "plugin"}, {"rig", "Edge guitar"}}));

  // With nothing typed, the rig's own name is sent. Typed text is trimmed, so "  Lead " becomes
  // "Lead", and a save that is still unanswered does not hold back the next one.
  r.click("kv_save");
  ASSERT_EQ(r.host.requests.back().key, "kv_save");
  EXPECT_EQ(r.host.requests.back().name, "kavori_save");
  EXPECT_EQ(r.host.requests.back().args, (json{{"track", "plugin"}, {"name", "Crunch guitar"}}));
  r.st.save_name = "  Lead ";
  r.click("kv_save");
  EXPECT_EQ(r.host.requests.back().args, (json{{"track", "plugin"}, {"name", "Lead"}}));
}

TEST(KavoriRigList, ScrollingStopsWithTheLastRow12AboveTheBottom) {
  PanelRig r;
  json users = json::array();
  for (int i = 0; i < 30; ++i) users.push_back({{"name", "Rig " + std::to_string(i)}, {"voicing", "clean"}, {"score", 60 + i}});
  r.rigs(factory_answer(users));
  const kavori::Wide L = kavori::wide_layout(r.rect);
  // The rows scroll in the part of the rectangle that starts 38 below its top, so only that height
  // counts as visible.
  const float area = L.rigs.max.y - (L.rigs.min.y + 38);
  // Far beyond any real offset, so the frame has to clamp it. The limit is the content's height
  // plus 12 less the visible height, which leaves those 12 under the last row.
  r.st.rig_scroll = 1e6f;
  r.frame();
  const float content = kavori::rigs_content(38, 30);
  EXPECT_FLOAT_EQ(r.st.rig_scroll, content + 12 - area);
  // Rows are numbered through both sections: 30 saved rigs and 8 starting rigs end at index 37.
  const ui::Rect last = r.exposed["kv_rig.37"];
  EXPECT_NEAR(L.rigs.max.y - last.max.y, 12, 1e-3);
}

TEST(KavoriKnob, ResetValueTextAndAbsentRows) {
  PanelRig r;
  r.frame();
  // Value texts by unit.
  const dsp::ParamSpec* gain = r.host.spec("gain");
  const dsp::ParamSpec* blend = r.host.spec("cab_blend");
  EXPECT_EQ(kavori::phantom::knob_value_text(*gain, 3.0), "+3.0 dB");
  EXPECT_EQ(kavori::phantom::knob_value_text(*blend, 1.0), "100 %");
  // A double click at the default sends nothing; away from it, the default.
  for (double start : {0.0, 3.0}) {
    PanelRig d;
    d.host.values["gain"] = start;
    d.frame();
    const ui::Vec2 at = d.exposed["gain"].centre();
    d.frame(at);
    for (int i = 0; i < 2; ++i) {
      d.frame(at, true);
      d.frame(at, false);
    }
    if (start == 0.0) {
      EXPECT_TRUE(d.host.events.empty());
    } else {
      ASSERT_EQ(d.host.events.size(), 3u);
      // The value change is the middle one of three recorded events, and it carries the default,
      // 0.
      EXPECT_EQ(d.host.events[1], (host::TestHost::Event{host::TestHost::Event::Value, "gain", 0.0}));
    }
  }
  // A parameter the device does not have draws nothing.
  r.frames.frame({}, [&](const ui::Ui& u) { kavori::phantom::knob(r.host, u, 50, 50, 44, "nope", "NOPE"); });
  EXPECT_TRUE(r.frames.rec.shapes().empty());
}

}  // namespace

