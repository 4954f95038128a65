// Finding factory presets as people type their names, and the ranked word search.
#include <gtest/gtest.h>

#include <string>

#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/ondril/renamed.h"

namespace {

namespace presets = dsp::ondril::presets;

// The records are views into the text: callers pass texts that outlive them.
std::vector<presets::Preset> parsed(std::string_view text) {
  // A failed parse is recorded with its message and yields an empty list, so the calling test goes
  // on to failed expectations instead of reading a value that isn't there.
  auto r = presets::parse_src(text);
  EXPECT_TRUE(r) << r.error();
  return r ? std::move(r).value() : std::vector<presets::Preset>{};
}

// The result views the names through the pointers, so the presets behind them must outlive it.
std::vector<std::string_view> names(const std::vector<const presets::Preset*>& list) {
  std::vector<std::string_view> out;
  for (const auto* p : list) out.push_back(p->name);
  return out;
}

TEST(OndrilPresetFind, NormKeepsAsciiLettersAndDigits) {
  EXPECT_EQ(presets::norm("808-Long"), "808long");
  // In UTF-8 the é is two bytes, both outside ASCII, so the word leaves "caf"; the blanks and the
  // exclamation mark go too.
  EXPECT_EQ(presets::norm(" Café Noir! "), "cafnoir");
  EXPECT_EQ(presets::norm("808 Long"), presets::norm("808-long"));
}

TEST(OndrilPresetFind, OldNamesBecomeTheirNewNames) {
  // An old name must match as a whole, ignoring case and outer blanks. Anything else comes back
  // exactly as typed, which is why "  Other  " keeps its blanks.
  EXPECT_EQ(dsp::ondril::renamed::preset_name("  moog BASS "), "Ladder Bass");
  EXPECT_EQ(dsp::ondril::renamed::preset_name("WURLI"), "Reed Piano");
  EXPECT_EQ(dsp::ondril::renamed::preset_name("Moog Bass 2"), "Moog Bass 2");
  EXPECT_EQ(dsp::ondril::renamed::preset_name("Wurlitzer"), "Wurlitzer");
  EXPECT_EQ(dsp::ondril::renamed::preset_name("  Other  "), "  Other  ");
}

TEST(OndrilPresetFind, TheShippedListFindsByKeyOldNameAndContainment) {
  struct Case {
    const char* typed;
    const char* found;
  };
  // "808-punchy" meets "808 Punchy" because both reduce to the key "808punchy", while "rivet" is
  // just a part of "Rivet Gun" and relies on containment.
  for (const Case c : {Case{"  warm PAD ", "Warm Pad"}, Case{"808-punchy", "808 Punchy"}, Case{"Moog Bass", "Ladder Bass"},
                       Case{"wurli", "Reed Piano"}, Case{"rivet", "Rivet Gun"}, Case{"gnash", "Gnash"}}) {
    const auto r = presets::find(c.typed);
    ASSERT_TRUE(r) << c.typed << ": " << r.error();
    EXPECT_EQ((*r)->name, c.found) << c.typed;
  }
}

TEST(OndrilPresetFind, FailuresNameTheCandidates) {
  std::string text;
  // Twelve names contain "bass" and none equals it, so the lookup is ambiguous; two more than the
  // ten names the message lists shows where it stops.
  for (int i = 1; i <= 12; ++i) text += "= Bass " + std::to_string(i) + " | bass | low | deep\n";
  text +=
      "= Glass Tone | bell | clear glass tone | shiny\n"
      "= Glassy Pad | pad | slow glass pad | shiny\n"
      "= Round Sub | bass | warm round low end | shiny\n";
  const auto list = parsed(text);

  auto r = presets::find(list, "bass");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "'bass' matches several presets: Bass 1, Bass 2, Bass 3, Bass 4, Bass 5, Bass 6, Bass 7, Bass 8, Bass 9, "
            "Bass 10");
  // Both words are shorter than three characters, so nothing is left to search for and the message
  // offers no closest names.
  r = presets::find(list, "a b");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no preset named 'a b'. synth_presets lists them by category");
  r = presets::find(list, "nothing here");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no preset named 'nothing here'. synth_presets lists them by category");
  // The words go to the search: one result is the answer, several are listed.
  r = presets::find(list, "warm low");
  // Several presets have "low" in their description, but just Round Sub has "warm" as well, so the
  // search has a single result.
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)->name, "Round Sub");
  r = presets::find(list, "shiny glass x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no preset named 'shiny glass x'. Closest: Glass Tone, Glassy Pad");
}

TEST(OndrilPresetFind, SearchScoresNameCategoryTagAndDescription) {
  const auto list = parsed(
      "= Sub Sine | bass | plain | sub\n"
      "= Keys Two | keys | a bass-ish tone | ep\n"
      "= Keys One | keys | warm bass under chords | ep\n"
      "= Fat Bass | lead | big | fat\n"
      "= Tagged | pad | slow | bass\n"
      "= Other | pad | nothing | x\n");
  // Fat Bass has the word in its name, Sub Sine in its category and Tagged in its tags. The two
  // Keys presets have it in the description, and Keys Two comes first because it is earlier in the
  // list.
  const std::vector<std::string> bass = {"bass"};
  // Name 4; category or exact tag 3; description 1 (spelt as written), ties in list order.
  EXPECT_EQ(names(presets::search(list, bass)),
            (std::vector<std::string_view>{"Fat Bass", "Sub Sine", "Tagged", "Keys Two", "Keys One"}));
  // A result must match both words: Fat Bass scores highest for "bass" but has no "warm", so it
  // drops out.
  const std::vector<std::string> two = {"bass", "warm"};
  EXPECT_EQ(names(presets::search(list, two)), (std::vector<std::string_view>{"Keys One"}));
  // The description says "bass-ish", and its hyphen is not removed before the comparison, so the
  // joined key finds nothing.
  const std::vector<std::string> hyphen = {"bassish"};
  EXPECT_TRUE(presets::search(list, hyphen).empty());
  EXPECT_TRUE(presets::search(list, {}).empty());
}

TEST(OndrilPresetFind, QueryWordsKeepKeysOfThreeOrMore) {
  EXPECT_EQ(presets::query_words("a pad for me"), (std::vector<std::string>{"pad", "for"}));
  // Blanks separate words but a hyphen does not: "Dark-Pad" becomes one key, and "2" is too short
  // to keep.
  EXPECT_EQ(presets::query_words("Dark-Pad 2"), (std::vector<std::string>{"darkpad"}));
}

TEST(OndrilPresetFind, FirstOfACategoryIsTheEarliest) {
  const presets::Preset* pad = presets::first_of_category("pad");
  ASSERT_TRUE(pad);
  EXPECT_EQ(pad->name, "Warm Pad");
  // The category is compared as written, so a capital letter gives a null pointer.
  EXPECT_FALSE(presets::first_of_category("Pad"));
}

}  // namespace
