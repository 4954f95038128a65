// The amp-capture panel's result view on the wide layout's 726 x 328 rectangle with a recording
// host: its column and chart, the MATCH face's score, confidence, facts and advice, the NAM
// CAPTURE face's cabinet switch and load button, and the START HERE face's steps and chips.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/kavori/rig.h"
#include "panels/kavori/panel.h"
#include "tests/panels/kavori/kv_host.h"
#include "tests/panels/rig.h"

namespace {

using kavori::Derived;
using kavori::Report;
using kavori_test::KvHost;
using nlohmann::json;
using Outcome = commands::Outcome;

// Draws the result view by itself on the rectangle the wide layout gives it in a 1160 x 718
// window. The rig decides which face appears: one with a report shows the match, one with a NAM
// capture shows that, and one with neither shows the first steps. ResultRig derives the view's
// data from the rig before any frame, work that comes ahead of the view. The tests then read the
// recorded text and lines by position, or click exposed names and look at the host's record.
const ui::Rect kRect{{26, 238}, {752, 566}};

// The view takes no model and reads the rig from st.derived, which the constructor fills once. To
// show another rig a test builds another ResultRig; only the rectangle and the UI state may be
// changed later.
struct ResultRig {
  rig::Rig frames{{1160, 718}};
  KvHost host;
  kavori::KavoriUi st;
  ui::Rect rect = kRect;
  std::map<std::string, ui::Rect> exposed;

  explicit ResultRig(const kavori::Rig& rig) {
    model::Plugin m;
    m.instance_id = "plugin";
    m.state = rig.to_state();
    kavori::derive(st.derived, m, 1);
  }
  void draw(const ui::Ui& base) {
    ui::Ui u = base;
    exposed.clear();
    u.set_exposer([](void* to, std::string_view name, ui::Rect r) { static_cast<ResultRig*>(to)->exposed[std::string(name)] = r; },
                  this);
    kavori::kv_result(host, u, rect, "plugin", st);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt) { frames.frame({at, false}, [&](const ui::Ui& u) { draw(u); }); }
  void click(const std::string& name) {
    frame();
    ASSERT_TRUE(exposed.count(name)) << name;
    frames.click(exposed[name].centre(), [&](const ui::Ui& u) { draw(u); });
  }
  // Returns the shapes and not just their strings, since the tests also need position and clip.
  std::vector<ui::Shape> texts() const {
    std::vector<ui::Shape> out;
    for (const ui::Shape& s : frames.rec.shapes())
      if (s.kind == ui::Shape::Kind::Text) out.push_back(s);
    return out;
  }
  bool shows(std::string_view t) const {
    for (const ui::Shape& s : texts())
      if (s.text == t) return true;
    return false;
  }
  // The rows of text that start at x, joined by blanks, in drawing order.
  std::string column_at(float x) const {
    // Text broken into lines is put together again this way, so a check can name a whole sentence
    // without knowing where it wraps.
    std::string out;
    for (const ui::Shape& s : texts())
      if (std::fabs(s.points[0].x - x) < 0.01f) out += (out.empty() ? "" : " ") + s.text;
    return out;
  }
};

kavori::Rig rig_with(Report rep, bool bass = false) {
  kavori::Rig r = kavori::Rig::starter(bass ? kavori::Instrument::Bass : kavori::Instrument::Guitar, "crunch");
  r.report = std::move(rep);
  return r;
}

Report report(double confidence = 0.8) {
  Report rep;
  rep.score = 87;
  rep.confidence = confidence;
  rep.isolation = "model";
  rep.fitted_with = "di";
  rep.used_seconds = 3.24;
  return rep;
}

json factory_rows() {
  json starting = json::array();
  for (const kavori::Rig& r : kavori::factory())
    starting.push_back({{"name", r.name}, {"instrument", std::string(r.instrument.word())},
                        {"about", std::string(r.voicing_record().about)}});
  return {{"starting_rigs", starting}, {"user_rigs", json::array()}};
}

TEST(KavoriResult, ColumnAndChart) {
  const kavori::ResultGeometry g = kavori::result_geometry(kRect);
  // The chart takes the left part up to 422, and after a gap of 40 the text column runs from 462
  // to 752. Both start 22 below the top at 260, under the heading.
  EXPECT_EQ(g.x, 462);
  EXPECT_EQ(g.chart, (ui::Rect{{26, 260}, {422, 566}}));
  ResultRig r(kavori::Rig::starter(kavori::Instrument::Guitar, "crunch"));
  r.frame();
  EXPECT_TRUE(r.shows("START HERE"));
  for (const ui::Shape& s : r.frames.rec.shapes())
    if (s.kind == ui::Shape::Kind::Text && s.points[0].y > 250 && s.points[0].x >= 462) {
      ASSERT_TRUE(s.clip);
      EXPECT_EQ(*s.clip, (ui::Rect{{462, 260}, {752, 566}}));
    }
}

TEST(KavoriResult, MatchScoreAndConfidence) {
  struct Case {
    double confidence;
    bool scored;
    std::string line;
    ui::Color bar;
  };
  // The word and the colour follow the exact confidence, while the percentage is rounded: 0.449
  // prints as 45 % and still counts as low. Fair starts at 0.45 and high at 0.7. Whether a score
  // is shown depends on the report's scored flag, not on the confidence.
  for (const Case& c : {Case{0.449, false, "low: 45 % of what was read was the guitar", palette::kPhantomLow},
                        Case{0.45, true, "fair: 45 % of what was read was the guitar", palette::kPhantomAccent},
                        Case{0.7, true, "high: 70 % of what was read was the guitar", palette::kPhantomAccent}}) {
    SCOPED_TRACE(c.confidence);
    Report rep = report(c.confidence);
    rep.scored = c.scored;
    ResultRig r(rig_with(rep));
    r.frame();
    EXPECT_TRUE(r.shows("MATCH"));
    EXPECT_TRUE(r.shows("CONFIDENCE"));
    EXPECT_EQ(r.shows("Not scored"), !c.scored);
    EXPECT_EQ(r.shows("judge it by ear with A/B"), !c.scored);
    EXPECT_EQ(r.shows("87"), c.scored);
    EXPECT_EQ(r.column_at(612), "CONFIDENCE " + c.line);
    // The bar: its track from 612 to 752 at y 293.5, its fill in the confidence's colour.
    bool track = false, fill = false;
    for (const ui::Shape& s : r.frames.rec.shapes()) {
      // Track and fill start at the same point, so the end and the colour tell them apart.
      if (s.kind != ui::Shape::Kind::Line || s.points[0] != ui::Vec2{612, 293.5f}) continue;
      track |= s.points[1] == ui::Vec2{752, 293.5f} && s.color == palette::kPhantomTrack;
      fill |= s.color == c.bar && s.width == 1.5f;
    }
    EXPECT_TRUE(track);
    EXPECT_TRUE(fill);
  }
}

TEST(KavoriResult, FactsLines) {
  struct Case {
    std::string isolation, fitted;
    double seconds;
    std::string line;
  };
  // An empty isolation is left out, "model" and "exposed" have wordings of their own, and another
  // value such as "stems" is put in as it is. Only the lower-case "di" means the player's own DI:
  // "DI" is described as built-in string signals. Seconds keep one decimal, so 3.24 reads 3.2.
  for (const Case& c : {Case{"", "di", 3.24, "fitted with your DI  \xC2\xB7  3.2 s used"},
                        Case{"model", "DI", 12, "isolated by the separation model  \xC2\xB7  fitted with built-in string "
                                                "signals  \xC2\xB7  12.0 s used"},
                        Case{"exposed", "di", 1, "taken as it is  \xC2\xB7  fitted with your DI  \xC2\xB7  1.0 s used"},
                        Case{"stems", "di", 1, "isolated by stems  \xC2\xB7  fitted with your DI  \xC2\xB7  1.0 s used"}}) {
    Report rep;
    rep.isolation = c.isolation;
    rep.fitted_with = c.fitted;
    rep.used_seconds = c.seconds;
    EXPECT_EQ(kavori::facts_line(rep), c.line);
  }
}

TEST(KavoriResult, AdviceStopsWithWhatDidNotFit) {
  Report rep = report();
  for (int i = 0; i < 20; ++i)
    rep.limits.push_back("Limit " + std::to_string(i) + " (di): a note long enough to run over three lines of the "
                         "narrow column that the result view gives its advice, at this size.");
  ResultRig r(rig_with(rep));
  r.frame();
  EXPECT_TRUE(r.shows("WHAT LIMITS IT"));
  // A note wraps over several lines but only its first begins with "Limit ", so this counts notes.
  // With the number in front of "more", it must add up to all twenty, so no note is lost without a
  // trace.
  size_t drawn = 0, more = 0;
  for (const ui::Shape& s : r.texts()) {
    if (s.text.starts_with("Limit ")) {
      ++drawn;
      EXPECT_EQ(s.text.find("(di)"), std::string::npos);
    }
    if (s.text.ends_with(" more")) more = std::stoul(s.text);
  }
  ASSERT_GT(drawn, 0u);
  ASSERT_GT(more, 0u);
  EXPECT_EQ(drawn + more, 20u);
  EXPECT_TRUE(r.exposed.count("kv_limits_more"));
  // The notes that were left out are joined with an empty line between them, starting at the given
  // index: 18 gives the last two of twenty.
  EXPECT_EQ(kavori::limits_from(rep, 18),
            kavori::limit_text(rep.limits[18]) + "\n\n" + kavori::limit_text(rep.limits[19]));
  EXPECT_EQ(kavori::limit_text("a (di) b (di)"), "a b");

  // No room left above bottom - 30 after the facts: no advice section at all.
  ResultRig tight(rig_with(rep));
  tight.rect = {{26, 238}, {752, 480}};
  tight.frame();
  EXPECT_FALSE(tight.shows("WHAT LIMITS IT"));
  for (const ui::Shape& s : tight.texts()) EXPECT_FALSE(s.text.ends_with(" more")) << s.text;
}

TEST(KavoriResult, NamCabinetSwitchAndAnotherCapture) {
  kavori::Rig rig = kavori::Rig::starter(kavori::Instrument::Bass, "grit");
  rig.nam = *kavori::nam::Capture::parse(
      R"({"architecture":"Linear","config":{"receptive_field":1},"weights":[0.5],"sample_rate":48000})", "/c/amp.nam");
  // A cabinet curve that is flat at 0 dB counts as no cabinet, which is why option 1 is the
  // selected one below.
  rig.cab_db.assign(60, 0.0f);
  ResultRig r(rig);
  r.frame();
  EXPECT_TRUE(r.shows("NAM CAPTURE"));
  EXPECT_TRUE(r.shows("CABINET AFTER THE CAPTURE"));
  EXPECT_LE(r.exposed["kv_nam_cab.0"].width() + r.exposed["kv_nam_cab.1"].width(), 260.0f + 1e-3f);
  r.click("kv_nam_cab.1");  // already selected: no cabinet
  EXPECT_TRUE(r.host.requests.empty());
  // The cabinet request has its own key although it uses the same kavori_load as a file does, so
  // its answer is not mistaken for that of a loaded capture.
  r.click("kv_nam_cab.0");
  ASSERT_EQ(r.host.requests.size(), 1u);
  EXPECT_EQ(r.host.requests[0].key, "kv_cab");
  EXPECT_EQ(r.host.requests[0].name, "kavori_load");
  EXPECT_EQ(r.host.requests[0].args, (json{{"track", "plugin"}, {"cab", true}}));
  // While it is out the switch takes no clicks.
  r.click("kv_nam_cab.0");
  EXPECT_EQ(r.host.requests.size(), 1u);

  r.click("kv_nam_again");
  EXPECT_EQ(r.st.nam_instrument, "bass");
  ASSERT_EQ(r.host.dialogs.size(), 1u);
  EXPECT_EQ(r.host.dialogs[0], (std::vector<std::string>{"kv_pick_nam", "Load a NAM capture", "NAM capture", "nam"}));
}

TEST(KavoriResult, StartHereStepsAndChips) {
  // Until the rig list has arrived, the heading over the chips is drawn without any chips.
  ResultRig before(kavori::Rig::starter(kavori::Instrument::Guitar, "crunch"));
  before.frame();
  EXPECT_NE(before.column_at(462).find("Play your guitar through the tone of a record."), std::string::npos);
  EXPECT_TRUE(before.shows("Capture a record's tone in Kestrune"));
  EXPECT_TRUE(before.shows("Or load a NAM capture"));
  EXPECT_TRUE(before.shows("OR PLAY A STARTING RIG"));
  EXPECT_FALSE(before.exposed.count("kv_start.0"));
  EXPECT_NE(kavori::nam_step_text().find("\"Load .nam file\xE2\x80\xA6\""), std::string::npos);

  ResultRig r(kavori::Rig::starter(kavori::Instrument::Guitar, "crunch"));
  r.st.rigs = kavori::rig_rows(Outcome::ok(factory_rows()));
  r.frame();
  // Only the rigs for the current instrument become chips, numbered from 0 within that choice:
  // five for guitar, three for bass.
  for (const char* chip : {"Clean", "Edge", "Crunch", "High gain", "Fuzz"}) EXPECT_TRUE(r.shows(chip)) << chip;
  EXPECT_EQ(r.exposed.count("kv_start.4"), 1u);
  EXPECT_EQ(r.exposed.count("kv_start.5"), 0u);
  r.click("kv_start.2");  // "Crunch": the rig that plays
  EXPECT_TRUE(r.host.commands.empty());
  r.click("kv_start.0");
  ASSERT_EQ(r.host.commands.size(), 1u);
  // The chip shows "Clean", but the command carries the rig's full name.
  EXPECT_EQ(r.host.commands[0].args, (json{{"track", "plugin"}, {"rig", "Clean guitar"}}));

  ResultRig bass(kavori::Rig::starter(kavori::Instrument::Bass, "grit"));
  bass.st.rigs = kavori::rig_rows(Outcome::ok(factory_rows()));
  bass.frame();
  for (const char* chip : {"Clean", "Grit", "Driven"}) EXPECT_TRUE(bass.shows(chip)) << chip;
  EXPECT_EQ(bass.exposed.count("kv_start.3"), 0u);
  // All the instrument words are dropped from the caption, even when they come more than once.
  EXPECT_EQ(kavori::chip_caption("Warm bass guitar guitar"), "Warm");
}

}  // namespace
