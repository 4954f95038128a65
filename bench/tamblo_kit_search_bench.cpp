// The kit listing's search: 500 installed kits and a pack list of 1000 packs filtered with a
// four-word query and a category, and the passing entries listed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/commands/outcome.h"
#include "engine/commands/tamblo/filter.h"

namespace {

namespace lib = dsp::tamblo::library;
using commands::Json;

const char* const kWords[] = {"punchy", "dry", "vintage", "room", "tight", "snare", "brush", "kick", "tape", "roomy"};

// Both word indexes wrap at the ten entries of kWords, and the third tag cycles through 17 values:
// 123 gives "room", "vintage" and "Tag4". A word can repeat, as for 11, which gives "dry" twice.
std::vector<std::string> tags_for(int i) {
  return {kWords[i % 10], kWords[(i / 10) % 10], std::string("Tag") + std::to_string(i % 17)};
}

std::vector<lib::KitInfo> kits() {
  std::vector<lib::KitInfo> out;
  for (int i = 0; i < 500; ++i) {
    lib::KitInfo k;
    k.id = "kit-" + std::to_string(i);
    k.name = "Kit Number " + std::to_string(i) + " " + kWords[(i / 3) % 10];
    // Every fourth kit is electronic, which leaves 375 of the 500 in the category the benchmark
    // asks for.
    k.category = i % 4 ? "acoustic" : "electronic";
    k.tags = tags_for(i);
    k.about = "A drum kit recorded in a small studio with three mics, for sketches and finished songs.";
    k.user = i % 9 == 0;
    out.push_back(k);
  }
  return out;
}

std::vector<lib::PackInfo> packs() {
  std::vector<lib::PackInfo> out;
  for (int i = 0; i < 1000; ++i) {
    lib::PackInfo p;
    p.id = "pack-" + std::to_string(i);
    p.name = "Pack " + std::to_string(i) + " " + kWords[(i / 7) % 10];
    // Capitalized, unlike the kits' categories and the filter's "acoustic"; 666 of the 1000 packs
    // are "Acoustic".
    p.category = i % 3 ? "Acoustic" : "Electronic";
    // The offset of 3 gives a pack other tags than the kit of the same number: pack 0 has those of
    // kit 3.
    p.tags = tags_for(i + 3);
    p.about = "A pack of one kit with velocity layers and round robins, Recorded Dry.";
    out.push_back(p);
  }
  return out;
}

void BM_DrumKitSearch500Kits1000Packs(benchmark::State& state) {
  const auto installed = kits();
  const auto index = packs();
  for (auto _ : state) {
    // The filter is built inside the loop, so the cost of preparing the query counts in each
    // iteration along with the 1500 checks.
    const auto filter = commands::tamblo::Filter::of("dry room a Kit", "acoustic");
    Json listed = Json::array(), downloadable = Json::array();
    for (const auto& k : installed)
      if (filter.passes(k)) listed.push_back(Json{{"id", k.id}, {"name", k.name}});
    for (const auto& p : index)
      if (filter.passes(p)) downloadable.push_back(Json{{"id", p.id}, {"name", p.name}});
    benchmark::DoNotOptimize(listed);
    benchmark::DoNotOptimize(downloadable);
  }
}
BENCHMARK(BM_DrumKitSearch500Kits1000Packs)->Unit(benchmark::kMillisecond);

}  // namespace
