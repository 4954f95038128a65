// What each SFZ header clears and keeps, region by region: a new <group> starts from no group
// opcodes (the master and global ones stay), <master> clears master and group, <global> all
// three, <control> and unknown headers clear nothing (opcodes under an unknown one are dropped),
// a region's own opcodes win, and a later section never reaches back into a region already
// ended. Integer fields take digits only: "1.5", "6)" and "12," are not whole numbers.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/sampled/sfz/note.h"
#include "engine/dsp/sampled/sfz/reader.h"
#include "tests/engine/assets/fixtures.h"

namespace {

namespace sfz = dsp::sampled::sfz;
using Opcodes = std::map<std::string, std::string>;

TEST(SfzHeaders, EachHeaderClearsItsOwnLevelAndTheOnesInsideIt) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Opcodes> regions;
  };
  const Case cases[] = {
      {"a new group clears the previous group's opcodes",
       "<group> a=1 g=1\n<region> sample=x\n<group> b=2\n<region> sample=y\n",
       {{{"a", "1"}, {"g", "1"}, {"sample", "x"}}, {{"b", "2"}, {"sample", "y"}}}},
      {"an empty group header still clears",
       "<master> m=1\n<group> g=1\n<region> sample=x\n<group>\n<region> sample=y\n",
       {{{"m", "1"}, {"g", "1"}, {"sample", "x"}}, {{"m", "1"}, {"sample", "y"}}}},
      {"a master clears master and group, keeps global",
       "<global> v=1\n<master> m=1\n<group> g=1\n<region> sample=x\n<master> n=2\n<region> sample=y\n",
       {{{"v", "1"}, {"m", "1"}, {"g", "1"}, {"sample", "x"}}, {{"v", "1"}, {"n", "2"}, {"sample", "y"}}}},
      {"a global clears everything above the region",
       "<global> v=1\n<master> m=1\n<group> g=1\n<region> sample=x\n<global>\n<region> sample=y\n",
       {{{"v", "1"}, {"m", "1"}, {"g", "1"}, {"sample", "x"}}, {{"sample", "y"}}}},
      {"control clears nothing",
       "<group> g=1\n<control> default_path=p/\n<region> sample=x\n",
       {{{"g", "1"}, {"sample", "x"}}}},
      {"an unknown header clears nothing and drops its opcodes",
       "<group> g=1\n<curve> g=9 v000=0\n<region> sample=x\n",
       {{{"g", "1"}, {"sample", "x"}}}},
      {"the region's own opcode wins, a later value in a section replaces an earlier one",
       "<global> v=1\n<group> v=2 w=1 w=3\n<region> sample=x v=5\n<region> sample=y\n",
       {{{"v", "5"}, {"w", "3"}, {"sample", "x"}}, {{"v", "2"}, {"w", "3"}, {"sample", "y"}}}},
      {"a section after a region does not reach back into it",
       "<region> sample=x\n<group> g=1\n<region> sample=y\n",
       {{{"sample", "x"}}, {{"g", "1"}, {"sample", "y"}}}},
      {"opcodes before any header are global",
       "v=1\n<group> g=1\n<region> sample=x\n<group>\n<region> sample=y\n",
       {{{"v", "1"}, {"g", "1"}, {"sample", "x"}}, {{"v", "1"}, {"sample", "y"}}}},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::write_bytes(dir / "i.sfz", c.text);
    const auto parsed = sfz::parse(dir / "i.sfz");
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->regions.size(), c.regions.size());
    for (size_t i = 0; i < c.regions.size(); ++i) EXPECT_EQ(parsed->regions[i].opcodes(), c.regions[i]) << i;
  }
}

TEST(SfzHeaders, IntegerFieldsTakeDigitsOnly) {
  for (const char* bad : {"1.5", "6)", "12,", "1e2", "0x10", "--1", "+", "1_000"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(sfz::parse_i32(bad), std::nullopt);
    EXPECT_EQ(sfz::note(bad), std::nullopt);
  }
  EXPECT_EQ(sfz::parse_i32("-12"), -12);
  EXPECT_EQ(sfz::parse_i32("+6"), 6);
  for (const char* bad : {"c4.5", "c4)", "c4,"}) EXPECT_EQ(sfz::note(bad), std::nullopt) << bad;

  // Through the reader: an offset that is not a whole number counts 0.
  fixtures::TempDir dir;
  for (const char* bad : {"1.5", "6)", "12,"}) {
    SCOPED_TRACE(bad);
    fixtures::write_bytes(dir / "i.sfz", std::string("<control> octave_offset=") + bad + " note_offset=" + bad +
                                             "\n<region> sample=x\n");
    const auto parsed = sfz::parse(dir / "i.sfz");
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->regions.size(), 1u);
    EXPECT_EQ(parsed->regions[0].key_offset, 0);
  }
}

}  // namespace
