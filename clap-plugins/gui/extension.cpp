/*
 * Serves a plug-in instance's editor to a CLAP host. The instance's editor slot holds a Session
 * from create to destroy, and the callbacks that need it look it up there and answer false or do
 * nothing while the slot is empty. Setting a parent opens the X11 view and registers its
 * descriptor with the host; showing starts the host timer. After that, timer ticks draw the frames
 * and descriptor events read X input. Sizes cross to the host in pixels and are kept in points,
 * with the editor's scale between them.
 */
#include "clap-plugins/gui/extension.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "clap-plugins/gui/editor.h"
#include "clap-plugins/gui/instance_link.h"
#include "clap-plugins/gui/module_test.h"
#include "clap-plugins/gui/x11_view.h"
#include "clap-plugins/plugin/instance.h"
#include "panels/theme/palette.h"
#include "panels/ui/offscreen.h"

namespace gui {

namespace {

using editor::Editor;
using editor::X11View;

// Seconds on a steady clock, so a change of the system time cannot move frame times backwards.
double monotonic() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the instance's editor slot holds while a GUI exists: the editor, its view once attached,
// and the host registrations that drive it.
class Session final : public plugin::Editor {
 public:
  // attach and start_timer call through these two tables without a null check, so g_create turns
  // away a host that lacks either before it makes a Session.
  Session(const clap_host_t* host, std::unique_ptr<editor::Editor> ed) : host_(host), editor_(std::move(ed)) {
    timers_ = static_cast<const clap_host_timer_support_t*>(host->get_extension(host, CLAP_EXT_TIMER_SUPPORT));
    fds_ = static_cast<const clap_host_posix_fd_support_t*>(host->get_extension(host, CLAP_EXT_POSIX_FD_SUPPORT));
  }
  // The host registrations go first, so no tick or descriptor event is asked for while the rest
  // comes down. The view goes before the editor because it was attached to that editor by
  // reference.
  ~Session() override {
    stop_timer();
    if (fd_ >= 0 && fds_) fds_->unregister_fd(host_, fd_);
    editor_->close();  // ends open gestures while the instance still exists
    view_.reset();
    editor_.reset();
  }

  editor::Editor& ed() { return *editor_; }
  X11View* view() { return view_.get(); }

  // Takes one view per session; after a failed attach view_ is still null, so the host may try
  // another parent. If the host refuses the descriptor, the attach still succeeds and fd_ returns
  // to -1, which leaves the destructor nothing to unregister.
  bool attach(unsigned long parent) {
    if (view_) return false;
    std::string error;
    view_ = X11View::attach(parent, *editor_, error);
    if (!view_) {
      std::fprintf(stderr, "Kestrune: plugin window: %s\n", error.c_str());
      return false;
    }
    fd_ = view_->fd();
    if (!fds_->register_fd(host_, fd_, CLAP_POSIX_FD_READ)) fd_ = -1;
    return true;
  }
  // A repeated show keeps the timer already running instead of registering a second one.
  bool start_timer() {
    if (timer_ != CLAP_INVALID_ID) return true;
    return timers_->register_timer(host_, 16, &timer_);
  }
  // Clearing the id makes on_timer ignore a late tick of the old timer and lets the next
  // start_timer register afresh.
  void stop_timer() {
    if (timer_ != CLAP_INVALID_ID && timers_) timers_->unregister_timer(host_, timer_);
    timer_ = CLAP_INVALID_ID;
  }
  // Frames run at 60 Hz on the host's 16 ms timer: a tick that comes too early for the next
  // frame only reads events, so panels whose decays are per frame look the same everywhere.
  void on_timer(clap_id id) {
    if (id != timer_ || !view_) return;
    const double now = monotonic();
    // A frame may come up to 4 ms early: with one due at 100 ms, a tick at 97 draws and a tick at
    // 95 only reads events. Ticks every 16 ms gain about 0.67 ms a frame on the 16.67 ms
    // deadlines, so now and then one is passed over.
    if (next_frame_ > 0 && now < next_frame_ - 0.004) {
      view_->read_events();
      return;
    }
    // The deadline moves on from the last deadline, not from now, which keeps the average at 60 Hz
    // despite uneven ticks. The floor bounds the catching up: after a stall of one second the
    // deadline is 50 ms behind, three frames instead of sixty.
    next_frame_ = std::max(next_frame_ + 1.0 / 60.0, now - 0.05);
    // Only the time handed to the view follows the fixed clock; the pacing above stays on wall
    // time.
    view_->tick(step_ > 0 ? (clock_ += step_) : now);
  }
  // The clock is seeded only on the way from wall time to fixed steps, so changing one step for
  // another carries on from where it stood. A step of 0.01 gives frames at start + 0.01, start +
  // 0.02 and so on. Zero, negative, NaN and infinite steps select wall time.
  void fixed_clock(double step) {
    if (step > 0 && step_ <= 0) clock_ = monotonic();
    step_ = step > 0 && std::isfinite(step) ? step : 0;
  }
  void on_fd(int fd) {
    if (fd == fd_ && view_) view_->read_events();
  }

 private:
  const clap_host_t* host_;
  const clap_host_timer_support_t* timers_ = nullptr;
  const clap_host_posix_fd_support_t* fds_ = nullptr;
  std::unique_ptr<editor::Editor> editor_;
  std::unique_ptr<X11View> view_;
  clap_id timer_ = CLAP_INVALID_ID;
  int fd_ = -1;
  // Deadline of the next frame in monotonic seconds; 0 until the first frame, which is therefore
  // not held back.
  double next_frame_ = 0;
  double step_ = 0, clock_ = 0;  // the fixed frame clock, when `step_` is above 0
};

plugin::Instance& inst(const clap_plugin_t* p) { return *plugin::Instance::from(p); }
// The cast is unchecked, so the slot must hold nothing but a Session, as g_create puts there. An
// empty slot gives null.
Session* session(const clap_plugin_t* p) noexcept { return static_cast<Session*>(inst(p).editor_slot().get()); }

bool supported(const char* api, bool floating) noexcept {
  return api && !std::strcmp(api, CLAP_WINDOW_API_X11) && !floating;
}

template <class T>
const T* host_ext(const clap_host_t* h, const char* id) noexcept {
  return h && h->get_extension ? static_cast<const T*>(h->get_extension(h, id)) : nullptr;
}


bool g_is_api_supported(const clap_plugin_t*, const char* api, bool floating) noexcept {
  return supported(api, floating);
}
bool g_get_preferred_api(const clap_plugin_t*, const char** api, bool* floating) noexcept {
  if (api) *api = CLAP_WINDOW_API_X11;
  if (floating) *floating = false;
  return true;
}
bool g_create(const clap_plugin_t* p, const char* api, bool floating) noexcept {
  plugin::Instance& in = inst(p);
  if (!supported(api, floating) || in.editor_slot()) return false;
  const clap_host_t* h = in.host();
  // Frames come from the host's timer and the X connection is read through its fd support:
  // without both there is no editor.
  if (!host_ext<clap_host_timer_support_t>(h, CLAP_EXT_TIMER_SUPPORT) ||
      !host_ext<clap_host_posix_fd_support_t>(h, CLAP_EXT_POSIX_FD_SUPPORT))
    return false;
  const desc::Record& row = in.row();
  auto ed = std::make_unique<Editor>(
      editor::EditorConfig{in.shared(), row.clap_id, row.device_id, row.name, link_of(in)});
  // From here on the callbacks find a session, but there is no window until set_parent and no
  // frame until show.
  in.editor_slot() = std::make_unique<Session>(h, std::move(ed));
  return true;
}
// Runs the Session destructor, which also takes back the timer and the descriptor if the host left
// them registered.
void g_destroy(const clap_plugin_t* p) noexcept { inst(p).editor_slot().reset(); }
// The host's pixels per point; sizes through this extension are in pixels.
bool g_set_scale(const clap_plugin_t* p, double scale) noexcept {
  Session* s = session(p);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!s || !(scale >= 1.0 && scale <= 4.0)) return false;
  s->ed().set_scale(float(scale));
  // The size in points stays, but its pixels change: 400 points go from 400 to 800 pixels at scale
  // 2, so an attached view has to follow.
  if (s->view()) s->view()->resize();
  return true;
}
bool g_get_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) noexcept {
  Session* s = session(p);
  if (!s) return false;
  const ui::Vec2 v = s->ed().size();
  const float k = s->ed().scale();
  *w = uint32_t(std::lround(v.x * k));
  *h = uint32_t(std::lround(v.y * k));
  return true;
}
bool g_can_resize(const clap_plugin_t*) noexcept { return true; }
// Both directions are free, so the ratio fields carry no meaning; zeroing them leaves no stray
// values for the host.
bool g_get_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) noexcept {
  hints->can_resize_horizontally = true;
  hints->can_resize_vertically = true;
  hints->preserve_aspect_ratio = false;
  hints->aspect_ratio_width = hints->aspect_ratio_height = 0;
  return true;
}
// Clamps in points, because the range is in points, and changes nothing in the editor. At scale 2
// with a least width of 300 points, 500 pixels become 250 points, are raised to 300 and answered
// as 600 pixels.
bool g_adjust_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) noexcept {
  Session* s = session(p);
  if (!s) return false;
  const float k = s->ed().scale();
  const ui::Vec2 v = editor::clamp_size(s->ed().range(), {float(*w) / k, float(*h) / k});
  *w = uint32_t(std::lround(v.x * k));
  *h = uint32_t(std::lround(v.y * k));
  return true;
}
bool g_set_size(const clap_plugin_t* p, uint32_t w, uint32_t h) noexcept {
  Session* s = session(p);
  if (!s) return false;
  const float k = s->ed().scale();
  // The editor takes the size before the view resizes, since resize is passed no size. The clamped
  // result may differ from the request, and g_get_size reports the clamped one.
  s->ed().set_size({float(w) / k, float(h) / k});
  if (s->view()) s->view()->resize();
  return true;
}
bool g_set_parent(const clap_plugin_t* p, const clap_window_t* window) noexcept {
  Session* s = session(p);
  if (!s) return false;
  if (!window || !window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0) {
    std::fprintf(stderr, "Kestrune: plugin window: not an X11 window\n");
    return false;
  }
  // x11 is one member of a union, valid only because the api string was checked above.
  return s->attach(window->x11);
}
bool g_set_transient(const clap_plugin_t*, const clap_window_t*) noexcept { return false; }
void g_suggest_title(const clap_plugin_t*, const char*) noexcept {}
bool g_show(const clap_plugin_t* p) noexcept {
  Session* s = session(p);
  return s && s->start_timer();
}
// Stops only the timer: session, view and descriptor stay, so a later show resumes the same
// editor.
bool g_hide(const clap_plugin_t* p) noexcept {
  Session* s = session(p);
  if (!s) return false;
  s->stop_timer();
  return true;
}

// The entries are positional and several share a signature, such as show and hide, so a swapped
// pair would still compile.
const clap_plugin_gui_t kGui = {g_is_api_supported, g_get_preferred_api, g_create, g_destroy, g_set_scale,
                                g_get_size, g_can_resize, g_get_resize_hints, g_adjust_size, g_set_size,
                                g_set_parent, g_set_transient, g_suggest_title, g_show, g_hide};

const clap_plugin_timer_support_t kTimer = {[](const clap_plugin_t* p, clap_id id) noexcept {
  if (Session* s = session(p)) s->on_timer(id);
}};
const clap_plugin_posix_fd_support_t kFd = {[](const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) noexcept {
  if (Session* s = session(p)) s->on_fd(fd);
}};

nlohmann::json box_of(const ui::Rect& r) { return {r.min.x, r.min.y, r.width(), r.height()}; }

// The texts array stays empty unless record_texts was switched on before the frame was drawn.
std::string layout_text(editor::Editor& ed) {
  nlohmann::json controls = nlohmann::json::object();
  for (const auto& [name, r] : ed.host().rects()) controls[name] = box_of(r);
  nlohmann::json texts = nlohmann::json::array();
  for (const editor::TextBox& t : ed.texts())
    texts.push_back({{"text", t.text}, {"box", box_of(t.box)}, {"clip", t.clip ? box_of(*t.clip) : nlohmann::json()}});
  // The replace handler puts a substitute character for invalid UTF-8 in a drawn text, where the
  // default handler would throw.
  return nlohmann::json({{"controls", controls}, {"texts", texts}}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const EditorTest kTest = {
    [](const clap_plugin_t* p, const char* param, double out[4]) {
      Session* s = session(p);
      if (!s || !param) return false;
      auto r = s->ed().host().rect_of(param);
      if (!r) return false;
      out[0] = r->min.x;
      out[1] = r->min.y;
      out[2] = r->width();
      out[3] = r->height();
      return true;
    },
    [](const clap_plugin_t* p) -> uint64_t {
      Session* s = session(p);
      return s ? s->ed().frames() : 0;
    },
    [](const clap_plugin_t* p, char* out, uint32_t cap) {
      Session* s = session(p);
      if (!s || !out || cap == 0) return false;
      auto d = s->ed().host().pending_drop();
      if (!d) return false;
      std::string joined;
      for (const auto& path : *d) joined += (joined.empty() ? "" : "\n") + path;
      // One byte is kept for the terminator: "/a" and "/b" join to five characters, and a capacity
      // of 4 gives "/a" and the newline. The answer is true even when the text was cut.
      const size_t n = std::min<size_t>(joined.size(), cap - 1);
      std::memcpy(out, joined.data(), n);
      out[n] = 0;
      return true;
    },
    [](const clap_plugin_t* p, const char* path, uint32_t frames) {
      Session* s = session(p);
      if (!s || !path) return false;
      editor::Editor& ed = s->ed();
      const ui::Vec2 size = ed.size();
      std::string error;
      auto off = ui::Offscreen::create(ed.context(), int(size.x), int(size.y), error);
      if (!off) {
        std::fprintf(stderr, "Kestrune: plugin window: %s\n", error.c_str());
        return false;
      }
      // The editor's context is current only while its atlas texture is read; the previous one is
      // then restored, so other users of ImGui are not disturbed.
      ImGuiContext* prev = ImGui::GetCurrentContext();
      ImGui::SetCurrentContext(ed.context());
      ed.set_font_texture(ImGui::GetIO().Fonts->TexID);
      ImGui::SetCurrentContext(prev);
      ed.set_textures(&off->textures());
      ui::Pixels px;
      uint64_t fonts = ed.apply_fonts();
      // A count of 0 still renders one frame, so there is a picture to write.
      for (uint32_t f = 0; f < std::max<uint32_t>(frames, 1); ++f) {
        // A panel added a font: the atlas was rebuilt, so this renderer uploads it again.
        if (const uint64_t g = ed.apply_fonts(); g != fonts) {
          ed.set_font_texture(off->reload_fonts());
          fonts = g;
        }
        // Each frame gets empty input and wall time, whatever fixed_clock set, and overwrites the
        // picture before it.
        px = off->render(ed.frame(monotonic(), {}), palette::kBackground.rgb24());
      }
      ed.set_textures(nullptr);  // the renderer and its textures go with this call
      return ui::write_png(path, px);
    },
    [](const clap_plugin_t* p, double step) {
      if (Session* s = session(p)) s->fixed_clock(step);
    },
    [](const clap_plugin_t* p, bool on) {
      if (Session* s = session(p)) s->ed().record_texts(on);
    },
    [](const clap_plugin_t* p, char* out, uint32_t cap) -> uint32_t {
      Session* s = session(p);
      if (!s) return 0;
      const std::string j = layout_text(s->ed());
      if (out && cap > 0) {
        const size_t n = std::min<size_t>(j.size(), cap - 1);
        std::memcpy(out, j.data(), n);
        out[n] = 0;
      }
      // Counts the terminator, so a caller can pass a null buffer first, allocate the answer and
      // call again. A cut text is not complete JSON.
      return uint32_t(j.size() + 1);
    }};

}  // namespace

// The pointer belongs to the open editor and dies with it when the host destroys the GUI.
editor::PlugHost* panel_host(const clap_plugin_t* p) {
  Session* s = session(p);
  return s ? &s->ed().host() : nullptr;
}

// The timer and descriptor tables are given even for rows without a panel; with no session their
// callbacks do nothing.
const void* extension(const clap_plugin_t* p, const char* id) {
  if (!std::strcmp(id, CLAP_EXT_GUI)) return editor::has_panel(inst(p).row().device_id) ? &kGui : nullptr;
  if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &kTimer;
  if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &kFd;
  if (!std::strcmp(id, kEditorTestExt)) return &kTest;
  if (!std::strcmp(id, kModuleTestExt)) return module_test();
  return nullptr;
}

}  // namespace gui
