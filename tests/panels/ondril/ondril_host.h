#pragma once
// A panel host for the wavetable synth panel's tests: the synth's rows in a test host that also
// records the requests, commands, status lines and MIDI calls a panel makes, hands out a tap
// when the test made one and reports a controller routed to a parameter.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/host/test_host.h"

namespace testing_ondril {

using nlohmann::json;

// A panel host over the synth's rows that records requests, commands and status lines, and
// hands out a tap when the test made one.
struct Host : host::TestHost {
  struct Call {
    std::string key, name;
    json args;
  };
  std::shared_ptr<dsp::tap::FxTap> the_tap;
  std::vector<Call> requests, commands;
  std::vector<std::pair<std::string, bool>> statuses;

  Host() { rows.assign(dsp::ondril::PARAMS.begin(), dsp::ondril::PARAMS.end()); }
  std::shared_ptr<dsp::tap::FxTap> tap() const { return the_tap; }
  void request(std::string_view key, std::string_view name, const json& args) {
    requests.push_back({std::string(key), std::string(name), args});
  }
  std::optional<host::Outcome> command(std::string_view name, const json& args) {
    commands.push_back({{}, std::string(name), args});
    return std::nullopt;
  }
  void status(std::string_view text, bool error) { statuses.emplace_back(std::string(text), error); }
  std::map<std::string, std::string> controllers;  // parameter -> "CC {}"
  std::vector<std::string> forgotten;
  std::optional<host::MidiLink> midi_link(std::string_view name) const {
    if (!spec(name)) return std::nullopt;
    host::MidiLink l;
    if (auto it = controllers.find(std::string(name)); it != controllers.end()) l.controller = it->second;
    return l;
  }
  void midi_forget(std::string_view name) { forgotten.emplace_back(name); }
  size_t count(std::string_view name) const {
    size_t n = 0;
    for (const Call& c : commands) n += c.name == name;
    return n;
  }
};
static_assert(host::PanelHost<Host>);

}  // namespace testing_ondril
