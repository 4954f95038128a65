// The plug-in editor's panel host against a recording ring: gesture rules, owed ends, MIDI
// learn texts, look-ups, synchronous commands and worker requests.
#include <gtest/gtest.h>

#include <pthread.h>

#include <bit>
#include <chrono>
#include <thread>

#include "clap-plugins/gui/plug_host.h"
#include "panels/pelkin/panel.h"
#include "engine/dsp/builtin/deesser.h"
#include "engine/dsp/registry.h"

namespace {

using gui::editor::PlugHost;
using K = rt::GuiEv::Kind;

// The parts of a ring event that the gesture tests compare, so an expected sequence can be written
// as a plain list.
struct Ev {
  int kind;
  uint32_t index;
  double value;
  friend bool operator==(const Ev&, const Ev&) = default;
};

// The de-esser's rows without "amount_db": that row stays a device row but no host parameter.
struct Rig {
  // Taking the first two rows gives freq the index 0 and threshold_db the index 1, the numbers
  // expected in the events below.
  params::Table table = params::Table::build("deesser", std::span(dsp::builtin::kDeEsserParams).first(2), false);
  std::shared_ptr<rt::Shared> shared = std::make_shared<rt::Shared>(table);
  // Each counts the calls of one link callback, except forced, which counts only the pumps called
  // with force set.
  int flushes = 0, dirty = 0, pumps = 0, forced = 0;
  std::optional<std::string> state;
  std::unique_ptr<PlugHost> host;

  Rig() {
    // The callbacks below hold the address of this rig, so it must stay where it was built for as
    // long as the host lives.
    gui::editor::InstanceLink link;
    link.pump = [this](bool force) { ++pumps; forced += force; };
    link.state_text = [this] { return state; };
    link.set_state_text = [this](std::optional<std::string> s) { state = std::move(s); };
    link.mark_dirty = [this] { ++dirty; };
    link.request_flush = [this] { ++flushes; };
    for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
    host = std::make_unique<PlugHost>(shared, "deesser", "De-esser", link);
  }
  // Empties the ring into comparable events. The value is kept only for a Value event and set to 0
  // for all others, which is why an expected end reads {K::End, 0, 0}.
  std::vector<Ev> drain() {
    std::vector<Ev> out;
    rt::GuiEv e;
    while (shared->gui.pop(e)) out.push_back({e.kind, e.index, e.kind == K::Value ? e.value : 0.0});
    return out;
  }
};

// A panel host over every row of a device, at the defaults, with an empty instance link.
struct DeviceRig {
  params::Table table;
  std::shared_ptr<rt::Shared> shared;
  std::unique_ptr<PlugHost> host;

  // The id must name a built-in device, since the record looked up for it is used straight away.
  // The table has to be declared before shared, which is initialised from it.
  explicit DeviceRig(std::string_view id)
      : table(params::Table::build(id, dsp::builtin_info(id)->params, false)),
        shared(std::make_shared<rt::Shared>(table)) {
    for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
    host = std::make_unique<PlugHost>(shared, std::string(id), std::string(dsp::builtin_info(id)->name),
                                      gui::editor::InstanceLink{});
  }
};

// Each case lists the complete content of the ring after its calls, so a missing, extra or
// misplaced event fails it.
TEST(PlugHostRules, SendsFollowTheGestureRules) {
  struct Case {
    const char* what;
    std::function<void(PlugHost&)> act;
    std::vector<Ev> want;
    // Whether "freq" still has an open gesture once the calls are done.
    bool open_after;
  } cases[] = {
      {"a send without a gesture name is begin, value, end",
       [](PlugHost& h) { host::send_one(h, "freq", 8000, std::nullopt); },
       {{K::Begin, 0, 0}, {K::Value, 0, 8000}, {K::End, 0, 0}}, false},
      {"a value is sanitised before it is stored and queued",
       [](PlugHost& h) { host::send_one(h, "freq", 1e9, std::nullopt); },
       {{K::Begin, 0, 0}, {K::Value, 0, 12000}, {K::End, 0, 0}}, false},
      {"a named send stays open until end",
       [](PlugHost& h) { host::send_one(h, "freq", 7000, "ui-3"); host::send_one(h, "freq", 7100, "ui-3"); },
       {{K::Begin, 0, 0}, {K::Value, 0, 7000}, {K::Value, 0, 7100}}, true},
      {"end closes it once",
       [](PlugHost& h) { host::send_one(h, "freq", 7000, "ui-3"); h.end("freq"); h.end("freq"); },
       {{K::Begin, 0, 0}, {K::Value, 0, 7000}, {K::End, 0, 0}}, false},
      {"a one-shot inside an open gesture just adds the value",
       [](PlugHost& h) { h.begin("freq"); host::send_one(h, "freq", 9000, std::nullopt); },
       {{K::Begin, 0, 0}, {K::Value, 0, 9000}}, true},
      {"begin is queued once per open gesture",
       [](PlugHost& h) { h.begin("freq"); h.begin("freq", "ui-9"); },
       {{K::Begin, 0, 0}}, true},
      {"names that are not host parameters are skipped",
       [](PlugHost& h) { host::send_one(h, "amount_db", 3, std::nullopt); h.begin("nope"); h.end("nope"); },
       {}, false},
      {"one-shot edits leave the next drag's begin intact",
       [](PlugHost& h) { host::send_one(h, "freq", 8000, std::nullopt); h.begin("freq"); },
       {{K::Begin, 0, 0}, {K::Value, 0, 8000}, {K::End, 0, 0}, {K::Begin, 0, 0}}, true},
  };
  // A new rig for each case, because an open gesture or an undrained event would otherwise carry
  // over into the next one.
  for (const auto& c : cases) {
    Rig r;
    c.act(*r.host);
    EXPECT_EQ(r.drain(), c.want) << c.what;
    EXPECT_EQ(r.host->is_open("freq"), c.open_after) << c.what;
  }
}

// When nothing fits into the ring, the begin and the value are dropped for good, but the end is
// remembered and sent later. A lost end could leave the host holding a gesture that never closes.
TEST(PlugHostRules, AFullRingKeepsAnOwedEndAndSendsItNextFrame) {
  Rig r;
  // Pushes empty events until the ring refuses one, so the test does not depend on its capacity.
  while (r.shared->gui.push(rt::GuiEv{})) {
  }
  host::send_one(*r.host, "freq", 8000, std::nullopt);
  EXPECT_DOUBLE_EQ(r.host->model("freq"), 8000);  // the live value is stored all the same
  EXPECT_EQ(r.host->owed(), 1u);
  // Draining makes room but sends nothing by itself; the owed end goes out with the next
  // begin_frame.
  r.drain();
  r.host->begin_frame(1.0, 1.0 / 60);
  EXPECT_EQ(r.drain(), (std::vector<Ev>{{K::End, 0, 0}}));
  EXPECT_EQ(r.host->owed(), 0u);
}

TEST(PlugHostRules, IdleNamedGesturesEndAfterHalfASecondAndAllEndAtClose) {
  Rig r;
  r.host->begin_frame(0.0, 0.0);
  host::send_one(*r.host, "freq", 7000, "ui-1");
  host::send_one(*r.host, "threshold_db", -20, "ui-2");
  r.host->end_frame(false);
  // Two parameters were sent in this frame, yet the host is asked to flush once.
  EXPECT_EQ(r.flushes, 1);
  r.drain();
  // By now "freq" has been idle for 0.6 s, more than the allowed half second. The new value for
  // "threshold_db" restarts its idle time, so end_frame ends only "freq".
  r.host->begin_frame(0.6, 0.6);
  host::send_one(*r.host, "threshold_db", -21, "ui-2");
  r.host->end_frame(false);
  EXPECT_EQ(r.drain(), (std::vector<Ev>{{K::Value, 1, -21}, {K::End, 0, 0}}));
  // "threshold_db" was last sent at 0.6, so at 1.5 it has been idle for 0.9 s and would be ended
  // if end_frame were not told about a drag.
  r.host->begin_frame(1.5, 0.9);
  r.host->end_frame(true);  // a widget is being dragged: nothing is swept
  EXPECT_TRUE(r.host->is_open("threshold_db"));
  // Closing ends the gesture that is still open and pumps with force once, the only forced pump of
  // the whole test.
  r.host->close();
  EXPECT_EQ(r.drain(), (std::vector<Ev>{{K::End, 1, 0}}));
  EXPECT_EQ(r.forced, 1);
}

TEST(PlugHostRules, LookUpsOfModelAndSpec) {
  Rig r;
  r.shared->store(0, 4321);
  EXPECT_DOUBLE_EQ(r.host->model("freq"), 4321);          // live value
  EXPECT_DOUBLE_EQ(r.host->value("freq"), 4321);
  EXPECT_DOUBLE_EQ(r.host->model("amount_db"), 8);        // device row default, not a host parameter
  EXPECT_DOUBLE_EQ(r.host->model("nothing"), 0);
  ASSERT_NE(r.host->spec("amount_db"), nullptr);
  EXPECT_EQ(r.host->spec("amount_db")->max, 24);
  EXPECT_EQ(r.host->spec("nothing"), nullptr);
  // An index is a position in the host's parameter table. A row such as "amount_db" therefore has
  // a spec and a value to show but no index, and no events can be sent for it.
  EXPECT_EQ(r.host->index("threshold_db"), 1u);
  EXPECT_EQ(r.host->index("amount_db"), std::nullopt);
}

// The learn slot and the controller map both store a parameter's index plus one, so that 0 can
// mean none: "freq" with index 0 is stored as 1, "threshold_db" as 2.
TEST(PlugHostRules, MidiLearnForgetAndLinkTexts) {
  Rig r;
  PlugHost& h = *r.host;
  // A name that is not a host parameter gives no link at all, while a parameter without a
  // controller gives a link with an empty text.
  EXPECT_EQ(h.midi_link("amount_db"), std::nullopt);
  EXPECT_EQ(h.midi_link("freq"), (host::MidiLink{std::nullopt, false}));
  h.midi_learn("freq", true);
  EXPECT_EQ(h.learn_slot(), 1u);
  EXPECT_EQ(h.midi_link("freq"), (host::MidiLink{std::nullopt, true}));
  h.midi_learn("threshold_db", false);  // does not hold it: stays armed for freq
  EXPECT_EQ(h.learn_slot(), 1u);
  h.midi_learn("threshold_db", true);  // replaces
  EXPECT_EQ(h.learn_slot(), 2u);
  h.midi_learn("threshold_db", false);
  EXPECT_EQ(h.learn_slot(), 0u);
  // Two controllers lead to "freq" and one to "threshold_db". The text names the lowest number, CC
  // 7, although 74 was entered first.
  r.shared->cc_map[74] = 1;
  r.shared->cc_map[7] = 1;
  r.shared->cc_map[1] = 2;
  EXPECT_EQ(h.midi_link("freq"), (host::MidiLink{"CC 7", false}));
  // Forgetting clears every controller of this parameter and leaves the others alone. Two entries
  // are removed, but the state is marked dirty once.
  h.midi_forget("freq");
  EXPECT_EQ(r.shared->cc_map[74], 0u);
  EXPECT_EQ(r.shared->cc_map[7], 0u);
  EXPECT_EQ(r.shared->cc_map[1], 2u);
  EXPECT_EQ(r.dirty, 1);
  // There is nothing to forget for a row that is not a host parameter, so the state is not marked
  // again.
  h.midi_forget("amount_db");
  EXPECT_EQ(r.dirty, 1);
}

TEST(PlugHostCommands, ACommandNobodyTakesPutsTheFallbackOnTheStatusLine) {
  Rig r;
  // The time given here is the one the status line is stamped with further down.
  r.host->begin_frame(2.0, 0.016);
  auto o = r.host->command("no_such_command", host::Json::object());
  ASSERT_TRUE(o && o->is_error());
  EXPECT_EQ(o->error, "That lives in Kestrune");
  EXPECT_EQ(r.host->status_line().text, "That lives in Kestrune");
  EXPECT_TRUE(r.host->status_line().error);
  EXPECT_DOUBLE_EQ(r.host->status_line().time, 2.0);
  EXPECT_TRUE(r.drain().empty());
}

TEST(PlugHostCommands, AuditionsPlayANoteAndEndItAfterSixTenthsOfASecond) {
  DeviceRig r("tamblo");  // its record names "tamblo_audition" and plays the arguments' note
  r.host->begin_frame(0.0, 0.0);
  // The pad takes precedence over the note, so key 36 plays and not 50. The velocity of 0 is
  // raised to 1, since a MIDI note-on with velocity 0 counts as a note-off.
  r.host->command("tamblo_audition", host::Json{{"pad", 36}, {"velocity", 0}, {"note", 50}});
  // The note 300 is limited to 127, and a velocity that is not a number falls back to 110.
  r.host->command("tamblo_audition", host::Json{{"note", 300}, {"velocity", "loud"}});
  rt::GuiEv e;
  ASSERT_TRUE(r.shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOn);
  EXPECT_EQ(e.key, 36);
  EXPECT_EQ(e.velocity, 1);
  ASSERT_TRUE(r.shared->gui.pop(e));
  EXPECT_EQ(e.key, 127);
  EXPECT_EQ(e.velocity, 110);
  // Both notes started at 0.0, so nothing is due at 0.5, while the frame at 0.61 is past the six
  // tenths and sends the end of key 36 first.
  r.host->begin_frame(0.5, 0.5);
  EXPECT_FALSE(r.shared->gui.pop(e));
  r.host->begin_frame(0.61, 0.11);
  ASSERT_TRUE(r.shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOff);
  EXPECT_EQ(e.key, 36);
}

// A click on a hit of the drum machine's layer strip carries that hit (1..8) with the note, so the
// one clicked is the one heard; a hit outside 1..8 is refused on the status line and plays nothing.
TEST(PlugHostCommands, TheDrumAuditionCarriesTheClickedHitWithItsNote) {
  DeviceRig r("tamblo");
  r.host->begin_frame(0.0, 0.0);
  r.host->command("tamblo_audition", host::Json{{"pad", 38}, {"velocity", 96}, {"hit", 3}});
  rt::GuiEv e;
  ASSERT_TRUE(r.shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOn);
  EXPECT_EQ(e.key, 38);
  EXPECT_EQ(e.velocity, 96);
  EXPECT_EQ(e.cue, 3);
  // Without a hit the event carries 0, which is why the hits themselves count from 1.
  r.host->command("tamblo_audition", host::Json{{"pad", 36}});
  ASSERT_TRUE(r.shared->gui.pop(e));
  EXPECT_EQ(e.key, 36);
  EXPECT_EQ(e.cue, 0);
  // One below the range, one above it, one that is not whole, and a string that only looks like a
  // valid number.
  for (const host::Json& hit : {host::Json(0), host::Json(9), host::Json(2.5), host::Json("3")}) {
    r.host->command("tamblo_audition", host::Json{{"pad", 36}, {"hit", hit}});
    EXPECT_FALSE(r.shared->gui.pop(e)) << hit.dump();
    EXPECT_EQ(r.host->status_line().text, "hit wants a whole number from 1 to 8") << hit.dump();
    EXPECT_TRUE(r.host->status_line().error);
  }
}

TEST(PlugHostCommands, OnlyTheDevicesOwnAuditionCommandIsAnAudition) {
  DeviceRig r("tamblo");
  r.host->begin_frame(0.0, 0.0);
  // The name is a real audition command, but only the device's own record decides which command
  // plays a note here. It goes the ordinary way and comes back as an error.
  auto o = r.host->command("zorvik_audition", host::Json{{"note", 40}});  // another device's: a plain command
  ASSERT_TRUE(o && o->is_error());
  rt::GuiEv e;
  EXPECT_FALSE(r.shared->gui.pop(e));
  Rig deesser;  // no audition in its record
  deesser.host->command("tamblo_audition", host::Json{{"pad", 36}});
  EXPECT_TRUE(deesser.drain().empty());
}

TEST(PlugHostCommands, TheSlicerAnswersItsAuditionNoteAndLength) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("pelkin");
  ASSERT_TRUE(info);
  params::Table table = params::Table::build("pelkin", info->params, false);
  auto shared = std::make_shared<rt::Shared>(table);
  for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
  // Cut 0 lasts 0.3 s, cut 1 lasts 10 s (auditioned for 4 s).
  std::optional<std::string> state = R"({"source":null,"from":"","how":"grid","slices":[{"s":0,"e":0.3},{"s":1,"e":11}]})";
  gui::editor::InstanceLink link;
  link.pump = [](bool) {};
  // Both state callbacks refer to the test's own string, so a change made by the host would be
  // read back by it. The string is declared before the host and outlives it.
  link.state_text = [&] { return state; };
  link.set_state_text = [&](std::optional<std::string> s) { state = std::move(s); };
  link.mark_dirty = [] {};
  link.request_flush = [] {};
  PlugHost host(shared, "pelkin", "Pelkin", link);
  host.begin_frame(0.0, 0.0);
  // A slice plays the key 36 plus its number, so slice 0 gives 36 and slice 1 gives 37. The
  // velocity of 0 becomes 1, and the missing one below becomes 110.
  host.command("pelkin_audition", host::Json{{"slice", 0}, {"velocity", 0}});
  host.command("pelkin_audition", host::Json{{"slice", 1}});
  host.command("pelkin_audition", host::Json{{"pad", 3}});  // no answer: nothing plays
  rt::GuiEv e;
  ASSERT_TRUE(shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOn);
  EXPECT_EQ(e.key, 36);
  EXPECT_EQ(e.velocity, 1);
  ASSERT_TRUE(shared->gui.pop(e));
  EXPECT_EQ(e.key, 37);
  EXPECT_EQ(e.velocity, 110);
  EXPECT_FALSE(shared->gui.pop(e));
  // Cut 0 lasts 0.3 s from its start at 0.0, so its end is not yet due at 0.29 but is at 0.31.
  host.begin_frame(0.29, 0.29);
  EXPECT_FALSE(shared->gui.pop(e));
  host.begin_frame(0.31, 0.02);
  ASSERT_TRUE(shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOff);
  EXPECT_EQ(e.key, 36);
  // Cut 1 would last 10 s but is held for 4 s at most: nothing happens at 3.99, and the note ends
  // at 4.01.
  host.begin_frame(3.99, 3.68);
  EXPECT_FALSE(shared->gui.pop(e));
  host.begin_frame(4.01, 0.02);
  ASSERT_TRUE(shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOff);
  EXPECT_EQ(e.key, 37);
}

// The slicer panel's auditions are the host's: a pad picked through the panel plays its note,
// and closing the editor before the cut's length has passed still ends it.
TEST(PlugHostCommands, ASlicerPadAuditionedFromThePanelEndsWhenTheEditorCloses) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("pelkin");
  params::Table table = params::Table::build("pelkin", info->params, false);
  auto shared = std::make_shared<rt::Shared>(table);
  for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
  std::optional<std::string> state = R"({"source":null,"from":"","how":"grid","slices":[{"s":0,"e":3},{"s":3,"e":6}]})";
  gui::editor::InstanceLink link;
  link.pump = [](bool) {};
  link.state_text = [&] { return state; };
  link.set_state_text = [&](std::optional<std::string> s) { state = std::move(s); };
  link.mark_dirty = [] {};
  link.request_flush = [] {};
  PlugHost host(shared, "pelkin", "Pelkin", link);
  host.begin_frame(0.0, 0.0);
  // Goes through the panel's own function instead of sending the command directly. Cut 1 must give
  // key 36 + 1 = 37.
  panels::pelkin::pick_cut(host, "plugin", host.snapshot(), 1, panels::pelkin::kPads);
  rt::GuiEv e;
  ASSERT_TRUE(shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOn);
  EXPECT_EQ(e.key, 37);
  // Cut 1 runs from 3 to 6, so its note lasts 3 s and is not due to end at 0.5. The note-off that
  // follows is therefore the work of close.
  host.begin_frame(0.5, 0.5);
  EXPECT_FALSE(shared->gui.pop(e));
  host.close();
  ASSERT_TRUE(shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOff);
  EXPECT_EQ(e.key, 37);
}

TEST(PlugHostCommands, ClosingSoonAfterAnAuditionStillEndsTheNote) {
  DeviceRig r("zorvik");
  // With no arguments at all, this device's audition plays key 60.
  r.host->command("zorvik_audition", host::Json::object());
  rt::GuiEv e;
  ASSERT_TRUE(r.shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOn);
  EXPECT_EQ(e.key, 60);
  // No frame follows a close, so it has to queue the note-off itself. The last check makes sure
  // that it does so only once.
  r.host->close();
  ASSERT_TRUE(r.shared->gui.pop(e));
  EXPECT_EQ(e.kind, K::NoteOff);
  EXPECT_EQ(e.key, 60);
  EXPECT_FALSE(r.shared->gui.pop(e));
}

TEST(PlugHostRequests, ARequestRunsOnANamedWorkerAndItsReplyIsHandedOutOnce) {
  Rig r;
  r.host->request("k1", "no_such_command", host::Json::object());
  EXPECT_EQ(r.host->reply("k1"), std::nullopt);  // not before a frame has collected it
  std::optional<host::Outcome> got;
  // The worker runs in real time, so the loop sleeps 2 ms per round and gives up after 500 rounds.
  // The 0.016 s steps are only the host's clock. begin_frame collects a finished answer, and reply
  // then hands it out.
  for (int i = 0; i < 500 && !got; ++i) {
    r.host->begin_frame(i * 0.016, 0.016);
    got = r.host->reply("k1");
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->is_error());
  EXPECT_EQ(got->error, "That lives in Kestrune");
  // Reading the reply takes it out of the host, so the same key gives nothing the second time.
  EXPECT_EQ(r.host->reply("k1"), std::nullopt);
}

TEST(PlugHostRequests, AtMostEightWorkersRunAndTheRestWait) {
  gui::editor::Workers w;
  // The dispatcher answers quickly, so submit many and check the running count never passes 8.
  for (int i = 0; i < 40; ++i) {
    std::string key = "k";  // appended, not "k" + ...: GCC 12 gives a false -Wrestrict there
    key += std::to_string(i);
    // Each job has its own key, and submit must return with the job waiting when eight are already
    // running.
    w.submit(key, "no_such_command", host::Json::object(), model::Plugin{});
    EXPECT_LE(w.running(), gui::editor::kMaxWorkers);
  }
  size_t answers = 0;
  for (int i = 0; i < 1000 && answers < 40; ++i) {
    // Each call returns only the answers that have come in since the one before, so a total of 40
    // shows that no job was lost or reported twice.
    answers += w.drain().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(answers, 40u);
}

TEST(PlugHostFiles, APickedFileComesBackAsTheReplyAndACancelledOneAsAnError) {
  const std::string dir = ::testing::TempDir();
  // Two scripts take the place of the file dialog: one prints a path as if a file had been chosen,
  // the other exits with 1 as if the user had cancelled.
  const std::string ok = dir + "/pick-ok.sh", no = dir + "/pick-no.sh";
  FILE* f = fopen(ok.c_str(), "w");
  // The loop only walks over the arguments. The shell's printf turns \377 into the byte 0xFF,
  // which can never occur in valid UTF-8, and ends the path with a newline.
  fputs("#!/bin/sh\nfor a in \"$@\"; do :; done\nprintf '/tmp/a b\\377.wav\\n'\n", f);
  fclose(f);
  f = fopen(no.c_str(), "w");
  fputs("#!/bin/sh\nexit 1\n", f);
  fclose(f);
  // The scripts are started as programs, so they need the execute permission.
  chmod(ok.c_str(), 0755);
  chmod(no.c_str(), 0755);
  const std::vector<std::string> exts = {"wav", "flac"};
  // In the first result the bad byte has become U+FFFD, the bytes EF BF BD, and the newline is
  // gone. An empty expected path marks the cancelled case.
  for (auto [program, want] : {std::pair{ok, std::string("/tmp/a b\xEF\xBF\xBD.wav")}, std::pair{no, std::string()}}) {
    Rig r;
    r.host->set_dialog_program(program);
    r.host->pick_file("pick", "A sound", "Audio", exts);
    std::optional<host::Outcome> got;
    for (int i = 0; i < 500 && !got; ++i) {
      r.host->begin_frame(i * 0.016, 0.016);
      got = r.host->reply("pick");
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(got);
    if (want.empty()) {
      EXPECT_EQ(got->error, "cancelled");
    } else {
      ASSERT_TRUE(got->is_value());
      EXPECT_EQ(got->value.get<std::string>(), want);
    }
  }
  Rig r;
  // No such program exists, so there is no dialog to wait for: after a single frame the error is
  // on the status line and the request is answered as cancelled.
  r.host->set_dialog_program("/nonexistent/zenity");
  r.host->pick_file("pick", "A sound", "Audio", exts);
  r.host->begin_frame(0, 0);
  EXPECT_TRUE(r.host->status_line().error);
  const auto failed = r.host->reply("pick");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "cancelled");
}

TEST(PlugHostFiles, ADropStaysPendingUntilTakenAndHooksAnswerOnlyThoseOfTheDevice) {
  Rig r;
  EXPECT_EQ(r.host->pending_drop(), std::nullopt);
  r.host->set_drop({"/a.wav"}, {3, 4});
  // A second drop replaces the first instead of adding to it. pending_drop only looks at the
  // paths, while take_drop removes them, so a second take finds nothing.
  r.host->set_drop({"/b.wav", "/c.wav"}, {5, 6});
  EXPECT_EQ(r.host->pending_drop(), (std::vector<std::string>{"/b.wav", "/c.wav"}));
  EXPECT_EQ(r.host->take_drop(), (std::vector<std::string>{"/b.wav", "/c.wav"}));
  EXPECT_EQ(r.host->take_drop(), std::nullopt);
  EXPECT_EQ(r.host->hook("ondril_recent_path", nullptr), std::nullopt);  // not the de-esser's
  DeviceRig ondril("ondril");
  auto p = ondril.host->hook("ondril_recent_path", nullptr);
  ASSERT_TRUE(p && p->is_string());
  EXPECT_TRUE(p->get<std::string>().ends_with("ondril-recent.json"));
  // A device answers only the hooks it knows, and an unknown name gives no value rather than a
  // null one.
  EXPECT_EQ(ondril.host->hook("track_color", nullptr), std::nullopt);
}

}  // namespace

namespace {

// The EQ's rows, so that "eq_band_add" (a real handler) edits the model.
struct EqRig {
  params::Table table;
  std::shared_ptr<rt::Shared> shared;
  std::unique_ptr<PlugHost> host;
  EqRig() : table(params::Table::build("eq", dsp::builtin_info("eq")->params, false)) {
    shared = std::make_shared<rt::Shared>(table);
    for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
    host = std::make_unique<PlugHost>(shared, "eq", "EQ", gui::editor::InstanceLink{});
  }
  // The live value of a row by its name, which must be in the table because the index found is
  // used directly.
  double live(const char* name) { return shared->value(uint32_t(table.index(name))); }
};

TEST(PlugHostRequests, AnEditedModelFromAWorkerKeepsKnobMovesMadeWhileItRan) {
  EqRig r;
  r.host->begin_frame(0, 0);
  // The request works on the model as it is now, before the trim moves. Writing its whole result
  // back would reset "output_db", so only the rows it changed may be applied.
  r.host->request("add", "eq_band_add", host::Json{{"freq", 1000}, {"gain", 6}});
  // The user turns the output trim before the answer is collected.
  host::send_one(*r.host, "output_db", -3, std::nullopt);
  std::optional<host::Outcome> got;
  // The worker needs real time to finish, hence the short sleeps. Frame 0 has already run, so the
  // count starts at 1.
  for (int i = 1; i < 500 && !got; ++i) {
    r.host->begin_frame(i * 0.016, 0.016);
    got = r.host->reply("add");
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(got && got->is_value()) << (got ? got->error : "no reply");
  // Bands are numbered from 1, so the answer 1 belongs to the rows that start with "b1_".
  EXPECT_EQ(got->value["band"], 1);
  EXPECT_DOUBLE_EQ(r.live("b1_on"), 1.0);  // the request's edit is applied ...
  EXPECT_DOUBLE_EQ(r.live("b1_freq"), 1000.0);
  EXPECT_DOUBLE_EQ(r.live("output_db"), -3.0);  // ... and the later knob move stays
  EXPECT_FALSE(r.host->is_open("b1_freq"));     // applied as one-shot edits
}

TEST(PlugHostCommands, ASynchronousCommandAppliesItsEditAsOneShotSends) {
  EqRig r;
  auto o = r.host->command("eq_band_add", host::Json{{"freq", 250}});
  ASSERT_TRUE(o && o->is_value());
  EXPECT_DOUBLE_EQ(r.live("b1_freq"), 250.0);
  auto bad = r.host->command("eq_band_add", host::Json::object());  // "freq" is required
  ASSERT_TRUE(bad && bad->is_error());
  EXPECT_EQ(r.host->status_line().text, bad->error);
  // The refused call has not switched on a second band.
  EXPECT_DOUBLE_EQ(r.live("b2_on"), 0.0);
  rt::GuiEv e;
  // Counts over everything the successful call has sent. Equal numbers of begins and ends show
  // that no changed row was left with an open gesture.
  int begins = 0, ends = 0;
  while (r.shared->gui.pop(e)) {
    begins += e.kind == K::Begin;
    ends += e.kind == K::End;
  }
  EXPECT_GT(begins, 0);
  EXPECT_EQ(begins, ends);
}

}  // namespace

TEST(PlugHostProject, TheProjectFollowsTheInstancesRateAndTempo) {
  Rig r;
  r.shared->sample_rate.store(44100.0f);
  // The tempo is stored as the bit pattern of a double in a 64-bit integer, so it has to go in
  // through bit_cast; a plain conversion would store the integer 97. The host picks up both values
  // at the next begin_frame.
  r.shared->tempo_bits.store(std::bit_cast<uint64_t>(97.5));
  r.host->begin_frame(0.0, 0.0);
  const auto first = r.host->project();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sample_rate, 44100.0);
  EXPECT_EQ(first->tempo, 97.5);
  EXPECT_TRUE(first->tempo_points.empty());
  EXPECT_TRUE(first->sig_marks.empty());
  EXPECT_EQ(first->key, "C");
  EXPECT_EQ(first->scale, "major");

  // Nothing changed: the same project is handed out again.
  r.host->begin_frame(0.1, 0.1);
  EXPECT_EQ(r.host->project(), first);

  // A new tempo makes a new project; the one a panel still holds keeps its values.
  r.shared->tempo_bits.store(std::bit_cast<uint64_t>(140.0));
  r.host->begin_frame(0.2, 0.1);
  EXPECT_NE(r.host->project(), first);
  EXPECT_EQ(r.host->project()->tempo, 140.0);
  EXPECT_EQ(first->tempo, 97.5);

  // Only the rate changes this time, so the new project has to carry over the tempo of 140 from
  // the one before.
  r.shared->sample_rate.store(96000.0f);
  r.host->begin_frame(0.3, 0.1);
  EXPECT_EQ(r.host->project()->sample_rate, 96000.0);
  EXPECT_EQ(r.host->project()->tempo, 140.0);
}
