// The Ondril synth's commands on the editor thread: one "synth_patch" that loads a factory preset
// carrying one baked table of shipped size (its 87,384-character record copied into the state
// and the state encoded), one "synth_patch" that sets ten parameters, and one
// "synth_preset_save" with its file write. A stand-in library holds the preset and its table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/commands/ondril.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/util/base64.h"

namespace {

namespace fs = std::filesystem;
namespace presets = dsp::ondril::presets;
using commands::Json;

constexpr std::string_view kText =
    "= Resampled | dubstep | one baked table | t | -5\n"
    "tables: Resampled\n"
    "set: osc1_table=160 mode=mono\n"
    "mod: lfo1>osc1_pos=0.5 macro1>cutoff=0.3\n";

// 16 frames of 1023 harmonics: 65,472 bytes, 87,296 characters of Base64 (with its name and
// about, a record of the shipped tables' size).
presets::testing::Library library() {
  presets::testing::Library lib;
  lib.presets = std::move(presets::parse_src(kText)).value();
  std::vector<uint8_t> bytes(16 * 1023 * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 2654435761u) >> 13);
  lib.baked["Resampled"] = {"Resampled", "resampled for the Resampled preset", 16, 1023, base64::encode(bytes)};
  return lib;
}

struct Scope {
  presets::testing::Library lib = library();
  fs::path settings = fs::temp_directory_path() / ("kst-bench-ondril-commands-" + std::to_string(::getpid()));
  Scope() {
    ::setenv("KESTRUNE_SETTINGS_DIR", settings.c_str(), 1);
    presets::testing::use_library(&lib);
  }
  ~Scope() {
    presets::testing::use_library(nullptr);
    ::unsetenv("KESTRUNE_SETTINGS_DIR");
    std::error_code ec;
    fs::remove_all(settings, ec);
  }
};

model::Plugin ondril() {
  model::Plugin m;
  m.device_id = "ondril";
  return m;
}

void BM_OndrilSynthPatch(benchmark::State& state, const char* edit) {
  Scope scope;
  const Json args = Json::parse(edit);
  for (auto _ : state) {
    model::Plugin m = ondril();
    auto out = commands::ondril::plugin_command("synth_patch", args, m);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK_CAPTURE(BM_OndrilSynthPatch, loads_baked_table, R"({"preset": "Resampled"})")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OndrilSynthPatch, ten_params,
                  R"({"params": {"voices": 8, "glide_ms": 40, "osc1_table": "Saw", "osc1_unison": 5,
                      "osc1_detune": 0.3, "filter1_type": "ladder", "filter1_cutoff": 1800, "filter1_res": 0.4,
                      "env1_attack_ms": 12, "soft_clip": "off"}})")
    ->Unit(benchmark::kMicrosecond);

void BM_OndrilSynthPresetSave(benchmark::State& state) {
  Scope scope;
  model::Plugin m = ondril();
  m.params = {{"voices", 8.0}, {"glide_ms", 40.0}, {"filter1_cutoff", 1800.0}};
  const Json args = {{"name", "Bench Sound"}, {"category", "pad"}, {"tags", {"a", "b"}}};
  for (auto _ : state) {
    auto out = commands::ondril::plugin_command("synth_preset_save", args, m);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OndrilSynthPresetSave)->Unit(benchmark::kMicrosecond);

}  // namespace
