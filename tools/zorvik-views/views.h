#pragma once
// The views zorvik-views can draw: each Zorvik view package registers its views in a table of
// its own, listed in views.cpp, so that every view is checked through a picture and a send log
// before the panel frame that places it exists.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/ui/context.h"
#include "panels/zorvik/state.h"
#include "tools/zorvik-views/view_host.h"

namespace zorvik_views {

// What one frame of a view is drawn with.
struct ViewCall {
  ViewHost& host;
  const ui::Ui& ui;
  ui::Rect rect;  // the whole area
  const model::Plugin& model;
  zorvik::ZorvikUi& state;
  std::shared_ptr<dsp::tap::FxTap> tap;  // null with --no-tap
  bool live;
  std::string_view track;  // "plugin", as the editor passes it
  std::span<const std::string> args;  // the view name's parts after its own, split at ':'
};

struct View {
  std::string_view name;   // the first part of the view name ("knob" in "knob:cutoff")
  std::string_view usage;  // the view name with its arguments, for the help text
  // None when the arguments suit the view, else the error text.
  std::optional<std::string> (*check)(std::span<const std::string> args);
  void (*draw)(ViewCall& call);
};

// The argument check of a view that takes none.
std::optional<std::string> no_args(std::span<const std::string> args);

// Each package's table.
std::span<const View> kit_views();
std::span<const View> voice_views();
std::span<const View> pattern_views();
std::span<const View> browser_views();
std::span<const View> panel_views();

// Every registered view, in the order of the packages.
const View* find_view(std::string_view name);
std::string view_usages();

}  // namespace zorvik_views
