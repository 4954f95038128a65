#pragma once
// A panel host for tests: the parameter rows of one device, the live values, the open gestures,
// the learn slot and controller map, the requests with the replies waiting for them, the status
// lines, the synchronous commands, open-file dialogs and drops, the instance's tap, and a log of
// every begin, value and end the host would hand to the audio thread, following the host's rules
// for sends (a send without a gesture name is a complete begin, value, end unless a gesture on
// the parameter is open).
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/commands/outcome.h"
#include "engine/dsp/params.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/param/midi_link.h"

namespace testing_host {

struct Event {
  enum Kind { Begin, Value, End } kind;
  std::string name;
  double value = 0.0;
  std::optional<std::string> gesture;  // values: the gesture name the send carried
  Event(Kind k, std::string n, double v = 0.0, std::optional<std::string> g = std::nullopt)
      : kind(k), name(std::move(n)), value(v), gesture(std::move(g)) {}
  friend bool operator==(const Event&, const Event&) = default;
};

struct FakeHost {
  std::vector<dsp::ParamSpec> rows;
  std::map<std::string, double, std::less<>> values;  // host parameters and their live values
  std::set<std::string, std::less<>> open;
  std::vector<Event> log;
  std::optional<std::string> learn_slot;
  std::map<int, std::string> cc_map;
  std::vector<std::string> calls;  // midi_learn / midi_forget calls, as text
  struct Request {
    std::string key, name;
    nlohmann::json args;
  };
  std::vector<Request> requests;                                  // requests, in order
  std::map<std::string, commands::Outcome, std::less<>> replies;  // answers waiting to be taken
  std::vector<std::pair<std::string, bool>> statuses;             // status lines (text, error)
  std::optional<nlohmann::json> hook_answer;  // what every host hook answers
  std::vector<std::string> hooks_asked;       // the names of the hooks asked, in order
  struct Command {
    std::string name;
    nlohmann::json args;
  };
  std::vector<Command> command_log;                   // synchronous commands, in order (none answered)
  std::vector<std::vector<std::string>> dialogs;      // open-file dialogs: key, title, filter, extensions...
  std::optional<std::vector<std::string>> drop;       // files dropped and not yet taken
  std::shared_ptr<dsp::tap::FxTap> shown_tap;         // the instance's tap, null while none runs
  double frame_dt = 1.0 / 60.0;                       // the time since the last frame

  explicit FakeHost(std::vector<dsp::ParamSpec> r) : rows(std::move(r)) {
    for (const auto& row : rows) values.emplace(std::string(row.name), row.def);
  }

  const dsp::ParamSpec* row(std::string_view name) const {
    for (const auto& r : rows)
      if (r.name == name) return &r;
    return nullptr;
  }
  bool is_param(std::string_view name) const { return values.find(name) != values.end(); }

  double model(std::string_view name) const {
    if (auto it = values.find(name); it != values.end()) return it->second;
    if (const auto* r = row(name)) return r->def;
    return 0.0;
  }
  double value(std::string_view name) const { return model(name); }
  std::optional<dsp::ParamSpec> spec(std::string_view name) const {
    if (const auto* r = row(name)) return *r;
    return std::nullopt;
  }
  void begin(std::string_view name) {
    if (!is_param(name) || open.count(name)) return;
    open.emplace(name);
    log.push_back({Event::Begin, std::string(name)});
  }
  void send(std::span<const std::pair<std::string_view, double>> pairs, std::optional<std::string_view> gesture) {
    for (auto [name, v] : pairs) {
      if (!is_param(name)) continue;
      const auto* r = row(name);
      if (r) v = v < r->min ? r->min : v > r->max ? r->max : v;
      values.find(name)->second = v;
      const bool was_open = open.count(name) > 0;
      if (!was_open) {
        open.emplace(name);
        log.push_back({Event::Begin, std::string(name)});
      }
      log.push_back({Event::Value, std::string(name), v,
                     gesture ? std::optional<std::string>(std::string(*gesture)) : std::nullopt});
      if (!was_open && !gesture) {
        open.erase(open.find(name));
        log.push_back({Event::End, std::string(name)});
      }
    }
  }
  void end(std::string_view name) {
    auto it = open.find(name);
    if (it == open.end()) return;
    open.erase(it);
    log.push_back({Event::End, std::string(name)});
  }
  void request(std::string_view key, std::string_view name, const nlohmann::json& args) {
    requests.push_back({std::string(key), std::string(name), args});
  }
  std::optional<commands::Outcome> reply(std::string_view key) {
    auto it = replies.find(key);
    if (it == replies.end()) return std::nullopt;
    commands::Outcome o = std::move(it->second);
    replies.erase(it);
    return o;
  }
  void status(std::string_view text, bool error) { statuses.emplace_back(std::string(text), error); }
  std::optional<commands::Outcome> command(std::string_view name, const nlohmann::json& args) {
    command_log.push_back({std::string(name), args});
    return std::nullopt;
  }
  void pick_file(std::string_view key, std::string_view title, std::string_view filter,
                 std::span<const std::string> extensions) {
    std::vector<std::string> d{std::string(key), std::string(title), std::string(filter)};
    d.insert(d.end(), extensions.begin(), extensions.end());
    dialogs.push_back(std::move(d));
  }
  std::optional<std::vector<std::string>> pending_drop() const { return drop; }
  std::optional<std::vector<std::string>> take_drop() { return std::exchange(drop, std::nullopt); }
  double dt() const { return frame_dt; }
  std::shared_ptr<dsp::tap::FxTap> tap() const { return shown_tap; }
  std::optional<nlohmann::json> hook(std::string_view name, const nlohmann::json&) {
    hooks_asked.emplace_back(name);
    return hook_answer;
  }
  std::optional<param::MidiLink> midi_link(std::string_view name) const {
    if (!is_param(name)) return std::nullopt;
    param::MidiLink l;
    for (const auto& [cc, p] : cc_map)
      if (p == name) {
        l.cc = "CC " + std::to_string(cc);
        break;
      }
    l.learning = learn_slot && *learn_slot == name;
    return l;
  }
  void midi_learn(std::string_view name, bool on) {
    if (!is_param(name)) return;
    calls.push_back(std::string("learn ") + (on ? "on " : "off ") + std::string(name));
    if (on) learn_slot = std::string(name);
    else if (learn_slot && *learn_slot == name) learn_slot.reset();
  }
  void midi_forget(std::string_view name) {
    if (!is_param(name)) return;
    calls.push_back("forget " + std::string(name));
    std::erase_if(cc_map, [&](const auto& e) { return e.second == name; });
  }
};

}  // namespace testing_host
