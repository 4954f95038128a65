/*
 * Steps a stored value toward the flag's end by the input time elapsed since the previous call,
 * requesting repaints until it arrives.
 */
#include "panels/ui/anim.h"

#include <algorithm>

namespace ui {

namespace {
struct AnimSt {
  float value = 0.0f;
  double at = 0.0;  // input time of the last step
};
}  // namespace

float animate_bool(const Ui& ui, Id id, bool on, float seconds) {
  const double now = ui.input().time;
  const float target = on ? 1.0f : 0.0f;
  AnimSt* st = ui.memory().get<AnimSt>(id);
  if (!st) {
    ui.memory().insert(id, AnimSt{target, now});
    return target;
  }
  const float dt = float(std::max(now - st->at, 0.0));
  // Stamped even at rest, so a later flip measures only from the latest call.
  st->at = now;
  if (st->value != target) {
    const float step = seconds > 0 ? dt / seconds : 1.0f;
    st->value = on ? std::min(st->value + step, 1.0f) : std::max(st->value - step, 0.0f);
    if (st->value != target) ui.request_repaint();
  }
  return st->value;
}

}  // namespace ui
