// The drum processor's main-thread build: construction, prepare(1024, 48000) and set_state of a
// 64-pad, 4-mic kit with overrides on every pad (the edit pump allows 40 ms); and set_params with
// the 16 kit names, per call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/dsp/params.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace {

namespace fs = std::filesystem;
namespace tb = dsp::tamblo;

// A kit folder with 64 pads recorded by 4 mics; the sample files are not needed to build.
fs::path big_kit() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("kst-tamblo-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::string pads;
    for (int n = 0; n < 64; ++n) {
      if (n) pads += ",";
      pads += R"({"note":)" + std::to_string(30 + n) + R"(,"name":"Pad )" + std::to_string(n) +
              R"(","layers":[{"vel":[1,127],"rr":[{"files":{"close":"a.wav","oh_l":"a.wav","oh_r":"a.wav","room":"a.wav"}}]}],)" +
              R"("settings":{"level_db":-2,"decay_ms":800}})";
    }
    std::ofstream(d / "kit.json") << R"({"id":"bench","name":"Bench","mics":["close","oh_l","oh_r","room"],"pads":[)"
                                  << pads << R"(],"mix":{"close":{"level_db":-3},"room":{"level_db":-9}}})";
    return d;
  }();
  return dir;
}

std::string big_state() {
  std::string pads;
  for (int n = 0; n < 64; ++n) {
    if (n) pads += ",";
    pads += "\"" + std::to_string(30 + n) + R"(":{"tune_st":1,"eq_low_db":3,"comp_ratio":3,"drive":0.2,"pan":0.1})";
  }
  return R"({"kit":")" + big_kit().string() + R"(","pads":{)" + pads +
         R"(},"mics":{"close":{"pan":0.1},"oh_l":{"pan":-1},"oh_r":{"pan":1},"room":{"mute":0}}})";
}

void BM_TambloBuild64Pads4Mics(benchmark::State& state) {
  const std::string text = big_state();
  for (auto _ : state) {
    auto t = std::make_unique<tb::sampler::Tamblo>();
    t->prepare(1024, 48000.0f);
    t->set_state(text);
    benchmark::DoNotOptimize(t.get());
  }
}
BENCHMARK(BM_TambloBuild64Pads4Mics)->Unit(benchmark::kMillisecond);

void BM_TambloSetParams16(benchmark::State& state) {
  auto t = std::make_unique<tb::sampler::Tamblo>();
  t->prepare(1024, 48000.0f);
  dsp::ParamMap m = dsp::defaults_of(tb::KIT_PARAMS);
  int i = 0;
  for (auto _ : state) {
    m.find("glue")->second = (++i % 10) / 10.0;
    t->set_params(m);
  }
}
BENCHMARK(BM_TambloSetParams16)->Unit(benchmark::kMicrosecond);

}  // namespace
