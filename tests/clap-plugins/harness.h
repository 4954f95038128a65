#pragma once
// An in-process host for the plug-in layer: publishes a test device, selects it, creates the
// plug-in through the CLAP factory and runs blocks with events, as kst-host does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/plugin/entry.h"
#include "clap-plugins/plugin/instance.h"
#include "engine/dsp/registry.h"
#include "tools/testdev/devices.h"

namespace harness {

// Publishes and selects a test row; false when this process already holds another one (every
// test runs in its own process under ctest, but not when the program runs all tests at once).
inline bool use(const std::string& id) {
  testdev::publish(id);
  return kestrune_clap_select(id.c_str()) && kestrune_clap_init("");
}

#define HARNESS_USE(id) \
  if (!harness::use(id)) GTEST_SKIP() << "another test row is selected in this process"

struct Host {
  clap_host_t clap{};
  int restarts = 0, callbacks = 0, processes = 0, dirty = 0, latency_changed = 0;
  // Rescan requests: how many, the flags of the last one, and how many came off the thread
  // that made the host (the main thread of these tests).
  int rescans = 0, rescans_off_main = 0;
  clap_param_rescan_flags rescan_flags = 0;
  std::thread::id main = std::this_thread::get_id();
  clap_host_state_t state{[](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->dirty; }};
  clap_host_latency_t latency{[](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->latency_changed; }};
  clap_host_params_t params{[](const clap_host_t* h, clap_param_rescan_flags flags) {
                              auto* s = static_cast<Host*>(h->host_data);
                              ++s->rescans;
                              s->rescan_flags = flags;
                              if (std::this_thread::get_id() != s->main) ++s->rescans_off_main;
                            },
                            [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                            [](const clap_host_t*) {}};
  Host() {
    clap.clap_version = CLAP_VERSION;
    clap.host_data = this;
    clap.name = "harness";
    clap.vendor = clap.url = clap.version = "";
    clap.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
      auto* s = static_cast<Host*>(h->host_data);
      if (!std::strcmp(id, CLAP_EXT_STATE)) return &s->state;
      if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &s->latency;
      if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &s->params;
      return nullptr;
    };
    clap.request_restart = [](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->restarts; };
    clap.request_process = [](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->processes; };
    clap.request_callback = [](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->callbacks; };
  }
};

struct Events {
  std::vector<std::vector<uint8_t>> list;
  clap_input_events_t in{this,
                         [](const clap_input_events_t* l) { return uint32_t(static_cast<Events*>(l->ctx)->list.size()); },
                         [](const clap_input_events_t* l, uint32_t i) {
                           return reinterpret_cast<const clap_event_header_t*>(static_cast<Events*>(l->ctx)->list[i].data());
                         }};
  template <class T>
  void add(const T& e) {
    std::vector<uint8_t> b(sizeof(T));
    std::memcpy(b.data(), &e, sizeof(T));
    list.push_back(std::move(b));
  }
  void param(uint32_t frame, clap_id id, double v) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, frame, 0, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = v;
    add(e);
  }
  void midi(uint32_t frame, uint8_t a, uint8_t b, uint8_t c) {
    clap_event_midi_t e{};
    e.header = {sizeof e, frame, 0, CLAP_EVENT_MIDI, 0};
    e.data[0] = a;
    e.data[1] = b;
    e.data[2] = c;
    add(e);
  }
  void note(uint32_t frame, bool on, int key, double vel = 1.0) {
    clap_event_note_t e{};
    e.header = {sizeof e, frame, 0, uint16_t(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
    e.note_id = -1;
    e.port_index = 0;
    e.channel = 0;
    e.key = int16_t(key);
    e.velocity = vel;
    add(e);
  }
};

struct OutEvents {
  std::vector<std::vector<uint8_t>> list;
  clap_output_events_t out{this, [](const clap_output_events_t* o, const clap_event_header_t* e) {
                             auto* s = static_cast<OutEvents*>(o->ctx);
                             std::vector<uint8_t> b(e->size);
                             std::memcpy(b.data(), e, e->size);
                             s->list.push_back(std::move(b));
                             return true;
                           }};
  int count(uint16_t type) const {
    int n = 0;
    for (const auto& b : list) n += reinterpret_cast<const clap_event_header_t*>(b.data())->type == type;
    return n;
  }
};

// One created, initialised plug-in.
// One process call of a plug-in with a stereo input and a stereo output port: the given events
// (none without), output events taken by `out` or dropped.
inline clap_process_status process_stereo(const clap_plugin_t* p, float* in_l, float* in_r, float* out_l, float* out_r,
                                          uint32_t n, Events* ev = nullptr, OutEvents* out = nullptr) {
  static Events none;
  static const clap_output_events_t sink{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
  float* ins[2] = {in_l, in_r};
  float* outs[2] = {out_l, out_r};
  clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0};
  clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
  clap_process_t pr{};
  pr.frames_count = n;
  pr.audio_inputs = &ib;
  pr.audio_outputs = &ob;
  pr.audio_inputs_count = 1;
  pr.audio_outputs_count = 1;
  pr.in_events = ev ? &ev->in : &none.in;
  pr.out_events = out ? &out->out : &sink;
  return p->process(p, &pr);
}

struct Plug {
  Host host;
  const clap_plugin_t* p = nullptr;
  std::vector<float> in_l, in_r, out_l, out_r;

  explicit Plug(const std::string& id) {
    const auto* f = static_cast<const clap_plugin_factory_t*>(kestrune_clap_get_factory(CLAP_PLUGIN_FACTORY_ID));
    p = f->create_plugin(f, &host.clap, id.c_str());
    if (p) p->init(p);
  }
  ~Plug() {
    if (p) {
      p->deactivate(p);
      p->destroy(p);
    }
  }
  plugin::Instance& inst() const { return *plugin::Instance::from(p); }
  bool activate(double sr = 48000, uint32_t max = 1024) {
    in_l.assign(max, 0.f);
    in_r.assign(max, 0.f);
    out_l.assign(max, 0.f);
    out_r.assign(max, 0.f);
    return p->activate(p, sr, 1, max);
  }
  clap_id id_of(const std::string& name) const { return inst().table().defs[size_t(inst().table().index(name))].id; }

  // Processes n frames from in_l/in_r into out_l/out_r.
  clap_process_status run(uint32_t n, Events* ev = nullptr, OutEvents* out = nullptr) {
    return process_stereo(p, in_l.data(), in_r.data(), out_l.data(), out_r.data(), n, ev, out);
  }
  std::string save() const { return inst().save_state(); }
};

}  // namespace harness
