// An SFZ of the user's own library imported through the multi-sample player's row and played:
// a sample named "../../Samples/c4.wav" from Programs/Keys and one named by its absolute path
// elsewhere on disk both import and sound at their own pitches.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/env_guard.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

// The rate at which the samples are written and at which the rendered frames are counted and
// measured.
constexpr int kRate = 48000;

// The frequency of `x` over [from, to) from its rising zero crossings.
double crossing_hz(const std::vector<float>& x, size_t from, size_t to) {
  // N crossings span N - 1 periods. Positions are whole samples, which over 0.35 s at 261.63 Hz is
  // an error of roughly 0.02 Hz. The range must lie within x, as nothing here checks it.
  size_t first = 0, last = 0, count = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  // Fewer than two crossings, as in silence, give 0 instead of a division by zero, and the
  // caller's pitch check then fails.
  return count > 1 ? double(count - 1) * kRate / double(last - first) : 0.0;
}

TEST(SfzImportRow, SamplesUpTheTreeAndByAbsolutePathImportAndPlay) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  fs::create_directories(d / "lib/Programs/Keys");
  fs::create_directories(d / "lib/Samples");
  fs::create_directories(d / "elsewhere");
  const auto c4 = testing_support::sine(261.63, kRate, size_t(kRate), 0.5);
  const auto e4 = testing_support::sine(329.63, kRate, size_t(kRate), 0.5);
  write_wav(d / "lib/Samples/c4.wav", c4, c4, kRate);
  write_wav(d / "elsewhere/e4.wav", e4, e4, kRate);
  // The relative path climbs from Programs/Keys to lib and down into Samples. The keys are also
  // the samples' root keys, so notes 60 and 64 should sound at the recorded frequencies.
  std::ofstream(d / "lib/Programs/Keys/deep.sfz") << "<region> sample=../../Samples/c4.wav key=60\n"
                                                  << "<region> sample=" << d / "elsewhere/e4.wav"
                                                  << " key=64 pitch_keycenter=64\n";

  const HostRun imported = kst_host("kst:sampled", "command " + module() + " sampled_import_sfz '" +
                                                       json{{"path", d / "lib/Programs/Keys/deep.sfz"}}.dump() + "'");
  ASSERT_EQ(imported.rc, 0) << imported.out << imported.err;
  // These checks must stop the test before the answer is indexed, because reading a missing
  // element of a const json is undefined.
  ASSERT_EQ(imported.j["error"], nullptr) << imported.out;
  // This refers into imported.j, which has to outlive the load command below that takes the id
  // from it.
  const json& inst = imported.j["answer"]["imported"][0];
  EXPECT_EQ(inst["samples"], 2);
  EXPECT_EQ(inst["report"]["imported_regions"], 2);
  EXPECT_EQ(inst["report"]["missing_files"], json::array());

  // Import, load and render are separate host runs, so the chosen instrument reaches the render
  // through state.json.
  const HostRun loaded = kst_host("kst:sampled", "command " + module() + " sampled_load '" +
                                                     json{{"instrument", inst["id"]}}.dump() + "' --state-out " +
                                                     d / "state.json");
  ASSERT_EQ(loaded.rc, 0) << loaded.out << loaded.err;
  ASSERT_EQ(loaded.j["error"], nullptr) << loaded.out;
  // The notes sound at 0.1 to 0.6 s and 0.9 to 1.4 s. The windows measured below start 0.1 s into
  // each note and end 0.05 s before its release, clear of the attack and of the other note.
  const HostRun played = kst_host("kst:sampled", "render " + module() + " --offline --seconds 1.6 --out " + d / "o.wav" +
                                                     " --state-in " + d / "state.json" +
                                                     " --note 60:0.8@0.1:0.5 --note 64:0.8@0.9:0.5");
  ASSERT_EQ(played.rc, 0) << played.err;
  const auto out = read_left(d / "o.wav");
  // The pitch windows reach frame 64800 without a bounds check, so a short render has to stop
  // here.
  ASSERT_EQ(out.size(), size_t(1.6 * kRate));
  EXPECT_NEAR(crossing_hz(out, size_t(0.2 * kRate), size_t(0.55 * kRate)), 261.63, 1.0);
  EXPECT_NEAR(crossing_hz(out, size_t(1.0 * kRate), size_t(1.35 * kRate)), 329.63, 1.0);
  // A pitch can be read from a very faint signal too, so the level is checked separately.
  EXPECT_GT(testing_support::rms(out, size_t(0.2 * kRate), size_t(0.55 * kRate)), 0.05);
  EXPECT_GT(testing_support::rms(out, size_t(1.0 * kRate), size_t(1.35 * kRate)), 0.05);
}

// The import command into a library whose folder names for the instrument are all taken but the
// last spare one: the instrument goes there; with that one taken as well, the answer names the
// refusal in its text and the user's folders stay as they are.
TEST(SfzImportRow, TheLastSpareFolderNameIsUsedAndOnePastItTheImportIsRefused) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  const auto c4 = testing_support::sine(261.63, kRate, size_t(kRate / 4), 0.5);
  fs::create_directories(d / "lib");
  write_wav(d / "lib/c4.wav", c4, c4, kRate);
  std::ofstream(d / "lib/keys.sfz") << "<region> sample=c4.wav key=60\n";
  // The names are keys, keys-2 and so on to keys-99, with no keys-1, which leaves keys-100 free.
  // The note in each folder marks it as the user's.
  for (int n = 1; n <= 99; ++n) {
    const fs::path mine = d.path / "instruments" / (n == 1 ? std::string("keys") : "keys-" + std::to_string(n));
    fs::create_directories(mine);
    std::ofstream(mine / "notes.txt") << "mine";
  }
  // The same command runs twice; what differs is whether keys-100 is free.
  const std::string import = "command " + module() + " sampled_import_sfz '" + json{{"path", d / "lib/keys.sfz"}}.dump() + "'";
  const HostRun last = kst_host("kst:sampled", import);
  ASSERT_EQ(last.rc, 0) << last.out << last.err;
  ASSERT_EQ(last.j["answer"]["imported"].size(), 1u) << last.out;
  EXPECT_EQ(last.j["answer"]["imported"][0]["id"], "keys-100") << last.out;
  EXPECT_TRUE(fs::exists(d.path / "instruments/keys-100/instrument.json"));

  // The imported folder is replaced by one holding just a note, so all 100 names are taken and the
  // loop below can expect the same contents in each.
  fs::remove_all(d.path / "instruments/keys-100");
  fs::create_directories(d.path / "instruments/keys-100");
  std::ofstream(d.path / "instruments/keys-100/notes.txt") << "mine";
  const HostRun refused = kst_host("kst:sampled", import);
  // The reply must be an object before its fields are read. The refusal is judged by the null
  // answer and the error text, not by the exit code.
  ASSERT_TRUE(refused.j.is_object()) << refused.out << refused.err;
  EXPECT_EQ(refused.j["answer"], nullptr) << refused.out;
  EXPECT_EQ(refused.j["error"], "cannot make " + (d.path / "instruments/keys").string() +
                                    ": every folder name from 'keys' to 'keys-100' is taken");
  // An unchanged note shows that nothing was overwritten, and the absent manifest that no
  // instrument was written in beside it.
  for (int n = 1; n <= 100; ++n) {
    const fs::path mine = d.path / "instruments" / (n == 1 ? std::string("keys") : "keys-" + std::to_string(n));
    EXPECT_EQ(slurp(mine / "notes.txt"), "mine") << mine;
    EXPECT_FALSE(fs::exists(mine / "instrument.json")) << mine;
  }
  // The search must also not go on to a name beyond the last spare one.
  EXPECT_FALSE(fs::exists(d.path / "instruments/keys-101"));
}

}  // namespace
