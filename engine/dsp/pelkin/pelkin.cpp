/*
 * Sets the slicer up and keeps its parameters, recording and regions current. set_params bounds
 * the incoming values, and apply derives the gains from them and refreshes the inner effects.
 * set_state turns slices into regions and obtains the recording from the cache, a background
 * loader or, offline, a direct load. While the recording's rate is unknown the bounds wait as
 * encoded seconds, and take_from_slot or set_offline converts them before the recording becomes
 * held.
 */
#include "engine/dsp/pelkin/pelkin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/dsp/pelkin/state.h"
#include "engine/dsp/registry.h"

namespace dsp::pelkin::engine {

namespace {

std::unique_ptr<Processor> from_table(std::string_view id) { return dsp::create(id); }

Values defaults() {
  Values v{};
  for (uint32_t i = 0; i < kRowCount; ++i) v[i] = kRows[i].def;
  return v;
}

}  // namespace

Pelkin::Pelkin() : Pelkin(&from_table) {}

Pelkin::Pelkin(EffectMaker make)
    : mix_l_(kSub, 0.0f),
      mix_r_(kSub, 0.0f),
      values_(defaults()),
      tap_(tap::FxTap::make(0, 0)),
      slot_(std::make_shared<SourceSlot>()) {
  // prepare, apply and reset dereference fx unchecked, so a null one must stop the program here.
  for (uint32_t i = 0; i < kInnerCount; ++i) {
    inner_[i].fx = make(kInnerIds[i]);
    if (!inner_[i].fx) {
      std::fputs("built-in effect\n", stderr);
      std::abort();
    }
  }
  gain_target_ = gain_ = std::pow(10.0f, float(kRows[kLevelDb].def) / 20.0f);
}

Pelkin::~Pelkin() = default;

void Pelkin::prepare(uint32_t max_block, float sample_rate) {
  rate_ = sample_rate;
  for (auto& e : inner_) e.fx->prepare(std::min(max_block, kSub), sample_rate);
  // values_ is passed as its own successor, so no group would count as changed without the force.
  force_ = true;
  apply(values_);
}

void Pelkin::set_params(const ParamMap& map) noexcept {
  Values v;
  for (uint32_t i = 0; i < kRowCount; ++i) {
    const ParamSpec& row = kRows[i];
    const double x = param_or(map, row.name, row.def);
    // A value that is not a number has no place in the row: it counts as missing.
    v[i] = std::isnan(x) ? row.def : std::clamp(x, row.min, row.max);
  }
  apply(v);
}

void Pelkin::apply(const Values& v) noexcept {
  const Values before = values_;
  values_ = v;
  // Compared with the last row value and not with the selection, so a cut picked by a pad survives
  // parameter updates until the row itself moves.
  if (v[kSlice] != last_slice_) {
    last_slice_ = v[kSlice];
    selected_ = uint32_t(std::max(std::round(v[kSlice]), 0.0));
  }
  gain_target_ = std::pow(10.0f, float(v[kLevelDb]) / 20.0f);
  // Drive 0 gives 1, drive 1 gives 1 / 3.2 = 0.3125.
  drive_makeup_ = 1.0f / (2.2f * float(v[kDrive]) + 1.0f);
  std::array<Pair, kMostPairs> pairs;
  for (uint32_t g = 0; g < kInnerCount; ++g) {
    const Inner group = Inner(g);
    if (!force_ && !group_changed(group, before, v)) continue;
    const size_t n = group_pairs(group, v, pairs);
    ParamBuf::fill(inner_[g].buf, std::span<const Pair>(pairs.data(), n));
    inner_[g].fx->set_params(inner_[g].buf.map);
  }
  force_ = false;
}

void Pelkin::hold(SourcePtr source) {
  held_ = std::move(source);
}

void Pelkin::set_state(std::optional<std::string_view> text) {
  const State st = State::parse(text);
  if (!st.source) {
    if (path_) {
      path_.reset();
      slot_ = std::make_shared<SourceSlot>();
      held_.reset();
    }
  } else if (!path_ || *path_ != *st.source) {
    // An unchanged path skips this branch, so editing slices keeps the recording held.
    path_ = *st.source;
    slot_ = std::make_shared<SourceSlot>();
    held_.reset();
    if (SourcePtr hit = keep_alive().find(*path_)) {
      hold(std::move(hit));
    } else if (!offline_) {
      // Set before the loader starts, since a loader that finishes quickly clears it again.
      tap_->store(meter::kLoading, 1.0f);
      start_loader(*path_, slot_, tap_);
    } else if (auto loaded = load_source(*path_)) {
      hold(std::move(loaded.value()));
    }
  }

  // The rate the bounds convert with: the held recording's, else the cached one's.
  float rate = 0.0f;
  if (held_) {
    rate = held_->rate;
  } else if (path_) {
    if (SourcePtr cached = keep_alive().find(*path_)) rate = cached->rate;
  }

  const size_t n = std::min(st.slices.size(), kMaxRegions);
  for (size_t i = 0; i < n; ++i) {
    const Slice& s = st.slices[i];
    Region& r = regions_[i];
    r.pitch = s.pitch;
    r.tune = s.tune;
    r.gain = std::pow(10.0f, s.gain_db / 20.0f);
    r.reverse = s.rev;
    if (rate > 0.0f) {
      r.start = s.s * double(rate);
      r.end = s.e * double(rate);
    } else {
      // The offset of 1 keeps second 0 apart from frame 0: 0 s becomes -1 and 2.5 s becomes -3.5.
      r.start = -1.0 - s.s;
      r.end = -1.0 - s.e;
    }
  }
  count_ = n;
  tap_->store(meter::kCuts, float(n));
}

void Pelkin::convert_pending(float rate) noexcept {
  for (size_t i = 0; i < count_; ++i) {
    Region& r = regions_[i];
    // Bounds already in frames are skipped, so a second call changes nothing; -3.5 at 48000
    // becomes 120000.
    if (r.start >= 0.0) continue;
    r.start = (-1.0 - r.start) * double(rate);
    r.end = (-1.0 - r.end) * double(rate);
  }
}

void Pelkin::set_offline(bool offline) {
  offline_ = offline;
  // Going offline loads in the calling thread when the recording has not arrived yet; a failed
  // load leaves the source empty.
  if (!offline || held_ || !path_) return;
  if (auto loaded = load_source(*path_)) {
    convert_pending(loaded.value()->rate);
    hold(std::move(loaded.value()));
  }
}

void Pelkin::take_from_slot() noexcept {
  if (held_ || !path_) return;
  SourcePtr s = slot_->load();
  // A recording loaded for another path is never played through these regions.
  if (!s || s->path != *path_) return;
  convert_pending(s->rate);
  held_ = std::move(s);
}

// Silences the voices without forgetting the setup: recording, regions and parameter values stay.
void Pelkin::reset() noexcept {
  for (Voice& v : voices_) v.state = Voice::kFree;
  stacked_ = 0;
  svf_ = {};
  for (auto& e : inner_) e.fx->reset();
}

}  // namespace dsp::pelkin::engine
