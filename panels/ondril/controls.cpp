/*
 * Supplies the parts of the synth's controls that do not depend on the host type: the context
 * menu, modulation edits, hover text, ring, value texts and row lookups. While a knob's menu is
 * open, tk lists the row's modulations with remove_lines, shows them through knob_menu and turns
 * the picked index into an edit with remove_edit. That index is a position among the matching
 * entries of live.mods, so both calls need the same Live. Edits are only returned from here; the
 * templates in controls.h send them to the host.
 */
#include "panels/ondril/controls.h"

#include <array>

#include <imgui.h>
#include <imgui_internal.h>

#include "panels/theme/palette.h"

namespace ondril {

namespace {

// Opening, testing and drawing the popup must all use this id. It is derived from the knob's own
// widget id, which keeps the menus of two knobs apart.
ImGuiID menu_id(const ui::Response& resp) { return ImGuiID(ui::imgui_id(resp.id.with("tk_menu"))); }

ImVec4 rgba(ui::Color c) { return {float(c.r) / 255, float(c.g) / 255, float(c.b) / 255, 1}; }

std::string_view source_id(uint32_t source) {
  // An index past the end takes the last name instead of reading outside the table.
  return dsp::ondril::MOD_SOURCES[std::min<size_t>(source, dsp::ondril::MOD_SOURCES.size() - 1)];
}

}  // namespace

std::string_view src_short(uint32_t source) {
  static constexpr std::string_view kShort[kSources] = {
      "none",    "AMP ENV",  "ENV 2",   "ENV 3",   "ENV 4",  "LFO 1",    "LFO 2",   "LFO 3",
      "LFO 4",   "VELOCITY", "KEY",     "TOUCH",   "WHEEL",  "BEND",     "RANDOM",  "MACRO 1",
      "MACRO 2", "MACRO 3",  "MACRO 4", "CHAOS",   "FOLLOW", "PRESSURE", "SLIDE"};
  if (source < kSources) return kShort[source];
  return dsp::ondril::MOD_SOURCES[kSources - 1];
}

bool knob_menu_open(const ui::Ui&, const ui::Response& resp) {
  const ImGuiID pid = menu_id(resp);
  // Opening comes before the test, so the menu already counts as open in the frame of the click
  // and tk draws it without a frame's delay.
  if (resp.secondary_clicked) ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
  return ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None);
}

KnobMenu knob_menu(const ui::Ui& u, const ui::Response& resp, const std::optional<param::MidiLink>& link,
                   std::span<const std::string> removes) {
  KnobMenu out;
  // ImGui wants EndPopup only after a begin that returned true, hence the early return with an
  // empty result.
  if (!ImGui::BeginPopupEx(menu_id(resp), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                               ImGuiWindowFlags_NoSavedSettings))
    return out;
  if (link) {
    out.pick = param::menu_items(u, link, false);
    ImGui::Separator();
  }
  for (size_t i = 0; i < removes.size(); ++i)
    if (ImGui::MenuItem(removes[i].c_str())) out.remove = i;
  if (removes.empty())
    ImGui::TextColored(rgba(style::TEXT_DIM), "%s",
                       "No modulation yet: drag a source (an LFO, an envelope, a macro) onto this knob.");
  if (ImGui::MenuItem("Reset to default")) out.reset = true;
  if (out.remove || out.reset) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return out;
}

// The position of a line here is the index remove_edit expects, so the two must filter and walk
// live.mods alike.
std::vector<std::string> remove_lines(const Live& live, uint32_t row) {
  std::vector<std::string> lines;
  for (const dsp::ondril::ModRow& m : live.mods)
    if (m.dest == row)
      lines.push_back(fmt::format("Remove {} \u2192 {}  ({})", source_id(m.source), dsp::ondril::PARAMS[row].name,
                                  dsp::ondril::patch::depth_text(row, m.amount)));
  return lines;
}

nlohmann::json remove_edit(const Live& live, uint32_t row, size_t index, std::string_view track) {
  const dsp::ondril::ModRow* target = nullptr;
  size_t k = 0;
  // k advances only on rows that match, because && skips the increment otherwise. With
  // destinations 7, 9, 7, row 7 and index 1, k is 0 at the first entry and 1 at the third, which
  // becomes the target.
  for (const dsp::ondril::ModRow& m : live.mods)
    if (m.dest == row && k++ == index) {
      target = &m;
      break;
    }
  // An index beyond the matching rows gives an empty object, without a track.
  if (!target) return nlohmann::json::object();
  // The edit {from, to, amount 0} clears the first slot with that source and destination; when
  // an earlier slot has them too, that one would go, so the listed slot's own rows are cleared.
  const bool shared = std::any_of(live.mods.begin(), live.mods.end(), [&](const dsp::ondril::ModRow& m) {
    // Only earlier slots matter: a later duplicate is not the first match, so the plain edit would
    // still clear the target.
    return m.slot < target->slot && m.source == target->source && m.dest == target->dest;
  });
  if (shared) {
    nlohmann::json params = nlohmann::json::object();
    // A slot owns four consecutive rows from kModRow + 4 * slot; slot 2 covers kModRow + 8 to
    // kModRow + 11.
    for (uint32_t i = 0; i < 4; ++i)
      params[std::string(dsp::ondril::PARAMS[dsp::ondril::kModRow + 4 * target->slot + i].name)] = 0;
    return {{"track", std::string(track)}, {"params", params}};
  }
  return {{"track", std::string(track)},
          {"mods", nlohmann::json::array({nlohmann::json{{"from", std::string(source_id(target->source))},
                                                         {"to", std::string(dsp::ondril::PARAMS[row].name)},
                                                         {"amount", 0}}})}};
}

std::string knob_tip(const Live& live, uint32_t row, std::string_view help, std::string_view value_text) {
  std::string by;
  for (const dsp::ondril::ModRow& m : live.mods)
    if (m.dest == row) {
      if (!by.empty()) by += ", ";
      by += fmt::format("{} {}", source_id(m.source), dsp::ondril::patch::depth_text(row, m.amount));
    }
  if (by.empty()) return fmt::format("{}\n{}\nDrag up/down \u00B7 Shift for fine \u00B7 double-click to reset", help, value_text);
  return fmt::format(
      "{}\n{}  \u00B7  modulated by {}\nDrag up/down \u00B7 Shift for fine \u00B7 double-click to reset \u00B7 right-click "
      "for modulation",
      help, value_text, by);
}

void mod_ring(ui::Painter& p, const dsp::ParamSpec& spec, uint32_t row, const Reach& reach, double v, float cx,
              float cy, float r, bool live) {
  // Modulation depth is added in the row's own taper, while the knob may be drawn on another
  // scale. Each end therefore goes from taper position to value to knob position. With t = 0.9 and
  // an upper reach of 0.3, the sum 1.2 is held at 1.0, so the ring stops at the end of the range.
  const float t = dsp::ondril::to_norm(row, float(v));
  // An end of the ring: a taper position, through the row's value, placed on the knob's scale.
  auto k = [&](float x) {
    return std::clamp(float(param::norm_of(spec, double(from_norm(row, std::clamp(x, 0.0f, 1.0f))))), 0.0f, 1.0f);
  };
  const float a = k(t + reach.lower), b = k(t + reach.upper);
  // The ends are sorted so that the arc always runs from the smaller angle argument to the larger,
  // whichever way the reach maps.
  const std::vector<ui::Vec2> arc = style::arc(cx, cy, r + 4, style::ang(std::min(a, b)), style::ang(std::max(a, b)));
  p.polyline(arc, false, style::at_alpha(reach.colour, 158), 2.5f);
  // The dot marks where the summed modulation puts the value now; with a sum of zero it would only
  // repeat the knob's own position.
  if (reach.sum != 0.0f && live) {
    const float ang = style::ang(k(t + reach.sum));
    const ui::Vec2 dot{cx + (r + 4) * std::cos(ang), cy + (r + 4) * std::sin(ang)};
    p.circle_filled(dot, 4.5f, style::at_alpha(style::HIGHLIGHT, 45));
    p.circle_filled(dot, 2.4f, style::HIGHLIGHT);
  }
}

void knob_texts(ui::Painter& p, uint32_t row, double v, double def, float cx, float cy, float size,
                std::string_view label, bool active) {
  // Size 44 is where the larger text and spacing start. A knob of size 44 at cy = 100 has its
  // value at y = 133 and its label at 147.
  const bool big = size >= 44;
  const float r = size / 2;
  const float ty = cy + r + (big ? 11.0f : 9.0f);
  // Being hovered or dragged wins over the rest; otherwise a value off its default is brighter
  // than one resting on it. The tolerance keeps rounding noise from counting as a change.
  const ui::Color colour = active ? style::HIGHLIGHT : std::fabs(v - def) > 1e-6 ? style::TEXT : style::TEXT_DIM;
  widgets::num(p, {cx, ty}, ui::Anchor::center(), dsp::ondril::patch::text(row, v), big ? 11.0f : 9.5f, colour);
  if (!label.empty())
    style::spaced(p, ui::Anchor::center(), label, active ? style::TEXT_DIM : style::TEXT_FAINT,
                  {cx, ty + (big ? 14.0f : 12.5f)}, 8.8f, 1.6f);
}

NumText tnum_text(double value, bool stepped) {
  // The negated comparison also sends a value that is not a number to the dimmed "0".
  if (!(std::fabs(value) >= 0.5)) return {"0", true};
  // std::round takes halves away from zero, while the format below takes exact halves to the even
  // number: 2.5 shows as "+3" when stepped and "+2" when not.
  if (stepped) return {fmt::format("{:+}", int64_t(std::round(value))), false};
  return {fmt::format("{:+.0f}", value), false};
}

bool stepped_unit(std::string_view unit) {
  // The match is exact. tfield rounds dragged values for these units and leaves all others
  // continuous.
  for (std::string_view u : {"oct", "bool", "enum", "slot", "steps", "voices"})
    if (unit == u) return true;
  return false;
}

void field_box(ui::Painter& p, ui::Rect r, bool hot, bool hot_outline, std::string_view text, ui::Color colour) {
  // Fill and outline are switched separately because tfield's percent variant lights only its
  // fill.
  p.rect_filled(r, 4, hot ? style::FILL_HOT : style::WELL);
  p.rect(r, 4, hot_outline ? style::LINE_HOT : style::LINE, 1);
  widgets::num(p, r.centre(), ui::Anchor::center(), text, 10, colour);
}

const dsp::ParamSpec* shown_spec(const model::Plugin& model, uint32_t row) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(model.device_id);
  if (!info || row >= dsp::ondril::kRows) return nullptr;
  // The name, not the row number, identifies a parameter, so the shortcut below counts only if the
  // name at that position agrees. The pointer returned refers to the device's own table entry, not
  // to a copy.
  const std::string_view name = dsp::ondril::PARAMS[row].name;
  // The synth's own rows sit at their row numbers; any other device is searched by name.
  if (row < info->params.size() && info->params[row].name == name) return &info->params[row];
  for (const dsp::ParamSpec& s : info->params)
    if (s.name == name) return &s;
  return nullptr;
}

const std::vector<std::string_view>& choice_items(uint32_t row) {
  // The names are fixed for the life of the program (views of the synth's own name tables).
  static const std::array<std::vector<std::string_view>, dsp::ondril::kRows> kept = [] {
    std::array<std::vector<std::string_view>, dsp::ondril::kRows> all;
    for (uint32_t r = 0; r < dsp::ondril::kRows; ++r) {
      const std::optional<std::vector<std::string_view>> names = dsp::ondril::enum_names(r);
      if (!names) continue;
      // Names below the row's minimum are dropped, so entry 0 stands for the minimum. With a
      // minimum of 1 and three names, the list holds the last two, and tdrop adds the 1 back when
      // entry 0 is picked.
      const double lo = std::round(dsp::ondril::PARAMS[r].min);
      const size_t m = lo > 0 ? size_t(lo) : 0;
      if (m < names->size()) all[r].assign(names->begin() + ptrdiff_t(m), names->end());
    }
    return all;
  }();
  // Static because the function returns a reference, which has to outlive the call for rows
  // without names too.
  static const std::vector<std::string_view> none;
  return row < kept.size() ? kept[row] : none;
}

}  // namespace ondril
