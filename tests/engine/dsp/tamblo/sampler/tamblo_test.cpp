// The drum processor outside its block routine: construction, the operations a host calls,
// the state text turned into pads, mics and a kit request, and the hand-over of loaded kits.
// Kits are folders the test writes into a library of its own (KESTRUNE_KITS_DIR).
#include "engine/dsp/tamblo/sampler/tamblo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/assets/decode.h"
#include "engine/assets/wav.h"
#include "engine/dsp/midi.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tamblo/kit/loader.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/kit/sample_cache.h"
#include "engine/dsp/tamblo/library/generation.h"
#include "engine/dsp/tamblo/resolve.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/env_guard.h"

namespace {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;
namespace fs = std::filesystem;
using tb::sampler::Tamblo;
using namespace std::chrono_literals;

// A kit folder: kit.json with a kick on note 36 recorded by the mics "close" and "oh", and the
// kit's own mic mix.
fs::path write_kit(const fs::path& dir, const std::string& id, const std::string& mix = "") {
  fs::create_directories(dir);
  // The JSON is pasted together as text, so id must need no escaping and mix must already be valid
  // JSON. With mix left empty the "mix" key is not written at all. Both mics name the same k.wav,
  // so one file serves the whole kit.
  fixtures::write_bytes(dir / "kit.json",
                        R"({"id":")" + id + R"(","name":")" + id + R"(","mics":["close","oh"],"pads":[{"note":36,)" +
                            R"("name":"Kick","layers":[{"vel":[1,127],"rr":[{"files":{"close":"k.wav","oh":"k.wav"}}]}]}])" +
                            (mix.empty() ? "" : R"(,"mix":)" + mix) + "}");
  // 2400 samples at 48000 Hz make a 50 ms file. The call's result converts to true on failure,
  // hence EXPECT_FALSE.
  EXPECT_FALSE(assets::write_wav(dir / "k.wav", {std::vector<float>(2400, 0.5f)}, 48000, 32));
  return dir;
}

// The extra text lands just before the closing brace, so it must bring its own leading comma, as
// in ,"mics":{...}. The folder path goes in unescaped.
std::string kit_state(const fs::path& dir, const std::string& extra = "") {
  return R"({"kit":")" + dir.string() + R"(")" + extra + "}";
}

// The download hook is a plain function pointer and cannot capture the fixture, so the ids it
// receives are collected in a global that SetUp empties before each test.
std::vector<std::string> g_downloads;
void record_download(std::string_view id) { g_downloads.emplace_back(id); }

// Each test gets its own kit folder and a recorded download hook. The variable is set before a
// processor exists, so library lookups go to the temporary folder. Members are destroyed in
// reverse order, so env goes before the folder its value names.
class Tamblo_ : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("KESTRUNE_KITS_DIR", lib.path.string());
    tb::set_download_for_tests(&record_download);
    g_downloads.clear();
  }
  // The hook is set through a free function and outlives the fixture, so it has to be put back
  // here or later tests would still record into g_downloads.
  void TearDown() override { tb::set_download_for_tests(nullptr); }

  // Prepared but given no state text, so the processor has asked for no kit until the test calls
  // set_state.
  std::unique_ptr<Tamblo> ready(float rate = 48000.0f) {
    auto t = std::make_unique<Tamblo>();
    t->prepare(1024, rate);
    return t;
  }
  // Waits for the loader and takes the kit into the slot.
  static std::shared_ptr<const kit::Kit> loaded(Tamblo& t) {
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a timeout this can still return null, so callers check the pointer before reading from
    // it.
    EXPECT_TRUE(t.wait_loaded(10s));
    return t.slot->kit.latest();
  }

  fixtures::TempDir lib;
  EnvGuard env;
};

TEST_F(Tamblo_, AFreshProcessorIsSilentAndWantsNoKit) {
  auto t = ready(44100.0f);
  const auto tap = t->tap();
  ASSERT_EQ(tap->rings.size(), 2u);
  EXPECT_EQ(tap->rings[0]->capacity(), 128u);
  EXPECT_EQ(tap->rings[1]->capacity(), 128u);
  EXPECT_EQ(tap->rate(), 44100.0f);
  EXPECT_EQ(tap->hist_rate(), 0.0f);
  EXPECT_EQ(t->latency(), 0u);
  // The sixteen kit parameters are turned down by this call; the tests further down move them
  // through set_params.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_FALSE(t->set_param_real(i, 0.5)) << i;
  EXPECT_FALSE(t->meter_gr_db());

  const dsp::MidiEvent notes[] = {{0, 0x99, 36, 127, 3}, {100, 0x99, 38, 100, 3}};
  dsp::ProcessCtx ctx;
  ctx.events = notes;
  // The buffers start at 0.3 and -0.3, so zeros afterwards prove that process overwrote them and
  // did not simply leave its input alone.
  std::vector<float> l(512, 0.3f), r(512, -0.3f);
  t->process(l.data(), r.data(), 512, ctx);
  EXPECT_EQ(l, std::vector<float>(512, 0.0f));
  EXPECT_EQ(r, std::vector<float>(512, 0.0f));
  EXPECT_EQ(tap->load(4), 0.0f);
  EXPECT_EQ(tap->load(3), 0.0f);
  // The 512 frames give 128 ring values, which is exactly the capacity checked above.
  EXPECT_EQ(tap->rings[0]->written(), 128u);
  // Zero means no kit is requested. Playing notes does not change that; a request comes from the
  // state text.
  EXPECT_EQ(t->slot->want.load(), 0u);
}

TEST_F(Tamblo_, ConstructionAndTheDeviceRecord) {
  auto t = std::make_unique<Tamblo>();
  // 0.70795 is -3 dB as a gain, 10^(-3/20), and -3 is also the value level_db falls back to in the
  // set_params test.
  EXPECT_NEAR(t->bus.level_gain, 0.70795, 1e-5);
  const dsp::ParamMap glue = {{"threshold_db", -2}, {"ratio", 2},  {"attack_ms", 10},  {"auto_release", 1},
                              {"makeup_db", 0},     {"mix", 1},    {"sc_hpf_hz", 60}};
  EXPECT_EQ(t->bus.glue_map, glue);
  EXPECT_NEAR(t->bus.room_map.at("predelay_ms"), 9.6, 1e-5);
  EXPECT_EQ(t->params, dsp::defaults_of(tb::KIT_PARAMS));
  EXPECT_EQ(t->chains.size(), 128u);
  // The very last slot is read, so a fill that stopped short would be noticed.
  EXPECT_EQ(t->rr_last[127][15], tb::sampler::kNoRr);
  EXPECT_EQ(t->rng, 0x9E3779B9u);
  EXPECT_EQ(t->mic_gains[7][1], 1.0f);
  // prepare is not called in this test, so these buffers get their 8192 samples in the
  // constructor.
  for (const auto* bufs : {&t->room_bus, &t->parallel_buf, &t->pad_buf})
    for (const auto& b : *bufs) EXPECT_EQ(b.size(), 8192u);

  // The lookup ignores case: "TAMBLO" finds the record named "Tamblo", and "tamblo" creates the
  // processor below.
  const dsp::BuiltinInfo* info = dsp::builtin_info("TAMBLO");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Tamblo");
  EXPECT_TRUE(info->instrument);
  ASSERT_EQ(info->params.size(), 16u);
  EXPECT_EQ(info->params[15].name, std::string_view("bus_drive"));
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Tmbl");
  EXPECT_FALSE(info->plugin->sidechain);
  auto made = dsp::create("tamblo");
  ASSERT_NE(dynamic_cast<Tamblo*>(made.get()), nullptr);
}

TEST_F(Tamblo_, TheSameTextRequestsOnceAndAnInstalledKitIsFoundAgain) {
  // A kit in the library, found at the first call: once per text; a moved generation alone
  // changes nothing.
  const fs::path found = write_kit(lib / "found", "found");
  auto t = ready();
  const std::string text = R"({"kit_id":"found"})";
  // request_calls counts on across tests, so the checks compare differences from a value read just
  // before.
  uint64_t before = kit::request_calls();
  t->set_state(text);
  t->set_state(text);
  EXPECT_EQ(kit::request_calls() - before, 1u);
  EXPECT_NE(t->slot->want.load(), 0u);
  ASSERT_NE(loaded(*t), nullptr);
  // The kit was already found, so a moved generation gives no reason to read the same text again
  // and the count stays at one.
  tb::library::GENERATION.fetch_add(1);
  t->set_state(text);
  EXPECT_EQ(kit::request_calls() - before, 1u);

  // A kit missing at the first call: the library is asked for it; once it is installed and the
  // generation moved, the same text requests it.
  auto m = ready();
  const std::string later = R"({"kit_id":"later"})";
  before = kit::request_calls();
  m->set_state(later);
  EXPECT_EQ(kit::request_calls() - before, 0u);
  // The id went to the download hook, while want stays 0 because there is no folder to load from
  // yet.
  EXPECT_EQ(g_downloads, std::vector<std::string>{"later"});
  EXPECT_EQ(m->slot->want.load(), 0u);
  write_kit(lib / "later", "later");
  m->set_state(later);  // the generation has not moved: nothing is read again
  EXPECT_EQ(kit::request_calls() - before, 0u);
  // The moved generation is what makes an unchanged text worth reading again. Writing the folder
  // alone was not enough, as the call above shows.
  tb::library::GENERATION.fetch_add(1);
  m->set_state(later);
  EXPECT_EQ(kit::request_calls() - before, 1u);
  EXPECT_NE(loaded(*m), nullptr);

  // No text after a kit was loaded: the slot is cleared.
  t->set_state(std::nullopt);
  // Both halves are cleared: the wanted key, so nothing is pending, and the loaded kit itself.
  EXPECT_EQ(t->slot->want.load(), 0u);
  EXPECT_EQ(t->slot->kit.latest(), nullptr);
}

TEST_F(Tamblo_, PadsFromTheStateText) {
  auto t = ready();
  // The kit id is not in the library, so this also shows that pad settings take effect without a
  // kit.
  t->set_state(R"({"kit_id":"none","pads":{"36":{"decay_ms":10000,"sat_type":2.6,"hit":9,"choke":-0.6,"pan":0.5,)"
               R"("solo":1,"level_db":1e6,"start_ms":-1e27},"38":{"decay_ms":9999}}})");
  const auto& p = t->pad_rt[36];
  // A decay of 10000 ms is read as endless, while 9999 ms stays an ordinary 9.999 s.
  EXPECT_TRUE(std::isinf(p.decay_s));
  EXPECT_FLOAT_EQ(t->pad_rt[38].decay_s, 9.999f);
  // Whole-number settings are rounded and then limited: 2.6 becomes 3, 9 is cut to 8, and -0.6
  // becomes -1.
  EXPECT_EQ(p.sat_type, 3);
  EXPECT_EQ(p.hit, 8);
  EXPECT_EQ(p.choke, -1);
  // The pan law keeps equal power with unity at the centre. For 0.5 the angle is 1.5 * 45 = 67.5
  // degrees, so left is sqrt(2) * cos = 0.5412 and right is sqrt(2) * sin = 1.3066.
  EXPECT_NEAR(p.pan_l, 0.5412, 1e-4);
  EXPECT_NEAR(p.pan_r, 1.3066, 1e-4);
  EXPECT_TRUE(p.solo);
  EXPECT_TRUE(t->any_solo);
  EXPECT_TRUE(std::isfinite(p.gain));
  // A level of 1e6 dB is limited to 12 dB, a gain of about 3.98, so it cannot turn into infinity.
  // The start time of -1e27 ms is limited to 0 in the same way.
  EXPECT_NEAR(p.gain, std::pow(10.0, 12.0 / 20.0), 1e-5);
  EXPECT_EQ(p.start_s, 0.0);
  EXPECT_FALSE(t->pad_rt[37].solo);
  // A text without pads puts the solo flag back; nothing of the earlier text's solo is left over.
  t->set_state(R"({"kit_id":"none"})");
  EXPECT_FALSE(t->any_solo);
}

// The chain's compressor is given settings only when they change: a second state text that
// changes another pad leaves it as it is (here, as the test set it by hand).
TEST_F(Tamblo_, APadCompressorIsGivenItsSettingsOnce) {
  auto t = ready();
  t->set_state(R"({"kit_id":"none","pads":{"36":{"comp_ratio":4,"comp_threshold_db":-30}}})");
  auto& c = t->chains[36];
  EXPECT_EQ(c.last_comp[1], 4.0f);
  // Measures the gain reduction after 100 ms of a steady 0.9. The reset makes each call start from
  // an empty envelope, so results can be compared. 0.9 is about -0.9 dB, some 29 dB over the -30
  // dB threshold, and ratio 4 takes off about three quarters of that, well above 10 dB.
  auto loud_reduction = [&] {
    c.comp.reset();
    std::vector<float> l(4800, 0.9f), r(4800, 0.9f);
    c.comp.process(l.data(), r.data(), 4800, dsp::ProcessCtx{});
    return c.comp.envelope_db();
  };
  EXPECT_GT(loud_reduction(), 10.0f);
  // Ratio 1 reduces nothing. It is set behind the chain's back, so last_comp still holds 4 and the
  // next state text with ratio 4 sees no difference.
  c.comp.set_params({{"ratio", 1.0}});
  EXPECT_EQ(loud_reduction(), 0.0f);
  t->set_state(R"({"kit_id":"none","pads":{"36":{"comp_ratio":4,"comp_threshold_db":-30},"40":{"tune_st":2}}})");
  EXPECT_EQ(loud_reduction(), 0.0f);  // nothing new given
  // Ratio 5 differs from the remembered 4, so the settings are handed over and the value set by
  // hand is replaced.
  t->set_state(R"({"kit_id":"none","pads":{"36":{"comp_ratio":5,"comp_threshold_db":-30}}})");
  EXPECT_GT(loud_reduction(), 10.0f);
}

TEST_F(Tamblo_, MicTableAndTheKitsMicOrder) {
  // The kit's mix gives both mics -6 dB. The state then pans "oh" hard left and adds "room", which
  // the kit does not record; it is placed after the kit's own mics.
  const fs::path dir = write_kit(lib / "mics", "mics", R"({"close":{"level_db":-6},"oh":{"level_db":-6}})");
  auto t = ready();
  t->set_state(kit_state(dir, R"(,"mics":{"oh":{"pan":-1},"room":{"mute":1}})"));
  ASSERT_EQ(t->mic_count, 3u);
  struct Want {
    const char* name;
    float l, r;
  };
  // -6 dB is a gain of 0.50119. Panned hard left, "oh" gets 0.50119 * sqrt(2) = 0.70879 on the
  // left and nothing on the right, so its level still comes from the kit's mix. The muted "room"
  // is zero on both sides.
  const Want want[] = {{"close", 0.50119f, 0.50119f}, {"oh", 0.70879f, 0.0f}, {"room", 0.0f, 0.0f}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t->mic_table[i].id, kit::name_hash(want[i].name)) << want[i].name;
    EXPECT_NEAR(t->mic_table[i].left, want[i].l, 1e-4) << want[i].name;
    EXPECT_NEAR(t->mic_table[i].right, want[i].r, 1e-4) << want[i].name;
  }
  // A kit built by hand with its mics in another order. resolve_mics has to match by name hash,
  // and "OH" finds "oh" because the hash ignores case.
  auto k = std::make_shared<kit::Kit>();
  k->mic_ids = {kit::name_hash("OH"), kit::name_hash("spare"), kit::name_hash("close")};
  t->live_kit = kit::Held(k);
  t->resolve_mics();
  EXPECT_NEAR(t->mic_gains[0][0], 0.70879f, 1e-4);
  EXPECT_EQ(t->mic_gains[0][1], 0.0f);
  // "spare" has no row in the mic table and slot 3 lies past the kit's three mics; both get unity
  // gain.
  EXPECT_EQ(t->mic_gains[1], (std::array<float, 2>{1.0f, 1.0f}));
  EXPECT_NEAR(t->mic_gains[2][1], 0.50119f, 1e-4);
  EXPECT_EQ(t->mic_gains[3], (std::array<float, 2>{1.0f, 1.0f}));
}

TEST_F(Tamblo_, MoreThanEightMicsKeepTheFirstEight) {
  const fs::path dir = write_kit(lib / "many", "many", R"({"b1":{},"b2":{},"b3":{}})");
  auto t = ready();
  std::string mics;
  // Three mics from the kit and seven from the state make ten. The kit's come first, so s0 to s4
  // fill the table and s5 and s6 are dropped.
  for (int i = 0; i < 7; ++i) mics += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(":{"level_db":-1})";
  t->set_state(kit_state(dir, R"(,"mics":{)" + mics + "}"));
  ASSERT_EQ(t->mic_count, 8u);
  const char* order[] = {"b1", "b2", "b3", "s0", "s1", "s2", "s3", "s4"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(t->mic_table[i].id, kit::name_hash(order[i])) << order[i];
}

TEST_F(Tamblo_, APreparedRateMovesTheKitKeyOnlyBeyondHalfAHertz) {
  const fs::path dir = write_kit(lib / "rate", "rate");
  auto t = ready();
  t->set_state(kit_state(dir));
  const uint64_t key = t->slot->want.load();
  ASSERT_NE(key, 0u);
  const uint64_t before = kit::request_calls();
  // 48000.3 is 0.3 Hz away from the rate of the request, so the key holds and nothing is loaded
  // again.
  t->prepare(1024, 48000.3f);
  EXPECT_EQ(kit::request_calls(), before);
  EXPECT_EQ(t->slot->want.load(), key);
  // The rate is part of the kit's key, so this move makes prepare send a new request by itself,
  // with no new state text.
  t->prepare(1024, 44100.0f);
  EXPECT_EQ(kit::request_calls(), before + 1);
  EXPECT_NE(t->slot->want.load(), key);
  const auto k = loaded(*t);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->rate, 44100.0f);
}

TEST_F(Tamblo_, OfflineWaitsForTheKit) {
  const fs::path dir = write_kit(lib / "off", "off");
  auto t = ready();
  t->set_state(kit_state(dir));
  // Going offline blocks until the wanted kit is in the slot, so no wait_loaded is needed before
  // the checks.
  t->set_offline(true);
  ASSERT_NE(t->slot->kit.latest(), nullptr);
  EXPECT_EQ(t->slot->kit.latest()->key, t->slot->want.load());
}

std::mutex g_gate_mutex;
std::condition_variable g_gate_cv;
bool g_gate_open = true;
// Holds a sample load until the test opens the gate. The flag is read under the mutex through the
// predicate, so a notify that comes before the wait is not lost.
util::Result<assets::Decoded> gated_decoder(const fs::path& path) {
  std::unique_lock l(g_gate_mutex);
  g_gate_cv.wait(l, [] { return g_gate_open; });
  return assets::decode(path);
}

TEST_F(Tamblo_, OfflineGivesUpAfterItsLimitWhenTheLoaderNeverFinishes) {
  const fs::path dir = write_kit(lib / "stuck", "stuck");
  // Closed before the gated decoder is installed, so this kit cannot finish loading early.
  g_gate_open = false;
  kit::set_decoder_for_tests(&gated_decoder);
  auto t = ready();
  t->offline_limit = 300ms;
  t->set_state(kit_state(dir));
  const auto t0 = std::chrono::steady_clock::now();
  t->set_offline(true);
  const auto waited = std::chrono::steady_clock::now() - t0;
  // The 10 ms below the limit allow for clock granularity. The 5 s above it leave room for a busy
  // machine while still proving that the wait ended on its own.
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(t->slot->kit.latest(), nullptr);
  std::vector<float> l(256, 1.0f), r(256, 1.0f);
  // The buffers start at 1.0, so zeros show that a pending kit gives silence and not
  // passed-through input.
  t->process(l.data(), r.data(), 256, dsp::ProcessCtx{});
  EXPECT_EQ(l, std::vector<float>(256, 0.0f));
  EXPECT_EQ(t->tap()->load(4), 0.5f);  // requested, not in place
  {
    std::lock_guard g(g_gate_mutex);
    g_gate_open = true;
  }
  // The gate has to open and the load has to finish before the decoder is put back; otherwise the
  // loader would stay blocked in gated_decoder.
  g_gate_cv.notify_all();
  EXPECT_TRUE(t->wait_loaded(10s));
  kit::set_decoder_for_tests(nullptr);
}

TEST_F(Tamblo_, SetParamsWithTheSixteenNamesAllocatesNothing) {
  auto t = ready();
  dsp::ParamMap m = dsp::defaults_of(tb::KIT_PARAMS);
  m["glue"] = 0.7;
  m["room_size"] = 0.8;
  // The first call stays outside the counted scope, so whatever it sets up once is not counted.
  t->set_params(m);
  {
    testing_support::AllocCounter count;
    for (int i = 0; i < 20; ++i) {
      // Values are changed in place through find, so the test's own map adds no entry while
      // allocations are counted.
      m.find("level_db")->second = -1.0 * i;
      m.find("glue")->second = 0.05 * i;
      t->set_params(m);
    }
    EXPECT_EQ(count.allocations(), 0u);
  }
  // The last pass has i = 19, and 0.05 * 19 = 0.95.
  EXPECT_FLOAT_EQ(t->bus.kit_values[1], 0.95f);
  dsp::ParamMap fewer = {{"glue", 0.2}};
  t->set_params(fewer);  // a different key set replaces the map
  EXPECT_EQ(t->params, fewer);
  // level_db is not in the smaller map, so it falls back to its default of -3 dB and does not keep
  // the last value sent.
  EXPECT_FLOAT_EQ(t->bus.kit_values[0], -3.0f);
}

// The parallel compressor's fixed 0.8 ms attack holds at any prepared rate.
TEST_F(Tamblo_, TheParallelCompressorKeepsItsAttackAtEveryRate) {
  for (float rate : {44100.0f, 96000.0f}) {
    auto t = ready(rate);
    auto level_after = [&](uint32_t frames) {
      t->bus.parallel.reset();
      std::vector<float> l(frames, 1.0f), r(frames, 1.0f);
      t->bus.parallel.process(l.data(), r.data(), frames, dsp::ProcessCtx{});
      return t->bus.parallel.envelope_db();
    };
    // 50 ms is more than sixty times the 0.8 ms attack, so the envelope has settled by then.
    const float settled = level_after(uint32_t(rate * 0.05f));
    ASSERT_GT(settled, 20.0f);
    const uint32_t tau = uint32_t(std::lround(rate * 0.0008f));  // 77 frames at 96 kHz
    // An exponential attack covers 1 - 1/e = 0.632 of its way in one time constant. The tolerance
    // leaves room for rounding that time to whole frames, for example 35.28 to 35 at 44.1 kHz.
    EXPECT_NEAR(level_after(tau) / settled, 0.632, 0.04) << rate;
  }
}

TEST_F(Tamblo_, ResetStopsVoicesAndJumpsTheLevel) {
  auto t = ready();
  dsp::ParamMap m = dsp::defaults_of(tb::KIT_PARAMS);
  std::vector<float> l(64), r(64);
  // One block has to run first; from then on set_params leaves level_gain to the ramp, which is
  // what the reset below must jump over.
  t->process(l.data(), r.data(), 64, dsp::ProcessCtx{});
  m["level_db"] = -12.0;
  t->set_params(m);
  EXPECT_NEAR(t->bus.level_gain, 0.70795, 1e-5);  // after the first block, only the ramp moves it
  // The state a played kit would leave behind is set by hand, so reset has something to clear
  // without a kit being loaded.
  for (auto& v : t->voices) {
    v.active = true;
    v.filter_state.fill(0.25f);
  }
  t->chains[36].eq_live = t->chains[36].drive_live = true;
  t->drive_ready = true;
  t->room_tail = 1000;
  t->prev_kit = kit::Held(std::make_shared<kit::Kit>());
  t->reset();
  for (const auto& v : t->voices) {
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.filter_state, (std::array<float, 8>{}));
  }
  EXPECT_FALSE(t->chains[36].eq_live || t->chains[36].drive_live || t->drive_ready);
  EXPECT_EQ(t->room_tail, 0u);
  EXPECT_FALSE(t->prev_kit);
  // The level stands at the -12 dB target, about 0.251, at once and without a ramp.
  EXPECT_NEAR(t->bus.level_gain, std::pow(10.0, -12.0 / 20.0), 1e-6);
}

}  // namespace
