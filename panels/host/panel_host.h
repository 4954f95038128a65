#pragma once
// The one interface through which a panel reaches its host.
//
// This is a compile-time contract: `host::PanelHost` is a C++20 concept, not a base class.
// Panels and parameter-bound widgets are templates over the host type and are bound statically
// to one host (the plug-in editor's `gui::editor::PlugHost`, or a test host) when they are
// instantiated, so no call through it is a virtual call:
//
//   template <host::PanelHost H>
//   void my_panel(H& host, const ui::Ui& ui, ui::Rect rect, MyUi& state);
//
// Every operation runs on the editor (host main) thread. The semantics below are those of the
// plug-in editor's host; a test host may record calls instead.
//
//   model(name)        the live value of the host parameter of that name; for a name that is not
//                      a host parameter, the default of the shown device's row of that name;
//                      otherwise 0. Never fails; a hash / sorted lookup, cheap every frame.
//   value(name)        the same as model in the plug-in editor.
//   spec(name)         the shown device's dsp::ParamSpec row of that name, or null.
//   begin(name)        opens a gesture on a host parameter (queued once per open gesture).
//   send(pairs, g)     per pair naming a host parameter, in order: sanitise, store as the live
//                      value at once, begin a gesture unless one is open, queue the value; with
//                      no gesture name and no gesture open before, the gesture ends at once (a
//                      one-shot edit: begin, value, end); with a gesture name it stays open until
//                      end(name). Only whether a name is given matters, not its text. Other names
//                      are skipped.
//   end(name)          closes the parameter's open gesture; nothing when none is open.
//   command(name, a)   synchronous command: none (no answer), a JSON value or an error text
//                      (errors also reach the status line; a success applies the edited model).
//   request(k, n, a)   runs command n on a worker ("kestrune-panel") on a copy of the model; the
//                      answer is stored under reply key k. Returns at once.
//   reply(k)           takes the answer stored under k (a JSON value or an error text) out, so
//                      each answer is handed out once; none while nothing has arrived.
//   hook(name, a)      host hooks; the plug-in editor answers those of its device's record.
//   status(text, err)  replaces the editor's status line.
//   pick_file(k, title, filter_name, extensions)
//                      one pending open-file dialog, opened on the next frame; the outcome comes
//                      back through reply(k): the path as a JSON string or the error "cancelled".
//   pending_drop()     the files dropped on the view and not yet taken (a copy), or none.
//   take_drop()        the same, and the host forgets them.
//   midi_learn(n, on)  arms (on) or disarms (off, only while it still holds n) the learn slot.
//   midi_forget(n)     removes every controller routed to n.
//   midi_link(n)       none when n is not a host parameter; else the lowest controller "CC {}"
//                      routed to it (or none) and whether the learn slot holds it.
//   now(), dt()        frame time in seconds (the same for every panel in one frame) and the
//                      time since the last frame.
//   tap()              the shown device's metering tap for this frame, or null.
//   project()          the editor's shared project model (sample rate, tempo, key and scale);
//                      never null. Made anew when the sample rate or tempo changes, so a panel
//                      takes one reference per call.
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/commands/outcome.h"
#include "engine/dsp/params.h"
#include "engine/model/project.h"

namespace dsp::tap {
struct FxTap;
}

namespace host {

using Json = commands::Json;
using Outcome = commands::Outcome;  // Value (JSON) or Error (text); never NotMine from a host

// One (parameter name, value) pair of a send.
using Pair = std::pair<std::string_view, double>;

// What midi_link answers for a host parameter.
struct MidiLink {
  std::optional<std::string> controller;  // "CC 7": the lowest controller routed to it
  bool learning = false;                  // the learn slot holds this parameter
  friend bool operator==(const MidiLink&, const MidiLink&) = default;
};

// The multi-track host's view given to panels; the plug-in editor never has one.
struct Session;

template <class H>
concept PanelHost = requires(H& h, const H& ch, std::string_view s, std::span<const Pair> pairs,
                             std::optional<std::string_view> gesture, const Json& args, bool flag,
                             std::span<const std::string> exts) {
  { ch.model(s) } -> std::same_as<double>;
  { ch.value(s) } -> std::same_as<double>;
  { ch.spec(s) } -> std::same_as<const dsp::ParamSpec*>;
  { h.begin(s) } -> std::same_as<void>;
  { h.send(pairs, gesture) } -> std::same_as<void>;
  { h.end(s) } -> std::same_as<void>;
  { h.command(s, args) } -> std::same_as<std::optional<Outcome>>;
  { h.request(s, s, args) } -> std::same_as<void>;
  { h.reply(s) } -> std::same_as<std::optional<Outcome>>;
  { h.hook(s, args) } -> std::same_as<std::optional<Json>>;
  { h.status(s, flag) } -> std::same_as<void>;
  { h.pick_file(s, s, s, exts) } -> std::same_as<void>;
  { ch.pending_drop() } -> std::same_as<std::optional<std::vector<std::string>>>;
  { h.take_drop() } -> std::same_as<std::optional<std::vector<std::string>>>;
  { h.midi_learn(s, flag) } -> std::same_as<void>;
  { h.midi_forget(s) } -> std::same_as<void>;
  { ch.midi_link(s) } -> std::same_as<std::optional<MidiLink>>;
  { ch.now() } -> std::same_as<double>;
  { ch.dt() } -> std::same_as<double>;
  { ch.tap() } -> std::same_as<std::shared_ptr<dsp::tap::FxTap>>;
  { ch.project() } -> std::same_as<std::shared_ptr<const model::Project>>;
};

// Sends one value (the common case; a braced list does not make a span).
template <PanelHost H>
void send_one(H& host, std::string_view name, double value, std::optional<std::string_view> gesture) {
  const Pair p[] = {{name, value}};
  host.send(std::span<const Pair>(p), gesture);
}

}  // namespace host
