// kst-host: a command-line CLAP host. It loads a module with dlopen and drives it through its
// exported clap_entry only, as a DAW does: entry, factory, create, init, activate, process with
// note, MIDI and parameter events and a transport, main-thread callbacks, state and restarts.
//   kst-host info MODULE      (facts, ports and every parameter with its value -> text -> value check)
//   kst-host render MODULE (--in IN.wav | --seconds S) --out OUT.wav [options]
// Each command prints one JSON object; errors go to standard error with a non-zero exit.
#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/plugin/cleaned_samples.h"
#include "tools/kst-host/round_trip.h"

namespace {

using nlohmann::json;

[[noreturn]] void die(const std::string& msg) {
  std::cerr << "kst-host: " << msg << "\n";
  std::exit(1);
}

// ---- the audio thread: runs one job at a time for the main thread ----
class AudioThread {
 public:
  AudioThread() : t_([this] { loop(); }) {}
  ~AudioThread() {
    {
      std::lock_guard l(m_);
      quit_ = true;
    }
    cv_.notify_all();
    t_.join();
  }
  void run(const std::function<void()>& job) {
    std::unique_lock l(m_);
    job_ = &job;
    cv_.notify_all();
    cv_.wait(l, [&] { return job_ == nullptr; });
  }
  std::thread::id id() const { return t_.get_id(); }

 private:
  void loop() {
    std::unique_lock l(m_);
    for (;;) {
      cv_.wait(l, [&] { return quit_ || job_; });
      if (quit_) return;
      (*job_)();
      job_ = nullptr;
      cv_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  const std::function<void()>* job_ = nullptr;
  bool quit_ = false;
  std::thread t_;
};

// ---- the host record and the host extensions ----
struct Host {
  clap_host_t clap{};
  std::thread::id main_id = std::this_thread::get_id();
  std::atomic<std::thread::id> audio_id{};
  std::atomic<bool> restart{false}, callback{false}, process_req{false}, flush_req{false};
  int latency_changed = 0, dirty = 0, tail_changed = 0, rescans = 0;
  std::atomic<int> violations{0};
  bool on_main() const { return std::this_thread::get_id() == main_id; }
  void main_only() {
    if (!on_main()) ++violations;
  }
};

Host* H(const clap_host_t* h) { return static_cast<Host*>(h->host_data); }

const clap_host_thread_check_t kThreadCheck = {
    [](const clap_host_t* h) { return H(h)->on_main(); },
    [](const clap_host_t* h) { return std::this_thread::get_id() == H(h)->audio_id.load(); }};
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

const void* host_ext(const clap_host_t*, const char* id) {
  if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK)) return &kThreadCheck;
  if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &kLatency;
  if (!std::strcmp(id, CLAP_EXT_TAIL)) return &kTail;
  if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
  if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
  return nullptr;
}

void make_host(Host& h) {
  h.clap.clap_version = CLAP_VERSION;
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
struct Module {
  void* lib = nullptr;
  const clap_plugin_entry_t* entry = nullptr;
  const clap_plugin_factory_t* factory = nullptr;
};

Module load(const std::string& path) {
  Module m;
  m.lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.lib) die(std::string("cannot load ") + path + ": " + dlerror());
  m.entry = static_cast<const clap_plugin_entry_t*>(dlsym(m.lib, "clap_entry"));
  if (!m.entry) die("the module exports no clap_entry");
  if (!CLAP_VERSION_IS_COMPATIBLE(m.entry->clap_version)) die("incompatible CLAP version");
  if (!m.entry->init(path.c_str())) die("the module's init answered false");
  m.factory = static_cast<const clap_plugin_factory_t*>(m.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (!m.factory) die("the module has no plug-in factory");
  if (m.factory->get_plugin_count(m.factory) == 0) die("the factory lists no plug-in");
  return m;
}

template <class T>
const T* ext(const clap_plugin_t* p, const char* id) {
  return static_cast<const T*>(p->get_extension(p, id));
}

std::string version_text(clap_version_t v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

json ports_json(const clap_plugin_t* p) {
  json out = json::object();
  const auto* ap = ext<clap_plugin_audio_ports_t>(p, CLAP_EXT_AUDIO_PORTS);
  for (bool in : {true, false}) {
    json list = json::array();
    for (uint32_t i = 0; ap && i < ap->count(p, in); ++i) {
      clap_audio_port_info_t info{};
      if (!ap->get(p, i, in, &info)) continue;
      list.push_back({{"id", info.id}, {"name", info.name}, {"channels", info.channel_count}, {"flags", info.flags},
                      {"port_type", info.port_type ? info.port_type : ""},
                      {"in_place_pair", info.in_place_pair}});
    }
    out[in ? "inputs" : "outputs"] = list;
  }
  return out;
}

json note_ports_json(const clap_plugin_t* p) {
  json out = json::object();
  const auto* np = ext<clap_plugin_note_ports_t>(p, CLAP_EXT_NOTE_PORTS);
  for (bool in : {true, false}) {
    json list = json::array();
    for (uint32_t i = 0; np && i < np->count(p, in); ++i) {
      clap_note_port_info_t info{};
      if (!np->get(p, i, in, &info)) continue;
      list.push_back({{"id", info.id}, {"name", info.name}, {"dialects", info.supported_dialects},
                      {"preferred", info.preferred_dialect}});
    }
    out[in ? "inputs" : "outputs"] = list;
  }
  return out;
}

// ---- events ----
struct EventList {
  std::vector<std::vector<uint8_t>> events;
  clap_input_events_t in{this, [](const clap_input_events_t* l) { return uint32_t(static_cast<EventList*>(l->ctx)->events.size()); },
                         [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
                           auto* s = static_cast<EventList*>(l->ctx);
                           return i < s->events.size() ? reinterpret_cast<const clap_event_header_t*>(s->events[i].data()) : nullptr;
                         }};
  template <class T>
  void add(const T& e) {
    std::vector<uint8_t> b(sizeof(T));
    std::memcpy(b.data(), &e, sizeof(T));
    events.push_back(std::move(b));
  }
};

struct OutCounts {
  int values = 0, begins = 0, ends = 0, midi = 0, unsorted = 0;
  uint32_t last_time = 0;
  json midi_list = json::array();
  uint64_t block_start = 0;
};

bool out_push(const clap_output_events_t* o, const clap_event_header_t* e) {
  auto* c = static_cast<OutCounts*>(o->ctx);
  if (e->time < c->last_time) ++c->unsorted;
  c->last_time = e->time;
  switch (e->type) {
    case CLAP_EVENT_PARAM_VALUE: ++c->values; break;
    case CLAP_EVENT_PARAM_GESTURE_BEGIN: ++c->begins; break;
    case CLAP_EVENT_PARAM_GESTURE_END: ++c->ends; break;
    case CLAP_EVENT_MIDI: {
      ++c->midi;
      const auto* m = reinterpret_cast<const clap_event_midi_t*>(e);
      if (c->midi_list.size() < 4096)
        c->midi_list.push_back({c->block_start + e->time, m->data[0], m->data[1], m->data[2]});
      break;
    }
    default: break;
  }
  return true;
}

// A timed event the render command sends.
struct Timed {
  uint64_t frame;
  int kind;  // 0 param, 1 note on, 2 note off, 3 midi
  clap_id id = 0;
  double value = 0;
  int key = 0;
  double velocity = 0;
  uint8_t midi[3] = {0, 0, 0};
};

struct Options {
  std::string module, in, out, state_in, state_out;
  double rate = 0, seconds = -1, tempo = 0;
  uint32_t block = 512;
  bool random_blocks = false, offline = false;
  uint32_t seed = 1;
  std::vector<std::string> sets, notes, midis;
};

double parse_num(const std::string& s, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) die(std::string("bad ") + what + ": '" + s + "'");
  return v;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) die("cannot read " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int cmd_info(const std::string& path) {
  Module m = load(path);
  json out;
  out["clap_version"] = version_text(m.entry->clap_version);
  json plugins = json::array();
  const uint32_t count = m.factory->get_plugin_count(m.factory);
  for (uint32_t i = 0; i < count; ++i) {
    const clap_plugin_descriptor_t* d = m.factory->get_plugin_descriptor(m.factory, i);
    if (!d) continue;
    json f = json::array();
    for (const char* const* x = d->features; x && *x; ++x) f.push_back(*x);
    plugins.push_back({{"id", d->id}, {"name", d->name}, {"vendor", d->vendor}, {"version", d->version},
                       {"description", d->description ? d->description : ""}, {"features", f}});
  }
  out["plugins"] = plugins;

  json factories = json::object();
  if (const auto* v = static_cast<const clap_plugin_factory_as_vst3_t*>(m.entry->get_factory(CLAP_PLUGIN_FACTORY_INFO_VST3))) {
    json rows = json::array();
    for (uint32_t i = 0; i < count; ++i) {
      const clap_plugin_info_as_vst3_t* info = v->get_vst3_info(v, i);
      if (!info) continue;
      char hex[33];
      for (int k = 0; k < 16; ++k) std::snprintf(hex + 2 * k, 3, "%02x", (*info->componentId)[k]);
      rows.push_back({{"vendor", info->vendor}, {"component_id", hex}, {"features", info->features}});
    }
    factories["vst3"] = {{"vendor", v->vendor}, {"vendor_url", v->vendor_url}, {"email_contact", v->email_contact},
                         {"plugins", rows}, {"past_end", v->get_vst3_info(v, count) != nullptr}};
  }
  if (const auto* a = static_cast<const clap_plugin_factory_as_auv2_t*>(m.entry->get_factory(CLAP_PLUGIN_FACTORY_INFO_AUV2))) {
    json rows = json::array();
    for (uint32_t i = 0; i < count; ++i) {
      clap_plugin_info_as_auv2_t info{};
      if (a->get_auv2_info(a, i, &info)) rows.push_back({{"type", info.au_type}, {"subtype", info.au_subt}});
    }
    factories["auv2"] = {{"manufacturer_code", a->manufacturer_code}, {"manufacturer_name", a->manufacturer_name},
                         {"plugins", rows}};
  }
  out["factories"] = factories;

  Host host;
  make_host(host);
  const clap_plugin_descriptor_t* d0 = m.factory->get_plugin_descriptor(m.factory, 0);
  out["other_id_creates"] = m.factory->create_plugin(m.factory, &host.clap, "kst:no-such-row") != nullptr;
  // A second instance takes the value -> text -> value check, so that the one reported keeps
  // the values it starts with.
  std::vector<kst_host::ParamCheck> checks;
  if (const clap_plugin_t* probe = m.factory->create_plugin(m.factory, &host.clap, d0->id)) {
    if (probe->init(probe)) checks = kst_host::check_params(probe);
    probe->destroy(probe);
  }
  const clap_plugin_t* p = m.factory->create_plugin(m.factory, &host.clap, d0->id);
  if (!p) die("the factory would not create its own plug-in");
  if (!p->init(p)) die("init answered false");
  if (!p->activate(p, 48000.0, 1, 1024)) die("activate answered false");
  json ps = json::array();
  if (const auto* pe = ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS)) {
    for (uint32_t i = 0; i < pe->count(p); ++i) {
      clap_param_info_t info{};
      if (!pe->get_info(p, i, &info)) continue;
      const kst_host::ParamCheck& check = i < checks.size() ? checks[i] : kst_host::ParamCheck{};
      double value = 0;
      const bool has_value = pe->get_value(p, info.id, &value);
      ps.push_back({{"id", info.id}, {"name", info.name}, {"module", info.module}, {"min", info.min_value},
                    {"max", info.max_value}, {"default", info.default_value}, {"flags", info.flags},
                    {"default_text", check.default_text}, {"text_round_trip", check.failures.empty()},
                    {"round_trip_failures", check.failures},
                    {"value", has_value ? json(value) : json(nullptr)}});
    }
  }
  out["params"] = ps;
  out["audio_ports"] = ports_json(p);
  out["note_ports"] = note_ports_json(p);
  const auto* lat = ext<clap_plugin_latency_t>(p, CLAP_EXT_LATENCY);
  out["latency"] = lat ? lat->get(p) : 0;
  const auto* tail = ext<clap_plugin_tail_t>(p, CLAP_EXT_TAIL);
  out["tail"] = tail ? tail->get(p) : 0;
  json exts = json::array();
  for (const char* id : {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY,
                         CLAP_EXT_TAIL, CLAP_EXT_RENDER, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT})
    if (p->get_extension(p, id)) exts.push_back(id);
  out["extensions"] = exts;
  p->deactivate(p);
  p->destroy(p);
  m.entry->deinit();
  std::cout << out.dump() << "\n";
  return 0;
}

int cmd_render(const Options& o) {
  // Input audio.
  std::vector<float> in_l, in_r;
  double rate = o.rate;
  if (!o.in.empty()) {
    SF_INFO si{};
    SNDFILE* f = sf_open(o.in.c_str(), SFM_READ, &si);
    if (!f) die("cannot read " + o.in + ": " + sf_strerror(nullptr));
    std::vector<float> inter(size_t(si.frames) * size_t(si.channels));
    sf_readf_float(f, inter.data(), si.frames);
    sf_close(f);
    in_l.resize(size_t(si.frames));
    in_r.resize(size_t(si.frames));
    for (sf_count_t i = 0; i < si.frames; ++i) {
      in_l[size_t(i)] = inter[size_t(i) * size_t(si.channels)];
      in_r[size_t(i)] = inter[size_t(i) * size_t(si.channels) + (si.channels > 1 ? 1 : 0)];
    }
    if (rate <= 0) rate = si.samplerate;
  } else if (o.seconds >= 0) {
    if (rate <= 0) rate = 48000;
    in_l.assign(size_t(std::llround(o.seconds * rate)), 0.0f);
    in_r = in_l;
  } else {
    die("render needs --in FILE or --seconds S");
  }
  if (o.out.empty()) die("render needs --out FILE");
  const uint64_t total = in_l.size();

  Module m = load(o.module);
  Host host;
  make_host(host);
  AudioThread audio;
  host.audio_id = audio.id();
  const clap_plugin_descriptor_t* d0 = m.factory->get_plugin_descriptor(m.factory, 0);
  const clap_plugin_t* p = m.factory->create_plugin(m.factory, &host.clap, d0->id);
  if (!p || !p->init(p)) die("the plug-in would not start");
  const auto* params = ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
  const auto* state = ext<clap_plugin_state_t>(p, CLAP_EXT_STATE);
  const auto* latency = ext<clap_plugin_latency_t>(p, CLAP_EXT_LATENCY);
  const auto* tail = ext<clap_plugin_tail_t>(p, CLAP_EXT_TAIL);
  const auto* render = ext<clap_plugin_render_t>(p, CLAP_EXT_RENDER);
  if (o.offline && render) render->set(p, CLAP_RENDER_OFFLINE);

  if (!o.state_in.empty()) {
    if (!state) die("the plug-in has no state extension");
    std::string blob = read_file(o.state_in);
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
    if (!state->load(p, &is)) die("the plug-in refused the state in " + o.state_in);
  }

  // Parameter ids by name.
  auto param_id = [&](const std::string& name) -> clap_id {
    for (uint32_t i = 0; params && i < params->count(p); ++i) {
      clap_param_info_t info{};
      if (params->get_info(p, i, &info) && name == info.name) return info.id;
    }
    die("no parameter named '" + name + "'");
  };
  std::vector<Timed> timed;
  for (const auto& s : o.sets) {
    const auto eq = s.find('=');
    if (eq == std::string::npos) die("--set wants NAME=VALUE[@SECONDS]");
    const auto at = s.find('@', eq);
    Timed t{};
    t.kind = 0;
    t.id = param_id(s.substr(0, eq));
    t.value = parse_num(s.substr(eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1), "value");
    t.frame = at == std::string::npos ? 0 : uint64_t(std::llround(parse_num(s.substr(at + 1), "seconds") * rate));
    timed.push_back(t);
  }
  for (const auto& s : o.notes) {
    // KEY[:VELOCITY]@SECONDS[:DURATION]
    const auto at = s.find('@');
    if (at == std::string::npos) die("--note wants KEY[:VELOCITY]@SECONDS[:DURATION]");
    const std::string head = s.substr(0, at), tailtxt = s.substr(at + 1);
    const auto c1 = head.find(':');
    const int key = int(parse_num(head.substr(0, c1), "key"));
    const double vel = c1 == std::string::npos ? 1.0 : parse_num(head.substr(c1 + 1), "velocity");
    const auto c2 = tailtxt.find(':');
    const double start = parse_num(tailtxt.substr(0, c2), "seconds");
    Timed on{};
    on.kind = 1;
    on.key = key;
    on.velocity = vel;
    on.frame = uint64_t(std::llround(start * rate));
    timed.push_back(on);
    if (c2 != std::string::npos) {
      Timed off = on;
      off.kind = 2;
      off.frame = uint64_t(std::llround((start + parse_num(tailtxt.substr(c2 + 1), "duration")) * rate));
      timed.push_back(off);
    }
  }
  for (const auto& s : o.midis) {
    // HEXBYTES@SECONDS, e.g. b00140@0.5
    const auto at = s.find('@');
    const std::string hex = s.substr(0, at);
    if (hex.size() != 6 || at == std::string::npos) die("--midi wants 6 hex digits@SECONDS");
    Timed t{};
    t.kind = 3;
    for (int k = 0; k < 3; ++k) t.midi[k] = uint8_t(std::stoul(hex.substr(size_t(2 * k), 2), nullptr, 16));
    t.frame = uint64_t(std::llround(parse_num(s.substr(at + 1), "seconds") * rate));
    timed.push_back(t);
  }
  std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.frame < b.frame; });

  if (!p->activate(p, rate, 1, o.block)) die("activate answered false");
  int restarts = 0;
  audio.run([&] { p->start_processing(p); });

  std::vector<float> out_l(total), out_r(total);
  std::mt19937 rng(o.seed);
  std::vector<float> bl(o.block), br(o.block), ol(o.block), orr(o.block);
  OutCounts counts;
  clap_output_events_t out_ev{&counts, out_push};
  double cpu = 0;
  size_t ti = 0;
  bool playing = o.tempo > 0;
  const double tempo = o.tempo > 0 ? o.tempo : 120.0;
  for (uint64_t pos = 0; pos < total;) {
    uint32_t n = o.random_blocks ? std::uniform_int_distribution<uint32_t>(1, o.block)(rng) : o.block;
    n = uint32_t(std::min<uint64_t>(n, total - pos));
    std::copy_n(in_l.begin() + long(pos), n, bl.begin());
    std::copy_n(in_r.begin() + long(pos), n, br.begin());
    EventList ev;
    for (; ti < timed.size() && timed[ti].frame < pos + n; ++ti) {
      const Timed& t = timed[ti];
      const uint32_t at = uint32_t(t.frame > pos ? t.frame - pos : 0);
      if (t.kind == 0) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, at, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = t.id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = t.value;
        ev.add(e);
      } else if (t.kind == 1 || t.kind == 2) {
        clap_event_note_t e{};
        e.header = {sizeof e, at, CLAP_CORE_EVENT_SPACE_ID, uint16_t(t.kind == 1 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
        e.note_id = -1;
        e.port_index = 0;
        e.channel = 0;
        e.key = int16_t(t.key);
        e.velocity = t.velocity;
        ev.add(e);
      } else {
        clap_event_midi_t e{};
        e.header = {sizeof e, at, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
        std::memcpy(e.data, t.midi, 3);
        ev.add(e);
      }
    }
    clap_event_transport_t tr{};
    tr.header = {sizeof tr, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    tr.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
               CLAP_TRANSPORT_HAS_BEATS_TIMELINE | (playing ? CLAP_TRANSPORT_IS_PLAYING : 0);
    tr.tempo = tempo;
    const double secs = double(pos) / rate;
    tr.song_pos_seconds = clap_sectime(secs * double(CLAP_SECTIME_FACTOR));
    tr.song_pos_beats = clap_beattime(secs * tempo / 60.0 * double(CLAP_BEATTIME_FACTOR));
    tr.tsig_num = 4;
    tr.tsig_denom = 4;

    float* ins[2] = {bl.data(), br.data()};
    float* outs[2] = {ol.data(), orr.data()};
    clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0};
    clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
    clap_process_t pr{};
    pr.steady_time = int64_t(pos);
    pr.frames_count = n;
    pr.transport = &tr;
    pr.audio_inputs = &ib;
    pr.audio_outputs = &ob;
    pr.audio_inputs_count = 1;
    pr.audio_outputs_count = 1;
    pr.in_events = &ev.in;
    pr.out_events = &out_ev;
    counts.block_start = pos;
    counts.last_time = 0;
    clap_process_status st = CLAP_PROCESS_CONTINUE;
    audio.run([&] {
      const auto t0 = std::chrono::steady_clock::now();
      st = p->process(p, &pr);
      cpu += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    if (st == CLAP_PROCESS_ERROR) die("process answered an error");
    std::copy_n(ol.begin(), n, out_l.begin() + long(pos));
    std::copy_n(orr.begin(), n, out_r.begin() + long(pos));
    pos += n;
    // Main-thread work between blocks, as a DAW's event loop does.
    if (host.callback.exchange(false)) p->on_main_thread(p);
    if (host.restart.exchange(false)) {
      audio.run([&] { p->stop_processing(p); });
      p->deactivate(p);
      if (!p->activate(p, rate, 1, o.block)) die("activate after a restart answered false");
      audio.run([&] { p->start_processing(p); });
      ++restarts;
    }
  }
  audio.run([&] { p->stop_processing(p); });
  json cleaned = nullptr;  // what the module's layer had to clean, when it says
  if (const auto* c = ext<plugin::CleanedSamples>(p, plugin::kCleanedSamplesExt))
    cleaned = {{"input", c->input(p)}, {"output", c->output(p)}};
  const uint32_t lat = latency ? latency->get(p) : 0;
  const uint32_t tl = tail ? tail->get(p) : 0;
  p->deactivate(p);

  if (!o.state_out.empty()) {
    if (!state) die("the plug-in has no state extension");
    std::string blob;
    clap_ostream_t os{&blob, [](const clap_ostream_t* st, const void* buf, uint64_t n) -> int64_t {
                        static_cast<std::string*>(st->ctx)->append(static_cast<const char*>(buf), size_t(n));
                        return int64_t(n);
                      }};
    if (!state->save(p, &os)) die("the plug-in could not save its state");
    std::ofstream f(o.state_out, std::ios::binary);
    f << blob;
    if (!f) die("cannot write " + o.state_out);
  }
  p->destroy(p);
  m.entry->deinit();

  // Output file and figures.
  SF_INFO so{};
  so.samplerate = int(rate);
  so.channels = 2;
  so.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(o.out.c_str(), SFM_WRITE, &so);
  if (!f) die("cannot write " + o.out);
  std::vector<float> inter(total * 2);
  double peak = 0, sum = 0;
  uint64_t nonfinite = 0, subnormal = 0;
  for (uint64_t i = 0; i < total; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float x = c ? out_r[i] : out_l[i];
      inter[i * 2 + uint64_t(c)] = x;
      if (!std::isfinite(x)) {
        ++nonfinite;
        continue;
      }
      if (x != 0 && std::fpclassify(x) == FP_SUBNORMAL) ++subnormal;
      peak = std::max(peak, double(std::fabs(x)));
      sum += double(x) * double(x);
    }
  }
  sf_writef_float(f, inter.data(), sf_count_t(total));
  sf_close(f);
  json out;
  out["frames"] = total;
  out["peak"] = peak;
  out["rms"] = total ? std::sqrt(sum / double(2 * total)) : 0.0;
  out["nonfinite"] = nonfinite;
  out["subnormal"] = subnormal;
  out["cleaned"] = cleaned;
  out["latency"] = lat;
  out["tail"] = tl;
  out["cpu_ratio"] = total ? cpu / (double(total) / rate) : 0.0;
  out["restarts"] = restarts;
  out["latency_changed"] = host.latency_changed;
  out["dirty"] = host.dirty;
  out["thread_violations"] = host.violations.load();
  out["out_events"] = {{"param_value", counts.values}, {"gesture_begin", counts.begins}, {"gesture_end", counts.ends},
                       {"midi", counts.midi}, {"unsorted", counts.unsorted}};
  out["midi_out"] = counts.midi_list;
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace

int cmd_gui(int argc, char** argv);  // tools/kst-host/gui.cpp
int run(int argc, char** argv);

int main(int argc, char** argv) {
  const int rc = run(argc, argv);
#ifdef __SANITIZE_THREAD__
  // Under ThreadSanitizer the exit handlers of libraries the module pulls in (GnuTLS through
  // FFmpeg) crash in the sanitizer's TLS bookkeeping; leave without running them.
  std::fflush(stdout);
  std::_Exit(rc);
#endif
  return rc;
}

int run(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "gui") return cmd_gui(argc, argv);
  if (argc < 3) die("usage: kst-host info MODULE | kst-host render MODULE (--in IN.wav | --seconds S) --out OUT.wav [options]");
  const std::string cmd = argv[1];
  if (cmd == "info") return cmd_info(argv[2]);
  if (cmd != "render") die("unknown command '" + cmd + "'");
  Options o;
  o.module = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die(a + " wants a value");
      return argv[++i];
    };
    if (a == "--in") o.in = next();
    else if (a == "--out") o.out = next();
    else if (a == "--rate") o.rate = parse_num(next(), "rate");
    else if (a == "--block") o.block = uint32_t(parse_num(next(), "block"));
    else if (a == "--set") o.sets.push_back(next());
    else if (a == "--note") o.notes.push_back(next());
    else if (a == "--midi") o.midis.push_back(next());
    else if (a == "--tempo") o.tempo = parse_num(next(), "tempo");
    else if (a == "--state-in") o.state_in = next();
    else if (a == "--state-out") o.state_out = next();
    else if (a == "--offline") o.offline = true;
    else if (a == "--random-blocks") o.random_blocks = true;
    else if (a == "--seed") o.seed = uint32_t(parse_num(next(), "seed"));
    else if (a == "--seconds") o.seconds = parse_num(next(), "seconds");
    else die("unknown option '" + a + "'");
  }
  if (o.block == 0) die("--block must be at least 1");
  return cmd_render(o);
}
