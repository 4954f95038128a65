// kst-host command: one panel command through the module, as the editor's panel host sends it.
// The instance is created (not activated), the state and values are loaded, the command runs,
// work it started is waited for while the host keeps calling the main-thread callback, and the
// answer, error, parameters and device state are printed.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/gui/module_test.h"
#include "tools/kst-host/host.h"

namespace kst_host {

namespace {

using nlohmann::json;

struct Reply {
  json answer = nullptr, error = nullptr;
  bool called = false;
};

void on_reply(void* ctx, const char* answer, const char* error) {
  auto* r = static_cast<Reply*>(ctx);
  r->called = true;
  if (answer) r->answer = json::parse(answer, nullptr, false);
  if (error) r->error = error;
}

}  // namespace

int cmd_command(const Args& a) {
  const std::string& name = a.positional[0];
  const std::string& args_text = a.positional[1];
  if (name.empty()) usage_error("command wants a command NAME");
  const json args = json::parse(args_text, nullptr, false);
  if (args.is_discarded()) usage_error("ARGS_JSON is not JSON: '" + args_text + "'");
  std::vector<SetOpt> sets;
  std::string state_in, state_out;
  double wait = 10;
  std::string then_name;
  json then_args;
  for (const Opt& o : a.opts) {
    if (o.name == "--set") sets.push_back(parse_set(o.value, false));
    else if (o.name == "--state-in") state_in = o.value;
    else if (o.name == "--state-out") state_out = o.value;
    else if (o.name == "--wait") wait = number(o.value, "--wait", 0, 3600);
    else if (o.name == "--then") {
      const size_t eq = o.value.find('=');
      then_name = o.value.substr(0, eq);
      then_args = eq == std::string::npos ? json::object() : json::parse(o.value.substr(eq + 1), nullptr, false);
      if (then_name.empty() || then_args.is_discarded()) usage_error("--then wants NAME=ARGS_JSON: '" + o.value + "'");
    }
  }

  Module m = load(a.module);
  Host host;
  make_host(host);
  const clap_plugin_t* p = create_first(m, &host.clap);
  const auto* test = ext<gui::ModuleTest>(p, gui::kModuleTestExt);
  if (!test) fail("the module runs no commands (its test extension is missing)");
  if (!state_in.empty()) load_state_file(p, state_in);
  flush_values(p, sets, nullptr);

  Reply r;
  if (!test->command(p, name.c_str(), args.dump().c_str(), &r, on_reply) || !r.called)
    fail("the module did not take the command");
  const auto* params = ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
  const EventList none;
  auto main_thread_work = [&] {
    if (host.callback.exchange(false)) p->on_main_thread(p);
    if (host.flush_req.exchange(false) && params && params->flush) params->flush(p, &none.in, &kIgnoreEvents);
  };
  const auto settle = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    main_thread_work();
    while (test->busy(p) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      main_thread_work();
    }
    if (test->busy(p)) std::cerr << "kst-host: the command's work was still running after " << wait << " s\n";
  };
  settle();
  // A second command once the first one's work has ended: what it left shows there.
  json then = nullptr;
  if (!then_name.empty()) {
    Reply t;
    if (!test->command(p, then_name.c_str(), then_args.dump().c_str(), &t, on_reply) || !t.called)
      fail("the module did not take the command " + then_name);
    settle();
    then = {{"command", then_name}, {"answer", t.answer}, {"error", t.error}};
  }
  // What the command sent (gestures and values) reaches the host through a flush.
  if (params && params->flush) params->flush(p, &none.in, &kIgnoreEvents);

  json ps = json::object();
  for (uint32_t i = 0; params && i < params->count(p); ++i) {
    clap_param_info_t info{};
    double v = 0;
    if (params->get_info(p, i, &info) && params->get_value(p, info.id, &v)) ps[info.name] = v;
  }
  const std::string blob = save_state(p);
  const json saved = json::parse(blob, nullptr, false);
  json state = nullptr;
  if (saved.is_object() && saved.contains("state") && saved["state"].is_string()) {
    const std::string& text = saved["state"].get_ref<const std::string&>();
    state = json::parse(text, nullptr, false);
    if (state.is_discarded()) state = text;  // a state text that is not JSON is printed as text
  }
  if (!state_out.empty()) write_file(state_out, blob);
  p->destroy(p);
  deinit_module(m.entry);

  json out = {{"command", name}, {"answer", r.answer}, {"error", r.error}, {"params", ps}, {"state", state}};
  if (!then_name.empty()) out["then"] = then;
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace kst_host
