#pragma once
// The plug-in editor's panel host: what a panel reaches of its instance, through the operations
// of host::PanelHost (see panels/host/panel_host.h), plus the frame bookkeeping the editor drives:
// owed gesture ends and note-offs, the request workers' answers, the status line, the pending
// file dialog and the pending drop.
//
// Everything runs on the host's main thread except the request workers, which see only their
// own copy of the device model and the answer channel.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clap-plugins/gui/file_dialog.h"
#include "clap-plugins/gui/workers.h"
#include "clap-plugins/rt/shared.h"
#include "engine/dsp/registry.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/host/panel_host.h"
#include "panels/ui/geom.h"

namespace gui::editor {

// What the panel host calls of its instance; the editor wires it to plugin::Instance, tests to
// recorders. Every member may be empty.
struct InstanceLink {
  std::function<void(bool force)> pump;                           // the edit pump
  std::function<std::optional<std::string>()> state_text;         // the device state text
  std::function<void(std::optional<std::string>)> set_state_text; // a new device state text
  std::function<void()> mark_dirty;                               // host state extension
  std::function<void()> request_flush;                            // clap_host_params.request_flush
  std::function<void()> request_process;                          // clap_host.request_process
  std::function<bool(uint32_t w, uint32_t h)> request_resize;     // clap_host_gui.request_resize (pixels)
};

struct StatusLine {
  std::string text;
  bool error = false;
  double time = 0.0;  // frame time it was set at
};

class PlugHost {
 public:
  PlugHost(std::shared_ptr<rt::Shared> shared, std::string device_id, std::string display_name, InstanceLink link);
  ~PlugHost();
  PlugHost(const PlugHost&) = delete;
  PlugHost& operator=(const PlugHost&) = delete;

  // ---- host::PanelHost ----
  double model(std::string_view name) const;
  double value(std::string_view name) const { return model(name); }
  const dsp::ParamSpec* spec(std::string_view name) const;
  void begin(std::string_view name);
  void begin(std::string_view name, std::string_view /*gesture*/) { begin(name); }
  void send(std::span<const host::Pair> pairs, std::optional<std::string_view> gesture);
  void end(std::string_view name);
  std::optional<host::Outcome> command(std::string_view name, const host::Json& args);
  void request(std::string_view key, std::string_view name, const host::Json& args);
  std::optional<host::Outcome> reply(std::string_view key);
  std::optional<host::Json> hook(std::string_view name, const host::Json& args);
  void status(std::string_view text, bool error);
  void pick_file(std::string_view key, std::string_view title, std::string_view filter_name,
                 std::span<const std::string> extensions);
  std::optional<std::vector<std::string>> pending_drop() const { return drop_; }
  std::optional<std::vector<std::string>> take_drop() { return std::exchange(drop_, std::nullopt); }
  void midi_learn(std::string_view name, bool on);
  void midi_forget(std::string_view name);
  std::optional<host::MidiLink> midi_link(std::string_view name) const;
  double now() const { return now_; }
  double dt() const { return dt_; }
  std::shared_ptr<dsp::tap::FxTap> tap() const { return tap_; }
  // Whether the tap's device has run a block since its build went live or was last reset.
  bool tap_measured() const;
  // The editor's shared project model: the host's sample rate and tempo, no tempo changes. It is
  // made anew (never changed in place) when either changes, so a panel may keep the reference it
  // took for one call while the next frame holds a new one.
  std::shared_ptr<const model::Project> project() const { return project_; }

  // ---- further instance data the panels read ----
  std::optional<uint32_t> index(std::string_view name) const;
  uint32_t cc_entry(uint32_t controller) const;  // parameter index + 1, or 0
  uint32_t learn_slot() const;                   // parameter index + 1, or 0
  double sample_rate() const;
  double position_sec() const;
  const host::Session* session() const { return nullptr; }
  void request_process();
  void open_url(std::string_view address);
  // Asks the host for a new editor size in points, clamped by the editor's size rules; answers
  // whether the host took it (false while no editor wired it or the host has no GUI extension).
  bool request_size(ui::Vec2 points) { return size_request_ && size_request_(points); }
  void set_size_request(std::function<bool(ui::Vec2)> f) { size_request_ = std::move(f); }
  const model::Plugin& snapshot() const { return snapshot_; }
  uint64_t revision() const { return revision_; }
  const StatusLine& status_line() const { return status_; }
  const std::string& device_id() const { return device_id_; }
  const std::string& display_name() const { return name_; }

  // ---- the editor's frame ----
  // Steps 1 to 7 of a frame: the time, owed ends and note-offs, due audition note-offs, the
  // edit pump, the workers' answers, the model snapshot and tap, the pending file dialog.
  void begin_frame(double now, double dt);
  // The gesture sweep (open gestures idle for 0.5 s while no widget is active are ended) and
  // the flush request when a value was touched.
  void end_frame(bool widget_active);
  // Editor close: ends every open gesture, flushes pending note-offs, forces the edit pump,
  // and waits for running workers (their answers are dropped).
  void close();

  // A drop on the view (replaces an untaken older one).
  void set_drop(std::vector<std::string> paths, ui::Vec2 pos);
  std::optional<ui::Vec2> drop_position() const { return drop_pos_; }

  // Widgets bound to a parameter may report their rectangle for tests (kst-host gui --drag).
  void expose_rect(std::string_view name, ui::Rect rect) { rects_[std::string(name)] = rect; }
  std::optional<ui::Rect> rect_of(std::string_view name) const;
  // Every rectangle the last frame exposed, by name.
  const std::map<std::string, ui::Rect, std::less<>>& rects() const { return rects_; }

  bool is_open(std::string_view name) const;
  size_t owed() const;
  bool file_dialog_running() const { return dialog_ && dialog_->running(); }
  // Panel requests still queued or running, or a file dialog open.
  bool busy() const { return workers_->running() + workers_->queued() > 0 || file_dialog_running(); }

  // The dialog program (tests point it at a script); "zenity" by default.
  void set_dialog_program(std::string program) { dialog_program_ = std::move(program); }

 private:
  struct NoteOff {
    uint8_t key;
    double due;
  };
  struct FileAsk {
    std::string key, title, filter_name;
    std::vector<std::string> extensions;
  };

  bool push(rt::GuiEv ev);
  void push_end(uint32_t index);
  void push_owed_offs();
  void note_on(uint8_t key, uint8_t velocity, double seconds, uint8_t cue = 0);
  // The device's audition (its record's editor hook), for its audition command.
  void audition(const host::Json& args);
  void refresh();
  model::Plugin make_model() const;
  void refresh_project();
  void apply(const model::Plugin& before, const model::Plugin& after);
  void drain_answers();
  void poll_dialog();

  std::shared_ptr<rt::Shared> shared_;
  const params::Table& table_;
  std::string device_id_, name_;
  InstanceLink link_;
  std::span<const dsp::ParamSpec> rows_;
  dsp::EditorHooks hooks_;
  std::map<std::string, const dsp::ParamSpec*, std::less<>> row_by_name_;

  std::vector<uint8_t> open_;        // per host parameter
  std::vector<uint8_t> owed_end_;    // an end that did not fit into the ring
  std::vector<double> last_value_;   // frame time of the last value sent in an open gesture
  std::vector<NoteOff> note_offs_;   // scheduled audition note-offs
  std::vector<uint8_t> owed_offs_;   // note-offs that did not fit
  bool touched_ = false;

  double now_ = 0.0, dt_ = 0.0;
  std::shared_ptr<dsp::tap::FxTap> tap_;
  model::Plugin snapshot_;
  uint64_t revision_ = 0;
  std::shared_ptr<const model::Project> project_;
  StatusLine status_;

  std::map<std::string, host::Outcome, std::less<>> replies_;
  std::shared_ptr<Workers> workers_;
  std::optional<FileAsk> ask_;
  std::optional<std::string> dialog_key_;
  std::unique_ptr<FileDialog> dialog_;
  std::string dialog_program_ = "zenity";
  std::optional<std::vector<std::string>> drop_;
  std::optional<ui::Vec2> drop_pos_;
  std::map<std::string, ui::Rect, std::less<>> rects_;
  std::function<bool(ui::Vec2)> size_request_;
};

static_assert(host::PanelHost<PlugHost>);

}  // namespace gui::editor
