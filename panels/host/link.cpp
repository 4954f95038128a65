/*
 * Measures, places, senses and draws one line of clickable text in a single call per frame, and
 * vets the addresses such text may open. link passes its address to open_url on a click and
 * ignores the answer, so a refused address does nothing. link_address starts from the same
 * openable_url test and adds its own, turning a setting into an address or nothing.
 */
#include "panels/host/link.h"

#include <imgui.h>

#include <cfloat>
#include <cstdlib>

#include "panels/host/open_url.h"
#include "panels/theme/theme.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"

namespace host {

ui::Rect link(const ui::Ui& ui, ui::Vec2 anchor, Align align, std::string_view text, std::string_view address,
              std::string_view salt, ui::Color colour, ui::Color hover) {
  constexpr float kSize = 11.0f;
  const ImVec2 sz = ImGui::GetFont()->CalcTextSizeA(kSize, FLT_MAX, 0, text.data(), text.data() + text.size());
  float x = anchor.x;
  // For text 40 wide at anchor 100, Left starts at 100, Centre at 80 and Right at 60.
  if (align == Align::Centre) x -= sz.x / 2;
  if (align == Align::Right) x -= sz.x;
  const ui::Rect r{{x, anchor.y}, {x + sz.x, anchor.y + sz.y}};
  const ui::Rect area{{r.min.x - 2, r.min.y - 2}, {r.max.x + 2, r.max.y + 2}};
  const ui::Response resp = ui::sense(ui, area, ui.make_id("panel_link", salt));
  ui::Painter& p = ui.painter();
  const ui::Color c = resp.hovered ? hover : colour;
  p.text(r.min, ui::Family::Ui, kSize, c, text);
  if (resp.hovered) {
    // A bottom edge of 23.4 rounds to 23 and gives 22.5, so the 1-point line covers 22 to 23.
    const float y = std::round(r.max.y) - 0.5f;
    p.line({r.min.x, y}, {r.max.x, y}, theme::alpha(c, 0.6), 1.0f);
    ui::set_cursor(ui::Cursor::PointingHand);
  }
  if (resp.clicked) open_url(address);
  return r;
}

std::optional<std::string> link_address(std::string_view s) {
  if (!openable_url(s)) return std::nullopt;
  for (char c : s)
    if (c == ' ' || c == '\t' || c == '\x7F' || (unsigned char)(c) < 0x20) return std::nullopt;
  const size_t scheme = s.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::string_view rest = s.substr(scheme + 3);
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return std::nullopt;
  return std::string(s);
}

std::string web_address_setting() {
  const char* v = std::getenv("KESTRUNE_WEB_URL");
  return v ? std::string(v) : std::string("https://kestrune.invalid/");
}

}  // namespace host
