// The amp-capture panel's derived view of its rig: when it rebuilds, what it reads from a
// starter, NAM and captured rig, the "what plays" texts by their rules, and the demonstration
// outcome's rewrite of the report.
#include <gtest/gtest.h>

#include <string>

#include "engine/kavori/cab/prior.h"
#include "engine/kavori/rig.h"
#include "panels/kavori/derived.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::Derived;
using kavori::Instrument;
using kavori::Report;
using kavori::Rig;

// Tests how kavori::derive turns a plugin's state text into the panel's Derived, and what playing
// and demo_outcome make of the result. The helpers build a Rig, write it out with to_state and
// derive from that text, so the expected values have survived a round trip through the saved form.
// The tests share no state, but within one test reusing a Derived matters, because derive decides
// whether to rebuild by comparing with what the previous call left in it.
model::Plugin model_of(const std::optional<std::string>& state, std::string instance = "plugin") {
  model::Plugin m;
  m.instance_id = std::move(instance);
  m.device_id = "kavori";
  m.state = state;
  return m;
}

// Gives a NAM rig a flat cabinet curve of 60 points, the length a starter's cabinet has, so
// cab_value alone decides whether a cabinet is reported.
Rig nam_rig(float cab_value) {
  Rig r = Rig::starter(Instrument::Guitar, "crunch");
  r.name = "Warm Lead";
  r.nam = kst::nam_fixture::one_tap(48000, 0.5f);
  r.nam->file = "Warm Lead.nam";
  r.cab_db.assign(60, cab_value);
  return r;
}

// The solo argument has three states: nullopt leaves the rig without a learned model, while false
// and true add one carrying that flag. The scores 80 and 89 reappear in the expected "Quick match
// 80, learned amp 89." texts.
Rig captured(bool bass, std::optional<bool> solo, std::vector<std::string> limits = {}) {
  Rig r = Rig::starter(bass ? Instrument::Bass : Instrument::Guitar, bass ? "grit" : "crunch");
  Report rep;
  rep.score = 70;
  rep.score_parametric = 80;
  rep.score_learned = 89;
  rep.limits = std::move(limits);
  r.report = rep;
  if (solo) {
    r.learned.emplace();
    r.learned->solo = *solo;
  }
  return r;
}

// Starts from an empty Derived, so the single derive call has nothing earlier to match and must
// rebuild.
Derived derived_of(const Rig& rig) {
  Derived d;
  kavori::derive(d, model_of(rig.to_state()), 1);
  return d;
}

TEST(KavoriDerive, RebuildsOnlyForANewInstanceOrStateText) {
  const std::string crunch = Rig::starter(Instrument::Guitar, "crunch").to_state();
  const std::string clean = Rig::starter(Instrument::Guitar, "clean").to_state();
  Derived d;
  EXPECT_TRUE(kavori::derive(d, model_of(crunch), 1));
  EXPECT_FALSE(kavori::derive(d, model_of(crunch), 1));
  EXPECT_FALSE(kavori::derive(d, model_of(crunch), 2));  // a new stamp, the same text
  // The stamp is stored even when nothing is rebuilt, which lets later calls with the same stamp
  // skip the text comparison.
  EXPECT_EQ(d.stamp, 2u);
  EXPECT_EQ(d.voicing, "Crunch");
  // A new text under the stamp seen last is not looked at; under a new stamp it rebuilds.
  EXPECT_FALSE(kavori::derive(d, model_of(clean), 2));
  // The skipped call above left the crunch view in place, so the clean text still counts as new
  // here.
  EXPECT_TRUE(kavori::derive(d, model_of(clean), 3));
  EXPECT_EQ(d.voicing, "Clean");
  // Stamp and text both equal the previous call's, so only the instance id can cause this rebuild.
  EXPECT_TRUE(kavori::derive(d, model_of(clean, "other"), 3));  // another instance, the same text
  EXPECT_EQ(d.key, "other");
}

TEST(KavoriDerive, AnAbsentOrUnreadableTextShowsTheCrunchStarter) {
  for (const std::optional<std::string>& state : {std::optional<std::string>(), std::optional<std::string>("{not"),
                                                  std::optional<std::string>("")}) {
    // A fresh Derived per state keeps a result from the previous round from hiding a fallback that
    // did not happen.
    Derived d;
    kavori::derive(d, model_of(state), 7);
    EXPECT_TRUE(d.ready);
    EXPECT_EQ(d.name, "Crunch guitar");
    EXPECT_EQ(d.voicing, "Crunch");
    EXPECT_FALSE(d.report);
    EXPECT_FALSE(d.summary);
    EXPECT_FALSE(d.bass);
    // solo is an optional, so this asserts that it is unset, not that it holds false; demo_outcome
    // depends on the difference.
    EXPECT_FALSE(d.solo);
    EXPECT_EQ(d.cab.size(), 60u);
    const auto [title, text] = kavori::playing(d, "guitar");
    EXPECT_EQ(title, "A starting rig");
    EXPECT_EQ(text, "Crunch voicing with a generic cabinet. Nothing has been captured into it yet.");
  }
}

TEST(KavoriDerive, NamRigsNameTheirCabinet) {
  struct Case {
    float cab;
    bool after;
    const char* ends;
  };
  // A curve within about 0.01 of zero on either side counts as no cabinet, so 0.01 and -0.0099 are
  // flat while 0.02 is a cabinet.
  for (const Case& c : {Case{0.01f, false, "with no cabinet added"}, Case{-0.0099f, false, "with no cabinet added"},
                        Case{0.02f, true, "with Kavori's cabinet after it"}}) {
    SCOPED_TRACE(c.cab);
    const Derived d = derived_of(nam_rig(c.cab));
    // Stops the test here if the summary is missing, since the next line dereferences it.
    ASSERT_TRUE(d.summary);
    EXPECT_EQ(*d.summary, "Linear, 1 taps, " + std::string(c.ends));
    EXPECT_EQ(d.cab_after, c.after);
    EXPECT_EQ(d.file, "Warm Lead.nam");
    EXPECT_EQ(kavori::playing(d, "guitar").first, "NAM capture");
  }
  Rig prior = nam_rig(0);
  // Replaces the flat curve with the one from cab::prior, which must also be recognised as a
  // cabinet although it is not a constant offset.
  prior.cab_db = kavori::cab::prior(false);
  const Derived d = derived_of(prior);
  EXPECT_TRUE(d.summary->ends_with("with Kavori's cabinet after it"));
  EXPECT_TRUE(d.cab_after);
  EXPECT_EQ(kavori::playing(d, "guitar").second,
            "Linear, 1 taps, with Kavori's cabinet after it. Gain drives it harder or softer; the tone knobs and "
            "cabinet work around it.");
}

TEST(KavoriDerive, ReadsTheReportTargetInstrumentAndLearnedSolo) {
  Rig r = captured(true, true);
  r.target = "song:0";
  const Derived d = derived_of(r);
  EXPECT_TRUE(d.report);
  EXPECT_TRUE(d.has_target);
  EXPECT_TRUE(d.bass);
  EXPECT_EQ(d.instrument(), "bass");
  // Comparing with an optional makes an unset solo fail too, whereas a plain truth test would only
  // show that some value is present.
  EXPECT_EQ(d.solo, std::optional<bool>(true));
  EXPECT_EQ(d.voicing, "Grit");
  EXPECT_FALSE(derived_of(captured(false, std::nullopt)).solo);
  Rig linear = Rig::starter(Instrument::Guitar, "crunch");
  linear.voicing = "linear";
  EXPECT_EQ(derived_of(linear).voicing, "EQ only");
  linear.voicing = "no_such";
  // An unknown voicing id falls back to the Crunch label instead of showing the raw id.
  EXPECT_EQ(derived_of(linear).voicing, "Crunch");
}

// With a learned model present, solo picks between the two "Learned amp" titles. Without one the
// title is "Quick match", and the report's limits or its learn field supply the reason, with a
// general sentence when neither does.
TEST(KavoriPlaying, TitlesAndTextsByTheFirstRuleThatApplies) {
  struct Case {
    const char* what;
    Rig rig;
    std::string title, text;
  };
  const std::string fitted = "A fitted amp and cabinet. ";
  Rig off = captured(false, std::nullopt);
  off.report->learn = "off";
  Rig no_quick = captured(false, false);
  // A learned score of 0 drops the whole score sentence, not just its second half; the expected
  // text keeps the space that would have preceded it.
  no_quick.report->score_learned = 0;
  Rig halves = captured(false, false);
  // Scores print in their shortest form: 80.5 keeps its fraction, while 80 appears without a
  // decimal point.
  halves.report->score_parametric = 80.5;
  // Limits are recognised by how they begin and at any position: the saturated case puts its
  // deciding entry second, behind one that selects no text.
  const Case cases[] = {
      {"from the DI", captured(false, false), "Learned amp, from the DI of the same take",
       "Learned by comparing your DI with the record directly: the closest a match gets. Quick match 80, learned amp "
       "89."},
      {"no quick line", no_quick, "Learned amp, from the DI of the same take",
       "Learned by comparing your DI with the record directly: the closest a match gets. "},
      {"shortest scores", halves, "Learned amp, from the DI of the same take",
       "Learned by comparing your DI with the record directly: the closest a match gets. Quick match 80.5, learned amp "
       "89."},
      {"trained model", captured(false, true), "Learned amp, read from the section by the trained model",
       "On real amps with a known answer it comes out closer than the quick match far more often than not, from clean "
       "to high gain, so it is what plays. It is not scored: A/B it against the record."},
      {"saturated", captured(false, std::nullopt, {"Low match here", "A saturated tone, mostly"}), "Quick match",
       "A saturated tone (crunch or more): here the fitted gain stages measure as close as the learned amp or closer, "
       "so the quick match plays, with its gain set from the learned reading. Quick match 80, learned amp 89."},
      {"not closer", captured(false, std::nullopt, {"The learned amp did not beat it"}), "Quick match",
       "The learned amp did not come out closer on this section, so the quick match plays. Quick match 80, learned amp "
       "89."},
      {"too little", captured(true, std::nullopt, {"Too little of the instrument"}), "Quick match",
       "Too little of the bass in the section to learn the amp from."},
      {"learning off", off, "Quick match", fitted + "Learning the amp was switched off for this capture."},
      {"otherwise", captured(false, std::nullopt), "Quick match", fitted + "The amp was not learned from this section."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Derived d = derived_of(c.rig);
    // The instrument word comes from the derived rig, which is how the bass case gets "Too little
    // of the bass".
    const auto [title, text] = kavori::playing(d, d.instrument());
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(text, c.text);
  }
}

TEST(KavoriDemoOutcome, ScoresNotesAndOnlyOnce) {
  const std::string not_scored =
      "Not scored: without the DI of the take nothing measures how close a learned amp came. On real amps with a "
      "known answer, captures like this one sit about 5.0 dB from the true rig on average (the quick match about 6.9 "
      "dB; lower is closer). Judge this one with the A/B switch.";
  struct Case {
    const char* outcome;
    double parametric, score, want;
  };
  // The learned score is raised from the parametric one: 90 gives 96 and 80 gives 89. A parametric
  // score of 0 counts as missing, so the third case starts from the overall score, 70, and gives
  // 79.
  for (const Case& c : {Case{"truepair", 90, 70, 96}, Case{"truepair", 80, 70, 89}, Case{"truepair", 0, 70, 79}}) {
    SCOPED_TRACE(c.parametric);
    Rig r = captured(false, std::nullopt, {"Low match: quiet", "Keep this", "Close to a clean tone"});
    r.report->score_parametric = c.parametric;
    r.report->score = c.score;
    Derived d = derived_of(r);
    ASSERT_TRUE(kavori::demo_outcome(d, c.outcome));
    EXPECT_EQ(d.report->score, c.want);
    EXPECT_EQ(d.report->score_learned, c.want);
    // When the overall score served as the base, it is also written back as the parametric score,
    // 70 in the third case.
    EXPECT_EQ(d.report->score_parametric, c.parametric > 0 ? c.parametric : c.score);
    EXPECT_EQ(d.solo, std::optional<bool>(false));
    EXPECT_EQ(d.report->engine, "learned");
    EXPECT_EQ(d.report->learn_mode, "true pair");
    EXPECT_TRUE(d.report->scored);
    // Limits that the new outcome contradicts are removed by their opening words, and unrelated
    // ones such as "Keep this" stay.
    EXPECT_EQ(d.report->limits, std::vector<std::string>{"Keep this"});
    EXPECT_FALSE(kavori::demo_outcome(d, "truepair"));  // solo is known now
  }
  Derived d = derived_of(captured(false, std::nullopt, {"Learning the amp did not help", "Keep this"}));
  ASSERT_TRUE(kavori::demo_outcome(d, "prior"));
  EXPECT_EQ(d.solo, std::optional<bool>(true));
  EXPECT_EQ(d.report->learn_mode, "prior");
  EXPECT_FALSE(d.report->scored);
  EXPECT_EQ(d.report->score, 0);
  EXPECT_EQ(d.report->score_learned, 0);
  // The same sentence goes into closeness and, on the next line, to the end of the limits, so a
  // change of wording must reach both.
  EXPECT_EQ(d.report->closeness, not_scored);
  EXPECT_EQ(d.report->limits, (std::vector<std::string>{"Keep this", not_scored}));
  // A full copy shows that the refused call leaves the whole report alone, even when it asks for a
  // different outcome.
  const Report before = *d.report;
  EXPECT_FALSE(kavori::demo_outcome(d, "truepair"));
  EXPECT_EQ(*d.report, before);
  // Without a report, or with a learned model already, nothing happens.
  Derived starter = derived_of(Rig::starter(Instrument::Guitar, "crunch"));
  EXPECT_FALSE(kavori::demo_outcome(starter, "truepair"));
  // A solo of false is still a known value, so this rig is refused just as one with true would be.
  Derived learned = derived_of(captured(false, false));
  EXPECT_FALSE(kavori::demo_outcome(learned, "truepair"));
}

}  // namespace
