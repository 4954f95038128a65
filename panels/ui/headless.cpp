/*
 * Runs ImGui frames on scripted input: `begin_frame` feeds the input, opens a window over the
 * whole display and answers a drawing context, and `end_frame` closes the window and answers the
 * draw data. The two are called in pairs and leave this object's ImGui context current, while the
 * constructor and destructor put back one that was current before.
 */
#include "panels/ui/headless.h"

#include <imgui.h>

#include <cfloat>

#include "panels/ui/draw_list_painter.h"
#include "panels/ui/imgui_input.h"

namespace ui {

Input input_from_imgui() {
  const ImGuiIO& io = ImGui::GetIO();
  Input in;
  in.time = ImGui::GetTime();
  if (ImGui::IsMousePosValid(&io.MousePos)) in.pointer = Vec2{io.MousePos.x, io.MousePos.y};
  // The button no longer counts as down in the frame of its release, so the release is tested too
  // and widgets can still tell where the press began.
  if (io.MouseDown[0] || io.MouseReleased[0])
    in.press_origin = Vec2{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  in.primary_down = io.MouseDown[0];
  in.secondary_down = io.MouseDown[1];
  in.released = io.MouseReleased[0] || io.MouseReleased[1] || io.MouseReleased[2];
  in.shift = io.KeyShift;
  in.alt = io.KeyAlt;
  in.ctrl = io.KeyCtrl;
  in.wheel = {io.MouseWheelH, io.MouseWheel};
  return in;
}

Headless::Headless(Vec2 size, float scale) : size_(size), atlas_(std::make_unique<ImFontAtlas>()) {
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext(atlas_.get());
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = {size.x, size.y};
  io.DisplayFramebufferScale = {scale, scale};
  fonts_ = FontSet::build(*atlas_, FontSet::default_sizes(), scale);
  // With no earlier context the new one stays current.
  ImGui::SetCurrentContext(prev ? prev : ctx_);
}

Headless::~Headless() {
  painter_.reset();
  ImGuiContext* prev = ImGui::GetCurrentContext();
  // The atlas was passed in at creation, so the context leaves it for `atlas_` to free.
  ImGui::DestroyContext(ctx_);
  if (prev && prev != ctx_) ImGui::SetCurrentContext(prev);
}

Ui Headless::begin_frame(const FrameInput& in) {
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  // ImGui needs a positive time step, so zero or less becomes 1/60 s.
  io.DeltaTime = float(in.dt > 0 ? in.dt : 1.0 / 60.0);
  feed_pointer(io, in);
  ImGui::NewFrame();

  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({size_.x, size_.y});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("kst-panel", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar(2);

  // Read after NewFrame, which works out clicks and releases from the raw button state.
  input_ = input_from_imgui();
  input_.smooth_scroll = scroll_.step(in.wheel, io.DeltaTime);
  repaint_ = false;
  painter_ = std::make_unique<DrawListPainter>(*ImGui::GetWindowDrawList(), &fonts_);
  Ui ui(*painter_, memory_, input_, repaint_);
  ui.set_textures(textures_);
  return ui;
}

const ImDrawData& Headless::end_frame() {
  ImGui::SetCurrentContext(ctx_);
  ImGui::End();
  ImGui::Render();
  memory_.end_frame();
  return *ImGui::GetDrawData();
}

}  // namespace ui
