/*
 * Makes a panel from document text and keeps its textures. A read error is passed on as it came;
 * otherwise spec and assets are moved into the Panel, and texture() later fills the cache from
 * those assets, name by name.
 */
#include "panels/community/panel.h"

#include <algorithm>

#include "panels/community/png.h"
#include "panels/community/read_spec.h"

namespace community {

util::Result<Panel> Panel::from_json(std::string_view text, Assets assets) {
  SpecRead r = read_spec(text);
  if (!r.spec) return util::err(std::move(r.error));
  return Panel(std::move(*r.spec), std::move(assets));
}

std::array<float, 2> Panel::size() const {
  // Written as comparisons so that a value that is not a number takes the lower bound.
  auto clampf = [](float v, float lo, float hi) { return v > hi ? hi : v >= lo ? v : lo; };
  return {clampf(spec_.size[0], 200, 2400), clampf(spec_.size[1], 120, 1600)};
}

std::optional<ui::Texture> Panel::texture(ui::TextureMaker* maker, const std::string& name) {
  // Textures of another maker are dropped before the lookup, so that it cannot return one.
  if (maker && maker->serial() != maker_) {
    textures_.clear();
    maker_ = maker->serial();
  }
  if (auto it = textures_.find(name); it != textures_.end()) return it->second;
  if (!maker) return std::nullopt;
  std::optional<ui::Texture> made;
  if (auto a = assets_.find(name); a != assets_.end() && a->second.size() <= kMaxImageBytes) {
    util::Result<ui::Image> img = decode_png(a->second);
    if (img) made = maker->make("kst-panel-" + name, *img);
  }
  // Stored even when empty: a missing, oversized or undecodable asset is then answered by the
  // lookup above.
  textures_.emplace(name, made);
  return made;
}

}  // namespace community
