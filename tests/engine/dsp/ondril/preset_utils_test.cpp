// The pieces shared by the preset lookup and search, over a tiny library: renamed presets,
// query words and their cap, lookup candidates, the first names of a list and the search order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/ondril/renamed.h"

namespace {

namespace presets = dsp::ondril::presets;
using presets::Preset;

// The presets are filled by hand, without the parser; their views point at string literals and
// stay valid after the return. The word "dark" sits in two names and one tag, so tests can tell a
// name match from a tag match.
std::vector<Preset> tiny_library() {
  std::vector<Preset> list(3);
  list[0].name = "Dark Pad";
  list[0].category = "pad";
  list[0].description = "slow and evolving";
  list[1].name = "Pad of Darkness";
  list[1].category = "pad";
  list[1].description = "another slow one";
  list[2].name = "Bright Lead";
  list[2].category = "lead";
  list[2].description = "cuts through";
  list[2].tags = {"dark"};
  return list;
}

// These are views of the presets' own names, so the library must outlive the result.
std::vector<std::string_view> names(const std::vector<const Preset*>& list) {
  std::vector<std::string_view> out;
  for (const Preset* p : list) out.push_back(p->name);
  return out;
}

TEST(OndrilPresetUtils, RenamedPresets) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Just outer blanks are trimmed, tabs and line feeds included. The two inner blanks in "Moog
  // Bass" prevent a match, and so does any extra text after an old name. A name that doesn't match
  // returns with its blanks intact.
  const Case cases[] = {
      {" wURLI \t", "Reed Piano"},       {"MOOG BASS", "Ladder Bass"},   {"\nmoog bass ", "Ladder Bass"},
      {"Moog Bass2", "Moog Bass2"},      {"Moog Basses", "Moog Basses"}, {"Wurli 2", "Wurli 2"},
      {"  Glass Keys  ", "  Glass Keys  "}, {"", ""},                    {"Moog  Bass", "Moog  Bass"},
  };
  for (const Case& c : cases) EXPECT_EQ(dsp::ondril::renamed::preset_name(c.in), c.out) << c.in;
}

TEST(OndrilPresetUtils, QueryWordsAreCappedAndReadOnlyAsciiLettersAndDigits) {
  std::string many;
  // The words are numbered from 0, so ending at "word31" means that the first 32 are kept and the
  // later ones dropped.
  for (int i = 0; i < 100; ++i) many += "word" + std::to_string(i) + " ";
  const auto words = presets::query_words(many);
  ASSERT_EQ(words.size(), presets::kMaxQueryWords);
  EXPECT_EQ(words.back(), "word31");
  // The two bytes of the é vanish and join "caf" to "s". The second word consists of non-ASCII
  // bytes alone, so its key is too short to keep.
  EXPECT_EQ(presets::query_words("caf\xC3\xA9s \xFF\xFE\xFD pad"), (std::vector<std::string>{"cafs", "pad"}));
  // The explicit length carries the zero byte into the string; a plain literal would end at it.
  // The byte is then dropped like other characters that are neither letters nor digits.
  EXPECT_EQ(presets::norm(std::string("a\0b", 3)), "ab");
}

TEST(OndrilPresetUtils, CandidatesAndFirstNames) {
  const std::vector<Preset> lib = tiny_library();
  EXPECT_EQ(names(presets::candidates(lib, "pad")), (std::vector<std::string_view>{"Dark Pad", "Pad of Darkness"}));
  // Candidates come from names alone: Bright Lead is tagged "dark" yet is absent here, although
  // the search does find it.
  EXPECT_EQ(names(presets::candidates(lib, "dark")), (std::vector<std::string_view>{"Dark Pad", "Pad of Darkness"}));
  EXPECT_TRUE(presets::candidates(lib, "").empty());
  EXPECT_TRUE(presets::candidates(lib, "organ").empty());
  const auto pads = presets::candidates(lib, "pad");
  // The second argument limits how many names are joined; a limit above the list's size simply
  // gives the whole list.
  EXPECT_EQ(presets::first_names(pads, 1), "Dark Pad");
  EXPECT_EQ(presets::first_names(pads, 10), "Dark Pad, Pad of Darkness");
  EXPECT_EQ(presets::first_names({}, 8), "");
  // Neither name equals "dark" and two contain it, so the lookup fails with the candidates instead
  // of picking the first.
  const auto found = presets::find(lib, "dark");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "'dark' matches several presets: Dark Pad, Pad of Darkness");
}

TEST(OndrilPresetUtils, SearchKeepsLibraryOrderForEqualScoresAndDropsZero) {
  const std::vector<Preset> lib = tiny_library();
  // Both pads score 4 for "pad"; the lead scores 0 and is absent.
  const std::vector<std::string> pad{"pad"};
  EXPECT_EQ(names(presets::search(lib, pad)), (std::vector<std::string_view>{"Dark Pad", "Pad of Darkness"}));
  // "dark": two name hits (4) ahead of the tag hit (3).
  const std::vector<std::string> dark{"dark"};
  // Library order alone would not prove the ranking, since the tagged preset is also last in the
  // library; the preset find tests cover a name hit that moves ahead.
  EXPECT_EQ(names(presets::search(lib, dark)),
            (std::vector<std::string_view>{"Dark Pad", "Pad of Darkness", "Bright Lead"}));
  // "slow": description hits only (1 each), in library order.
  const std::vector<std::string> slow{"slow"};
  EXPECT_EQ(names(presets::search(lib, slow)), (std::vector<std::string_view>{"Dark Pad", "Pad of Darkness"}));
  // A word that matches no field of any preset gives an empty result, not the whole library.
  const std::vector<std::string> none{"organ"};
  EXPECT_TRUE(presets::search(lib, none).empty());
}

}  // namespace
