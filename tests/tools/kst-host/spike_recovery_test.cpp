// Every selectable row through the plug-in layer with finite but huge input samples: a single
// sample and a 0.1 s run of each of +-3.4e38 (float's largest), 1e30 and 1e10 inside a 0.5 sine.
// One second after the input is back to normal the output is back to what the same render
// without the spikes gives, every output sample is finite, and the render summary counts each
// spike sample as cleaned by the layer and no output sample as zeroed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clap-plugins/desc/def.h"
#include "engine/dsp/registry.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using host_run::json;

constexpr int kRate = 48000;
constexpr double kSpacing = 1.5;  // seconds from one spike to the next
constexpr double kFirst = 0.5;

struct Spike {
  float value;
  double seconds;  // 0: a single sample
};
const Spike kSpikes[] = {{3.4e38f, 0}, {-3.4e38f, 0}, {1e30f, 0}, {1e10f, 0},
                         {3.4e38f, 0.1}, {-3.4e38f, 0.1}, {1e30f, 0.1}, {1e10f, 0.1}};
constexpr size_t kCount = sizeof kSpikes / sizeof kSpikes[0];

size_t at(size_t k) { return size_t((kFirst + kSpacing * double(k)) * kRate); }
size_t length(size_t k) { return kSpikes[k].seconds > 0 ? size_t(kSpikes[k].seconds * kRate) : 1; }

std::vector<std::string> selectable_rows() {
  std::vector<std::string> out;
  for (const auto& def : desc::builtin_rows())
    if (dsp::builtin_info(def.device_id)) out.push_back("kst:" + std::string(def.device_id));
  return out;
}

// Settings a row renders with instead of its defaults. The delay at its defaults (350 ms,
// feedback 0.35) repeats the gap a 0.1 s spike run leaves in its input for longer than a second
// by design (the third repeat, at -18 dB, lands 1.05 s later); at feedback 0.2 the repeats of
// that gap are below the measure after a second, and the feedback loop still runs.
// The shimmer reverb at its defaults (a 6 s tail) keeps what it heard, the cleaned spike as
// much as the gap it leaves, for longer than a second by design; with a 0.5 s tail the loop,
// the pitch feedback and the modulation still run and a second later the spike is 120 dB down.
std::string settings_of(const std::string& id) {
  if (id == "kst:delay") return " --set feedback=0.2";
  if (id == "kst:shimmer") return " --set decay_s=0.5";
  return "";
}

class SpikeRecovery : public ::testing::TestWithParam<std::string> {};

TEST_P(SpikeRecovery, OutputIsBackWithinOneSecondOfEachSpike) {
  const std::string id = GetParam();
  host_run::Dir d;
  const size_t frames = at(kCount - 1) + size_t(1.8 * kRate);
  const std::vector<float> clean = testing_support::sine(440.0, kRate, frames, 0.5);
  std::vector<float> spiky = clean;
  uint64_t spike_samples = 0;
  for (size_t k = 0; k < kCount; ++k)
    for (size_t i = 0; i < length(k); ++i, ++spike_samples) spiky[at(k) + i] = kSpikes[k].value;
  host_run::write_wav(d / "clean.wav", clean, clean, kRate);
  host_run::write_wav(d / "spiky.wav", spiky, spiky, kRate);
  // A note keeps instruments sounding; effects ignore it.
  const std::string common =
      " --note 60:0.8@0.1:" + std::to_string(double(frames) / kRate) + " --block 512" + settings_of(id);
  const auto ref = host_run::kst_host(id, "render " + host_run::module() + " --in " + d / "clean.wav" + " --out " + d / "ref.wav" + common);
  const auto hit = host_run::kst_host(id, "render " + host_run::module() + " --in " + d / "spiky.wav" + " --out " + d / "hit.wav" + common);
  ASSERT_EQ(ref.rc, 0) << ref.err;
  ASSERT_EQ(hit.rc, 0) << hit.err;
  EXPECT_EQ(hit.j["nonfinite"], 0);
  EXPECT_EQ(hit.j["cleaned"]["output"], 0) << "a device made non-finite samples";
  EXPECT_EQ(ref.j["cleaned"], json({{"input", 0}, {"output", 0}}));
  const bool effect = host_run::kst_host(id, "info " + host_run::module()).j["audio_ports"]["inputs"].size() > 0;
  EXPECT_EQ(hit.j["cleaned"]["input"], effect ? 2 * spike_samples : 0) << "both channels of every spike sample";

  for (int c = 0; c < 2; ++c) {
    const auto want = host_run::read_channel(d / "ref.wav", c);
    const auto got = host_run::read_channel(d / "hit.wav", c);
    ASSERT_EQ(got.size(), frames);
    ASSERT_EQ(want.size(), frames);
    for (size_t k = 0; k < kCount; ++k) {
      // From one second after the input is normal again, for 0.2 s.
      const size_t from = at(k) + length(k) + size_t(1.0 * kRate), to = from + size_t(0.2 * kRate);
      double diff = 0, level = 0;
      for (size_t i = from; i < to; ++i) {
        ASSERT_TRUE(std::isfinite(got[i]));
        diff += double(got[i] - want[i]) * double(got[i] - want[i]);
        level += double(want[i]) * double(want[i]);
      }
      const double n = double(to - from);
      const double diff_rms = std::sqrt(diff / n), level_rms = std::sqrt(level / n);
      // Within 40 dB of the level it would have had (or 1e-4 when that is silence).
      EXPECT_LE(diff_rms, std::max(0.01 * level_rms, 1e-4))
          << id << " channel " << c << ": " << kSpikes[k].value << (kSpikes[k].seconds > 0 ? " for 0.1 s" : " once")
          << ", output off by " << testing_support::to_db(diff_rms) << " dB at a level of "
          << testing_support::to_db(level_rms) << " dB";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, SpikeRecovery, ::testing::ValuesIn(selectable_rows()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param.substr(4); });

}  // namespace
