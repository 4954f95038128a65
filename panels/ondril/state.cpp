/*
 * Turns the device state's text and the live source values into what the pages show. The parse is
 * kept behind a cheap print of the text, so a frame with an unchanged state skips it and the user
 * tables' keys stay as they are. Modulation is summed in a row's 0..1 taper and turned back into
 * the row's units at the end. The remaining functions name wavetable slots, step through the
 * factory presets and gather frame times.
 */
#include "panels/ondril/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <fmt/format.h>

#include "engine/dsp/ondril/patch.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/util/siphash.h"

namespace ondril {

namespace {
// Sources whose modulation swings both ways: lfo1..lfo4, keytrack, pitchbend, random.
bool bipolar(uint32_t source) { return (source >= 5 && source <= 8) || source == 10 || source == 13 || source == 14; }
}  // namespace

// Adds up the rows aimed at one destination. A source 5 row of 0.25 gives upper 0.25 and lower
// -0.25; a source 1 row of -0.1 then moves only lower, to -0.35. Each row's source and via index
// vals unchecked, so both must stay below kSources.
std::optional<Reach> Live::reach(uint32_t row) const {
  std::optional<Reach> r;
  for (const dsp::ondril::ModRow& m : mods) {
    if (m.dest != row) continue;
    if (!r) r = Reach{0, 0, style::src_col(int(m.source)), 0};
    const float a = float(m.amount);
    if (bipolar(m.source)) {
      r->upper += std::fabs(a);
      r->lower -= std::fabs(a);
    } else if (a > 0) {
      r->upper += a;
    } else {
      r->lower += a;
    }
    float term = vals[m.source] * a;
    // A via of 0 means no second source, so the term stays unscaled instead of being multiplied by
    // vals[0].
    if (m.via != 0) term *= vals[m.via];
    r->sum += term;
  }
  return r;
}

double Live::modulated(uint32_t row, double value) const {
  const std::optional<Reach> r = reach(row);
  if (!r || !live || r->sum == 0.0f) return value;
  // The sum is a distance in the taper, not in units: on a linear 0..10 row, a value of 5 with a
  // sum of 0.2 becomes 7.
  return double(from_norm(row, std::clamp(dsp::ondril::to_norm(row, float(value)) + r->sum, 0.0f, 1.0f)));
}

float from_norm(uint32_t row, float t) {
  const dsp::ParamSpec& spec = dsp::ondril::PARAMS[std::min(row, dsp::ondril::kRows - 1)];
  // The clamp alone would let a value that is not a number through.
  const float x = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  const float lo = float(spec.min), hi = float(spec.max);
  // For 20..20000 Hz, t = 0.5 gives about 632 Hz. A minimum of 0 would divide by zero, so such a
  // row falls through to the linear case.
  if ((spec.unit == "Hz" || spec.unit == "s") && lo > 0.0f) return lo * std::pow(hi / lo, x);
  if (spec.unit == "ms") return lo + (hi - lo) * x * x * x;
  return lo + (hi - lo) * x;
}

void PanelTiming::record(bool on, const style::Layers& layers, float ms) {
  if (!on) return;
  if (!enabled) enabled = std::getenv("KESTRUNE_ONDRIL_TIMING") != nullptr;
  if (!*enabled || !std::isfinite(ms)) return;
  if (times.capacity() < kFrames) times.reserve(kFrames);
  times.push_back(std::max(ms, 0.0f));
  if (times.size() < kFrames) return;
  const std::string line = timing_line(times, layers);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  times.clear();
}

std::string timing_line(std::vector<float>& times, const style::Layers& layers) {
  // Only finite, non-negative values are ever recorded, so the plain order is a strict weak one.
  std::sort(times.begin(), times.end());
  // At 240 times the median is index 120, the upper of the two middle ones, and p95 is index 228.
  const size_t n = times.size();
  if (n == 0) return {};
  float sum = 0.0f;
  for (float t : times) sum += t;
  return fmt::format(
      "ondril panel: {} frames  mean {:.3f} ms  median {:.3f} ms  p95 {:.3f} ms  max {:.3f} ms  (layers built {} reused "
      "{})\n",
      n, sum / float(n), times[n / 2], times[n * 95 / 100], times[n - 1], layers.built, layers.reused);
}

uint64_t state_print(std::optional<std::string_view> text) {
  util::SipHasher13 h;
  if (text) {
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text->data()), text->size());
    const size_t k = std::min<size_t>(bytes.size(), 512);
    // An empty text still feeds its lengths, unlike no text at all. Under 512 bytes the whole text
    // is fed twice.
    h.write_u64(bytes.size());
    h.write_len_prefixed(bytes.first(k));
    h.write_len_prefixed(bytes.last(k));
  }
  return h.finish();
}

bool rederive(Derived& d, const model::Plugin& model) {
  const std::optional<std::string_view> text =
      model.state ? std::optional<std::string_view>(*model.state) : std::nullopt;
  const uint64_t print = state_print(text);
  if (d.id == model.instance_id && d.print == print) return false;
  const dsp::ondril::patch::State s = dsp::ondril::patch::State::parse(text);
  d.id = model.instance_id;
  d.print = print;
  d.preset = s.preset ? *s.preset : "Init";
  for (size_t u = 0; u < kUserSlots; ++u) {
    // Each slot is assigned, even past the end of the parsed list, so a table from the earlier
    // parse cannot linger.
    d.user[u] = u < s.user.size() ? s.user[u] : std::nullopt;
    d.user_keys[u] = d.user[u] ? thumb_key(*d.user[u]) : std::string();
  }
  return true;
}

std::string thumb_key(const dsp::ondril::recipes::UserTable& table) {
  return fmt::format("{}:{}:{}:{:016x}", table.name, table.frames, table.data.size(), util::siphash13(table.data));
}

// A user table's name is a view into st.derived, good until the next rederive changes it.
std::string_view table_name(const OndrilUi& st, uint32_t slot) {
  const auto names = dsp::ondril::tables::names();
  if (slot < dsp::ondril::tables::kFactorySlots) return names[slot];
  const uint32_t u = std::min<uint32_t>(slot - dsp::ondril::tables::kFactorySlots, kUserSlots - 1);
  const auto& table = st.derived.user[u];
  // The unclamped slot is tested again: slot 165 has u cut to 2, and must read "User 3" rather
  // than borrow the last table's name.
  if (slot - dsp::ondril::tables::kFactorySlots < kUserSlots && table) return table->name;
  static constexpr std::string_view kUser[kUserSlots] = {"User 1", "User 2", "User 3"};
  return kUser[u];
}

std::optional<size_t> factory_index(std::string_view name) {
  const auto all = dsp::ondril::presets::all();
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k].name == name) return k;
  return std::nullopt;
}

std::optional<std::string_view> step_preset(std::string_view current, int direction) {
  const auto all = dsp::ondril::presets::all();
  const size_t n = all.size();
  if (n == 0) return std::nullopt;
  const std::optional<size_t> k = factory_index(current);
  if (!k) return all[0].name;
  // Adding n first keeps the unsigned index from going below zero: with 5 presets, stepping back
  // from 0 gives 4. A direction of 0 steps forward.
  return all[direction < 0 ? (*k + n - 1) % n : (*k + 1) % n].name;
}

}  // namespace ondril
