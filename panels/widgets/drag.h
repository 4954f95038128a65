#pragma once
// The drag state machine of every draggable control. Each frame a control calls drag_state once
// with its response, the value it stands at now and its mapping from pointer travel to value.
// The record of a drag lives in the per-id memory under the control's id; it turns travel into
// values, paces the sends (at most one every 0.033 s), hands out the final value at release and
// then keeps showing the dragged value until the host has caught up (settling), so a knob never
// flickers back to where it was.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "panels/ui/context.h"
#include "panels/ui/response.h"
#include "panels/widgets/gesture.h"

namespace widgets {

struct Dragging {};
struct Settling {
  double since = 0.0;  // input time of the release
};

// The drag record of one control.
struct DragSt {
  std::variant<Dragging, Settling> phase;
  double start = 0.0;    // the control's value when the drag began
  double value = 0.0;    // the latest value computed from the pointer
  uint64_t gesture = 0;  // the number this drag took from GESTURE
  double sent = 0.0;     // the last value handed out for sending
  double sent_at = 0.0;  // input time at which `sent` was handed out
};

// What one call answers.
struct Dragged {
  std::optional<double> end;       // the final value, in the frame the drag stopped, when it moved
  std::optional<double> send_due;  // the value to send in a dragging frame when a send is due
  double shown = 0.0;              // the value the control shows
  uint64_t gesture = 0;            // meaningful while dragging, settling and at release
  bool dragging = false;

  // The value to send this frame with its gesture name: `end` when present, else the due send.
  std::optional<std::pair<double, std::string>> send() const {
    if (end) return std::pair{*end, gesture_name(gesture)};
    if (send_due) return std::pair{*send_due, gesture_name(gesture)};
    return std::nullopt;
  }
};

// Timing and tolerance of the state machine.
inline constexpr double kSendEvery = 0.033;   // seconds between sends
inline constexpr double kMoved = 1e-12;       // a change at or below this is no change
inline constexpr double kCaughtUp = 1e-9;     // the host's value counts as caught up within this
inline constexpr double kSettleFor = 0.5;     // seconds after release before the host's value shows

// `map(start, dx, dy, fine)`: the value for a pointer offset (dx, dy) from the press point, with
// `fine` while Shift is held. Always applied to the start value and the whole travel.
template <class Map>
Dragged drag_state(const ui::Ui& ui, const ui::Response& resp, double live, Map&& map) {
  ui::Memory& mem = ui.memory();
  const ui::Input& in = ui.input();
  const double now = in.time;
  DragSt* st = mem.get<DragSt>(resp.id);

  auto idle = [&] { return Dragged{std::nullopt, std::nullopt, live, 0, false}; };

  if (resp.drag_started) {
    st = &mem.insert(resp.id, DragSt{Dragging{}, live, live, next_gesture(), live, now});
  } else if (!st) {
    return idle();
  } else if (auto* s = std::get_if<Settling>(&st->phase)) {
    if (std::fabs(live - st->value) < kCaughtUp || now - s->since > kSettleFor) {
      mem.remove<DragSt>(resp.id);
      return idle();
    }
    ui.request_repaint();
    return Dragged{std::nullopt, std::nullopt, st->value, st->gesture, false};
  }

  if (resp.dragged) {
    if (in.press_origin && in.pointer) {
      ui::Vec2 d = *in.pointer - *in.press_origin;
      st->value = map(st->start, d.x, d.y, in.shift);
    }
    std::optional<double> due;
    if (std::fabs(st->value - st->sent) > kMoved && now - st->sent_at >= kSendEvery) {
      st->sent = st->value;
      st->sent_at = now;
      due = st->value;
    }
    ui.request_repaint();
    return Dragged{std::nullopt, due, st->value, st->gesture, true};
  }
  if (resp.drag_stopped) {
    if (std::fabs(st->value - st->start) > kMoved) {
      st->phase = Settling{now};
      return Dragged{st->value, std::nullopt, st->value, st->gesture, false};
    }
    mem.remove<DragSt>(resp.id);
    return idle();
  }
  mem.remove<DragSt>(resp.id);
  return idle();
}

}  // namespace widgets
