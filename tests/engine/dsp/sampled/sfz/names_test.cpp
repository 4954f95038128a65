// What an imported instrument is called and how it describes itself: display names and slugs
// from file stems, and the about text from the conversion report.
#include <gtest/gtest.h>

#include <string>

#include "engine/dsp/sampled/sfz/about.h"
#include "engine/dsp/sampled/sfz/names.h"

namespace sfz = dsp::sampled::sfz;

TEST(SfzNames, PrettyAndSlug) {
  struct Case {
    const char* stem;
    const char* name;
    const char* slug;
  };
  const Case cases[] = {
      {"upright_piano-soft.take", "Upright Piano Soft Take", "upright-piano-soft-take"},
      {"my_grand-piano.take4", "My Grand Piano Take4", "my-grand-piano-take4"},
      {"  a--b__c..d  ", "A B C D", "a-b-c-d"},
      {"\xC3\xA9lan vital", "\xC3\x89lan Vital", "lan-vital"},  // é upper-cased as a whole character
      {"stra\xC3\x9F" "e stra\xC3\x9F" "e", "Stra\xC3\x9F" "e Stra\xC3\x9F" "e", "stra-e-stra-e"},
      {"\xC3\x9F" "er", "SSer", "er"},  // full upper case may give several characters
      {"iPad", "IPad", "ipad"},         // only the first character changes
      {"-_. ", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sfz::pretty(c.stem), c.name) << c.stem;
    EXPECT_EQ(sfz::slugify(c.stem), c.slug) << c.stem;
  }
}

namespace {

sfz::ArtReport art(const char* kind, uint64_t layers, uint64_t rr, std::optional<uint8_t> ks = std::nullopt) {
  sfz::ArtReport a;
  a.id = kind;
  a.kind = kind;
  a.zones = 4;
  a.layers = layers;
  a.round_robins = rr;
  a.keyswitch = ks;
  return a;
}

}  // namespace

TEST(SfzAbout, CountsThePlayableArticulations) {
  struct Case {
    const char* what;
    std::vector<sfz::ArtReport> arts;
    size_t ignored;
    const char* family;
    const char* text;
  };
  const Case cases[] = {
      {"layers, round robins and releases",
       {art("sustain", 3, 2), art("release", 5, 4)}, 0, "piano",
       "Sampled piano: 3 velocity layers, 2 round robins, release samples. Imported from Grand.sfz (120 regions)."},
      {"ignored opcodes",
       {art("sustain", 3, 2), art("release", 1, 1)}, 5, "piano",
       "Sampled piano: 3 velocity layers, 2 round robins, release samples. Imported from Grand.sfz (120 regions; 5 "
       "SFZ opcodes not used, listed in sfz-import.json)."},
      {"one layer, one round robin, no family",
       {art("oneshot", 1, 1)}, 0, "",
       "Sampled instrument: 1 velocity layer. Imported from Grand.sfz (120 regions)."},
      // Legato and noise articulations do not count; the largest of the playable ones does.
      {"keyswitches",
       {art("sustain", 2, 1, 24), art("oneshot", 4, 3, 25), art("legato", 9, 9, 26), art("sustain", 1, 1)}, 1, "guitar",
       "Sampled guitar: 4 velocity layers, 3 round robins, 2 keyswitched articulations. Imported from Grand.sfz (120 "
       "regions; 1 SFZ opcodes not used, listed in sfz-import.json)."},
      {"nothing playable", {art("noise", 2, 2)}, 0, "", "Sampled instrument: 0 velocity layers. Imported from Grand.sfz (120 regions)."},
  };
  for (const Case& c : cases) {
    sfz::Report r;
    r.imported_regions = 120;
    r.articulations = c.arts;
    for (size_t i = 0; i < c.ignored; ++i) r.ignored["op" + std::to_string(i)] = i + 1;
    EXPECT_EQ(sfz::about(r, c.family, "Grand.sfz"), c.text) << c.what;
  }
}
