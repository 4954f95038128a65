// kst-host: a command-line CLAP host. It loads a module with dlopen and drives it through its
// exported clap_entry only, as a DAW does: entry, factory, create, init, activate, process with
// note, MIDI and parameter events and a transport, main-thread callbacks, state and restarts.
//   kst-host info MODULE      (facts, ports and every parameter with its value -> text -> value -> text check)
//   kst-host render MODULE (--in IN.wav | --seconds S) --out OUT.wav [options]
//   kst-host command MODULE NAME ARGS_JSON [options]
//   kst-host gui MODULE --png OUT.png [options]
// Each verb prints one JSON object; errors go to standard error with exit status 1, bad usage
// with 2 (kst-host --help lists every option).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "clap-plugins/clap/clap.h"
#include "tools/kst-host/host.h"
#include "tools/kst-host/options.h"
#include "tools/kst-host/round_trip.h"

namespace kst_host {

int cmd_render(const Args& a);   // render.cpp
int cmd_command(const Args& a);  // command.cpp
int cmd_gui(const Args& a);      // gui.cpp

namespace {

using nlohmann::json;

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
  if (!p) fail("the factory would not create its own plug-in");
  if (!p->init(p)) fail("init answered false");
  if (!p->activate(p, 48000.0, 1, 1024)) fail("activate answered false");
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
  deinit_module(m.entry);
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  const Args a = parse(argc, argv);
  if (a.verb == "info") return cmd_info(a.module);
  if (a.verb == "render") return cmd_render(a);
  if (a.verb == "command") return cmd_command(a);
  return cmd_gui(a);
}

}  // namespace kst_host

int main(int argc, char** argv) {
  const int rc = kst_host::run(argc, argv);
#ifdef __SANITIZE_THREAD__
  // Under ThreadSanitizer the exit handlers of libraries the module pulls in (GnuTLS through
  // FFmpeg) crash in the sanitizer's TLS bookkeeping; leave without running them.
  std::fflush(stdout);
  std::_Exit(rc);
#endif
  return rc;
}
