/*
 * Keeps a panel's host state in public containers that a test fills beforehand and inspects
 * afterwards. Gestures pass from send through begin and end, which share the open_ set and append
 * to events; values holds what model and value read back. Names without an entry in rows are
 * ignored by begin and send, so a test must fill rows before it can expect events. Commands and
 * requests are only logged, and reply hands out what the test itself put in replies.
 */
#pragma once
// A panel host for tests of panels and widgets: plain maps of values and rows, and a log of every
// gesture and value a panel sends, in order. It follows the plug-in editor's gesture rules
// (one-shot sends are begin, value, end; named sends stay open until end) without any instance.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "panels/host/panel_host.h"

namespace host {

class TestHost {
 public:
  struct Event {
    enum Kind : uint8_t { Begin, Value, End };
    Kind kind;
    std::string param;
    double value = 0.0;
    friend bool operator==(const Event&, const Event&) = default;
  };

  std::vector<dsp::ParamSpec> rows;      // the shown device's rows (host parameters)
  std::map<std::string, double> values;  // live values; a row without one reads its default
  std::vector<Event> events;
  std::map<std::string, Outcome> replies;
  std::vector<std::pair<std::string, Json>> commands_seen;
  std::string status_text;
  bool status_error = false;
  std::optional<std::vector<std::string>> drop;
  double time = 0.0, frame_dt = 1.0 / 60.0;
  std::shared_ptr<const model::Project> shared_project = std::make_shared<model::Project>();

  double model(std::string_view name) const {
    // A stored value wins even when no row has that name; without one, a row whose default is 0.5
    // reads 0.5, and an unknown name reads 0.
    if (auto it = values.find(std::string(name)); it != values.end()) return it->second;
    const dsp::ParamSpec* r = spec(name);
    return r ? r->def : 0.0;
  }
  double value(std::string_view name) const { return model(name); }
  const dsp::ParamSpec* spec(std::string_view name) const {
    // The first match wins, and the pointer leads into rows, so it must not be kept across a
    // change to that vector.
    for (const auto& r : rows)
      if (r.name == name) return &r;
    return nullptr;
  }
  void begin(std::string_view name) {
    if (!spec(name) || open_.count(std::string(name))) return;
    open_.insert(std::string(name));
    events.push_back({Event::Begin, std::string(name), 0.0});
  }
  void send(std::span<const Pair> pairs, std::optional<std::string_view> gesture) {
    for (const auto& [name, v] : pairs) {
      const dsp::ParamSpec* r = spec(name);
      if (!r) continue;
      // With a range of 0 to 1, a value of 1.5 is stored and logged as 1.
      const double clamped = v < r->min ? r->min : (v > r->max ? r->max : v);
      values[std::string(name)] = clamped;
      // Read before begin adds the name to open_; read afterwards it would be true every time and
      // a one-shot send would never log its End.
      const bool was_open = open_.count(std::string(name)) > 0;
      if (!was_open) begin(name);
      events.push_back({Event::Value, std::string(name), clamped});
      if (!was_open && !gesture) end(name);
    }
  }
  void end(std::string_view name) {
    // erase returns how many names it removed, so ending a closed gesture logs nothing.
    if (!open_.erase(std::string(name))) return;
    events.push_back({Event::End, std::string(name), 0.0});
  }
  std::optional<Outcome> command(std::string_view name, const Json& args) {
    commands_seen.emplace_back(std::string(name), args);
    return std::nullopt;
  }
  void request(std::string_view key, std::string_view name, const Json& args) {
    commands_seen.emplace_back(std::string(name), args);
    (void)key;
  }
  std::optional<Outcome> reply(std::string_view key) {
    auto it = replies.find(std::string(key));
    if (it == replies.end()) return std::nullopt;
    // Moved out first, because erase destroys the entry; a second reply for the key then finds
    // nothing.
    Outcome o = std::move(it->second);
    replies.erase(it);
    return o;
  }
  std::optional<Json> hook(std::string_view, const Json&) { return std::nullopt; }
  void status(std::string_view text, bool error) {
    status_text = std::string(text);
    status_error = error;
  }
  void pick_file(std::string_view, std::string_view, std::string_view, std::span<const std::string>) {}
  std::optional<std::vector<std::string>> pending_drop() const { return drop; }
  std::optional<std::vector<std::string>> take_drop() { return std::exchange(drop, std::nullopt); }
  void midi_learn(std::string_view, bool) {}
  void midi_forget(std::string_view) {}
  std::optional<MidiLink> midi_link(std::string_view name) const {
    if (!spec(name)) return std::nullopt;
    return MidiLink{};
  }
  double now() const { return time; }
  double dt() const { return frame_dt; }
  std::shared_ptr<dsp::tap::FxTap> tap() const { return nullptr; }
  std::shared_ptr<const model::Project> project() const { return shared_project; }

  bool is_open(std::string_view name) const { return open_.count(std::string(name)) > 0; }

 private:
  std::set<std::string> open_;
};

static_assert(PanelHost<TestHost>);

}  // namespace host
