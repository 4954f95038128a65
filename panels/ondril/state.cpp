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
  for (size_t u = 0; u < kUserSlots; ++u) d.user[u] = u < s.user.size() ? s.user[u] : std::nullopt;
  return true;
}

std::string_view table_name(const OndrilUi& st, uint32_t slot) {
  const auto names = dsp::ondril::tables::names();
  if (slot < dsp::ondril::tables::kFactorySlots) return names[slot];
  const uint32_t u = std::min<uint32_t>(slot - dsp::ondril::tables::kFactorySlots, kUserSlots - 1);
  const auto& table = st.derived.user[u];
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
  return all[direction < 0 ? (*k + n - 1) % n : (*k + 1) % n].name;
}

}  // namespace ondril
