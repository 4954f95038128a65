// build/kst-panel-png: the carried community plug-in's panel rendered offscreen into a PNG.
//
//   kst-panel-png OUT.png [--size WxH] [--set NAME=VALUE]...
//
// Registers the carried module the way the bundle's entry does, builds the community row's panel
// from the registered panel parts exactly as the editor does when its view opens, draws one
// frame with the parameters at their defaults (or the values given) and writes the picture.
// Prints one JSON line: {"png": OUT, "size": [w, h], "document": true|false}.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "clap-plugins/community/panel_parts.h"
#include "community/shim/lorvex_api.h"
#include "engine/dsp/registry.h"
#include "panels/community/panel_entry.h"
#include "panels/host/test_host.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "clap-plugins/plugin/entry.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: kst-panel-png OUT.png [--size WxH] [--set NAME=VALUE]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string out = argv[1];
  int w = 0, h = 0;
  std::vector<std::pair<std::string, double>> sets;
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192) return usage();
    } else if (a == "--set" && i + 1 < argc) {
      std::string s = argv[++i];
      size_t eq = s.find('=');
      if (eq == std::string::npos) return usage();
      char* end = nullptr;
      double v = std::strtod(s.c_str() + eq + 1, &end);
      if (!end || *end) return usage();
      sets.emplace_back(s.substr(0, eq), v);
    } else {
      return usage();
    }
  }

  if (!kestrune_clap_register_community(lorvex_api(), "lorvex-blaster", "Xcjv")) {
    std::fprintf(stderr, "kst-panel-png: the carried module did not register\n");
    return 1;
  }
  const dsp::CommunityDevice* dev = dsp::community_device();
  community::PanelSource src;
  src.name = dev ? dev->name : "Plugin";
  host::TestHost host;
  if (dev) {
    host.rows = dev->rows;
    for (const auto& r : dev->rows) src.params.emplace_back(r.name);
  }
  if (const community::PanelParts* parts = community::panel_parts()) {
    src.panel_json = parts->panel_json;
    src.assets = parts->assets;
  }
  for (const auto& [name, v] : sets) host.values[name] = v;
  auto panel = community::open_panel(src);
  const ui::Vec2 canvas = community::panel_size(*panel);
  if (w == 0) {
    w = int(canvas.x);
    h = int(canvas.y);
  }

  ui::Headless hl({float(w), float(h)});
  std::string error;
  auto off = ui::Offscreen::create(hl.context(), w, h, error);
  if (!off) {
    std::fprintf(stderr, "kst-panel-png: %s\n", error.c_str());
    return 1;
  }
  hl.set_textures(&off->textures());
  const ui::Rect rect{{0, 0}, {float(w), float(h)}};
  ui::Pixels px;
  // Two frames: the first uploads the pictures, the second is the steady picture the editor shows.
  for (int f = 0; f < 2; ++f) {
    ui::Ui u = hl.begin_frame({});
    community::draw_panel(host, u, rect, *panel);
    px = off->render(hl.end_frame(), 0x070a12);
  }
  if (!ui::write_png(out, px)) {
    std::fprintf(stderr, "kst-panel-png: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("{\"png\":\"%s\",\"size\":[%d,%d],\"document\":%s}\n", out.c_str(), w, h,
              panel->from_document ? "true" : "false");
  return 0;
}
