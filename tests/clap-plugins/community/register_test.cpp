/*
 * Registers community modules through the C entry point and checks the answer together with what
 * was published: the device, the plug-in row and the panel parts. Most tests steer one stub
 * through its static fields, so whatever a test changes there stays for the next. A successful
 * registration lasts for the whole process, so the tests that expect an empty slot have to run
 * before the one that fills it. The last test bypasses registration and reads an asset list
 * straight from the interface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clap-plugins/community/panel_parts.h"
#include "clap-plugins/desc/store.h"
#include "clap-plugins/params/table.h"
#include "clap-plugins/plugin/description.h"
#include "clap-plugins/plugin/entry.h"
#include "engine/dsp/registry.h"
#include "tools/testdev/devices.h"

namespace {

// A configurable module stub: what describe answers, which call fails, and a count of live
// instances (registration must always destroy the one it made).
struct Stub {
  // describe hands out a pointer into this string, so it must not change while a registration is
  // running.
  static inline std::string desc;
  static inline int live = 0;
  static inline bool fail_prepare = false, fail_describe = false;
  // The instance handle is only a non-null token: no callback of the stub looks at it, and the
  // state is static.
  static int32_t create(void** p) {
    ++live;
    *p = &live;
    return 0;
  }
  static int32_t destroy(void*) {
    --live;
    return 0;
  }
  static int32_t prepare(void*, uint32_t, float) { return fail_prepare ? 3 : 0; }
  // The text and its length are filled in even when the call fails, so with a good description
  // set, only the return code can cause the refusal.
  static int32_t describe(void*, const char** j, uint32_t* n) {
    *j = desc.data();
    *n = uint32_t(desc.size());
    return fail_describe ? 1 : 0;
  }
  static int32_t set_param(void*, uint32_t, float) { return 0; }
  static int32_t midi(void*, uint32_t, uint8_t, uint8_t, uint8_t) { return 0; }
  static int32_t process(void*, const float*, const float*, float*, float*, uint32_t) { return 0; }
  static int32_t reset(void*) { return 0; }
  // Failing at index 0 already means the module carries no assets.
  static int32_t asset(uint32_t, const char**, uint32_t*, const uint8_t**, uint32_t*) { return 1; }
  // Filled by position, so the order here has to follow the fields of KstApi.
  static KstApi api() { return {create, destroy, prepare, describe, set_param, midi, process, reset, asset}; }
};

// A description with nothing wrong in it, so a refusal under it comes from the arguments, a
// failing call or the slot.
const char* kGood = R"({"name":"Good","params":[{"name":"zap","min":0,"max":1,"default":0.5}]})";

TEST(Register, BadArgumentsAnswerFalse) {
  Stub::desc = kGood;
  const KstApi api = Stub::api();
  KstApi missing = api;
  // The table's last case passes this copy with a good slug and code, leaving the null function
  // pointer as the only reason to refuse.
  missing.get_asset = nullptr;
  struct Case {
    const KstApi* api;
    const char* slug;
    const char* code;
  } cases[] = {
      {nullptr, "ok", "Abcd"},  {&api, nullptr, "Abcd"}, {&api, "ok", nullptr},   {&api, "", "Abcd"},
      {&api, "Upper", "Abcd"},  {&api, "sp ace", "Abcd"}, {&api, "under_score", "Abcd"},
      {&api, "ok", "abc"},      {&api, "ok", "abcde"},   {&api, "ok", "ab\x01d"}, {&missing, "ok", "Abcd"},
  };
  for (const auto& c : cases) EXPECT_FALSE(kestrune_clap_register_community(c.api, c.slug, c.code)) << (c.slug ? c.slug : "null");
  // Each character is allowed in a slug, so the length of 65 alone has to be refused.
  const std::string long_slug(65, 'a');
  EXPECT_FALSE(kestrune_clap_register_community(&api, long_slug.c_str(), "Abcd"));
  EXPECT_EQ(dsp::community_device(), nullptr);
  EXPECT_EQ(Stub::live, 0);
}

TEST(Register, AFailingModuleOrABadDescriptionPublishesNothing) {
  const KstApi api = Stub::api();
  std::string many = R"({"name":"Many","params":[)";
  // The names run from p0 to p256 and all differ, so the count of 257 is at fault and not a
  // repeated name. Each entry but the first brings its own leading comma.
  for (int i = 0; i < 257; ++i) many += std::string(i ? "," : "") + R"({"name":"p)" + std::to_string(i) + R"(","min":0,"max":1,"default":0})";
  many += "]}";
  // Each text breaks one rule. 1e999 is valid JSON syntax but beyond the range of a double, p10967
  // and p70846 differ as names but share a host id, and the last is well formed but its padding
  // alone takes 262144 bytes.
  const std::string cases[] = {
      "{",
      R"({"name":"X","params":[{"name":"a","min":1,"max":0,"default":0}]})",
      R"({"name":"X","params":[]})",
      many,
      R"({"name":"X","params":[{"name":"a","min":0,"max":1,"default":0},{"name":"a","min":0,"max":1,"default":0}]})",
      R"({"name":"X","params":[{"name":"Bad Name","min":0,"max":1,"default":0}]})",
      R"({"name":"","params":[{"name":"a","min":0,"max":1,"default":0}]})",
      R"({"name":"X","params":[{"name":"a","min":0,"max":1}]})",
      R"({"name":"X","kind":"instrument","params":[{"name":"a","min":0,"max":1,"default":0}]})",
      R"({"name":"X","params":[{"name":"a","min":0,"max":1e999,"default":0}]})",
      R"({"name":"X","params":[{"name":"p10967","min":0,"max":1,"default":0},{"name":"p70846","min":0,"max":1,"default":0}]})",
      std::string(R"({"name":"X","params":[{"name":"a","min":0,"max":1,"default":0}],"pad":")") + std::string(262144, ' ') + "\"}",
  };
  for (const auto& d : cases) {
    Stub::desc = d;
    EXPECT_FALSE(kestrune_clap_register_community(&api, "broken", "Brkn")) << d.substr(0, 80);
    // Checked inside the loop so that a leaked instance is tied to the description that caused it.
    EXPECT_EQ(Stub::live, 0);
  }
  Stub::desc = kGood;
  Stub::fail_prepare = true;
  EXPECT_FALSE(kestrune_clap_register_community(&api, "broken", "Brkn"));
  // Cleared before the next flag is set: otherwise prepare would still fail and the describe
  // failure would prove nothing.
  Stub::fail_prepare = false;
  Stub::fail_describe = true;
  EXPECT_FALSE(kestrune_clap_register_community(&api, "broken", "Brkn"));
  Stub::fail_describe = false;
  EXPECT_EQ(Stub::live, 0);
  // All three stores are checked, since a refusal must not leave one filled without the others.
  EXPECT_EQ(dsp::community_device(), nullptr);
  EXPECT_EQ(desc::community_record(), nullptr);
  EXPECT_EQ(community::panel_parts(), nullptr);
}

// Hosts know parameters by a 31-bit hash of the name; these two names share one.
TEST(Register, TwoNamesWithOneHostIdAreRefusedNamingBoth) {
  // The pair is only useful while the hashes collide; if the hash changes, the test stops here and
  // needs two new names.
  ASSERT_EQ(params::param_id("p10967"), params::param_id("p70846"));
  // The harmless "a" comes first, so the error has to name the colliding pair and not simply the
  // first two parameters.
  const auto r = plugin::parse_description(
      R"({"name":"X","params":[{"name":"a","min":0,"max":1,"default":0},{"name":"p10967","min":0,"max":1,"default":0},)"
      R"({"name":"p70846","min":0,"max":1,"default":0}]})");
  ASSERT_FALSE(r.desc);
  EXPECT_EQ(r.error, "params 'p10967' and 'p70846' have the same host id " + std::to_string(params::param_id("p10967")));
}

TEST(Register, ACarriedModuleBecomesADeviceARowAndPanelParts) {
  // The slot cannot be emptied again, so a device registered earlier in this process would make
  // the checks below meaningless.
  if (dsp::community_device()) GTEST_SKIP() << "the community slot is taken in this process";
  ASSERT_TRUE(kestrune_clap_register_community(testdev::stub_api(), "test-stub", "TStb"));
  const dsp::BuiltinInfo* info = dsp::builtin_info("kst:test-stub");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Test Stub");
  EXPECT_EQ(info->description, "a gain behind the C interface");
  ASSERT_EQ(info->params.size(), 2u);
  EXPECT_EQ(info->params[1].def, 20000);  // a default outside the range is clamped
  EXPECT_NE(dsp::create("kst:test-stub"), nullptr);
  const desc::Record* row = desc::find("kst:test-stub");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->code, "TStb");
  EXPECT_EQ(row->vst3_subcategory, "Fx|Tools");
  EXPECT_STREQ(row->features[0], "audio-effect");
  EXPECT_STREQ(row->features[1], "utility");
  // The row's feature list ends in a null pointer, as CLAP requires of the array a host walks.
  EXPECT_EQ(row->features.back(), nullptr);
  // This list is not aligned with the row's: index 1 is "stereo" here and "utility" there.
  ASSERT_EQ(row->def.features.size(), 2u);
  EXPECT_STREQ(row->def.features[1], "stereo");
  const community::PanelParts* parts = community::panel_parts();
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->panel_json, R"({"size":[320,200],"widgets":[]})");
  // The panel's JSON is held apart, so only the picture counts as an asset.
  EXPECT_EQ(parts->assets.size(), 1u);
  EXPECT_TRUE(parts->assets.count("knob.png"));
  // Once per process: the same id again is fine, another is not.
  EXPECT_TRUE(kestrune_clap_register_community(testdev::stub_api(), "test-stub", "TStb"));
  const KstApi api = Stub::api();
  // With a good description, the refusal below can only come from the slot being taken.
  Stub::desc = kGood;
  EXPECT_FALSE(kestrune_clap_register_community(&api, "other", "Othr"));
  // The refused second module must leave the first one selectable.
  EXPECT_TRUE(kestrune_clap_select("kst:test-stub"));
}

// Panel parts follow the module's asset list: stop at the first failure, skip names that are
// not UTF-8, keep "panel.json" out of the map, let a later asset replace an earlier one.
struct Asset {
  std::string name, data;
  // Returned after the outputs are filled, so an entry can carry data and still report failure.
  int32_t rc = 0;
};
// Global because the asset callback receives an index and no instance; each case replaces it
// before reading.
std::vector<Asset> g_assets;
int32_t list_asset(uint32_t i, const char** name, uint32_t* nl, const uint8_t** data, uint32_t* dl) {
  // Running past the end is reported as a failure, which is how the reader learns that the list is
  // over.
  if (i >= g_assets.size()) return 1;
  const Asset& a = g_assets[i];
  *name = a.name.empty() ? nullptr : a.name.data();
  *nl = uint32_t(a.name.size());
  *data = reinterpret_cast<const uint8_t*>(a.data.data());
  *dl = uint32_t(a.data.size());
  return a.rc;
}

TEST(PanelParts, FollowTheModulesAssetList) {
  KstApi api = Stub::api();
  api.get_asset = list_asset;
  // An empty name reaches the reader as a null pointer and ends the list like a failure, so c.png
  // after it is lost. Bytes that are not UTF-8 cost only their own entry: \xc3 opens a two-byte
  // sequence that \x28 cannot continue, so that panel is dropped while c.png is kept.
  struct Case {
    std::vector<Asset> assets;
    std::optional<std::string> panel;
    std::vector<std::pair<std::string, std::string>> map;
  } cases[] = {
      {{}, std::nullopt, {}},
      {{{"panel.json", "{}"}, {"a.png", "A"}}, "{}", {{"a.png", "A"}}},
      {{{"a.png", "1"}, {"a.png", "2"}}, std::nullopt, {{"a.png", "2"}}},
      {{{"a.png", "1"}, {"b.png", "2", 1}, {"c.png", "3"}}, std::nullopt, {{"a.png", "1"}}},
      {{{"a.png", "1"}, {"", "2"}, {"c.png", "3"}}, std::nullopt, {{"a.png", "1"}}},
      {{{"bad\xff", "1"}, {"c.png", "3"}}, std::nullopt, {{"c.png", "3"}}},
      {{{"panel.json", "\xc3\x28"}, {"c.png", "3"}}, std::nullopt, {{"c.png", "3"}}},
      {{{"caf\xc3\xa9.png", "x"}}, std::nullopt, {{"caf\xc3\xa9.png", "x"}}},
  };
  for (const auto& c : cases) {
    g_assets = c.assets;
    const auto parts = community::read_panel_parts(api);
    EXPECT_EQ(parts.panel_json, c.panel);
    std::vector<std::pair<std::string, std::string>> got;
    // Copied into ordered pairs for the comparison; no case expects more than one entry, so the
    // map's iteration order does not matter.
    for (const auto& [k, v] : parts.assets) got.emplace_back(k, std::string(v.begin(), v.end()));
    EXPECT_EQ(got, c.map);
  }
}

}  // namespace
