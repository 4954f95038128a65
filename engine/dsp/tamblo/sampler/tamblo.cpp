/*
 * Connects the state text, the parameters and the sample rate to what the block routine plays. A
 * new state text rebuilds the pad records, their chains and the mic gains, then compares the kit
 * it needs with the one already asked for, so that editing a pad does not load the samples again.
 * A kit reaches the slot at once if it is ready, or after a wait when offline. Kits that are let
 * go are retired into the slot and freed by a later prepare or change of state.
 */
#include "engine/dsp/tamblo/sampler/tamblo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/dsp/tamblo/kit/loader.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/library/generation.h"
#include "engine/dsp/tamblo/resolve.h"
#include "engine/dsp/tamblo/state/state.h"

namespace dsp::tamblo::sampler {

namespace {

// Whether two load requests ask for the same kit; the rate is the processor's, not the state's.
bool same_request(const std::optional<kit::LoadSpec>& a, const std::optional<kit::LoadSpec>& b) {
  if (!a || !b) return !a && !b;
  // The rate can be left out because prepare makes its own request when the rate changes.
  return a->dir == b->dir && a->samples == b->samples && a->muted_mics == b->muted_mics;
}

}  // namespace

Tamblo::Tamblo() : chains(kNotes), tap_(tap::FxTap::make(2, kNotes)) {
  pad_rt.fill(PadRt::from(PadValues{}));
  for (auto& r : rr_last) r.fill(kNoRr);
  for (auto& g : mic_gains) g = {1.0f, 1.0f};
  // The buffers get their full size here, and render caps its span at kChunk, so rendering never
  // has to grow them.
  for (auto* bufs : {&room_bus, &parallel_buf, &pad_buf})
    for (std::vector<float>& b : *bufs) b.assign(kChunk, 0.0f);
  params = defaults_of(KIT_PARAMS);
  apply_params();
}

Tamblo::~Tamblo() = default;

void Tamblo::retire_kit(kit::Held& k) { slot->kit.retire(k); }

void Tamblo::free_retired() { slot->kit.collect(); }

void Tamblo::prepare(uint32_t block, float rate) {
  free_retired();
  // The lowest rate that passes is about 20.41 Hz, where 0.49 times the rate reaches 10 Hz; NaN
  // and infinity are refused too.
  rate_supported = std::isfinite(rate) && 0.49f * rate >= 10.0f;
  if (!rate_supported) return;
  const float old_rate = sample_rate;
  sample_rate = rate;
  max_block = block;
  bus.glue.prepare(block, rate);
  for (PadChain& c : chains) c.prepare(block, rate);
  bus.parallel.prepare(block, rate);
  drive_ready = false;
  bus.room.prepare(block, rate);
  tap_->set_rates(rate, 0.0f);
  // The compressors compute their time constants when they are given settings, at the rate they
  // have then: give every one its settings again at the new rate.
  bus.parallel.set_params(KitBus::parallel_settings());
  for (PadChain& c : chains) c.refresh_comp();
  apply_params();
  if (std::fabs(rate - old_rate) > 0.5f && spec) request();
}

void Tamblo::set_params(const ParamMap& map) {
  assign_params(params, map);
  apply_params();
}

void Tamblo::set_state(std::optional<std::string_view> text) {
  // Read before the manifest is looked up: if the number moves on during this call,
  // seen_generation is left behind and the same text can be tried again.
  const uint64_t generation = library::GENERATION.load(std::memory_order_acquire);
  const bool same = text ? state_text && *state_text == *text : !state_text;
  // A kit that was missing may have been installed since: the same text is read again then.
  const bool retry = text && !spec && generation != seen_generation;
  if (same && !retry) return;
  free_retired();
  seen_generation = generation;
  state_text = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;

  const state::State s = state::State::parse(text);
  Base b;
  // Without a folder or a manifest, b stays a default Base and the pads are made from that and the
  // state.
  if (const auto dir = resolve_dir(s))
    if (const auto m = kit::manifest(*dir)) b = tamblo::base(s, **m);
  raw = s.raw;

  any_solo = false;
  for (size_t n = 0; n < kNotes; ++n) {
    const uint8_t note = static_cast<uint8_t>(n);
    pad_rt[n] = PadRt::from(s.pad_over(note, b.pad(note)));
    chains[n].configure(pad_rt[n]);
    any_solo = any_solo || pad_rt[n].solo;
  }

  // The base's mics in name order, then the state's others in name order; the first eight count.
  std::vector<const std::string*> names;
  for (const auto& [name, values] : b.mics) names.push_back(&name);
  for (const auto& [name, values] : s.mics)
    if (!b.mics.count(name)) names.push_back(&name);
  mic_count = std::min(names.size(), kMaxMics);
  for (size_t i = 0; i < mic_count; ++i) {
    const std::string& name = *names[i];
    const MicGain g = mic_gain(s.mic_over(name, b.mic(name)));
    mic_table[i] = {kit::name_hash(name), g.left, g.right};
  }
  // Needs the mic table filled just above, as it copies the gains from there.
  resolve_mics();

  // b must not be read after this move, and apply_params has to follow it because the bus values
  // come from base.
  base = std::move(b);
  apply_params();

  std::optional<kit::LoadSpec> next = spec_for(s, sample_rate);
  if (!next) ask_download(s);
  if (same_request(next, spec)) {
    // An unchanged request is handed in again only if the slot wants nothing; with no spec on
    // either side that just clears the slot once more.
    if (slot->want.load(std::memory_order_acquire) == 0) request();
    return;
  }
  spec = std::move(next);
  request();
}

void Tamblo::request() {
  if (!spec) {
    slot->want.store(0, std::memory_order_release);
    slot->kit.publish(nullptr);
    return;
  }
  spec->rate = sample_rate;
  // The wanted key is stored before the loader is asked, since wait_loaded below and the kit meter
  // compare against it. A status that is neither ready nor failed leaves the slot's kit as it is.
  slot->want.store(spec->key(), std::memory_order_release);
  const kit::Status status = kit::request(*spec, slot);
  if (status.ready())
    slot->kit.publish(status.kit());
  else if (status.failed())
    slot->kit.publish(nullptr);
  if (offline) wait_loaded(offline_limit);
}

bool Tamblo::wait_loaded(std::chrono::nanoseconds limit) {
  const uint64_t key = slot->want.load(std::memory_order_acquire);
  if (key == 0) return true;
  const kit::Status status = kit::wait(key, limit);
  // The key is read again after the wait, so a kit that is no longer the wanted one is not
  // published.
  if (status.ready() && slot->want.load(std::memory_order_acquire) == key) slot->kit.publish(status.kit());
  return status.ready();
}

void Tamblo::resolve_mics() {
  if (!live_kit) return;
  for (size_t i = 0; i < kMaxMics; ++i) {
    mic_gains[i] = {1.0f, 1.0f};
    // Gains follow the kit's own mic order and the table follows the state's, so the two are
    // matched by id and not by position.
    if (i >= live_kit->mic_ids.size()) continue;
    for (size_t e = 0; e < mic_count; ++e)
      if (mic_table[e].id == live_kit->mic_ids[i]) {
        mic_gains[i] = {mic_table[e].left, mic_table[e].right};
        break;
      }
  }
}

void Tamblo::set_offline(bool on) {
  offline = on;
  if (on) wait_loaded(offline_limit);
}

void Tamblo::reset() {
  for (Voice& v : voices) {
    v.active = false;
    v.filter_state.fill(0.0f);
  }
  // With all voices stopped nothing plays the previous kit, so it need not wait for the end of a
  // render. The live kit stays.
  retire_kit(prev_kit);
  cued.fill(0);
  for (PadChain& c : chains) c.reset();
  bus.parallel.reset();
  bus.glue.reset();
  drive_ready = false;
  bus.room.reset();
  room_tail = 0;
  // Computed straight from the level row: -6 dB gives about 0.501.
  bus.level_gain = std::pow(10.0f, bus.kit_values[kit_row::level_db] / 20.0f);
}

void Tamblo::publish_meters() {
  tap_->rings[trace::kPadLevels]->push_span(pad_level.data(), kNotes);
  // render only ever raises these peaks, so they are cleared after each push to let the next
  // reading fall.
  pad_level.fill(0.0f);
  tap_->rings[trace::kPadReductions]->push_span(pad_reduction.data(), kNotes);
  pad_reduction.fill(0.0f);
  const auto active = std::count_if(voices.begin(), voices.end(), [](const Voice& v) { return v.active; });
  tap_->store(meter::kActive, static_cast<float>(active));
  const uint64_t want = slot->want.load(std::memory_order_acquire);
  // While another kit is wanted, a live kit with a different key reads 0.5.
  tap_->store(meter::kKitState, live_kit && live_kit->key == want ? 1.0f : want != 0 ? 0.5f : 0.0f);
}

}  // namespace dsp::tamblo::sampler
