// From a device state to its instrument folder, and the state of a new instance, over
// libraries the test writes.
#include "engine/dsp/sampled/resolve.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/assets/fixtures.h"
#include "tests/engine/dsp/sampled/write_instrument.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
using dsp::sampled::state::State;

// Three lookups are tried in turn, and a later one counts only when the earlier ones find nothing:
// the recorded folder if it exists, the id, then the last component of the recorded folder read as
// an id.
TEST(ResolveDir, FolderFirstThenIdThenFolderName) {
  fixtures::TempDir dir;
  const fs::path root = dir / "lib";
  write_instrument(root / "keys" / "gp", "grand-piano", "Grand");
  write_instrument(root / "organ", "organ", "Organ");
  write_instrument(dir / "outside", "outside", "Outside");

  struct Case {
    const char* what;
    State state;
    std::optional<fs::path> want;
  };
  // This folder is not created. Its last component equals the id of the instrument in keys/gp,
  // whose own folder name differs, so a match by folder name shows that the component is compared
  // with ids and not with folder names.
  const std::string gone = (dir / "old" / "grand-piano").string();
  const std::vector<Case> cases = {
      {"recorded folder wins over the id", {(dir / "outside").string(), "organ", std::nullopt}, dir / "outside"},
      {"deleted folder, found by id", {gone, "grand-piano", std::nullopt}, root / "keys" / "gp"},
      {"id alone", {std::nullopt, "Organ", std::nullopt}, root / "organ"},
      {"folder name when there is no id", {gone, std::nullopt, std::nullopt}, root / "keys" / "gp"},
      {"folder name after a trailing separator", {gone + "/./", std::nullopt, std::nullopt}, root / "keys" / "gp"},
      {"neither", {std::nullopt, std::nullopt, "sus"}, std::nullopt},
      {"empty instrument text, no id", {"", std::nullopt, std::nullopt}, std::nullopt},
      {"last component not valid UTF-8", {(dir / "grand-piano\xff").string(), std::nullopt, std::nullopt},
       std::nullopt},
      {"last component ..", {(dir / "grand-piano" / "..").string(), std::nullopt, std::nullopt}, std::nullopt},
      {"an id nothing matches", {gone, "harp", std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dsp::sampled::resolve_dir(c.state, root), c.want);
  }
}

// Without a root argument the lookup starts at KESTRUNE_INSTRUMENTS_DIR.
TEST(ResolveDir, UsesTheInstrumentsRoot) {
  fixtures::TempDir dir;
  write_instrument(dir / "lib" / "gp", "grand-piano", "Grand");
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", (dir / "lib").string());
  EXPECT_EQ(dsp::sampled::resolve_dir(State{std::nullopt, "grand-piano", std::nullopt}), dir / "lib" / "gp");
}

// A root that does not exist and one that is empty both give no state rather than an empty one.
TEST(DefaultState, NamesTheFirstInstrumentByFolderAndId) {
  fixtures::TempDir dir;
  const fs::path root = dir / "lib";
  EXPECT_EQ(dsp::sampled::default_state(root), std::nullopt);
  fs::create_directories(root);
  EXPECT_EQ(dsp::sampled::default_state(root), std::nullopt);

  // The folder names sort the other way round from the ids and names: a-zither comes first as a
  // folder, Accordion as an instrument. Expecting z-accordion shows that folder order does not
  // decide.
  write_instrument(root / "a-zither", "zither", "Zither");
  write_instrument(root / "z-accordion", "acc", "Accordion");
  const auto text = dsp::sampled::default_state(root);
  ASSERT_TRUE(text.has_value());
  const State s = State::parse(*text);
  EXPECT_EQ(s.instrument, (root / "z-accordion").string());
  EXPECT_EQ(s.id, "acc");
  EXPECT_EQ(s.articulation, std::nullopt);
  // Encoding the parsed state gives the same text, so parsing lost nothing.
  EXPECT_EQ(*text, State::encode(s));

  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", root.string());
  EXPECT_EQ(dsp::sampled::default_state(), text);
}

// The byte 0xFE cannot occur in UTF-8, so it becomes the replacement character EF BF BD. The
// recorded path then no longer names the folder on disk, and the id is what remains to find the
// instrument by.
TEST(DefaultState, AFolderThatIsNotUtf8IsWrittenLossily) {
  fixtures::TempDir dir;
  const fs::path root = dir / "lib";
  write_instrument(root / "org\xfe", "organ", "Organ");
  const State s = State::parse(dsp::sampled::default_state(root));
  EXPECT_EQ(s.instrument, (root / "org").string() + "\xef\xbf\xbd");
  EXPECT_EQ(s.id, "organ");
}

}  // namespace
