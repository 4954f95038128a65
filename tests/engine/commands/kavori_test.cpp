/*
 * Runs the kavori plugin commands on plugin models held in memory and checks three things after
 * each call: the outcome, the params map and the rig text in the model's state. A test builds a
 * model with device(), passes it by reference through run(), then parses the state back into a Rig
 * to see what was loaded. The fixture points the settings directory and HOME into a temporary
 * directory, so saved rigs and "~" paths resolve there. Within a test, order matters: rigs saved
 * early turn up in later listings and error texts.
 */
#include "engine/commands/kavori.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/commands/dispatcher.h"
#include "engine/fx_presets/store.h"
#include "engine/kavori/rig/target.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

using commands::Json;
using commands::Outcome;
using kavori::Rig;

// Members are destroyed in reverse order, so env goes away before the directory its variables
// point to.
struct KavoriCommands : ::testing::Test {
  fixtures::TempDir tmp;
  EnvGuard env;
  // HOME must be redirected because the capture tests pass paths starting with "~/". Only the home
  // folder is created here: an ofstream does not create missing directories, so write_capture
  // needs it to exist.
  void SetUp() override {
    env.set("KESTRUNE_SETTINGS_DIR", (tmp / "settings").string());
    env.set("HOME", (tmp / "home").string());
    std::filesystem::create_directories(tmp / "home");
  }
  static model::Plugin device() {
    model::Plugin m;
    m.device_id = "kavori";
    return m;
  }
  // Calls the handler directly, without the dispatcher. The model is taken by reference, so the
  // caller's copy shows the edits.
  static Outcome run(std::string_view name, const Json& args, model::Plugin& m) {
    return commands::kavori::plugin_command(name, args, m);
  }
  // Call this only after a successful load: the parse result is dereferenced unchecked, so the
  // state must hold a readable rig.
  static std::string loaded_name(const model::Plugin& m) { return Rig::parse(m.state)->name; }
  // Writes the smallest linear capture: with a receptive field of 1 and one weight, each output
  // sample is the input times tap, so 0.1 lowers the level by 20 dB. The stream is a temporary,
  // closed at the end of its statement, so the file is complete before the path is returned.
  std::string write_capture(const std::string& file, float tap) {
    const std::string path = (tmp / "home" / file).string();
    std::ofstream(path) << R"({"architecture":"Linear","config":{"receptive_field":1},"weights":[)" << tap << "]}";
    return path;
  }
};

TEST_F(KavoriCommands, LoadingRigsByName) {
  struct Case {
    std::string rig;
    std::string name;
  };
  // An empty name picks the clean guitar rig and "bass" the clean bass one. The others match a
  // voicing word or the full name, whatever the case, with outer spaces ignored and an underscore
  // or a space between words.
  for (const Case& c : {Case{"", "Clean guitar"}, Case{"bass", "Clean bass"}, Case{"high_gain", "High gain guitar"},
                        Case{"grit", "Grit bass"}, Case{"Crunch Guitar ", "Crunch guitar"},
                        Case{"high gain", "High gain guitar"}}) {
    model::Plugin m = device();
    // Starting with gain 5 and ab 1 makes the reset visible: a load must overwrite both, not only
    // add the missing keys.
    m.params = {{"gain", 5}, {"ab", 1}};
    const Outcome o = run("kavori_load", {{"rig", c.rig}}, m);
    ASSERT_TRUE(o.is_value()) << c.rig << ": " << o.error;
    EXPECT_EQ(o.value, Json({{"rig", c.name}}));
    EXPECT_EQ(loaded_name(m), c.name);
    // Ten entries are the nine knobs named in the kavori_set error text plus ab. A load writes
    // them all out, so none is left to an implied default.
    ASSERT_EQ(m.params.size(), 10u);
    EXPECT_EQ(m.params["gain"], 0.0);
    EXPECT_EQ(m.params["ab"], 0.0);
    // Not every default is zero: a fresh rig plays with the cabinet fully blended in.
    EXPECT_EQ(m.params["cab_blend"], 1.0);
  }

  // A user rig found before a starting rig of a similar name, with its knobs and ab 0.
  model::Plugin mine = device();
  mine.params = {{"gain", 7}, {"bass", -2}, {"ab", 1}};
  // The name is trimmed at the ends but keeps its case, so "  MY Rig " is stored as "MY Rig" and
  // still found below as "my rig".
  ASSERT_TRUE(run("kavori_save", {{"name", "  MY Rig "}}, mine).is_value());
  model::Plugin m = device();
  const Outcome found = run("kavori_load", {{"rig", "my rig"}}, m);
  ASSERT_TRUE(found.is_value()) << found.error;
  EXPECT_EQ(loaded_name(m), "MY Rig");
  EXPECT_EQ(m.params["gain"], 7.0);
  EXPECT_EQ(m.params["bass"], -2.0);
  EXPECT_EQ(m.params["ab"], 0.0);

  // Begins with a rig and a knob that differ from what a load would write, so a failed load that
  // touched the model would show in the comparisons below.
  model::Plugin before = device();
  before.state = Rig::starter(kavori::Instrument::Bass, "grit").to_state();
  before.params = {{"gain", 3}};
  model::Plugin m2 = before;
  const Outcome none = run("kavori_load", {{"rig", "zzz"}}, m2);
  ASSERT_TRUE(none.is_error());
  // The list ends with "MY Rig" because the save above put it in the same settings directory.
  // Moving that save would change this text.
  EXPECT_EQ(none.error,
            "no rig 'zzz'. Starting rigs: Clean guitar, Edge guitar, Crunch guitar, High gain guitar, Fuzz guitar, "
            "Clean bass, Grit bass, Driven bass. User rigs: MY Rig");
  EXPECT_EQ(m2.state, before.state);
  EXPECT_EQ(m2.params, before.params);
  // An empty object, an array, a number and a rig that is not a string all count as no name given
  // and get the same refusal.
  for (const Json& args : {Json::object(), Json::array(), Json(5), Json({{"rig", 3}})}) {
    const Outcome o = run("kavori_load", args, m2);
    ASSERT_TRUE(o.is_error()) << args.dump();
    EXPECT_EQ(o.error, "give rig (a rig name) or file (a .nam capture)") << args.dump();
  }
  // A command the handler does not know is reported as not its own, which is distinct from an
  // error.
  EXPECT_TRUE(run("pelkin", Json::object(), m2).is_not_mine());
}

TEST_F(KavoriCommands, LoadingCaptureFiles) {
  write_capture("tenth.nam", 0.1f);
  model::Plugin m = device();
  m.params = {{"gain", 4}};
  // The rig takes its name from the file name without the extension, and "cab": false stores the
  // cabinet as 60 bands of 0 dB, a flat curve.
  const Outcome o = run("kavori_load", {{"file", "~/tenth.nam"}, {"cab", false}}, m);
  ASSERT_TRUE(o.is_value()) << o.error;
  Rig rig = *Rig::parse(m.state);
  EXPECT_EQ(rig.name, "tenth");
  EXPECT_EQ(rig.voicing, "linear");
  EXPECT_EQ(rig.tight_hz, 15.0);
  EXPECT_NEAR(rig.level_db, 24.0, 0.05);
  EXPECT_EQ(rig.cab_db, std::vector<float>(60, 0.0f));
  EXPECT_EQ(m.params["gain"], 0.0);

  // The cabinet switch keeps the knobs and the name; a file wins over rig and cab.
  m.params["gain"] = 6;
  // With cab alone the capture already in the state is kept, and only the cabinet curve changes
  // from flat to shaped. Gain 6 was set just before to prove that this path does not reset the
  // knobs as a load does.
  ASSERT_TRUE(run("kavori_load", {{"cab", true}}, m).is_value());
  rig = *Rig::parse(m.state);
  EXPECT_EQ(rig.name, "tenth");
  EXPECT_NE(rig.cab_db, std::vector<float>(60, 0.0f));
  EXPECT_EQ(m.params["gain"], 6.0);
  ASSERT_TRUE(run("kavori_load", {{"cab", false}, {"rig", "fuzz"}}, m).is_value());
  EXPECT_EQ(loaded_name(m), "Fuzz guitar");  // cab ignored beside rig
  // The previous call replaced the capture with a starting rig, so there is no longer a capture
  // for the switch to act on.
  const Outcome alone = run("kavori_load", {{"cab", false}}, m);
  ASSERT_TRUE(alone.is_error());
  EXPECT_EQ(alone.error, "cab alone switches the cabinet after a NAM capture; this Kavori plays no NAM capture");
  // All four arguments together: the name comes from the file and not from "fuzz", while
  // instrument and cab still apply to the capture.
  ASSERT_TRUE(run("kavori_load", {{"file", "~/tenth.nam"}, {"rig", "fuzz"}, {"cab", false}, {"instrument", "Bass"}}, m)
                  .is_value());
  rig = *Rig::parse(m.state);
  EXPECT_EQ(rig.name, "tenth");
  EXPECT_TRUE(rig.instrument.bass());
  EXPECT_EQ(rig.cab_db, std::vector<float>(60, 0.0f));

  // One snapshot serves all the failing files below, which share the model m, so a change made by
  // an early failure would also show in later rounds.
  model::Plugin keep = m;
  struct Bad {
    std::string file;
    std::string error;
  };
  std::ofstream(tmp / "home" / "junk.nam") << "{\"architecture\":5}";
  // The bytes 0xFF and 0xFE never occur in UTF-8, so this file fails at the text check before any
  // JSON is read.
  std::ofstream(tmp / "home" / "latin.nam") << "\xff\xfe";
  {
    // The stream has its own block so that it is closed, and the file has its full size, before
    // the load. One byte over the limit is the smallest size that must be refused.
    std::ofstream big(tmp / "home" / "big.nam");
    big << std::string(commands::kavori::kMaxCaptureBytes + 1, ' ');
  }
  std::filesystem::create_directories(tmp / "home" / "folder.nam");
  // The messages repeat the path as it was typed, with "~" unexpanded. /dev/zero never reaches an
  // end of file, so it has to be refused by its file type and not by reading up to the size limit.
  for (const Bad& b : {Bad{"~/missing.nam", "can't read ~/missing.nam: No such file or directory"},
                       Bad{"~/big.nam", "that file is far too big for a NAM capture"},
                       Bad{"~/junk.nam", "not a NAM capture: no \"architecture\""},
                       Bad{"~/latin.nam", "can't read ~/latin.nam: the file is not UTF-8 text"},
                       Bad{"~/folder.nam", "can't read ~/folder.nam: not a regular file"},
                       Bad{"/dev/zero", "can't read /dev/zero: not a regular file"}}) {
    const Outcome o = run("kavori_load", {{"file", b.file}}, m);
    ASSERT_TRUE(o.is_error()) << b.file;
    EXPECT_EQ(o.error, b.error) << b.file;
    EXPECT_EQ(m.state, keep.state);
    EXPECT_EQ(m.params, keep.params);
  }
}

TEST_F(KavoriCommands, KnobEdits) {
  struct Case {
    Json args;
    double gain;  // gain afterwards (it starts at 2)
    // Empty means the edit must succeed; otherwise the exact message.
    std::string error;
  };
  // A number, or a string without a sign, sets the knob; a signed string moves it from its current
  // value of 2. So "+3 dB" gives 2 + 3 = 5, "-1.5" gives 0.5, "++2" gives 4 and "3" gives 3. The
  // number 30 is limited to 24. A unit after the number is ignored in any script. One bad value
  // refuses the whole edit: gain 1 beside bass "x" leaves gain at 2.
  const std::vector<Case> cases = {
      {{{"gain", "+3 dB"}}, 5, ""},
      {{{"gain", "-1.5"}}, 0.5, ""},
      {{{"gain", 30}}, 24, ""},
      {{{"gain", "3"}}, 3, ""},
      {{{"gain", "++2"}}, 4, ""},
      {{{"gain", " 1.5 децибел "}}, 1.5, ""},
      {{{"gain", "loud"}}, 2, "gain: 'loud' is not a number (use 3, \"+2\" or \"-1.5\")"},
      {{{"gain", "nan"}}, 2, "gain: 'nan' is not a number (use 3, \"+2\" or \"-1.5\")"},
      {{{"gain", true}}, 2, "gain: give a number"},
      {{{"gain", 1}, {"bass", "x"}}, 2, "bass: 'x' is not a number (use 3, \"+2\" or \"-1.5\")"},
      {{{"ab", 1}}, 2, "nothing to set: give gain, bass, mid, treble, presence, tight, cab_blend, level_db or input_db"},
  };
  for (const Case& c : cases) {
    model::Plugin m = device();
    m.params = {{"gain", 2}, {"bass", 4}, {"ab", 1}};
    const Outcome o = run("kavori_set", c.args, m);
    if (c.error.empty()) {
      ASSERT_TRUE(o.is_value()) << c.args.dump() << ": " << o.error;
      // The reply carries the resulting value, not the text that was sent: "+3 dB" is reported as
      // 5.
      EXPECT_EQ(o.value["edits"]["gain"], c.gain);
    } else {
      ASSERT_TRUE(o.is_error()) << c.args.dump();
      EXPECT_EQ(o.error, c.error);
    }
    EXPECT_EQ(m.params["gain"], c.gain) << c.args.dump();
  }
  model::Plugin m = device();
  m.params = {{"gain", 2}, {"bass", 4}, {"ab", 1}};
  // A reset puts the knobs back to their defaults, and writes cab_blend although the map did not
  // have it, but leaves ab at 1. A load, by contrast, sets ab to 0.
  ASSERT_TRUE(run("kavori_set", {{"reset", true}}, m).is_value());
  EXPECT_EQ(m.params["gain"], 0.0);
  EXPECT_EQ(m.params["bass"], 0.0);
  EXPECT_EQ(m.params["cab_blend"], 1.0);
  EXPECT_EQ(m.params["ab"], 1.0);
  m.params["bass"] = 4;
  // The reset comes before the other arguments: gain ends at 0 + 2 = 2, where the opposite order
  // would leave it at 0.
  ASSERT_TRUE(run("kavori_set", {{"reset", true}, {"gain", "+2"}}, m).is_value());
  EXPECT_EQ(m.params["gain"], 2.0);
  EXPECT_EQ(m.params["bass"], 0.0);
}

TEST_F(KavoriCommands, ABNeedsARegisteredSection) {
  model::Plugin m = device();
  m.params = {{"ab", 1}};
  // Switching to the rig itself needs no target section, so false works on a model without any
  // state.
  const Outcome off = run("kavori_ab", {{"target", false}}, m);
  ASSERT_TRUE(off.is_value());
  EXPECT_EQ(m.params["ab"], 0.0);
  EXPECT_EQ(off.value["edits"]["ab"], 0.0);
  const std::string none = "this rig has no target section to play (it was loaded, not captured in this project)";
  EXPECT_EQ(run("kavori_ab", {{"target", true}}, m).error, none);
  // The number 1 is not taken for true; only a JSON boolean is accepted.
  EXPECT_EQ(run("kavori_ab", {{"target", 1}}, m).error, "target: true or false");
  EXPECT_EQ(run("kavori_ab", Json::object(), m).error, "target: true or false");

  Rig rig = Rig::starter(kavori::Instrument::Guitar, "edge");
  rig.target = "take 1";
  m.state = rig.to_state();
  EXPECT_EQ(run("kavori_ab", {{"target", true}}, m).error, none);  // named but never registered
  auto& reg = kavori::rig::targets();
  {
    // The lock has its own block so that it is released before the command runs: locking a
    // std::mutex twice in one thread is undefined.
    std::lock_guard lock(reg.mutex);
    // An empty section is enough, since the switch asks for a registered name and not for audio.
    reg.sections["take 1"] = std::make_shared<kavori::rig::TargetSection>();
  }
  EXPECT_TRUE(run("kavori_ab", {{"target", true}}, m).is_value());
  EXPECT_EQ(m.params["ab"], 1.0);
  // The registry is shared by the whole process and outlives this test, so the entry is removed
  // again.
  std::lock_guard lock(reg.mutex);
  reg.sections.erase("take 1");
}

TEST_F(KavoriCommands, SavingAndListing) {
  model::Plugin m = device();
  Rig crunch = Rig::starter(kavori::Instrument::Guitar, "crunch");
  // A target ties the rig to a section of this project, so the saved copy drops both the target
  // and its level, while the model's own state keeps them.
  crunch.target = "take";
  crunch.target_rms = -20;
  m.state = crunch.to_state();
  m.params = {{"gain", 3}, {"ab", 1}};
  const Outcome o = run("kavori_save", {{"name", "  Lead  "}}, m);
  ASSERT_TRUE(o.is_value()) << o.error;
  EXPECT_EQ(o.value["save"], "Lead");
  EXPECT_EQ(m.state, crunch.to_state());
  auto p = fx_presets::find("kavori", "lead");
  ASSERT_TRUE(p);
  // Only the last part of the returned path is reused, so this checks the folder without fixing
  // how file names are formed.
  EXPECT_EQ(o.value["file"], (fx_presets::dir("kavori") / std::filesystem::path(o.value["file"].get<std::string>()).filename()).string());
  EXPECT_EQ(p->type, "kavori");
  EXPECT_EQ(p->category, "guitar");
  EXPECT_EQ(p->about, "Crunch voicing");
  EXPECT_EQ(p->tags, (std::vector<std::string>{"guitar", "crunch"}));
  // ab is left out of the preset: it is a listening switch, not part of the sound.
  EXPECT_EQ(p->params, (dsp::ParamMap{{"gain", 3}}));
  Rig saved = *Rig::parse(p->state);
  EXPECT_FALSE(saved.target);
  EXPECT_EQ(saved.target_rms, 0.0);
  m.params["gain"] = 5;
  // Saving under an existing name replaces that preset, so the list stays at one entry and the
  // gain becomes 5.
  ASSERT_TRUE(run("kavori_save", {{"name", "Lead"}}, m).is_value());
  EXPECT_EQ(fx_presets::list("kavori").size(), 1u);
  EXPECT_EQ(fx_presets::find("kavori", "Lead")->params.at("gain"), 5.0);
  EXPECT_EQ(run("kavori_save", Json::object(), m).error, "missing 'name'");
  EXPECT_EQ(run("kavori_save", {{"name", "  "}}, m).error, "the preset needs a name");

  // A scored bass rig, an unscored one and a preset whose state does not read.
  Rig bass = Rig::starter(kavori::Instrument::Bass, "driven");
  bass.report = ::json::read<kavori::Report>(
                    R"({"score":0.8,"confidence":0.5,"env_err_db":1,"dyn_err_db":2,"density_err_db":3,)"
                    R"("eq_only_loss":4,"loss":5,"isolation":"di","fitted_with":"x","used_seconds":6,)"
                    R"("source":"song.wav","fit_seconds":7})")
                    .value();
  m.state = bass.to_state();
  ASSERT_TRUE(run("kavori_save", {{"name", "Deep"}}, m).is_value());
  // Same rig and same report, but no longer marked as scored: it must be listed with a null score
  // and not with the 0.8 it still holds.
  bass.report->scored = false;
  m.state = bass.to_state();
  ASSERT_TRUE(run("kavori_save", {{"name", "Dull"}}, m).is_value());
  fx_presets::UserPreset broken{"Broken", "kavori", "guitar", "", {}, {}, std::string("{")};
  ASSERT_TRUE(fx_presets::save(broken));

  const Outcome all = run("kavori_rigs", Json::object(), m);
  ASSERT_TRUE(all.is_value());
  EXPECT_EQ(all.value["starting_rigs"].size(), 8u);
  // Four presets are stored by now, but the one whose state is a lone brace is skipped, leaving
  // Lead, Deep and Dull.
  EXPECT_EQ(all.value["user_rigs"].size(), 3u);
  EXPECT_EQ(all.value["folder"], fx_presets::dir("kavori").string());
  // An unknown instrument works like no filter at all: it gives all eight rigs, not an error or an
  // empty list.
  EXPECT_EQ(run("kavori_rigs", {{"instrument", "ukulele"}}, m).value["starting_rigs"].size(), 8u);
  const Json b = run("kavori_rigs", {{"instrument", "Bass"}}, m).value;
  ASSERT_EQ(b["starting_rigs"].size(), 3u);
  EXPECT_EQ(b["starting_rigs"][1], Json({{"about", "one stage breaking up; growl on the attack"},
                                         {"instrument", "bass"},
                                         {"name", "Grit bass"},
                                         {"voicing", "grit"}}));
  ASSERT_EQ(b["user_rigs"].size(), 2u);
  EXPECT_EQ(b["user_rigs"][0], Json({{"captured", true},
                                     {"instrument", "bass"},
                                     {"nam", nullptr},
                                     {"name", "Deep"},
                                     {"score", 0.8},
                                     {"source", "song.wav"},
                                     {"voicing", "driven"}}));
  EXPECT_EQ(b["user_rigs"][1]["score"], nullptr);
}

TEST_F(KavoriCommands, TheDispatcherAsksTheAmpCaptureHandler) {
  model::Plugin m;
  m.device_id = "eq";  // the handler does not look at the device
  const Outcome o = commands::plugin_command("kavori_rigs", Json::object(), m);
  ASSERT_TRUE(o.is_value());
  EXPECT_EQ(o.value["starting_rigs"].size(), 8u);
}

}  // namespace
