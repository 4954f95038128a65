/*
 * Runs a single rack unit as a complete processor. Parameters arrive by name, are clamped into a
 * flat array in row order, and reach the unit through `configure` and again with each `run`; audio
 * is processed in place, in short chunks, with the tap fed before and after. At the bottom, a
 * table ties each id to its rows and a factory, from which `create` builds the processor.
 */
#include "engine/dsp/ondril/fx/standalone.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/sidechain.h"
#include "engine/dsp/ondril/fx/dist.h"
#include "engine/dsp/ondril/fx/gate.h"
#include "engine/dsp/ondril/fx/ott.h"
#include "engine/dsp/ondril/fx/pump.h"
#include "engine/dsp/ondril/fx/shifter.h"
#include "engine/dsp/ondril/fx/shimmer.h"
#include "engine/dsp/ondril/fx/standalone_rows.h"
#include "engine/dsp/ondril/fx/wah.h"

namespace dsp::ondril::fx {

namespace {

constexpr float kNoteHz = 220.0f;

}  // namespace

Standalone::Standalone(std::unique_ptr<Unit> unit, std::span<const ParamSpec> rows)
    : unit_(std::move(unit)), rows_(rows), tap_(tap::FxTap::make(2, kRingSize)) {
  // Checked before the loop below, which fills two arrays of kMaxRows entries.
  if (rows_.size() > kMaxRows) common::broken_invariant("a stand-alone rack unit has more rows than it holds");
  for (uint32_t i = 0; i < rows_.size(); ++i) {
    // std::clamp in `set_params` is undefined when the minimum is above the maximum.
    if (rows_[i].min > rows_[i].max) common::broken_invariant("a stand-alone rack unit's row has min above max");
    values_[i] = float(rows_[i].def);
    by_name_[i] = uint8_t(i);
  }
  // Only the indices are sorted; values_ stays in the unit's order. For the shimmer rows
  // by_name_[0] is 2, as "damping" sorts first but is the third row.
  std::sort(by_name_.begin(), by_name_.begin() + rows_.size(),
            [&](uint8_t a, uint8_t b) { return rows_[a].name < rows_[b].name; });
  // Units with delay lines size them in `prepare`; until the host prepares, they run at 48000 Hz.
  unit_->prepare(kChunk, sample_rate_);
  unit_->reset();
  unit_->configure(values());
  tap_->set_rates(sample_rate_, 0.0f);
}

// The stored values are left alone and configured again after the reset, so settings survive a
// change of rate.
void Standalone::prepare(uint32_t max_block, float sample_rate) {
  sample_rate_ = sample_rate;
  unit_->prepare(max_block, sample_rate);
  unit_->reset();
  unit_->configure(values());
}

void Standalone::set_params(const ParamMap& map) {
  // The map and the rows walk together in name order: no lookups, no strings built.
  auto it = map.begin();
  // The iterator only moves forward, which works because map and indices are both in ascending
  // byte order. Unknown names are skipped, and a row the map lacks returns to its default instead
  // of keeping its last value.
  for (uint32_t k = 0; k < rows_.size(); ++k) {
    const ParamSpec& row = rows_[by_name_[k]];
    while (it != map.end() && std::string_view(it->first) < row.name) ++it;
    double v = (it != map.end() && std::string_view(it->first) == row.name) ? it->second : row.def;
    // A NaN would pass through std::clamp, since its comparisons are false. An infinity also
    // becomes the default, not the nearest limit.
    if (!std::isfinite(v)) v = row.def;
    values_[by_name_[k]] = float(std::clamp(v, row.min, row.max));
  }
  unit_->configure(values());
}

void Standalone::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  // The unit overwrites these buffers, so the input has to be pushed before the loop.
  if (tap::TapRing* ring = tap_->ring(trace::kInput)) ring->push_mono(left, right, frames);
  // A key pair shorter than the block is no key at all.
  const Sidechain* key = common::usable_key(ctx, frames);
  ProcessCtx chunk = ctx;
  chunk.events = {};
  const std::span<const float> params = values();
  // 150 frames run as chunks of 64, 64 and 22.
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t n = std::min(kChunk, frames - at);
    chunk.position = ctx.position + at;
    // The copied context still carries the caller's sidechain, so without the reset a key that was
    // turned down would reach the unit.
    if (key)
      chunk.sidechain = Sidechain{key->left.subspan(at, n), key->right.subspan(at, n)};
    else
      chunk.sidechain.reset();
    const RunCtx run{chunk, sample_rate_, kNoteHz};
    unit_->run(params, {left + at, n}, {right + at, n}, run);
  }
  if (tap::TapRing* ring = tap_->ring(trace::kOutput)) ring->push_mono(left, right, frames);
  // Starts at zero, so a meter the unit does not write is stored as 0.
  std::array<float, 8> meters{};
  unit_->meters(meters);
  for (int i = 0; i < 8; ++i) tap_->store(i, meters[i]);
  tap_->set_rates(sample_rate_, 0.0f);
}

void Standalone::reset() { unit_->reset(); }

}  // namespace dsp::ondril::fx

namespace dsp::ondril::standalone {

namespace {

struct Entry {
  std::string_view id;
  std::span<const ParamSpec> rows;
  std::unique_ptr<fx::Unit> (*make)();
};

// Gives each unit type a factory of the same signature, so that plain function pointers fit in the
// table. The unit has to be default-constructible.
template <class U>
std::unique_ptr<fx::Unit> make_unit() {
  return std::make_unique<U>();
}

const Entry kEntries[] = {
    {"ott", fx::kOttRows, &make_unit<fx::OttUnit>},
    {"pump", fx::kPumpRows, &make_unit<fx::Pump>},
    {"gater", fx::kGaterRows, &make_unit<fx::Gate>},
    {"shimmer", fx::kShimmerRows, &make_unit<fx::Shimmer>},
    {"shifter", fx::kShifterRows, &make_unit<fx::Shifter>},
    {"autowah", fx::kAutowahRows, &make_unit<fx::Wah>},
    {"distortion", fx::kDistortionRows, &make_unit<fx::Dist>},
};

const Entry* entry(std::string_view id) {
  for (const Entry& e : kEntries)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

std::span<const ParamSpec> rows(std::string_view id) {
  const Entry* e = entry(id);
  return e ? e->rows : std::span<const ParamSpec>{};
}

std::unique_ptr<Processor> create(std::string_view id) {
  const Entry* e = entry(id);
  if (!e) return nullptr;
  // The processor keeps a span, not a copy, of the rows; the tables have static storage and
  // outlive it.
  return std::make_unique<fx::Standalone>(e->make(), e->rows);
}

}  // namespace dsp::ondril::standalone
