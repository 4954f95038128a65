#pragma once
// The parameter menu every parameter control carries (MIDI learn, cancel, forget, reset to
// default), the pulsing ring of a learn that waits for a controller, and the own-menu mark with
// which a caller takes the right-click for itself. The learn state itself lives in the plug-in
// instance; the panel only asks the host and tells it.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "panels/param/midi_link.h"
#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace param {

// Draws the menu's content into the current popup and closes it when an item was picked.
std::optional<Pick> menu_items(const ui::Ui& ui, const std::optional<MidiLink>& link, bool with_reset);

// The ring's opacity at input time `time`: trunc((|sin(4t)| × 0.4 + 0.45) × 255), 114..216.
uint8_t learning_alpha(double time);
// Paints the pulsing ring around `rect` and asks for another frame.
void learning_ring(const ui::Ui& ui, ui::Rect rect);

// Marks the response's widget as showing a menu of its own.
void own_menu(const ui::Ui& ui, const ui::Response& resp);
bool has_own_menu(const ui::Ui& ui, const ui::Response& resp);

// The right-click menu attached to a widget: opens on a secondary click at the pointer and draws
// `menu_items` with the reset entry; answers this frame's pick.
std::optional<Pick> context_menu(const ui::Ui& ui, const ui::Response& resp, const std::optional<MidiLink>& link);

// The host's answer to midi_link as this module's record (hosts may name the controller field
// `cc` or `controller`).
template <class L>
std::optional<MidiLink> link_of(const std::optional<L>& l) {
  if (!l) return std::nullopt;
  if constexpr (requires { l->cc; })
    return MidiLink{l->cc, l->learning};
  else
    return MidiLink{l->controller, l->learning};
}

// Carries out a pick.
template <class Host>
void apply_pick(Host& host, std::string_view name, Pick pick) {
  switch (pick) {
    case Pick::Learn: host.midi_learn(name, true); break;
    case Pick::CancelLearn: host.midi_learn(name, false); break;
    case Pick::Forget: host.midi_forget(name); break;
    case Pick::Reset:
      if (auto row = host.spec(name)) {
        const std::array<std::pair<std::string_view, double>, 1> p{{{name, row->def}}};
        host.send(std::span<const std::pair<std::string_view, double>>(p), std::nullopt);
      }
      break;
  }
}

// The learning ring and the menu for a widget that the parameter drag does not serve. Unlike the
// drag it ignores the own-menu mark.
template <class Host>
void learn_menu(Host& host, const ui::Ui& ui, const ui::Response& resp, std::string_view name) {
  std::optional<MidiLink> link = link_of(host.midi_link(name));
  if (link && link->learning) learning_ring(ui, resp.rect);
  if (std::optional<Pick> pick = context_menu(ui, resp, link)) apply_pick(host, name, *pick);
}

}  // namespace param
