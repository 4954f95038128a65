/*
 * Walks the table of built-in devices to check that ids are unique, parameter ranges are finite
 * and contain their defaults, and each listed id can be created, then checks that an unknown id
 * gives null from both lookups.
 */
#include "engine/dsp/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Every registered table must be sound: a broken row would otherwise stop a host at run time.
TEST(DeviceTable, EveryRowIsValid) {
  std::set<std::string> ids;
  for (const dsp::BuiltinInfo* info : dsp::all_builtins()) {
    EXPECT_TRUE(ids.insert(std::string(info->id)).second) << "duplicate id " << info->id;
    EXPECT_FALSE(info->name.empty()) << info->id;
    // The set starts empty for each device, so two devices may share a row name but one device may
    // not repeat it.
    std::set<std::string_view> names;
    for (const auto& row : info->params) {
      EXPECT_TRUE(names.insert(row.name).second) << info->id << ": duplicate row " << row.name;
      EXPECT_TRUE(std::isfinite(row.min) && std::isfinite(row.max) && std::isfinite(row.def))
          << info->id << "." << row.name;
      EXPECT_LE(row.min, row.max) << info->id << "." << row.name;
      EXPECT_GE(row.def, row.min) << info->id << "." << row.name;
      EXPECT_LE(row.def, row.max) << info->id << "." << row.name;
    }
    EXPECT_NE(dsp::create(info->id), nullptr) << info->id;
  }
}

TEST(DeviceTable, UnknownIdsAnswerNone) {
  EXPECT_EQ(dsp::builtin_info("no-such-device"), nullptr);
  EXPECT_EQ(dsp::create("no-such-device"), nullptr);
}

}  // namespace
