// Every factory preset played as a listener would first hear it: drums a C4 held half a second,
// everything else a C major chord (C3 E3 G3 C4) held three seconds, four seconds at 48 kHz at
// velocity 100. The output is finite, never above full scale, audible, and the header levels
// calibrate the presets outside the fx category to within 6 dB of their median loudness.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/ondril.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/registry.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

namespace presets = dsp::ondril::presets;

constexpr float kRate = 48000.0f;
constexpr size_t kFrames = 4 * 48000;
constexpr uint32_t kBlock = 1024;

struct Heard {
  bool finite = true;
  float peak = 0.0f;
  double loudest_db = -400.0;  // RMS of the loudest 1 s window, both channels
};

dsp::MidiEvent note(uint32_t frame, uint8_t key, bool on) {
  return {frame, uint8_t(on ? 0x90 : 0x80), key, uint8_t(on ? 100 : 0), 3};
}

Heard render(const presets::Preset& p) {
  model::Plugin m;
  m.device_id = "ondril";
  const auto loaded = commands::ondril::plugin_command("synth_patch", {{"preset", std::string(p.name)}}, m);
  if (!loaded.is_value()) {
    ADD_FAILURE() << p.name << ": " << loaded.error;
    return {};
  }
  const dsp::BuiltinInfo* info = dsp::builtin_info("ondril");
  std::vector<std::shared_ptr<const void>> kept;
  info->keep_tables(m.params, kept);  // the main thread builds the tables the map selects
  auto synth = info->create();
  synth->prepare(kBlock, kRate);
  synth->set_state(m.state);
  synth->set_params(m.params);

  const bool drum = p.category == "drums";
  const std::vector<uint8_t> keys = drum ? std::vector<uint8_t>{60} : std::vector<uint8_t>{48, 52, 55, 60};
  const uint32_t off = uint32_t(kRate * (drum ? 0.5f : 3.0f));
  std::vector<float> l(kFrames), r(kFrames);
  for (size_t at = 0; at < kFrames; at += kBlock) {
    const uint32_t frames = uint32_t(std::min<size_t>(kBlock, kFrames - at));
    std::vector<dsp::MidiEvent> events;
    for (uint8_t k : keys) {
      if (at == 0) events.push_back(note(0, k, true));
      if (off >= at && off < at + frames) events.push_back(note(uint32_t(off - at), k, false));
    }
    dsp::ProcessCtx ctx;
    ctx.events = events;
    synth->process(l.data() + at, r.data() + at, frames, ctx);
  }

  Heard h;
  std::vector<double> energy(kFrames + 1, 0.0);  // running sum of the frames' mean square
  for (size_t i = 0; i < kFrames; ++i) {
    h.finite = h.finite && std::isfinite(l[i]) && std::isfinite(r[i]);
    h.peak = std::max({h.peak, std::abs(l[i]), std::abs(r[i])});
    energy[i + 1] = energy[i] + 0.5 * (double(l[i]) * l[i] + double(r[i]) * r[i]);
  }
  const size_t window = size_t(kRate);
  double loudest = 0.0;
  for (size_t at = 0; at + window <= kFrames; at += 480) loudest = std::max(loudest, energy[at + window] - energy[at]);
  h.loudest_db = 10.0 * std::log10(loudest / double(window) + 1e-40);
  return h;
}

TEST(OndrilFactoryRender, EveryPresetIsCleanAudibleAndCalibrated) {
  fixtures::TempDir tmp;  // an empty settings folder: no user preset shadows a factory one
  EnvGuard env;
  env.set("KESTRUNE_SETTINGS_DIR", (tmp / "settings").string());
  const auto list = presets::all();
  ASSERT_EQ(list.size(), 332u);
  std::vector<Heard> heard(list.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  // Four workers: the suite runs beside it, and timing-sensitive tests must keep their cores.
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  for (unsigned w = 0; w < n; ++w)
    workers.emplace_back([&] {
      for (size_t i = next++; i < list.size(); i = next++) heard[i] = render(list[i]);
    });
  for (auto& t : workers) t.join();

  // KST_PRESET_LOUDNESS=1 prints each preset's loudest second (the calibration's input).
  const bool print = std::getenv("KST_PRESET_LOUDNESS") != nullptr;
  std::vector<double> calibrated;
  for (size_t i = 0; i < list.size(); ++i) {
    const presets::Preset& p = list[i];
    const Heard& h = heard[i];
    if (print) std::printf("%s\t%.2f\t%.3f\n", std::string(p.name).c_str(), h.loudest_db, h.peak);
    EXPECT_TRUE(h.finite) << p.name;
    EXPECT_LE(h.peak, 1.0f) << p.name;
    EXPECT_GT(h.loudest_db, -40.0) << p.name;
    if (p.category != "fx") calibrated.push_back(h.loudest_db);
  }
  std::vector<double> sorted = calibrated;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].category != "fx")
      EXPECT_NEAR(heard[i].loudest_db, median, 6.0) << list[i].name << " against the median " << median;
}

}  // namespace
