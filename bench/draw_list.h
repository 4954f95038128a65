#pragma once
// A bare draw list to paint into, cleared for each frame: what the editor's panels paint into,
// without a frame around it.
#include <imgui.h>
#include <imgui_internal.h>

#include "panels/ui/draw_list_painter.h"

namespace bench_draw {

struct List {
  ImDrawListSharedData data;
  ImDrawList list{&data};
  ui::DrawListPainter painter{list, nullptr};
  List() { data.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset; }
  ui::Painter& fresh() {
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    return painter;
  }
};

}  // namespace bench_draw
