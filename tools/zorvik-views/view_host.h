#pragma once
// The panel host of zorvik-views: the synth's rows and live values, sends sanitised by the
// parameter rule the plug-in editor's host uses, a tap whose meter words the script sets, and a
// log of every gesture begin, value, end and command. Commands are logged, never run. MIDI learn
// holds a learn slot and a controller map as the instance's shared block does.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/sanitize.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/project.h"
#include "panels/host/panel_host.h"

namespace zorvik_views {

class ViewHost {
 public:
  struct Send {
    std::string name;
    double value = 0.0;
    std::optional<std::string> gesture;
  };
  struct Command {
    std::string name;
    host::Json args;
  };

  ViewHost() : info_(dsp::builtin_info("zorvik")) {
    for (const dsp::ParamSpec& r : info_->params) {
      rows_.emplace(r.name, &r);
      values_.emplace(std::string(r.name), r.def);
    }
  }

  // A value set before the first frame, sanitised as a send is; false for a name that is no row.
  bool preset(std::string_view name, double value) {
    const dsp::ParamSpec* r = spec(name);
    if (!r) return false;
    values_[std::string(name)] = sanitize(*r, value);
    return true;
  }
  // Every row's live value, as the editor's model snapshot carries them.
  const std::map<std::string, double, std::less<>>& values() const { return values_; }

  // ---- host::PanelHost ----
  double model(std::string_view name) const {
    if (auto it = values_.find(name); it != values_.end()) return it->second;
    return 0.0;
  }
  double value(std::string_view name) const { return model(name); }
  const dsp::ParamSpec* spec(std::string_view name) const {
    auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : it->second;
  }
  void begin(std::string_view name) {
    if (!spec(name) || open_.count(name)) return;
    open_.emplace(name);
    begins.emplace_back(name);
  }
  void send(std::span<const host::Pair> pairs, std::optional<std::string_view> gesture) {
    for (const auto& [name, raw] : pairs) {
      const dsp::ParamSpec* r = spec(name);
      if (!r) continue;
      const double v = sanitize(*r, raw);
      values_.find(name)->second = v;
      const bool was_open = open_.count(name) > 0;
      if (!was_open) begin(name);
      sends.push_back({std::string(name), v, gesture ? std::optional<std::string>(*gesture) : std::nullopt});
      if (!was_open && !gesture) end(name);
    }
  }
  void end(std::string_view name) {
    auto it = open_.find(name);
    if (it == open_.end()) return;
    open_.erase(it);
    ends.emplace_back(name);
  }
  std::optional<host::Outcome> command(std::string_view name, const host::Json& args) {
    commands.push_back({std::string(name), args});
    return std::nullopt;
  }
  void request(std::string_view, std::string_view name, const host::Json& args) {
    commands.push_back({std::string(name), args});
  }
  std::optional<host::Outcome> reply(std::string_view) { return std::nullopt; }
  std::optional<host::Json> hook(std::string_view, const host::Json&) { return std::nullopt; }
  void status(std::string_view, bool) {}
  void pick_file(std::string_view, std::string_view, std::string_view, std::span<const std::string>) {}
  std::optional<std::vector<std::string>> pending_drop() const { return std::nullopt; }
  std::optional<std::vector<std::string>> take_drop() { return std::nullopt; }
  void midi_learn(std::string_view name, bool on) {
    const int slot = slot_of(name);
    if (slot == 0) return;
    if (on)
      learn_ = slot;
    else if (learn_ == slot)
      learn_ = 0;
  }
  void midi_forget(std::string_view name) {
    const int slot = slot_of(name);
    for (int& e : cc_map_)
      if (slot != 0 && e == slot) e = 0;
  }
  std::optional<host::MidiLink> midi_link(std::string_view name) const {
    const int slot = slot_of(name);
    if (slot == 0) return std::nullopt;
    host::MidiLink l;
    for (size_t c = 0; c < cc_map_.size(); ++c)
      if (cc_map_[c] == slot) {
        l.controller = "CC " + std::to_string(c);
        break;
      }
    l.learning = learn_ == slot;
    return l;
  }
  double now() const { return now_; }
  double dt() const { return dt_; }
  std::shared_ptr<dsp::tap::FxTap> tap() const { return tap_; }
  std::shared_ptr<const model::Project> project() const { return project_; }

  // ---- the run ----
  void set_tap(std::shared_ptr<dsp::tap::FxTap> tap) { tap_ = std::move(tap); }
  void set_time(double now, double dt) {
    now_ = now;
    dt_ = dt;
  }

  std::vector<Send> sends;
  std::vector<std::string> begins, ends;
  std::vector<Command> commands;

 private:
  double sanitize(const dsp::ParamSpec& r, double v) const { return dsp::sanitize(r, v, info_->id, info_->snap); }
  // The parameter's position in the table + 1, as the learn slot and controller map hold it; 0
  // for a name that is no row.
  int slot_of(std::string_view name) const {
    for (size_t i = 0; i < info_->params.size(); ++i)
      if (info_->params[i].name == name) return int(i) + 1;
    return 0;
  }

  const dsp::BuiltinInfo* info_;
  std::map<std::string_view, const dsp::ParamSpec*, std::less<>> rows_;
  std::map<std::string, double, std::less<>> values_;
  std::set<std::string, std::less<>> open_;
  std::array<int, 120> cc_map_{};
  int learn_ = 0;
  double now_ = 0.0, dt_ = 1.0 / 60.0;
  std::shared_ptr<dsp::tap::FxTap> tap_;
  std::shared_ptr<const model::Project> project_ = std::make_shared<model::Project>();
};

static_assert(host::PanelHost<ViewHost>);

}  // namespace zorvik_views
