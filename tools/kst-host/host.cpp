/*
 * Gives the command-line host what it needs to run a CLAP plug-in: a worker thread, the callbacks
 * the plug-in calls back into, module loading, event building, and parameter and state transfer.
 * make_host ties a Host to its clap_host_t, and that record goes to create_first with the Module
 * that load fills. Plug-in requests only set flags or counters in Host, for the calling code to
 * read later. Failures go through fail or usage_error, and the code after them relies on those not
 * returning.
 */
#include "tools/kst-host/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kst_host {

// ---- the audio thread ----
AudioThread::AudioThread() : t_([this] { loop(); }) {}

// quit_ is set under the mutex so the worker cannot miss it between testing its condition and
// going to sleep. The join must come last, since the worker uses the other members until loop
// returns.
AudioThread::~AudioThread() {
  {
    std::lock_guard l(m_);
    quit_ = true;
  }
  cv_.notify_all();
  t_.join();
}

// Blocks until the worker clears job_, which is why a bare pointer to the caller's function is
// enough. Call it from one thread at a time, and never from inside a job: the worker holds m_
// while the job runs.
void AudioThread::run(const std::function<void()>& job) {
  std::unique_lock l(m_);
  job_ = &job;
  cv_.notify_all();
  cv_.wait(l, [&] { return job_ == nullptr; });
}

void AudioThread::loop() {
  std::unique_lock l(m_);
  for (;;) {
    // The condition is tested before sleeping, so a job posted before the worker first gets here
    // is still picked up.
    cv_.wait(l, [&] { return quit_ || job_; });
    if (quit_) return;
    (*job_)();
    job_ = nullptr;
    cv_.notify_all();
  }
}

// ---- the host extensions ----
namespace {

Host* H(const clap_host_t* h) { return static_cast<Host*>(h->host_data); }

// audio_id starts as the id of no thread, so the audio-thread check answers false until a caller
// stores the worker's id there.
const clap_host_thread_check_t kThreadCheck = {
    [](const clap_host_t* h) { return H(h)->on_main(); },
    [](const clap_host_t* h) { return std::this_thread::get_id() == H(h)->audio_id.load(); }};
// A call from the wrong thread is counted in violations and still takes effect.
const clap_host_latency_t kLatency = {[](const clap_host_t* h) {
  H(h)->main_only();
  ++H(h)->latency_changed;
}};
const clap_host_tail_t kTail = {[](const clap_host_t* h) { ++H(h)->tail_changed; }};
const clap_host_state_t kState = {[](const clap_host_t* h) {
  H(h)->main_only();
  ++H(h)->dirty;
}};
const clap_host_params_t kParams = {
    [](const clap_host_t* h, clap_param_rescan_flags) {
      H(h)->main_only();
      ++H(h)->rescans;
    },
    [](const clap_host_t* h, clap_id, clap_param_clear_flags) { H(h)->main_only(); },
    [](const clap_host_t* h) { H(h)->flush_req = true; }};

// Ids are compared by content, because the module has its own copies of these strings. Null tells
// the plug-in that the extension is not offered.
const void* host_ext(const clap_host_t*, const char* id) {
  if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK)) return &kThreadCheck;
  if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &kLatency;
  if (!std::strcmp(id, CLAP_EXT_TAIL)) return &kTail;
  if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
  if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
  return nullptr;
}

}  // namespace

void make_host(Host& h) {
  h.clap.clap_version = CLAP_VERSION;
  // The callbacks find their Host through this pointer, so h must stay at the same address for as
  // long as a plug-in uses the record.
  h.clap.host_data = &h;
  h.clap.name = "kst-host";
  h.clap.vendor = "Kestrune";
  h.clap.url = "";
  h.clap.version = "1";
  h.clap.get_extension = host_ext;
  h.clap.request_restart = [](const clap_host_t* x) { H(x)->restart = true; };
  h.clap.request_process = [](const clap_host_t* x) { H(x)->process_req = true; };
  h.clap.request_callback = [](const clap_host_t* x) { H(x)->callback = true; };
}

// ---- the module ----
Module load(const std::string& path) {
  Module m;
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of processing;
  // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
  m.lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.lib) fail(std::string("cannot load ") + path + ": " + dlerror());
  m.entry = static_cast<const clap_plugin_entry_t*>(dlsym(m.lib, "clap_entry"));
  if (!m.entry) fail("the module exports no clap_entry");
  if (!CLAP_VERSION_IS_COMPATIBLE(m.entry->clap_version)) fail("incompatible CLAP version");
  // CLAP requires init to succeed before get_factory may be called.
  if (!m.entry->init(path.c_str())) fail("the module's init answered false");
  module_started(m.entry);
  m.factory = static_cast<const clap_plugin_factory_t*>(m.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (!m.factory) fail("the module has no plug-in factory");
  if (m.factory->get_plugin_count(m.factory) == 0) fail("the factory lists no plug-in");
  return m;
}

const clap_plugin_t* create_first(const Module& m, const clap_host_t* host) {
  const clap_plugin_descriptor_t* d0 = m.factory->get_plugin_descriptor(m.factory, 0);
  const clap_plugin_t* p = d0 ? m.factory->create_plugin(m.factory, host, d0->id) : nullptr;
  if (!p || !p->init(p)) fail("the plug-in would not start");
  return p;
}

// ---- events ----
void EventList::add_param(uint32_t time, clap_id id, double value) {
  clap_event_param_value_t e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  e.note_id = -1;
  // In CLAP, -1 is a wildcard: the value applies to the whole parameter, not to one note, port,
  // channel or key.
  e.port_index = e.channel = e.key = -1;
  e.value = value;
  add(e);
}

void EventList::add_note(uint32_t time, bool on, int key, double velocity) {
  clap_event_note_t e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, uint16_t(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
  e.note_id = -1;
  e.port_index = 0;
  e.channel = 0;
  e.key = int16_t(key);
  e.velocity = velocity;
  add(e);
}

void EventList::add_midi(uint32_t time, const uint8_t bytes[3]) {
  clap_event_midi_t e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  std::memcpy(e.data, bytes, 3);
  add(e);
}

// Returning true reports each event as accepted; false would tell the plug-in that the push
// failed.
const clap_output_events_t kIgnoreEvents = {nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

// ---- parameters and state ----
clap_id param_id(const clap_plugin_t* p, const std::string& name) {
  const auto* params = ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
  // A plug-in without the params extension skips the loop and ends in the same usage error. If
  // names repeat, the first match wins.
  for (uint32_t i = 0; params && i < params->count(p); ++i) {
    clap_param_info_t info{};
    if (params->get_info(p, i, &info) && name == info.name) return info.id;
  }
  usage_error("the plug-in has no parameter named '" + name + "'");
}

void flush_values(const clap_plugin_t* p, const std::vector<SetOpt>& sets, const clap_output_events_t* out) {
  if (sets.empty()) return;
  const auto* params = ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
  if (!params || !params->flush) fail("the plug-in has no parameter flush");
  EventList ev;
  // Every name is resolved before the flush, so an unknown one stops the run with no value
  // applied.
  for (const SetOpt& s : sets) ev.add_param(0, param_id(p, s.name), s.value);
  params->flush(p, &ev.in, out ? out : &kIgnoreEvents);
}

void load_state_file(const clap_plugin_t* p, const std::string& path) {
  const auto* state = ext<clap_plugin_state_t>(p, CLAP_EXT_STATE);
  if (!state) fail("the plug-in has no state extension");
  const std::string blob = read_file(path);
  struct Src {
    const std::string* s;
    size_t pos = 0;
  } src{&blob};
  clap_istream_t is{&src, [](const clap_istream_t* st, void* buf, uint64_t n) -> int64_t {
                      auto* s = static_cast<Src*>(st->ctx);
                      // Hand the blob over in small pieces, as hosts do.
                      const size_t k = std::min<size_t>({size_t(n), s->s->size() - s->pos, 4093});
                      std::memcpy(buf, s->s->data() + s->pos, k);
                      s->pos += k;
                      return int64_t(k);
                    }};
  if (!state->load(p, &is)) fail("the plug-in refused the state in " + path);
}

std::string save_state(const clap_plugin_t* p) {
  const auto* state = ext<clap_plugin_state_t>(p, CLAP_EXT_STATE);
  if (!state) fail("the plug-in has no state extension");
  std::string blob;
  clap_ostream_t os{&blob, [](const clap_ostream_t* st, const void* buf, uint64_t n) -> int64_t {
                      static_cast<std::string*>(st->ctx)->append(static_cast<const char*>(buf), size_t(n));
                      return int64_t(n);
                    }};
  if (!state->save(p, &os)) fail("the plug-in could not save its state");
  return blob;
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
  // A failed open leaves the stream in a failed state, so this one check covers that too.
  if (!f) fail("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) fail("cannot read " + path);
  std::stringstream ss;
  // An empty file inserts nothing and sets only the failbit of ss, so the result is an empty
  // string, not an error.
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace kst_host
