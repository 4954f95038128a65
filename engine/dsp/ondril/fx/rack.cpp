/*
 * Runs a chunk of stereo audio in place through the units in the order in use, blending each one's
 * result with its own input while it fades, then scales the finished chain by the dip. The
 * configure method hands every unit its rows and either switches the order or leaves it pending;
 * process takes up a pending order once the dip has reached silence, and later chunks rise again.
 * Fade and dip positions carry over between calls as frame counts. Both lengths follow the sample
 * rate, so prepare comes before audio at a rate other than the default.
 */
#include "engine/dsp/ondril/fx/rack.h"

#include <algorithm>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/ondril/fx/comp.h"
#include "engine/dsp/ondril/fx/delay.h"
#include "engine/dsp/ondril/fx/dimension.h"
#include "engine/dsp/ondril/fx/dist.h"
#include "engine/dsp/ondril/fx/eq3.h"
#include "engine/dsp/ondril/fx/gate.h"
#include "engine/dsp/ondril/fx/hall.h"
#include "engine/dsp/ondril/fx/mod_delay.h"
#include "engine/dsp/ondril/fx/pass_through.h"
#include "engine/dsp/ondril/fx/phaser.h"
#include "engine/dsp/ondril/fx/pump.h"
#include "engine/dsp/ondril/fx/rack_filter.h"
#include "engine/dsp/ondril/fx/resonator.h"
#include "engine/dsp/ondril/fx/shifter.h"
#include "engine/dsp/ondril/fx/shimmer.h"
#include "engine/dsp/ondril/fx/tape.h"
#include "engine/dsp/ondril/fx/wah.h"

namespace dsp::ondril::fx {

namespace {

Order identity() {
  Order o{};
  for (uint32_t u = 0; u < kUnits; ++u) o[u] = u;
  return o;
}

// The index chosen here must agree with kOffsets, because own_params cuts a unit's rows by the
// same number.
std::unique_ptr<Unit> make_unit(uint32_t u) {
  switch (u) {
    case 0: return std::make_unique<Dist>();
    case 1: return std::make_unique<RackFilter>();
    case 2: return std::make_unique<ModDelay>(2);  // chorus
    case 3: return std::make_unique<Phaser>();
    case 4: return std::make_unique<ModDelay>(1);  // flanger
    case 5: return std::make_unique<Eq3>();
    case 6: return std::make_unique<Comp>();
    case 7: return std::make_unique<Delay>();
    case 8: return std::make_unique<Hall>();
    case 9: return std::make_unique<Shimmer>();
    case 10: return std::make_unique<Dimension>();
    case 11: return std::make_unique<Shifter>();
    case 12: return std::make_unique<Resonator>();
    case 13: return std::make_unique<Gate>();
    case 14: return std::make_unique<Tape>();
    case 15: return std::make_unique<Wah>();
    case 16: return std::make_unique<Pump>();
    // A slot whose unit is not built yet passes its signal.
    default: return std::make_unique<PassThrough>(kOffsets[u + 1] - kOffsets[u] - 2);
  }
}

Units default_units() {
  Units units;
  for (uint32_t u = 0; u < kUnits; ++u) units[u] = make_unit(u);
  return units;
}

// Skips the switch and the position, which the rack reads for itself. The span must start at the
// first rack row, as it does for both callers.
std::span<const float> own_params(std::span<const float> rack, uint32_t u) {
  return rack.subspan(kOffsets[u] + 2, kOffsets[u + 1] - kOffsets[u] - 2);
}

}  // namespace

Rack::Rack() : Rack(default_units()) {}

Rack::Rack(Units units) : units_(std::move(units)), order_(identity()), pending_(identity()) {
  // Later calls dereference the slots without a check, so an empty one is refused here.
  for (const auto& u : units_)
    if (!u) common::broken_invariant("a rack slot without a unit");
  dip_ = dip_frames();
}

void Rack::prepare(uint32_t max_block, float sample_rate) {
  sample_rate_ = sample_rate;
  for (auto& u : units_) u->prepare(max_block, sample_rate);
  // Comes after the rate is stored because the full dip level depends on it: 192 frames at 48000
  // Hz, 176.4 at 44100 Hz.
  reset();
}

void Rack::reset() {
  for (auto& u : units_) u->reset();
  faded_.fill(0.0f);
  dip_ = dip_frames();
  // With every unit silent there is nothing to click, so the pending order needs no dip. Units
  // that are switched on then fade in from the dry signal.
  if (pending_flag_) order_ = pending_;
  pending_flag_ = false;
}

float Rack::fade(uint32_t unit) const { return faded_[unit] / fade_frames(); }
float Rack::dip_gain() const { return dip_ / dip_frames(); }

void Rack::configure(std::span<const float> values, const Order& order, bool smooth) {
  if (values.size() < kRows) common::broken_invariant("the rack needs the values of all 501 rows");
  for (uint32_t u : order)
    if (u >= kUnits) common::broken_invariant("a rack order entry outside 0..16");
  if (order != order_) {
    if (smooth) {
      // A further change during a dip just replaces the waiting order, and the dip goes on from
      // its present level.
      pending_ = order;
      pending_flag_ = true;
    } else {
      order_ = order;
      pending_flag_ = false;
    }
  }
  const std::span<const float> rack = values.subspan(kFxRow, kRackValues);
  for (uint32_t u = 0; u < kUnits; ++u) units_[u]->configure(own_params(rack, u));
}

void Rack::process(std::span<const float> fx, std::span<float> left, std::span<float> right, const ProcessCtx& ctx,
                   float note_hz) {
  // Frames past the 64th stay untouched, so a longer buffer takes several calls. An empty one
  // returns before the division by n.
  const uint32_t n = uint32_t(std::min<size_t>(left.size(), kMaxChunk));
  if (n == 0) return;
  if (right.size() < n) common::broken_invariant("the rack's right channel is shorter than its left");
  if (fx.size() < kRackValues) common::broken_invariant("the rack needs its 139 values");
  const RunCtx run_ctx{ctx, sample_rate_, note_hz};
  const Order order = order_;
  const float full = fade_frames();
  const std::span<float> l = left.first(n), r = right.first(n);
  const float inv_n = 1.0f / float(n);

  for (uint32_t j = 0; j < kUnits; ++j) {
    const uint32_t u = order[j];
    const bool on = fx[kOffsets[u]] > 0.5f;
    const float before = faded_[u];
    // A unit that is off and fully faded costs nothing and its state stands still. That is why it
    // is reset when switched on again, or an old tail would sound; one switched back on during its
    // fade-out keeps its state and climbs from where it was.
    if (!on && before <= 0.0f) continue;
    if (on && before <= 0.0f) units_[u]->reset();  // switched on from silence
    // At 48000 Hz the full fade is 384 frames, so a 64-frame chunk takes a new unit from 0 to 1/6
    // and the sixth chunk completes it.
    const float after = std::clamp(before + (on ? float(n) : -float(n)), 0.0f, full);
    faded_[u] = after;
    const std::span<const float> params = own_params(fx, u);
    if (before >= full && after >= full) {
      units_[u]->run(params, l, r, run_ctx);
      continue;
    }
    // The unit overwrites its input, so the dry signal is saved first for the blend.
    float dry_l[kMaxChunk], dry_r[kMaxChunk];
    std::copy_n(l.data(), n, dry_l);
    std::copy_n(r.data(), n, dry_r);
    units_[u]->run(params, l, r, run_ctx);
    const float a = before / full, b = after / full;
    for (uint32_t k = 0; k < n; ++k) {
      // Counting from k + 1 lands the last frame exactly on b, where the next chunk's ramp begins,
      // so no level is repeated at the seam.
      const float level = a + (b - a) * (float(k + 1) * inv_n);
      l[k] = dry_l[k] + (l[k] - dry_l[k]) * level;
      r[k] = dry_r[k] + (r[k] - dry_r[k]) * level;
    }
  }

  const float top = dip_frames();
  // At 48000 Hz three full chunks bring the level down from 192 to 0 and three more bring it back.
  if (pending_flag_ || dip_ < top) {
    const float before = dip_;
    const float after = std::clamp(before + (pending_flag_ ? -float(n) : float(n)), 0.0f, top);
    dip_ = after;
    const float a = before / top, b = after / top;
    for (uint32_t k = 0; k < n; ++k) {
      const float g = a + (b - a) * (float(k + 1) * inv_n);
      l[k] *= g;
      r[k] *= g;
    }
    // The order changes only after this chunk has ended in silence; the next call runs the new
    // chain and starts to rise.
    if (after <= 0.0f) {
      if (pending_flag_) order_ = pending_;
      pending_flag_ = false;
    }
  }
}

}  // namespace dsp::ondril::fx
