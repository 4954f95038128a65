/*
 * Runs every parameter of a CLAP plug-in through set, read back, print and parse, and records each
 * disagreement as a JSON object. check_params first builds a table of test values, one row per
 * parameter, then sends one column at a time to all parameters in a single flush before it reads
 * any of them back. The comparison takes its allowance from the number printed in the text, so a
 * coarse display is judged more loosely than a fine one.
 */
#include "tools/kst-host/round_trip.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kst_host {

namespace {

using nlohmann::json;

// The default must stay first, because check_params treats round 0 as the default's round. Every
// parameter gets exactly eight values, so one column index fits all rows.
std::vector<double> check_values(const clap_param_info_t& info) {
  std::vector<double> vs = {info.default_value, info.min_value, info.max_value};
  for (double f : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    double v = info.min_value + f * (info.max_value - info.min_value);
    // A range of 0 to 3 gives 0.3, 0.75, 1.5, 2.25 and 2.7, rounded to 0, 1, 2, 2 and 3; repeats
    // are kept so that the rows stay equally long.
    if (info.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
    vs.push_back(v);
  }
  return vs;
}

struct Values {
  std::vector<clap_event_param_value_t> events;
  // ctx points at this object, so a copied or moved Values would still read the events of the
  // first one.
  clap_input_events_t in{this, [](const clap_input_events_t* l) { return uint32_t(static_cast<Values*>(l->ctx)->events.size()); },
                         [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
                           auto* s = static_cast<Values*>(l->ctx);
                           return i < s->events.size() ? &s->events[i].header : nullptr;
                         }};
};

// Answering true tells the plug-in that its event was taken, although it is dropped.
const clap_output_events_t kDiscard{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

// Within the text's precision, or exactly on a stepped row.
bool same(double back, double want, const char* text, bool stepped) {
  return stepped ? back == want : std::fabs(back - want) <= text_tolerance(text, want);
}

}  // namespace

// For "2.50 kHz" and the value 2500, two decimals give 0.005 and the ratio 1000 scales that to a
// tolerance of 5.
double text_tolerance(const char* text, double value) {
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // A sign or point starts the number only when a digit follows directly, so a hyphen inside a
  // word is passed over.
  const char* s = text;
  while (*s && !(digit(*s) || ((*s == '-' || *s == '+' || *s == '.') && digit(s[1])))) ++s;
  if (!*s) return 0.0;
  char* end = nullptr;
  const double shown = std::strtod(s, &end);
  int decimals = 0;
  const char* q = s;
  while (q < end && *q != '.' && *q != 'e' && *q != 'E') ++q;
  if (q < end && *q == '.')
    for (++q; q < end && digit(*q); ++q) ++decimals;
  // "1.5e3" has one decimal and exponent 3, so half its last digit is 50.
  const int exponent = q < end && (*q == 'e' || *q == 'E') ? std::atoi(q + 1) : 0;
  // The text may show the value scaled by a power of ten (times 100 as a percentage, in
  // thousands as kHz); the ratio of value to shown number, rounded to one, gives it.
  const double scale = shown != 0 && value != 0 ? std::pow(10.0, std::round(std::log10(std::fabs(value / shown)))) : 1.0;
  return 0.5 * std::pow(10.0, double(exponent - decimals)) * scale + 1e-12 * std::max(1.0, std::fabs(value));
}

std::vector<ParamCheck> check_params(const clap_plugin_t* p) {
  const auto* pe = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
  if (!pe) return {};
  const uint32_t n = pe->count(p);
  std::vector<clap_param_info_t> infos(n);
  std::vector<std::vector<double>> values(n);
  size_t rounds = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // A zeroed record keeps the results aligned with the parameter indexes when the query fails.
    if (!pe->get_info(p, i, &infos[i])) infos[i] = clap_param_info_t{};
    values[i] = check_values(infos[i]);
    rounds = std::max(rounds, values[i].size());
  }
  std::vector<ParamCheck> out(n);
  for (size_t k = 0; k < rounds; ++k) {
    // Every parameter takes its k-th value in one flush, then each is read back.
    Values set;
    for (uint32_t i = 0; i < n; ++i) {
      clap_event_param_value_t e{};
      e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
      e.param_id = infos[i].id;
      // In CLAP, -1 is the wildcard: the value applies to the whole parameter, not to one note,
      // port, channel or key.
      e.note_id = -1;
      e.port_index = e.channel = e.key = -1;
      e.value = values[i][k];
      set.events.push_back(e);
    }
    pe->flush(p, &set.in, &kDiscard);
    for (uint32_t i = 0; i < n; ++i) {
      const clap_param_info_t& info = infos[i];
      const double v = values[i][k];
      const bool stepped = info.flags & CLAP_PARAM_IS_STEPPED;
      double held = v;
      const bool has_held = pe->get_value(p, info.id, &held);
      char text[256] = {0};
      double back = 0;
      const bool shown = pe->value_to_text(p, info.id, v, text, sizeof text);
      // Parsing is tried only on text the plug-in produced; a refusal at either step leaves read
      // false and fails the round.
      const bool read = shown && pe->text_to_value(p, info.id, text, &back);
      // The value read back shows the same text again.
      char again[256] = {0};
      const bool stable = read && pe->value_to_text(p, info.id, back, again, sizeof again) && !std::strcmp(again, text);
      const bool is_default = k == 0;
      if (is_default) out[i].default_text = text;
      // The default must be held as it is and its text must read back as the default.
      const double want = is_default ? v : held;
      if (!has_held || !read || !stable || !same(back, want, text, stepped) || (is_default && held != v))
        out[i].failures.push_back({{"value", v}, {"held", has_held ? json(held) : json(nullptr)},
                                   {"text", shown ? json(text) : json(nullptr)}, {"back", read ? json(back) : json(nullptr)},
                                   {"text_again", read ? json(again) : json(nullptr)}});
    }
  }
  return out;
}

}  // namespace kst_host
