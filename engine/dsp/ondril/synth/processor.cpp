// The Ondril synth as a processor: construction, prepare, the parameter paths, the state text,
// the block and reset.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/ondril/patch.h"
#include "engine/dsp/ondril/voice/rows.h"
#include "engine/dsp/common/event_split.h"

namespace dsp::ondril::synth {

using voice::Voice;

namespace {

// A value from outside for a row: a non-finite one becomes the default, then the range holds.
float row_value(uint32_t row, double v) {
  const ParamSpec& p = PARAMS[row];
  // The finite test has to come before the clamp: a NaN fails both of std::clamp's comparisons and
  // would pass through unchanged. An infinity also becomes the default rather than an end of the
  // range.
  if (!std::isfinite(v)) v = p.def;
  return float(std::clamp(v, p.min, p.max));
}

// Tells which rows hold whole numbers. Only set_param_real asks; set_params stores its clamped
// values without rounding.
bool rounds(uint32_t row) {
  const std::string_view u = PARAMS[row].unit;
  return u == "bool" || u == "enum" || kind(row) == 1;
}

}  // namespace

Ondril::Ondril() : shared(voice::Shared::defaults()) {
  basic = shared.sub_table;
  for (voice::Lfo& l : lfos) l.seed = kLfoSeed;
  // Turns the destination list into a lookup by row, so the parameter paths can tell a smoothed
  // row from one that takes effect at once.
  for (uint32_t r : dests()) is_dest[r] = true;
  targets = shared.normalised;
  for (uint32_t i = 0; i < fx::kRackValues; ++i) fx_values[i] = shared.set[kFxRow + i];
  shared.lfo = {};
  for (auto& s : shared.lfo) {
    s.shape = 0;
    s.steps = 8;
    s.rate = 2.0f;
  }
  // The comb filters get memory for 48000 Hz now, so the synth is safe before any prepare.
  prepare_voices(48000.0f);
  traces.prepare(48000.0f);
}

bool Ondril::all_free() const noexcept {
  for (const Voice& v : voices)
    if (v.state != Voice::Free) return false;
  return true;
}

// Ends all smoothing at once. The effective rows take the set values themselves, not a trip
// through the normalised range, and level_gain moves too, so the next chunk's level ramp starts at
// the new level: -6 dB gives 10^(-6/20), about 0.501.
void Ondril::jump_to_targets() noexcept {
  for (uint32_t r : dests()) {
    shared.normalised[r] = targets[r];
    shared.effective[r] = shared.set[r];
  }
  for (uint32_t m = 0; m < 4; ++m) shared.macros[m] = shared.set[rows::macro1 + m];
  level_gain = std::pow(10.0f, shared.effective[rows::level_db] / 20.0f);
  smoothing = false;
}

void Ondril::configure_rack(bool ramp) noexcept {
  const auto order = fx_order([&](uint32_t r) { return shared.set[r]; });
  rack.configure(shared.set, order, ramp);
}

void Ondril::prepare(uint32_t max_block, float rate) {
  sample_rate = rate;
  const long r = std::lround(rate / 48000.0f);
  // A chunk is 16 frames per whole multiple of 48000 Hz, at least 16 and at most 64: 44100 gives
  // 16, 96000 gives 32, 192000 gives 64 and 384000 still 64. This keeps the control step near a
  // third of a millisecond up to 192000 Hz.
  chunk = uint32_t(std::min<long>(std::max<long>(r, 1) * 16, 64));
  prepare_voices(rate);
  rack.prepare(max_block, rate);
  configure_rack(false);
  traces.prepare(rate);
  // The side filters' coefficients depend on the sample rate. Render uses them only for a corner
  // above 1 Hz, so -1 matches no corner and forces them to be set again.
  mono_hz = -1.0f;
  reset();
}

void Ondril::take_table(uint32_t k, uint32_t slot) noexcept {
  if (slot >= tables::kFactorySlots) {
    // A user slot's key mixes in the hash of the patch's tables, so a new state changes the key
    // while the slot number stays. The product may wrap; 31 is odd, so different hashes still give
    // different keys for one slot.
    const uint64_t key = uint64_t(slot) + 31u * user_hash;
    if (key == table_keys[k] && shared.tables[k]) return;
    const auto& user = user_tables[slot - tables::kFactorySlots];
    shared.tables[k] = user ? user : basic;
    table_keys[k] = key;
    table_retry[k] = false;
    return;
  }
  // The retry flag matters even when the key matches. Suppose slot 5 plays, slot 7 was wanted but
  // not ready, and the row returns to 5: leaving early would keep the retry alive, and a later
  // block would switch to 7.
  if (slot == table_keys[k] && !table_retry[k]) return;
  if (!processed) {
    shared.tables[k] = tables::get(slot);  // main thread: may build
  } else {
    auto t = tables::try_get(slot);  // audio thread: never waits, never builds
    if (!t) {
      // The key and the old table stay as they are, so the oscillator keeps its sound while
      // process asks again at the start of each block.
      table_wanted[k] = slot;
      table_retry[k] = true;
      return;
    }
    shared.tables[k] = std::move(t);
  }
  table_keys[k] = slot;
  table_retry[k] = false;
}

void Ondril::set_params(const ParamMap& map) {
  std::array<float, kRows> next;
  // The map replaces the whole patch: a row it doesn't name goes back to its default, and a name
  // without a row is ignored.
  for (uint32_t r = 0; r < kRows; ++r) next[r] = float(PARAMS[r].def);
  for (const auto& [name, v] : map)
    if (auto r = index(name)) next[*r] = row_value(*r, v);

  // Tables are checked on every call, before the early return for unchanged rows, because
  // set_state can change a user slot's content without changing any row.
  for (uint32_t k = 0; k < 3; ++k) {
    const float v = next[rows::osc_row(k, rows::osc::table)];
    take_table(k, std::min(v > 0.0f ? uint32_t(v) : 0u, tables::kSlots - 1));
  }

  bool changed = false;
  for (uint32_t r = 0; r < kRows; ++r) {
    if (next[r] == shared.set[r]) continue;
    changed = true;
    shared.set[r] = next[r];
    if (is_dest[r]) {
      targets[r] = to_norm(r, next[r]);
      smoothing = true;
    } else {
      shared.effective[r] = next[r];
    }
  }
  // Until the first full pass the modulation lists and the rack have not been set up from the
  // rows, so even a map of defaults must go through.
  if (configured && !changed) return;
  if (all_free()) jump_to_targets();
  compile();
  configure_rack(!asleep);
  configured = true;
}

bool Ondril::set_param_real(uint32_t row, double value) {
  if (row >= kRows || control_rate(row)) return true;
  float v = row_value(row, value);
  if (rounds(row)) v = std::round(v);
  if (v == shared.set[row]) return true;
  shared.set[row] = v;
  if (is_dest[row]) {
    targets[row] = to_norm(row, v);
    smoothing = true;
    // Nothing sounds, so nothing would smooth it: the next note starts at the new value.
    if (all_free()) jump_to_targets();
  } else {
    shared.effective[row] = v;
    // Only raises a flag: process compiles once at the start of the next block, however many rows
    // changed before it.
    recompile = true;
  }
  return true;
}

uint64_t user_hash_of(const std::array<std::optional<recipes::UserTable>, 3>& slots) noexcept {
  // FNV-1a over each table's name and data, with the frame count added after each. With no tables
  // the result is this start value.
  uint64_t h = 0xCBF29CE484222325ull;
  auto bytes = [&](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001B3ull;
    }
  };
  for (const auto& t : slots) {
    if (!t) continue;
    bytes(t->name);
    bytes(t->data);
    h += t->frames;
  }
  return h;
}

void Ondril::set_state(std::optional<std::string_view> text) {
  // Main thread. Unreadable text holds no tables; the user slots then play the slot-0 table.
  // The oscillators take rebuilt tables at the next set_params, their keys having changed.
  const auto slots = patch::user_tables(text);
  const uint64_t h = user_hash_of(slots);
  // The same tables again cost only the hash; the user tables are not rebuilt.
  if (h == user_hash) return;
  user_hash = h;
  for (uint32_t k = 0; k < 3; ++k) user_tables[k] = slots[k] ? tables::get_user(*slots[k]) : nullptr;
}

void Ondril::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  const auto t0 = std::chrono::steady_clock::now();
  common::ScopedFlushDenormals flush;
  // Render skips a sleeping chunk without writing to it, so these zeros are its silence.
  std::memset(left, 0, frames * sizeof(float));
  std::memset(right, 0, frames * sizeof(float));
  tempo = ctx.tempo;
  for (uint32_t k = 0; k < 3; ++k)
    if (table_retry[k]) take_table(k, table_wanted[k]);
  if (recompile) {
    compile();
    configure_rack(!asleep);
  }
  // Taken before rendering, so a block in which the synth falls asleep still reaches the scope and
  // the peak meters.
  const bool awake_at_start = !asleep;
  common::split_at_events(
      ctx.events, frames,
      [&](uint32_t from, uint32_t to) {
        render(left + from, to - from, right + from, to - from, ctx, ctx.position + from);
      },
      [&](const MidiEvent& e, uint32_t) { midi(e); });
  // From here on take_table no longer builds factory tables, it only asks for live ones.
  processed = true;

  tap::FxTap& t = *traces.tap();
  if (awake_at_start || !asleep) {
    tap::TapRing* ring = t.ring(trace::kScope);
    ring->push_mono(left, right, frames);
    t.raise(meter::kPeakLeft, common::abs_max2(left, left, frames));
    t.raise(meter::kPeakRight, common::abs_max2(right, right, frames));
  }
  t.store(meter::kSounding, float(sounding()));
  for (uint32_t s = 0; s < voice::kSources; ++s) t.store(meter::kFirstSource + int(s), global_sources[s]);
  t.store(meter::kAsleep, asleep ? 1.0f : 0.0f);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The share of the block's own duration spent here: 1 ms for 480 frames at 48000 Hz is 0.1. The
  // meter then moves 5 % of the way per block.
  const double now = elapsed / (double(std::max(frames, 1u)) / double(sample_rate));
  load += (float(now) - load) * 0.05f;
  t.store(meter::kLoad, load);
}

void Ondril::reset() {
  reset_notes();
  rack.reset();
  shared.chaos = shared.follower = 0.0f;
  // x must not start at 0 together with y: the Euler steps would then hold both at 0 and the chaos
  // source would never move.
  chaos_state = {0.1f, 0.0f, 20.0f};
  for (Biquad& b : mono_filters) b.clear();
  global_sources = {};
  for (voice::Lfo& l : lfos) l = voice::Lfo{0.0f, 0.0f, 0.0f, 0.0f, kLfoSeed, 0.0f};
  shared.lfo_values = {};
  note_hz = 220.0f;
  asleep = true;
  silence_count = 0;
  jump_to_targets();
}

}  // namespace dsp::ondril::synth
