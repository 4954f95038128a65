// Pad setting keys: row names in any case and with white space, the aliases, and what does not
// resolve.
#include "engine/dsp/tamblo/state/field.h"

#include <gtest/gtest.h>

#include "engine/dsp/tamblo/params.h"

namespace {

namespace tb = dsp::tamblo;

// Gives the row name a key resolves to, or "none", so the table below can list both outcomes as
// text.
std::string resolved(std::string_view key) {
  auto i = tb::state::field(key);
  return i ? std::string(tb::PAD_PARAMS[*i].name) : std::string("none");
}

TEST(PadSettingKey, RowNamesAndAliases) {
  // White space is dropped at the ends but not inside: "round robin" fails while "round_robin"
  // resolves.
  const std::pair<const char*, const char*> cases[] = {
      {" Gain ", "level_db"}, {"LPF", "lowpass_hz"},     {"tune_st", "tune_st"},  {"round robin", "none"},
      {"attack", "attack_ms"}, {"Comp_Attack", "comp_attack_ms"}, {"\tHIT\n", "hit"}, {"", "none"},
      {"levels", "none"},     {"round_robin", "hit"},    {"low_cut", "highpass_hz"},
  };
  for (auto [key, row] : cases) EXPECT_EQ(resolved(key), row) << '"' << key << '"';
  for (size_t i = 0; i < tb::state::kPadAliasCount; ++i)
    EXPECT_EQ(resolved(tb::state::kPadAliases[i].alias), tb::state::kPadAliases[i].row);
  // The count is pinned, so adding an alias means changing this number too.
  EXPECT_EQ(tb::state::kPadAliasCount, 66u);
  // A row's own name must resolve to itself, so no alias may take it over.
  for (const auto& row : tb::PAD_PARAMS) EXPECT_EQ(resolved(row.name), row.name);
}

}  // namespace
