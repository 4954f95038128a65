// The stub modules that registration and panel-parts tests use: each answers what its name
// promises through the shim.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/community/lorvex_support.h"

extern "C" {
// The four functions have C linkage so that the linker finds them by their plain names; each hands
// back a table of function pointers that the tests call through.
const KstApi* stub_bad_json_api(void);
const KstApi* stub_too_many_api(void);
const KstApi* stub_min_max_api(void);
const KstApi* stub_assets_api(void);
}

namespace {

// Returns the description as an owned string, or an empty one when create, prepare or describe
// answers non-zero. The bytes are copied with their explicit length before destroy, so the result
// does not depend on the instance still existing.
std::string description_of(const KstApi* api) {
  void* inst = nullptr;
  if (api->create(&inst) != 0) return {};
  const char* json = nullptr;
  uint32_t len = 0;
  std::string out;
  if (api->prepare(inst, 64, 48000.0f) == 0 && api->describe(inst, &json, &len) == 0) out.assign(json, len);
  api->destroy(inst);
  return out;
}

TEST(StubModules, DescriptionsBreakOneRuleEach) {
  // With exceptions turned off, broken JSON gives a discarded value that can be tested. The later
  // parses keep exceptions on, so an unreadable description there fails the test by throwing.
  EXPECT_TRUE(nlohmann::json::parse(description_of(stub_bad_json_api()), nullptr, false).is_discarded());
  const auto many = nlohmann::json::parse(description_of(stub_too_many_api()));
  EXPECT_EQ(many["params"].size(), 257u);
  const auto minmax = nlohmann::json::parse(description_of(stub_min_max_api()));
  EXPECT_GT(minmax["params"][0]["min"].get<double>(), minmax["params"][0]["max"].get<double>());
  const auto good = nlohmann::json::parse(description_of(stub_assets_api()));
  EXPECT_EQ(good["params"].size(), 1u);
}

TEST(StubModules, TheAssetTableHoldsEveryCaseInOrder) {
  const KstApi* api = stub_assets_api();
  std::vector<std::pair<std::string, std::string>> got;
  // The bound of 16 ends the loop even if the module never refuses. Seven entries are expected, so
  // index 7 has to be the first one refused.
  for (uint32_t i = 0; i < 16; ++i) {
    const char* name = nullptr;
    const uint8_t* data = nullptr;
    uint32_t nl = 0, dl = 0;
    if (api->get_asset(i, &name, &nl, &data, &dl) != 0) break;
    got.emplace_back(std::string(name, nl), std::string(reinterpret_cast<const char*>(data), dl));
  }
  // A vector of pairs keeps order and duplicates: "a.png" occurs twice with different bytes, which
  // a map would merge.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"panel.json", "{\"size\":[10,10]}"}, {"a.png", "first"}, {"\xff\xfe.png", "bad name"}, {"a.png", "second"},
      {"b.png", "bee"},                     {"", "no name"},    {"c.png", "never read"}};
  EXPECT_EQ(got, want);
  const char* name = nullptr;
  const uint8_t* data = nullptr;
  uint32_t nl = 0, dl = 0;
  EXPECT_NE(stub_bad_json_api()->get_asset(0, &name, &nl, &data, &dl), 0);
}

}  // namespace
