// The main-thread half of an instance: life cycle, builds and the main-thread callback.
#include "clap-plugins/plugin/instance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/dsp/merge.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tune/scale.h"

namespace plugin {

namespace {

// The device's main-thread prebuilt data, or null when it uses none.
dsp::PrebuiltPtr prebuild(std::string_view device_id, const dsp::ParamMap& map,
                          const std::optional<std::string>& state) {
  // The view points into the caller's string and lasts only for this call.
  std::optional<std::string_view> s;
  if (state) s = *state;
  // An empty optional and a null pointer both come back as null, so callers have one case to test.
  std::optional<dsp::PrebuiltPtr> built = dsp::prebuild(device_id, map, s);
  return built ? std::move(*built) : nullptr;
}

}  // namespace

// The row is held by reference and must outlive the instance. The host finds the instance through
// plugin_data, so the object must stay at its address.
Instance::Instance(const clap_host_t* host, const desc::Record& row)
    : host_(host), row_(row), shared_(std::make_shared<rt::Shared>(row.table)) {
  plugin_.desc = &row_.descriptor;
  plugin_.plugin_data = this;
}

Instance::~Instance() {
  editor_.reset();
  if (rt_) deactivate();
  // deactivate has already freed and nulled a parked build, so this frees one only if the instance
  // was not active; deleting null does nothing.
  free_build(pending_build_);
}

bool Instance::init() {
  if (host_ && host_->get_extension) {
    ext_.latency = static_cast<const clap_host_latency_t*>(host_->get_extension(host_, CLAP_EXT_LATENCY));
    ext_.params = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
    ext_.state = static_cast<const clap_host_state_t*>(host_->get_extension(host_, CLAP_EXT_STATE));
    ext_.tail = static_cast<const clap_host_tail_t*>(host_->get_extension(host_, CLAP_EXT_TAIL));
  }
  // Devices with default state texts (drum machine, multi-sample player, chord device) start
  // from them, asked for once; a device that plays from an on-disk library tells how to see it
  // change. (A processor builds its own lookup tables when it is made, on the main thread.)
  if (const dsp::BuiltinInfo* device = dsp::builtin_info(row_.device_id)) {
    if (device->default_state) state_text_ = device->default_state();
    library_generation_ = device->library_generation;
  }
  // Runs after the default state text is set, because the prebuild reads that text. The data
  // itself is thrown away; only whether there was any decides how on_main_thread answers kPrepare.
  uses_prebuilt_ = prebuild(row_.device_id, live_map(), state_text_) != nullptr;
  return true;
}

dsp::ParamMap Instance::live_map() const {
  dsp::ParamMap map;
  const params::Table& t = table();
  // Rows from device_rows on stay out of the device's map.
  for (uint32_t i = 0; i < t.device_rows; ++i) map.emplace(t.defs[i].name, shared_->value(i));
  // The plug-in knows no project key or scale: the device gets `_pkey` -1 and `_pscale` 2.
  if (const dsp::BuiltinInfo* device = dsp::builtin_info(row_.device_id); device && device->project_key)
    map = dsp::tune::with_project(map, "", "");
  return map;
}

// Builds a complete processor from the current state text and live values. The caller owns the raw
// pointer until it passes it to send_build or stores it as the live build.
ProcessorBuild* Instance::make_build(bool crossfade) {
  auto b = std::make_unique<ProcessorBuild>();
  b->proc = dsp::create(row_.device_id);
  if (!b->proc) std::abort();  // a selectable row always has its device: this is a program fault
  b->proc->prepare(kMaxSub, float(sample_rate_));
  b->tap_generation = shared_->publish_tap(b->proc->tap());
  if (state_text_)
    b->proc->set_state(std::string_view(*state_text_));
  else
    b->proc->set_state(std::nullopt);
  b->map = live_map();
  const params::Table& t = table();
  b->slot.assign(t.size(), nullptr);
  b->applied.resize(t.size());
  for (uint32_t i = 0; i < t.size(); ++i) {
    b->applied[i] = shared_->value(i);
    // The slots point at values inside b->map, so its entries must stay in place as long as the
    // build lives. Rows that are not the device's keep a null slot.
    if (i < t.device_rows) b->slot[i] = &b->map.find(t.defs[i].name)->second;
  }
  b->proc->set_params(b->map);
  if (offline_) b->proc->set_offline(true);
  keep_tables();
  const int sc = t.index("sc_external");
  b->sc_external = sc >= 0 && shared_->value(uint32_t(sc)) >= 0.5;
  b->crossfade = crossfade;
  // Lets pump_edits see that this text is already built.
  built_state_text_ = state_text_;
  update_tail();
  return b.release();
}

uint32_t Instance::tail_frames() {
  if (row_.def.kind != desc::Kind::AudioEffect) return 0;
  if (std::this_thread::get_id() == main_thread_) update_tail();
  const uint64_t ring = shared_->tail.load();
  if (ring >= rt::Shared::kEndlessTail) return uint32_t(INT32_MAX);
  // A latency of 64 and a ring of 48000 frames give 48064. Finite sums stop one below INT32_MAX,
  // which is kept for an endless tail.
  return uint32_t(std::min<uint64_t>(shared_->latency.load() + ring, uint64_t(INT32_MAX) - 1));
}

void Instance::update_tail() {
  uint32_t frames = 0;
  if (row_.def.kind == desc::Kind::AudioEffect) {
    const dsp::BuiltinInfo* device = dsp::builtin_info(row_.device_id);
    // A device without a tail hook counts as endless.
    const double seconds = device && device->tail ? device->tail(live_map()) : dsp::kEndlessTail;
    const double f = std::ceil(std::max(0.0, seconds) * sample_rate_);
    // 0.5 seconds at 48000 Hz give 24000 frames, and part of a frame rounds up. The comparison is
    // made in double, before the cast, so a huge value cannot overflow it.
    frames = f < double(rt::Shared::kEndlessTail) ? uint32_t(f) : rt::Shared::kEndlessTail;
  }
  if (shared_->tail.exchange(frames) != frames && rt_ && ext_.tail && ext_.tail->changed) ext_.tail->changed(host_);
}

void Instance::free_build(ProcessorBuild* b) { delete b; }

// Takes ownership in every case: the build is freed when inactive, queued when there is room, or
// else parked in pending_build_. Parking overwrites that pointer, so callers make sure it is empty
// first.
bool Instance::send_build(ProcessorBuild* b) {
  if (!rt_) {
    free_build(b);
    return true;
  }
  if (!rt_->builds_in.push(b)) {
    pending_build_ = b;
    return false;
  }
  pending_build_ = nullptr;
  request_process();
  return true;
}

void Instance::rebuild_now() {
  if (!rt_) return;
  // A parked build is older than the one made next, so it is dropped rather than sent after it.
  free_build(pending_build_);
  pending_build_ = nullptr;
  send_build(make_build(false));
}

// Frees on the main thread the builds and prebuilt data that come back through the two rings, so
// their memory is not released during audio processing.
void Instance::drain_returns() {
  if (!rt_) return;
  ProcessorBuild* b = nullptr;
  while (rt_->builds_out.pop(b)) free_build(b);
  dsp::Prebuilt* p = nullptr;
  while (rt_->leftovers.pop(p)) delete p;
}

bool Instance::activate(double sample_rate, uint32_t min_frames, uint32_t max_frames) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative rates.
  if (rt_ || !(sample_rate > 0) || !std::isfinite(sample_rate) || max_frames == 0) return false;
  sample_rate_ = sample_rate;
  shared_->sample_rate.store(float(sample_rate));
  auto R = std::make_unique<AudioHalf>(max_frames, sample_rate);
  // Read before the first build: an install that ends after this read rebuilds once more.
  if (library_generation_) R->library_generation = library_generation_();
  // rt_ is still null here, so the tail worked out inside make_build is stored without a call to
  // the host.
  R->live = make_build(false);
  // The new build already holds the live values, so older requests for a restart, prepare or full
  // map are settled. Clearing restart_requested_ lets a later kRestart reach the host again.
  shared_->take(rt::kRestart | rt::kPrepare | rt::kFullMap);
  restart_requested_ = false;
  const uint32_t lat = R->live->proc->latency();
  rt_ = R.release();
  if (shared_->latency.exchange(lat) != lat && ext_.latency && ext_.latency->changed) ext_.latency->changed(host_);
  shared_->active.store(true);
  return true;
}

// Everything the audio half owns is freed here: both incoming and both returning rings, the tails,
// the live build and a parked one. The host must have stopped processing, since the audio half
// itself is deleted.
void Instance::deactivate() {
  if (!rt_) return;
  shared_->active.store(false);
  drain_returns();
  ProcessorBuild* b = nullptr;
  while (rt_->builds_in.pop(b)) free_build(b);
  dsp::Prebuilt* p = nullptr;
  while (rt_->prebuilt_in.pop(p)) delete p;
  for (Tail& t : rt_->tails) free_build(t.build);
  free_build(rt_->live);
  delete rt_;
  rt_ = nullptr;
  free_build(pending_build_);
  pending_build_ = nullptr;
}

void Instance::request_process() const {
  if (host_ && host_->request_process) host_->request_process(host_);
}

void Instance::on_main_thread() {
  if (pending_build_) {
    // The pointer is cleared before the retry because send_build parks the build again if the ring
    // is still full.
    ProcessorBuild* b = pending_build_;
    pending_build_ = nullptr;
    send_build(b);
  }
  // A learned controller changes the saved mapping, so the host is told the state is dirty.
  if (shared_->take(rt::kLearned) && ext_.state && ext_.state->mark_dirty) ext_.state->mark_dirty(host_);
  if (shared_->take(rt::kDrain)) drain_returns();
  // The flag is taken even while inactive; nothing is lost, as the next activation builds from the
  // live values.
  if (shared_->take(rt::kPrepare) && rt_) {
    if (uses_prebuilt_) {
      if (auto data = prebuild(row_.device_id, live_map(), state_text_)) {
        if (!rt_->prebuilt_in.push(data.get())) {
          shared_->raise(rt::kPrepare);  // the ring is full: try again at the next callback
        } else {
          // Ownership passes to the ring only after a successful push. After a failed one the data
          // is freed here and built afresh at the next callback.
          data.release();
        }
      }
    } else {
      // Tables are loaded before kFullMap is raised, so they are in place when the audio thread
      // acts on the flag.
      keep_tables();
      shared_->raise(rt::kFullMap);
    }
    request_process();
  }
  if (shared_->take(rt::kRebuild)) rebuild_now();
  update_tail();
  // The flag is only read here and stays up until activate takes it; restart_requested_ keeps each
  // callback from asking the host again.
  if ((shared_->flags.load() & rt::kRestart) && !restart_requested_) {
    restart_requested_ = true;
    if (host_ && host_->request_restart) host_->request_restart(host_);
  }
}

bool Instance::set_offline(bool offline) {
  if (offline == offline_) return true;
  offline_ = offline;
  // make_build hands the mode to a new processor, so a change needs a new build. While inactive
  // this does nothing and the next activation uses the stored mode.
  rebuild_now();
  return true;
}

void Instance::set_state_text(std::optional<std::string> text) { state_text_ = std::move(text); }

void Instance::pump_edits(bool force) {
  // Text edited back to what was last built needs no build, and a parked build must leave first.
  if (!rt_ || pending_build_ || state_text_ == built_state_text_) return;
  const auto now = std::chrono::steady_clock::now();
  // Calls at 0, 10 and 45 ms with changed text build at 0 and 45; the one at 10 leaves the text
  // for a later call, which sends the newest. Forcing skips only this wait.
  if (!force && now - last_pump_ < std::chrono::milliseconds(40)) return;
  last_pump_ = now;
  send_build(make_build(true));
}

void Instance::keep_tables() {
  // Factory tables a device selects by parameter (its record's hook) stay cached on this thread.
  if (const dsp::BuiltinInfo* device = dsp::builtin_info(row_.device_id); device && device->keep_tables)
    device->keep_tables(live_map(), kept_tables_);
}

}  // namespace plugin
