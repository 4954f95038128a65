// The slicer's commands: argument readings, cutting a file into a rendered recording, re-cutting
// the present one, editing cuts, the audition answer, and models left alone on failure.
#include "engine/commands/pelkin/handler.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>

#include "engine/assets/decode.h"
#include "engine/commands/dispatcher.h"
#include "engine/dsp/pelkin/pelkin.h"
#include "engine/dsp/pelkin/source.h"
#include "tests/engine/dsp/pelkin/recordings.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
using commands::Json;
using dsp::pelkin::Slice;
using dsp::pelkin::State;
using pelkin_test::slice;

// A state left out stays nullopt, which stands for a Pelkin with no recording and no cuts. The
// device id has to read "pelkin" exactly, because the command declines a model with another one,
// even "Pelkin". The params start empty, so a test that checks "slice" sets it first.
model::Plugin pelkin_model(std::optional<std::string> state = std::nullopt) {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "pelkin";
  m.state = std::move(state);
  return m;
}

// White noise bursts of 0.1 s every 0.125 s: plenty of grid cuts, never silent.
std::vector<float> busy(size_t frames, int rate) {
  // At 8000 Hz a period of 0.125 s is 1000 frames, 800 of noise and then 200 of zeros.
  std::vector<float> x(frames);
  // A fixed seed gives the same noise on each run, so the cut counts expected from it can be
  // exact.
  uint32_t seed = 7;
  for (size_t i = 0; i < frames; ++i) {
    // The unsigned 32-bit product wraps modulo 2^32, which is defined behaviour and part of how
    // the generator works.
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits of the seed fit a float exactly. Divided by 2^24 they lie in [0, 1), and
    // after the shift and the 0.5 gain the noise stays within ±0.25.
    x[i] = (std::fmod(double(i) / rate, 0.125) < 0.1 ? 0.5f : 0.0f) * (float(seed >> 8) / float(1 << 24) - 0.5f);
  }
  return x;
}

// A folder that does not exist gives an empty list, so a test can check that nothing was written
// even where the command never made the folder. The iterator promises no order, so callers should
// take an element only after checking that there is just one.
std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

// Each case re-cuts the recording already named in the state, since no "source" is given. Whole
// counts are limited (0 gives 1, 100 gives 48), while a fraction, a text or a negative number
// gives 16, as if no usable count had been sent. 1e1 is in that group because the JSON value holds
// a double, although it equals 10. For "how", singular forms and words such as "onsets" are
// accepted, and a value that is no text gives notes.
TEST(PelkinCommand, ArgumentTable) {
  fixtures::TempDir dir;
  const std::string path = pelkin_test::wav(dir, "busy.wav", {busy(8000 * 12, 8000)}, 8000);
  const std::string state = pelkin_test::state_text(path, {});
  struct Case {
    Json args;
    size_t cuts;
    const char* how;
  } cases[] = {
      {{{"how", "grid"}, {"grid", 0.25}, {"slices", 0}}, 1, "grid"},
      {{{"how", "grid"}, {"grid", 0.25}, {"slices", 100}}, 48, "grid"},
      {{{"how", "grid"}, {"grid", 0.25}, {"slices", 8.5}}, 16, "grid"},
      {{{"how", "grid"}, {"grid", 0.25}, {"slices", "8"}}, 16, "grid"},
      {{{"how", "grid"}, {"grid", 0.25}, {"slices", -3}}, 16, "grid"},
      {{{"how", "grid"}, {"grid", 0.25}, {"slices", 1e1}}, 16, "grid"},
      {{{"how", "grid"}, {"grid", 0.25}, {"slices", 5}}, 5, "grid"},
      {{{"how", "onsets"}, {"slices", 3}}, 3, "transients"},
      {{{"how", "transient"}, {"slices", 3}}, 3, "transients"},
      {{{"how", "note"}, {"slices", 3}}, 3, "notes"},
      {{{"how", "syllables"}, {"slices", 3}}, 3, "notes"},
      {{{"how", 7}, {"slices", 3}}, 3, "notes"},
  };
  // A fresh model per case keeps the cuts of one row from reaching the next.
  for (const Case& c : cases) {
    model::Plugin m = pelkin_model(state);
    const auto out = commands::pelkin::plugin_command("pelkin", c.args, m);
    // ASSERT leaves the whole test, so the rows after a failing one are not run. It must come
    // before the reply and the state are read.
    ASSERT_TRUE(out.is_value()) << c.args.dump() << ": " << out.error;
    const State st = State::parse(m.state);
    EXPECT_EQ(st.slices.size(), c.cuts) << c.args.dump();
    EXPECT_EQ(st.how, c.how) << c.args.dump();
    EXPECT_EQ(out.value["cuts"], c.cuts);
  }
  model::Plugin m = pelkin_model(state);
  // The words are matched with their case: "grid" is accepted above and "Grid" is an error. The
  // message quotes the word as it was sent.
  const auto bad = commands::pelkin::plugin_command("pelkin", Json{{"how", "Grid"}}, m);
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.error, "unknown how 'Grid': notes, transients, grid");
  EXPECT_EQ(m.state, state);
}

// Three 440 Hz bursts at a 0.5 peak with 0.3 s gaps in 2 s at 48 kHz.
std::vector<float> three_bursts() {
  // The bursts cover 0.1 to 0.4 s, 0.7 to 1.0 s and 1.3 to 1.6 s, which leaves 0.4 s of silence at
  // the end. The sine runs on the time of the whole file, and 0.1 s is 44 whole periods of 440 Hz,
  // so the first burst enters at zero and not with a step.
  std::vector<float> x(96000, 0.0f);
  for (double at : {0.1, 0.7, 1.3})
    for (size_t i = size_t(at * 48000); i < size_t((at + 0.3) * 48000); ++i)
      x[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
  return x;
}

// Follows one new file the whole way: it is decoded, cut, written as a new recording into the cuts
// folder, named in the state, and then found by a processor that is given nothing but that state.
TEST(PelkinCommand, ACutFileIsRenderedLoadedAndNamed) {
  fixtures::TempDir in, out;
  EnvGuard env;
  // The "cuts" folder does not exist yet, so the command has to make it.
  env.set("KESTRUNE_PELKINS_DIR", (out / "cuts").string());
  // The name has spaces, brackets and a second dot. Only the last extension is dropped, which
  // leaves "Take 3 (final).mix" as the stem.
  const std::string path = pelkin_test::wav(in, "Take 3 (final).mix.wav", {three_bursts()}, 48000);
  model::Plugin m = pelkin_model();
  // 47 lies past the cuts this file gives, so the command has to bring the selection back to the
  // last one, as checked below.
  m.params["slice"] = 47;
  const auto reply =
      commands::pelkin::plugin_command("pelkin", Json{{"source", path}, {"how", "grid"}, {"grid", 0.5}, {"bpm", 120}}, m);
  ASSERT_TRUE(reply.is_value()) << reply.error;
  const auto files = files_in(out / "cuts");
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // Each character that is not allowed becomes one underscore, so the space and "(" give two and
  // ")." gives two more. The six characters at the end come from an alphabet without i, l, o, 0
  // and 1.
  EXPECT_TRUE(std::regex_match(name, std::regex("Take_3__final__mix_pelkin_[abcdefghjkmnpqrstuvwxyz23456789]{6}\\.wav")))
      << name;
  // libsndfile wants the format field to be zero when a file is opened for reading, hence the
  // braces.
  SF_INFO info{};
  SNDFILE* sf = sf_open(files[0].c_str(), SFM_READ, &info);
  ASSERT_TRUE(sf);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  EXPECT_EQ(info.frames, 96000);
  // One float per frame is enough only because the recording is mono. sf_readf_float writes frames
  // times channels values.
  std::vector<float> back(size_t(info.frames));
  sf_readf_float(sf, back.data(), info.frames);
  sf_close(sf);
  float peak = 0.0f;
  for (float v : back) peak = std::max(peak, std::fabs(v));
  // The source peaks at 0.5, so the rendered recording was raised to 0.89. The tolerance of 2^-22
  // is two steps of a 24-bit sample.
  EXPECT_NEAR(peak, 0.89f, std::ldexp(1.0f, -22));

  const State st = State::parse(m.state);
  // The state and the reply keep the stem as the user wrote it. Only the file name gets the
  // cleaned form.
  EXPECT_EQ(st.from, "Take 3 (final).mix");
  EXPECT_EQ(st.how, "grid");
  ASSERT_TRUE(st.source);
  EXPECT_EQ(fs::path(*st.source), files[0]);
  EXPECT_EQ(reply.value["cuts"], st.slices.size());
  EXPECT_EQ(reply.value["from"], "Take 3 (final).mix");
  EXPECT_GE(st.slices.size(), 3u);
  // With n cuts the selection ends at n - 1, so 47 becomes 2 if there are three cuts.
  EXPECT_EQ(m.params.at("slice"), double(st.slices.size() - 1));

  // A processor built from the new state finds the recording at once.
  dsp::pelkin::engine::Pelkin p;
  p.set_state(*m.state);
  EXPECT_TRUE(p.held());
  EXPECT_EQ(p.tap()->load(7), 0.0f);
}

// Goes from reading a range, through the channel limit, to the failures. The later parts depend on
// the earlier ones: the three-channel file is the only one written to the cuts folder, and the
// count after the failures relies on that.
TEST(PelkinCommand, RangesChannelsAndFailures) {
  fixtures::TempDir in, out;
  EnvGuard env;
  env.set("KESTRUNE_PELKINS_DIR", (out / "cuts").string());
  // 200 s at 8 kHz, each sample its own time stamp.
  std::vector<float> ramp(8000 * 200);
  // Every second repeats a ramp from 0 to just under 0.5, and second 10 alone is raised by 0.25.
  // Frame 80000 is therefore 0.25 where the other seconds start at 0, which shows whether "start"
  // was followed.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 8000) / 8000.0f * 0.5f + (i / 8000 == 10 ? 0.25f : 0.0f);
  const std::string long_file = pelkin_test::wav(in, "long.wav", {ramp}, 8000);
  const auto a = commands::pelkin::file_audio(long_file, Json{{"start", 10}});
  ASSERT_TRUE(a) << a.error();
  ASSERT_EQ(a->channels.size(), 1u);
  // From 10 s on, the file has 190 s left, but the reading stops at 120 s, which is 960000 frames.
  EXPECT_EQ(a->channels[0].size(), 8000u * 120);
  EXPECT_NEAR(a->channels[0][0], ramp[80000], 1e-6f);
  EXPECT_EQ(a->name, "long");
  // The range is not literally empty: 0.05 s at 8 kHz is 400 frames. A range this short is refused
  // with the same message.
  const auto empty = commands::pelkin::file_audio(long_file, Json{{"start", 5}, {"end", 5.05}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "that range of the file is empty");

  // Three channels: the first two are cut and written.
  const auto b = three_bursts();
  std::vector<float> c3(b.size(), 0.9f);
  const std::string three = pelkin_test::wav(in, "three.wav", {b, b, c3}, 48000);
  model::Plugin m = pelkin_model();
  ASSERT_TRUE(commands::pelkin::plugin_command("pelkin", Json{{"source", three}, {"how", "grid"}}, m).is_value());
  const auto written = files_in(out / "cuts");
  ASSERT_EQ(written.size(), 1u);
  SF_INFO info{};
  SNDFILE* sf = sf_open(written[0].c_str(), SFM_READ, &info);
  ASSERT_TRUE(sf);
  // sf_open has already filled info, so the file can be closed before the channel count is
  // checked.
  sf_close(sf);
  EXPECT_EQ(info.channels, 2);

  struct Bad {
    std::string source;
    std::string error;
  };
  const std::string silent = pelkin_test::wav(in, "silent.wav", {std::vector<float>(48000, 0.0f)}, 48000);
  const std::string junk = (in / "junk.wav").string();
  fixtures::write_bytes(junk, "not audio at all");
  // The expected texts for the junk and the missing file are taken from the decoder itself, so
  // this checks that the command passes its message on unchanged and does not depend on the
  // wording.
  const Bad bad[] = {
      {silent, "found nothing to cut in that audio (silent?)"},
      {junk, assets::decode(junk).error()},
      {(in / "none.wav").string(), assets::decode(in / "none.wav").error()},
  };
  for (const Bad& x : bad) {
    // The model already holds a recording, a cut and a selection, so a partly applied failure
    // would show as a difference from this copy.
    model::Plugin before = pelkin_model(pelkin_test::state_text(three, {slice(0, 1)}));
    before.params["slice"] = 0;
    model::Plugin m2 = before;
    const auto r = commands::pelkin::plugin_command("pelkin", Json{{"source", x.source}}, m2);
    ASSERT_TRUE(r.is_error()) << x.source;
    EXPECT_EQ(r.error, x.error);
    EXPECT_EQ(m2.state, before.state);
    EXPECT_EQ(m2.params, before.params);
  }
  EXPECT_EQ(files_in(out / "cuts").size(), 1u);  // nothing more written

  // A folder that cannot be made.
  fixtures::write_bytes(out / "file", "x");
  // "file" is a regular file, so no folder can be made beneath it and the command fails before it
  // can write.
  env.set("KESTRUNE_PELKINS_DIR", (out / "file" / "sub").string());
  model::Plugin m3 = pelkin_model();
  const auto r = commands::pelkin::plugin_command("pelkin", Json{{"source", three}}, m3);
  ASSERT_TRUE(r.is_error());
  // rfind with position 0 finds a match only at the start, so this tests the prefix. The reason
  // after it comes from the system and differs between platforms.
  EXPECT_EQ(r.error.rfind("cannot make " + (out / "file" / "sub").string() + ": ", 0), 0u) << r.error;
}

TEST(PelkinCommand, AnEmptyFolderTextIsTheWorkingFolder) {
  fixtures::TempDir in, work;
  // The working folder belongs to the whole process, so it has to be put back for the tests that
  // follow.
  const fs::path was = fs::current_path();
  fs::current_path(work.path);
  EnvGuard env;
  env.set("KESTRUNE_PELKINS_DIR", "");
  const std::string path = pelkin_test::wav(in, "take.wav", {three_bursts()}, 48000);
  model::Plugin m = pelkin_model();
  const auto r = commands::pelkin::plugin_command("pelkin", Json{{"source", path}, {"how", "grid"}}, m);
  // This comes before the first ASSERT, because a failing ASSERT returns at once and would leave
  // the process in the temporary folder.
  fs::current_path(was);
  ASSERT_TRUE(r.is_value()) << r.error;
  const auto files = files_in(work.path);
  ASSERT_EQ(files.size(), 1u);
  // The path in the state equals the one listed under the full work path, so it is stored in a
  // form that still holds after the working folder changes.
  EXPECT_EQ(fs::path(*State::parse(m.state).source), files[0]);
}

// Without "source" the command works on the recording in the state: it is an error if there is
// none, and otherwise the cuts are replaced while the recording and its name stay.
TEST(PelkinCommand, RecuttingThePresentRecordingWritesNothing) {
  fixtures::TempDir in, out;
  EnvGuard env;
  env.set("KESTRUNE_PELKINS_DIR", (out / "cuts").string());
  model::Plugin none = pelkin_model();
  const auto r = commands::pelkin::plugin_command("pelkin", Json::object(), none);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error, "this Pelkin has no recording yet: open or drop an audio file");

  const std::string path = pelkin_test::wav(in, "take.wav", {three_bursts()}, 48000);
  State st;
  st.source = path;
  // This differs from the file's stem "take", so the checks below can tell a name that was kept
  // from one derived again from the path.
  st.from = "Original take";
  st.how = "notes";
  st.slices = {slice(0, 2)};
  model::Plugin m = pelkin_model(State::encode(st));
  const auto ok = commands::pelkin::plugin_command("pelkin", Json{{"how", "grid"}, {"grid", 0.5}}, m);
  ASSERT_TRUE(ok.is_value()) << ok.error;
  const State after = State::parse(m.state);
  EXPECT_EQ(after.source, path);
  EXPECT_EQ(after.from, "Original take");
  EXPECT_EQ(after.how, "grid");
  EXPECT_GE(after.slices.size(), 3u);
  EXPECT_EQ(ok.value["from"], "Original take");
  EXPECT_TRUE(files_in(out / "cuts").empty());
}

State three_cuts() {
  // The state names no recording, so edits to these cuts have no recording length to be limited
  // by. The gaps between the cuts leave room to move the bounds.
  State st;
  st.how = "grid";
  st.slices = {slice(0, 0.5), slice(1.0, 1.5), slice(2.0, 2.5)};
  return st;
}

// Each row edits the same three cuts and gets its own check on the resulting state and model. The
// second table holds selections that must fail and leave both state and params as they were.
TEST(PelkinSliceCommand, EditsSelectionsAndFailures) {
  struct Case {
    const char* what;
    Json args;
    // The "slice" parameter before the command, which shows whether the edit moves the selection
    // or leaves it.
    double slice_before;
    std::function<void(const State&, const model::Plugin&)> check;
  };
  // The _ms values are offsets to a bound, not positions, and a cut keeps at least 0.02 s. An end
  // at 1.5 moved by -1000 ms would be 0.5, so it stops at 1.0 + 0.02 = 1.02. A start at 2.0 moved
  // by 900 ms would be 2.9, so it stops at 2.5 - 0.02 = 2.48. Removing cut 2 of three leaves two,
  // and the selection falls from 2 to 1. Selecting "all" selects cut 0.
  const Case cases[] = {
      {"all, gain clamped", Json{{"slice", "ALL"}, {"gain_db", 20}}, 0,
       [](const State& s, const model::Plugin&) {
         for (const Slice& c : s.slices) EXPECT_EQ(c.gain_db, 12.0f);
       }},
      {"+2 removed", Json{{"slice", "+2"}, {"remove", true}}, 2,
       [](const State& s, const model::Plugin& m) {
         EXPECT_EQ(s.slices.size(), 2u);
         EXPECT_EQ(m.params.at("slice"), 1.0);
       }},
      {"end moved to the shortest", Json{{"slice", 1}, {"end_ms", -1000}}, 0,
       [](const State& s, const model::Plugin&) { EXPECT_NEAR(s.slices[1].e, 1.02, 1e-12); }},
      {"tune clamped, reverse, name", Json{{"slice", 0}, {"tune", 30}, {"reverse", true}, {"name", "hey"}}, 0,
       [](const State& s, const model::Plugin&) {
         EXPECT_EQ(s.slices[0].tune, 24.0f);
         EXPECT_TRUE(s.slices[0].rev);
         EXPECT_EQ(s.slices[0].name, "hey");
       }},
      {"start moved, not past the end", Json{{"slice", 2}, {"start_ms", 900}}, 0,
       [](const State& s, const model::Plugin&) { EXPECT_NEAR(s.slices[2].s, 2.48, 1e-12); }},
      {"select", Json{{"slice", "all"}, {"select", true}}, 2,
       [](const State&, const model::Plugin& m) { EXPECT_EQ(m.params.at("slice"), 0.0); }},
      {"select one", Json{{"slice", 1}, {"select", true}}, 0,
       [](const State&, const model::Plugin& m) { EXPECT_EQ(m.params.at("slice"), 1.0); }},
  };
  for (const Case& c : cases) {
    model::Plugin m = pelkin_model(State::encode(three_cuts()));
    m.params["slice"] = c.slice_before;
    const auto out = commands::pelkin::plugin_command("pelkin_slice", c.args, m);
    ASSERT_TRUE(out.is_value()) << c.what << ": " << out.error;
    const State st = State::parse(m.state);
    EXPECT_EQ(out.value["cuts"], st.slices.size()) << c.what;
    // Editing by hand leaves the record of how the cuts were made.
    EXPECT_EQ(st.how, "grid");
    c.check(st, m);
  }

  // This one message covers negative numbers, fractions and texts that are no number. A whole
  // number past the end gets the other message, which names the valid range.
  const std::string number = "slice: a number from 0, or \"all\"";
  struct Bad {
    Json args;
    std::string error;
  } bad[] = {
      {Json{{"slice", 3}}, "no cut 3: this Pelkin has 3 (0 to 2)"},
      {Json{{"slice", "+7"}}, "no cut 7: this Pelkin has 3 (0 to 2)"},
      {Json{{"slice", -1}}, number},
      {Json{{"slice", 1.5}}, number},
      {Json{{"slice", ""}}, number},
      {Json{{"slice", "+"}}, number},
      {Json{{"slice", "x"}}, number},
      {Json{{"slice", "-1"}}, number},
      {Json{{"gain_db", 3}}, "missing 'slice'"},
      {Json::array(), "missing 'slice'"},
  };
  // Arguments that are no object at all, like the array in the last row, are answered as a missing
  // key and do not throw.
  for (const Bad& b : bad) {
    model::Plugin before = pelkin_model(State::encode(three_cuts()));
    before.params["slice"] = 1;
    model::Plugin m = before;
    const auto out = commands::pelkin::plugin_command("pelkin_slice", b.args, m);
    ASSERT_TRUE(out.is_error()) << b.args.dump();
    EXPECT_EQ(out.error, b.error) << b.args.dump();
    EXPECT_EQ(m.state, before.state);
    EXPECT_EQ(m.params, before.params);
  }
  // No cuts at all: n - 1 is not below 0.
  model::Plugin empty = pelkin_model();
  EXPECT_EQ(commands::pelkin::plugin_command("pelkin_slice", Json{{"slice", 0}}, empty).error,
            "no cut 0: this Pelkin has 0 (0 to 0)");
}

TEST(PelkinSliceCommand, BoundEditsWithNoRoomLeaveTheBound) {
  fixtures::TempDir in;
  // A 1 s recording with a cut whose end lies before 0.02 s and one that starts at 0.99 s.
  const std::string path = pelkin_test::wav(in, "short.wav", {std::vector<float>(48000, 0.1f)}, 48000);
  // Here the state does name a recording, because its length is what limits how far an end can
  // move.
  State st;
  st.source = path;
  st.slices = {slice(0.0, 0.01), slice(0.99, 1.0)};
  model::Plugin m = pelkin_model(State::encode(st));
  // The latest start allowed is 0.01 - 0.02 = -0.01 s, which lies before the recording, so the
  // command succeeds and the start stays at 0.
  ASSERT_TRUE(commands::pelkin::plugin_command("pelkin_slice", Json{{"slice", 0}, {"start_ms", 5}}, m).is_value());
  // The earliest end allowed is 0.99 + 0.02 = 1.01 s, past the recording's 1 s, so the end stays
  // where it is.
  ASSERT_TRUE(commands::pelkin::plugin_command("pelkin_slice", Json{{"slice", 1}, {"end_ms", 500}}, m).is_value());
  const State after = State::parse(m.state);
  EXPECT_EQ(after.slices[0].s, 0.0);
  EXPECT_EQ(after.slices[1].e, 1.0);
  // With room, the end is limited to the recording's length.
  ASSERT_TRUE(commands::pelkin::plugin_command("pelkin_slice", Json{{"slice", 1}, {"start_ms", -500}}, m).is_value());
  // The call before moved the start to 0.49 s, so there is room now. The end would become 1.5 s
  // and is held at 1.0.
  ASSERT_TRUE(commands::pelkin::plugin_command("pelkin_slice", Json{{"slice", 1}, {"end_ms", 500}}, m).is_value());
  EXPECT_NEAR(State::parse(m.state).slices[1].e, 1.0, 1e-9);
}

// Not being addressed is an answer of its own and no error. Both the device id and the command
// name must match exactly, including case.
TEST(PelkinCommands, OnlyAPelkinModelAndItsTwoNames) {
  model::Plugin halvo = pelkin_model(State::encode(three_cuts()));
  halvo.device_id = "halvo";
  EXPECT_TRUE(commands::pelkin::plugin_command("pelkin_slice", Json{{"slice", 0}}, halvo).is_not_mine());
  EXPECT_TRUE(commands::pelkin::plugin_command("pelkin", Json::object(), halvo).is_not_mine());
  model::Plugin m = pelkin_model(State::encode(three_cuts()));
  for (const char* name : {"pelkin_describe", "pelkin_audition", "halvo_crate", "Pelkin", ""})
    EXPECT_TRUE(commands::pelkin::plugin_command(name, Json::object(), m).is_not_mine()) << name;
  m.device_id = "Pelkin";
  EXPECT_TRUE(commands::pelkin::plugin_command("pelkin_slice", Json{{"slice", 0}}, m).is_not_mine());
  // Through the dispatcher, as the editor asks.
  model::Plugin d = pelkin_model(State::encode(three_cuts()));
  EXPECT_TRUE(commands::plugin_command("pelkin_slice", Json{{"slice", 0}, {"gain_db", -3}}, d).is_value());
  EXPECT_EQ(State::parse(d.state).slices[0].gain_db, -3.0f);
}

TEST(PelkinAudition, NoteAndLength) {
  State st;
  // The lengths are 0.05 s, 10 s and 0.5 s: one below the shortest audition, one above the
  // longest, and one between.
  st.slices = {slice(0, 0.05), slice(1, 11), slice(11, 11.5)};
  model::Plugin m = pelkin_model(State::encode(st));
  // A fractional selection. The 4 s expected for the "note" rows fits cut 1, whose 10 s are
  // limited to 4. Cut 2 would give 0.5.
  m.params["slice"] = 1.7;
  struct Case {
    Json args;
    // Cut n plays note 36 + n. Cut 200 would be note 236, so the note is limited to 127 and the
    // length is that of the last cut, 0.5 s. If both "note" and "slice" are sent, the note decides
    // and cut 0's length is not used. Negative or fractional numbers give no audition.
    std::optional<std::pair<int, double>> want;
  } cases[] = {
      {Json{{"slice", 200}}, std::pair{127, 0.5}},
      {Json{{"slice", 0}}, std::pair{36, 0.1}},
      {Json{{"slice", 1}}, std::pair{37, 4.0}},
      {Json{{"note", 200}}, std::pair{127, 4.0}},
      {Json{{"note", 60}, {"slice", 0}}, std::pair{60, 4.0}},
      {Json{{"note", -1}}, std::nullopt},
      {Json{{"slice", 1.5}}, std::nullopt},
      {Json::object(), std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto a = commands::pelkin::audition_note(m, c.args);
    // Both sides must agree on whether there is an answer before either is read. Rows that expect
    // none end at the continue.
    ASSERT_EQ(a.has_value(), c.want.has_value()) << c.args.dump();
    if (!a) continue;
    EXPECT_EQ(a->note, c.want->first) << c.args.dump();
    EXPECT_NEAR(a->seconds, c.want->second, 1e-12) << c.args.dump();
  }
  // With no state there are no cuts, so even cut 0 has nothing to play.
  EXPECT_FALSE(commands::pelkin::audition_note(pelkin_model(), Json{{"slice", 0}}));
}

TEST(PelkinCommand, CleanStems) {
  // Underscores are trimmed at both ends but not merged inside, so a stem made only of brackets
  // ends up empty. Letters outside ASCII are kept whole, not replaced byte by byte.
  EXPECT_EQ(commands::pelkin::clean_stem("Take 3 (final).mix"), "Take_3__final__mix");
  EXPECT_EQ(commands::pelkin::clean_stem("__ä-ß 9!__"), "ä-ß_9");
  EXPECT_EQ(commands::pelkin::clean_stem("((()))"), "");
  EXPECT_EQ(commands::pelkin::clean_stem("日本語 テイク"), "日本語_テイク");
}

}  // namespace
