#pragma once
// The panel of a community plug-in while its editor view is open: the parsed document, the
// module's assets by name and the cache of textures made from them (each picture is decoded and
// uploaded once, on the first frame that draws it; a failure is remembered). Drawing is in
// panel_draw.h. GUI thread only.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"
#include "panels/community/spec.h"
#include "panels/ui/context.h"
#include "panels/ui/texture.h"

namespace community {

using Assets = std::map<std::string, std::vector<uint8_t>>;

// Largest asset decoded as a picture; larger assets draw nothing.
inline constexpr size_t kMaxImageBytes = size_t(16) << 20;

class Panel {
 public:
  // A panel of a document made in code (the automatic layout), with an empty texture cache.
  Panel(Spec spec, Assets assets) : spec_(std::move(spec)), assets_(std::move(assets)) {}

  // Reads panel.json: the panel, or "panel.json: {reader's message}" / "panel.json: more than 256
  // widgets". Colours, images and parameter names are not looked at here.
  static util::Result<Panel> from_json(std::string_view text, Assets assets);

  // The canvas size clamped to 200..2400 wide and 120..1600 high.
  std::array<float, 2> size() const;

  // The texture of the image asset `name`, made through `maker` on first use and cached; none
  // when the asset is missing, does not decode, or cannot be uploaded (remembered, never tried
  // again). Without a maker nothing is made or cached. The cache belongs to one maker: asked
  // through another (the editor's view was made anew), it starts over.
  std::optional<ui::Texture> texture(ui::TextureMaker* maker, const std::string& name);

  // Draws the panel into `rect` and lets the user play it (panel_draw.h).
  template <class Host>
  void draw(Host& host, const ui::Ui& ui, ui::Rect rect);

  const Spec& spec() const { return spec_; }
  const Assets& assets() const { return assets_; }
  const std::map<std::string, std::optional<ui::Texture>, std::less<>>& textures() const { return textures_; }

 private:
  Spec spec_;
  Assets assets_;
  std::map<std::string, std::optional<ui::Texture>, std::less<>> textures_;
  uint64_t maker_ = 0;  // serial of the maker the cached textures came from
};

}  // namespace community

#include "panels/community/panel_draw.h"
