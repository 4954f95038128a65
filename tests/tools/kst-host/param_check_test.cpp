// kst-host's value -> text -> value check held to a plug-in with known faults: a stepped row whose
// default lies between two steps, a text that reads back to another value than it shows, and a
// text whose value shows another text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/kst-host/round_trip.h"

namespace {

enum class Text { Exact, OneDecimal, ReadsWhole, Snaps, CoarserFromHalf };

struct Row {
  const char* name;
  double min, max, def;
  bool stepped;
  Text text;
};

// The parameters of the fake plug-in, and what the check must say of each.
struct Case {
  Row row;
  bool holds;  // every value comes back
};
const Case kCases[] = {
    {{"exact", 0, 1, 0.3, false, Text::Exact}, true},
    {{"one_decimal", 0, 1, 0.3, false, Text::OneDecimal}, true},       // 0.25 shows "0.2": within what it prints
    {{"half_step_default", 0, 2, 0.5, true, Text::Exact}, false},      // held as 1, the default is lost
    {{"reads_whole", 0, 10, 4, false, Text::ReadsWhole}, false},       // "2.5" reads back as 3
    {{"snaps", 2, 10, 4, false, Text::Snaps}, true},                   // held and shown as 2, 4 or 10
    {{"choice", 0, 3, 1, true, Text::Exact}, true},
    {{"unstable", 0, 1, 0.4999, false, Text::CoarserFromHalf}, false},  // "0.50" reads as 0.5, shown "0.5"
};
constexpr size_t kCount = std::size(kCases);

double snap(double v) {
  const double c[] = {2, 4, 10};
  double best = c[0];
  for (double x : c)
    if (std::fabs(std::log(v / x)) < std::fabs(std::log(v / best))) best = x;
  return best;
}

struct Fake {
  clap_plugin_t plugin{};
  double values[kCount];
  Fake() {
    for (size_t i = 0; i < kCount; ++i) values[i] = kCases[i].row.def;
    plugin.plugin_data = this;
    plugin.get_extension = [](const clap_plugin_t*, const char* id) -> const void* {
      return std::strcmp(id, CLAP_EXT_PARAMS) ? nullptr : &kParams;
    };
  }
  static Fake* of(const clap_plugin_t* p) { return static_cast<Fake*>(p->plugin_data); }
  static double hold(size_t i, double v) {
    const Row& r = kCases[i].row;
    v = std::clamp(v, r.min, r.max);
    if (r.stepped) v = std::round(v);
    return r.text == Text::Snaps ? snap(v) : v;
  }
  static const clap_plugin_params_t kParams;
};

const clap_plugin_params_t Fake::kParams = {
    [](const clap_plugin_t*) { return uint32_t(kCount); },
    [](const clap_plugin_t*, uint32_t i, clap_param_info_t* info) {
      if (i >= kCount) return false;
      *info = clap_param_info_t{};
      const Row& r = kCases[i].row;
      info->id = i + 100;
      info->flags = CLAP_PARAM_IS_AUTOMATABLE | (r.stepped ? CLAP_PARAM_IS_STEPPED : 0);
      std::snprintf(info->name, sizeof info->name, "%s", r.name);
      info->min_value = r.min;
      info->max_value = r.max;
      info->default_value = r.def;
      return true;
    },
    [](const clap_plugin_t* p, clap_id id, double* out) {
      if (id < 100 || id >= 100 + kCount) return false;
      *out = of(p)->values[id - 100];
      return true;
    },
    [](const clap_plugin_t*, clap_id id, double v, char* buf, uint32_t cap) {
      const size_t i = id - 100;
      v = hold(i, v);
      if (kCases[i].row.text == Text::OneDecimal || kCases[i].row.text == Text::ReadsWhole)
        std::snprintf(buf, cap, "%.1f", v);
      else if (kCases[i].row.text == Text::CoarserFromHalf)
        std::snprintf(buf, cap, v < 0.5 ? "%.2f" : "%.1f", v);
      else
        std::snprintf(buf, cap, "%.17g units", v);
      return true;
    },
    [](const clap_plugin_t*, clap_id id, const char* text, double* out) {
      const size_t i = id - 100;
      const double v = std::strtod(text, nullptr);
      *out = hold(i, kCases[i].row.text == Text::ReadsWhole ? std::round(v) : v);
      return true;
    },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*) {
      for (uint32_t k = 0; k < in->size(in); ++k) {
        const auto* e = reinterpret_cast<const clap_event_param_value_t*>(in->get(in, k));
        if (e->header.type == CLAP_EVENT_PARAM_VALUE && e->param_id >= 100 && e->param_id < 100 + kCount)
          of(p)->values[e->param_id - 100] = hold(e->param_id - 100, e->value);
      }
    }};

TEST(ParamCheck, ReportsTheValuesThatDoNotComeBackAndOnlyThose) {
  Fake fake;
  const auto checks = kst_host::check_params(&fake.plugin);
  ASSERT_EQ(checks.size(), kCount);
  for (size_t i = 0; i < kCount; ++i)
    EXPECT_EQ(checks[i].failures.empty(), kCases[i].holds) << kCases[i].row.name << " " << checks[i].failures.dump();
  // The stepped row fails at its default only: it is held as 1 and its text reads "1".
  ASSERT_EQ(checks[2].failures.size(), 1u);
  EXPECT_EQ(checks[2].failures[0]["value"], 0.5);
  EXPECT_EQ(checks[2].failures[0]["held"], 1.0);
  EXPECT_EQ(checks[2].default_text, "1 units");
  EXPECT_EQ(checks[0].default_text, "0.29999999999999999 units");
  // The default's text reads back within its last digit, but that value shows another text.
  ASSERT_EQ(checks[6].failures.size(), 1u);
  EXPECT_EQ(checks[6].failures[0]["text"], "0.50");
  EXPECT_EQ(checks[6].failures[0]["back"], 0.5);
  EXPECT_EQ(checks[6].failures[0]["text_again"], "0.5");
}

TEST(ParamCheck, TheToleranceIsHalfTheLastPrintedDigitAtTheValuesScale) {
  struct T {
    const char* text;
    double value, tolerance;
  } cases[] = {
      {"0.3", 0.3, 0.05},          {"45 %", 0.45, 0.005},     {"1.25 kHz", 1250, 5},
      {"-6.5 dB", -6.5, 0.05},     {"1e-05 s", 1e-5, 5e-6},   {"on", 1, 0},
      {"Q 0.71", 0.71, 0.005},     {"0 dB", 0, 0.5},
  };
  for (const T& c : cases) EXPECT_NEAR(kst_host::text_tolerance(c.text, c.value), c.tolerance, 1e-8) << c.text;
}

}  // namespace
