/*
 * Draws a plug-in's panel and footer into a toolkit context of its own, once per frame call, and
 * returns the draw data. PlugHost carries messages, edits and the status line between the panel
 * and the plug-in; its begin_frame comes before drawing and its end_frame after. Fonts sit in one
 * atlas per process, and new families wait in a queue until a frame adds them. Sizes are kept in
 * logical units, clamped to the device's range and remembered per plug-in id.
 */
#include "clap-plugins/gui/editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "panels/param/drag_ledger.h"
#include "panels/theme/palette.h"
#include "panels/theme/theme.h"
#include "panels/ui/draw_list_painter.h"
#include "panels/ui/headless.h"
#include "panels/ui/imgui_input.h"

namespace gui::editor {

namespace {
constexpr ui::Color kError = ui::Color::hex(0xE06A4A);
constexpr double kMessageFor = 6.0, kErrorFor = 10.0, kFadeFor = 0.5;
}  // namespace

std::shared_ptr<SharedFonts> shared_fonts() {
  static std::mutex m;
  static std::shared_ptr<SharedFonts> kept;  // built once, kept for the process
  std::lock_guard lock(m);
  if (kept) return kept;
  auto s = std::make_shared<SharedFonts>();
  s->atlas = std::make_unique<ImFontAtlas>();
  s->one = ui::FontSet::build(*s->atlas, ui::FontSet::default_sizes(), 1.0f);
  s->two = ui::FontSet::build(*s->atlas, ui::FontSet::default_sizes(), 2.0f);
  kept = s;
  return s;
}

void SharedFonts::add_family(std::string family, std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  queued_.emplace_back(std::move(family), std::move(bytes));
}

// The queue is swapped out under the lock, so add_family never waits for a font build. Empty data
// and known families are dropped. The count returned rises by one per batch that added something,
// so a change in it means the atlas was rebuilt.
uint64_t SharedFonts::apply_pending() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> q;
  {
    std::lock_guard lock(mutex_);
    q.swap(queued_);
  }
  bool added = false;
  for (auto& [family, bytes] : q) {
    if (bytes.empty() || one.has_family(family)) continue;
    one.add_family(*atlas, family, bytes, ui::FontSet::default_sizes());
    two.add_family(*atlas, family, bytes, ui::FontSet::default_sizes());
    added = true;
  }
  if (added) {
    ui::FontSet::rebuild(*atlas);
    ++generation_;
  }
  return generation_;
}

Editor::Editor(EditorConfig cfg) : cfg_(std::move(cfg)) {
  host_ = std::make_unique<PlugHost>(cfg_.shared, cfg_.device_id, cfg_.display_name, cfg_.link);
  panel_ = make_panel(*host_);
  fonts_ = shared_fonts();
  ImGuiContext* prev = ImGui::GetCurrentContext();
  // Passing the atlas in keeps the context from owning it, so destroying the context leaves the
  // shared fonts alone.
  ctx_ = ImGui::CreateContext(fonts_->atlas.get());
  theme::apply(ctx_);
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  static constexpr std::pair<ImGuiKey_, Key> kMap[] = {
      {ImGuiKey_Tab, Key::Tab},           {ImGuiKey_LeftArrow, Key::Left},   {ImGuiKey_RightArrow, Key::Right},
      {ImGuiKey_UpArrow, Key::Up},        {ImGuiKey_DownArrow, Key::Down},   {ImGuiKey_PageUp, Key::PageUp},
      {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home},        {ImGuiKey_End, Key::End},
      {ImGuiKey_Delete, Key::Delete},     {ImGuiKey_Backspace, Key::Backspace}, {ImGuiKey_Enter, Key::Enter},
      {ImGuiKey_Escape, Key::Escape},     {ImGuiKey_Space, Key::Space}};
  // Unmapped keys must read -1, since 0 would be a valid index into KeysDown.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = -1;
  for (const auto& [imgui_key, key] : kMap) io.KeyMap[imgui_key] = int(key);
  io.BackendPlatformName = "kestrune-editor";
  // Another editor's context may have been current before, so it is put back.
  ImGui::SetCurrentContext(prev);
  range_ = sizes(cfg_.device_id, panel_ ? panel_->size() : std::nullopt);
  // The remembered size wins over the default but is clamped, as the range may differ by now.
  size_ = clamp_size(range_, last_size(cfg_.plugin_id).value_or(range_.def));
  host_->set_size_request([this](ui::Vec2 s) { return request_size(s); });
}

Editor::~Editor() {
  close();
  // The panel goes while the host it was made with still exists.
  panel_.reset();
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::DestroyContext(ctx_);
  if (prev && prev != ctx_) ImGui::SetCurrentContext(prev);
  else ImGui::SetCurrentContext(nullptr);
}

ui::Vec2 Editor::set_size(ui::Vec2 s) {
  size_ = clamp_size(range_, s);
  remember_size(cfg_.plugin_id, size_);
  return size_;
}

bool Editor::request_size(ui::Vec2 s) {
  if (!cfg_.link.request_resize) return false;
  const ui::Vec2 c = clamp_size(range_, s);
  // The link is asked in pixels while size_ stays logical: 500 by 300 at scale 1.5 asks for 750 by
  // 450. A refusal leaves both the size and the remembered value untouched.
  const auto w = uint32_t(std::lround(c.x * scale_)), h = uint32_t(std::lround(c.y * scale_));
  if (!cfg_.link.request_resize(w, h)) return false;
  set_size(c);
  return true;
}

void Editor::close() {
  // The destructor calls this too, so a second call must do nothing.
  if (closed_) return;
  closed_ = true;
  host_->close();
}

const ImDrawData& Editor::frame(double now, const ViewInput& in, float scale) {
  // 1. time
  if (!start_) start_ = now;
  const double t = now - *start_;
  // The first frame counts as 1/60 s, and a clock that steps back counts as zero.
  const double dt = last_ ? std::max(0.0, now - *last_) : 1.0 / 60.0;
  last_ = now;
  // 3-7. owed messages, the edit pump, answers, the model snapshot and tap, the file dialog
  host_->begin_frame(t, dt);

  // 8. the toolkit frame
  fonts_->apply_pending();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  // The atlas is shared but the texture id is this editor's, so it is set again each frame.
  if (font_texture_) io.Fonts->SetTexID(font_texture_);
  io.DisplaySize = {size_.x, size_.y};
  io.DisplayFramebufferScale = {scale, scale};
  // The toolkit needs a time step above zero, so an unchanged clock also gives 1/60 s here.
  io.DeltaTime = float(dt > 0 ? dt : 1.0 / 60.0);
  ui::feed_pointer(io, in);
  // Keyboard focus: while no text field holds the keyboard, Tab moves the focus through the
  // panel's focusable widgets (and is hidden from the toolkit, which would send it to a text
  // field), Space and Return activate the focused one and Escape lets the keyboard go.
  const auto pressed = [&](Key k) { return in.keys[size_t(k)] && !keys_down_[size_t(k)]; };
  // Still the previous frame's answer, since NewFrame has not run yet.
  const bool typing = io.WantTextInput;
  const bool tab = !typing && !in.ctrl && !in.alt && pressed(Key::Tab);
  focus_.begin(tab ? (in.shift ? -1 : 1) : 0, !typing && (pressed(Key::Space) || pressed(Key::Enter)),
               !typing && pressed(Key::Escape));
  // Stored after the presses are worked out; sooner, no key would count as newly pressed. A held
  // Tab therefore moves the focus only once.
  keys_down_ = in.keys;
  for (int k = 0; k < int(Key::Count); ++k) io.KeysDown[k] = in.keys[size_t(k)];
  if (!typing) io.KeysDown[size_t(Key::Tab)] = false;
  for (char32_t c : in.text) io.AddInputCharacter(unsigned(c));
  // NewFrame locks the atlas until the frame ends, which is why pending fonts were added before
  // it.
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({size_.x, size_.y});
  ImGui::Begin("kst-editor", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  const ui::FontSet& fonts = fonts_->at(scale);
  ImFont* base = fonts.pick(ui::Family::Ui, 13);
  if (base) ImGui::PushFont(base);
  ui::Input input = ui::input_from_imgui();
  input.time = t;
  input.hovering_files = in.hovering_files;
  input.smooth_scroll = scroll_.step(in.wheel, dt);
  bool repaint = false;
  ui::DrawListPainter list_painter(*ImGui::GetWindowDrawList(), &fonts);
  texts_.clear();
  LayoutTap tap(list_painter, texts_);
  ui::Painter& painter = record_texts_ ? static_cast<ui::Painter&>(tap) : list_painter;
  ui::Ui u(painter, memory_, input, repaint);
  u.set_textures(textures_);
  u.set_font_adder(fonts_.get());
  // The callback captures nothing, so the host travels as an untyped pointer and is cast back
  // inside.
  u.set_exposer([](void* to, std::string_view name, ui::Rect r) { static_cast<PlugHost*>(to)->expose_rect(name, r); },
                host_.get());

  // 9. the panel, then the footer
  const ui::Rect panel_rect{{0, 0}, {size_.x, std::max(0.0f, size_.y - kFooter)}};
  if (panel_) {
    painter.push_clip(panel_rect);
    panel_->draw(*host_, u.child("panel"), panel_rect);
    painter.pop_clip();
    // Drags whose widget this frame did not draw (a view changed under the pointer) end here.
    param::end_lost_drags(*host_, u);
    // Delete goes to the panel while no text field holds the keyboard.
    if (ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Delete], false) && !io.WantCaptureKeyboard && !io.WantTextInput)
      panel_->delete_key(*host_);
  }
  footer(u, {{0, panel_rect.max.y}, {size_.x, size_.y}});
  focus_.end();
  cursor_ = ui::wanted_cursor();
  wants_keys_ = io.WantCaptureKeyboard || io.WantTextInput || focus_.focused();

  // 10-11. the gesture sweep and the flush request
  host_->end_frame(ImGui::GetActiveID() != 0);

  if (base) ImGui::PopFont();
  ImGui::End();
  ImGui::Render();
  memory_.end_frame();
  ++frames_;
  // Belongs to the context and holds until its next NewFrame.
  return *ImGui::GetDrawData();
}

void Editor::footer(const ui::Ui& u, ui::Rect strip) {
  ui::Painter& p = u.painter();
  p.rect_filled(strip, 0, palette::kBackground);
  p.line({strip.min.x, strip.min.y + 0.5f}, {strip.max.x, strip.min.y + 0.5f}, palette::kLine, 1.0f);
  const ui::FontSet* fonts = &fonts_->at(1.0f);
  const float y = strip.min.y + (kFooter - 11.0f) / 2 - 1;
  if (ImFont* f = fonts->pick(ui::Family::Ui, 11)) {
    const std::string& name = host_->display_name();
    // Measured first so that the name can end 10 units from the right edge.
    const ImVec2 sz = f->CalcTextSizeA(11.0f, FLT_MAX, 0, name.c_str(), name.c_str() + name.size());
    p.text({strip.max.x - 10 - sz.x, y}, ui::Family::Ui, 11, palette::kTextFaint, name);
  }
  const StatusLine& s = host_->status_line();
  if (s.text.empty()) return;
  const double age = host_->now() - s.time;
  const double life = s.error ? kErrorFor : kMessageFor;
  if (age >= life) return;
  // Full strength until the last half second: a message 5.75 s old has 0.25 s left and shows at
  // half strength.
  const double fade = std::clamp((life - age) / kFadeFor, 0.0, 1.0);
  ui::Color c = theme::alpha(s.error ? kError : palette::kText, fade);
  p.text({strip.min.x + 10, y}, ui::Family::Ui, 11, c, s.text);
}

}  // namespace gui::editor
