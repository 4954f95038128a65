#pragma once
// The numeric field: a small box showing a value in one of the value formats, dragged up and
// down or clicked to type a new value ("1.5k", "-6 dB", "A4", as Fmt::parse reads them). It owns
// no value: it answers what to send and under which gesture. One edit (a drag, or a click into
// the box until Enter, Escape or a click elsewhere) is one gesture; drags send at most every
// widgets::kSendEvery seconds, like every draggable control, typing only when the edit ends.
#include <optional>
#include <string>
#include <utility>

#include "panels/kit/fmt.h"
#include "panels/kit/id_source.h"
#include "panels/ui/context.h"

namespace kit {

// What one frame of a field answers.
struct FieldOut {
  std::optional<double> value;  // to send this frame under `gesture`
  std::string gesture;          // the edit's gesture name ("ui-N"), set while an edit is under way or ends
  // The edit ended this frame: after sending `value` (when present) the caller ends the gesture,
  // so the host does not keep the parameter touched once the user has let go.
  bool finished = false;

  std::optional<std::pair<double, std::string>> send() const {
    if (value) return std::pair{*value, gesture};
    return std::nullopt;
  }
};

// The edit record kept under the field's id while an edit is in progress.
struct FieldSt {
  double edit = 0.0;       // the value being edited, quantised and clamped
  double raw = 0.0;        // the dragged value before quantising, so slow drags still move
  uint64_t gesture = 0;
  double last_sent = 0.0;
  double last_time = 0.0;
  bool typing = false;     // the box holds a text edit
  bool text_active = false;  // the text edit has had keyboard focus
  int wait = 0;            // frames spent waiting for the text edit to take focus
  std::string start_text = {};  // the text the edit started with
  std::string text = {};        // the text being typed
};

inline constexpr float kFieldTextSize = 10.5f;

// Drag speed in value units per point: proportional max(|w| × 0.008, 0.001), else range / 400.
double field_speed(bool proportional, double w, double min, double max);

FieldOut field_at(const ui::Ui& ui, ui::Rect rect, ui::Id id, Fmt kind, bool proportional, double value, double min,
                  double max);

// The field under the id source combined with "kit_field".
template <class Src>
FieldOut field(const ui::Ui& ui, ui::Rect rect, const Src& id, Fmt kind, bool proportional, double value, double min,
               double max) {
  return field_at(ui, rect, id_of(ui, id).with("kit_field"), kind, proportional, value, min, max);
}

}  // namespace kit
