/*
 * Carries a panel's edits, notes and commands to one plug-in instance and brings its state back
 * once per frame. An edit is stored in the shared block at once and also queued as begin, value
 * and end events; an end or note-off the ring refuses is kept and retried. Commands run on a copy
 * of the model and only the differences are written back, whether they ran here or on a worker.
 * begin_frame goes before the drawing and end_frame after it, and close ends what is still open.
 */
#include "clap-plugins/gui/plug_host.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/commands/dispatcher.h"
#include "engine/dsp/registry.h"
#include "engine/util/utf8.h"
#include "panels/host/open_url.h"

namespace gui::editor {

namespace {
// Seconds a note sounds when the device has no audition hook to set its length.
constexpr double kAuditionSeconds = 0.6;
// Seconds without a new value after which end_frame ends an open gesture.
constexpr double kIdleGesture = 0.5;

// An unsigned JSON integer capped at 127, or none for any other value.
std::optional<uint32_t> midi_arg(const host::Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  // The cap is applied in 64 bits before narrowing, so 300 gives 127 and a huge number cannot wrap
  // to a small one. A float such as 60.0 was already turned away above.
  if (it->is_number_unsigned()) return uint32_t(std::min<uint64_t>(it->get<uint64_t>(), 127));
  const int64_t v = it->get<int64_t>();
  if (v < 0) return std::nullopt;
  return uint32_t(std::min<int64_t>(v, 127));
}
}  // namespace

// table_ refers into shared_, which this object keeps alive. The per-parameter vectors are sized
// from that table, so an index it returns is valid in each of them.
PlugHost::PlugHost(std::shared_ptr<rt::Shared> shared, std::string device_id, std::string display_name,
                   InstanceLink link)
    : shared_(std::move(shared)),
      table_(shared_->table),
      device_id_(std::move(device_id)),
      name_(std::move(display_name)),
      link_(std::move(link)),
      open_(table_.size(), 0),
      owed_end_(table_.size(), 0),
      last_value_(table_.size(), 0.0),
      workers_(std::make_shared<Workers>()) {
  if (const dsp::BuiltinInfo* info = dsp::builtin_info(device_id_)) {
    rows_ = info->params;
    hooks_ = info->editor_hooks;
  }
  for (const auto& r : rows_) row_by_name_.emplace(r.name, &r);
  // Built here so that snapshot() and project() have content before the first frame.
  snapshot_ = make_model();
  refresh_project();
}

PlugHost::~PlugHost() { workers_->stop(); }

// ---- values and gestures ----

double PlugHost::model(std::string_view name) const {
  // The live value comes first; a row that is not in the host's table answers its default, and an
  // unknown name answers 0.
  const int i = table_.index(name);
  if (i >= 0) return shared_->value(uint32_t(i));
  if (const dsp::ParamSpec* r = spec(name)) return r->def;
  return 0.0;
}

const dsp::ParamSpec* PlugHost::spec(std::string_view name) const {
  auto it = row_by_name_.find(name);
  return it == row_by_name_.end() ? nullptr : it->second;
}

bool PlugHost::push(rt::GuiEv ev) { return shared_->gui.push(ev); }

bool PlugHost::tap_measured() const { return shared_->tap_measured(); }

void PlugHost::push_end(uint32_t i) {
  if (!push(rt::GuiEv::end_of(i))) owed_end_[i] = 1;  // retried at the start of the next frame
}

// Note-offs a full ring refused earlier, oldest first, as far as the ring takes them.
void PlugHost::push_owed_offs() {
  while (!owed_offs_.empty()) {
    if (!push(rt::GuiEv::note_off(owed_offs_.front()))) break;
    owed_offs_.erase(owed_offs_.begin());
  }
}

void PlugHost::begin(std::string_view name) {
  const int i = table_.index(name);
  // Unknown names and gestures already open are ignored, so repeated calls queue a single begin.
  if (i < 0 || open_[size_t(i)]) return;
  open_[size_t(i)] = 1;
  // The idle time counts from the begin, so a gesture that never sends a value is still swept up.
  last_value_[size_t(i)] = now_;
  // An end still owed from an earlier gesture goes first, so the host sees them in order.
  if (owed_end_[size_t(i)]) {
    if (push(rt::GuiEv::end_of(uint32_t(i)))) owed_end_[size_t(i)] = 0;
  }
  push(rt::GuiEv::begin_of(uint32_t(i)));  // a full ring drops the begin; the gesture counts as open all the same
  touched_ = true;
}

void PlugHost::send(std::span<const host::Pair> pairs, std::optional<std::string_view> gesture) {
  // Without a gesture, an edit of a closed parameter becomes begin, value and end in one call.
  // With one it stays open until end() or the idle sweep. A parameter that was already open stays
  // open either way.
  for (const auto& [name, raw] : pairs) {
    const int si = table_.index(name);
    if (si < 0) continue;
    const uint32_t i = uint32_t(si);
    const double v = table_.sanitize(i, raw);
    // Storing the sanitized value first lets model() read it back at once, before the queued event
    // is handled.
    shared_->store(i, v);
    const bool was_open = open_[i] != 0;
    if (!was_open) begin(name);
    push(rt::GuiEv::value_of(i, v));  // a dropped value is harmless: the live value is already in the shared block
    last_value_[i] = now_;
    if (!was_open && !gesture) {
      open_[i] = 0;  // a one-shot edit leaves nothing open
      push_end(i);
    }
  }
  touched_ = true;
}

void PlugHost::end(std::string_view name) {
  const int i = table_.index(name);
  // Ending a closed gesture does nothing, so a late call after the idle sweep sends no second end.
  if (i < 0 || !open_[size_t(i)]) return;
  open_[size_t(i)] = 0;
  push_end(uint32_t(i));
  touched_ = true;
}

bool PlugHost::is_open(std::string_view name) const {
  const int i = table_.index(name);
  return i >= 0 && open_[size_t(i)];
}

size_t PlugHost::owed() const {
  return size_t(std::count(owed_end_.begin(), owed_end_.end(), 1)) + owed_offs_.size();
}

// ---- notes ----

void PlugHost::note_on(uint8_t key, uint8_t velocity, double seconds, uint8_t cue) {
  if (!push(rt::GuiEv::note_on(key, velocity, cue))) return;  // nothing sounds, so nothing needs ending
  note_offs_.push_back({key, now_ + seconds});
}

// ---- commands ----

void PlugHost::audition(const host::Json& args) {
  const std::optional<uint32_t> vel = midi_arg(args, "velocity");
  // A given velocity is raised to at least 1, because MIDI reads a note-on with velocity 0 as a
  // note-off.
  const uint8_t velocity = uint8_t(vel ? std::max<uint32_t>(*vel, 1) : 110);
  if (!hooks_.audition) {
    // "pad" wins over "note", and key 60 is used when neither is a valid number.
    std::optional<uint32_t> key = midi_arg(args, "pad");
    if (!key) key = midi_arg(args, "note");
    note_on(uint8_t(key.value_or(60)), velocity, kAuditionSeconds);
    return;
  }
  refresh();
  const dsp::Audition a = hooks_.audition(make_model(), args, shared_->load_tap());
  if (!a.error.empty()) status(a.error, true);
  if (a.note) note_on(*a.note, velocity, a.seconds, a.cue);
  if (a.process) request_process();
}

std::optional<host::Outcome> PlugHost::command(std::string_view name, const host::Json& args) {
  // The audition command never reaches the dispatcher and has no outcome; its errors show only in
  // the status line.
  if (!hooks_.audition_command.empty() && name == hooks_.audition_command) {
    audition(args);
    return std::nullopt;
  }
  // The command edits only the copy, so a failure or an exception leaves the instance untouched,
  // and apply can compare the two.
  model::Plugin before = make_model();
  model::Plugin copy = before;
  host::Outcome o;
  try {
    o = commands::plugin_command(name, args, copy);
  } catch (const std::exception& e) {
    o = host::Outcome::fail(e.what());
  }
  if (o.is_not_mine()) o = host::Outcome::fail("That lives in Kestrune");
  if (o.is_error()) {
    status(o.error, true);
    return o;
  }
  apply(before, copy);
  return o;
}

void PlugHost::request(std::string_view key, std::string_view name, const host::Json& args) {
  // The worker gets a model built here on the calling thread, so it never reads live instance
  // data.
  workers_->submit(std::string(key), std::string(name), args, make_model());
}

std::optional<host::Outcome> PlugHost::reply(std::string_view key) {
  auto it = replies_.find(key);
  if (it == replies_.end()) return std::nullopt;
  host::Outcome o = std::move(it->second);
  // An answer is handed out once; asking again for the key gives none until another arrives.
  replies_.erase(it);
  return o;
}

std::optional<host::Json> PlugHost::hook(std::string_view name, const host::Json& args) {
  if (!hooks_.hook) return std::nullopt;
  return hooks_.hook(name, args);
}

void PlugHost::status(std::string_view text, bool error) { status_ = {std::string(text), error, now_}; }

void PlugHost::pick_file(std::string_view key, std::string_view title, std::string_view filter_name,
                         std::span<const std::string> extensions) {
  // Only noted here; poll_dialog starts the dialog on a later frame. A second request before then
  // replaces the first.
  ask_ = FileAsk{std::string(key), std::string(title), std::string(filter_name),
                 std::vector<std::string>(extensions.begin(), extensions.end())};
}

// ---- MIDI learn ----

void PlugHost::midi_learn(std::string_view name, bool on) {
  const int i = table_.index(name);
  if (i < 0) return;
  // Slots are the index plus one, so that 0 can mean none: parameter 4 uses slot 5.
  const uint32_t slot = uint32_t(i) + 1;
  if (on) {
    shared_->learn.store(slot, std::memory_order_seq_cst);
  } else {
    uint32_t expected = slot;
    // Learning is switched off only if it still waits for this parameter; a plain store could
    // cancel another one's.
    shared_->learn.compare_exchange_strong(expected, 0);
  }
}

void PlugHost::midi_forget(std::string_view name) {
  const int i = table_.index(name);
  if (i < 0) return;
  const uint32_t slot = uint32_t(i) + 1;
  // Clears each controller mapped to the parameter, since several may point at it.
  for (auto& e : shared_->cc_map) {
    uint32_t expected = slot;
    e.compare_exchange_strong(expected, 0);
  }
  if (link_.mark_dirty) link_.mark_dirty();
}

std::optional<host::MidiLink> PlugHost::midi_link(std::string_view name) const {
  const int i = table_.index(name);
  if (i < 0) return std::nullopt;
  const uint32_t slot = uint32_t(i) + 1;
  host::MidiLink l;
  // Stops at the lowest mapped controller, so only that one is reported.
  for (uint32_t c = 0; c < rt::kCcCount; ++c)
    if (shared_->cc_map[c].load(std::memory_order_acquire) == slot) {
      l.controller = "CC " + std::to_string(c);
      break;
    }
  l.learning = shared_->learn.load(std::memory_order_acquire) == slot;
  return l;
}

// ---- instance data ----

std::optional<uint32_t> PlugHost::index(std::string_view name) const {
  const int i = table_.index(name);
  if (i < 0) return std::nullopt;
  return uint32_t(i);
}
uint32_t PlugHost::cc_entry(uint32_t c) const {
  return c < rt::kCcCount ? shared_->cc_map[c].load(std::memory_order_acquire) : 0;
}
uint32_t PlugHost::learn_slot() const { return shared_->learn.load(std::memory_order_acquire); }
double PlugHost::sample_rate() const { return shared_->sample_rate.load(std::memory_order_relaxed); }
double PlugHost::position_sec() const {
  // The position is kept as the bits of a double in an integer atomic and turned back here.
  return std::bit_cast<double>(shared_->position_seconds_bits.load(std::memory_order_relaxed));
}
void PlugHost::request_process() {
  if (link_.request_process) link_.request_process();
}
void PlugHost::open_url(std::string_view address) { host::open_url(address); }

std::optional<ui::Rect> PlugHost::rect_of(std::string_view name) const {
  auto it = rects_.find(name);
  if (it == rects_.end()) return std::nullopt;
  return it->second;
}

void PlugHost::set_drop(std::vector<std::string> paths, ui::Vec2 pos) {
  drop_ = std::move(paths);
  drop_pos_ = pos;
}

// ---- the model ----

model::Plugin PlugHost::make_model() const {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = device_id_;
  m.name = name_;
  if (link_.state_text) m.state = link_.state_text();
  for (uint32_t i = 0; i < table_.size(); ++i) m.params[table_.defs[i].name] = shared_->value(i);
  if (const int sc = table_.index("sc_external"); sc >= 0 && shared_->value(uint32_t(sc)) >= 0.5) m.sidechain = "host";
  return m;
}

void PlugHost::apply(const model::Plugin& before, const model::Plugin& after) {
  // Only what the command changed relative to the copy it started from is applied, so that a
  // request answered late does not undo edits made while it ran.
  std::vector<std::string> names;
  std::vector<double> values;
  for (uint32_t i = 0; i < table_.size(); ++i) {
    const auto& d = table_.defs[i];
    auto b = before.params.find(d.name);
    auto a = after.params.find(d.name);
    // A parameter missing from a model counts as its default, so adding an entry equal to the
    // default is no change.
    const double bv = b == before.params.end() ? d.def : b->second;
    const double av = a == after.params.end() ? d.def : a->second;
    // NaN differs from itself, so without the second test two NaN values would be sent as an edit.
    if (bv != av && !(std::isnan(bv) && std::isnan(av))) {
      names.push_back(d.name);
      values.push_back(av);
    }
  }
  if (!names.empty()) {
    std::vector<host::Pair> pairs;
    for (size_t k = 0; k < names.size(); ++k) pairs.emplace_back(names[k], values[k]);
    send(pairs, std::nullopt);
  }
  if (before.state != after.state) {
    // The new text is set before the pump runs and before the host is told that its saved state is
    // out of date.
    if (link_.set_state_text) link_.set_state_text(after.state);
    if (link_.pump) link_.pump(false);
    if (link_.mark_dirty) link_.mark_dirty();
  }
}

void PlugHost::drain_answers() {
  for (Answer& a : workers_->drain()) {
    // A failed request changes nothing but still leaves its reply. A newer answer under the same
    // key replaces one nobody took.
    if (a.answer.is_value() && a.after) apply(a.before, *a.after);
    replies_.insert_or_assign(a.key, std::move(a.answer));
  }
}

void PlugHost::refresh() {
  tap_ = shared_->load_tap();
  model::Plugin m = make_model();
  // The revision rises only on a real change, so a panel can compare it to tell whether its cached
  // data is stale.
  if (m.params != snapshot_.params || m.state != snapshot_.state || m.sidechain != snapshot_.sidechain) {
    snapshot_ = std::move(m);
    ++revision_;
  }
  refresh_project();
}

void PlugHost::refresh_project() {
  const double rate = sample_rate();
  const double bpm = std::bit_cast<double>(shared_->tempo_bits.load(std::memory_order_relaxed));
  if (project_ && project_->sample_rate == rate && project_->tempo == bpm) return;
  auto p = std::make_shared<model::Project>();
  p->sample_rate = rate;
  p->tempo = bpm;
  project_ = std::move(p);
}

void PlugHost::poll_dialog() {
  // One dialog runs at a time; a new request waits until the current one has answered.
  if (ask_ && !dialog_) {
    FileAsk ask = std::move(*ask_);
    ask_.reset();
    std::string error;
    dialog_ = FileDialog::start(dialog_program_, ask.title, ask.filter_name, ask.extensions, error);
    if (!dialog_) {
      status("No file dialog: " + dialog_program_ + " could not be started (" + error + ")", true);
      // The panel waiting on this key gets the same answer as for a closed dialog, so it does not
      // wait forever.
      replies_.insert_or_assign(ask.key, host::Outcome::fail("cancelled"));
      return;
    }
    dialog_key_ = ask.key;
  }
  if (!dialog_) return;
  if (auto o = dialog_->poll()) {
    // Path bytes need not be valid UTF-8, but a JSON string must be, so bad bytes are replaced.
    replies_.insert_or_assign(*dialog_key_, o->path ? host::Outcome::ok(host::Json(utf8::lossy_utf8(*o->path)))
                                                    : host::Outcome::fail("cancelled"));
    dialog_.reset();
    dialog_key_.reset();
  }
}

// ---- the frame ----

void PlugHost::begin_frame(double now, double dt) {
  now_ = now;
  dt_ = dt;
  // Owed ends and note-offs go out before anything new.
  for (uint32_t i = 0; i < owed_end_.size(); ++i) {
    if (!owed_end_[i]) continue;
    // A refused push means the ring is full, so the remaining ends keep their flags for the next
    // frame.
    if (!push(rt::GuiEv::end_of(i))) break;
    owed_end_[i] = 0;
  }
  push_owed_offs();
  for (auto it = note_offs_.begin(); it != note_offs_.end();) {
    if (it->due <= now_) {
      // Older owed note-offs were tried just above, so appending here keeps the queue oldest
      // first.
      if (!push(rt::GuiEv::note_off(it->key))) owed_offs_.push_back(it->key);
      it = note_offs_.erase(it);
    } else {
      ++it;
    }
  }
  if (link_.pump) link_.pump(false);
  // Answers are applied before the refresh, so the snapshot drawn this frame already contains
  // their changes.
  drain_answers();
  refresh();
  poll_dialog();
  rects_.clear();
}

void PlugHost::end_frame(bool widget_active) {
  // A held but motionless control keeps its gesture open. Otherwise a last value at 10.0 s is
  // ended by the first frame at or after 10.5 s.
  if (!widget_active) {
    for (uint32_t i = 0; i < open_.size(); ++i)
      if (open_[i] && now_ - last_value_[i] >= kIdleGesture) {
        open_[i] = 0;
        push_end(i);
        touched_ = true;
      }
  }
  // Many edits in a frame lead to one flush request.
  if (touched_ && link_.request_flush) link_.request_flush();
  touched_ = false;
}

void PlugHost::close() {
  for (uint32_t i = 0; i < open_.size(); ++i)
    if (open_[i]) {
      open_[i] = 0;
      push_end(i);
    }
  // Tries again the ends still owed, both from earlier frames and from the loop above.
  for (uint32_t i = 0; i < owed_end_.size(); ++i)
    if (owed_end_[i]) {
      if (push(rt::GuiEv::end_of(i))) owed_end_[i] = 0;
    }
  // Notes that are not yet due are ended now, because no later frame will release them.
  for (const auto& n : note_offs_) owed_offs_.push_back(n.key);
  note_offs_.clear();
  push_owed_offs();
  if (link_.request_flush) link_.request_flush();
  // The forced pump comes after the last events are queued, so that it can pick them up.
  if (link_.pump) link_.pump(true);
  workers_->stop();
  dialog_.reset();
}

}  // namespace gui::editor
