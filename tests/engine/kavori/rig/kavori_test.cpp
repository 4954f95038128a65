#include "engine/kavori/rig/kavori.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::Instrument;
using kavori::Rig;
using kavori::rig::Kavori;

constexpr float kRate = 48000.0f;

struct Block {
  std::vector<float> l, r;
};

Block sine_block(size_t n, size_t offset = 0, float amp = 0.3f, float hz = 440.0f) {
  Block b{std::vector<float>(n), std::vector<float>(n)};
  for (size_t i = 0; i < n; ++i) {
    b.l[i] = amp * std::sin(2.0f * float(M_PI) * hz * float(i + offset) / kRate);
    b.r[i] = 0.7f * b.l[i];
  }
  return b;
}

Block run(Kavori& k, Block b, bool playing = false) {
  dsp::ProcessCtx ctx;
  ctx.playing = playing;
  k.process(b.l.data(), b.r.data(), uint32_t(b.l.size()), ctx);
  return b;
}

std::unique_ptr<Kavori> prepared_device() {
  auto k = std::make_unique<Kavori>();
  k->prepare(512, kRate);
  return k;
}

kavori::nam::Capture linear_capture(double rate, float tap = 0.5f) { return kst::nam_fixture::one_tap(rate, tap); }

TEST(KavoriDevice, TheRowAndTheKnobs) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("kavori");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Kavori");
  EXPECT_FALSE(info->instrument);
  ASSERT_EQ(info->params.size(), 10u);
  EXPECT_EQ(info->params[6].name, "cab_blend");
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Kavr");
  // The editor opens at 1160 x 718 points plus the footer and may be made smaller (the panel's
  // compact layout).
  EXPECT_FALSE(info->editor.fixed);
  EXPECT_EQ(info->editor.w, 1160.0f);
  EXPECT_EQ(info->editor.h, 718.0f);

  auto kp = prepared_device();

  Kavori& k = *kp;
  k.set_params({{"gain", 24}, {"level_db", -30}, {"bogus", 5}});
  EXPECT_EQ(k.targets().drive_db, 30.0f + 24.0f);
  EXPECT_NEAR(k.targets().out_gain, std::pow(10.0f, (-24.0f - 4.0f) / 20.0f), 1e-6f);  // clamped to -24
  k.set_params({});
  EXPECT_EQ(k.targets().drive_db, 30.0f);
  EXPECT_EQ(k.targets().cab_blend, 1.0f);
}

TEST(KavoriDevice, TheKnobsDeriveTheChannelSettings) {
  struct Case {
    const char* what;
    double rig_gain, rig_tight, rig_level;
    bool nam;
    dsp::ParamMap knobs;
    float ChanParams_value;
    float kavori::rig::ChanParams::*field;
    float want;
    float tolerance;
  };
  using CP = kavori::rig::ChanParams;
  const std::vector<Case> cases = {
      {"drive clamps at 80", 70, 95, 0, false, {{"gain", 24}}, 0, &CP::drive_db, 80.0f, 0},
      {"drive_lin clamps at 36", 70, 95, 0, false, {{"gain", 24}}, 0, &CP::drive_lin, 63.0957f, 1e-3f},
      {"tight -1 on a capture", 0, 95, 0, true, {{"tight", -1}}, 0, &CP::tight_hz, 95.0f, 1e-4f},
      {"tight -1 on an amp", 0, 95, 0, false, {{"tight", -1}}, 0, &CP::tight_hz, 33.5876f, 1e-3f},
      {"never below 15", 0, 20, 0, false, {{"tight", -1}}, 0, &CP::tight_hz, 15.0f, 0},
      {"tight 1 on a capture", 0, 95, 0, true, {{"tight", 1}}, 0, &CP::tight_hz, 500.0f, 0},
      {"input trim", 0, 95, 0, false, {{"input_db", 6}}, 0, &CP::in_gain, 1.99526f, 1e-5f},
      {"output level", 0, 95, -4, false, {{"level_db", -6}}, 0, &CP::out_gain, 0.316228f, 1e-6f},
  };
  for (const Case& c : cases) {
    Rig rig = c.nam ? Rig::from_nam(linear_capture(48000), Instrument::Guitar, kavori::CabChoice::Off)
                    : Rig::starter(Instrument::Guitar, "crunch");
    rig.gain_db = c.rig_gain;
    rig.tight_hz = c.rig_tight;
    rig.level_db = c.rig_level;
    auto kp = prepared_device();
    Kavori& k = *kp;
    k.set_state(rig.to_state());
    k.set_params(c.knobs);
    EXPECT_NEAR(k.targets().*c.field, c.want, c.tolerance) << c.what;
  }

  auto kp = prepared_device();

  Kavori& k = *kp;
  EXPECT_TRUE(k.set_param_real(9, 0.4));
  EXPECT_EQ(k.ab_target(), 0.0f);
  EXPECT_TRUE(k.set_param_real(9, 0.6));
  EXPECT_EQ(k.ab_target(), 1.0f);
  const auto before = k.targets();
  EXPECT_TRUE(k.set_param_real(10, 5.0));
  EXPECT_EQ(k.targets(), before);
}

TEST(KavoriDevice, StateChangesBuildOnlyWhatChanged) {
  auto kp = prepared_device();
  Kavori& k = *kp;
  Rig rig = Rig::starter(Instrument::Guitar, "crunch");
  const uint64_t start = k.builds();
  k.set_state(rig.to_state());
  k.set_state(rig.to_state());
  EXPECT_EQ(k.builds(), start);  // the starter is what plays already

  // A level change is heard through the smoothing: 34.73 % of the way per 512-frame block.
  run(k, sine_block(512));
  rig.level_db = 2;
  k.set_state(rig.to_state());
  EXPECT_EQ(k.builds(), start);
  EXPECT_FALSE(k.pending());
  const float from = k.smoothed().out_gain, to = k.targets().out_gain;
  run(k, sine_block(512));
  EXPECT_NEAR((k.smoothed().out_gain - from) / (to - from), 0.3473f, 1e-3f);

  // A new voicing once the device plays: 288 samples of fade out, silence to the block's end,
  // 288 samples of fade in.
  Rig hg = rig;
  hg.voicing = "high_gain";
  k.set_state(hg.to_state());
  EXPECT_TRUE(k.pending());
  EXPECT_EQ(k.builds(), start + 1);
  const Block out = run(k, sine_block(512, 1024));
  EXPECT_FALSE(k.pending());
  EXPECT_EQ(k.rig().voicing, "high_gain");
  EXPECT_NE(out.l[200], 0.0f);
  for (size_t i = 288; i < 512; ++i) ASSERT_EQ(out.l[i], 0.0f) << i;
  const Block in = run(k, sine_block(512, 1536));
  EXPECT_EQ(in.l[0] == 0.0f && in.l[1] == 0.0f, false);
  EXPECT_EQ(k.swap_fade(), 1.0f);

  // A capture at 44.1 kHz: the latency changes while the set-up still waits, and a second state
  // replaces the first; a reset keeps the swap pending.
  Rig nam = Rig::from_nam(linear_capture(44100), Instrument::Guitar, kavori::CabChoice::On);
  k.set_state(nam.to_state());
  EXPECT_TRUE(k.pending());
  EXPECT_EQ(k.latency(), 37u);
  Rig nam48 = Rig::from_nam(linear_capture(48000), Instrument::Guitar, kavori::CabChoice::On);
  k.set_state(nam48.to_state());
  EXPECT_TRUE(k.pending());
  EXPECT_EQ(k.latency(), 0u);
  k.reset();
  EXPECT_TRUE(k.pending());
  run(k, sine_block(512));
  EXPECT_FALSE(k.pending());
  ASSERT_TRUE(k.rig().nam);

  // No text after one: back to the guitar crunch starter.
  k.set_state(std::nullopt);
  run(k, sine_block(512));
  EXPECT_EQ(k.rig(), Rig::starter(Instrument::Guitar, "crunch"));
}

TEST(KavoriDevice, AStateBeforeTheFirstBlockIsTakenAtOnce) {
  auto kp = prepared_device();
  Kavori& k = *kp;
  k.set_state(Rig::starter(Instrument::Bass, "grit").to_state());
  EXPECT_FALSE(k.pending());
  EXPECT_EQ(k.rig().name, "Grit bass");
  EXPECT_EQ(k.swap_fade(), 1.0f);
  const Block out = run(k, sine_block(512));
  for (size_t i = 0; i < 512; i += 64) EXPECT_NE(out.l[i] == 0.0f && i > 0, true) << i;
}

TEST(KavoriDevice, PrepareReservesTheCabinetRoom) {
  Kavori k;
  k.prepare(512, 96000.0f);
  EXPECT_GE(k.channel(0).fir.kernel.capacity(), 4096u);
  EXPECT_GE(k.channel(0).fir.part_re.size(), (4096u / kavori::rig::Fir::kBlock - 1) * kavori::rig::Fir::kBins);
  EXPECT_EQ(k.channel(0).rate, 96000.0f);
  EXPECT_EQ(k.channel(0).fir.size(), 2048u);  // the guitar crunch cabinet at 96 kHz
  run(k, sine_block(256));
  k.set_state(Rig::starter(Instrument::Bass, "driven").to_state());
  ASSERT_TRUE(k.pending());
  Block b = sine_block(256);
  dsp::ProcessCtx ctx;
  testing_support::AllocCounter allocs;
  for (int i = 0; i < 4 && k.pending(); ++i) k.process(b.l.data(), b.r.data(), 256, ctx);
  EXPECT_EQ(allocs.allocations(), 0u);
  EXPECT_FALSE(k.pending());
  EXPECT_EQ(k.channel(0).fir.size(), 4096u);
}

TEST(KavoriDevice, MonoAfterASecondOfIdenticalInput) {
  auto kp = prepared_device();
  Kavori& k = *kp;
  auto same = [](size_t n, size_t offset) {
    Block b = sine_block(n, offset);
    b.r = b.l;
    return b;
  };
  size_t t = 0;
  for (int i = 0; i < 93; ++i, t += 512) run(k, same(512, t));
  run(k, same(48000 - 93 * 512, t));  // exactly one second
  t = 48000;
  EXPECT_FALSE(k.mono());
  Block m = run(k, same(512, t));
  t += 512;
  EXPECT_TRUE(k.mono());
  EXPECT_EQ(m.l, m.r);
  // One differing frame at the end: the right side takes the left's state first, so both sides
  // agree up to that frame.
  Block d = same(512, t);
  d.r[511] += 0.1f;
  const Block out = run(k, d);
  EXPECT_FALSE(k.mono());
  for (size_t i = 0; i < 511; ++i) ASSERT_EQ(out.l[i], out.r[i]) << i;
  // A block of no frames changes nothing.
  k.process(nullptr, nullptr, 0, dsp::ProcessCtx{});
  EXPECT_FALSE(k.mono());
}

TEST(KavoriDevice, ABPlaysTheTargetSectionAtMatchedLoudness) {
  Rig rig = Rig::starter(Instrument::Guitar, "clean");
  rig.target = "test take";
  {
    auto kp = prepared_device(), refp = prepared_device();
    Kavori &k = *kp, &ref = *refp;
    k.set_state(rig.to_state());
    ref.set_state(rig.to_state());
    k.set_params({{"ab", 1}});
    for (int i = 0; i < 4; ++i) {
      const Block a = run(k, sine_block(512, size_t(i) * 512)), b = run(ref, sine_block(512, size_t(i) * 512));
      ASSERT_EQ(a.l, b.l) << i;
      EXPECT_EQ(k.tap()->load(5), 0.0f);
    }
  }
  auto section = std::make_shared<kavori::rig::TargetSection>();
  section->samples.resize(20000);
  for (size_t i = 0; i < section->samples.size(); ++i) section->samples[i] = 0.5f * std::sin(0.05f * float(i));
  section->rms = 0.5f / std::sqrt(2.0f);
  {
    auto& reg = kavori::rig::targets();
    std::lock_guard lock(reg.mutex);
    reg.sections["test take"] = section;
  }
  auto kp = prepared_device();
  Kavori& k = *kp;
  k.set_state(rig.to_state());
  for (int i = 0; i < 20; ++i) run(k, sine_block(480, size_t(i) * 480));
  k.set_params({{"ab", 1}});
  // The transport starts: the section from its start, the crossfade over 960 samples.
  const Block fading = run(k, sine_block(1024), true);
  EXPECT_EQ(k.tap()->load(5), 1.0f);
  EXPECT_NEAR(k.tap()->load(4), 1024.0f / 20000.0f, 1e-6f);
  EXPECT_NE(fading.l[400], fading.r[400]);  // still partly the rig
  EXPECT_EQ(fading.l[1000], fading.r[1000]);  // all section
  const Block full = run(k, sine_block(480), true);
  // Fully switched: the output is the section at a level within 0.05 .. 8.
  double peak = 0;
  for (float v : full.l) peak = std::max(peak, double(std::fabs(v)));
  EXPECT_GT(peak, 0.5 * 0.05);
  EXPECT_LE(peak, 1.0);
  EXPECT_EQ(full.l, full.r);
  // Stopping and starting the transport restarts the section.
  run(k, sine_block(480), false);
  run(k, sine_block(480), true);
  EXPECT_NEAR(k.tap()->load(4), 480.0f / 20000.0f, 1e-6f);
  // A fresh device half way: 512 of 960 samples.
  auto fp = prepared_device();
  fp->set_state(rig.to_state());
  fp->set_params({{"ab", 1}});
  run(*fp, sine_block(480));
  EXPECT_NEAR(fp->tap()->load(5), 0.5f, 1e-4f);
  {
    auto& reg = kavori::rig::targets();
    std::lock_guard lock(reg.mutex);
    reg.sections.erase("test take");
  }
}

TEST(KavoriDevice, RealTimeCallsAllocateNothingAndSilenceEndsInZeros) {
  for (bool with_nam : {false, true}) {
    auto kp = prepared_device();
    Kavori& k = *kp;
    if (with_nam)
      k.set_state(Rig::from_nam(linear_capture(44100), Instrument::Guitar, kavori::CabChoice::On).to_state());
    run(k, sine_block(512, 0, 0.9f));
    const Block loud = sine_block(512, 0, 0.9f);
    Block b = loud, silent{std::vector<float>(512), std::vector<float>(512)};
    const dsp::ParamMap map{{"gain", 6}, {"bass", 3}};
    dsp::ProcessCtx ctx;
    testing_support::AllocCounter allocs;
    for (int i = 0; i < 40; ++i) {
      std::copy(loud.l.begin(), loud.l.end(), b.l.begin());
      std::copy(loud.r.begin(), loud.r.end(), b.r.begin());
      k.process(b.l.data(), b.r.data(), 512, ctx);
    }
    k.set_param_real(0, 12.0);
    k.set_params(map);
    k.reset();
    for (int i = 0; i < 40; ++i) {
      std::copy(loud.l.begin(), loud.l.end(), b.l.begin());
      std::copy(loud.r.begin(), loud.r.end(), b.r.begin());
      k.process(b.l.data(), b.r.data(), 512, ctx);
    }
    for (int i = 0; i < 400; ++i) {
      std::fill(silent.l.begin(), silent.l.end(), 0.0f);
      std::fill(silent.r.begin(), silent.r.end(), 0.0f);
      k.process(silent.l.data(), silent.r.data(), 512, ctx);
    }
    EXPECT_EQ(allocs.allocations(), 0u) << with_nam;
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(silent.l[i], 0.0f) << with_nam << " " << i;
  }
}

TEST(KavoriDevice, ResetThenTheSameInputGivesTheSameOutput) {
  auto kp = prepared_device();
  Kavori& k = *kp;
  k.set_params({{"gain", 12}});
  for (int i = 0; i < 20; ++i) run(k, sine_block(512, size_t(i) * 512, 0.8f));
  k.reset();
  std::vector<Block> first;
  for (int i = 0; i < 10; ++i) first.push_back(run(k, sine_block(512, size_t(i) * 512)));
  k.reset();
  for (int i = 0; i < 10; ++i) {
    const Block b = run(k, sine_block(512, size_t(i) * 512));
    ASSERT_EQ(b.l, first[size_t(i)].l) << i;
    ASSERT_EQ(b.r, first[size_t(i)].r) << i;
  }
}

}  // namespace

namespace {

// The largest one-layer WaveNet a capture may hold: 256 channels at kernel 64, about 8.5 million
// multiply-adds a sample, far past the real-time budget on any machine.
kavori::nam::Capture largest_wavenet() {
  const nlohmann::json layer = kst::nam_fixture::wavenet_layer(1, 1, 256, 64, 1, false);
  const nlohmann::json config = {{"layers", {layer}}, {"head", nullptr}};
  const size_t n = 256 + 256 * 256 * 64 + 3 * 256 + 256 * 256 + 256 + 1;
  std::vector<float> w = kst::nam_fixture::random_weights(n, 9);
  for (float& x : w) x *= 0.01f;
  kavori::nam::Capture c;
  c.name = "largest";
  c.architecture = "WaveNet";
  c.config = config;
  c.weights = kst::nam_fixture::packed(w);
  c.sample_rate = 48000.0;
  return c;
}

}  // namespace

// Over the real-time budget the device passes its input through, exactly, and says so in meter
// word 8, unless the host renders offline: then the capture plays. A swap into and out of the
// heavy rig still fades as any swap does.
TEST(KavoriDevice, ACaptureOverTheRealTimeBudgetPlaysOnlyOffline) {
  Rig rig = Rig::starter(Instrument::Guitar, "linear");
  rig.cab_db.assign(60, 0.0f);
  rig.nam = largest_wavenet();
  const std::string state = rig.to_state();
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "live");
    auto k = prepared_device();
    k->set_offline(offline);
    k->set_state(state);
    ASSERT_NE(k->learned(), nullptr);
    EXPECT_EQ(k->dry(), !offline);
    const Block in = sine_block(64);
    const Block out = run(*k, in);
    const auto tap = k->tap();
    EXPECT_EQ(tap->load(int(kavori::rig::meter::kOverBudget)), 1.0f);
    EXPECT_EQ(tap->load(int(kavori::rig::meter::kDry)), offline ? 0.0f : 1.0f);
    if (!offline) {
      EXPECT_EQ(out.l, in.l);
      EXPECT_EQ(out.r, in.r);
    } else {
      float diff = 0.0f;
      for (size_t i = 0; i < in.l.size(); ++i) diff = std::max(diff, std::fabs(out.l[i] - in.l[i]));
      EXPECT_GT(diff, 1e-3f);
    }
  }
  // Live: a swap back to the starting rig fades the dry signal out and the rig in.
  auto k = prepared_device();
  k->set_state(state);
  run(*k, sine_block(64));
  k->set_state(std::nullopt);
  const Block out = run(*k, sine_block(512, 64));
  EXPECT_FALSE(k->pending());
  EXPECT_FALSE(k->dry());
  EXPECT_EQ(out.l[400], 0.0f);  // silent between the fade out and the next block's fade in
}
