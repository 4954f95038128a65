// The delay panel's tempo, selector rules, heading texts, meters and bar ruler.
#include "panels/fx/space/echo_panel.h"

#include <fmt/format.h>

#include "engine/dsp/modfx/note_name.h"
#include "engine/model/project.h"
#include "panels/fx/space/reverb_view.h"
#include "panels/widgets/text.h"

namespace fx::space {

// A finite tempo is held to at least 20 BPM, and one that is not finite becomes 120, so a beat
// length derived from it stays finite and positive.
double panel_bpm(const model::Project* project, double position) {
  const double t = tempo_at(project, position);
  return std::isfinite(t) ? std::max(t, 20.0) : 120.0;
}

std::array<std::string_view, 5> echo_style_labels(float width) {
  return {"Digital", "Tape", "Analog", width < 380.0f ? "Space" : "Space echo", "Ping-pong"};
}

// Ping-pong is either style 4 or the digital style with its ping_pong switch on; both show as
// index 4. The other styles ignore the switch.
size_t echo_style_shown(double style, double ping_pong) {
  const size_t s = size_t(std::clamp(std::round(style), 0.0, 4.0));
  return s == 0 && ping_pong > 0.5 ? 4 : s;
}

float echo_side_room(size_t style, float width) {
  if (style == 1 || style == 2) return 84.0f;
  // A 500 point view gives 170 points; the cap of 230 takes over from about 676.
  if (style == 3) return std::min(0.34f * width, 230.0f);
  return 0.0f;
}

std::string echo_tag(double sync, double rep, double beat) {
  if (sync > 0.0) return fmt::format("{} \xC2\xB7 {:.0f} ms", dsp::modfx::note_name(sync), rep * 1000.0);
  // Without sync, the repeat time divided by the beat length is the note length in beats: 0.5 s at
  // 120 BPM is 1 beat.
  return fmt::format("{:.0f} ms \xC2\xB7 \xE2\x89\x88 {}", rep * 1000.0, dsp::modfx::nearest_note_name(rep / beat));
}

std::string echo_note(double bpm, double rep, double feedback) {
  // ln(1e-3) = -6.907755...: the time the echoes take to fall 60 dB.
  const double decay = feedback > 0.001 && std::isfinite(feedback) ? rep * (-6.907755278982137 / std::log(feedback)) : rep;
  return fmt::format("{:.0f} BPM \xC2\xB7 -60 dB after {:.1f} s", bpm, decay);
}

std::string ducking_note(float reduction_db) { return fmt::format("ducking -{:.0f} dB", reduction_db); }

float ring_level_db(const dsp::tap::TapRing* ring) {
  // Zeroed first, so a null ring is measured as four silent values.
  std::array<float, 4> last{};
  if (ring) ring->read_newest(last);
  return tail_level_db(last);
}

void level_bar(ui::Painter& p, ui::Rect r, float level_db, ui::Color fill) {
  p.rect_filled(r, 2.0f, palette::kControl);
  // -60 dB is empty and 0 dB full, growing from the bottom: -15 dB fills three quarters.
  const float f = std::clamp(level_db / 60.0f + 1.0f, 0.0f, 1.0f);
  if (f > 0.0f) p.rect_filled({{r.min.x, r.max.y - f * (r.max.y - r.min.y)}, r.max}, 2.0f, fill);
}

void bar_ruler(ui::Painter& p, ui::Rect view, float y, double beat, double span, int bars) {
  const int every = bars <= 4 ? 1 : 4;
  for (int k = 0; k < 4 * bars; k += every) {
    // Bar starts show the bar number and other beats their place in the bar, so two bars read 1 2
    // 3 4 2 2 3 4. Above four bars only the bar numbers remain.
    const int label = k % 4 == 0 ? k / 4 + 1 : k % 4 + 1;
    const float x = view.min.x + float(k * beat / span) * (view.max.x - view.min.x) + 3.0f;
    widgets::num(p, {x, y}, ui::Anchor::left_center(), uint64_t(label), 8.5f, palette::kTextFaint);
  }
}

}  // namespace fx::space
