// The shim between the host and a translated module: traps answer failure and leave the host
// running, bad ranges from the module are refused, and the carried module's description and
// files are what registration and the panel need.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clap-plugins/community/adapter.h"
#include "community/lorvex/lorvex_params.h"
#include "community/shim/lorvex_api.h"
#include "tests/community/lorvex_support.h"
#include "tests/support/signals.h"

extern "C" const KstApi* trapmod_api(void);

namespace {

using namespace testing_support;

// The test module halves its input and traps when the first left sample is exactly 1234.5.
TEST(CommunityShim, ATrapSilencesTheAdapterUntilItIsPreparedAgain) {
  const dsp::ParamSpec rows[] = {{"gain", "", "", 0, 1, 0.5}, {"bad_describe", "", "", 0, 1, 0}};
  community::Adapter a(trapmod_api(), rows);
  a.prepare(128, 48000.0f);
  a.set_params({{"gain", 0.25}});
  dsp::ProcessCtx ctx;
  std::vector<float> l(256, 0.5f), r(256, 0.5f);
  a.process(l.data(), r.data(), 256, ctx);
  ASSERT_FALSE(a.failed());
  EXPECT_FLOAT_EQ(l[200], 0.25f);

  l.assign(256, 0.5f);
  l[128] = 1234.5f;  // the second chunk traps
  r.assign(256, 0.5f);
  a.process(l.data(), r.data(), 256, ctx);
  EXPECT_TRUE(a.failed());
  EXPECT_EQ(peak(l), 0.0);
  EXPECT_EQ(peak(r), 0.0);

  l.assign(256, 0.5f);
  r.assign(256, 0.5f);
  a.process(l.data(), r.data(), 256, ctx);
  EXPECT_EQ(peak(l), 0.0) << "stays silent until prepared";

  a.prepare(128, 48000.0f);
  EXPECT_FALSE(a.failed());
  l.assign(256, 0.5f);
  r.assign(256, 0.5f);
  a.process(l.data(), r.data(), 256, ctx);
  EXPECT_FLOAT_EQ(l[0], 0.25f);
  EXPECT_FLOAT_EQ(r[255], 0.25f);
}

// A trap throws the module's memory away; the restart that the next prepare makes must hand the
// fresh instance every parameter value it had been given, or it would play at its built-in
// defaults while the host shows the old settings.
TEST(CommunityShim, ARestartAfterATrapReplaysTheParameters) {
  const dsp::ParamSpec rows[] = {
      {"gain", "", "", 0, 1, 0.5}, {"bad_describe", "", "", 0, 1, 0}, {"level", "", "", 0, 1, 1}};
  community::Adapter a(trapmod_api(), rows);
  a.prepare(128, 48000.0f);
  a.set_params({{"level", 0.5}});
  dsp::ProcessCtx ctx;
  std::vector<float> l(256, 0.5f), r(256, 0.5f);
  a.process(l.data(), r.data(), 256, ctx);
  ASSERT_FALSE(a.failed());
  ASSERT_FLOAT_EQ(l[10], 0.125f);  // halved, at level 0.5

  l.assign(256, 1234.5f);
  a.process(l.data(), r.data(), 256, ctx);
  ASSERT_TRUE(a.failed());

  a.prepare(128, 48000.0f);  // the host restarts the plug-in
  ASSERT_FALSE(a.failed());
  l.assign(256, 0.5f);
  r.assign(256, 0.5f);
  a.process(l.data(), r.data(), 256, ctx);
  EXPECT_FLOAT_EQ(l[10], 0.125f) << "the level was not replayed into the restarted module";
  EXPECT_FLOAT_EQ(r[255], 0.125f);
  a.set_param_real(2, 1.0);  // and it still takes new values
  a.process(l.data(), r.data(), 256, ctx);
  EXPECT_FLOAT_EQ(l[10], 0.0625f);  // half of the 0.125 it was given
}

// Two threads run slow calls into two instances at once, one of them trapping every other
// call: each trap must unwind to its own thread's guard, and the other thread's calls go on.
TEST(CommunityShim, TrapsOnTwoThreadsAtOnceEachLandInTheirOwnGuard) {
  auto worker = [](bool traps, int* wrong) {
    void* inst = nullptr;
    const KstApi* api = trapmod_api();
    if (api->create(&inst) != 0 || api->prepare(inst, 64, 48000.0f) != 0) {
      ++*wrong;
      return;
    }
    std::vector<float> l(64, 0.5f), r(64, 1.0f), ol(64), orr(64);
    for (int i = 0; i < 300; ++i) {
      const bool trap = traps && i % 2 == 0;
      l[0] = trap ? 1234.5f : 0.5f;
      const int rc = api->process(inst, l.data(), r.data(), ol.data(), orr.data(), 64);
      if ((rc != 0) != trap || (rc == 0 && ol[1] != 0.25f)) ++*wrong;
      if (rc != 0 && api->prepare(inst, 64, 48000.0f) != 0) ++*wrong;
    }
    api->destroy(inst);
  };
  int w1 = 0, w2 = 0, w3 = 0;
  std::thread t1(worker, true, &w1), t2(worker, false, &w2), t3(worker, true, &w3);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(w1 + w2 + w3, 0);
}

TEST(CommunityShim, ADescriptionOutsideTheModulesMemoryIsAFailure) {
  const KstApi* api = trapmod_api();
  void* inst = nullptr;
  ASSERT_EQ(api->create(&inst), 0);
  ASSERT_EQ(api->prepare(inst, 64, 48000.0f), 0);
  const char* json = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(api->describe(inst, &json, &len), 0);
  EXPECT_EQ(std::string(json, len).substr(0, 15), R"({"name":"Trap",)");
  ASSERT_EQ(api->set_param(inst, 1, 1.0f), 0);
  EXPECT_NE(api->describe(inst, &json, &len), 0);
  api->destroy(inst);
}

TEST(CommunityShim, AssetsStopAtTheFirstBadRange) {
  const KstApi* api = trapmod_api();
  const char* name = nullptr;
  const uint8_t* data = nullptr;
  uint32_t name_len = 0, data_len = 0;
  ASSERT_EQ(api->get_asset(0, &name, &name_len, &data, &data_len), 0);
  EXPECT_EQ(std::string(name, name_len), "a.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), data_len), "hello");
  EXPECT_NE(api->get_asset(1, &name, &name_len, &data, &data_len), 0);
}

TEST(CommunityShim, BlocksLargerThanPreparedAreRefused) {
  const KstApi* api = lorvex_api();
  void* inst = nullptr;
  ASSERT_EQ(api->create(&inst), 0);
  ASSERT_EQ(api->prepare(inst, 64, 48000.0f), 0);
  std::vector<float> b(65, 0.0f);
  EXPECT_NE(api->process(inst, b.data(), b.data(), b.data(), b.data(), 65), 0);
  EXPECT_EQ(api->process(inst, b.data(), b.data(), b.data(), b.data(), 64), 0);
  EXPECT_NE(api->prepare(inst, 0, 48000.0f), 0);
  EXPECT_NE(api->prepare(inst, 64, -1.0f), 0);
  api->destroy(inst);
}

bool snake_case(const std::string& s) {
  if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return s.back() != '_';
}

TEST(LorvexDescription, NamesThePhaserAndNineValidRows) {
  const auto d = lorvex_test::describe(lorvex_api());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.json["name"], "Lorvex Vazevad");
  EXPECT_EQ(d.json["kind"], "effect");
  EXPECT_EQ(d.json["features"], nlohmann::json::array({"phaser", "stereo"}));
  EXPECT_EQ(d.json["vst3"], "Fx|Modulation");
  EXPECT_TRUE(d.json["about"].is_string());
  ASSERT_EQ(d.rows.size(), 9u);
  std::set<std::string_view> names;
  for (const auto& row : d.rows) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(snake_case(std::string(row.name)));
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_TRUE(std::isfinite(row.min) && std::isfinite(row.max) && std::isfinite(row.def));
    EXPECT_LT(row.min, row.max);
    EXPECT_GE(row.def, row.min);
    EXPECT_LE(row.def, row.max);
    EXPECT_FALSE(row.help.empty());
  }
  EXPECT_TRUE(names.count("zap"));
  const auto& zap = d.rows[size_t(d.index_of("zap"))];
  EXPECT_EQ(zap.min, 0.0);
  EXPECT_EQ(zap.max, 1.0);
  // Unit suffixes match the units.
  for (const auto& [name, unit] : std::map<std::string, std::string>{
           {"threshold_db", "dB"}, {"center_hz", "Hz"}, {"decay_ms", "ms"}, {"output_db", "dB"}})
    EXPECT_EQ(d.rows[size_t(d.index_of(name))].unit, unit) << name;
}

// The sandboxed module describes exactly the one parameter table the artwork and the benchmark
// read: same order, texts and (as 32-bit floats) ranges and defaults.
TEST(LorvexDescription, IsTheParameterTable) {
  const auto d = lorvex_test::describe(lorvex_api());
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.rows.size(), size_t(LX_PARAM_COUNT));
  for (int i = 0; i < LX_PARAM_COUNT; ++i) {
    const LxParamRow& want = lx_params[i];
    const auto& got = d.rows[size_t(i)];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.unit, want.unit);
    EXPECT_EQ(got.help, want.help);
    EXPECT_EQ(float(got.min), want.min);
    EXPECT_EQ(float(got.max), want.max);
    EXPECT_EQ(float(got.def), want.def);
  }
}

std::map<std::string, std::string> lorvex_assets() {
  std::map<std::string, std::string> out;
  const KstApi* api = lorvex_api();
  for (uint32_t i = 0; i < 1024; ++i) {
    const char* name = nullptr;
    const uint8_t* data = nullptr;
    uint32_t name_len = 0, data_len = 0;
    if (api->get_asset(i, &name, &name_len, &data, &data_len) != 0) break;
    out[std::string(name, name_len)] = std::string(reinterpret_cast<const char*>(data), data_len);
  }
  return out;
}

// Width and height from a PNG's header chunk, or (0, 0) when the bytes are no PNG.
std::pair<uint32_t, uint32_t> png_size(const std::string& b) {
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
  };
  return {be(16), be(20)};
}

TEST(LorvexAssets, PanelJsonHasThirtyWidgetsAndEveryPictureItNames) {
  const auto assets = lorvex_assets();
  ASSERT_TRUE(assets.count("panel.json"));
  const auto panel = nlohmann::json::parse(assets.at("panel.json"));
  EXPECT_EQ(panel["size"], nlohmann::json::array({960, 540}));
  ASSERT_EQ(panel["widgets"].size(), 30u);

  const auto d = lorvex_test::describe(lorvex_api());
  std::set<std::string> pictures{panel["background"].get<std::string>()};
  std::map<std::string, int> types, knobs, values;
  for (const auto& w : panel["widgets"]) {
    const std::string type = w["type"];
    ++types[type];
    if (w.contains("param")) { EXPECT_GE(d.index_of(w["param"].get<std::string>()), 0) << w.dump(); }
    if (type == "knob") {
      ++knobs[w["param"]];
      pictures.insert(w["image"].get<std::string>());
    }
    if (type == "value") ++values[w["param"]];
    if (type == "image") pictures.insert(w["src"].get<std::string>());
    if (type == "stages") {
      EXPECT_EQ(w.dump(), R"({"h":255,"images":["lorvex0.png","lorvex1.png","lorvex2.png"],"param":"zap","type":"stages","w":272,"x":84,"y":180})");
      for (const auto& p : w["images"]) pictures.insert(p.get<std::string>());
    }
  }
  EXPECT_EQ(types, (std::map<std::string, int>{{"image", 1}, {"knob", 9}, {"label", 10}, {"stages", 1}, {"value", 9}}));
  EXPECT_EQ(knobs.size(), 9u);
  EXPECT_EQ(values.size(), 9u);
  std::set<std::string> knob_pictures;
  for (const auto& w : panel["widgets"]) {
    if (w["type"] == "knob") knob_pictures.insert(w["image"].get<std::string>());
  }
  EXPECT_EQ(knob_pictures.size(), 1u) << "nine knobs from one picture";
  for (const auto& p : pictures) {
    SCOPED_TRACE(p);
    ASSERT_TRUE(assets.count(p));
    const auto [w, h] = png_size(assets.at(p));
    EXPECT_GT(w, 0u);
    EXPECT_GT(h, 0u);
  }
  EXPECT_EQ(png_size(assets.at(panel["background"].get<std::string>())), (std::pair<uint32_t, uint32_t>{960, 540}));
}

}  // namespace
